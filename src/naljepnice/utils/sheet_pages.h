#pragma once
// A maker's label sequence and the pages cut from it, as arithmetic over the
// few values they repeat rather than a cell per label: a count of 99,999
// labels holds its items once, and a page's cells are made only when that
// page is asked for (a card coming into view, a print drawing it). A key
// typed into a count field then costs the same at any count.
#include <QList>
#include <QtGlobal>
#include <algorithm>
#include <iterator>
#include <utility>

namespace naljepnice {

// The cells of a print in order: `skipped` empty cells, then `labels`
// cells, cell k of them showing values[k / repeat] (each value `repeat`
// times in turn), then empty cells up to `length` in all. An empty cell is
// `Cell{}`. Cheap to copy: a print takes its own copy to a worker thread.
template <typename Cell>
class CellSequence
{
public:
    CellSequence() = default;
    CellSequence(int skipped, QList<Cell> values, int repeat, int labels, int length)
        : m_values(std::move(values)), m_skipped(std::max(skipped, 0)), m_repeat(std::max(repeat, 1)),
          m_labels(std::clamp<qint64>(labels, 0, qint64(m_values.size()) * m_repeat)),
          m_length(std::max<qint64>(length, qint64(m_skipped) + m_labels))
    {
    }
    // `length` empty cells.
    static CellSequence blank(int length) { return CellSequence(0, {}, 1, 0, length); }

    qsizetype size() const { return qsizetype(m_length); }
    bool isEmpty() const { return m_length == 0; }
    int skipped() const { return m_skipped; }
    int labels() const { return int(m_labels); }

    // Cell `i`; an empty cell outside the sequence.
    Cell at(qsizetype i) const
    {
        const qint64 k = qint64(i) - m_skipped;
        if (k < 0 || k >= m_labels)
            return Cell{};
        return m_values.at(qsizetype(k / m_repeat));
    }
    // Up to `count` cells from `from` (fewer at the sequence's end).
    QList<Cell> mid(qsizetype from, qsizetype count) const
    {
        QList<Cell> out;
        const qsizetype end = std::min<qsizetype>(size(), from + std::max<qsizetype>(count, 0));
        out.reserve(std::max<qsizetype>(end - from, 0));
        for (qsizetype i = std::max<qsizetype>(from, 0); i < end; ++i)
            out.push_back(at(i));
        return out;
    }

private:
    QList<Cell> m_values;
    int m_skipped = 0;
    int m_repeat = 1;
    qint64 m_labels = 0;
    qint64 m_length = 0;
};

// The pages of a sequence: runs of `perPage` cells in order, the last one
// holding the rest. Each page is made when asked for; the list itself is a
// count. Reads as a list of pages (size, value, first, a range-for).
template <typename Cell>
class SheetPages
{
public:
    using Page = QList<Cell>;

    SheetPages() = default;
    SheetPages(CellSequence<Cell> sequence, int perPage)
        : m_sequence(std::move(sequence)), m_perPage(std::max(perPage, 0))
    {
        m_count = m_perPage > 0 ? (m_sequence.size() + m_perPage - 1) / m_perPage : 0;
    }

    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    int perPage() const { return m_perPage; }
    const CellSequence<Cell> &sequence() const { return m_sequence; }

    // Page `n`'s cells; an empty page outside the list.
    Page value(qsizetype n) const
    {
        if (n < 0 || n >= m_count)
            return {};
        return m_sequence.mid(n * m_perPage, m_perPage);
    }
    Page at(qsizetype n) const { return value(n); }
    Page operator[](qsizetype n) const { return value(n); }
    Page first() const { return value(0); }

    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Page;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = Page;

        const_iterator(const SheetPages *pages, qsizetype n) : m_pages(pages), m_n(n) {}
        Page operator*() const { return m_pages->value(m_n); }
        const_iterator &operator++()
        {
            ++m_n;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_n == o.m_n; }

    private:
        const SheetPages *m_pages;
        qsizetype m_n;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_count); }

private:
    CellSequence<Cell> m_sequence;
    int m_perPage = 0;
    qsizetype m_count = 0;
};

} // namespace naljepnice
