#pragma once
// Rows of a label file: one label item per usable line of a delimited text
// (.csv, .tsv, .txt) or per usable row of every suitable sheet of a workbook,
// the columns found by their header texts. Pure: reads only its arguments.
#include "core/imports/skipped_rows.h"
#include "naljepnice/models/label_item.h"
#include "utils/cancel_flag.h"
#include "utils/xlsx_reader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace naljepnice {

// How large a workbook of labels may be once inflated: a label file holds a
// few thousand rows, so a file that inflates beyond these is refused within
// a moment instead of being read for minutes (a workbook of a few MB can
// inflate to a GB of rows).
inline constexpr tesmor::XlsxLimits kLabelFileLimits{
    .maxPartBytes = qint64(32) << 20,
    .maxSharedStringsBytes = qint64(16) << 20,
    .maxTotalBytes = qint64(64) << 20,
    .maxCells = 1'000'000,
};

// What reading a label file noted besides its rows: the rows left out, each
// one named by its line and code, and the rows whose price had more than two
// decimals and was rounded to cents, each named the same way.
struct LabelFileNotes : tesmor::imports::SkippedRows
{
    QList<NamedRow> rounded; // `why`: the price as written and as rounded
    int roundedPrices() const { return int(rounded.size()); }
    // The rows left out, a line each, and the rounded prices, a line each;
    // empty when there is neither.
    QString text() const;
};

// A workbook when `imports::isWorkbook` says so, else text. Throws the
// workbook reader's error for a damaged workbook or one over
// kLabelFileLimits. A row whose price is blank, negative or does not read is
// left out and goes into `notes` (numbered as in the file, the header being
// row 1), never onto a label. Once `cancel` is set the reading stops between
// two rows and what was read so far is answered (the caller drops it).
QList<LabelItem> _parseImportedRows(const QString &fileName, const QByteArray &bytes, LabelFileNotes *notes = nullptr,
                                    const CancelFlag &cancel = {});
QList<LabelItem> _parseImportedRowsFromText(const QByteArray &bytes, LabelFileNotes *notes = nullptr,
                                            const CancelFlag &cancel = {});
QList<LabelItem> _parseImportedRowsFromExcel(const QByteArray &bytes, LabelFileNotes *notes = nullptr,
                                             const CancelFlag &cancel = {});

// A label's price as its file writes it: read as a typed price
// (tesmor::readTypedPrice: "4,20", "4.20", "1.234,50", "4,20 EUR", "€ 4,20";
// "1.234" reads two ways and is refused, and so does "12,345", whose lone
// comma before three digits may group thousands too), rounded to cents.
// Without a value `problem` says why the row is left out: blank, negative,
// no number or two readings. A workbook's number cell (`numberCell`, handed
// over with its decimal comma) is a number and reads one way only.
struct LabelPrice
{
    std::optional<double> value;
    QString problem;
    bool rounded = false; // it had more than two decimals
};
LabelPrice _readLabelPrice(const QString &text, bool numberCell = false);
// A shelf price in whole cents, a half cent as written rounding away from
// zero ("2,005" is 2,01 though the double is 2.00499…); `rounded` tells
// whether cents were lost, which the user is told.
double priceInCents(double value, bool *rounded = nullptr);

// The label files' delimiter, from the first line: the tab when it is at
// least as frequent as the semicolon and the comma (a line with none of the
// three included), else the semicolon when it is at least as frequent as the
// comma, else the comma. The same rule as the sales exports'.
QChar _detectImportDelimiter(QStringView firstLine);

// Trimmed, lower-cased, š č ć ž đ without their marks, runs of white space
// and dashes to one "_", no "_" at either end: "CIJENA S PDV-OM" gives
// "cijena_s_pdv_om".
QString _normalizeImportHeader(const QString &header);
// Normalised header text -> column; empty texts are left out, a later
// column wins over an earlier one of the same text.
using ImportHeaderMap = QHash<QString, int>;
// The first alias (normalised) that the header holds.
std::optional<int> _findImportHeader(const ImportHeaderMap &headers, const QStringList &aliases);

// A text field trimmed; a missing one "".
QString _csvCellToString(const QStringView *field);
// A workbook cell's text: dates as yyyy-MM-dd, integers without ".0",
// reals in their shortest form, texts trimmed, times as HH:mm:ss.
QString _excelCellToString(const tesmor::XlsxCell *cell);

// A raw row (raw row key -> cell text) at `position` as an imported row,
// its price `price` (0 when the file has no price column).
using ImportRawRow = QHash<QString, QString>;
LabelItem _normalizeImportedItem(const ImportRawRow &raw, int position, double price = 0.0);

} // namespace naljepnice
