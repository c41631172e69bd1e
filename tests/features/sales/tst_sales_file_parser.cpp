/*
 * Feeds till exports, as CSV bytes, as workbooks built in memory and as files on disk, to the
 * sales parser and compares the records it returns. Most tests turn each record into one line of
 * text, so that a failure shows which field differs. Tables of small inputs fix the rules for
 * columns, dates, quantities and document numbers. Larger generated exports check that reading in
 * parts or in blocks gives the same records as one reader. The remaining tests cover the choice
 * between text and workbook, the errors raised for unreadable input, and the cost columns in both
 * formats.
 */
#include "features/sales/data/sales_file_parser.h"
#include "utils/xlsx_reader.h"
#include "support/xlsx_fixtures.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using fixtures::Formula;

namespace {

// An absent value prints as "null", so it cannot be mistaken for a stored 0. QString::number keeps
// six significant digits by default: 3086.25 just fits, while a longer expected value would appear
// rounded.
QString opt(const std::optional<double> &d) { return d ? QString::number(*d) : QStringLiteral("null"); }

// date|docNo|sku|name|jmj|qty|mpc|revenue
QString describe(const SaleRecord &r)
{
    // Only eight fields are written. Purchase, VAT, margin and discount figures do not show here,
    // so tests of those compare the record's own fields or whole records.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(r.date)
        .arg(r.docNo)
        .arg(r.sku, r.productName, r.jmj)
        .arg(r.quantity)
        .arg(opt(r.mpc), opt(r.revenue));
}

// The list keeps the order of the records, so comparing two lists also catches a missing, extra or
// moved line.
QStringList describeAll(const std::vector<SaleRecord> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << describe(r);
    return out;
}

} // namespace

// The tests share no state: each one builds its own bytes and calls the parser's static functions,
// so their order does not matter.
class TstSalesFileParser : public QObject
{
    Q_OBJECT
private slots:
    void csv_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows");
        const QByteArray head = "BROJ;DATUM;SIFRA;NAZIV;JMJ;KOLICINA;MPC;UKUPNO\n";
        // The article code and the unit are turned to upper case while the name stays as written.
        // The date loses its closing point and becomes ISO, and "1.234,50" reads as 1234.5.
        QTest::newRow("full line") << head + "17;05.03.2024.;ab-1;Kabel;m;2,5;1.234,50;3086,25\n"
                                   << QStringList{"2024-03-05|17|AB-1|Kabel|M|2.5|1234.5|3086.25"};
        // A quantity of 0, 0,00 or blank drops the line, but a negative one is kept. The surviving
        // line also shows the defaults: the name falls back to the article code and the unit to
        // KOM.
        QTest::newRow("quantity rules")
            << head + "1;05.03.2024;a;;;0;;\n2;05.03.2024;b;;;0,00;;\n3;05.03.2024;c;;;;;\n4;05.03.2024;d;;;-2;;\n"
            << QStringList{"2024-03-05|4|D|D|KOM|-2|null|null"};
        // Day and month may have one digit, and a time after an ISO date is ignored. The form with
        // slashes and a day that does not exist, 31.02., drop the line.
        QTest::newRow("date rules")
            << head + "1;5.3.2024.;a;;;1;;\n2;2024-03-05 10:22:01;b;;;1;;\n3;2024/03/05;c;;;1;;\n4;31.02.2024;d;;;1;;\n"
            << QStringList{"2024-03-05|1|A|A|KOM|1|null|null", "2024-03-05|2|B|B|KOM|1|null|null"};
        // "1.234" is no whole number (never receipt 1); with both marks the
        // point groups thousands.
        QTest::newRow("receipt numbers")
            << head + "1.234;05.03.2024;a;;;1;;\n1.234,0;05.03.2024;b;;;1;;\n;05.03.2024;c;;;1;;\n"
            << QStringList{"2024-03-05|1234|B|B|KOM|1|null|null", "2024-03-05|0|C|C|KOM|1|null|null"};
        // In a CSV the receipt column may be missing altogether; a workbook without it yields no
        // records, as workbookNeedsReceiptColumn checks.
        QTest::newRow("no receipt column gives 0")
            << QByteArray("DATUM;SIFRA;KOLICINA\n05.03.2024;a;1\n") << QStringList{"2024-03-05|0|A|A|KOM|1|null|null"};
        // The first data line ends before its article code and is dropped. The last one lacks only
        // price and total, which are optional, and stays.
        QTest::newRow("short and blank lines dropped")
            << head + "1;05.03.2024\n\n   \n2;05.03.2024;b;;;1\n" << QStringList{"2024-03-05|2|B|B|KOM|1|null|null"};
        // Header names are trimmed and compared without regard to case. BROJ wins with 8 although
        // TBROJ stands to its left.
        QTest::newRow("lower-case padded header, BROJ beats TBROJ")
            << QByteArray("tbroj;broj; sifra_robe ;datum;kolicina\r\n9;8;x;05.03.2024;1\r\n")
            << QStringList{"2024-03-05|8|X|X|KOM|1|null|null"};
        // A CSV takes the first QTY, here 1. The workbook test below expects the opposite for its
        // repeated KOLICINA.
        QTest::newRow("leftmost of a repeated column")
            << QByteArray("DATUM;SKU;QTY;QTY\n05.03.2024;x;1;2\n") << QStringList{"2024-03-05|0|X|X|KOM|1|null|null"};
        // With both price columns and both total columns filled, this input yields 2 from
        // NOVA_CIJENA and 4 from UKUPNO.
        QTest::newRow("plain path mpc from NOVA_CIJENA")
            << QByteArray("DATUM;SKU;QTY;MPC;NOVA_CIJENA;IZNOS;UKUPNO\n05.03.2024;x;1;1;2;3;4\n")
            << QStringList{"2024-03-05|0|X|X|KOM|1|2|4"};
        // Unlike the row above, this input yields 10 from MPC and 19 from IZNOS. The comma is the
        // delimiter here, so only the quotes keep the name in one field, and a doubled quote
        // inside them reads as one.
        QTest::newRow("quoted path keeps commas, mpc from MPC")
            << QByteArray("BROJ,DATUM,SIFRA,NAZIV,KOLICINA,NOVA_CIJENA,MPC,UKUPNO,IZNOS\n"
                          "5,05.03.2024,k1,\"Kabel, 3x1,5 \"\"PP\"\"\",2,9,10,20,19\n")
            << QStringList{"2024-03-05|5|K1|Kabel, 3x1,5 \"PP\"|KOM|2|10|19"};
        QTest::newRow("tab delimited") << QByteArray("DATUM\tSKU\tQTY\n05.03.2024\tx\t3\n")
                                       << QStringList{"2024-03-05|0|X|X|KOM|3|null|null"};
        QTest::newRow("utf-8 ŠIFRA") << QByteArray("DATUM;ŠIFRA;KOLICINA\n05.03.2024;š1;1\n")
                                     << QStringList{"2024-03-05|0|Š1|Š1|KOM|1|null|null"};
        // In Windows-1250 the bytes 8A and 9A are Š and š, and neither forms valid UTF-8 here. The
        // digit 1 is written as \x31 because a plain 1 after \x9A would be taken into the hex
        // escape.
        QTest::newRow("windows-1250 ŠIFRA") << QByteArray("DATUM;\x8AIFRA;KOLICINA\n05.03.2024;\x9A\x31;1\n")
                                            << QStringList{"2024-03-05|0|Š1|Š1|KOM|1|null|null"};
        // The byte order mark stands before the opening quote, so it has to be removed before the
        // first field is read, or the DATUM column would not be found.
        QTest::newRow("bom before the header") << QByteArray("\xEF\xBB\xBF\"DATUM\";SKU;QTY\n05.03.2024;x;1\n")
                                               << QStringList{"2024-03-05|0|X|X|KOM|1|null|null"};
        QTest::newRow("no date column") << QByteArray("SKU;QTY\nx;1\n") << QStringList{};
        QTest::newRow("header only") << QByteArray("DATUM;SKU;QTY") << QStringList{};
        // A number that does not read (an infinite one) leaves its line out.
        QTest::newRow("infinite price never reaches a record")
            << QByteArray("DATUM;SKU;QTY;MPC\n05.03.2024;x;1e999;1e999\n05.03.2024;y;1;1e999\n05.03.2024;z;1;2\n")
            << QStringList{"2024-03-05|0|Z|Z|KOM|1|2|null"};
        // The literals are split after the hex escapes, as the digits that follow would otherwise
        // be read as part of them.
        QTest::newRow("grouped by no-break and narrow no-break spaces")
            << QByteArray("DATUM;SKU;QTY;MPC;UKUPNO\n05.03.2024;x;1\xC2\xA0" "234;2;2\xE2\x80\xAF" "468,00\n")
            << QStringList{"2024-03-05|0|X|X|KOM|1234|2|2468"};
    }
    void documentNumbersAreWholeNumbers_data()
    {
        // Each row is read twice, once as a CSV field and once as a workbook text cell, and both
        // must give the same number or skip the line.
        QTest::addColumn<QString>("written"); // the number as the file writes it
        QTest::addColumn<qlonglong>("docNo");  // -1: the line is skipped and named
        QTest::newRow("plain") << "7" << 7LL;
        QTest::newRow("blanks around") << " 7 " << 7LL;
        QTest::newRow("no-break space and tab") << "\u00a07\t" << 7LL;
        QTest::newRow("control character after") << QStringLiteral("7\u0001") << 7LL;
        QTest::newRow("fraction of zeros") << "7.0" << 7LL;
        QTest::newRow("decimal comma, zeros") << "7,00" << 7LL;
        // With both marks present the comma must be the decimal one, so the point can only group
        // thousands: 12.345,0 is 12345.
        QTest::newRow("grouped thousands and a zero fraction") << "12.345,0" << 12345LL;
        QTest::newRow("blank: a line without a number") << "  " << 0LL;
        QTest::newRow("hexadecimal") << "0x7" << -1LL;
        QTest::newRow("letters after") << "3abc" << -1LL;
        QTest::newRow("exponent") << "1e20" << -1LL;
        // 10^20 is beyond the largest qint64, about 9.2 × 10^18, so it must be refused and not
        // wrap or be cut to some other document.
        QTest::newRow("beyond any till") << "100000000000000000000" << -1LL;
        QTest::newRow("a fraction") << "7.5" << -1LL;
        QTest::newRow("a point alone") << "1.234" << -1LL;
    }
    // A document number is a whole number, or the line is left out, counted
    // and named: it never becomes document 0 or a rounded other document.
    // The same rule for a till export's CSV and its workbook (text cells).
    void documentNumbersAreWholeNumbers()
    {
        QFETCH(QString, written);
        QFETCH(qlonglong, docNo);
        // Only the workbook uses this emptied text; the CSV below still gets the two blanks as
        // written.
        const QString row = written == u"  " ? QString() : written;
        // CSV: a line before it, so that the skipped one is line 3.
        QByteArray csv = "BROJ;DATUM;SIFRA;KOLICINA\n1;05.03.2024;a;1\n";
        csv += written.toUtf8() + ";05.03.2024;b;2\n";
        tesmor::imports::SkippedRows skipped;
        const auto rows = SalesFileParser::parseFileSync(csv, QStringLiteral("promet.csv"), &skipped);
        if (docNo < 0) {
            // The good line before it must survive: one bad number costs its own line and not the
            // import.
            QCOMPARE(rows.size(), size_t(1));
            QCOMPARE(skipped.summary(), QStringLiteral("Preskočeno redaka: 1 (Broj dokumenta nije cijeli broj; redak 3)."));
        } else {
            QCOMPARE(rows.size(), size_t(2));
            QCOMPARE(rows[1].docNo, qint64(docNo));
            // This also covers the blank number, which in a CSV is kept as document 0 and not
            // reported.
            QVERIFY(!skipped.any());
        }
        // The workbook: a text cell (a blank one is an empty cell, a line
        // the workbook path leaves out as it always did).
        const QByteArray book = fixtures::writtenWorkbook({
            {QStringLiteral("BROJ"), QStringLiteral("DATUM"), QStringLiteral("SIFRA"), QStringLiteral("KOLICINA")},
            {1, QStringLiteral("05.03.2024"), QStringLiteral("a"), 1},
            {row.isEmpty() ? QVariant() : QVariant(row), QStringLiteral("05.03.2024"), QStringLiteral("b"), 2},
        });
        // A second report is used so that the CSV's skipped line does not count towards the
        // workbook's.
        tesmor::imports::SkippedRows bookSkipped;
        const auto bookRows = SalesFileParser::parseFileSync(book, QStringLiteral("promet.xlsx"), &bookSkipped);
        if (docNo < 0) {
            QCOMPARE(bookRows.size(), size_t(1));
            QCOMPARE(bookSkipped.summary(),
                     QStringLiteral("Preskočeno redaka: 1 (Broj dokumenta nije cijeli broj; redak 3)."));
        } else if (docNo == 0) {
            // The workbook path keeps no line without a number: it is named.
            QCOMPARE(bookRows.size(), size_t(1));
            // The reason differs from the one for an unreadable number, so the user can tell an
            // empty cell from a wrong one.
            QCOMPARE(bookSkipped.summary(), QStringLiteral("Preskočeno redaka: 1 (bez broja dokumenta; redak 3)."));
        } else {
            QCOMPARE(bookRows.size(), size_t(2));
            QCOMPARE(bookRows.back().docNo, qint64(docNo));
            QVERIFY(!bookSkipped.any());
        }
    }

    void csv()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, rows);
        // No report of skipped lines is passed here; a dropped line shows only by its absence from
        // the list.
        QCOMPARE(describeAll(SalesFileParser::parseFileSync(bytes, QStringLiteral("promet.csv"))), rows);
    }

    // A large export is read in parts on several threads; the records must
    // be the ones one reader makes, line for line, also where a cut falls
    // inside a quoted field that holds a line end.
    void partsReadAsOneReader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Builds an export of the given length with the given line end. Every third name is
        // quoted, with its inner quotes doubled, and nameQuote is put just before the closing
        // quote. Names with a semicolon also occur unquoted, which shifts the fields after them;
        // all readers must treat such lines alike.
        auto till = [](int lines, const QByteArray &end, const char *nameQuote) {
            QString out = QStringLiteral("BROJ;DATUM;ŠIFRA;NAZIV;JMJ;KOLIČINA;MPC;UKUPNO") + QString::fromLatin1(end);
            const char *names[] = {"Utičnica šuko; bijela", "Žarulja LED E27", "Čep \"20\" mm", "Razvodna kutija đ"};
            for (int i = 0; i < lines; ++i) {
                QString name = QString::fromUtf8(names[i % 4]) + QString::number(i % 37);
                if (i % 3 == 0)
                    name = u'"' + name.replace(u'"', QStringLiteral("\"\"")) + QString::fromLatin1(nameQuote) + u'"';
                // Four lines in a row share a document number, days stay within 1 to 28, and 53
                // article codes repeat. Every ninth quantity is 0, so those lines drop out, and
                // every eleventh total is blank. For i = 100 the number is 1025 and the day 03.
                out += QStringLiteral("%1;%2.03.2024.;k-%3;%4;%5;%6;%7,50;%8")
                           .arg(1000 + i / 4)
                           .arg(1 + i / 50 % 28, 2, 10, QLatin1Char('0'))
                           .arg(i % 53)
                           .arg(name, i % 7 == 0 ? QStringLiteral("m") : QStringLiteral("kom"))
                           .arg(i % 9 == 0 ? 0 : 1 + i % 5)
                           .arg(i % 100)
                           .arg(i % 11 == 0 ? QString() : QString::number(i))
                     + QString::fromLatin1(end);
            }
            return out;
        };
        const QString lf = till(3000, "\n", "");
        QTest::newRow("LF, UTF-8") << lf.toUtf8();
        QTest::newRow("CR LF, BOM") << "\xEF\xBB\xBF" + till(3000, "\r\n", "").toUtf8();
        QTest::newRow("lone CR") << till(3000, "\r", "").toUtf8();
        QStringEncoder cp1250("windows-1250");
        QTest::newRow("Windows-1250") << QByteArray(cp1250(till(3000, "\r\n", "")));
        // The text inside the quotes holds line ends and a ";;" line that looks like a row of its
        // own. A part that starts there must not take it for a new record.
        QTest::newRow("quoted line ends across cuts") << till(3000, "\r\n", "\r\nnastavak\n;;\r\n").toUtf8();
        // The row does not fix what becomes of the lines after the open quote, only that every way
        // of splitting the file agrees on it.
        QTest::newRow("unclosed quote near the end")
            << till(2000, "\n", "").toUtf8() + "5;05.03.2024;x;\"otvoreno\n6;05.03.2024;y;;;1;;\n";
        QTest::newRow("blank lines") << till(500, "\n\n", "").toUtf8();
    }
    void partsReadAsOneReader()
    {
        QFETCH(QByteArray, bytes);
        // One part serves as the reference for every other way of reading the same bytes.
        const std::vector<SaleRecord> one = SalesFileParser::parseCsv(bytes, 1);
        // Without this check, readers that all returned nothing would pass as equal.
        QVERIFY(one.size() > 10);
        // For each number of parts the text comparison comes first because it names the differing
        // line; comparing the records then covers the fields that describe leaves out. Equal
        // article codes must also share one string buffer, even when they were read by different
        // parts.
        for (const int parts : {2, 3, 8, 61}) {
            const std::vector<SaleRecord> split = SalesFileParser::parseCsv(bytes, parts);
            QCOMPARE(describeAll(split), describeAll(one));
            QVERIFY(split == one);
            // the texts stay shared across parts
            for (size_t i = 0; i + 53 < split.size(); i += 97)
                for (size_t j = i + 1; j < split.size(); j += 211)
                    if (split[j].sku == split[i].sku)
                        QVERIFY(split[j].sku.sharesWith(split[i].sku));
        }
        // An import parses the file from its path, in blocks: the same records.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("promet.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        // Closing writes out what QFile still buffers; the parser opens the path itself and would
        // otherwise miss the end of the file.
        f.close();
        // Blocks of 7 bytes cut through fields, line ends, quotes and multi-byte letters again and
        // again, while 4096 leaves many whole lines in a block.
        for (const qsizetype block : {qsizetype(7), qsizetype(4096)})
            QVERIFY(SalesFileParser::parseCsv(tesmor::csv::ExportFile{path, block}) == one);
        QVERIFY(SalesFileParser::parseFileAt(path, QStringLiteral("promet.csv")) == one);
    }

    void pathChoice()
    {
        const QByteArray text = "DATUM;SKU;QTY\n05.03.2024;x;1\n";
        // The content decides, not the name: plain text called .xlsx is still read as CSV.
        QCOMPARE(SalesFileParser::parseFileSync(text, QStringLiteral("promet.xlsx")).size(), size_t(1));
        // 45292 is the spreadsheet serial number of 2024-01-01.
        const QByteArray book = fixtures::writtenWorkbook({{QStringLiteral("BROJ"), QStringLiteral("DATUM"),
                                                            QStringLiteral("SIFRA"), QStringLiteral("KOLICINA")},
                                                           {1, 45292, QStringLiteral("x"), 1}});
        QCOMPARE(SalesFileParser::parseFileSync(book, QStringLiteral("promet.XLSX")).size(), size_t(1));
        // A workbook saved under a text name is still a workbook.
        QCOMPARE(SalesFileParser::parseFileSync(book, QStringLiteral("promet.csv")).size(), size_t(1));
        // an unreadable workbook is an error, not an empty import
        QVERIFY_THROWS_EXCEPTION(tesmor::XlsxError,
                                 SalesFileParser::parseFileSync(book.left(100), QStringLiteral("promet.xlsx")));

        // The same choices for a file parsed from its path.
        QTemporaryDir dir;
        // Writes the bytes under the given name and parses them from there. It stops with qFatal
        // because QVERIFY returns without a value, which a lambda returning records cannot do.
        auto atPath = [&](const QByteArray &bytes, const QString &name) {
            const QString path = dir.filePath(name);
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(path));
            f.close();
            return SalesFileParser::parseFileAt(path, name);
        };
        QCOMPARE(atPath(text, QStringLiteral("promet.xlsx")).size(), size_t(1));
        QCOMPARE(atPath(book, QStringLiteral("promet.XLSX")).size(), size_t(1));
        QCOMPARE(atPath(book, QStringLiteral("book.csv")).size(), size_t(1));
        QVERIFY_THROWS_EXCEPTION(tesmor::XlsxError, atPath(book.left(100), QStringLiteral("cut.xlsx")));
        // A file that cannot be opened raises an error, so it is not mistaken for an export
        // without sales.
        QVERIFY_THROWS_EXCEPTION(tesmor::csv::ReadError,
                                 SalesFileParser::parseFileAt(dir.filePath(QStringLiteral("none.csv")), QStringLiteral("none.csv")));
    }

    void workbook()
    {
        // The second KOLICINA holds the quantities the test expects; the 9 in the first one must
        // not show up, so in a workbook the last of a repeated column counts. The rows mix serial
        // dates, text dates and real dates, a formula with its stored result 3, a blank row, and
        // rows to be dropped for receipt 0, a text receipt or quantity 0.
        const QByteArray book = fixtures::writtenWorkbook({
            {QStringLiteral("BROJ"), QStringLiteral("DATUM"), QStringLiteral("ŠIFRA"), QStringLiteral("NAZIV"),
             QStringLiteral("KOLICINA"), QStringLiteral("JMJ"), QStringLiteral("KOLICINA"), QStringLiteral("PDV_"),
             QStringLiteral("NABCIJENA"), QStringLiteral("UKUPNO"), QStringLiteral("POPUST")},
            {1, 45292.75, QStringLiteral("ab"), QStringLiteral("Kabel"), 9, QStringLiteral("m"), 2, 25.0, QVariant(), 20.5, QStringLiteral("1,5")},
            {2, QStringLiteral("01.01.2024"), QStringLiteral("c"), QVariant(), 9, QVariant(), 1.5, 13.4},
            {0, 45292, QStringLiteral("zero receipt"), QVariant(), 9, QVariant(), 1},
            {QStringLiteral("x"), 45292, QStringLiteral("text receipt"), QVariant(), 9, QVariant(), 1},
            {3, QDate(2024, 1, 2), QStringLiteral("d"), QVariant(), 9, QVariant(), QVariant::fromValue(Formula{QStringLiteral("=1+2"), 3})},
            {4, 45292, QStringLiteral("zero qty"), QVariant(), 9, QVariant(), 0},
            {},
            {5, QDateTime(QDate(2024, 1, 3), QTime(23, 59)), QStringLiteral("e"), QVariant(), 9, QVariant(), 1},
        });
        const auto rows = SalesFileParser::parseFileSync(book, QStringLiteral("promet.xlsx"));
        // Times do not move the day: serial 45292.75 stays 2024-01-01, and 23:59 on 3 January
        // stays the 3rd.
        QCOMPARE(describeAll(rows), (QStringList{"2024-01-01|1|AB|Kabel|M|2|null|20.5", "2024-01-01|2|C|C|KOM|1.5|null|null",
                                                 "2024-01-02|3|D|D|KOM|3|null|null", "2024-01-03|5|E|E|KOM|1|null|null"}));
        QCOMPARE(rows[0].vatRate, std::optional<qint64>(25));
        // The rate is stored as a whole number, so 13.4 becomes 13.
        QCOMPARE(rows[1].vatRate, std::optional<qint64>(13));
        // The NABCIJENA column exists but its cell is empty, and that must give no cost, not a
        // cost of 0.
        QVERIFY(!rows[0].costUnit);
        // A text cell with a decimal comma still reads as a number.
        QCOMPARE(rows[0].discountAmount, std::optional<double>(1.5));
        QVERIFY(!rows[0].baseAmount);
    }

    // A full till export stores its purchase, VAT and margin figures whether
    // it comes as a workbook or as a CSV: "Zarada" must not depend on the format.
    void costColumnsAlikeInCsvAndWorkbook()
    {
        // The names ending in an underscore are columns of their own: POPUST_ is the discount in
        // percent and POPUST the amount, while PDV_ is the rate and PDV1 the VAT amount.
        const QStringList head{"BROJ", "DATUM", "SIFRA", "NAZIV", "JMJ", "KOLICINA", "MPC", "UKUPNO", "NABCIJENA",
                               "NAB_VRIJ", "PDV1", "OSNOVICA", "PDV_", "IZNOS_MARZE", "ZARADA", "POPUST_", "POPUST"};
        const QByteArray csv = head.join(u';').toUtf8() + "\n"
                               "7;05.03.2024;k1;Kabel;m;2;12,50;25,00;8,25;16,50;5,00;20,00;25;3,50;3,50;10;2,50\n"
                               "8;05.03.2024;k2;Utičnica;kom;1;5;5;;;1;4;13;;;;\n";
        // The workbook header is built from the same list, so both formats are sure to have the
        // same columns in the same order.
        QVariantList headCells;
        for (const QString &h : head)
            headCells << h;
        // The second row simply ends after the VAT rate, where the CSV line carries four empty
        // fields; both must read as values that are absent.
        const QByteArray book = fixtures::writtenWorkbook(
            {headCells,
             {7, QStringLiteral("05.03.2024"), QStringLiteral("k1"), QStringLiteral("Kabel"), QStringLiteral("m"), 2,
              12.5, 25.0, 8.25, 16.5, 5.0, 20.0, 25, 3.5, 3.5, 10, 2.5},
             {8, QStringLiteral("05.03.2024"), QStringLiteral("k2"), QStringLiteral("Utičnica"), QStringLiteral("kom"),
              1, 5, 5, QVariant(), QVariant(), 1, 4, 13}});
        const auto fromCsv = SalesFileParser::parseFileSync(csv, QStringLiteral("promet.csv"));
        const auto fromBook = SalesFileParser::parseFileSync(book, QStringLiteral("promet.xlsx"));
        QCOMPARE(fromCsv.size(), size_t(2));
        QCOMPARE(fromCsv[0].costUnit, std::optional<double>(8.25));
        QCOMPARE(fromCsv[0].costTotal, std::optional<double>(16.5));
        QCOMPARE(fromCsv[0].vatAmount, std::optional<double>(5));
        QCOMPARE(fromCsv[0].baseAmount, std::optional<double>(20));
        QCOMPARE(fromCsv[0].vatRate, std::optional<qint64>(25));
        QCOMPARE(fromCsv[0].marginAmount, std::optional<double>(3.5));
        QCOMPARE(fromCsv[0].profitAmount, std::optional<double>(3.5));
        QCOMPARE(fromCsv[0].discountPercent, std::optional<double>(10));
        QCOMPARE(fromCsv[0].discountAmount, std::optional<double>(2.5));
        QVERIFY(!fromCsv[1].costUnit && !fromCsv[1].profitAmount);
        // Comparing whole records also covers the second line and the fields not named above.
        QVERIFY(fromCsv == fromBook);
        // A short export leaves them empty.
        const auto shortCsv = SalesFileParser::parseFileSync("DATUM;SIFRA;KOLICINA\n05.03.2024;k1;1\n",
                                                             QStringLiteral("promet.csv"));
        // at() raises an exception if no record came back, where the index operator would read
        // past the end.
        QVERIFY(!shortCsv.at(0).costUnit && !shortCsv.at(0).vatRate && !shortCsv.at(0).profitAmount);
    }

    void workbookNeedsReceiptColumn()
    {
        // The row is complete apart from the receipt number, so the missing BROJ column alone must
        // be what empties the result.
        const QByteArray book = fixtures::writtenWorkbook(
            {{QStringLiteral("DATUM"), QStringLiteral("SIFRA"), QStringLiteral("KOLICINA")}, {45292, QStringLiteral("x"), 1}});
        QVERIFY(SalesFileParser::parseFileSync(book, QStringLiteral("a.xlsx")).empty());
    }

    void workbookSerialOutOfRangeFallsBackToCsv()
    {
        // 10^12 days is no usable date. The test asks for an empty result without an exception,
        // since one that escaped would fail it.
        const QByteArray book = fixtures::writtenWorkbook({{QStringLiteral("BROJ"), QStringLiteral("DATUM"),
                                                            QStringLiteral("SIFRA"), QStringLiteral("KOLICINA")},
                                                           {1, 1e12, QStringLiteral("x"), 1}});
        QVERIFY(SalesFileParser::parseFileSync(book, QStringLiteral("a.xlsx")).empty());
    }
};

QTEST_GUILESS_MAIN(TstSalesFileParser)
#include "tst_sales_file_parser.moc"
