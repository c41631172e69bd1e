/*
 * Checks the compact value types that import records are built from, then the records two parsers
 * make with them. The packed number types are held against std::optional, value by value, and the
 * text types must keep null, empty and missing apart. Handles to one text are then copied on
 * several threads at once. The last test parses small CSV texts and asks whether repeated values
 * point to one copy, which equality alone would not show.
 */
#include "features/primke/data/primke_file_parser.h"
#include "features/sales/data/sales_file_parser.h"
#include "utils/packed_optional.h"
#include "utils/shared_text.h"

#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <limits>

class TstSharedText : public QObject
{
    Q_OBJECT
private slots:
    // The packed optional must answer exactly as std::optional<double> would
    // for every value a record can hold, zero and negative zero included.
    void packedNumberActsAsOptional_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<double>("value");
        // The value column is not used when set is false, since the expected optional is then
        // nullopt.
        QTest::newRow("empty") << false << 0.0;
        QTest::newRow("zero") << true << 0.0;
        // -0.0 == 0.0 is true, so no comparison can tell these two rows apart; the signbit check
        // in the test does.
        QTest::newRow("negative zero") << true << -0.0;
        QTest::newRow("cents") << true << 12.49;
        QTest::newRow("negative") << true << -1500.25;
        // The largest and the smallest positive double must stay ordinary values. A packed form
        // that used either as its mark for no value would fail here.
        QTest::newRow("largest") << true << std::numeric_limits<double>::max();
        QTest::newRow("tiny") << true << std::numeric_limits<double>::denorm_min();
    }
    void packedNumberActsAsOptional()
    {
        QFETCH(bool, set);
        QFETCH(double, value);
        const std::optional<double> expected = set ? std::optional<double>(value) : std::nullopt;
        const OptionalNumber packed = expected;
        QCOMPARE(packed.has_value(), set);
        QCOMPARE(bool(packed), set);
        // -7.0 is in no row, so getting it back can only mean that the fallback was used.
        QCOMPARE(packed.value_or(-7.0), expected.value_or(-7.0));
        const std::optional<double> back = packed;
        QCOMPARE(back, expected);
        // QCOMPARE on two plain doubles allows a small difference, while == on the optionals asks
        // for the exact value.
        QVERIFY(packed == expected);
        QCOMPARE(packed == std::nullopt, !set);
        if (set) {
            QCOMPARE(std::signbit(*packed), std::signbit(value));
            QVERIFY(packed == value);
        } else {
            QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, packed.value());
        }
    }

    void packedWholeActsAsOptional()
    {
        OptionalWhole rate;
        QVERIFY(!rate);
        rate = 25;
        QCOMPARE(*rate, 25);
        QVERIFY(rate == std::optional<qint64>(25));
        // Zero is a value here, so has_value() must be true where a test of the number itself
        // would say false.
        rate = std::optional<qint64>(0);
        QVERIFY(rate.has_value());
        QCOMPARE(rate.value(), 0);
        rate = std::nullopt;
        QVERIFY(rate == std::optional<qint64>());
        // ordered as std::optional: no value first
        QVERIFY(OptionalWhole() < OptionalWhole(-5) && OptionalWhole(-5) < OptionalWhole(3));
        // No value sorts below any number, so 2.0 is not less than it, and two missing values
        // count as equal under <=.
        QVERIFY(!(OptionalNumber(2.0) < OptionalNumber()) && OptionalNumber() <= OptionalNumber());
        QVERIFY(OptionalText() < OptionalText(QStringLiteral("a")) && OptionalText("a") < OptionalText("b"));
        rate = std::numeric_limits<qint64>::max();
        QCOMPARE(std::optional<qint64>(rate), std::optional<qint64>(std::numeric_limits<qint64>::max()));
    }

    // A null text, an empty text and no text at all stay three things.
    void textsKeepNullEmptyAndMissingApart()
    {
        const SharedText none;
        QVERIFY(none.isNull() && none.isEmpty());
        // The text has a pointer but no length, so the handle is empty without being null; the
        // default handle above is both.
        const SharedText empty = QLatin1String("");
        QVERIFY(!empty.isNull() && empty.isEmpty());
        QVERIFY(none == empty); // as QString compares them

        OptionalText missing;
        QVERIFY(!missing);
        QCOMPARE(std::optional<QString>(missing), std::optional<QString>());
        const OptionalText blank = QString(QLatin1String(""));
        QVERIFY(blank.has_value() && blank->isEmpty());
        QVERIFY(missing != blank);
        // A null handle still counts as a given text. value_or must therefore return that null
        // text and not the fallback "x".
        const OptionalText fromNullHandle = none;
        QVERIFY(fromNullHandle.has_value());
        QCOMPARE(fromNullHandle.value_or(QStringLiteral("x")), QString());
        QCOMPARE(missing.value_or(QStringLiteral("x")), QStringLiteral("x"));
    }

    // Handles copied and dropped on several threads at once leave the text
    // intact for the ones still held.
    void copiesOnManyThreadsKeepTheText()
    {
        const SharedText kept = QStringLiteral("Utičnica šuko bijela");
        // The lambda holds its own handle to the text. Each pass makes three more and drops them,
        // so the threads change the sharing of one text at the same time.
        auto churn = [kept] {
            for (int i = 0; i < 100000; ++i) {
                SharedText a = kept;
                OptionalText b = a;
                SharedText c = b.shared();
                if (c != kept)
                    return false;
            }
            return true;
        };
        auto f1 = QtConcurrent::run(churn), f2 = QtConcurrent::run(churn), f3 = QtConcurrent::run(churn);
        // result() waits for its run to end, so the kept text is compared once all three have
        // finished.
        QVERIFY(f1.result() && f2.result() && f3.result());
        QCOMPARE(kept.str(), QStringLiteral("Utičnica šuko bijela"));
    }

    // What the import saves: records are a fraction of their old size, and
    // lines that repeat a text share one copy of it, also after the parser
    // (and its pool) is gone.
    void importedRecordsAreCompactAndShareTheirTexts()
    {
        // These are upper limits in bytes: a new field may use up spare room, but one that pushes
        // a record past its limit fails here.
        QCOMPARE_LE(sizeof(SaleRecord), size_t(168));
        QCOMPARE_LE(sizeof(PrimkaLineRow), size_t(96));

        // The code is written kab-1 and KAB-1 and the unit m and M, so the rows must agree in
        // spite of letter case. The checks below expect the capital form of both.
        const QByteArray sales = "BROJ;DATUM;SIFRA;NAZIV;JMJ;KOLICINA;MPC;UKUPNO\r\n"
                                 "1;05.03.2024;kab-1;Kabel;kom;2;1,50;3,00\r\n"
                                 "2;05.03.2024;KAB-1;Kabel;m;1;1,50;1,50\r\n"
                                 "3;06.03.2024;kab-1;Kabel;M;1;1,50;1,50\r\n";
        const auto rows = SalesFileParser::parseCsv(sales);
        QCOMPARE(rows.size(), size_t(3));
        QVERIFY(rows[0].sku.sharesWith(rows[2].sku));
        QCOMPARE(rows[1].sku, rows[0].sku);
        QCOMPARE(rows[1].sku, QStringLiteral("KAB-1"));
        QVERIFY(rows[0].productName.sharesWith(rows[2].productName));
        QVERIFY(rows[0].date.sharesWith(rows[1].date));
        QCOMPARE(rows[1].jmj, rows[2].jmj);
        QCOMPARE(rows[2].jmj, QStringLiteral("M"));
        // The unit kom must be the very copy that defaultUnit() hands out, not merely an equal
        // text.
        QVERIFY(rows[0].jmj.sharesWith(SaleRecord::defaultUnit()));

        // The two lines differ in place and quantity. The second leaves MJESTO blank, which has to
        // come out as no value and not as an empty text.
        const QByteArray receipts = "BROJ;DATUM;NAZIV DOBAVLJACA;MJESTO;SIFRA ROBE;JMJ;KOLICINA\n"
                                    "7;05.03.2024;Dobavljač;Đakovo;A;kom;1\n"
                                    "7;05.03.2024;Dobavljač;;A;kom;2\n";
        const auto lines = PrimkeFileParserIsolate::parseSync(receipts, QStringLiteral("p.csv"));
        QCOMPARE(lines.size(), size_t(2));
        QVERIFY(lines[0].supplier.sharesWith(lines[1].supplier));
        QVERIFY(lines[0].jmj.shared().sharesWith(lines[1].jmj.shared()));
        QCOMPARE(lines[0].supplierMjesto, std::optional<QString>(QStringLiteral("Đakovo")));
        QVERIFY(!lines[1].supplierMjesto);
    }
};

QTEST_GUILESS_MAIN(TstSharedText)
#include "tst_shared_text.moc"
