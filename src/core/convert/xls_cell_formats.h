#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The number formats of a legacy workbook's cells, which the .xls library in
// use does not expose: read from the workbook stream of the compound file
// (BIFF8: FORMAT and XF records, and each number cell's XF index).
namespace tesmor::xls {

// One stream of a compound file (the container of legacy Office files),
// found by name (any case); nothing when the bytes are no compound file, the
// stream is missing or its sector chains are broken.
std::optional<QByteArray> compoundStream(const QByteArray &file, const QString &name);

// A number cell whose style names a format other than General.
struct FormattedCell
{
    quint32 row = 0;
    quint16 col = 0;
    quint16 format = 0; // the format's id
};

class CellFormats
{
public:
    // The formats of a workbook stream. Never fails: a stream that is no
    // BIFF8 workbook (or is damaged or encrypted) gives no formats, and its
    // numbers are written as General.
    static CellFormats fromStream(const QByteArray &stream);

    // The formatted number cells of the sheet of that name, in row order
    // (null when the sheet has none).
    const std::vector<FormattedCell> *sheet(const QString &name) const;
    // The format code a FORMAT record gives for `id`; empty when there is none
    // (a built-in format).
    QString code(int id) const;
    bool isEmpty() const { return m_sheets.empty(); }

private:
    std::map<int, QString> m_codes;
    std::map<QString, std::vector<FormattedCell>> m_sheets;
};

// Walks one sheet's formatted cells in row order alongside a writer that
// visits cells in row order: `at(row, col)` gives the cell's format id, 0
// for General.
class FormatCursor
{
public:
    explicit FormatCursor(const std::vector<FormattedCell> *cells) : m_cells(cells) {}
    int at(quint32 row, quint16 col)
    {
        if (!m_cells)
            return 0;
        const quint64 key = (quint64(row) << 16) | col;
        while (m_next < m_cells->size() && keyOf((*m_cells)[m_next]) < key)
            ++m_next;
        if (m_next < m_cells->size() && keyOf((*m_cells)[m_next]) == key)
            return (*m_cells)[m_next].format;
        return 0;
    }

private:
    static quint64 keyOf(const FormattedCell &c) { return (quint64(c.row) << 16) | c.col; }
    const std::vector<FormattedCell> *m_cells;
    size_t m_next = 0;
};

// A plain BIFF8 workbook read straight from its records, so that its cells
// stream to the writer without the .xls library's per-cell work (it spells
// every date out as text, day by day). Plain means: worksheets of numbers,
// shared or inline texts and blanks, 1900 dates, no encryption. Anything
// else (formulas, booleans and errors, rich inline text, chart sheets,
// older BIFF) is left to the .xls library: open() gives nothing.
class Biff8Workbook
{
public:
    static std::optional<Biff8Workbook> open(const QByteArray &stream);

    enum class DateKind { None, Date, DateTime, Time };
    struct Cell
    {
        quint32 row = 0;
        quint16 col = 0;
        bool text = false;
        double number = 0;      // a number cell's value
        int format = 0;         // a number cell's format id (0: General)
        const std::string *utf8 = nullptr; // a text cell's text
        qint64 shared = -1;     // a text cell's index in strings(); -1 for a text of its own
    };
    struct Sheet
    {
        QString name;
        qsizetype offset = 0;
        qsizetype cells = 0; // at most this many cells
    };
    const std::vector<Sheet> &sheets() const { return m_sheets; }
    // The shared-string table, UTF-8.
    const std::vector<std::string> &strings() const { return m_strings; }
    // The sheet's cells in the order of its records; `onCell` returning false
    // stops (and so does the result).
    bool readSheet(size_t sheet, const std::function<bool(const Cell &)> &onCell) const;
    // The code a FORMAT record gives for `id`; empty for a built-in format.
    QString code(int id) const;
    // Whether a format shows a date, a date and time, or a time of day.
    DateKind dateKind(int id) const;

private:
    QByteArray m_stream;
    std::vector<Sheet> m_sheets;
    std::vector<std::string> m_strings; // shared strings, UTF-8
    std::vector<quint16> m_xfFormat;
    std::map<int, QString> m_codes;
    std::map<int, DateKind> m_dateKinds;
    mutable std::string m_inline; // the last inline text handed out
};

} // namespace tesmor::xls
