#pragma once
#include "utils/reader_error.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>
#include <vector>

namespace tesmor {

// A workbook that cannot be read: not a zip, a damaged part, or over a limit.
// The message is Croatian and fit to show.
class XlsxError : public ReaderError
{
public:
    using ReaderError::ReaderError;
};

enum class XlsxCellKind { Empty, Text, Integer, Real, Boolean, Date, DateTime, Time, Error };

// One cell's typed value. A formula cell carries its cached result (and
// `formula` set; Empty with `formula` when the file holds no result, as a
// program that does not work formulas out writes it); a number cell whose style is a date, date-time or time
// format carries the day serial in `number`.
struct XlsxCell
{
    XlsxCellKind kind = XlsxCellKind::Empty;
    QString text;        // Text, and the error code of Error ("#DIV/0!")
    qint64 integer = 0;  // Integer
    double number = 0;   // Real; the day serial of Date, DateTime and Time
    bool boolean = false;
    bool formula = false;

    bool isEmpty() const { return kind == XlsxCellKind::Empty; }
    bool isDateLike() const
    {
        return kind == XlsxCellKind::Date || kind == XlsxCellKind::DateTime
            || kind == XlsxCellKind::Time;
    }
    // The calendar day, the instant (UTC, whole milliseconds) and the time of
    // day of a date-like cell's serial (1900 date system; the fictitious
    // 29 February 1900 is taken as 1 March).
    QDate date() const;
    QDateTime dateTime() const;
    QTime time() const;

    // The value's text form: text as it is, integers in decimal digits, reals
    // in the shortest form that reads back ("12.5", "3.0"), booleans
    // "true"/"false", dates and date-times as "2024-01-15T00:00:00.000Z",
    // times as "HH:mm:ss", errors by their code, empty as "".
    QString toString() const;

    static XlsxCell ofText(const QString &t);
    static XlsxCell ofInteger(qint64 v);
    static XlsxCell ofReal(double v);
};

struct XlsxRow
{
    int index = 0;                // 0-based row number in the sheet
    int declaredRows = 0;         // rows the sheet says it spans (a hint; 0 when unknown)
    std::vector<XlsxCell> cells;  // cell i is column i; gaps hold empty cells
    bool isEmpty() const { return cells.empty(); }
    const XlsxCell *cell(int column) const
    {
        return column >= 0 && size_t(column) < cells.size() ? &cells[size_t(column)] : nullptr;
    }
};

// Hostile-file limits. Sizes are counted while inflating, not taken from the
// zip's own (forgeable) size fields.
struct XlsxLimits
{
    qint64 maxPartBytes = qint64(1) << 30;        // one inflated part
    qint64 maxSharedStringsBytes = qint64(256) << 20;
    qint64 maxTotalBytes = qint64(2) << 30;       // all inflated parts together
    qint64 maxCells = 50'000'000;                 // cells of one sheet, gaps included
};

// Streaming reader of the first-party XLSX format: nothing but the shared
// strings is held in memory; a sheet's rows are handed out one by one.
class XlsxReader
{
public:
    // Opens the workbook from its bytes and reads its sheet list, shared
    // strings and styles. Throws XlsxError.
    explicit XlsxReader(const QByteArray &bytes, const XlsxLimits &limits = {});
    ~XlsxReader();
    XlsxReader(const XlsxReader &) = delete;
    XlsxReader &operator=(const XlsxReader &) = delete;

    // Sheet names in workbook order (not the order of the files in the zip).
    const QStringList &sheetNames() const;
    int sheetCount() const { return int(sheetNames().size()); }
    int indexOf(const QString &name) const { return int(sheetNames().indexOf(name)); }

    // Hands every row from the first row of the sheet up to its last written
    // row to `onRow`, in order; rows the file leaves out come as empty rows.
    // The row object is reused between calls. Returning false stops early.
    // Throws XlsxError (also for an index or name that does not exist).
    using RowHandler = std::function<bool(const XlsxRow &)>;
    void readSheet(int index, const RowHandler &onRow);
    void readSheet(const QString &name, const RowHandler &onRow);

    // All rows of a sheet in memory; for small sheets.
    std::vector<XlsxRow> rows(int index);

    struct Impl; // public so that the file's own parsing helpers can reach it

private:
    std::unique_ptr<Impl> d;
};

// Workbook date system helpers, shared with writers and tests.
namespace xlsx {
// Day serial to date-time (UTC, rounded to the millisecond); invalid when the
// serial is not finite or lies outside the supported range.
QDateTime serialToDateTime(double serial);
// Classifies a number format code: 0 not a date, 1 date, 2 date-time, 3 time.
int classifyFormatCode(const QString &code);
} // namespace xlsx

} // namespace tesmor
