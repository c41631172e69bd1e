#pragma once
// Supplier offers as PDFs for the document reader's tests, benchmarks and
// the manual harness (bench_import_parsers --generate=DIR writes them too).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fixtures {

// The offer of the supplier whose profile the demo server knows
// ("rasvjeta_plus"), and one of a supplier it does not know. Each string of
// the list is one printed line.
QStringList knownSupplierOfferLines();
QStringList unknownSupplierOfferLines();
// A PDF with one page per list, each line printed on its own.
QByteArray pdfOfPages(const QList<QStringList> &pages);
QByteArray knownSupplierOfferPdf();
QByteArray unknownSupplierOfferPdf();
// Writes `bytes` as `name` in `folder` (a failure ends the test program);
// answers the path.
QString writtenFile(const QString &folder, const QString &name, const QByteArray &bytes);
// `pages` pages of the known supplier's item rows, each page headed
// "Stranica N".
QByteArray longOfferPdf(int pages);

// A supplier's offer as offers come: two pages, 38 items, the customer (the
// shop, "Kupac: TESMOR d.o.o.") named above the supplier, four rows in the
// unit "pak", three names wrapped onto a line of their own, the heading
// repeated on page two, the totals without colons.
struct BigOffer
{
    QList<QStringList> pages;
    int items = 0;
    QStringList wrappedRests; // the lines that hold the ends of wrapped names
    QStringList pakRows;      // the rows in the unit "pak"
    double base = 0, vat = 0, grandTotal = 0;
};
BigOffer bigSupplierOffer();
QByteArray bigSupplierOfferPdf();

} // namespace fixtures
