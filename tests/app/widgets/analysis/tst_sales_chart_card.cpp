// The analysis screens' per-day sales chart card: what it offers and draws in
// each view, its axis from worked values, bottom labels, tooltips, and chip
// taps handed back to the caller. Shots go to $TESMOR_TEST_OUTPUT.
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/analysis/metric_data.h"
#include "app/widgets/analysis/sales_chart_card.h"
#include "app/widgets/charts/sales_line_chart.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QTest>

using sales::ChartCard;
using F = FinanceMetric;

namespace {
// Days 1..n of March 2025.
std::vector<DailyPoint> days(const std::vector<double> &qty, const std::vector<double> &revenue = {},
                             const std::vector<double> &cost = {})
{
    // The quantities decide how many days there are. Revenue or cost lists that are shorter leave
    // the remaining days with DailyPoint's own initial value, and longer ones are cut off.
    std::vector<DailyPoint> out;
    for (size_t i = 0; i < qty.size(); ++i) {
        DailyPoint p;
        // Padded to two digits: index 0 gives "2025-03-01". The day is not checked against the
        // length of the month, so at most 31 values give real dates.
        p.date = QStringLiteral("2025-03-%1").arg(int(i + 1), 2, 10, QLatin1Char('0'));
        p.quantity = qty[i];
        if (i < revenue.size())
            p.revenue = revenue[i];
        if (i < cost.size())
            p.cost = cost[i];
        out.push_back(p);
    }
    return out;
}

// The labels in drawing order, which the tests compare with the order of the chosen metrics. A
// card without points has no chart and gives an empty list.
QStringList seriesLabels(const ChartCard &card)
{
    QStringList l;
    if (card.chart())
        for (const SalesLineSeries &s : card.chart()->data().series)
            l << s.label;
    return l;
}
} // namespace

class TstSalesChartCard : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other slots. Colours are compared with the light palette, so a test
    // that installs another one has to put light back.
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        TesmorMaterialTheme::install(false);
    }

    void emptyCardInEitherView_data()
    {
        QTest::addColumn<SalesViewMode>("mode");
        QTest::newRow("quantity") << SalesViewMode::qty;
        QTest::newRow("money") << SalesViewMode::finance;
    }
    void emptyCardInEitherView()
    {
        QFETCH(SalesViewMode, mode);
        // A chosen metric and a callback are given on purpose: chips, legend and chart must be
        // absent because there are no points, not because an input is missing.
        ChartCard card({.points = {}, .viewMode = mode, .selectedMetrics = {F::cost}, .onToggleMetric = [](F) {}});
        QVERIFY(!card.chart());
        QVERIFY(card.chips().isEmpty());
        QVERIFY(!card.legend());
        QVERIFY(card.findChild<QWidget *>("SalesChartEmpty"));
        // The icon keeps the scheme's secondary colour even in the money view with cost chosen;
        // the metric's colour needs data.
        QCOMPARE(card.headerIconColor(), TesmorMaterialTheme::scheme(false).secondary);
    }

    void quantityViewHasNoChipsOrLegend()
    {
        int taps = 0;
        // Revenue, metrics and a callback are all supplied, so the test shows that the quantity
        // view ignores them and draws its single line.
        ChartCard card({.points = days({3, 7, 2, 9}, {1, 2, 3, 4}),
                        .viewMode = SalesViewMode::qty,
                        .selectedMetrics = {F::revenue, F::cost},
                        .allowedMetrics = QList<F>{F::revenue, F::profit, F::cost},
                        .onToggleMetric = [&taps](F) { ++taps; }});
        QCOMPARE(card.titleOf(), QString::fromUtf8("Prodaja po danima (količina)"));
        QVERIFY(card.chips().isEmpty());
        QVERIFY(!card.legend());
        QCOMPARE(seriesLabels(card), QStringList{QString::fromUtf8("Količina")});
        const SalesLineChartData &d = card.chart()->data();
        QCOMPARE(d.series[0].values, (std::vector<double>{3, 7, 2, 9}));
        // 2 … 9 padded by 0.56, step 5: 0 … 10.
        QCOMPARE(d.minY, 0.0);
        // The padding of 0.56 is 8 % of the span 7. It widens the range to 1.44 … 9.56, and the
        // nearest multiples of 5 outside that are 0 and 10.
        QCOMPARE(d.maxY, 10.0);
        QCOMPARE(*d.yStep, 5.0);
        QCOMPARE(card.chart()->yTicks(), (QList<double>{0, 5, 10}));
        QCOMPARE(d.leftColumn, 54.0);
        QVERIFY(d.curved);
        // Index 1 is the second day. Tooltip rows follow the series from row 1 on, and the second
        // part of a row is the value with its unit.
        QCOMPARE(card.chart()->tooltipFor(1)[1][1].text, QString("7 kom"));
        QCOMPARE(card.headerIconColor(), TesmorMaterialTheme::scheme(false).secondary);
    }

    // Two orders are at work: the lines, legend and header icon follow the chosen metrics, here
    // cost before revenue, and the chips follow the metrics on offer.
    void moneyViewDrawsTheChosenMetricsInOrder()
    {
        QList<F> tapped;
        ChartCard card({.points = days({1, 1, 1}, {-200, 300, 100}, {50, 60, 70}),
                        .viewMode = SalesViewMode::finance,
                        .selectedMetrics = {F::cost, F::revenue},
                        .allowedMetrics = QList<F>{F::revenue, F::profit, F::cost},
                        .onToggleMetric = [&tapped](F m) { tapped << m; }});
        // The card is shown at a real size because a chip is clicked further down.
        card.resize(900, 540);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.titleOf(), QString::fromUtf8("Prodaja po danima (financije)"));
        QCOMPARE(seriesLabels(card), (QStringList{"Nabava", "Prihod"}));
        QCOMPARE(card.legendLabels(), (QStringList{"Nabava", "Prihod"}));
        QCOMPARE(card.headerIconColor(), metricGlow(&card, F::cost).first());
        const SalesLineChartData &d = card.chart()->data();
        QCOMPARE(d.series[0].color, TesmorTokens::cost(&card));
        // The money view joins its points with straight lines and has a wider left column than the
        // quantity view, 70 against 54.
        QVERIFY(!d.curved);
        QCOMPARE(d.leftColumn, 70.0);
        // All values together: -200 … 300, step 200, -400 … 400.
        QCOMPARE(d.minY, -400.0);
        // Without padding, -200 would itself be a multiple of the step and the axis would end
        // there. With some room below it the next multiple is -400, and 300 goes up to 400. The
        // costs of 50 … 70 lie inside and change nothing.
        QCOMPARE(d.maxY, 400.0);
        // Row 2 belongs to the second series, revenue. Amounts are written with a decimal comma
        // and a non-breaking space before the euro sign.
        QCOMPARE(card.chart()->tooltipFor(1)[2][0].text + card.chart()->tooltipFor(1)[2][1].text,
                 QString::fromUtf8("Prihod: 300,00\u00a0€"));

        // One chip per metric on offer; a tap goes to the caller only.
        QStringList chipLabels;
        QList<bool> selected;
        for (TesmorMetricChip *c : card.chips()) {
            chipLabels << c->params().label;
            selected << c->params().selected;
        }
        QCOMPARE(chipLabels, (QStringList{"Prihod", "Zarada", "Nabava"}));
        QCOMPARE(selected, (QList<bool>{true, false, true}));
        // The middle chip is Zarada. The card reports the tap but doesn't change its own choice,
        // so the lines checked below are the same as before.
        userClickCentre(card.chips()[1], QRectF(card.chips()[1]->rect()));
        QCOMPARE(tapped, QList<F>{F::profit});
        QCOMPARE(seriesLabels(card), (QStringList{"Nabava", "Prihod"}));

        // The caller answers with new inputs; one line has no legend.
        ChartCard::Inputs in = card.inputs();
        // VAT is not among the metrics on offer, so no chosen metric is left to draw, and the card
        // falls back to the revenue line.
        in.selectedMetrics = {F::vat};
        card.setInputs(in);
        QCOMPARE(seriesLabels(card), QStringList{"Prihod"}); // nothing on offer chosen
        QVERIFY(!card.legend());
        QCOMPARE(card.chart()->data().series[0].color, TesmorTokens::shift1(&card));
        saveTestShot(&card, "sales_chart_card_money");
    }

    void withoutCallbackNoChips()
    {
        // No metrics are chosen either, and the revenue line is again what is drawn.
        ChartCard card({.points = days({1}, {5}), .viewMode = SalesViewMode::finance});
        QVERIFY(card.chips().isEmpty());
        QCOMPARE(seriesLabels(card), QStringList{"Prihod"});
        // One value 5: step 0.5, 4 … 6.
        QCOMPARE(card.chart()->data().minY, 4.0);
        // A single value has no span, so the axis is widened on both sides to keep 5 in the
        // middle.
        QCOMPARE(card.chart()->data().maxY, 6.0);
    }

    void allZeroValues()
    {
        ChartCard card({.points = days({0, 0, 0}), .viewMode = SalesViewMode::qty});
        // With only zeros the range would be empty. It is opened evenly around 0, which puts the
        // line at half height and gives whole-number ticks.
        QCOMPARE(card.chart()->data().minY, -2.0);
        QCOMPARE(card.chart()->data().maxY, 2.0);
        QCOMPARE(card.chart()->yTicks(), (QList<double>{-2, -1, 0, 1, 2}));
    }

    // Labels stand at every quarter of the number of points, and a half position is rounded up:
    // 7.5 becomes index 8, which is 09.03.
    void bottomLabelsEveryQuarter_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("one point") << 1 << QStringList{"01.03"};
        // 30 points: labels at 0, 7.5, 15, 22.5 -> days 1, 9, 16, 24.
        QTest::newRow("thirty points") << 30 << QStringList{"01.03", "09.03", "16.03", "24.03"};
        // 8 / 4 = 2, so the labels are at indexes 0, 2, 4 and 6. The last day, 08.03, has none.
        QTest::newRow("eight points") << 8 << QStringList{"01.03", "03.03", "05.03", "07.03"};
    }
    void bottomLabelsEveryQuarter()
    {
        QFETCH(int, count);
        QFETCH(QStringList, labels);
        ChartCard card({.points = days(std::vector<double>(size_t(count), 1.0)), .viewMode = SalesViewMode::qty});
        // Sized and shown first, so the labels and the plot rectangle are read from a chart that
        // has its real geometry.
        card.resize(1200, 420);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QStringList got;
        for (const ChartAxisLabel &l : card.chart()->bottomAxisLabels())
            got << l.text;
        QCOMPARE(got, labels);
        if (count == 1) // the x range is 0 … 0: the point sits in the middle
            QCOMPARE(card.chart()->xOf(0), card.chart()->plotRect().center().x());
    }

    void shotsLightAndDark()
    {
        for (bool dark : {false, true}) {
            // Installed before the card is built, so that the card and the colours looked up later
            // come from the same palette.
            TesmorMaterialTheme::install(dark);
            ChartCard card({.points = days({4, 6, 5, 9, 3, 7, 8, 6, 10, 4}, {400, 650, 500, 920, 310, 720, 800, 640, 1010, 420},
                                           {300, 420, 360, 600, 200, 500, 560, 420, 700, 300}),
                            .viewMode = SalesViewMode::finance,
                            .selectedMetrics = {F::revenue, F::cost},
                            .allowedMetrics = QList<F>{F::revenue, F::profit, F::cost},
                            .onToggleMetric = [](F) {}});
            card.resize(1000, 540);
            card.show();
            QVERIFY(QTest::qWaitForWindowExposed(&card));
            // Waits until the opening animation has ended; a picture taken earlier could show
            // lines that are only partly drawn.
            QTRY_VERIFY(viewSettled(&card)); // the reveal
            const QImage img = card.grab().toImage();
            saveTestImage(img, dark ? "sales_chart_card_dark" : "sales_chart_card_light");
            // Both lines are drawn in their colours inside the plot.
            const QImage plot = card.chart()->grab().toImage();
            for (F m : {F::revenue, F::cost}) {
                const QColor c = metricGlow(&card, m).first();
                // Counts the pixels whose red, green and blue each lie less than 10 from the
                // line's colour; the condition adds 1 or 0. The margin allows for small shifts
                // from blending.
                int hits = 0;
                for (int y = 0; y < plot.height(); ++y)
                    for (int x = 0; x < plot.width(); ++x) {
                        const QColor p = plot.pixelColor(x, y);
                        hits += std::abs(p.red() - c.red()) < 10 && std::abs(p.green() - c.green()) < 10 &&
                                std::abs(p.blue() - c.blue()) < 10;
                    }
                // More than 50 matching pixels are asked for, so a few chance matches don't pass
                // for a line. On failure the message names the metric and its count.
                QVERIFY2(hits > 50, qPrintable(QStringLiteral("%1: %2").arg(label(m)).arg(hits)));
            }
        }
        // The loop ends with dark installed, so light is put back for whatever runs afterwards.
        TesmorMaterialTheme::install(false);
    }
};

// The cards are widgets and are shown and grabbed, so this needs the full QApplication that
// QTEST_MAIN creates.
QTEST_MAIN(TstSalesChartCard)
#include "tst_sales_chart_card.moc"
