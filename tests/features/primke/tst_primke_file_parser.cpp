/*
 * Feeds semicolon and comma separated texts and workbooks built in memory to the receipts parser,
 * and compares the rows it returns with flat one-line texts. Most parsing checks call P::parseSync
 * directly; the worker test goes through P::parse and blocks on its task, so that failures thrown
 * there reach the test. The JSON tests leave the parser aside and take PrimkaLineRow through
 * fromJson and toJson. Expected rows are written in the format of describe(), so a change to that
 * format changes nearly every table here.
 */
#include "core/api/api_exception.h"
#include "features/primke/data/primke_file_parser.h"
#include "utils/coro_utils.h"
#include "utils/xlsx_reader.h"
#include "support/xlsx_fixtures.h"

#include <QCoro/QCoroTask>
#include <QTest>

using P = PrimkeFileParserIsolate;
using fixtures::Formula;

namespace {

// Writes "-" for an absent optional, so absent and empty texts can be told apart. The lineValue
// field is not part of the text, so a test that cares about it must check it separately.
QString describe(const PrimkaLineRow &r)
{
    // The seven texts go in with one call and fill %2 to %8 together. A marker such as %1 inside a
    // text would still be taken by the number calls that follow, so test data must hold none.
    // Doubles use the short default form: 2.0 prints as 2.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11")
        .arg(r.docNo)
        .arg(r.docDate, r.supplier, r.supplierOib.value_or(QStringLiteral("-")),
             r.supplierMjesto.value_or(QStringLiteral("-")), r.sku, r.naziv.value_or(QStringLiteral("-")),
             r.jmj.value_or(QStringLiteral("-")))
        .arg(r.kolicina)
        .arg(r.nabavna)
        .arg(r.mpc);
}

// Keeps the order of the rows, so the comparisons check order as well as content.
QStringList describeAll(const std::vector<PrimkaLineRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << describe(r);
    return out;
}

} // namespace

class TstPrimkeFileParser : public QObject
{
    Q_OBJECT
private slots:
    // The column names and types given here must match the QFETCH lines of csvRows, or the fetch
    // fails when the test runs.
    void csvRows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows");
        // Has just one of the optional figures, KOLICINA; rows under this header therefore end in
        // 0|0 for the two prices and show "-" for the optional texts.
        const QByteArray head = "BROJ;DATUM;NAZIV_DOBAVLJACA;SIFRA_ROBE;KOLICINA\n";
        QTest::newRow("one line") << head + "12;15.01.2024;Dobavljac d.o.o.;ABC-1;2,5\n"
                                  << QStringList{"12|2024-01-15|Dobavljac d.o.o.|-|-|ABC-1|-|-|2.5|0|0"};
        // The header line holds four commas and four semicolons. Split at commas, its fifth column
        // is "X;A;B;C;D", which matches no known name, so the 3 below it is dropped and the
        // quantity stays 0.
        QTest::newRow("comma wins a tie") << QByteArray("BROJ,DATUM,NAZIV_DOBAVLJACA,SIFRA_ROBE,X;A;B;C;D\n"
                                                        "7,2024-01-15,Dob,s-1,3\n")
                                          << QStringList{"7|2024-01-15|Dob|-|-|s-1|-|-|0|0|0"};
        // Each line breaks one rule: number 0, no number, a negative number, an unreadable date, a
        // blank supplier, a blank article code, and a day that February lacks. The parser leaves
        // the line out and does not throw.
        QTest::newRow("bad lines skipped")
            << head + "0;15.01.2024;D;A;1\nabc;15.01.2024;D;A;1\n-5;15.01.2024;D;A;1\n1;2024/13;D;A;1\n"
                      "1;15.01.2024; ;A;1\n1;15.01.2024;D; ;1\n1;31.02.2024;D;A;1\n"
            << QStringList{};
        // The slash in 12/2024 is passed over, giving 122024, while PR-0012 yields no row at all.
        QTest::newRow("document number from its digits")
            << head + "PR-0012;15.01.2024;D;a;1\n12/2024;15.01.2024;D;a;1\n"
            << QStringList{"122024|2024-01-15|D|-|-|a|-|-|1|0|0"};
        // Lower case, outer blanks and a doubled inner blank in a header still match. MJESTO
        // stands before the OIB column here but after it in the expected text, which shows that
        // columns are found by name. 1.000,5 reads as 1000.5, and the empty optional cells of the
        // second line become absent texts and zero figures.
        QTest::newRow("optional columns and header spacing")
            << QByteArray("broj;datum; Naziv  dobavljaca ;MJESTO;PDV_ID_BR_OIB;SIFRA_ROBE;NAZIV_ROBE_USLUGE;JMJ;KOLICINA;NABCIJENA;MPC\r\n"
                          "3;1.2.2024;D;Split;123;k-1;Kabel;m;1.000,5;2,25;3\r\n"
                          "4;1.2.2024;D;;;k-2;;;;;\r\n")
            << QStringList{"3|2024-02-01|D|123|Split|k-1|Kabel|m|1000.5|2.25|3",
                           "4|2024-02-01|D|-|-|k-2|-|-|0|0|0"};
        // A byte order mark left in place would become part of the first header name, and BROJ
        // would not be found.
        QTest::newRow("utf-8 with bom and croatian letters")
            << QByteArray("\xEF\xBB\xBF") + head + "1;15.01.2024;Čelik d.o.o.;Š-1;1\n"
            << QStringList{"1|2024-01-15|Čelik d.o.o.|-|-|Š-1|-|-|1|0|0"};
        // The letter e is written as \x65 because a plain e after \xC8 would be read as another
        // hex digit of that escape.
        QTest::newRow("windows-1250") << head + "1;15.01.2024;\xC8\x65lik;\x8A-1;1\n"
                                      << QStringList{"1|2024-01-15|Čelik|-|-|Š-1|-|-|1|0|0"};
        // The semicolon between the quotes still splits, so the supplier is "A with its opening
        // quote and the article code is B" with its closing one.
        QTest::newRow("quotes have no meaning") << head + "1;15.01.2024;\"A;B\";2\n"
                                                << QStringList{"1|2024-01-15|\"A|-|-|B\"|-|-|2|0|0"};
        // A number that does not read leaves its line out (named), never 0.
        QTest::newRow("unreadable quantity") << head + "1;15.01.2024;A;x;2 kom\n2;15.01.2024;A;y;1\u00a0234\n"
                                             << QStringList{"2|2024-01-15|A|-|-|y|-|-|1234|0|0"};
        // No bytes at all give no rows rather than an exception.
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }
    void csvRows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, rows);
        QCOMPARE(describeAll(P::parseSync(bytes, QStringLiteral("primke.CSV"))), rows);
    }

    // Covers the cell types a workbook can hold where a text file has only text: numbers, real
    // dates, formulas and missing cells.
    void workbookRows()
    {
        // 45306 is the day serial of 2024-01-15. It counts as a date when the cell is a number or
        // a formula's stored result, but not when it is text. The number 12.5 rounds to 13, the
        // text 1.234,5 reads as 1234.5, and rows may end early, leaving the remaining columns
        // absent.
        const QByteArray bytes = fixtures::writtenWorkbook({
            {QStringLiteral("BROJ"), QStringLiteral("DATUM"), QStringLiteral("NAZIV_DOBAVLJACA"), QStringLiteral("SIFRA_ROBE"),
             QStringLiteral("KOLIČINA"), QStringLiteral("NABCIJENA"), QStringLiteral("MJESTO"), QStringLiteral("MPC")},
            {12.5, 45306, QStringLiteral("Dob"), QStringLiteral("abc-1"), 2, QStringLiteral("1.234,5"), QString(), 3.25},
            {1, QStringLiteral("15.1.2024"), QStringLiteral("Dob"), QStringLiteral("x"), QVariant(), QVariant(), QStringLiteral(" Zagreb ")},
            {2, QStringLiteral("2024-01-15T08:00"), QStringLiteral("Dob"), QStringLiteral("y"), 1},
            {3, QDate(2024, 1, 15), QStringLiteral("Dob"), QStringLiteral("z"), 1},
            {4, QStringLiteral("45306"), QStringLiteral("Dob"), QStringLiteral("skip: serial as text")},
            {QStringLiteral("PR12"), 45306, QStringLiteral("Dob"), QStringLiteral("skip: no number")},
            {5, 45306, QString(), QStringLiteral("skip: no supplier")},
            {6, QVariant::fromValue(Formula{QStringLiteral("=DATE(2024,1,15)"), 45306}), QStringLiteral("Dob"), QStringLiteral("f")},
        });
        // Five of the eight data rows remain, in sheet order; the three whose article code begins
        // with "skip" must not appear.
        QCOMPARE(describeAll(P::parseSync(bytes, QStringLiteral("primke.xlsx"))),
                 (QStringList{"13|2024-01-15|Dob|-|-|abc-1|-|-|2|1234.5|3.25",
                              "1|2024-01-15|Dob|-|Zagreb|x|-|-|0|0|0",
                              "2|2024-01-15|Dob|-|-|y|-|-|1|0|0",
                              "3|2024-01-15|Dob|-|-|z|-|-|1|0|0",
                              "6|2024-01-15|Dob|-|-|f|-|-|0|0|0"}));
    }

    void workbookHeaderRules()
    {
        // KOLICINA beats KOLIČINA; blanks inside a header are not folded.
        const QByteArray both = fixtures::writtenWorkbook({
            {QStringLiteral("BROJ"), QStringLiteral("DATUM"), QStringLiteral("NAZIV_DOBAVLJACA"), QStringLiteral("SIFRA_ROBE"),
             QStringLiteral("KOLIČINA"), QStringLiteral("KOLICINA")},
            {1, 45306, QStringLiteral("D"), QStringLiteral("s"), 5, 7},
        });
        // 7 stands under the plain spelling, which wins although its column comes second.
        QCOMPARE(P::parseSync(both, QStringLiteral("a.xlsx")).at(0).kolicina, 7.0);
        const QByteArray spaced = fixtures::writtenWorkbook({
            {QStringLiteral("BROJ"), QStringLiteral("DATUM"), QStringLiteral("Naziv dobavljaca"), QStringLiteral("SIFRA_ROBE")},
            {1, 45306, QStringLiteral("D"), QStringLiteral("s")},
        });
        // The supplier column is required, so failing to match "Naziv dobavljaca" loses every row.
        // The text format accepts the same header with a blank.
        QVERIFY(P::parseSync(spaced, QStringLiteral("a.xlsx")).empty());
    }

    // The bytes tell the format, as for the sales imports: a text export
    // is read as text and a workbook as a workbook, whatever the name.
    void formatComesFromTheBytes()
    {
        const QByteArray csvText = "BROJ;DATUM;NAZIV_DOBAVLJACA;SIFRA_ROBE\n1;15.01.2024;D;s\n";
        const QByteArray book = fixtures::writtenWorkbook({
            {QStringLiteral("BROJ"), QStringLiteral("DATUM"), QStringLiteral("NAZIV_DOBAVLJACA"), QStringLiteral("SIFRA_ROBE")},
            {1, 45306, QStringLiteral("D"), QStringLiteral("s")},
        });
        // The names cover a matching extension, a wrong one and none, and each is tried with both
        // contents.
        for (const char *name : {"PRIMKE.CSV", "primke.xlsx", "primke.xls", "primke.txt", "primke"}) {
            QCOMPARE(P::parseSync(csvText, QString::fromLatin1(name)).size(), size_t(1));
            QCOMPARE(P::parseSync(book, QString::fromLatin1(name)).size(), size_t(1));
        }
    }

    // The worker must hand its failure back as a TesmorException whose message still says what
    // went wrong.
    void workerReportsFailureText()
    {
        auto run = [](QByteArray bytes, QString name) {
            // Blocks this thread until the task ends and rethrows what it threw, so the callers
            // below can use plain try and catch.
            return tesmor::blockingWait(P::parse(std::move(bytes), std::move(name)));
        };
        QCOMPARE(run("BROJ;DATUM;NAZIV_DOBAVLJACA;SIFRA_ROBE\n1;15.01.2024;D;s\n", QStringLiteral("a.csv")).size(), size_t(1));
        // Returns an empty text when nothing is thrown, which then fails the contains() checks
        // below. An exception of another type is not caught and fails the test.
        auto failure = [&](QByteArray bytes) {
            try {
                run(std::move(bytes), QStringLiteral("a.xlsx"));
            } catch (const TesmorException &e) {
                return e.message();
            }
            return QString();
        };
        // The length 17 is the two control bytes plus the fifteen characters after them. The name
        // ends in .xlsx, but the bytes are neither a workbook nor a readable text export.
        const QString notWorkbook = failure(QByteArray("\x01\x02 not a workbook", 17));
        QVERIFY2(notWorkbook.contains(QStringLiteral("XLSX")), qPrintable(notWorkbook));
        // A serial of 1e12 lies far beyond any calendar date. Unlike the unreadable dates above,
        // which only drop their row, it fails the whole file.
        const auto sheet = fixtures::writtenWorkbook({
            {QStringLiteral("BROJ"), QStringLiteral("DATUM"), QStringLiteral("NAZIV_DOBAVLJACA"), QStringLiteral("SIFRA_ROBE")},
            {1, 1e12, QStringLiteral("D"), QStringLiteral("s")},
        });
        QVERIFY(failure(sheet).contains(QStringLiteral("raspona")));
    }

    void lineRowJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("hasLineValue");
        // Figures sent as text are read in both notations: 1.234,56 gives 1234.56 and 1.5 stays
        // 1.5.
        QTest::newRow("lenient numbers")
            << QByteArray(R"({"doc_no":"12","doc_date":"2024-01-15","supplier":"D","sku":"s","kolicina":"1.234,56","nabavna":"1,5","mpc":"1.5"})")
            << "12|2024-01-15|D|-|-|s|-|-|1234.56|1.5|1.5" << false;
        // A JSON number loses its fraction, 12.7 becoming 12. An empty text for line_value still
        // counts as a value being there.
        QTest::newRow("number cut, text no whole number")
            << QByteArray(R"({"doc_no":12.7,"kolicina":2,"line_value":""})") << "12|||-|-||-|-|2|0|0" << true;
        // The same 12.7 as text is not cut but gives 0, while the text 12 in the first case is
        // accepted.
        QTest::newRow("text 12.7 is no whole number") << QByteArray(R"({"doc_no":"12.7"})") << "0|||-|-||-|-|0|0|0" << false;
    }
    void lineRowJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, row);
        QFETCH(bool, hasLineValue);
        const PrimkaLineRow r = PrimkaLineRow::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(describe(r), row);
        QCOMPARE(r.lineValue.has_value(), hasLineValue);
        // Writing the row and reading it back must lose nothing, including absent optionals, which
        // are written as null.
        QCOMPARE(PrimkaLineRow::fromJson(r.toJson()), r);
    }

    // Fixes the exact JSON text. The order is not alphabetical, so Json has to keep keys in the
    // order they were inserted.
    void lineRowWritesTwelveKeysInOrder()
    {
        PrimkaLineRow r;
        r.docNo = 3;
        r.kolicina = 2;
        const Json j = r.toJson();
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"doc_no", "doc_date", "supplier", "supplier_oib", "supplier_mjesto", "sku", "naziv",
                                    "jmj", "kolicina", "nabavna", "mpc", "line_value"}));
        // Absent optionals appear as null instead of being left out, unset texts as "", and
        // doubles keep their fraction, 2.0, where the document number is a plain 3.
        QCOMPARE(j.dump(), std::string(R"({"doc_no":3,"doc_date":"","supplier":"","supplier_oib":null,"supplier_mjesto":null,"sku":"","naziv":null,"jmj":null,"kolicina":2.0,"nabavna":0.0,"mpc":0.0,"line_value":null})"));
    }
};

// Runs with an event loop but no display. The moc include below is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TstPrimkeFileParser)
#include "tst_primke_file_parser.moc"
