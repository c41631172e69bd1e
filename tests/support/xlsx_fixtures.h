#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QTime>
#include <functional>
#include <vector>

// Builders of small workbooks for tests and benchmarks; no fixture file
// comes from outside the repository.
namespace fixtures {

// A formula with the value a spreadsheet application would have cached.
struct Formula
{
    QString formula;
    double cached = 0;
    QString cachedText; // when set, the cached value is this text instead
};

// A zip holding the entries in the given order.
QByteArray zipOf(const QList<QPair<QString, QByteArray>> &entries);

// A workbook from hand-written worksheet XML (the <sheetData> children are
// enough; rows, cells and attributes as the test wants them). Sheets are
// listed in the workbook in the given order; with `reverseFiles` the zip
// stores their files (and numbers them) in the opposite order.
QByteArray handWorkbook(const QList<QPair<QString, QByteArray>> &sheets, const QByteArray &sharedStringsXml = {},
                        const QByteArray &stylesXml = {}, bool reverseFiles = false);

// A one-sheet workbook written by libxlsxwriter. Cell values: QString, int,
// qint64, double, bool, QDate (date format), QDateTime (date-time format),
// QTime (time format), Formula; an invalid QVariant leaves the cell out.
QByteArray writtenWorkbook(const QList<QVariantList> &rows, const QString &sheetName = QStringLiteral("List1"));

// A workbook of several sheets, in the given order, written the same way.
using SheetRows = QPair<QString, QList<QVariantList>>;
QByteArray writtenWorkbook(const QList<SheetRows> &sheets);

// Writes rows to `path` the same way, streaming (for large benchmark files).
bool writeWorkbookFile(const QString &path, int rowCount,
                       const std::function<void(int row, QVariantList &cells)> &rowAt,
                       const QString &sheetName = QStringLiteral("List1"), bool constantMemory = false);

// How a streamed workbook keeps its texts.
enum class TextCells {
    Shared, // a shared-string table (t="s")
    Inline, // in the cell (t="inlineStr"), letters outside ASCII as character references
};

// Writes rows to `path` the way exporters that stream their sheets write
// them: a dimension and column widths before the rows, CR LF after each row,
// every cell with its reference, every number with an explicit t="n" and a
// style index (dates "dd.mm.yyyy", whole numbers "0", other numbers
// "#,##0.00", texts a style of their own); texts escaped with entity
// references, and inline texts with numeric character references for letters
// outside ASCII ("Vodi&#269;"). Cell values: QString, int, qint64, double,
// QDate; an invalid QVariant leaves the cell out. Numbers are written as the
// libxlsxwriter workbooks above write them, so both read back alike.
bool writeStreamedWorkbookFile(const QString &path, int rowCount,
                               const std::function<void(int row, QVariantList &cells)> &rowAt, TextCells texts,
                               const QString &sheetName = QStringLiteral("List1"));

} // namespace fixtures

Q_DECLARE_METATYPE(fixtures::Formula)
