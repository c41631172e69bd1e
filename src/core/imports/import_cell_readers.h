#pragma once
#include "core/api/api_exception.h"
#include "utils/shared_text.h"
#include "utils/xlsx_reader.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Number, date and cell rules shared by the sales, wholesale and
// goods-receipt file parsers, so that the three read a number or a date cell
// alike, and the way the three tell a workbook from a text file.
namespace tesmor::imports {

// One cell that cannot be read (a day serial out of range): it costs its own
// line, not the file.
class BadCellError : public TesmorException
{
public:
    using TesmorException::TesmorException;
};

// Non-empty and nothing but the digits 0–9.
bool allDigits(QStringView text);

// A date text to "yyyy-MM-dd": "yyyy-MM-dd…" (first ten characters),
// "d.M.yyyy", "d.M.yyyy." or "d/M/yyyy", day first. Only real calendar
// dates come out: 31.02.2024 or a letter in a part gives nothing.
std::optional<QString> normalizeDate(QStringView text);
// Year, month and day, zero-padded to 4, 2 and 2 digits.
QString toIsoDate(int year, int month, int day);
// A number text to one with "." as its only decimal mark: spaces (U+0020
// only) removed; with both "," and "." the points are grouping; a lone
// kind of mark "," becomes "."; "1.234" stays as it is.
QString normalizeNumToken(QStringView text);

// The workbook path is taken only for an ".xls"/".xlsx" name whose bytes
// are a zip container, a legacy compound document or no text at all (the
// workbook reader then says what is wrong instead of an empty import). A
// text export saved under a workbook name is still read as text.
bool isWorkbook(const QByteArray &bytes, const QString &name);
// A name that says workbook (".xls"/".xlsx", any case).
bool hasWorkbookName(const QString &name);
// Bytes that can be a text export: no control bytes other than tab, line
// ends, form feed and the old end-of-file mark in the first 64 KiB.
bool looksLikeText(const QByteArray &bytes);

// Asks the kernel to back [data, data + bytes) with huge pages where it can.
// A parse writes its records once, in order, into fresh memory: with 4 KiB
// pages a fresh process spends most of a large import in page faults.
void adviseHugePages(const void *data, size_t bytes);

// Room for `count` records, backed by huge pages where the system has them.
template <typename T>
void reserveRecords(std::vector<T> &records, size_t count)
{
    records.reserve(count);
    adviseHugePages(records.data(), records.capacity() * sizeof(T));
}

// Texts that repeat from line to line (article codes and names, units,
// customers, suppliers) kept once: every line that names the same text
// holds a handle to one shared copy instead of a copy of its own.
class TextPool
{
public:
    // The pooled text for `key`; `make` builds it the first time the key is
    // seen (the key itself when no `make` is given).
    template <typename Make>
    const SharedText &get(QStringView key, Make make)
    {
        const std::u16string_view k(key.utf16(), size_t(key.size()));
        if (m_last && k == m_lastKey)
            return *m_last;
        auto it = m_texts.find(k);
        if (it == m_texts.end())
            it = m_texts.emplace(std::u16string(k), SharedText(make(key))).first;
        m_lastKey = it->first;
        m_last = &it->second;
        return it->second;
    }
    const SharedText &get(QStringView key)
    {
        return get(key, [](QStringView k) { return k.toString(); });
    }
    // The key as an optional text: nothing for an empty key.
    OptionalText optional(QStringView key) { return key.isEmpty() ? OptionalText() : OptionalText(get(key)); }

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::u16string_view v) const { return std::hash<std::u16string_view>()(v); }
    };
    // Node-based: references to keys and texts stay valid as the pool grows.
    std::unordered_map<std::u16string, SharedText, Hash, std::equal_to<>> m_texts;
    // The last text asked for: lines of one document repeat their texts.
    std::u16string_view m_lastKey;
    const SharedText *m_last = nullptr;
};

// trim() as a view, without copying.
QStringView trimView(QStringView text);

// Trimmed text as a decimal number; else, with grouping and a decimal comma
// normalised, as a decimal number; else 0. Never NaN or infinite.
double tryNumSmart(QStringView text);

// Text as an integer; else its normalised form as a decimal number rounded
// half away from zero; else 0.
qint64 parseIntSmart(QStringView text);

// Day serial (1970-01-01 is 25569) to "yyyy-MM-dd" of the UTC day of the
// instant; the time of day only moves the date once it rounds to the next
// midnight. Throws BadCellError for a serial that is not finite or lies
// more than 100,000,000 days from 1970.
QString excelSerialToIso(double serial);

// The header text of a cell (before trimming): dates as "yyyy-MM-dd", the
// rest by its text form. A formula cell gives its cached value.
QString cellToString(const XlsxCell &cell);

// The cell readers of a data row. Each gives nothing when the column is
// missing (negative), lies beyond the row or the cell is empty or an error
// value ("#DIV/0!" is no number and no text).
std::optional<QString> readText(const XlsxRow &row, int column);
std::optional<double> readNum(const XlsxRow &row, int column);
std::optional<qint64> readInt(const XlsxRow &row, int column);
// A date cell, a date text, or a day serial as a number (or as text) to
// "yyyy-MM-dd"; nothing when the cell is empty or no date comes out.
std::optional<QString> excelDateToIsoFast(const XlsxRow &row, int column);

// Reads a workbook's first sheet as a header map and data rows: the header
// is the first row, each non-empty cell text (trimmed, upper-cased) mapped
// to its column, a later column of the same name replacing an earlier one.
// `onHeader` returning false stops there; `onRow` gets every later row.
// A row whose cell throws BadCellError is skipped; the rest of the sheet is
// still read. Throws XlsxError for an unreadable workbook (with its own text
// for a legacy .xls).
struct SheetHeader
{
    QHash<QString, int> columns;
    int declaredRows = 0; // what the sheet declares, header included; a hint for reserving
    // The first of `names` present in the header, or -1.
    int find(std::initializer_list<const char16_t *> names) const;
};
struct SheetRead
{
    bool any = false;        // the sheet had a header row
    int badRows = 0;         // rows skipped for a cell that cannot be read
    QString firstBadCell;    // that cell's error text
};
SheetRead readFirstSheet(const QByteArray &bytes, const std::function<bool(const SheetHeader &)> &onHeader,
                    const std::function<void(const XlsxRow &)> &onRow);

} // namespace tesmor::imports
