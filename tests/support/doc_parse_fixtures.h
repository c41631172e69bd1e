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

// Offers whose numbers are grouped with blanks ("1 234,56", some with
// non-breaking spaces), the VAT rate a whole number beside the price ("25
// 150,00"), names wrapped onto a line of their own and a title of the
// supplier's own making.
//  - groupedOffer70: 70 items, "Ponuda / Offer Nr. 2026-PO-00871", the
//    supplier's line with its address and OIB, no customer the reader
//    knows ("Kupac / Customer:"), totals in the millions.
//  - groupedOffer38: 38 items, "PONUDA broj P-2026/1193", the shop as the
//    customer; its line amounts are the supplier's own (the price per piece
//    printed rounded), so some differ from quantity × printed price
//    (3 × 627,50 is printed 1 882,49).
struct GroupedOffer
{
    QList<QStringList> pages;
    QString title, docNo, vendorLine, vendorName;
    QStringList rows;          // every item row as printed
    QStringList wrappedNames;  // the whole names of the wrapped items, in order
    QList<double> qty, unitPrice, lineTotal; // per item, as printed
    double base = 0, vat = 0, grandTotal = 0;
};
GroupedOffer groupedOffer70();
GroupedOffer groupedOffer38();
// A number as these offers print it: blanks between the thousands (U+00A0
// when `nbsp`), a decimal comma and `decimals` decimals.
QString blankGrouped(double v, int decimals = 2, bool nbsp = false);

} // namespace fixtures
