/*
 * Checks the arithmetic behind the tiles: from a given width to a column count and tile width, and
 * from a strength to alphas and a rail depth. The tests call free functions with plain numbers, so
 * no widget is built and no state passes between them. A given width goes through availableWidth
 * first, which holds it to 320..2000, and the result feeds both columns and tileWidth.
 */
#include "app/widgets/kpi_metrics.h"

#include <QTest>

namespace kpi = tesmor::kpi;

class TstKpiMetrics : public QObject
{
    Q_OBJECT
private slots:
    // The wrap's column rule with the common settings (230..320, spacing 12).
    void columns_data()
    {
        QTest::addColumn<double>("given");
        QTest::addColumn<int>("cols");
        QTest::addColumn<double>("tile");
        QTest::newRow("below the floor is 320") << 200.0 << 2 << 230.0;
        QTest::newRow("320") << 320.0 << 2 << 230.0;
        // The pairs 819/820 and 1119/1120 pin the steps to three and four columns. At 819 two
        // columns would give (819 - 12) / 2 = 403.5, cut to 320; at 1120 four give (1120 - 36) / 4
        // = 271, which is within the bounds.
        QTest::newRow("819") << 819.0 << 2 << 320.0;
        QTest::newRow("820") << 820.0 << 3 << (820.0 - 24) / 3;
        QTest::newRow("1000") << 1000.0 << 3 << 320.0;
        QTest::newRow("1119") << 1119.0 << 3 << 320.0;
        QTest::newRow("1120") << 1120.0 << 4 << 271.0;
        QTest::newRow("1500") << 1500.0 << 4 << 320.0;
        QTest::newRow("above the ceiling is 2000") << 5000.0 << 4 << 320.0;
    }
    void columns()
    {
        QFETCH(double, given);
        QFETCH(int, cols);
        QFETCH(double, tile);
        const double w = kpi::availableWidth(given);
        QCOMPARE(kpi::columns(w), cols);
        QCOMPARE(kpi::tileWidth(cols, w, 12, 230, 320), tile);
    }

    // The even share of the width yields to the bounds: (320 - 10) / 2 = 155 is raised to 200,
    // (900 - 20) / 3 = 293.3 is cut to 280, and (1130 - 30) / 4 = 275 stays.
    void narrowBoundsWin()
    {
        // Other settings in use: 200..280 with spacing 10.
        QCOMPARE(kpi::tileWidth(2, 320, 10, 200, 280), 200.0);
        QCOMPARE(kpi::tileWidth(3, 900, 10, 200, 280), 280.0);
        QCOMPARE(kpi::tileWidth(4, 1130, 10, 200, 280), 275.0);
    }

    void itemWidthAndCount()
    {
        const double narrow = 100, wide = 3000, mid = 500;
        // An item's own width is held to 140..2000. A null pointer means it has none, and the
        // second argument is returned instead.
        QCOMPARE(kpi::itemWidth(&narrow, 271), 140.0);
        QCOMPARE(kpi::itemWidth(&wide, 271), 2000.0);
        QCOMPARE(kpi::itemWidth(&mid, 271), 500.0);
        QCOMPARE(kpi::itemWidth(nullptr, 271), 271.0);
        // Only an empty list that is loading gets the four placeholders; otherwise the count is
        // the list's own.
        QCOMPARE(kpi::tileCount(true, 0), 4);
        QCOMPARE(kpi::tileCount(true, 6), 6);
        QCOMPARE(kpi::tileCount(false, 0), 0);
        QCOMPARE(kpi::tileCount(false, 3), 3);
    }

    void strength_data()
    {
        QTest::addColumn<double>("s");
        QTest::addColumn<int>("tintDark");
        QTest::addColumn<int>("tintLight");
        QTest::addColumn<int>("railDark");
        QTest::addColumn<int>("railLight");
        QTest::addColumn<int>("borderDark");
        QTest::addColumn<int>("borderLight");
        QTest::addColumn<double>("depthTap");
        QTest::addColumn<double>("depthStill");
        QTest::newRow("default 0.6") << 0.6 << 10 << 7 << 29 << 22 << 176 << 156 << 4.5 << -3.4;
        // Two values stop at a ceiling here: the dark border, 140 + 60 · 1.5 = 230, is expected as
        // 210, and the dark rail fill, 18 + 18 · 1.5 = 45, as 42.
        QTest::newRow("full 1.5") << 1.5 << 24 << 18 << 42 << 35 << 210 << 210 << 7.5 << -5.5;
        QTest::newRow("none 0") << 0.0 << 0 << 0 << 18 << 14 << 140 << 120 << 2.5 << -2.0;
        // 1.0 / 1.5 · 5 + 2.5 = 35/6 and 1.0 / 1.5 · 3.5 + 2 = 13/3.
        QTest::newRow("1.0") << 1.0 << 16 << 12 << 36 << 28 << 200 << 180 << 35.0 / 6 << -13.0 / 3;
    }
    void strength()
    {
        QFETCH(double, s);
        QFETCH(int, tintDark);
        QFETCH(int, tintLight);
        QFETCH(int, railDark);
        QFETCH(int, railLight);
        QFETCH(int, borderDark);
        QFETCH(int, borderLight);
        QFETCH(double, depthTap);
        QFETCH(double, depthStill);
        QCOMPARE(kpi::cardTintAlpha(s, true), tintDark);
        QCOMPARE(kpi::cardTintAlpha(s, false), tintLight);
        QCOMPARE(kpi::railFillAlpha(s, true), railDark);
        QCOMPARE(kpi::railFillAlpha(s, false), railLight);
        QCOMPARE(kpi::railBorderAlpha(s, true), borderDark);
        QCOMPARE(kpi::railBorderAlpha(s, false), borderLight);
        // The sign tells the two kinds of tile apart: positive depth for a tappable one, negative
        // for a still one.
        QVERIFY(qFuzzyCompare(kpi::railDepth(s, true), depthTap));
        QVERIFY(qFuzzyCompare(kpi::railDepth(s, false), depthStill));
    }

    void strengthIsClamped()
    {
        const double tooMuch = 4, negative = -1;
        QCOMPARE(kpi::strength(&tooMuch, 0.6), 1.5);
        QCOMPARE(kpi::strength(&negative, 0.6), 0.0);
        QCOMPARE(kpi::strength(nullptr, 0.6), 0.6);
    }
};

QTEST_GUILESS_MAIN(TstKpiMetrics)
#include "tst_kpi_metrics.moc"
