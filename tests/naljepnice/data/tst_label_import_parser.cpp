// Label files into rows: the delimiter, the header texts, which lines make
// rows, the cell texts of workbooks, the import ids and the text encoding.
#include "naljepnice/data/label_import_parser.h"
#include "naljepnice/utils/label_items.h"
#include "support/xlsx_fixtures.h"

#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace naljepnice;

namespace {

// Copies up to the terminating zero, so it suits text literals and not binary content.
QByteArray utf8(const char *text) { return QByteArray(text); }

// sku|naziv|jmj|mpc|id of each row.
QStringList describe(const QList<LabelItem> &rows)
{
    // The price is written with QString::number's six significant digits, so 1.5 shows as "1.5"
    // and 3 as "3", but 12345.68 would show as "12345.7". Longer prices have to be compared as
    // numbers.
    QStringList out;
    for (const LabelItem &r : rows)
        out << QStringList{r.sku, r.naziv, r.jmj, QString::number(r.mpc), r.importId}.join(u'|');
    return out;
}

// File order is kept, so comparing the list checks the order of the rows as well as which ones
// were kept.
QStringList skus(const QList<LabelItem> &rows)
{
    QStringList out;
    for (const LabelItem &r : rows)
        out << r.sku;
    return out;
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which then runs once for
// each table row. Most tests enter through _parseImportedRows, which picks the reader from the
// file's name and content; a few call the text or workbook reader directly. LabelFileNotes
// collects what was left out or rounded, and passing none is allowed.
class TstLabelImportParser : public QObject
{
    Q_OBJECT
private slots:
    // The rows together fix the rule: the most frequent of the three wins, a tab wins a tie, and a
    // semicolon beats a comma. "a,b;c" has one of each and gives the semicolon, while "a;b,c,d"
    // has two commas against one semicolon and gives the comma.
    void delimiterIsJudgedOnTheFirstLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one comma one semicolon: semicolon") << "a,b;c" << ";";
        QTest::newRow("more commas") << "a;b,c,d" << ",";
        QTest::newRow("none of the three: tab") << "abc" << "\t";
        QTest::newRow("empty line: tab") << "" << "\t";
        QTest::newRow("tabs as many as commas") << "SIFRA\tNAZIV, DUGI\tJMJ, X" << "\t";
        QTest::newRow("tab tie with semicolon") << "a\tb;c" << "\t";
        QTest::newRow("semicolons only") << "a;b;c" << ";";
    }
    void delimiterIsJudgedOnTheFirstLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        // Wrapped in a QString because QCOMPARE wants both sides to have the same type.
        QCOMPARE(QString(_detectImportDelimiter(line)), expected);
    }

    // Letters lose case and marks, and a run of blanks and dashes becomes one underscore, with
    // none left at the ends. So "CIJENA S PDV-OM" and "cijena_s_pdv_om" name the same column.
    void headerTextsAreNormalised_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("expected");
        QTest::newRow("marks and space") << QString::fromUtf8("Šifra robe") << "sifra_robe";
        QTest::newRow("dash") << "SIFRA-ROBE" << "sifra_robe";
        QTest::newRow("blanks around and between") << "  sifra    robe " << "sifra_robe";
        QTest::newRow("dash and spaces") << "CIJENA S PDV-OM" << "cijena_s_pdv_om";
        QTest::newRow("dashes at the ends") << " - Naziv - " << "naziv";
        // A slash is not a separator here, so this text differs from the known header
        // "naziv_robe_usluge".
        QTest::newRow("slash stays") << "Naziv robe / usluge" << "naziv_robe_/_usluge";
        // Đ has no Unicode decomposition into D and a mark, so stripping marks alone would leave
        // it in the result.
        QTest::newRow("all five letters") << QString::fromUtf8("ŠČĆŽĐ ščćžđ") << "scczd_scczd";
        QTest::newRow("byte-order mark trimmed") << QString::fromUtf8("\xEF\xBB\xBFJMJ") << "jmj";
    }
    void headerTextsAreNormalised()
    {
        QFETCH(QString, header);
        QFETCH(QString, expected);
        QCOMPARE(_normalizeImportHeader(header), expected);
    }

    // A header needs a code or a name column before its lines make rows. Several files here have
    // no price column and still keep their rows; a blank price drops a row only where the file has
    // such a column.
    void textFilesMakeRowsByTheirHeader_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expectedSkus");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::newRow("usual export, semicolons")
            << utf8("SIFRA_ROBE;NAZIV_ROBE_USLUGE;JMJ;CIJENA_S_PDV_OM\r\nA1;Kabel;m;1,5\r\nB2;Utikac;kom;3\r\n")
            << QStringList{"A1", "B2"} << QStringList{"Kabel", "Utikac"};
        QTest::newRow("aliases and header words") << utf8("Sku,Naziv,Jmj,Nova cijena\nA1,Kabel,m,2\n")
                                                  << QStringList{"A1"} << QStringList{"Kabel"};
        // The name column is not recognised, but the code is enough to keep the row, so its name
        // comes out empty.
        QTest::newRow("slash header finds no name")
            << utf8("SIFRA;Naziv robe/usluge;MPC\nA1;Kabel;2\n") << QStringList{"A1"} << QStringList{""};
        QTest::newRow("unit alone is not enough") << utf8("JMJ;Opis\nkom;x\n") << QStringList{} << QStringList{};
        QTest::newRow("price alone: no code or name, no rows") << utf8("MPC\n12\n13\n") << QStringList{}
                                                                << QStringList{};
        QTest::newRow("two name columns: the later one") << utf8("SIFRA;Naziv;Naziv\nA1;prvi;drugi\n")
                                                         << QStringList{"A1"} << QStringList{"drugi"};
        // Of the four lines after the header, ";" and "  ;  " hold only blanks and go, while "B2;"
        // stays on its code alone.
        QTest::newRow("rows without code and name are dropped")
            << utf8("SIFRA;NAZIV\nA1;Kabel\n;\n  ;  \nB2;\n") << QStringList{"A1", "B2"} << QStringList{"Kabel", ""};
        // A doubled quote inside a quoted field stands for one quote, and the line break inside
        // the quotes must not end the row.
        QTest::newRow("quoted fields keep delimiters; a line break is a space")
            << utf8("SIFRA;NAZIV\n\"A;1\";\"Kabel \"\"NYM\"\"\nplavi\"\n") << QStringList{"A;1"}
            << QStringList{"Kabel \"NYM\" plavi"};
        // CR LF, a lone CR and the blanks around them all shrink to one space, so both names come
        // out equal.
        QTest::newRow("a name wrapped in its cell, CR LF and blanks around the break")
            << utf8("SIFRA;NAZIV;JMJ\r\nA1;\"Kabel za \r\n vanjsku\";\"m\r\n\"\r\nB2;\"Kabel za\rvanjsku\";m\r\n")
            << QStringList{"A1", "B2"} << QStringList{"Kabel za vanjsku", "Kabel za vanjsku"};
        QTest::newRow("blank text: no rows") << utf8(" \r\n\t ") << QStringList{} << QStringList{};
    }
    void textFilesMakeRowsByTheirHeader()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expectedSkus);
        QFETCH(QStringList, expectedNames);
        // The .csv name takes the text path, where the delimiter is found anew for each file: most
        // tables use semicolons, one uses commas.
        const QList<LabelItem> rows = _parseImportedRows(QStringLiteral("oznake.csv"), file);
        QCOMPARE(skus(rows), expectedSkus);
        QStringList names;
        for (const LabelItem &r : rows)
            names << r.naziv;
        QCOMPARE(names, expectedNames);
    }

    // Prices read as typed prices; a price that is blank, negative or no
    // number leaves its row out, named by line and code and counted, never
    // on a label at 0; more than two decimals are rounded to cents.
    void pricesAndShortLines()
    {
        LabelFileNotes notes;
        const QList<LabelItem> rows = _parseImportedRowsFromText(
            utf8("SIFRA;NAZIV;JMJ;CIJENA\nA1;Kabel;m;12,50\nA2;Cijev;m;1.234,50\nA3;Vijak\nA4;Matica;kom;abc\n"
                 "A5;Brtva;kom;1,234.50\nA6;Spojka;kom;\nA7;Uvodnica;kom;12 kn\n"),
            &notes);
        // A2 and A5 write the same amount in opposite styles. With both separators present the
        // last one marks the decimals, so each reads as 1234.5.
        QCOMPARE(skus(rows), (QStringList{"A1", "A2", "A5"}));
        QCOMPARE(rows[0].mpc, 12.5);
        QCOMPARE(rows[1].mpc, 1234.5);
        QCOMPARE(rows[2].mpc, 1234.5);
        QCOMPARE(notes.count, 4);
        // These are line numbers in the file, which the user can look up, not positions among the
        // kept rows.
        QCOMPARE(notes.firstRows, (QList<int>{4, 5, 7, 8}));
        QCOMPARE(notes.text(), QString::fromUtf8("Preskočeno redaka: 4.\n"
                                                 "redak 4, A3: Cijena nije upisana\n"
                                                 "redak 5, A4: Cijena nije broj (abc)\n"
                                                 "redak 7, A6: Cijena nije upisana\n"
                                                 "redak 8, A7: Cijena nije broj (12 kn)"));
        // The positions of the kept rows go on without a gap.
        QVERIFY(rows[2].importId.endsWith(QStringLiteral("_2")));
    }

    // Each text gives either a price or a problem. A euro sign or name on either side is accepted,
    // and the problem quotes the cell as it was written, currency included.
    void labelPrices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("price"); // "-" when the row is left out
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("rounded");
        QTest::newRow("decimal comma") << "4,20" << "4.2" << "" << false;
        QTest::newRow("decimal point") << "4.20" << "4.2" << "" << false;
        QTest::newRow("the currency's name after") << "4,20 EUR" << "4.2" << "" << false;
        QTest::newRow("the sign after") << "4,20 \u20ac" << "4.2" << "" << false;
        QTest::newRow("the sign before") << "\u20ac 4,20" << "4.2" << "" << false;
        QTest::newRow("the name before, lower case") << "eur 4,20" << "4.2" << "" << false;
        QTest::newRow("grouped") << "1.234,50" << "1234.5" << "" << false;
        QTest::newRow("zero is a price") << "0,00" << "0" << "" << false;
        // One separator followed by exactly three digits can be 4125 or 4.125. The row is left
        // out, since a wrong guess would print a price a thousand times off.
        QTest::newRow("three decimals after a lone comma") << "4,125" << "-"
                                                           << QString::fromUtf8("Cijena 4,125 čita se na dva načina (tisuće ili decimale)")
                                                           << false;
        QTest::newRow("the same with the currency") << "12,345 EUR" << "-"
                                                    << QString::fromUtf8("Cijena 12,345 EUR čita se na dva načina (tisuće ili decimale)")
                                                    << false;
        // The point before the comma settles which is which: 1234.567, rounded to 1234.57.
        QTest::newRow("three decimals after grouping") << "1.234,567" << "1234.57" << "" << true;
        // Four digits cannot be a thousands group, so the comma is decimal: 4.125, and the half
        // goes up to 4.13.
        QTest::newRow("three decimals rounded up") << "4,1250" << "4.13" << "" << true;
        QTest::newRow("four decimals rounded down") << "0.1234" << "0.12" << "" << true;
        // The flag tells that the value changed, not that many digits were written. 4.1000 is
        // still 4.1 after rounding, so nothing is reported.
        QTest::newRow("trailing zeros are no rounding") << "4,1000" << "4.1" << "" << false;
        QTest::newRow("blank") << "  " << "-" << "Cijena nije upisana" << false;
        QTest::newRow("negative") << "-3,50" << "-" << "Cijena je negativna (-3,50)" << false;
        QTest::newRow("negative with the currency") << "-3,50 EUR" << "-" << "Cijena je negativna (-3,50 EUR)" << false;
        QTest::newRow("letters") << "abc" << "-" << "Cijena nije broj (abc)" << false;
        QTest::newRow("another currency") << "12 kn" << "-" << "Cijena nije broj (12 kn)" << false;
        QTest::newRow("reads two ways") << "1.234" << "-"
                                        << QString::fromUtf8("Cijena 1.234 čita se na dva načina (tisuće ili decimale)")
                                        << false;
    }
    void labelPrices()
    {
        QFETCH(QString, text);
        QFETCH(QString, price);
        const LabelPrice read = _readLabelPrice(text);
        // Twelve digits are needed here: with the default six, an unrounded 1234.567 would also
        // show as 1234.57 and pass. The dash stands for an empty value.
        QCOMPARE(read.value ? QString::number(*read.value, 'g', 12) : QStringLiteral("-"), price);
        // QTEST fetches the expected value from the named column itself, so these two need no
        // QFETCH.
        QTEST(read.problem, "problem");
        QTEST(read.rounded, "rounded");
        // A workbook's number cell is a number: its comma reads one way.
        if (text == u"4,125") {
            // The second argument marks a number cell, which has no thousands groups to confuse
            // with decimals. The same text that is left out above now reads as 4.125 and rounds to
            // 4.13.
            const LabelPrice number = _readLabelPrice(text, true);
            QCOMPARE(number.value, std::optional<double>(4.13));
            QVERIFY(number.rounded);
        }
    }

    // Seven rows left out of a longer file are all named (only five were),
    // the rounded prices are said, and a workbook's number cells are their
    // numbers ("4.125" there is no thousand).
    void everyRowLeftOutIsNamed()
    {
        // Odd rows cost -1 and are left out, six of them; even rows cost 2,0051 and are kept as
        // 2.01, also six. K13 has a blank price and makes the seventh row left out.
        QByteArray file("SIFRA;NAZIV;CIJENA\n");
        for (int i = 1; i <= 12; ++i)
            file += "K" + QByteArray::number(i) + ";Kabel;" + (i % 2 ? QByteArray("-1") : QByteArray("2,0051")) + "\n";
        file += "K13;Kabel;\n";
        LabelFileNotes notes;
        const QList<LabelItem> rows = _parseImportedRows(QStringLiteral("oznake.csv"), file, &notes);
        QCOMPARE(rows.size(), 6);
        QCOMPARE(notes.count, 7);
        QCOMPARE(notes.named.size(), 7);
        const QStringList lines = notes.text().split(u'\n');
        // One heading and seven rows left out, then one heading and six rounded rows, make 15
        // lines. Index 7 is therefore the last row left out and index 8 the second heading.
        QCOMPARE(lines.size(), 15);
        QCOMPARE(lines.first(), QString::fromUtf8("Preskočeno redaka: 7."));
        QCOMPARE(lines[7], QStringLiteral("redak 14, K13: Cijena nije upisana"));
        // Every rounded row is counted and named.
        QCOMPARE(lines[8], QString::fromUtf8("Cijene s više od dvije decimale zaokružene na cente: 6."));
        QCOMPARE(lines[9], QString::fromUtf8("redak 3, K2: 2,0051 zaokruženo na 2,01"));
        QCOMPARE(lines.last(), QString::fromUtf8("redak 13, K12: 2,0051 zaokruženo na 2,01"));
        for (const LabelItem &r : rows)
            QCOMPARE(r.mpc, 2.01);

        // Numbers and texts are mixed in one price column: 4.125 and 1234.0 are number cells,
        // "4,20 EUR" is a text cell read like typed text, and the empty QVariant leaves the last
        // price blank.
        const QByteArray book = fixtures::writtenWorkbook({
            {QStringLiteral("SIFRA"), QStringLiteral("MPC")},
            {QStringLiteral("A1"), 4.125},
            {QStringLiteral("A2"), 1234.0},
            {QStringLiteral("A3"), -2.5},
            {QStringLiteral("A4"), QStringLiteral("4,20 EUR")},
            {QStringLiteral("A5"), QVariant()},
        });
        LabelFileNotes bookNotes;
        const QList<LabelItem> fromBook = _parseImportedRows(QStringLiteral("oznake.xlsx"), book, &bookNotes);
        QCOMPARE(describe(fromBook).size(), 3);
        QCOMPARE(fromBook[0].mpc, 4.13);
        QCOMPARE(fromBook[1].mpc, 1234.0);
        QCOMPARE(fromBook[2].mpc, 4.2);
        QCOMPARE(bookNotes.roundedPrices(), 1);
        // Rows are counted as in the sheet, with the header as row 1. Number cells are quoted with
        // a decimal comma, so -2.5 is shown as -2,5.
        QCOMPARE(bookNotes.text(), QString::fromUtf8("Preskočeno redaka: 2.\n"
                                                     "redak 4, A3: Cijena je negativna (-2,5)\n"
                                                     "redak 6, A5: Cijena nije upisana\n"
                                                     "Cijene s više od dvije decimale zaokružene na cente: 1.\n"
                                                     "redak 2, A1: 4,125 zaokruženo na 4,13"));
    }

    // Two rounded rows are two, each named; "12,345" typed in a text cell
    // may be twelve thousand: named and left out, never printed as 12,35;
    // a formula a file holds without its worked-out value is said as such.
    void roundedAndUnreadPricesAreNamed()
    {
        // This file has no name column, so the codes alone carry the rows. 4,1251 has four
        // decimals and is rounded up to 4.13, while 12,345 and 0,999 have three and read two ways;
        // the leading zero makes no difference.
        LabelFileNotes notes;
        const QList<LabelItem> rows = _parseImportedRows(
            QStringLiteral("oznake.csv"), QByteArray("SIFRA;CIJENA\nA1;4,1251\nA2;12,345\nA3;0,999\nA4;3,50\n"), &notes);
        QCOMPARE(skus(rows), (QStringList{"A1", "A4"}));
        // The rows left out come before the rounded ones, although the rounded A1 stands first in
        // the file.
        QCOMPARE(notes.text(), QString::fromUtf8("Preskočeno redaka: 2.\n"
                                                 "redak 3, A2: Cijena 12,345 čita se na dva načina (tisuće ili decimale)\n"
                                                 "redak 4, A3: Cijena 0,999 čita se na dva načina (tisuće ili decimale)\n"
                                                 "Cijene s više od dvije decimale zaokružene na cente: 1.\n"
                                                 "redak 2, A1: 4,1251 zaokruženo na 4,13"));

        // Written as raw XML to control which parts a cell has: B2 holds a formula without a
        // value, B3 the same formula with its value 6, and row 4 has no price cell.
        const QByteArray book = fixtures::handWorkbook(
            {{QStringLiteral("List1"),
              QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>SIFRA</t></is></c>"
                         "<c r=\"B1\" t=\"inlineStr\"><is><t>MPC</t></is></c></row>"
                         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>F1</t></is></c><c r=\"B2\"><f>2*3</f></c></row>"
                         "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>F2</t></is></c><c r=\"B3\"><f>2*3</f><v>6</v></c></row>"
                         "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>F3</t></is></c></row>")}});
        LabelFileNotes bookNotes;
        const QList<LabelItem> fromBook = _parseImportedRows(QStringLiteral("oznake.xlsx"), book, &bookNotes);
        QCOMPARE(skus(fromBook), QStringList{"F2"});
        // The two rows get different reasons, so a formula that was never worked out is not
        // mistaken for a price nobody entered.
        QCOMPARE(bookNotes.text(), QString::fromUtf8("Preskočeno redaka: 2.\n"
                                                     "redak 2, F1: Cijena je formula bez izračunate vrijednosti\n"
                                                     "redak 4, F3: Cijena nije upisana"));
    }

    // A shop's export: Windows-1250, tab-separated, prices grouped with
    // points, as many rows as a real one.
    void groupedPricesOfAWindows1250Export()
    {
        // The header uses spaces where the usual export has underscores, so the columns are found
        // only after the header texts are normalised.
        QString text = QString::fromUtf8("ŠIFRA ROBE\tNAZIV ROBE USLUGE\tJMJ\tCIJENA S PDV-OM\r\n");
        for (int i = 0; i < 300; ++i) {
            // Every third row is above a thousand and therefore grouped: row 0 is 1.457,10 and row
            // 3 is 1.460,10. The others stay between 3.51 and 6.49, with row 1 at 3,51.
            const double price = i % 3 == 0 ? 1457.1 + i : 3.5 + i / 100.0;
            QString shown = QLocale(QLocale::Croatian, QLocale::Croatia).toString(price, 'f', 2);
            shown.replace(QChar(0x00A0), u'.'); // the export's grouping point
            // The first arg fills both places marked %1, so the code and the name carry the same
            // number.
            text += QStringLiteral("Š%1\tŽarulja %1 čađa\tkom\t%2\r\n").arg(i).arg(shown);
        }
        const QByteArray bytes = QStringEncoder("windows-1250")(text);
        // Makes sure the bytes cannot pass as UTF-8; otherwise the Windows-1250 reading would not
        // be tested.
        QVERIFY(!bytes.isValidUtf8());
        LabelFileNotes skipped;
        const QList<LabelItem> rows = _parseImportedRows(QStringLiteral("cjenik.csv"), bytes, &skipped);
        QCOMPARE(rows.size(), 300);
        // A grouped price with two decimals reads one way only, so none of the 300 rows may leave
        // a note.
        QVERIFY(!skipped.any());
        QCOMPARE(rows[0].mpc, 1457.1);
        QCOMPARE(rows[3].mpc, 1460.1);
        QCOMPARE(rows[1].mpc, 3.51);
        for (const LabelItem &r : rows)
            QVERIFY2(r.mpc > 0, qPrintable(r.sku));
        QCOMPARE(rows[299].naziv, QString::fromUtf8("Žarulja 299 čađa"));
    }

    void idsNumberTheKeptRowsWithoutGaps()
    {
        // The line of bare semicolons makes no row and takes no position, so B2 is numbered 1
        // although it is the third line after the header.
        const QList<LabelItem> rows =
            _parseImportedRowsFromText(utf8("SIFRA;NAZIV;JMJ;MPC\nA1;Kabel;m;1.5\n;;;\nB2;Utikac;kom;3\n"));
        QCOMPARE(describe(rows), (QStringList{"A1|Kabel|m|1.5|imp_917709686_0",
                                              QStringLiteral("B2|Utikac|kom|3|") + _importItemId(rows[1], 1)}));
        QVERIFY(rows[1].importId.endsWith(QStringLiteral("_1")));
    }

    // The fixed numbers pin the hash, because a change to it would give the same rows other ids.
    // The quint32 casts are needed, as a table value must have exactly its column's type.
    void importIdHashes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("hash");
        QTest::newRow("abc") << "abc" << quint32(756227931);
        // The key joins the row's fields with bars and writes the price with four decimals. The
        // same hash appears in the id "imp_917709686_0" of the tests around this one.
        QTest::newRow("row key") << "A1|Kabel|m|1.5000|0" << quint32(917709686);
        QTest::newRow("empty text is never 0") << "" << quint32(1);
    }
    void importIdHashes()
    {
        QFETCH(QString, text);
        QFETCH(quint32, hash);
        QCOMPARE(importIdHash(text), hash);
    }

    void importIdKeepsAStoredOne()
    {
        // The stored id comes back trimmed and without a new hash. An id of blanks only counts as
        // none, so the second call builds one from the fields and the position.
        LabelItem row{QStringLiteral("A1"), QStringLiteral("Kabel"), QStringLiteral("m"), 1.5, QStringLiteral(" imp_7_3 ")};
        QCOMPARE(_importItemId(row, 0), QStringLiteral("imp_7_3"));
        row.importId = QStringLiteral("   ");
        QCOMPARE(_importItemId(row, 0), QStringLiteral("imp_917709686_0"));
    }

    void windows1250TextKeepsCroatianLetters()
    {
        QStringEncoder cp1250("windows-1250");
        // Qt offers this encoding only where it has a converter for it. Without this check a
        // missing one would show up later as wrong letters.
        QVERIFY(cp1250.isValid());
        const QString text = QString::fromUtf8("ŠIFRA;NAZIV;JMJ\nČ1;Žarulja šmrk čađa;kom\n");
        const QByteArray bytes = cp1250(text);
        // The letters must give bytes that are invalid as UTF-8, since that is what sets this file
        // apart from a UTF-8 one.
        QVERIFY(!bytes.isValidUtf8());
        const QList<LabelItem> rows = _parseImportedRows(QStringLiteral("oznake.txt"), bytes);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].sku, QString::fromUtf8("Č1"));
        QCOMPARE(rows[0].naziv, QString::fromUtf8("Žarulja šmrk čađa"));
    }

    void workbookCellsGiveTheirTexts()
    {
        // Each row puts another kind of cell where text is expected: a whole number and a date as
        // codes, and a formula as a name. The last row's unit is an empty cell and must come out
        // as an empty text.
        const QByteArray book = fixtures::writtenWorkbook({
            {QStringLiteral("SIFRA_ROBE"), QStringLiteral("NAZIV_ROBE_USLUGE"), QStringLiteral("JMJ"),
             QStringLiteral("CIJENA")},
            {12345, QStringLiteral("  Kabel  "), QStringLiteral("m"), 12.5},
            {QDate(2024, 3, 7), QStringLiteral("Datum u kodu"), QStringLiteral("kom"),
             QVariant::fromValue(fixtures::Formula{QStringLiteral("2*3.25"), 6.5})},
            {QStringLiteral("B7"), QVariant::fromValue(fixtures::Formula{QStringLiteral("1+1"), 2}), QVariant(), 12.0},
        });
        const QList<LabelItem> rows = _parseImportedRows(QStringLiteral("oznake.xlsx"), book);
        QCOMPARE(describe(rows).size(), 3);
        QCOMPARE(rows[0].sku, QStringLiteral("12345")); // no ".0"
        QCOMPARE(rows[0].naziv, QStringLiteral("Kabel"));
        QCOMPARE(rows[0].mpc, 12.5);
        // A date becomes its ISO form, not the serial number a workbook stores for it.
        QCOMPARE(rows[1].sku, QStringLiteral("2024-03-07"));
        QCOMPARE(rows[1].mpc, 6.5);                  // the formula's cached value, not its text
        QCOMPARE(rows[2].naziv, QStringLiteral("2")); // a formula's cached value as text
        QCOMPARE(rows[2].jmj, QString());
        QCOMPARE(rows[2].mpc, 12.0);
    }

    // The cell under test sits in the code column, so its text can be read back from the row's
    // code.
    void excelCellTexts_data()
    {
        QTest::addColumn<QByteArray>("cellXml");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rich text runs") << QByteArray("<c r=\"A2\" t=\"inlineStr\"><is><r><t>Ka</t></r><r><t>bel</t></r></is></c>")
                                        << "Kabel";
        QTest::newRow("real written as whole") << QByteArray("<c r=\"A2\"><v>12.0</v></c>") << "12";
        // The exponent is not padded: "1e-7", where QString::number would give "1e-07".
        QTest::newRow("small real in exponent") << QByteArray("<c r=\"A2\"><v>0.0000001</v></c>") << "1e-7";
        QTest::newRow("huge real in exponent") << QByteArray("<c r=\"A2\"><v>1.5e22</v></c>") << "1.5e+22";
        QTest::newRow("boolean") << QByteArray("<c r=\"A2\" t=\"b\"><v>1</v></c>") << "true";
        // The error code is passed on as plain text and still counts as a code, so the row is
        // kept.
        QTest::newRow("error code") << QByteArray("<c r=\"A2\" t=\"e\"><v>#N/A</v></c>") << "#N/A";
        QTest::newRow("negative integer") << QByteArray("<c r=\"A2\"><v>-17</v></c>") << "-17";
    }
    void excelCellTexts()
    {
        QFETCH(QByteArray, cellXml);
        QFETCH(QString, expected);
        const QByteArray sheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>SIFRA</t></is></c></row>"
                                 "<row r=\"2\">" + cellXml + "</row>";
        // Calls the workbook reader directly, without the choice by file name. The sheet has no
        // price column, so no row is left out for its price.
        const QList<LabelItem> rows = _parseImportedRowsFromExcel(fixtures::handWorkbook({{QStringLiteral("S"), sheet}}));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].sku, expected);
    }

    // Six sheets, of which only the first and the last give rows. The four between them must
    // neither raise an error nor use up a position, so B1 follows A2 with position 2.
    void workbookSheetsAreReadInOrderWithIdsGoingOn()
    {
        // Builds one sheet row with two inline text cells in columns A and B.
        auto row = [](int r, const QByteArray &a, const QByteArray &b) {
            const QByteArray n = QByteArray::number(r);
            return "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>" + a + "</t></is></c><c r=\"B" + n
                 + "\" t=\"inlineStr\"><is><t>" + b + "</t></is></c></row>";
        };
        const QByteArray first = row(1, "SIFRA", "NAZIV") + row(2, "A1", "Kabel") + row(3, "A2", "Cijev");
        // The title takes the first row and the real header stands in the second, so the sheet
        // gives nothing: the header is not searched for further down.
        const QByteArray titled = row(1, "Popis artikala", "") + row(2, "SIFRA", "NAZIV") + row(3, "X", "preskoceni");
        const QByteArray headerOnly = row(1, "SIFRA", "NAZIV");
        const QByteArray noColumns = row(1, "Opis", "Kolicina") + row(2, "x", "1");
        const QByteArray last = row(1, "sku", "naziv") + row(2, "B1", "Utikac");
        const QByteArray book = fixtures::handWorkbook({{QStringLiteral("Prvi"), first},
                                                        {QStringLiteral("Naslov"), titled},
                                                        {QStringLiteral("Prazan"), QByteArray()},
                                                        {QStringLiteral("Zaglavlje"), headerOnly},
                                                        {QStringLiteral("Bez stupaca"), noColumns},
                                                        {QStringLiteral("Zadnji"), last}},
                                                       {}, {}, true);
        // The upper-case extension must be recognised like the lower-case one.
        const QList<LabelItem> rows = _parseImportedRows(QStringLiteral("OZNAKE.XLSX"), book);
        QCOMPARE(skus(rows), (QStringList{"A1", "A2", "B1"}));
        QVERIFY(rows[2].importId.endsWith(QStringLiteral("_2")));
    }

    void damagedWorkbookRaisesTheReadersError()
    {
        // The first four bytes are the ZIP signature, so the content passes for a workbook and is
        // not read as text. What follows is no archive, and the reader has to raise its error.
        const QByteArray broken = QByteArray("PK\x03\x04", 4) + QByteArray(64, '\x01');
        try {
            _parseImportedRows(QStringLiteral("oznake.xlsx"), broken);
            QFAIL("no error");
        } catch (const tesmor::XlsxError &e) {
            QVERIFY(!QString::fromUtf8(e.what()).isEmpty());
        }
    }

    // A workbook of a few hundred kB that inflates far beyond any label file
    // is refused by the label files' own limits (a sheet of a GB once read
    // for minutes, and went on after "Odustani").
    void workbooksBeyondALabelFileAreRefused_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QString>("why");
        const QByteArray header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>SIFRA</t></is></c>"
                                  "<c r=\"B1\" t=\"inlineStr\"><is><t>NAZIV</t></is></c></row>";
        // 40 MB of blanks between two rows: nothing but size.
        QTest::newRow("inflates past the size") << header + QByteArray(40 << 20, ' ') +
                                                       "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>A1</t></is>"
                                                       "</c></row>"
                                                << QStringLiteral("prevelika");
        // Cells at the sheet's last column: 70 short rows span 1.1 million
        // cells, gaps included.
        QByteArray wide = header;
        // XFD is column 16384, the last one a sheet can have. Rows 2 to 71 hold one cell each, but
        // with the gaps they span 70 times 16384, or 1,146,880 cells.
        for (int r = 2; r <= 71; ++r)
            wide += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
        QTest::newRow("more cells than a label file") << wide << QStringLiteral("previše ćelija");
    }
    void workbooksBeyondALabelFileAreRefused()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QString, why);
        const QByteArray book = fixtures::handWorkbook({{QStringLiteral("List1"), sheet}});
        // The compressed file stays under 1 MiB, so a refusal can only come from what it unpacks
        // to.
        QVERIFY(book.size() < (1 << 20));
        try {
            _parseImportedRows(QStringLiteral("oznake.xlsx"), book);
            QFAIL("read whole");
        } catch (const tesmor::XlsxError &e) {
            // The reason in the message must match, so that each case is stopped by its own limit
            // and not by the other one.
            QVERIFY2(QString::fromUtf8(e.what()).contains(why), e.what());
        }
    }

    // "Odustani" stops the reading between two rows, for either kind of file.
    void aCancelledReadStops()
    {
        // One flag serves both files, which is why it has to be lowered again at the end of each
        // pass.
        const CancelFlag cancel = newCancelFlag();
        const QByteArray text = utf8("SIFRA;NAZIV\nA1;Kabel\nA2;Cijev\n");
        const QByteArray book = fixtures::writtenWorkbook(
            {{QStringLiteral("SIFRA"), QStringLiteral("NAZIV")}, {QStringLiteral("A1"), QStringLiteral("Kabel")}});
        for (const auto &[name, bytes] : {std::pair{QStringLiteral("a.csv"), text}, std::pair{QStringLiteral("a.xlsx"), book}}) {
            // Read first with the flag down: two rows from the text and one from the workbook show
            // that the empty result below comes from the cancelling.
            QCOMPARE(_parseImportedRows(name, bytes, nullptr, cancel).size(), qsizetype(name.endsWith(u"csv") ? 2 : 1));
            ::cancel(cancel);
            // With the flag already raised, not even the first row is returned.
            QVERIFY(_parseImportedRows(name, bytes, nullptr, cancel).isEmpty());
            cancel->store(false);
        }
    }

    void textUnderAWorkbookNameIsReadAsText()
    {
        // The content decides over the name here: these bytes do not begin like a ZIP archive, so
        // they go to the text reader in spite of the .xlsx ending.
        const QList<LabelItem> rows =
            _parseImportedRows(QStringLiteral("izvoz.xlsx"), utf8("SIFRA;NAZIV\nA1;Kabel\n"));
        QCOMPARE(skus(rows), QStringList{"A1"});
    }
};

// The parser needs no widgets, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TstLabelImportParser)
#include "tst_label_import_parser.moc"
