#pragma once
// The rules behind the receipts screens that need no widget: display texts,
// cache keys, the supplier filter and grid, the year tiles, the documents
// sort and pager, and the line search of a receipt.
#include "features/primke/models/primke_models.h"

#include <QString>
#include <optional>
#include <vector>

namespace primke {

// "dd.MM.yyyy." of an ISO date or date-time; "-" for none or ""; any other
// text unchanged.
QString hrDate(const std::optional<QString> &text);
// periodTo, else periodFrom: its year as an ISO date, else its first four
// characters as a positive number; none otherwise.
std::optional<int> yearFromImport(const PrimkeImport &imp);

// Croatian number texts: "1.234" (whole), "1.234,50 €" (money); quantities are
// tesmor::formatQtyHr.
QString hrInt(qint64 n);
QString hrEur(double x);

// Trimmed and lower-cased.
QString normQ(const QString &text);
QString summaryKey(const QString &supplierSearchTrimmed);
QString docsKey(qint64 page, const QString &normalisedQ);
constexpr qint64 kDocsPageSize = 20;
// max(ceil(total / pageSize), 1).
qint64 pageCount(qint64 total, qint64 pageSize = kDocsPageSize);

// Purchase value of the first summary with that id, else 0.
double nabForSupplierId(const std::vector<SupplierSummary> &summary, qint64 id);
// Suppliers whose name, place or OIB holds the trimmed, lower-cased text,
// by purchase value (highest first), then by name ignoring case.
std::vector<PrimkeSupplier> applySupplierFilter(const std::vector<PrimkeSupplier> &all, const QString &text,
                                                const std::vector<SupplierSummary> &summary);
// 2 columns below 700, 3 below 1100, else 4; tile width within 160..420.
int supplierGridColumns(double width);
double supplierTileWidth(double width);
constexpr int kSupplierGridMax = 30;

// A file the server imported: a name and an id above 0.
bool isRealImport(const PrimkeImport &imp);
// A year's tile: the file that stands for it (its delete action's id) and
// what the whole year holds, across every file of it (the file's own
// figures from a server that does not say).
struct YearTile
{
    int year = 0;
    PrimkeImport import;
    qint64 primke = 0;
    qint64 stavke = 0;
    std::optional<QString> periodFrom;
    std::optional<QString> periodTo;
    // The rows of the year's files that were not stored.
    qint64 skipped = 0;
};
// "Primki: 195, stavki: 2.000, od 02.01.2024. do 27.12.2024." — what a
// year's deletion takes.
QString yearContentsText(const YearTile &tile);
struct YearTiles
{
    std::vector<YearTile> shown; // highest year first, at most 8
    int found = 0;               // years found among real imports
    bool anyReal = false;
};
YearTiles yearTiles(const std::vector<PrimkeImport> &imports);

// The documents table's columns and local sort (rows that compare equal keep
// the server's order).
enum class DocColumn { DocNo, Supplier, Mjesto, Datum, Stavki, UkupnoKom, Vrijednost };
constexpr int kDocColumnCount = 7;
std::vector<PrimkaDocRow> sortedDocs(const std::vector<PrimkaDocRow> &rows, std::optional<int> column, bool ascending);
// "Prikazano 41 – 47 od 47".
QString docsPagerText(qint64 page, qint64 rowsOnPage, qint64 total, qint64 pageSize = kDocsPageSize);

// Lines of a receipt matching the trimmed query in SKU, name or unit.
std::vector<PrimkaLineDetails> filterLines(const std::vector<PrimkaLineDetails> &lines, const QString &query);
double totalValue(const std::vector<PrimkaLineDetails> &lines);
// "Prikazano: 12" or "Prikazano: 3 / 12".
QString shownText(qint64 visible, qint64 total);

} // namespace primke
