// The Croatian number forms every screen shows through: counts, fixed
// decimals, percents and a chart axis's short figures, side by side.
#include "core/imports/import_pipeline.h"
#include "utils/hr_format.h"

#include <QTest>
#include <limits>

// Qt Test fills a table from each slot ending in _data and then runs the slot of the same name
// once per row. importCounts has no table, so it runs once.
class TstNumberForms : public QObject
{
    Q_OBJECT
private slots:
    void forms_data()
    {
        // The column names and types must match the QFETCH lines in forms(), which look them up by
        // name while the test runs. Each row has to fill all four, so kinds that take no decimals
        // still carry a number there.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        // A no-break space stands before the percent sign, so a plain space in the formatter's
        // output would fail these rows.
        const QString pct = QString(QChar(0x00A0)) + u'%';
        QTest::newRow("count grouped") << "count" << 515070.0 << 0 << "515.070";
        QTest::newRow("count negative") << "count" << -1234567.0 << 0 << "-1.234.567";
        QTest::newRow("decimal one") << "decimal" << 182.5 << 1 << "182,5";
        QTest::newRow("decimal grouped") << "decimal" << 1234.5 << 3 << "1.234,500";
        // 12.5 is exact in binary, so this is a true tie: rounding half to even would give 12,
        // while the rule here gives 13.
        QTest::newRow("decimal halves away") << "decimal" << 12.5 << 0 << "13";
        // -0.04 rounds to zero at one decimal, and the sign has to go with it, or a screen would
        // show "-0,0".
        QTest::newRow("decimal no minus zero") << "decimal" << -0.04 << 1 << "0,0";
        QTest::newRow("decimal not finite") << "decimal" << std::numeric_limits<double>::quiet_NaN() << 2 << "0,00";
        QTest::newRow("money") << "money" << 3032.58 << 2 << "3.032,58";
        QTest::newRow("percent share") << "percent" << 33.24 << 1 << "33,2" + pct;
        QTest::newRow("percent whole") << "percent" << 45.0 << 0 << "45" + pct;
        QTest::newRow("percent negative") << "percent" << -12.5 << 1 << "-12,5" + pct;
        QTest::newRow("percent large") << "percent" << 1250.0 << 0 << "1.250" + pct;
        QTest::newRow("axis below a thousand") << "short" << 950.0 << 0 << "950";
        QTest::newRow("axis thousands") << "short" << 200000.0 << 0 << "200 tis.";
        // 1250 / 1000 is 1,25, a tie at one decimal that goes up to 1,3. Whole results such as 200
        // drop the decimal.
        QTest::newRow("axis thousands one decimal") << "short" << 1250.0 << 0 << "1,3 tis.";
        QTest::newRow("axis negative thousands") << "short" << -100000.0 << 0 << "-100 tis.";
        // The unit has to follow the rounded figure: 999.7 is below a thousand but rounds to 1000,
        // which must read "1 tis." and not "1.000".
        QTest::newRow("axis rounds up to a thousand") << "short" << 999.7 << 0 << "1 tis.";
        // The same step one unit up: 999960 / 1000 is 999,96, which rounds to 1000,0 thousand and
        // so moves on to "1 mil.".
        QTest::newRow("axis rounds up to a million") << "short" << 999960.0 << 0 << "1 mil.";
        QTest::newRow("axis millions") << "short" << 2500000.0 << 0 << "2,5 mil.";
        QTest::newRow("axis no minus zero") << "short" << -0.3 << 0 << "0";
    }
    void forms()
    {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        // A kind that matches none of the four names falls through to formatShortHr, so a
        // misspelled kind in a new row is tested as an axis figure.
        const QString got = kind == u"count"     ? tesmor::formatIntHr(qint64(value))
                            : kind == u"decimal" ? tesmor::formatDecimalHr(value, decimals)
                            : kind == u"money"   ? tesmor::formatMoneyHr(value)
                            : kind == u"percent" ? tesmor::formatPercentHr(value, decimals)
                                                 : tesmor::formatShortHr(value);
        QCOMPARE(got, text);
    }

    // A count and its words agree as Croatian counts do ("1 artikala" and
    // "1 kupaca" stood on screens).
    void countsWithTheirWords_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("articles");
        QTest::addColumn<QString>("customers");
        QTest::addColumn<QString>("items");
        QTest::newRow("one") << qint64(1) << "1 artikl" << "1 kupac" << "1 stavka";
        QTest::newRow("two") << qint64(2) << "2 artikla" << "2 kupca" << "2 stavke";
        QTest::newRow("four") << qint64(4) << "4 artikla" << "4 kupca" << "4 stavke";
        QTest::newRow("five") << qint64(5) << "5 artikala" << "5 kupaca" << "5 stavki";
        QTest::newRow("none") << qint64(0) << "0 artikala" << "0 kupaca" << "0 stavki";
        // 12 ends in 2 but takes the form of five, not of two, so the last digit alone can't
        // choose the word.
        QTest::newRow("eleven to fourteen") << qint64(12) << "12 artikala" << "12 kupaca" << "12 stavki";
        QTest::newRow("twenty-one") << qint64(21) << "21 artikl" << "21 kupac" << "21 stavka";
        // 1002 ends in 02 and takes the form of two, which shows that the word goes by the last
        // digits of the number while the figure is grouped.
        QTest::newRow("grouped") << qint64(1002) << "1.002 artikla" << "1.002 kupca" << "1.002 stavke";
    }
    void countsWithTheirWords()
    {
        QFETCH(qint64, n);
        QFETCH(QString, articles);
        QFETCH(QString, customers);
        QFETCH(QString, items);
        QCOMPARE(tesmor::articlesHr(n), articles);
        QCOMPARE(tesmor::customersHr(n), customers);
        QCOMPARE(tesmor::itemsHr(n), items);
    }

    // An import's outcome counts in the same form.
    void importCounts()
    {
        imports::ImportOutcome outcome;
        outcome.inserted = 50000;
        outcome.lineCount = 515070;
        QCOMPARE(imports::ImportTexts::analysis().success(outcome, 50000),
                 QString::fromUtf8("Uspješno učitano: 50.000 zapisa (linije: 515.070)"));
    }
};

QTEST_GUILESS_MAIN(TstNumberForms)
#include "tst_number_forms.moc"
