#pragma once
#include "core/api/api_exception.h"
#include "core/imports/skipped_rows.h"
#include "utils/csv_reader.h"
#include "utils/shared_text.h"
#include "utils/xlsx_reader.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>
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

// The workbook path is taken for bytes that begin as a zip container or a
// legacy compound document, whatever the file is called (a workbook saved
// as ".csv" is still a workbook), and for an ".xls"/".xlsx" name whose
// bytes are no text at all (the workbook reader then says what is wrong
// instead of an empty import). A text export saved under a workbook name is
// still read as text.
bool isWorkbook(const QByteArray &bytes, const QString &name);
// Bytes that begin as a zip container or a legacy compound document.
bool hasWorkbookBytes(const QByteArray &bytes);
// A file whose first bytes are a legacy (.xls) workbook's, whatever its name.
bool isLegacyWorkbookFile(const QString &path);
// A name that says workbook (".xls"/".xlsx", any case).
bool hasWorkbookName(const QString &name);
// Bytes that can be a text export: no control characters other than tab,
// line ends, form feed and the old end-of-file mark in the first 64 KiB
// (characters of a UTF-16 export, bytes of any other).
bool looksLikeText(const QByteArray &bytes);

// Asks the kernel to back [data, data + bytes) with huge pages where it can.
// A parse writes its records once, in order, into fresh memory: with 4 KiB
// pages a fresh process spends most of a large import in page faults.
void adviseHugePages(const void *data, size_t bytes);

// A file's bytes, read into memory backed by huge pages where the system
// has them (the readers then walk them without a fault per page); empty
// with `ok` false when the file cannot be read whole.
QByteArray readFileBytes(QFile &file, bool *ok = nullptr);

// The file at `path` (named `name`) parsed as its kind needs: a workbook
// read whole, a text export read in blocks, so that a large export is never
// held whole beside the records made of it. `isWorkbook` tells the kind from
// the file's first 64 KiB and its name. Throws csv::ReadError when the file
// cannot be read.
template <typename T, typename Workbook, typename Text>
std::vector<T> parseFileAt(const QString &path, const QString &name,
                           bool (*isWorkbook)(const QByteArray &head, const QString &name), Workbook workbook,
                           Text text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw csv::ReadError(QStringLiteral("Ne mogu pročitati datoteku: %1").arg(path));
    if (isWorkbook(file.peek(64 * 1024), name)) {
        bool ok = false;
        const QByteArray bytes = readFileBytes(file, &ok);
        if (!ok)
            throw csv::ReadError(QStringLiteral("Ne mogu pročitati datoteku: %1").arg(path));
        return workbook(bytes);
    }
    file.close();
    return text(csv::ExportFile{path});
}

// Room for `count` records, backed by huge pages where the system has them.
template <typename T>
void reserveRecords(std::vector<T> &records, size_t count)
{
    records.reserve(count);
    adviseHugePages(records.data(), records.capacity() * sizeof(T));
}

// A hash of short keys, eight bytes a step (the pools' and memos' tables).
inline std::uint64_t hashBytes(std::string_view k)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ k.size();
    const char *p = k.data();
    size_t n = k.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 29;
    }
    std::uint64_t w = 0;
    if (n > 0)
        std::memcpy(&w, p, n);
    h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 32);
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
        const std::string_view k(reinterpret_cast<const char *>(key.utf16()), size_t(key.size()) * 2);
        if (m_last != kNone && keyOf(m_slots[m_last]) == k)
            return m_texts[m_slots[m_last].index];
        const std::uint64_t h = hashBytes(k);
        if (!m_slots.empty()) {
            const size_t mask = m_slots.size() - 1;
            for (size_t i = size_t(h) & mask; m_slots[i].used; i = (i + 1) & mask)
                if (m_slots[i].hash == h && keyOf(m_slots[i]) == k) {
                    m_last = i;
                    return m_texts[m_slots[i].index];
                }
        }
        m_texts.emplace_back(make(key));
        if ((m_texts.size() + 1) * 2 > m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        size_t i = size_t(h) & mask;
        while (m_slots[i].used)
            i = (i + 1) & mask;
        m_slots[i] = Slot{h, m_keys.size(), k.size(), m_texts.size() - 1, true};
        m_keys.append(k);
        m_last = i;
        return m_texts.back();
    }
    const SharedText &get(QStringView key)
    {
        return get(key, [](QStringView k) { return k.toString(); });
    }
    // The key as an optional text: nothing for an empty key.
    OptionalText optional(QStringView key) { return key.isEmpty() ? OptionalText() : OptionalText(get(key)); }

private:
    // Open addressing over a power-of-two table; the keys' bytes in one
    // buffer; the texts in a deque, so references to them stay valid as the
    // pool grows.
    struct Slot
    {
        std::uint64_t hash = 0;
        size_t keyAt = 0;
        size_t keySize = 0;
        size_t index = 0;
        bool used = false;
    };
    static constexpr size_t kNone = size_t(-1);
    std::string_view keyOf(const Slot &s) const { return std::string_view(m_keys).substr(s.keyAt, s.keySize); }
    void grow()
    {
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(std::max<size_t>(64, m_slots.size() * 2)));
        const size_t mask = m_slots.size() - 1;
        for (const Slot &s : old) {
            if (!s.used)
                continue;
            size_t i = size_t(s.hash) & mask;
            while (m_slots[i].used)
                i = (i + 1) & mask;
            m_slots[i] = s;
        }
        m_last = kNone;
    }

    std::vector<Slot> m_slots;
    std::string m_keys;
    std::deque<SharedText> m_texts;
    // The last text asked for: lines of one document repeat their texts.
    size_t m_last = kNone;
};

// A TextPool that the threads reading parts of one file share: a text
// seen on any of them is kept once.
class LockedTextPool
{
public:
    template <typename Make>
    const SharedText &get(QStringView key, Make make)
    {
        // The pool's entries never move: the reference outlives the lock.
        const std::lock_guard lock(m_lock);
        return m_pool.get(key, make);
    }
    const SharedText &get(QStringView key)
    {
        const std::lock_guard lock(m_lock);
        return m_pool.get(key);
    }

private:
    std::mutex m_lock;
    TextPool m_pool;
};

// What a parser makes of a CSV field's text (a pooled handle, a date), kept
// by the field's bytes: a text seen before is neither decoded nor looked up
// again. The result must depend on the text alone. Bounded: past `limit`
// distinct fields it starts afresh (a column of texts that never repeat
// gains nothing from it).
template <typename V>
class FieldMemo
{
public:
    explicit FieldMemo(size_t limit = 1 << 16) : m_limit(limit) {}

    // `make(QStringView text)` gives the value for the field's decoded text.
    template <typename Make>
    V get(csv::ExportReader &file, int column, Make make)
    {
        const csv::RawField f = file.field(column);
        if (!f.data)
            return make(file.text(column)); // a column the line lacks
        const std::string_view key = f.bytes();
        if (key.size() > kMaxKey)
            return make(file.text(column)); // long texts rarely repeat: not worth keeping
        if (m_last != kNone && keyOf(m_slots[m_last]) == key)
            return m_slots[m_last].value;
        const std::uint64_t h = hashBytes(key);
        if (!m_slots.empty()) {
            const size_t mask = m_slots.size() - 1;
            for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
                const Slot &s = m_slots[i];
                if (!s.used)
                    break;
                if (s.hash == h && keyOf(s) == key) {
                    m_last = i;
                    return s.value;
                }
            }
        }
        V value = make(file.text(column));
        if (m_count >= m_limit)
            clear();
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        size_t i = size_t(h) & mask;
        while (m_slots[i].used)
            i = (i + 1) & mask;
        m_slots[i] = Slot{h, std::uint32_t(m_keys.size()), std::uint32_t(key.size()), true, std::move(value)};
        m_keys.append(key);
        ++m_count;
        m_last = i;
        return m_slots[i].value;
    }

private:
    // Open addressing over a power-of-two table, the keys' bytes in one
    // buffer: a lookup touches one slot and its key, not a chain of nodes.
    struct Slot
    {
        std::uint64_t hash = 0;
        std::uint32_t keyAt = 0;
        std::uint32_t keySize = 0;
        bool used = false;
        V value{};
    };
    static constexpr size_t kNone = size_t(-1);
    static constexpr size_t kMaxKey = 1024;

    std::string_view keyOf(const Slot &s) const { return std::string_view(m_keys).substr(s.keyAt, s.keySize); }
    void grow()
    {
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(std::max<size_t>(64, m_slots.size() * 2)));
        const size_t mask = m_slots.size() - 1;
        for (Slot &s : old) {
            if (!s.used)
                continue;
            size_t i = size_t(s.hash) & mask;
            while (m_slots[i].used)
                i = (i + 1) & mask;
            m_slots[i] = std::move(s);
        }
        m_last = kNone;
    }
    void clear()
    {
        m_slots.clear();
        m_keys.clear();
        m_count = 0;
        m_last = kNone;
        grow();
    }

    std::vector<Slot> m_slots;
    std::string m_keys;
    size_t m_count = 0;
    size_t m_last = kNone;
    size_t m_limit;
};

// trim() as a view, without copying.
QStringView trimView(QStringView text);

// A number cell of an import file (a quantity, a price, an amount), read
// by the one rule of a file's numbers, tesmor::parseLooseNumber: either
// notation, blanks, U+00A0 and U+202F as group marks. A cell that holds a
// text that is no number is told apart from a blank one: it costs its line a
// named skip instead of reading as 0.
struct CellNumber
{
    enum class Kind : unsigned char { blank, number, unreadable };
    Kind kind = Kind::blank;
    double number = 0;

    bool isBlank() const { return kind == Kind::blank; }
    bool unreadable() const { return kind == Kind::unreadable; }
    // The number; none for a blank or unreadable cell.
    std::optional<double> value() const { return kind == Kind::number ? std::optional<double>(number) : std::nullopt; }
    double valueOr(double fallback) const { return kind == Kind::number ? number : fallback; }
};
CellNumber cellNumber(QStringView text);
CellNumber cellNumber(std::string_view ascii);
// "neispravan broj u stupcu KOLICINA": why a line with an unreadable number
// cell was left out (the skipped rows' summary names the lines).
QString unreadableNumberText(const QString &column);

// A document key's text (a delivery note's label, a receipt's number)
// trimmed by the one key rule the server keeps too (core/text/document_key.h):
// blanks and every C0 and C1 control character ("VP-12" followed by a NUL is
// "VP-12").
QStringView trimKey(QStringView text);
// The document key of a label as the server stores it: trimKey() and the key
// rule's upper case ("vp-12" is "VP-12").
QString documentKeyText(QStringView text);
// A document number as a file writes it: a whole number within +-10^12, a
// fraction of zeros allowed ("7.0", "7,00" read as 7), blanks and control
// characters around it ignored; 0 for a blank text (a line without a
// number); nothing for any other text ("0x7", "3abc", "1e20", "7.5"), a line
// the reader skips and names rather than storing as document 0. The server
// reads a line's number by the same rule.
std::optional<qint64> documentNumber(QStringView text);
// documentNumber() of a workbook cell: a whole number cell as it is, a real
// only when whole; 0 for a missing or empty cell.
std::optional<qint64> readDocumentNumber(const XlsxRow &row, int column);

// A record of a CSV export whose every field is blank (";;;;" at the end of
// a spreadsheet's export): no line of the file, not a line left out.
bool blankRecord(const csv::ExportReader &file);

// A workbook row whose every cell is empty or blank: no line either.
bool blankRow(const XlsxRow &row);

// cellNumber() of a CSV field, read from its bytes when it is plain ASCII;
// a column the line lacks is blank.
CellNumber fieldNumber(csv::ExportReader &file, int column);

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
// A number cell as it is; a text cell by cellNumber(); blank for the cases above.
CellNumber readNum(const XlsxRow &row, int column);
// A date cell, a date text, or a day serial as a number (or as text) to
// "yyyy-MM-dd"; nothing when the cell is empty or no date comes out.
std::optional<QString> excelDateToIsoFast(const XlsxRow &row, int column);

// excelDateToIsoFast() of a data sheet's date column, pooled. The rows of
// one day follow each other: a cell holding the same serial as the last one
// read gives the same handle again without building its text.
class DateCellPool
{
public:
    // The cell's day, or nullptr when the cell gives no date. Throws
    // BadCellError as excelDateToIsoFast() does.
    const SharedText *get(const XlsxRow &row, int column);

private:
    TextPool m_pool;
    const SharedText *m_last = nullptr;
    XlsxCellKind m_lastKind = XlsxCellKind::Empty;
    double m_lastSerial = 0;
};

// Reads a workbook's data sheet as a header map and data rows: the first
// sheet whose header `onHeader` takes (a sheet of notes before the export is
// passed over; with none taken, the first sheet's header is the refused
// one). The header is a sheet's first row, each non-empty cell text (trimmed, upper-cased) mapped
// to its column, a later column of the same name replacing an earlier one.
// `onHeader` returning false passes on to the next sheet (it is called again
// for each, so it sets everything it keeps); `onRow` gets every later row of
// the sheet read.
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
    QList<int> firstBadRows; // the first few of them, numbered as in the sheet (the header is 1)
    QStringList header;      // the header row's cells, trimmed
    bool headerRefused = false; // the header lacked the columns the parser needs
};
// The rows readDataSheet() left out and a header it refused, added to what
// an import tells.
void addBadRows(const SheetRead &read, SkippedRows &into);

SheetRead readDataSheet(const QByteArray &bytes, const std::function<bool(const SheetHeader &)> &onHeader,
                    const std::function<void(const XlsxRow &)> &onRow);

} // namespace tesmor::imports
