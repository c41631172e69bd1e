/*
 * Feeds CSV bytes and a generated workbook through WholesaleFileParser::parseFileSync and compares
 * the sale records that come out. Each record is flattened into one line of text, so a test lists
 * the rows it expects and a row the parser drops simply has no line. Every CSV case varies one
 * rule, such as quantities, dates or column choice, while the workbook test checks typed cells.
 * The cases share only the helpers and a header line, so they can run in any order.
 */
#include "features/wholesale/data/wholesale_file_parser.h"
#include "support/xlsx_fixtures.h"

#include <QTest>

namespace {

// An unset value prints as "null", which keeps it apart from 0 and from empty text. Numbers print
// with six significant digits, so test amounts should stay short: 1234567 would show as
// 1.23457e+06.
QString opt(const std::optional<double> &d) { return d ? QString::number(*d) : QStringLiteral("null"); }
QString opt(const std::optional<QString> &s) { return s ? *s : QStringLiteral("null"); }

// date|docNo|label|customer code|customer name|sku|name|opis|qty|price|net|discount
QString describe(const SaleRecord &r)
{
    // The free texts go in through a single arg() call, so a "%5" inside a name is not taken for a
    // placeholder. The numbers are built separately below for the same reason.
    QString s = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                    .arg(r.date)
                    .arg(r.docNo)
                    .arg(opt(r.docNoLabel), opt(r.customerCode), opt(r.customerName), r.sku, r.productName, opt(r.opis));
    s += QStringLiteral("|%1|%2|%3|%4").arg(r.quantity).arg(opt(r.mpc), opt(r.revenue), opt(r.discountAmount));
    return s;
}

QStringList describeAll(const std::vector<SaleRecord> &rows)
{
    QStringList out;
    for (const auto &r : rows) {
        out << describe(r);
        // These fields must be the same for every record, so they are not part of the line. A
        // deviation adds an extra line, which makes the comparison fail.
        if (r.revenue != r.baseAmount || r.jmj != QStringLiteral("KOM") || r.costUnit || r.vatRate)
            out << QStringLiteral("unexpected fields");
    }
    return out;
}

const QByteArray kHead = "Sifra;Naziv;Broj;Datum;Sifra_robe;Naziv_robe;Kolicina;Cijena;Iznos_rabata\n";

} // namespace

class TstWholesaleFileParser : public QObject
{
    Q_OBJECT
private slots:
    void csv_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows");
        // Net is 2 × 10.50 = 21 plus the discount of -1, so 20: the discount carries its own sign.
        // Codes are upper-cased.
        QTest::newRow("net from price, quantity and discount")
            << kHead + "k01;Kupac d.o.o.;123;05.03.2024.;ab-1;Kabel;2;10,50;-1,00\n"
            << QStringList{"2024-03-05|123|123|K01|Kupac d.o.o.|AB-1|Kabel|null|2|10.5|20|-1"};
        // The file's own 19.50 is taken over the 20 that price, quantity and discount would give.
        QTest::newRow("net column wins")
            << QByteArray("Sifra;Naziv;Broj;Datum;Sifra_robe;Naziv_robe;Kolicina;Cijena;Iznos_rabata;Iznos_bez_PDV\n"
                          "k01;Kupac d.o.o.;123;05.03.2024.;ab-1;Kabel;2;10,50;-1,00;19,50\n")
            << QStringList{"2024-03-05|123|123|K01|Kupac d.o.o.|AB-1|Kabel|null|2|10.5|19.5|-1"};
        // Zero, blank and unreadable quantities drop the row, while -3 is kept. A plain or
        // non-breaking space groups thousands. The last literal is split because a hex escape
        // would swallow the digits after it.
        QTest::newRow("quantity rules")
            << kHead + "k;;1;05.03.2024;a;;0;;\nk;;2;05.03.2024;b;;;;\nk;;3;05.03.2024;c;;x;;\n"
                       "k;;4;05.03.2024;d;;-3;;\nk;;5;05.03.2024;e;;1 234;;\nk;;6;05.03.2024;f;;1\xC2\xA0" "234;;\n"
            << QStringList{"2024-03-05|4|4|K|K|D|D|null|-3|null|0|0", "2024-03-05|5|5|K|K|E|E|null|1234|null|0|0",
                           "2024-03-05|6|6|K|K|F|F|null|1234|null|0|0"};
        // A missing price counts as nothing, so the net is 0 plus -4.
        QTest::newRow("discount alone is the net")
            << QByteArray("SIFRA;BROJ;DATUM;SKU;KOLICINA;RABAT_IZNOS\nk;1;05.03.2024;a;2;-4\n")
            << QStringList{"2024-03-05|1|1|K|K|A|A|null|2|null|-4|-4"};
        // An ISO date with a time and 5/3/2024, read day first, both give 5 March. Unpadded ISO, a
        // two-digit year and 31 February drop their rows.
        QTest::newRow("date rules")
            << kHead + "k;;1;2024-03-05 00:00;a;;1;;\nk;;2;5/3/2024;b;;1;;\nk;;3;2024-3-5;c;;1;;\n"
                       "k;;4;05.03.24;d;;1;;\nk;;5;31.02.2024;e;;1;;\n"
            << QStringList{"2024-03-05|1|1|K|K|A|A|null|1|null|0|0", "2024-03-05|2|2|K|K|B|B|null|1|null|0|0"};
        // A number that is not whole gives docNo 0 and survives only as the label. A blank one
        // drops the row.
        QTest::newRow("document texts")
            << kHead + "k;;A-15;05.03.2024;a;;1;;\nk;;15,7;05.03.2024;b;;1;;\nk;; ;05.03.2024;c;;1;;\n"
            << QStringList{"2024-03-05|0|A-15|K|K|A|A|null|1|null|0|0", "2024-03-05|0|15,7|K|K|B|B|null|1|null|0|0"};
        // The label is the note's key: blanks, control characters and letter
        // case around it are one note; its number only when it is a whole one.
        QTest::newRow("one label written five ways")
            << kHead + "k;;VP-12;05.03.2024;a;;1;;\nk;;vp-12;05.03.2024;b;;1;;\nk;; VP-12\t;05.03.2024;c;;1;;\n"
                       "k;;VP-12\x01;05.03.2024;d;;1;;\nk;;\xC2\xA0Vp-12;05.03.2024;e;;1;;\nk;;7,0;05.03.2024;f;;1;;\n"
            << QStringList{"2024-03-05|0|VP-12|K|K|A|A|null|1|null|0|0", "2024-03-05|0|VP-12|K|K|B|B|null|1|null|0|0",
                           "2024-03-05|0|VP-12|K|K|C|C|null|1|null|0|0", "2024-03-05|0|VP-12|K|K|D|D|null|1|null|0|0",
                           "2024-03-05|0|VP-12|K|K|E|E|null|1|null|0|0", "2024-03-05|7|7,0|K|K|F|F|null|1|null|0|0"};
        QTest::newRow("left of two KUPAC columns, description")
            << QByteArray("SIFRA;KUPAC;KUPAC;BROJ;DATUM;SKU;KOLICINA;OPIS\nk;Lijevi;Desni;1;05.03.2024;a;1;napomena\n")
            << QStringList{"2024-03-05|1|1|K|Lijevi|A|A|napomena|1|null|0|0"};
        // Without the column no row has a quantity, so all are dropped.
        QTest::newRow("no quantity column") << QByteArray("SIFRA;BROJ;DATUM;SKU\nk;1;05.03.2024;a\n") << QStringList{};
        // the header below an empty line is still the header
        QTest::newRow("empty first line") << "\n" + kHead + "k;;1;05.03.2024;a;;1;;\n"
                                          << QStringList{"2024-03-05|1|1|K|K|A|A|null|1|null|0|0"};
        // Byte 8A is Š in windows-1250 and not valid UTF-8 here, while other cases use UTF-8
        // bytes, so both encodings must be read.
        QTest::newRow("quoted name with delimiter, windows-1250")
            << QByteArray("SIFRA;NAZIV;BROJ;DATUM;SKU;KOLICINA\nk;\"Kupac; \x8Aibenik\";1;05.03.2024;a;1\n")
            << QStringList{"2024-03-05|1|1|K|Kupac; Šibenik|A|A|null|1|null|0|0"};
        // Their product would overflow a double to infinity.
        QTest::newRow("absurd amounts do not reach the server")
            << QByteArray("SIFRA;BROJ;DATUM;SKU;KOLICINA;CIJENA\nk;1;05.03.2024;a;1e300;1e300\n") << QStringList{};
    }
    void csv()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, rows);
        QCOMPARE(describeAll(WholesaleFileParser::parseFileSync(bytes, QStringLiteral("vp.csv"))), rows);
    }

    // Cells arrive typed here: 45356 is the spreadsheet day number of 5 March 2024, and "1.234,5"
    // is text that must give 1234.5. The third row is dropped for its zero quantity.
    void workbook()
    {
        const QByteArray book = fixtures::writtenWorkbook({
            // KUPAC outranks NAZIV for the customer name; an empty one falls back to the code.
            {QStringLiteral("Sifra"), QStringLiteral("Naziv"), QStringLiteral("Broj"), QStringLiteral("Datum"),
             QStringLiteral("Sifra_robe"), QStringLiteral("Naziv_robe"), QStringLiteral("Kolicina"), QStringLiteral("Cijena"),
             QStringLiteral("Iznos_rabata"), QStringLiteral("KUPAC")},
            {QStringLiteral("k01"), QStringLiteral("Kupac d.o.o."), 123, QStringLiteral("05.03.2024."), QStringLiteral("ab-1"),
             QStringLiteral("Kabel"), 2, 10.5, -1},
            {QStringLiteral("k02"), QVariant(), QStringLiteral("A-15"), 45356, QStringLiteral("x"), QVariant(), QStringLiteral("1.234,5"),
             QVariant(), QVariant(), QStringLiteral("Desni")},
            {QStringLiteral("k03"), QVariant(), 7, QDate(2024, 3, 5), QStringLiteral("y"), QVariant(), 0},
        });
        // The customer code upper-cased as from a CSV ("k01" there gives K01 too).
        QCOMPARE(describeAll(WholesaleFileParser::parseFileSync(book, QStringLiteral("vp.xlsx"))),
                 (QStringList{"2024-03-05|123|123|K01|K01|AB-1|Kabel|null|2|10.5|20|-1",
                              "2024-03-05|0|A-15|K02|Desni|X|X|null|1234.5|null|0|0"}));
    }
};

QTEST_GUILESS_MAIN(TstWholesaleFileParser)
#include "tst_wholesale_file_parser.moc"
