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
// The 70-item offer with four names wrapped onto a line of their own ("...
// - dugi" / "naziv retka zbog širine stupca opisa u tablici"), two of whose
// rests hold figures of their own ("4P 63 A, 30 mA, 10 kA, IP20"), and the
// row pattern a user writes for it by hand.
GroupedOffer wrappedOffer70();
QString handWrittenRowPattern();
GroupedOffer groupedOffer38();
// A number as these offers print it: blanks between the thousands (U+00A0
// when `nbsp`), a decimal comma and `decimals` decimals.
QString blankGrouped(double v, int decimals = 2, bool nbsp = false);

// A scanned offer: its one page is a picture of the text, with no text
// layer a reader could take.
QByteArray scannedOfferPdf();

// An offer of 96 items over three pages, read with a profile taught as the
// wizard does: each page ends with its running total ("Međuzbroj stranice 1
// od 3: ...") and the next begins with it carried over ("Prijenos sa
// stranice 1: ...") and the table's heading printed again, with a point
// ("Rb." where the first page prints "Rb").
struct CarryOverOffer
{
    QList<QStringList> pages;
    QStringList pageLines; // the running totals and repeated headings
    int items = 0;
    double base = 0, vat = 0, grandTotal = 0;
};
CarryOverOffer carryOverOffer96();

// Offers of a supplier whose rows have no row number, a code of letters,
// digits and dashes ("KT-3100", "ES20000") and three numbers (quantity,
// price, amount); the date on a line of its own ("Datum: 16.12.2026"), the
// customer as "Naručitelj:", the totals "Osnovica:", "PDV 25%:" and
// "SVEUKUPNO EUR:". Its last item's name wraps onto a line of its own.
struct ThreeNumberOffer
{
    QStringList lines;
    QString docNo, date, customer, sample;
    QStringList codes, names;
    int items = 0;
    double base = 0, vat = 0, grandTotal = 0;
};
ThreeNumberOffer threeNumberOffer();

} // namespace fixtures

namespace fixtures {

// Offers laid out as suppliers' programs lay them out: a table whose cells
// stand in columns (numbers right-aligned in theirs), each text drawn where
// its cell puts it, so that the reader has to find rows from the words'
// places.
struct LaidOutOffer
{
    QList<QStringList> pagesText; // each page's lines roughly as printed (for messages)
    QByteArray pdf;
    QString vendorLine, docNo;
    QStringList codes, names;     // the items, every name whole
    QList<double> qty, unitPrice, lineTotal;
    QStringList strays;           // lines of other kinds no name may hold
    QStringList discounts;        // discount lines under the table
    QStringList services;         // the codes of a second table's rows
    double base = 0, vat = 0, grandTotal = 0;
};
struct LaidOutOptions
{
    int items = 30;
    int rowsPerPage = 30;
    // The columns left to right: "rb", "code", "name", "unit", "qty",
    // "price", "discount", "amount".
    QStringList columns{QStringLiteral("rb"), QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("unit"),
                        QStringLiteral("qty"), QStringLiteral("price"), QStringLiteral("amount")};
    // Items whose name wraps, and onto how many lines.
    QList<int> wrapped;
    int wrapLines = 2;
    // The figures and code beside a wrapped name: at its first line, else in
    // the middle of its lines.
    bool topAligned = true;
    // Each page's title carries "stranica N od M"; a footer on every page.
    bool pageTitles = false;
    QString footer;
    // A sum and a discount under the items, and a second table of services.
    bool discountAndServices = false;
    // The headings of the unit and the price over two lines ("Jed." over
    // "mj.", "Jed." over "cijena").
    bool twoLineHeading = false;
    // A column printed with its heading and no cell in any row (a discount
    // column left empty gives no discount).
    QString emptyColumn;
    // Items a page break cuts: the row's figures and its name's first line
    // end one page, the rest of its name begins the next, under the heading.
    QList<int> cut;
};
LaidOutOffer laidOutOffer(const LaidOutOptions &options);

} // namespace fixtures
