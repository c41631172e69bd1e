/*
 * Builds supplier offers as lines of text, as PDFs or as both, and most builders hand back the
 * figures printed in them, so that a reader's result can be compared with known values. Item
 * figures come from fixed formulas on the item number, so the text is the same on every run. The
 * builders round an item's amount to cents before adding it to the base, then take 25 % VAT and
 * the grand total from that rounded base. One printer draws whole lines down a page, another puts
 * single pieces of text at given spots, and both leave page breaks to their caller.
 */
#include "doc_parse_fixtures.h"

#include "core/fonts/fonts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <functional>
#include <tuple>

namespace fixtures {

// The figures are written by hand and agree with each other: 35,00 + 50,40 + 90,25 + 25,20 =
// 200,85, a quarter of it is 50,2125, printed 50,21, and the sum is 251,06. Change one row and its
// discount, the base, the VAT and the total must follow. The order of lines matters too: other
// builders here take the first six or eight of them.
QStringList knownSupplierOfferLines()
{
    return {
        QStringLiteral("Rasvjeta Plus d.o.o., Ilica 112, 10000 Zagreb"),
        QStringLiteral("OIB: 12345678903"),
        QStringLiteral("Ponuda broj: 117"),
        QStringLiteral("Datum ponude: 03.03.2026"),
        QStringLiteral("Kupac: Tesmor demo trgovina d.o.o., OIB: 98765432109"),
        QStringLiteral("R. br. Šifra Naziv JM Kol PDV Cijena Iznos Rabat% Rabat Ukupno"),
        QStringLiteral("1 10045 Utičnica šuko bijela KOM 10 25,00 3,50 35,00 0,00 0,00 35,00"),
        QStringLiteral("2 10046 Prekidač izmjenični KOM 20 25,00 2,80 56,00 10,00 5,60 50,40"),
        QStringLiteral("3 20011 Kabel PP-Y 3x1,5 žuti M 100 25,00 0,95 95,00 5,00 4,75 90,25"),
        QStringLiteral("4 30007 Žarulja LED E27 ćilibar KOM 6 25,00 4,20 25,20 0,00 0,00 25,20"),
        QStringLiteral("Osnovica: 200,85"),
        QStringLiteral("PDV: 50,21"),
        QStringLiteral("Ukupno €: 251,06"),
        QStringLiteral("Rok isporuke: 5 dana. Đakovo, Čakovec, Šibenik"),
    };
}

// Differs in form from the known supplier's offer: the number and date share a line without
// labels, and no row of column headings stands above the items. The sums hold as well: 112,00 +
// 13,80 + 22,95 = 148,75, VAT 37,1875 printed as 37,19, total 185,94.
QStringList unknownSupplierOfferLines()
{
    return {
        QStringLiteral("Svjetlarnica Brod d.o.o., Vukovarska 5, Slavonski Brod"),
        QStringLiteral("OIB: 55511122233"),
        QStringLiteral("Ponuda 4471 05.03.2026"),
        QStringLiteral("Kupac: Tesmor demo trgovina d.o.o., OIB: 98765432109"),
        QStringLiteral("Stavke"),
        QStringLiteral("1 7001 Reflektor LED 50W crni KOM 4 25,00 28,00 112,00 0,00 0,00 112,00"),
        QStringLiteral("2 7002 Razvodna kutija Ø80 KOM 12 25,00 1,15 13,80 0,00 0,00 13,80"),
        QStringLiteral("3 7010 Kanal za kabel 20x10 M 30 25,00 0,85 25,50 10,00 2,55 22,95"),
        QStringLiteral("Osnovica: 148,75"),
        QStringLiteral("PDV: 37,19"),
        QStringLiteral("Ukupno €: 185,94"),
        QStringLiteral("Hvala na povjerenju. Đurđevac, Požega, Čazma, Šid"),
    };
}

// Prints each inner list as one page, a line of text every 16 points. Nothing wraps or moves to a
// new page by itself, so the caller must keep pages short enough: the fullest one made here has 47
// lines, its last baseline at 40 + 46 * 16 = 776.
QByteArray pdfOfPages(const QList<QStringList> &pages)
{
    tesmor::ensureFonts();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer and painter live in this inner block so that both are destroyed, and the end
        // of the PDF written to the buffer, before the bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dots per inch one painter unit is one point, which the fixed positions and pixel
        // sizes below count on.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Tesmor test"));
        QPainter p(&writer);
        QFont font(QStringLiteral("Kanit"));
        font.setPixelSize(9);
        p.setFont(font);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // The painter already starts on a first page; asking for a new one at index 0 would
            // leave a blank page in front.
            if (i > 0)
                writer.newPage();
            int y = 40;
            for (const QString &line : pages[i]) {
                p.drawText(30, y, line);
                y += 16;
            }
        }
    }
    return bytes;
}

// Replaces a file of the same name in the folder. A short write counts as a failure as much as a
// file that won't open, and either one ends the whole test process, so callers need not check the
// path they get.
QString writtenFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Made once per test process: a PDF carries the second it was written
// (CreationDate), so the same document made twice differs in its bytes, and a
// test that compares an upload with a second making would fail on a slow
// second.
QByteArray knownSupplierOfferPdf()
{
    static const QByteArray bytes = pdfOfPages({knownSupplierOfferLines()});
    return bytes;
}
QByteArray unknownSupplierOfferPdf()
{
    // Kept for the life of the process like the known supplier's PDF, so repeated calls give equal
    // bytes.
    static const QByteArray bytes = pdfOfPages({unknownSupplierOfferLines()});
    return bytes;
}

namespace {

// Indexed with i % 10, so the list must keep ten entries; item 10 takes the first one. Several
// names hold digits, and some a decimal comma, that are not columns of the row. The text is UTF-8
// and has to be read with fromUtf8, or the Croatian letters break.
const char *const kDemoNames[] = {"Kabel NYM-J 3x1,5", "Kabel NYM-J 3x2,5", "Utičnica šuko bijela",
                                  "Prekidač izmjenični", "Razvodna kutija Ø80", "Kanal za kabel 20x10",
                                  "Vezica kabelska 200 mm", "Žarulja LED E27 10 W", "Cijev instalacijska 16",
                                  "Stezaljka WAGO 3x"};

// Decimal comma with points between thousands: 1234.5 becomes "1.234,50".
QString pointMoney(double v) { return QLocale(QLocale::Croatian, QLocale::Croatia).toString(v, 'f', 2); }

// Item `i` of the demo suppliers' offers printed with points and seven
// numbers: its row ("5 50005 Kabel KOM 6 25,00 7,85 47,10 0,00 0,00 47,10")
// and its line amount.
std::pair<QString, double> demoRow(int i, int code, const QString &name, const QString &unit)
{
    // Quantities run from 1 to 7 and the price grows by 1,50 an item. Item 4 gives 5 pieces at
    // 6,35 = 31,75, less 5 % (1,5875, printed 1,59), which leaves 30,16.
    const int qty = i % 7 + 1;
    const double price = 1.5 * i + 0.35;
    const double subtotal = std::round(qty * price * 100) / 100;
    const double discount = i % 4 == 0 ? 5 : 0;
    // The division by 100 for the percentage and the multiplication by 100 for rounding to cents
    // cancel out, so a single division remains.
    const double discountAmount = std::round(subtotal * discount) / 100;
    const double total = std::round((subtotal - discountAmount) * 100) / 100;
    // QString reads up to two digits after the percent sign, so %10 is the tenth marker and not %1
    // followed by a zero. The total goes back as a number beside the text, so callers add up
    // exactly what was printed.
    return {QStringLiteral("%1 %2 %3 %4 %5 25,00 %6 %7 %8 %9 %10")
                .arg(i)
                .arg(code)
                .arg(name, unit)
                .arg(qty)
                .arg(pointMoney(price), pointMoney(subtotal), pointMoney(discount), pointMoney(discountAmount),
                     pointMoney(total)),
            total};
}

} // namespace

// Two pages, items 1 to 20 and 21 to 38, with the cases a test looks for listed on the side: rows
// in the unit "pak" and the second lines of names that wrap. The amounts are in the row of a
// wrapped name's first line, so its rest follows after the figures.
BigOffer bigSupplierOffer()
{
    const auto money = pointMoney;
    BigOffer offer;
    // The customer's line comes before the supplier's, so the first company name and the first OIB
    // on the page are not the supplier's.
    QStringList page{QStringLiteral("Kupac: TESMOR d.o.o., Ilica 1, 10000 Zagreb, OIB: 98765432109"),
                     QStringLiteral("Elektro Sjever d.o.o., Radnička 48, 10000 Zagreb"),
                     QStringLiteral("OIB: 44455566677"),
                     QStringLiteral("Ponuda broj: 118"),
                     QStringLiteral("Datum ponude: 10.03.2026"),
                     QString::fromUtf8("R. br. Šifra Naziv JM Kol PDV Cijena Iznos Rabat% Rabat Ukupno")};
    double base = 0;
    for (int i = 1; i <= 38; ++i) {
        // The page is closed before item 21 is written, so the page mark stands under item 20 and
        // the new page opens with its own mark and the repeated heading.
        if (i == 21) {
            page << QStringLiteral("Stranica 1 od 2");
            offer.pages << page;
            page = QStringList{QStringLiteral("Stranica 2 od 2"),
                               QString::fromUtf8("R. br. Šifra Naziv JM Kol PDV Cijena Iznos Rabat% Rabat Ukupno")};
        }
        const bool pak = i % 8 == 7;          // 7, 15, 23, 31
        const bool wrapped = i == 5 || i == 19 || i == 33;
        QString name = QString::fromUtf8(kDemoNames[i % 10]);
        if (wrapped)
            name += QString::fromUtf8(" za");
        const auto [row, total] = demoRow(i, 50000 + i, name, pak ? QStringLiteral("pak") : QStringLiteral("KOM"));
        // Adds the amount already rounded to cents, so the base equals the sum of the printed
        // amounts. The rounding after the loop removes what binary fractions leave behind.
        base += total;
        page << row;
        if (pak)
            offer.pakRows << row;
        if (wrapped) {
            const QString rest = QString::fromUtf8("vanjsku montažu i polaganje u zemlju");
            page << rest;
            offer.wrappedRests << rest;
        }
    }
    offer.items = 38;
    offer.base = std::round(base * 100) / 100;
    offer.vat = std::round(offer.base * 25) / 100;
    offer.grandTotal = std::round((offer.base + offer.vat) * 100) / 100;
    page << QString::fromUtf8("Ukupno bez PDV-a %1 €").arg(money(offer.base))
         << QString::fromUtf8("PDV 25% %1 €").arg(money(offer.vat))
         << QString::fromUtf8("Sveukupno za platiti %1 €").arg(money(offer.grandTotal))
         << QString::fromUtf8("Ponuda vrijedi 15 dana. Hvala na povjerenju.");
    offer.pages << page;
    return offer;
}

// Made anew on every call, so two calls can differ in their bytes although the text is the same.
QByteArray bigSupplierOfferPdf() { return pdfOfPages(bigSupplierOffer().pages); }

// Writes a number with a decimal comma and blanks between thousands: 12345.67 with two decimals
// becomes "12 345,67". With nbsp the blank is U+00A0, which looks the same but doesn't compare
// equal to a space. With no decimals there is no comma either.
QString blankGrouped(double v, int decimals, bool nbsp)
{
    // The sign is left off here and put back at the end; counted as a digit, it would turn -123
    // into "- 123".
    QString t = QString::number(std::fabs(v), 'f', decimals);
    const qsizetype point = t.indexOf(u'.');
    QString whole = point < 0 ? t : t.left(point);
    // Goes from right to left so that a blank put in doesn't shift the places still to come:
    // 1234567 gets its blanks at 4 and then at 1, giving "1 234 567".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, nbsp ? QChar(0x00A0) : QChar(u' '));
    QString out = point < 0 ? whole : whole + u',' + t.mid(point + 1);
    if (v < 0)
        out.prepend(u'-');
    return out;
}

namespace {

// What differs between the offers made by groupedOffer. The initializers below name the members,
// which C++ requires in the order of declaration. price and qty must be set, since calling an
// empty std::function throws; wrap may stay empty.
struct GroupedLayout
{
    int items;
    QStringList head;
    QString customerLine;
    // Numbers of the items whose name goes on over a second line, counted from 1.
    QList<int> wrapped;
    // The name's first part and the rest on the next line; none: the usual.
    std::function<std::pair<QString, QString>(int)> wrap = {};
    // The price per piece as the supplier reckons it, before it is printed rounded.
    std::function<double(int)> price;
    std::function<int(int)> qty;
};

// The caller passes an offer with its title, number and supplier already filled in; this adds the
// pages, rows, item figures and sums and returns it. qty, unitPrice and lineTotal get one entry
// per item in the same order, so index i - 1 belongs to item i.
GroupedOffer groupedOffer(const GroupedLayout &l, GroupedOffer offer)
{
    static const char *const names[] = {"Kabel NYM-J 5x16",      "Razdjelnik nadžbukni 72 modula",
                                        "Transformator 630 kVA", "Sklopka rastavna 400 A",
                                        "Kabel NA2XY 4x240",     "Svjetiljka LED industrijska 150 W",
                                        "Ormar razdjelni IP65",  "Prekidač zaštitni FID 4P 63 A",
                                        "Kanal parapetni 170x70", "Uzemljivač traka FeZn 30x4"};
    const QString header = QString::fromUtf8("Rb Šifra Naziv JMJ Količina PDV Cijena Iznos Rabat% Rabat Ukupno");
    QStringList page = l.head;
    page << l.customerLine << header;
    double base = 0;
    for (int i = 1; i <= l.items; ++i) {
        // Breaks before items 31 and 61, so 70 items make pages of 30, 30 and 10. The page mark is
        // written when a page is closed by the next one, so the last page ends in the totals
        // without a mark.
        if (i % 30 == 1 && i > 1) {
            page << QStringLiteral("Stranica %1").arg(offer.pages.size() + 1);
            offer.pages << page;
            page = QStringList{header};
        }
        const int qty = l.qty(i);
        const double exact = l.price(i);
        const double price = std::round(exact * 100) / 100;
        // The subtotal is taken from the unrounded price, so it can differ from quantity times
        // printed price. In the 38-item offer item 7 is 3 * 627.4966 = 1882.4898, printed 1882,49,
        // while 3 * 627,50 would be 1882,50.
        const double subtotal = std::round(qty * exact * 100) / 100;
        const int discount = i % 5 == 0 ? 10 : 0;
        const double discountAmount = std::round(subtotal * discount) / 100;
        const double total = std::round((subtotal - discountAmount) * 100) / 100;
        base += total;
        QString name = QString::fromUtf8(names[i % 10]);
        const bool wrapped = l.wrapped.contains(i);
        QString rest = QString::fromUtf8("s priborom za montažu (komplet)");
        // Replaces both parts of the name, so it has to run before the row is put together.
        if (wrapped && l.wrap)
            std::tie(name, rest) = l.wrap(i);
        // Every third item groups its thousands with non-breaking blanks, so both kinds of blank
        // occur in one document.
        const bool nbsp = i % 3 == 0;
        const QString row = QStringLiteral("%1 %2 %3 KOM %4 25 %5 %6 %7 %8 %9")
                                .arg(i)
                                .arg(70000 + i)
                                .arg(name)
                                // A quantity past a thousand carries its decimals ("1 500,00"): "1 500"
                                // alone reads as two numbers of a column.
                                .arg(blankGrouped(qty, qty >= 1000 ? 2 : 0, nbsp),
                                     blankGrouped(price, 2, nbsp), blankGrouped(subtotal, 2, nbsp))
                                .arg(discount)
                                .arg(blankGrouped(discountAmount, 2, nbsp), blankGrouped(total, 2, nbsp));
        page << row;
        offer.rows << row;
        // The rest of the name goes on the line after the figures, while wrappedNames keeps the
        // whole name joined by one blank, the form a reader has to arrive at.
        if (wrapped) {
            page << rest;
            offer.wrappedNames << name + u' ' + rest;
        }
        offer.qty << qty;
        // The rounded price as printed is recorded, not the exact one the subtotal came from.
        offer.unitPrice << price;
        offer.lineTotal << total;
    }
    offer.base = std::round(base * 100) / 100;
    offer.vat = std::round(offer.base * 25) / 100;
    offer.grandTotal = std::round((offer.base + offer.vat) * 100) / 100;
    page << QString::fromUtf8("Ukupno bez PDV-a %1 €").arg(blankGrouped(offer.base))
         << QString::fromUtf8("PDV 25% %1 €").arg(blankGrouped(offer.vat))
         << QString::fromUtf8("Sveukupno za platiti %1 €").arg(blankGrouped(offer.grandTotal))
         << QString::fromUtf8("Ponuda vrijedi 30 dana.");
    offer.pages << page;
    return offer;
}

} // namespace

// The wrapped items sit at awkward places: 30 is the last row of page one, so its rest stands
// right above the page mark, and the rest of 70 stands right above the totals. Item 9 shows the
// size of the sums: 37.5 + 71271 % 12000 + 2 * 0.37 = 11309.24, times 1500 pieces is 16 963
// 860,00.
GroupedOffer groupedOffer70()
{
    GroupedOffer o;
    o.title = QStringLiteral("Ponuda / Offer Nr. 2026-PO-00871");
    o.docNo = QStringLiteral("2026-PO-00871");
    o.vendorLine = QString::fromUtf8("Voltmarket Istok d.o.o., Industrijska 12, 31000 Osijek, OIB: 11122233344");
    o.vendorName = QStringLiteral("Voltmarket Istok d.o.o.");
    return groupedOffer({.items = 70,
                         .head = {o.vendorLine, o.title, QStringLiteral("Datum / Date: 14.03.2026")},
                         .customerLine = QStringLiteral("Kupac / Customer: TESMOR d.o.o., Zagreb"),
                         .wrapped = {4, 30, 70},
                         // Up to 12 345,67 a piece, up to 1 500 pieces: line amounts past a million.
                         .price = [](int i) { return 37.5 + (i * 7919 % 12000) + (i % 7) * 0.37; },
                         .qty = [](int i) { return i % 9 == 0 ? 1500 : i % 4 == 0 ? 250 : i % 13 + 1; }},
                        o);
}

// Two pages, of 30 and 8 items, with prices of four decimals. Item 1 costs 153.1234, printed
// 153,12, and two pieces come to 306,25 where the printed price would give 306,24. A check of
// quantity times price against these rows therefore needs some tolerance.
GroupedOffer groupedOffer38()
{
    GroupedOffer o;
    o.title = QStringLiteral("PONUDA broj P-2026/1193");
    o.docNo = QStringLiteral("P-2026/1193");
    o.vendorLine = QString::fromUtf8("Elektro Centar Jug d.d., Put Brodarice 6, 21000 Split, OIB 55566677788");
    o.vendorName = QStringLiteral("Elektro Centar Jug d.d.");
    return groupedOffer({.items = 38,
                         .head = {o.vendorLine, o.title, QStringLiteral("Datum ponude: 11.03.2026")},
                         .customerLine = QStringLiteral("Kupac: TESMOR d.o.o., Ilica 1, 10000 Zagreb, OIB: 98765432109"),
                         .wrapped = {12},
                         // The supplier's price has more than cents: 627,4966… is printed 627,50.
                         .price = [](int i) { return i == 7 ? 627.4966 : 100 + i * 53.1234; },
                         .qty = [](int i) { return i == 7 ? 3 : i % 6 + 1; }},
                        o);
}

// Same pages as the other 70-item offer, but the names come from its own wrap function, which
// replaces the usual list of names for the four wrapped items. Item 70 again wraps just above the
// totals.
GroupedOffer wrappedOffer70()
{
    GroupedOffer o;
    o.title = QStringLiteral("Ponuda / Offer Nr. 2026-PO-00907");
    o.docNo = QStringLiteral("2026-PO-00907");
    o.vendorLine = QString::fromUtf8("Voltmarket Zapad d.o.o., Zagrebačka 3, 47000 Karlovac, OIB: 11122233355");
    o.vendorName = QStringLiteral("Voltmarket Zapad d.o.o.");
    return groupedOffer({.items = 70,
                         .head = {o.vendorLine, o.title, QStringLiteral("Datum / Date: 21.03.2026")},
                         .customerLine = QStringLiteral("Kupac / Customer: TESMOR d.o.o., Zagreb"),
                         .wrapped = {4, 23, 41, 70},
                         .wrap = [](int i) -> std::pair<QString, QString> {
                             const QString first = QStringLiteral("Sklopnik modularni %1 - dugi").arg(i);
                             // The second line of these two items is full of numbers and units,
                             // much like a row of figures, while that of items 4 and 41 is plain
                             // words.
                             if (i == 23 || i == 70)
                                 return {first, QStringLiteral("4P 63 A, 30 mA, 10 kA, IP20 za DIN")};
                             return {first, QString::fromUtf8("naziv retka zbog širine stupca opisa u tablici")};
                         },
                         .price = [](int i) { return 12.5 + (i * 811 % 9000) + (i % 5) * 0.41; },
                         .qty = [](int i) { return i % 11 == 0 ? 1500 : i % 6 + 1; }},
                        o);
}

// Matches the rows groupedOffer prints, where VAT and discount are whole numbers; the "25,00" of
// demoRow would not fit vat_rate. {NUM} is a placeholder that must be replaced by a number pattern
// before this is used as a regular expression. The name is matched lazily, so it can hold blanks
// and digits and ends at the first unit after which the rest of the row fits. The closing $ keeps
// the second line of a wrapped name out.
QString handWrittenRowPattern()
{
    return QStringLiteral("^(?P<row_no>\\d{1,3})\\s+(?P<code>\\d{5})\\s+(?P<name>.+?)\\s+(?P<uom>KOM|M)\\s+"
                          "(?P<qty>{NUM})\\s+(?P<vat_rate>\\d{1,2})\\s+(?P<unit_price>{NUM})\\s+"
                          "(?P<line_subtotal>{NUM})\\s+(?P<discount_percent>\\d{1,2})\\s+(?P<discount_amount>{NUM})\\s+"
                          "(?P<line_total>{NUM})$");
}

// A PDF with a picture of an offer and no text in it, as a scanner gives. The lines are drawn into
// an image, and that image is the page's whole content. The first eight lines reach down to the
// second item, so no totals are in the picture.
QByteArray scannedOfferPdf()
{
    tesmor::ensureFonts();
    QImage picture(600, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The painter has to let go of the image before it is drawn into the PDF below, hence the
        // block.
        QPainter p(&picture);
        QFont font(QStringLiteral("Kanit"));
        font.setPixelSize(14);
        p.setFont(font);
        int y = 30;
        for (const QString &line : knownSupplierOfferLines().mid(0, 8)) {
            p.drawText(10, y, line);
            y += 20;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter p(&writer);
        // Scaled from 600 x 300 to 555 x 278, which keeps the proportions to within a point.
        p.drawImage(QRect(20, 20, 555, 278), picture);
    }
    return bytes;
}

// Three pages of 32 items, where the sum so far is printed twice at each break: at the foot of the
// page and again at the top of the next. Those lines carry amounts but are no items, and adding
// them to the base would count earlier rows again.
CarryOverOffer carryOverOffer96()
{
    const auto money = pointMoney;
    CarryOverOffer offer;
    const QString heading = QString::fromUtf8("Rb Šifra Naziv JMJ Količina PDV Cijena Iznos Rabat% Rabat Ukupno");
    QStringList page{QStringLiteral("Elektro Kvarner d.o.o., Riva 8, 51000 Rijeka"), QStringLiteral("OIB: 66677788899"),
                     QStringLiteral("Ponuda broj: 96"), QStringLiteral("Datum ponude: 12.03.2026"),
                     QStringLiteral("Kupac: TESMOR d.o.o., Ilica 1, 10000 Zagreb"), heading};
    double base = 0;
    for (int i = 1; i <= 96; ++i) {
        if (i == 33 || i == 65) {
            // The finished pages are counted before the current one is added, so n is the number
            // of the page being closed, and the next page names the same n as its source.
            const int n = int(offer.pages.size()) + 1;
            const QString running = QString::fromUtf8("Međuzbroj stranice %1 od 3: %2 €").arg(n).arg(money(base));
            const QString carried = QStringLiteral("Prijenos sa stranice %1: %2 €").arg(n).arg(money(base));
            // Written "Rb." with a point, unlike the first page's heading, so the repeated heading
            // is not the same string.
            const QString again = QString::fromUtf8("Rb. Šifra Naziv JMJ Količina PDV Cijena Iznos Rabat% Rabat Ukupno");
            page << running << QStringLiteral("Stranica %1 od 3").arg(n);
            offer.pages << page;
            page = QStringList{carried, again};
            // Running sum, carried sum and repeated heading are listed for the test; the
            // "Stranica" mark is left out of this list.
            offer.pageLines << running << carried << again;
        }
        const auto [row, total] = demoRow(i, 60000 + i, QString::fromUtf8(kDemoNames[i % 10]), QStringLiteral("KOM"));
        base += total;
        page << row;
    }
    offer.items = 96;
    offer.base = std::round(base * 100) / 100;
    offer.vat = std::round(offer.base * 25) / 100;
    offer.grandTotal = std::round((offer.base + offer.vat) * 100) / 100;
    page << QStringLiteral("Osnovica: %1").arg(money(offer.base)) << QStringLiteral("PDV: %1").arg(money(offer.vat))
         << QString::fromUtf8("Ukupno €: %1").arg(money(offer.grandTotal)) << QStringLiteral("Stranica 3 od 3");
    offer.pages << page;
    return offer;
}

// Rows with just three figures, quantity, price and amount, and neither row number, VAT nor
// discount. The lines are one flat list without pages. Item index 4 reads "KT-3104 Kabel H07V-K
// 1x6 plavi M 100 13,53 1.353,00".
ThreeNumberOffer threeNumberOffer()
{
    const auto money = pointMoney;
    ThreeNumberOffer o;
    o.docNo = QStringLiteral("2026-118");
    o.date = QStringLiteral("16.12.2026");
    o.customer = QStringLiteral("TESMOR d.o.o.");
    o.lines = QStringList{QStringLiteral("Elektrocentar Sava d.o.o., Savska 41, 10000 Zagreb, OIB: 22233344455"),
                          QStringLiteral("PONUDA %1").arg(o.docNo), QStringLiteral("Datum: %1").arg(o.date),
                          QString::fromUtf8("Naručitelj: TESMOR d.o.o., Ilica 1, 10000 Zagreb"),
                          QString::fromUtf8("Šifra Naziv JMJ Količina Cijena Iznos")};
    static const char *const names[] = {"Kabelska uvodnica M20", "Sklopka instalacijska bijela", "Razdjelnik 12 modula",
                                        "Stezaljka 5x2,5", "Kabel H07V-K 1x6 plavi"};
    static const char *const units[] = {"KOM", "KOM", "KOM", "PAK", "M"};
    double base = 0;
    for (int i = 0; i < 24; ++i) {
        // The codes alternate between two shapes, "KT-3100" with a hyphen and "ES20001" without,
        // so one fixed pattern of digits doesn't cover both.
        const QString code = i % 2 == 0 ? QStringLiteral("KT-%1").arg(3100 + i) : QStringLiteral("ES%1").arg(20000 + i);
        // The names and units repeat every five items and the fifth is the cable sold by the
        // metre, so this condition gives 100 to exactly those rows.
        const int qty = i % 5 == 4 ? 100 : i % 9 + 1;
        const double price = 0.85 + i * 3.17;
        const double total = std::round(qty * price * 100) / 100;
        base += total;
        const QString name = QString::fromUtf8(names[i % 5]);
        const QString row =
            QStringLiteral("%1 %2 %3 %4 %5 %6").arg(code, name, QString::fromLatin1(units[i % 5])).arg(qty).arg(money(price), money(total));
        o.lines << row;
        if (i == 0)
            o.sample = row;
        o.codes << code;
        o.names << name;
    }
    // The last name wraps onto a line of its own.
    o.lines << QStringLiteral("s uzemljenjem, 3 m");
    // Must match the line just added. As it follows the loop, the wrapped rest stands between the
    // last item and the totals.
    o.names.last() += QStringLiteral(" s uzemljenjem, 3 m");
    o.items = 24;
    o.base = std::round(base * 100) / 100;
    o.vat = std::round(o.base * 25) / 100;
    o.grandTotal = std::round((o.base + o.vat) * 100) / 100;
    o.lines << QStringLiteral("Osnovica: %1").arg(money(o.base)) << QStringLiteral("PDV 25%: %1").arg(money(o.vat))
            << QStringLiteral("SVEUKUPNO EUR: %1").arg(money(o.grandTotal))
            << QStringLiteral("Plaćanje: virmanom u roku 15 dana.");
    return o;
}

// Bulk for tests of size, with 40 items a page and no totals. The supplier's lines and the column
// heading stand on page one alone. Row numbers run on, so page two starts at 41, while the codes
// 40000 to 40039 come again on every page.
QByteArray longOfferPdf(int pages)
{
    QList<QStringList> all;
    const QStringList offer = knownSupplierOfferLines();
    for (int n = 1; n <= pages; ++n) {
        QStringList page{QStringLiteral("Stranica %1").arg(n)};
        if (n == 1)
            page += offer.mid(0, 6);
        // The marker %3 occurs three times and one arg() call fills them all, so quantity and both
        // amounts show the same number. The first row reads "1 40000 Kabel NYM-J 3x2,5 KOM 1 25,00
        // 1,10 1,00 0,00 0,00 1,00"; the amounts are not quantity times price.
        for (int r = 0; r < 40; ++r)
            page << QStringLiteral("%1 %2 Kabel NYM-J 3x2,5 KOM %3 25,00 1,%4 %3,00 0,00 0,00 %3,00")
                        .arg((n - 1) * 40 + r + 1)
                        .arg(40000 + r)
                        .arg(r + 1)
                        .arg(10 + r);
        all << page;
    }
    return pdfOfPages(all);
}

} // namespace fixtures

namespace fixtures {
namespace {

// One piece of text at a fixed spot. The layout code states just an edge and leaves the text's
// width to pdfOfPlaced, so it needs no font to work out positions.
struct Placed
{
    QString text;
    double x, y; // the text's left (or right, when right-aligned) and baseline
    bool right = false;
};

// Draws the pieces in list order, cell by cell, so a reader has to rebuild rows and columns from
// the positions.
QByteArray pdfOfPlaced(const QList<QList<Placed>> &pages)
{
    tesmor::ensureFonts();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Tesmor test"));
        QPainter p(&writer);
        QFont font(QStringLiteral("Kanit"));
        font.setPixelSize(8);
        p.setFont(font);
        // Measured for the writer and not for the screen, so the widths are those at 72 dots per
        // inch. A right-aligned text 30 points wide with x = 300 starts at 270.
        const QFontMetricsF metrics(font, &writer);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            for (const Placed &t : pages[i])
                p.drawText(QPointF(t.right ? t.x - metrics.horizontalAdvance(t.text) : t.x, t.y), t.text);
        }
    }
    return bytes;
}

// Groups thousands with points, "1.234,50", and serves the sums and the services. The item rows
// use blankGrouped, so one document holds both ways of writing numbers.
QString commaMoney(double v) { return QLocale(QLocale::Croatian, QLocale::Croatia).toString(v, 'f', 2); }

} // namespace

// Lays out one offer by the given options and keeps three views in step: placed pieces for the
// PDF, lines of text per page, and the expected values. rowsPerPage must be above zero, as it
// divides. With no items there are no pages and no sums. Nothing checks the page's bottom, so
// rowsPerPage and wrapLines must leave room: a row of n lines takes 10 * n + 4 points.
LaidOutOffer laidOutOffer(const LaidOutOptions &o)
{
    LaidOutOffer offer;
    offer.vendorLine = QString::fromUtf8("Elektro Slavonija d.o.o., Vukovarska 14, 31000 Osijek, OIB 71234567890");
    offer.docNo = QStringLiteral("77/2026");
    // Where each column's cell stands, and its heading.
    struct Col
    {
        QString heading;
        double width;
        bool right;
    };
    // Widths in points by the keys used in o.columns. A key not listed here finds an empty entry
    // with no heading and no width.
    const QHash<QString, Col> kinds{
        {QStringLiteral("rb"), {QStringLiteral("Rb."), 22, false}},
        {QStringLiteral("code"), {QString::fromUtf8("Šifra"), 52, false}},
        {QStringLiteral("name"), {QStringLiteral("Naziv artikla"), 150, false}},
        {QStringLiteral("unit"), {QStringLiteral("JMJ"), 30, false}},
        {QStringLiteral("qty"), {QString::fromUtf8("Količina"), 44, true}},
        {QStringLiteral("price"), {QStringLiteral("Cijena"), 52, true}},
        {QStringLiteral("discount"), {QStringLiteral("Rabat %"), 36, true}},
        {QStringLiteral("amount"), {QStringLiteral("Iznos"), 60, true}}};
    // Within the page's printable width (about 540 points wide).
    QHash<QString, double> left;
    // Columns stand in the order given, 8 points apart. With all eight in the order of the table
    // above, the name starts at 30 + 22 + 8 + 52 + 8 = 120 and the amounts end at 532.
    double x = 30;
    for (const QString &c : o.columns) {
        left[c] = x;
        x += kinds[c].width + 8;
    }
    // Gives the edge that put() needs: the right one for columns of figures, the left one for
    // text.
    const auto cellX = [&](const QString &c) { return kinds[c].right ? left[c] + kinds[c].width : left[c]; };
    const double line = 10, pad = 4;
    // Rounds up, so 25 items at 10 a page make 3 pages.
    const int pagesCount = (o.items + o.rowsPerPage - 1) / o.rowsPerPage;

    static const char *const names[] = {"Kabel NYM-J 3x1,5",  "Utičnica šuko bijela", "Prekidač izmjenični",
                                        "LED panel 60x60 40W", "Sklopnik 25A 4P",      "Razdjelnik 24 modula",
                                        "Kanalica 40x25",      "Reflektor LED 50W IP65", "Grlo E27",
                                        "Termostat sobni"};
    const QStringList rests{QString::fromUtf8("za vanjsku montažu s nosačem i brtvom"),
                            QString::fromUtf8("u kutiji od 10 komada, boja bijela RAL 9010"),
                            QString::fromUtf8("s priborom za montažu (komplet)")};
    QList<QList<Placed>> pages;
    QList<QStringList> texts;
    double base = 0;
    int item = 0;
    QStringList carried; // the rest of a name a page break cut
    for (int pg = 1; pg <= pagesCount; ++pg) {
        QList<Placed> page;
        QStringList text;
        double y = 40;
        const auto put = [&](const QString &t, double px, double py, bool right = false) { page << Placed{t, px, py, right}; };
        if (pg == 1 || o.pageTitles) {
            put(offer.vendorLine, 40, y);
            text << offer.vendorLine;
            y += 14;
        }
        if (o.pageTitles) {
            const QString title = QStringLiteral("PONUDA br. %1 stranica %2 od %3").arg(offer.docNo).arg(pg).arg(pagesCount);
            put(title, 40, y);
            text << title;
            // The titles differ in their page number, so each page adds its own; the footer below
            // is the same text throughout and is added once.
            offer.strays << title;
        } else if (pg == 1) {
            put(QStringLiteral("PONUDA br. %1").arg(offer.docNo), 40, y);
            text << QStringLiteral("PONUDA br. %1").arg(offer.docNo);
        }
        y += 14;
        if (pg == 1) {
            put(QStringLiteral("Datum: 16.12.2026"), 40, y);
            put(QString::fromUtf8("Kupac: TESMOR d.o.o., Ilica 1, 10000 Zagreb"), 300, y);
            // Shorter than what is drawn: the customer's address is in the PDF but not in this
            // line.
            text << QString::fromUtf8("Datum: 16.12.2026   Kupac: TESMOR d.o.o.");
            y += 20;
        }
        QStringList heading;
        for (const QString &c : o.columns) {
            const bool twoLines = o.twoLineHeading && (c == QLatin1String("unit") || c == QLatin1String("price"));
            // The two halves stand 3 points above and below the other headings' baseline, closer
            // together than two lines of a name, so they belong to one heading row. The text view
            // joins them to "Jed. mj." and "Jed. cijena".
            if (twoLines) {
                put(QStringLiteral("Jed."), cellX(c), y - 3, kinds[c].right);
                put(c == QLatin1String("unit") ? QStringLiteral("mj.") : QStringLiteral("cijena"), cellX(c), y + 3,
                    kinds[c].right);
                heading << (c == QLatin1String("unit") ? QStringLiteral("Jed. mj.") : QStringLiteral("Jed. cijena"));
            } else {
                put(kinds[c].heading, cellX(c), y, kinds[c].right);
                heading << kinds[c].heading;
            }
        }
        text << heading.join(QStringLiteral("  "));
        y += line + pad;
        // The rest of the name the previous page cut.
        if (!carried.isEmpty()) {
            // These lines come right under the repeated heading, in the name column and without
            // figures, before the page's first own item.
            for (const QString &rest : std::as_const(carried)) {
                put(rest, cellX(QStringLiteral("name")), y);
                text << rest;
                y += line;
            }
            y += pad;
            carried.clear();
        }
        for (int r = 0; r < o.rowsPerPage && item < o.items; ++r) {
            ++item;
            const int i = item;
            const QString code = QStringLiteral("KT-%1").arg(3100 + i);
            QStringList nameLines{QString::fromUtf8(names[i % 10])};
            // wrapLines counts the first line too, so 3 adds two more. Item 4 then takes the
            // entries at 5 % 3 = 2 and 6 % 3 = 0.
            if (o.wrapped.contains(i))
                for (int k = 1; k < o.wrapLines; ++k)
                    nameLines << rests[(i + k) % rests.size()];
            const int qty = i % 5 == 0 ? 1000 : i % 7 + 1;
            const double price = std::round((12.5 + (i * 811 % 2300) + (i % 4) * 0.37) * 100) / 100;
            // When the discount column is to be left empty the discount is zero, so the amount
            // still follows from the quantity and price shown.
            const int discount = i % 3 == 0 && o.emptyColumn != QLatin1String("discount") ? 12 : 0;
            // Cut by the page's end: the rest of the name goes on the next page.
            const bool cutHere = o.cut.contains(i) && r == o.rowsPerPage - 1 && pg < pagesCount;
            // Price and percentage are whole steps before the one rounding: item 3 has 4 pieces at
            // 146,61 less 12 %, which is 516.0672 and becomes 516,07.
            const double amount = std::round(qty * price * (100 - discount)) / 100;
            base += amount;
            // The row's figures stand beside its name's first line, or in the
            // middle of its lines.
            const double rowTop = y;
            // With three name lines the figures stand level with the second one, 10 points down;
            // with two they fall halfway between the lines, level with neither.
            const double figuresY = o.topAligned ? rowTop : rowTop + (nameLines.size() - 1) * line / 2;
            QStringList shown;
            for (const QString &c : o.columns) {
                QString cell;
                if (c == QLatin1String("rb"))
                    cell = QString::number(i);
                else if (c == QLatin1String("code"))
                    cell = code;
                else if (c == QLatin1String("unit"))
                    cell = i % 4 == 0 ? QStringLiteral("M") : QStringLiteral("KOM");
                else if (c == QLatin1String("qty"))
                    cell = qty >= 1000 ? blankGrouped(qty, 2) : QString::number(qty);
                else if (c == QLatin1String("price"))
                    cell = blankGrouped(price);
                else if (c == QLatin1String("discount"))
                    cell = QString::number(discount);
                else if (c == QLatin1String("amount"))
                    cell = blankGrouped(amount);
                // Leaves the cells of this column blank while its heading stays, and the text line
                // shows no gap for it. The expected values below are recorded all the same.
                if (c == o.emptyColumn)
                    continue;
                if (c == QLatin1String("name")) {
                    // A cut needs the item to be the last row of a page that has a successor;
                    // listed items elsewhere on a page are printed whole. One line of the name
                    // stays here and the others wait in carried for the next page.
                    const qsizetype here = cutHere ? 1 : nameLines.size();
                    for (qsizetype k = 0; k < here; ++k)
                        put(nameLines[k], cellX(c), rowTop + k * line);
                    if (cutHere)
                        carried = nameLines.mid(1);
                    shown << nameLines.mid(0, here).join(u' ');
                } else {
                    put(cell, cellX(c), figuresY, kinds[c].right);
                    shown << cell;
                }
            }
            text << shown.join(QStringLiteral("  "));
            offer.codes << code;
            // The whole name is expected even when a page break cuts it.
            offer.names << nameLines.join(u' ');
            offer.qty << qty;
            offer.unitPrice << price;
            offer.lineTotal << amount;
            y = rowTop + nameLines.size() * line + pad;
        }
        const double amountRight = o.columns.contains(QStringLiteral("amount")) ? cellX(QStringLiteral("amount")) : 500;
        if (pg == pagesCount && o.discountAndServices) {
            const double materials = std::round(base * 100) / 100;
            const QString sum = QStringLiteral("Zbroj materijala:");
            put(sum, left[QStringLiteral("name")], y);
            put(commaMoney(materials), amountRight, y, true);
            text << sum + u' ' + commaMoney(materials);
            offer.strays << sum;
            y += line + pad;
            // Taken off the sum of all items, not row by row, and before the services are added.
            // Materials of 1000,00 lose 50,00 and gain 670,00 of services, so the base is 1620,00,
            // the VAT 405,00 and the total 2025,00.
            const double discount = std::round(materials * 5) / 100;
            const QString label = QStringLiteral("Rabat 5 %:");
            put(label, left[QStringLiteral("name")], y);
            put(commaMoney(-discount), amountRight, y, true);
            offer.discounts << label + u' ' + commaMoney(-discount);
            offer.strays << label;
            text << label + u' ' + commaMoney(-discount);
            base -= discount;
            y += line + 2 * pad;
            put(QStringLiteral("Usluge"), 40, y);
            offer.strays << QStringLiteral("Usluge");
            text << QStringLiteral("Usluge");
            y += line + pad;
            // The services' own table: code, description, unit, hours, price, amount.
            const double sx[] = {30, 90, 300, 360, 420, amountRight};
            put(QString::fromUtf8("Šifra"), sx[0], y);
            put(QStringLiteral("Opis usluge"), sx[1], y);
            put(QStringLiteral("JMJ"), sx[2], y);
            // The fourth and fifth positions are left edges of columns 40 points wide, so 40 is
            // added to align figures on the right; the last position is already a right edge.
            put(QString::fromUtf8("Količina"), sx[3] + 40, y, true);
            put(QStringLiteral("Cijena"), sx[4] + 40, y, true);
            put(QStringLiteral("Iznos"), sx[5], y, true);
            text << QString::fromUtf8("Šifra  Opis usluge  JMJ  Količina  Cijena  Iznos");
            y += line + pad;
            double services = 0;
            for (const auto &[code, what, unit, hours, price] :
                 {std::tuple{QStringLiteral("US-01"), QString::fromUtf8("Montaža instalacije"), QStringLiteral("SAT"), 12, 35.0},
                  std::tuple{QStringLiteral("US-02"), QString::fromUtf8("Ispitivanje i mjerni protokol"),
                             QString::fromUtf8("PAUŠAL"), 1, 250.0}}) {
                const double amount = hours * price;
                services += amount;
                put(code, sx[0], y);
                put(what, sx[1], y);
                put(unit, sx[2], y);
                put(QString::number(hours), sx[3] + 40, y, true);
                put(commaMoney(price), sx[4] + 40, y, true);
                put(commaMoney(amount), sx[5], y, true);
                text << QStringLiteral("%1  %2  %3  %4  %5  %6").arg(code, what, unit).arg(hours).arg(commaMoney(price), commaMoney(amount));
                // Services are listed by code alone and stay out of codes, names and lineTotal,
                // though their amounts count in the base: 12 * 35 + 1 * 250 = 670.
                offer.services << code;
                y += line + pad;
            }
            base += services;
            put(QStringLiteral("Zbroj usluga:"), sx[1], y);
            put(commaMoney(services), amountRight, y, true);
            offer.strays << QStringLiteral("Zbroj usluga:");
            text << QStringLiteral("Zbroj usluga: ") + commaMoney(services);
            y += line + 2 * pad;
        }
        if (pg == pagesCount) {
            // Set on the last page, after the discount and the services have changed the running
            // sum. Without them it is the plain sum of the line amounts.
            offer.base = std::round(base * 100) / 100;
            offer.vat = std::round(offer.base * 25) / 100;
            offer.grandTotal = std::round((offer.base + offer.vat) * 100) / 100;
            for (const auto &[label, value] : {std::pair{QStringLiteral("Osnovica:"), offer.base},
                                               std::pair{QStringLiteral("PDV 25%:"), offer.vat},
                                               std::pair{QStringLiteral("SVEUKUPNO EUR:"), offer.grandTotal}}) {
                put(label, 330, y);
                put(commaMoney(value), amountRight, y, true);
                text << label + u' ' + commaMoney(value);
                y += line + 2;
            }
        }
        if (!o.footer.isEmpty()) {
            // Stands at a fixed height whatever the rows above it take, so long pages must end
            // before it.
            put(o.footer, 40, 800);
            text << o.footer;
            if (!offer.strays.contains(o.footer))
                offer.strays << o.footer;
        }
        pages << page;
        texts << text;
    }
    offer.pagesText = texts;
    offer.pdf = pdfOfPlaced(pages);
    return offer;
}

} // namespace fixtures
