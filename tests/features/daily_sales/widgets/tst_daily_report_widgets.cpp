// The report widgets of the daily sales screen, fed with hand-made reports:
// axis rules, label thinning, tooltips, share slices, KPI trend chips, the
// daily table and the charts grid. Images of the charts go to $TESMOR_TEST_OUTPUT.
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "features/daily_sales/widgets/reports/best_day_card.h"
#include "features/daily_sales/widgets/reports/chart_card.h"
#include "features/daily_sales/widgets/reports/charts/chart_scale.h"
#include "features/daily_sales/widgets/reports/charts/employee_donut_chart.h"
#include "features/daily_sales/widgets/reports/charts/mp_vp_pie_chart.h"
#include "features/daily_sales/widgets/reports/charts/period_comparison_line_chart.h"
#include "features/daily_sales/widgets/reports/charts/period_visitors_comparison_chart.h"
#include "features/daily_sales/widgets/reports/charts/sales_bar_chart.h"
#include "features/daily_sales/widgets/reports/charts/trend_line_chart.h"
#include "features/daily_sales/widgets/reports/charts_grid.h"
#include "features/daily_sales/widgets/reports/daily_table.h"
#include "features/daily_sales/widgets/reports/daily_table_model.h"
#include "features/daily_sales/widgets/reports/kpi_strip.h"
#include "support/widgets/test_shots.h"
#include "utils/hr_format.h"
#include "features/daily_sales/widgets/daily_chart_checks.h"

#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

// Spans of one line are joined with nothing between them and lines with a newline, so a test can
// match text that runs across several spans and can tell the order of the lines.
QString flatten(const QList<ChartTipLine> &lines)
{
    QStringList out;
    for (const ChartTipLine &l : lines) {
        QString s;
        for (const ChartTipSpan &sp : l)
            s += sp.text;
        out << s;
    }
    return out.join(QLatin1Char('\n'));
}

// The three employee shares add up to the total: Rosvika gets half of mp, web a fifth, Melvira the
// other three tenths plus all of vp. With mp 1000 and vp 200 that is 500 + 200 + 500 = 1200.
DailyUi day(const QString &date, double mp, double vp, qint64 visitors = 0)
{
    DailyUi d;
    d.date = date;
    d.mp = mp;
    d.vp = vp;
    d.total = mp + vp;
    d.rosvikaTotal = mp * 0.5;
    d.melviraTotal = mp * 0.3 + vp;
    d.webTotal = mp * 0.2;
    d.visitors = visitors;
    return d;
}

// Builds the same report on each run, since the figures depend only on the row index. days must be
// 0 or at least 3, because the best day is read from the third row. Several tests rest on these
// exact figures and trends, so a change here can shift their expected values.
PeriodStats demoStats(int days)
{
    PeriodStats s;
    const QDate start(2025, 3, 1);
    for (int i = 0; i < days; ++i) {
        // The remainder keeps mp between 800 and 1699 and makes neighbouring days differ. Day 7
        // gives 7 * 137 = 959, 959 % 900 = 59, so mp is 859.
        const double mp = 800 + (i * 137) % 900;
        // Days 0, 3, 6 and so on have no wholesale part, so the charts also get bars made of mp
        // alone.
        const double vp = (i % 3 == 0) ? 0 : 150 + (i * 71) % 400;
        s.daily << day(start.addDays(i).toString(QStringLiteral("yyyy-MM-dd")), mp, vp, 40 + (i * 13) % 60);
        s.mp += mp;
        s.vp += vp;
        s.visitors += s.daily.last().visitors;
        s.employeeTotals.rosvika += s.daily.last().rosvikaTotal;
        s.employeeTotals.melvira += s.daily.last().melviraTotal;
        s.employeeTotals.web += s.daily.last().webTotal;
    }
    s.total = s.mp + s.vp;
    // The guard keeps an empty report from dividing by zero.
    s.averagePerActiveDay = days ? s.total / days : 0;
    // kpiTilesAndChips counts on this pattern: the total has a month and a year trend, mp has the
    // year only, and vp has neither.
    s.totalTrend.momPct = 12.34;
    s.totalTrend.yoyPct = -5.0;
    s.totalTrend.momLabel = QStringLiteral("01.03.2025 – 12.03.2025 vs 01.02.2025 – 12.02.2025");
    s.mpTrend.yoyPct = 3.2;
    PeriodComparisonStats c;
    c.currentLabel = QStringLiteral("01.03.2025 – 31.03.2025");
    c.previousLabel = QStringLiteral("01.02.2025 – 28.02.2025");
    for (int k = 0; k < 5; ++k) {
        PeriodComparisonSegment seg;
        // The last segment is cut at day 31: k = 4 starts at 29 and would end at 35, so its label
        // reads 29-31. dan.
        seg.label = QStringLiteral("%1-%2. dan").arg(k * 7 + 1).arg(std::min(k * 7 + 7, 31));
        seg.currentSales = 5000 + k * 900;
        seg.previousSales = 4200 + k * 1100;
        seg.currentVisitors = 300 + k * 20;
        seg.previousVisitors = 320 + k * 5;
        c.segments << seg;
        c.currentSales += seg.currentSales;
        c.previousSales += seg.previousSales;
        c.currentVisitors += seg.currentVisitors;
        c.previousVisitors += seg.previousVisitors;
    }
    // The changes come from the sums, not from the segments' own percentages. Sales add up to
    // 34000 against 32000, which gives 6.25.
    c.salesChangePct = (c.currentSales - c.previousSales) / c.previousSales * 100;
    // The cast has to come before the division: 50 / 1650 is about 0.03, which a division of whole
    // numbers would cut to 0.
    c.visitorsChangePct = double(c.currentVisitors - c.previousVisitors) / c.previousVisitors * 100;
    s.comparison = c;
    // Takes the third row whatever its total is, without looking for the largest. An empty report
    // keeps no best day, as there is no row to read.
    if (days)
        s.bestDay = BestDay{s.daily[2].date, s.daily[2].total};
    return s;
}

// Does nothing unless the output folder is set, so a plain run leaves no files behind. The results
// of mkpath and save are not looked at: a picture that cannot be written does not fail the test.
void save(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("TESMOR_TEST_OUTPUT");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(name));
}

using Spans = QList<std::pair<double, double>>;

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data feeds its rows to the slot
// of the same name without the ending. The names in QFETCH must match those in addColumn exactly.
// Each test builds its own widgets and reports, so the tests do not lean on one another's data;
// what they share is the theme.
class TstDailyReportWidgets : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, so the fonts are asked for before any chart measures or
    // draws text.
    void initTestCase() { TesmorMaterialTheme::ensureFonts(); }

    void niceScale_data()
    {
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("fallback");
        QTest::addColumn<double>("maxY");
        QTest::addColumn<double>("step");
        // 8400 * 1.18 = 9912, which goes up to 10000. The tests further down meet the same 1.18 in
        // the comparison charts.
        QTest::newRow("8400 sales padded") << 8400 * 1.18 << 100.0 << 10000.0 << 2000.0;
        // 250 * 1.18 = 295 goes up to 500, not 300. The step of 200 does not divide 500, so the
        // top of the axis need not fall on a step.
        QTest::newRow("250 visitors padded") << 250 * 1.18 << 10.0 << 500.0 << 200.0;
        // With no data the fallback itself becomes the top of the axis: 100 for sales, 10 for
        // visitors.
        QTest::newRow("nothing, sales") << 0.0 << 100.0 << 100.0 << 20.0;
        QTest::newRow("nothing, visitors") << 0.0 << 10.0 << 10.0 << 2.0;
        QTest::newRow("negative counts as nothing") << -5.0 << 100.0 << 100.0 << 20.0;
        QTest::newRow("just above a power of ten") << 101.0 << 100.0 << 200.0 << 50.0;
        QTest::newRow("c at 5 stays 5m") << 450.0 << 100.0 << 500.0 << 200.0;
    }
    void niceScale()
    {
        QFETCH(double, max);
        QFETCH(double, fallback);
        QFETCH(double, maxY);
        QFETCH(double, step);
        QCOMPARE(daily_charts::niceMaxY(max, fallback), maxY);
        // The step is worked out from the expected maximum, not from the result above, so this
        // line checks niceInterval alone.
        QCOMPARE(daily_charts::niceInterval(maxY), step);
    }

    void niceIntervalRoundsDigitsFirst()
    {
        // r = 9.6 rounds to two digits: m = 10, n = 0.96, so the step is 20.
        QCOMPARE(daily_charts::niceInterval(48), 20.0);
    }

    void shortMoney_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("text");
        QTest::newRow("millions") << 1500000.0 << QStringLiteral("1,5 mil.");
        QTest::newRow("thousands with a decimal") << 2600.0 << QStringLiteral("2,6 tis.");
        QTest::newRow("below thousand") << 999.0 << QStringLiteral("999");
        // The limit itself belongs to the thousands: 999 stays a plain number while 1000 becomes 1
        // tis., and a zero decimal is dropped.
        QTest::newRow("exactly thousand") << 1000.0 << QStringLiteral("1 tis.");
    }
    void shortMoney()
    {
        QFETCH(double, v);
        QFETCH(QString, text);
        QCOMPARE(daily_charts::shortMoney(v), text);
    }

    // The rows pin the rule at 7, 10, 15 and 31 days. They do not say at which count between 10
    // and 15, or between 15 and 31, the step changes.
    void dayLabelThinning_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("7 days: all") << 7 << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("10 days: all") << 10 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("15 days: every second") << 15 << QList<int>{0, 2, 4, 6, 8, 10, 12, 14};
        QTest::newRow("31 days: every third")
            << 31 << QList<int>{0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30};
    }
    void dayLabelThinning()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, shown);
        QList<int> got;
        // Runs one index past each end on purpose. For 7 days it also asks for -1 and 7, and the
        // comparison fails if either is reported as shown.
        for (int i = -1; i <= count; ++i)
            if (daily_charts::dayLabelShown(i, count))
                got << i;
        QCOMPARE(got, shown);
    }

    // A span holds the left and right edge of one label. The expected step is the smallest one,
    // not below minStep, at which the labels that remain keep 6 of air between them.
    void axisLabelStepByMeasure_data()
    {
        QTest::addColumn<Spans>("spans");
        QTest::addColumn<int>("minStep");
        QTest::addColumn<int>("step");
        // 10 wide, 20 apart: 10 + 6 of air reaches 16, before the next at 20.
        QTest::newRow("room for all") << Spans{{0, 10}, {20, 30}, {40, 50}, {60, 70}} << 1 << 1;
        // 12 apart: the neighbour begins at 12 < 16; the one after at 24.
        QTest::newRow("every second") << Spans{{0, 10}, {12, 22}, {24, 34}, {36, 46}, {48, 58}} << 1 << 2;
        // Step 1 would fit here as in the first row, but the measure may only raise the least
        // step, never lower it.
        QTest::newRow("least step kept") << Spans{{0, 10}, {20, 30}, {40, 50}, {60, 70}} << 3 << 3;
        // The first label is 40 wide: it needs until 46, which the label at 60 clears.
        QTest::newRow("one wide label") << Spans{{0, 40}, {20, 30}, {40, 50}, {60, 70}} << 1 << 3;
        // Each label needs 106 from its left edge and the others start only 10 and 20 further on.
        // The step becomes the number of labels, 3, so that only the first one is left.
        QTest::newRow("none fits beside another") << Spans{{0, 100}, {10, 110}, {20, 120}} << 1 << 3;
        // A label with no neighbour has nothing to collide with, so its width does not matter.
        QTest::newRow("one label") << Spans{{0, 500}} << 1 << 1;
        // An empty list gives the least step back, not 0.
        QTest::newRow("no label") << Spans{} << 1 << 1;
    }
    void axisLabelStepByMeasure()
    {
        QFETCH(Spans, spans);
        QFETCH(int, minStep);
        QFETCH(int, step);
        // The 6 is the air that the worked numbers in the rows count with; changing it moves the
        // expected steps.
        QCOMPARE(daily_charts::axisLabelStep(spans, minStep, 6), step);
    }

    // The pairs of days and width cover both cases: the fixed rule by number of days is enough, or
    // the measured label widths have to thin the labels further.
    void dayChartLabelsNeverOverlap_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("barLabels"); // expected where the least step decides; -1: thinned further
        QTest::newRow("week, narrow") << 7 << 360 << 7;
        QTest::newRow("month, wide") << 31 << 1200 << 11; // every third: 0, 3, ..., 30
        QTest::newRow("month, narrow") << 31 << 360 << -1;
        QTest::newRow("three months") << 92 << 620 << -1;
        QTest::newRow("all data") << 800 << 1500 << -1;
    }
    void dayChartLabelsNeverOverlap()
    {
        QFETCH(int, days);
        QFETCH(int, width);
        QFETCH(int, barLabels);
        const PeriodStats stats = demoStats(days);
        SalesBarChart bars;
        TrendLineChart trend;
        // The casts give the list one element type, as the two addresses have different types.
        // Both charts then go through the same checks, including the label count in barLabels.
        for (PeriodChart *chart : {static_cast<PeriodChart *>(&bars), static_cast<PeriodChart *>(&trend)}) {
            chart->resize(width, 300);
            chart->setStats(stats);
            checkAxisLabels(*chart, QStringLiteral("%1 days, %2 px").arg(days).arg(width));
            const QList<ChartAxisLabel> labels = chart->bottomAxisLabels();
            QVERIFY(!labels.isEmpty());
            // Thinning has to start from the first day, so its label survives at any step.
            QCOMPARE(labels.first().text, daily_charts::hrDayLabel(stats.daily.first().date));
            // (days + 2) / 3 is a third rounded up, the number of labels at every third day: 31
            // days give 11, 92 give 31 and 800 give 267. The narrow cases must end up strictly
            // below that.
            if (barLabels >= 0)
                QCOMPARE(labels.size(), barLabels);
            else
                QVERIFY(labels.size() < (days + 2) / 3); // fewer than the fixed every-third rule would draw
        }
    }

    // Indexes count from 0. With eight segments even the last one keeps its label; with nine,
    // index 1 loses it and index 8 keeps it, while index 9 is already past the end.
    void segmentLabelThinning()
    {
        QVERIFY(daily_charts::segmentLabelShown(7, 8));
        QVERIFY(!daily_charts::segmentLabelShown(1, 9));
        QVERIFY(daily_charts::segmentLabelShown(8, 9));
        QVERIFY(!daily_charts::segmentLabelShown(9, 9));
    }

    void dateTexts_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("axis");
        QTest::addColumn<QString>("full");
        QTest::newRow("plain") << QStringLiteral("2025-03-07") << QStringLiteral("07.03.") << QStringLiteral("07.03.2025.");
        // February 2025 has 28 days, so the 30th is counted on two days into March instead of
        // being refused.
        QTest::newRow("rolls over") << QStringLiteral("2025-02-30") << QStringLiteral("02.03.") << QStringLiteral("02.03.2025.");
        // Text that is no date is trimmed and kept whole in the full form, while the axis form
        // keeps its first six characters.
        QTest::newRow("not a date") << QStringLiteral(" tjedan 12 ") << QStringLiteral("tjedan") << QStringLiteral("tjedan 12");
        // A year and month alone do not count as a date, so the same cut to six characters leaves
        // 2025-0.
        QTest::newRow("two parts") << QStringLiteral("2025-03") << QStringLiteral("2025-0") << QStringLiteral("2025-03");
    }
    void dateTexts()
    {
        QFETCH(QString, in);
        QFETCH(QString, axis);
        QFETCH(QString, full);
        QCOMPARE(daily_charts::hrDayLabel(in), axis);
        QCOMPARE(daily_charts::hrFullDate(in), full);
    }

    void barTooltipShares()
    {
        SalesBarChart chart;
        PeriodStats s;
        s.daily << day(QStringLiteral("2025-03-07"), 300, 100) << day(QStringLiteral("2025-03-08"), 0, 0);
        chart.setStats(s);
        const QString first = flatten(chart.tooltipFor(0));
        // The gaps before the euro and percent signs are no-break spaces; an ordinary space in the
        // expected text would not match. The share is 300 / 400 = 75,0.
        QVERIFY2(first.contains(QStringLiteral("MP: 300,00\u00A0€ (75,0\u00A0%)")), qPrintable(first));
        QVERIFY2(first.contains(QStringLiteral("VP: 100,00\u00A0€ (25,0\u00A0%)")), qPrintable(first));
        QVERIFY(first.startsWith(QStringLiteral("07.03.2025.\n400,00\u00A0€")));
        // The second day has a total of 0. Its shares must come out as 0,0 and not as the result
        // of a division by zero.
        const QString empty = flatten(chart.tooltipFor(1));
        QVERIFY2(empty.contains(QStringLiteral("(0,0\u00A0%)")), qPrintable(empty));
        QCOMPARE(chart.maxY(), 500.0); // 400 * 1.15 = 460 -> 500
    }

    void emptyStates()
    {
        const PeriodStats none;
        SalesBarChart bar;
        TrendLineChart trend;
        PeriodComparisonLineChart cmp;
        PeriodVisitorsComparisonChart vis;
        EmployeeDonutChart donut;
        MpVpPieChart pie;
        // All six charts get the same empty report. The two comparison charts answer that there is
        // no period to compare with, the other four that there is no data.
        for (PeriodChart *c : QList<PeriodChart *>{&bar, &trend, &cmp, &vis, &donut, &pie})
            c->setStats(none);
        QCOMPARE(bar.emptyText(), QStringLiteral("Nema podataka"));
        QCOMPARE(trend.emptyText(), QStringLiteral("Nema podataka"));
        QCOMPARE(cmp.emptyText(), QStringLiteral("Nema usporednog perioda"));
        QCOMPARE(vis.emptyText(), QStringLiteral("Nema usporednog perioda"));
        QCOMPARE(donut.emptyText(), QStringLiteral("Nema podataka"));
        QCOMPARE(pie.emptyText(), QStringLiteral("Nema podataka"));
        // A comparison without segments is as good as none.
        PeriodStats noSegments;
        noSegments.comparison = PeriodComparisonStats{};
        cmp.setStats(noSegments);
        QCOMPARE(cmp.emptyText(), QStringLiteral("Nema usporednog perioda"));
    }

    void trendScalesVisitorsToSales()
    {
        TrendLineChart chart;
        PeriodStats s;
        s.daily << day(QStringLiteral("2025-03-01"), 1000, 0, 50) << day(QStringLiteral("2025-03-02"), 400, 0, 100);
        chart.setStats(s);
        // Visitors are drawn on the sales axis: the highest count meets the highest sales, 1000 /
        // 100 = 10 per visitor, so 50 visitors lie at 500.
        QCOMPARE(chart.visToY(100), 1000.0);
        QCOMPARE(chart.visToY(50), 500.0);
        // Visitors without sales lie on 0; the tooltip still tells the real count.
        PeriodStats onlyVisitors;
        onlyVisitors.daily << day(QStringLiteral("2025-03-01"), 0, 0, 1234);
        chart.setStats(onlyVisitors);
        QCOMPARE(chart.visToY(1234), 0.0);
        // Without sales the axis falls back to the 100 used for money, whatever the number of
        // visitors.
        QCOMPARE(chart.maxY(), 100.0);
        QVERIFY(flatten(chart.tooltipFor(0)).endsWith(QStringLiteral("Posjetitelji: 1.234")));
    }

    void comparisonSummaryAndTooltip()
    {
        PeriodComparisonLineChart sales;
        PeriodVisitorsComparisonChart visitors;
        PeriodStats s;
        PeriodComparisonStats c;
        PeriodComparisonSegment a;
        a.label = QStringLiteral("sij 2025");
        a.currentLabel = QStringLiteral("01.01.2025 – 31.01.2025");
        a.previousLabel = QStringLiteral("01.01.2024 – 31.01.2024");
        a.currentSales = 700;
        a.previousSales = 800;
        a.currentVisitors = 5;
        a.previousVisitors = 0;
        c.segments << a;
        c.currentSales = 700;
        c.previousSales = 800;
        // Set by hand to match the sums above: (700 - 800) / 800 = -12.5. The visitors get no
        // percentage, since their previous count is 0.
        c.salesChangePct = -12.5;
        c.currentVisitors = 5;
        c.previousVisitors = 0;
        s.comparison = c;
        sales.setStats(s);
        visitors.setStats(s);
        // The order is fixed: current period, previous period, change.
        QCOMPARE(sales.summaryTexts(), (QStringList{QStringLiteral("700,00\u00A0€"), QStringLiteral("800,00\u00A0€"),
                                                    QStringLiteral("-12,5\u00A0%")}));
        // No base for the visitors: the difference is shown as a count.
        QCOMPARE(visitors.summaryTexts().last(), QStringLiteral("5"));
        const QString tip = flatten(sales.tooltipFor(0));
        QVERIFY2(tip.contains(QStringLiteral("Razlika: -100,00\u00A0€ (-12,5\u00A0%)")), qPrintable(tip));
        QVERIFY(tip.endsWith(QStringLiteral("01.01.2025 – 31.01.2025 vs 01.01.2024 – 31.01.2024")));
        QVERIFY2(!flatten(visitors.tooltipFor(0)).contains(QLatin1Char('%')), "no percentage without a base");
        QCOMPARE(sales.barWidth(), 13.0);
        QCOMPARE(sales.maxY(), 1000.0);  // 800 * 1.18 = 944
        QCOMPARE(visitors.maxY(), 10.0); // 5 * 1.18 = 5.9 -> 10
    }

    void shareSlices_data()
    {
        QTest::addColumn<double>("rosvika");
        QTest::addColumn<double>("melvira");
        QTest::addColumn<double>("web");
        QTest::addColumn<QStringList>("legends");
        QTest::addColumn<QStringList>("titles");
        // The titles list keeps one entry per slice, so the small slices of 10 and 2 per cent have
        // an empty title instead of being skipped. Their legends are still written in full.
        QTest::newRow("88 10 2") << 88.0 << 10.0 << 2.0
                                 << QStringList{QStringLiteral("Rosvika: 88,00\u00A0€"), QStringLiteral("Melvira: 10,00\u00A0€"),
                                                QStringLiteral("Web: 2,00\u00A0€")}
                                 << QStringList{QStringLiteral("88\u00A0%"), QString(), QString()};
        QTest::newRow("only web") << 0.0 << 0.0 << 40.0 << QStringList{QStringLiteral("Web: 40,00\u00A0€")}
                                  << QStringList{QStringLiteral("100\u00A0%")};
        // The negative amount is left out of the sum as well as of the slices: 50 / (50 + 50) = 50
        // per cent, where a sum of 80 would give 62,5.
        QTest::newRow("negative left out") << -20.0 << 50.0 << 50.0
                                           << QStringList{QStringLiteral("Melvira: 50,00\u00A0€"),
                                                          QStringLiteral("Web: 50,00\u00A0€")}
                                           << QStringList{QStringLiteral("50\u00A0%"), QStringLiteral("50\u00A0%")};
        QTest::newRow("nothing") << 0.0 << -1.0 << 0.0 << QStringList{} << QStringList{};
    }
    void shareSlices()
    {
        QFETCH(double, rosvika);
        QFETCH(double, melvira);
        QFETCH(double, web);
        QFETCH(QStringList, legends);
        QFETCH(QStringList, titles);
        EmployeeDonutChart chart;
        PeriodStats s;
        // The values are filled in by position, so their order here must follow the members:
        // Rosvika, Melvira, web.
        s.employeeTotals = {rosvika, melvira, web};
        chart.setStats(s);
        QStringList got;
        for (const auto &slice : chart.slices())
            got << slice.legend;
        QCOMPARE(got, legends);
        QCOMPARE(chart.sliceTitles(), titles);
        // The empty text must be there exactly when there are no slices; this one line checks both
        // directions.
        QCOMPARE(chart.emptyText().isEmpty(), !legends.isEmpty());
    }

    void donutColoursGoByPosition()
    {
        EmployeeDonutChart chart;
        PeriodStats s;
        // Rosvika's zero yields no slice, which leaves two: Melvira at index 0 and web at index 1.
        s.employeeTotals = {0, 30, 10};
        chart.setStats(s);
        const auto slices = chart.slices();
        QCOMPARE(slices.size(), 2);
        EmployeeDonutChart all;
        s.employeeTotals = {5, 30, 10};
        all.setStats(s);
        // Melvira takes the first colour when Rosvika sold nothing.
        QCOMPARE(slices[0].color, all.slices()[0].color);
        QCOMPARE(slices[1].color, all.slices()[1].color);
    }

    // Unlike the employee donut, this chart keeps a part that is zero: retail stays first with its
    // legend, and only its title is empty.
    void mpVpKeepsAZeroSlice()
    {
        MpVpPieChart chart;
        PeriodStats s;
        s.vp = 500;
        chart.setStats(s);
        QCOMPARE(chart.slices().size(), 2);
        QCOMPARE(chart.sliceTitles(), (QStringList{QString(), QStringLiteral("100\u00A0%")}));
        QCOMPARE(chart.slices()[0].legend, QStringLiteral("Maloprodaja: 0,00\u00A0€"));
    }

    void trendChips_data()
    {
        QTest::addColumn<bool>("month");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("pct");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("up");
        // The chip rounds to whole per cents while the tooltip keeps one decimal: 12.34 becomes 12
        // in one and +12,3 in the other.
        QTest::newRow("month up") << true << QStringLiteral("A vs B") << 12.34 << QStringLiteral("12\u00A0%")
                                  << QStringLiteral("Mjesec do danas (A vs B): +12,3\u00A0%") << true;
        // The chip shows the size without a sign, so the direction has to come from up(); the
        // tooltip does carry the minus.
        QTest::newRow("year down") << false << QStringLiteral("C vs D") << -5.0 << QStringLiteral("5\u00A0%")
                                   << QStringLiteral("Godina do danas (C vs D): -5,0\u00A0%") << false;
        // Direction and sign follow the unrounded value: 0.04 and -0.04 both read 0 on the chip,
        // yet one is up and the other down. An empty label also drops the brackets from the
        // tooltip.
        QTest::newRow("tiny rise") << true << QString() << 0.04 << QStringLiteral("0\u00A0%")
                                   << QStringLiteral("Mjesec do danas: +0,0\u00A0%") << true;
        QTest::newRow("tiny fall") << true << QString() << -0.04 << QStringLiteral("0\u00A0%")
                                   << QStringLiteral("Mjesec do danas: -0,0\u00A0%") << false;
    }
    void trendChips()
    {
        QFETCH(bool, month);
        QFETCH(QString, label);
        QFETCH(double, pct);
        QFETCH(QString, chip);
        QFETCH(QString, tooltip);
        QFETCH(bool, up);
        TrendChip c(month, label, pct);
        QCOMPARE(c.valueText(), chip);
        QCOMPARE(c.toolTip(), tooltip);
        QCOMPARE(c.up(), up);
    }

    void kpiTilesAndChips()
    {
        KpiStrip strip(280, 96);
        PeriodStats s = demoStats(10);
        s.visitorsTrend.momPct = 0.0; // exactly zero: no chip
        // With the month at zero, this year trend is the one chip the visitors tile is expected to
        // have.
        s.visitorsTrend.yoyPct = 7.0;
        strip.setStats(s);
        QStringList titles;
        for (KpiTile *t : strip.tiles())
            titles << t->title();
        QCOMPARE(titles, (QStringList{QStringLiteral("Ukupna prodaja"), QStringLiteral("Maloprodaja"),
                                      QStringLiteral("Veleprodaja"), QStringLiteral("Posjetitelji"),
                                      QStringLiteral("Prosjek / dan")}));
        QCOMPARE(strip.tiles()[0]->chips().size(), 2);
        // The month chip comes before the year chip.
        QVERIFY(strip.tiles()[0]->chips()[0]->isMonth());
        QCOMPARE(strip.tiles()[1]->chips().size(), 1); // year only
        QVERIFY(!strip.tiles()[1]->chips()[0]->isMonth());
        QCOMPARE(strip.tiles()[2]->chips().size(), 0); // no base either way
        QCOMPARE(strip.tiles()[3]->chips().size(), 1);
        QCOMPARE(strip.tiles()[4]->chips().size(), 0);
        // Both sides may use the same formatter, so this shows that the tile holds the summed
        // visitors; how such numbers are written is checked by literal texts in tableModel.
        QCOMPARE(strip.tiles()[3]->value(), tesmor::formatIntHr(s.visitors));
        QCOMPARE(strip.tiles()[0]->size(), QSize(280, 96));
    }

    void tableModel()
    {
        DailyTableModel m;
        QList<DailyUi> days;
        // One proper date, one text that is no date, and one with three parts whose day is no
        // number. The last two must reach the table unchanged.
        days << day(QStringLiteral("2026-01-05"), 1234.5, 0, 1500) << day(QStringLiteral("bad-date"), 1, 2)
             << day(QStringLiteral("2026-01-x"), 0, 0);
        m.setDays(days);
        // Row 0 is the header, so three days make four rows and day n of the list stands in row n
        // + 1.
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(m.index(0, 0).data().toString(), QStringLiteral("Datum"));
        QCOMPARE(m.index(0, 7).data().toString(), QStringLiteral("Posjetitelji"));
        QVERIFY(m.index(0, 3).data(DailyTableModel::IsHeaderRole).toBool());
        QCOMPARE(m.index(1, 0).data().toString(), QStringLiteral("pon 05.01."));
        QCOMPARE(m.index(1, 1).data().toString(), QStringLiteral("1.234,50\u00A0€"));
        QCOMPARE(m.index(1, 7).data().toString(), QStringLiteral("1.500"));
        QCOMPARE(m.index(2, 0).data().toString(), QStringLiteral("bad-date"));
        QCOMPARE(m.index(3, 0).data().toString(), QStringLiteral("2026-01-x"));
        // The role may carry a vertical flag too, so the horizontal one is masked out before
        // comparing.
        QCOMPARE(m.index(1, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignLeft, int(Qt::AlignLeft));
        QCOMPARE(m.index(1, 4).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
        int total = 0;
        for (int w : DailyTableModel::columnWidths())
            total += w;
        // The fixed sum is what makes a table 700 wide scroll sideways in the next test.
        QCOMPARE(total, 900);
    }

    void tableFooterAndEmptyState()
    {
        DailyTable table(420);
        table.resize(700, 420);
        table.show();
        // Scroll bar ranges depend on the laid-out size, so the window has to be on screen before
        // they are read.
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QVERIFY(table.showsEmptyState());
        QCOMPARE(table.footerText(), QStringLiteral("Redaka: 0"));
        QVERIFY(!table.toTopButton()->isEnabled());

        // The same table goes from empty to filled, which shows that setStats also leaves the
        // empty state and enables the button.
        table.setStats(demoStats(1250));
        QVERIFY(!table.showsEmptyState());
        QCOMPARE(table.footerText(), QStringLiteral("Redaka: 1.250"));
        QVERIFY(table.toTopButton()->isEnabled());
        // Narrower than its columns: the table scrolls sideways.
        QVERIFY(table.view()->horizontalScrollBar()->maximum() > 0);
        // A scroll bar limits the value to its range. The check after it makes sure the view
        // really moved; otherwise the button would pass without doing anything.
        table.view()->verticalScrollBar()->setValue(5000);
        QVERIFY(table.view()->verticalScrollBar()->value() > 0);
        table.toTopButton()->click();
        // Polls instead of comparing once, so the way back to the top may take some time.
        QTRY_COMPARE(table.view()->verticalScrollBar()->value(), 0);
        // Shading alternates, the first row the weaker.
        QVERIFY(table.view()->rowFill(0) != table.view()->rowFill(1));
        QCOMPARE(table.view()->rowFill(0), table.view()->rowFill(2));
        save(&table, QStringLiteral("daily_table.png"));
    }

    void bestDayDate_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("date") << QStringLiteral("2025-03-07") << QStringLiteral("petak, 07. ožujka 2025.");
        // Only the form with the year first is read as a date; a dotted one is handed back as it
        // came.
        QTest::newRow("not a date") << QStringLiteral("07.03.2025") << QStringLiteral("07.03.2025");
    }
    void bestDayDate()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // Both sides are put in lower case, so the capitals of the day and month names do not
        // matter.
        QCOMPARE(BestDayCard::fmtDate(in).toLower(), out.toLower());
    }

    void gridColumns()
    {
        ChartsGrid grid;
        QCOMPARE(grid.cards().size(), 6);
        QStringList titles;
        for (ChartCard *c : grid.cards()) {
            titles << c->title();
            QCOMPARE(c->height(), 350);
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("Dnevna prodaja"), QStringLiteral("Trend prodaje i posjetitelja"),
                                      QStringLiteral("Usporedba s prethodnim periodom"),
                                      QStringLiteral("Posjetitelji vs prethodni period"),
                                      QStringLiteral("Prodaja po zaposlenicima"),
                                      QStringLiteral("Maloprodaja vs Veleprodaja")}));
        // 979 is the widest grid that still has one column and 980 the first with two, so the pair
        // pins the limit from both sides.
        grid.resize(979, 1200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(grid.columns(), 1);
        grid.resize(980, 1200);
        // The new size reaches the layout through events, so the column count and card positions
        // are polled.
        QTRY_COMPARE(grid.columns(), 2);
        // Cards fill the grid row by row: 0 and 1 share a line and 2 starts the next.
        QTRY_COMPARE(grid.cards()[1]->y(), grid.cards()[0]->y());
        QTRY_VERIFY(grid.cards()[2]->y() > grid.cards()[0]->y());
    }

    void renderCharts()
    {
        for (bool dark : {false, true}) {
            // The theme is installed before the grid is built, so the widgets are created in the
            // mode being checked.
            TesmorMaterialTheme::install(dark);
            ChartsGrid grid;
            grid.resize(1200, 1100);
            grid.setStats(demoStats(31));
            grid.show();
            QVERIFY(QTest::qWaitForWindowExposed(&grid));
            // Relies on the bar chart being the first card; gridColumns fixes the order of the
            // titles.
            auto *bar = qobject_cast<SalesBarChart *>(grid.cards()[0]->chart());
            // Day 4 is hovered so the saved picture shows that state, while the colour is sampled
            // at day 10, away from it.
            bar->setHoverIndex(4);
            QTRY_VERIFY(viewSettled(&grid));
            save(&grid, dark ? QStringLiteral("daily_charts_dark.png") : QStringLiteral("daily_charts_light.png"));
            // What the picture must show: the retail part of a bar in the retail
            // colour, the day labels apart, and the card in the mode asked for.
            const QImage img = bar->grab().toImage();
            // The grabbed image counts device pixels and plotRect counts logical ones, so each
            // coordinate is multiplied: at a ratio of 2, point 100 is pixel 200.
            const qreal dpr = img.devicePixelRatio();
            const QRectF plot = bar->plotRect();
            const int i = 10;
            // The 31 must equal the days given to demoStats, or the sample would miss the middle
            // of the bar.
            const double cx = spaceAroundCenter(plot.left(), plot.width(), i, 31);
            // Two pixels above the base lies in the retail part, which is stacked at the bottom.
            // Day 10 has 1270 retail and 460 wholesale, so the bar is there and has both colours.
            const QColor retail = img.pixelColor(QPoint(int(cx * dpr), int((plot.bottom() - 2) * dpr)));
            const QColor want = TesmorTokens::shift1(bar);
            // Each channel may be off by 8, so slight blending does not fail the test.
            QVERIFY2(std::abs(retail.red() - want.red()) <= 8 && std::abs(retail.green() - want.green()) <= 8 &&
                         std::abs(retail.blue() - want.blue()) <= 8,
                     qPrintable(retail.name() + QStringLiteral(" vs ") + want.name()));
            checkAxisLabels(*bar, QStringLiteral("the grid"));
            const QColor corner = grid.grab().toImage().pixelColor(2, 2);
            // The gap between 0.35 and 0.65 keeps a middling grey from passing as either mode.
            QVERIFY2(dark ? corner.lightnessF() < 0.35 : corner.lightnessF() > 0.65, qPrintable(corner.name()));
        }
        // The theme outlives the grid, so the light one is put back after the dark round.
        TesmorMaterialTheme::install(false);
    }
};

// Supplies main with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstDailyReportWidgets)
#include "tst_daily_report_widgets.moc"
