#pragma once
#include "utils/xlsx_reader.h"

#include <QHash>
#include <QString>
#include <functional>
#include <QStringView>
#include <optional>

// Number and cell rules shared by the sales, wholesale and goods-receipt
// file parsers, so that the three read a number or a date cell alike.
namespace tesmor::imports {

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
// midnight. Throws TesmorException for a serial that is not finite or lies
// more than 100,000,000 days from 1970.
QString excelSerialToIso(double serial);

// The header text of a cell (before trimming): dates as "yyyy-MM-dd", the
// rest by its text form. A formula cell gives its cached value.
QString cellToString(const XlsxCell &cell);

// The cell readers of a data row. Each gives nothing when the column is
// missing (negative), lies beyond the row or the cell is empty.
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
// Throws XlsxError for an unreadable workbook. Returns false when the workbook has no sheet
// or the sheet no rows.
struct SheetHeader
{
    QHash<QString, int> columns;
    int declaredRows = 0; // what the sheet declares, header included; a hint for reserving
    // The first of `names` present in the header, or -1.
    int find(std::initializer_list<const char16_t *> names) const;
};
bool readFirstSheet(const QByteArray &bytes, const std::function<bool(const SheetHeader &)> &onHeader,
                    const std::function<void(const XlsxRow &)> &onRow);

} // namespace tesmor::imports
