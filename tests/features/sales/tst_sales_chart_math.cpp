// The retail charts' pure rules: y bounds and steps, axis and tooltip texts,
// the metrics on offer and drawn, bottom labels, the article summary and the
// quantity text. Expected values are worked by hand.
#include "core/sales/sale_models.h"
#include "core/sales/sales_chart_math.h"
#include "utils/hr_format.h"

#include <QTest>
#include <limits>

using namespace sales_chart;

// Qt Test runs a slot ending in _data first to fill a table, then runs the slot with the plain
// name once per row. The names and types given to addColumn must match the QFETCH lines, or the
// test fails at run time. Slots without a table check a few fixed cases directly.
class TstSalesChartMath : public QObject
{
    Q_OBJECT
private slots:
    void yBounds_data()
    {
        // A flat list is opened by a tenth of its value, or by 1 at zero, and 8 % of the span is
        // then added on both sides. The step comes from a quarter of that range, and the bounds
        // move outward to multiples of it: 0 and 1000 pad to -80 … 1080, which step 500 turns into
        // -500 and 1500.
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<double>("minY");
        QTest::addColumn<double>("maxY");
        QTest::addColumn<double>("step");
        // lo 0, hi 1000, pad 80: range 1160, x 290 -> 5 × 100.
        QTest::newRow("0 and 1000") << std::vector<double>{0, 1000} << -500.0 << 1500.0 << 500.0;
        // 4.5 … 5.5, pad 0.08: range 1.16, x 0.29 -> 5 × 0.1.
        QTest::newRow("single 5") << std::vector<double>{5} << 4.0 << 6.0 << 0.5;
        // -1 … 1, pad 0.16: range 2.32, x 0.58 -> 10 × 0.1.
        QTest::newRow("single 0") << std::vector<double>{0} << -2.0 << 2.0 << 1.0;
        // The span is zero however many equal points there are, so the result has to be that of
        // the single 0.
        QTest::newRow("all zero") << std::vector<double>{0, 0, 0} << -2.0 << 2.0 << 1.0;
        // 2 … 9, pad 0.56: range 8.12, x 2.03 -> 5.
        QTest::newRow("3, 7, 2, 9") << std::vector<double>{3, 7, 2, 9} << 0.0 << 10.0 << 5.0;
        // pad 40: range 580, x 145 -> 2 × 100.
        QTest::newRow("-200 and 300") << std::vector<double>{-200, 300} << -400.0 << 400.0 << 200.0;
        // 90 … 110, pad 1.6: range 23.2, x 5.8 -> 10.
        QTest::newRow("single 100") << std::vector<double>{100} << 80.0 << 120.0 << 10.0;
    }
    void yBounds()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(double, minY);
        QFETCH(double, maxY);
        QFETCH(double, step);
        const YBounds b = computeYBounds(values);
        QCOMPARE(b.step, step);
        // QCOMPARE lets doubles differ by a tiny relative amount, which leaves no room around 0:
        // the lower bound of the row "3, 7, 2, 9" must be exactly 0.
        QCOMPARE(b.minY, minY);
        QCOMPARE(b.maxY, maxY);
    }

    void niceStep_data()
    {
        // With x a quarter of the range, the step is the smallest 1, 2, 5 or 10 times a power of
        // ten that is not below x. A range of 0.116 gives x 0.029, or 2.9 × 0.01, and so 5 × 0.01.
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("step");
        // A range of zero or less offers no power of ten to start from, so the step falls back to
        // 1.
        QTest::newRow("zero") << 0.0 << 1.0;
        QTest::newRow("negative") << -8.0 << 1.0;
        QTest::newRow("x exactly 1") << 4.0 << 1.0;
        QTest::newRow("x 1.1") << 4.4 << 2.0;
        QTest::newRow("x exactly 2") << 8.0 << 2.0;
        QTest::newRow("x 5") << 20.0 << 5.0;
        // The step is rounded up, not to the nearest: 5.2 is closer to 5 but gets 10.
        QTest::newRow("x 5.2") << 20.8 << 10.0;
        QTest::newRow("x exactly 10") << 40.0 << 10.0;
        QTest::newRow("x 0.029") << 0.116 << 0.05;
        QTest::newRow("x 3 million") << 12e6 << 5e6;
    }
    void niceStep()
    {
        QFETCH(double, range);
        QFETCH(double, step);
        // The namespace must be written out, because inside the class the slot of the same name
        // hides the free function.
        QCOMPARE(sales_chart::niceStep(range), step);
    }

    void articleBounds_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<double>("minY");
        QTest::addColumn<double>("maxY");
        // -1 … 1 and 8 % of 2 around it; never rounded to a step.
        QTest::newRow("all zero") << std::vector<double>{0, 0} << -1.16 << 1.16;
        // 45 … 55 (a tenth of 50), 8 % of 10 around it.
        QTest::newRow("all 50") << std::vector<double>{50, 50, 50} << 44.2 << 55.8;
        // A list with a span of its own is not opened first: 8 % of 100 goes straight below 0 and
        // above 100.
        QTest::newRow("0 and 100") << std::vector<double>{0, 100} << -8.0 << 108.0;
        // Below 1 the flat line opens by 1: -1.5 … 0.5, 0.16 around it.
        QTest::newRow("single -0.5") << std::vector<double>{-0.5} << -1.66 << 0.66;
    }
    void articleBounds()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(double, minY);
        QFETCH(double, maxY);
        const YRange r = articleChartBounds(values);
        // The tolerance is absolute because bounds such as 44.2 have no exact binary form.
        // Seventeen digits in the message are enough to tell two neighbouring doubles apart.
        QVERIFY2(qAbs(r.minY - minY) < 1e-9, qPrintable(QString::number(r.minY, 'g', 17)));
        QVERIFY2(qAbs(r.maxY - maxY) < 1e-9, qPrintable(QString::number(r.maxY, 'g', 17)));
    }

    void axisTexts_data()
    {
        QTest::addColumn<QString>("kind"); // "money", "qty", "article"
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // From 1000 up, money is divided and kept to one decimal: 1234.5 / 1000 = 1.2345 gives
        // "1,2 tis.". A zero decimal is dropped, as in "1 tis.".
        QTest::newRow("money 1234.5") << "money" << 1234.5 << "1,2 tis.";
        QTest::newRow("money 2,500,000") << "money" << 2500000.0 << "2,5 mil.";
        QTest::newRow("money -1500") << "money" << -1500.0 << "-1,5 tis.";
        QTest::newRow("money 1000") << "money" << 1000.0 << "1 tis.";
        QTest::newRow("money 1,000,000") << "money" << 1000000.0 << "1 mil.";
        QTest::newRow("money 999") << "money" << 999.0 << "999";
        QTest::newRow("money 12.5 halves away") << "money" << 12.5 << "13";
        QTest::newRow("money -0.4 no minus zero") << "money" << -0.4 << "0";
        QTest::newRow("money 1250 halves away") << "money" << 1250.0 << "1,3 tis.";
        // Quantities are never shortened, only rounded to a whole number and grouped, so the point
        // in "1.235" marks thousands and is no decimal mark.
        QTest::newRow("qty 1234.5") << "qty" << 1234.5 << "1.235";
        QTest::newRow("qty 2,500,000") << "qty" << 2500000.0 << "2.500.000";
        QTest::newRow("qty -3") << "qty" << -3.0 << "-3";
        QTest::newRow("article 1500") << "article" << 1500.0 << "1,5 tis.";
        QTest::newRow("article 2,500,000") << "article" << 2500000.0 << "2,5 mil.";
        QTest::newRow("article -2000") << "article" << -2000.0 << "-2 tis.";
        QTest::newRow("article 999.4") << "article" << 999.4 << "999";
        QTest::newRow("article -1.16") << "article" << -1.16 << "-1";
    }
    void axisTexts()
    {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(QString, text);
        // A kind other than "article" or "qty" is formatted as money, so a misspelled kind in a
        // new row would test the finance rule unnoticed.
        const QString got = kind == "article" ? articleAxisValue(value)
                                              : formatAxisValue(value, kind == "qty" ? SalesViewMode::qty
                                                                                      : SalesViewMode::finance);
        QCOMPARE(got, text);
    }

    void tooltipValue()
    {
        QCOMPARE(formatTooltipValue(12.4, SalesViewMode::qty), QString("12 kom"));
        // The blank before the euro sign is a no-break space; an ordinary one would not compare
        // equal.
        QCOMPARE(formatTooltipValue(1234.5, SalesViewMode::finance), QString::fromUtf8("1.234,50\u00a0€"));
    }

    void metrics_data()
    {
        using F = FinanceMetric;
        using L = QList<F>;
        QTest::addColumn<SalesViewMode>("mode");
        QTest::addColumn<L>("selected");
        QTest::addColumn<std::optional<L>>("allowed");
        QTest::addColumn<L>("offered");
        QTest::addColumn<L>("drawn");
        const L all{F::revenue, F::profit, F::vat, F::base, F::cost};
        const L three{F::revenue, F::profit, F::cost};
        QTest::newRow("quantity view") << SalesViewMode::qty << L{F::cost} << std::optional<L>(three) << L{} << L{};
        QTest::newRow("no allowed list") << SalesViewMode::finance << L{F::vat} << std::optional<L>() << all
                                         << L{F::vat};
        // An empty allowed list means the same as none: all five metrics are on offer. With
        // nothing selected, revenue is drawn.
        QTest::newRow("empty allowed list") << SalesViewMode::finance << L{} << std::optional<L>(L{}) << all
                                            << L{F::revenue};
        QTest::newRow("selection order kept") << SalesViewMode::finance << L{F::cost, F::revenue}
                                              << std::optional<L>(three) << three << L{F::cost, F::revenue};
        QTest::newRow("not on offer dropped") << SalesViewMode::finance << L{F::vat, F::profit}
                                              << std::optional<L>(three) << three << L{F::profit};
        QTest::newRow("nothing on offer chosen") << SalesViewMode::finance << L{F::vat, F::base}
                                                 << std::optional<L>(three) << three << L{F::revenue};
        // Without revenue on offer the fallback is the first metric offered. The offer keeps the
        // order of the allowed list, cost before vat, and so cost is drawn.
        QTest::newRow("revenue not offered") << SalesViewMode::finance << L{}
                                             << std::optional<L>(L{F::cost, F::vat}) << L{F::cost, F::vat}
                                             << L{F::cost};
    }
    void metrics()
    {
        using L = QList<FinanceMetric>;
        QFETCH(SalesViewMode, mode);
        QFETCH(L, selected);
        QFETCH(std::optional<L>, allowed);
        QFETCH(L, offered);
        QFETCH(L, drawn);
        QCOMPARE(allowedMetrics(mode, allowed), offered);
        QCOMPARE(effectiveMetrics(mode, selected, allowed), drawn);
    }

    void bottomLabels()
    {
        QCOMPARE(bottomLabelInterval(30), 7.5);
        QCOMPARE(bottomLabelInterval(8), 2.0);
        // The interval is a quarter of the point count but at least 1: two points would give 0.5
        // and label the same day twice.
        QCOMPARE(bottomLabelInterval(2), 1.0);
        QCOMPARE(bottomLabelInterval(1), 1.0);
        QCOMPARE(bottomLabelInterval(0), 1.0);
        // 30 points, labels at 0, 7.5, 15, 22.5: 22.5 stands for day 23.
        QCOMPARE(labelIndex(7.5, 30), 8);
        QCOMPARE(labelIndex(22.5, 30), 23);
        QCOMPARE(labelIndex(-0.4, 30), 0);
        // Halves round away from zero, so -0.5 becomes -1 and lies outside, while -0.4 still
        // rounds to the first point. At the other end 29.5 becomes 30, one past the last index 29.
        // Both answer -1, no label.
        QCOMPARE(labelIndex(-0.5, 30), -1);
        QCOMPARE(labelIndex(29.5, 30), -1);
        QCOMPARE(dayLabel("2025-03-07"), QString("07.03"));
        // A date that is not in ISO form is shown as it came.
        QCOMPARE(dayLabel("7.3.2025"), QString("7.3.2025"));
    }

    void summary()
    {
        // Revenue is ten times the quantity, so its summary is the quantity's times ten; fields
        // not set here keep their defaults.
        auto day = [](double qty, std::optional<double> mpc) {
            ProductDailyPoint d;
            d.qty = qty;
            d.revenue = qty * 10;
            d.mpcUnit = mpc;
            return d;
        };
        const std::vector<ProductDailyPoint> days{day(1, 9.5), day(2, std::nullopt), day(6, 10.5)};
        // The fields are mean, least and greatest: (1 + 2 + 6) / 3 = 3, then 1 and 6. The extra
        // parentheses keep the macro from splitting its arguments at the commas in the braces.
        QCOMPARE(summarize(days, ProductChartMetric::qty), (MetricSummary{3, 1, 6}));
        QCOMPARE(summarize(days, ProductChartMetric::revenue), (MetricSummary{30, 10, 60}));
        // A day without a unit price counts as 0.
        QCOMPARE(summarize(days, ProductChartMetric::mpcUnit), (MetricSummary{20.0 / 3, 0, 10.5}));
        QCOMPARE(summarize(days, ProductChartMetric::costUnit), (MetricSummary{0, 0, 0}));
        // No days means no summary at all, which differs from the summary of zeros above.
        QVERIFY(!summarize({}, ProductChartMetric::qty));
    }

    void quantityText_data()
    {
        // At most three decimals are kept and trailing zeros go: 1.0006 becomes 1,001 and 24.8
        // stays 24,8.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped with a decimal") << 1234.5 << "1.234,5";
        QTest::newRow("millions") << 1000000.0 << "1.000.000";
        QTest::newRow("negative whole") << -2.0 << "-2";
        QTest::newRow("three decimals") << 0.125 << "0,125";
        QTest::newRow("fourth decimal rounds") << 1.0006 << "1,001";
        // The sign is judged after rounding, so a tiny negative value does not show as "-0".
        QTest::newRow("rounds to zero, no minus") << -0.0004 << "0";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("cable by the metre") << 24.8 << "24,8";
        QTest::newRow("a long cable") << 18005.25 << "18.005,25";
        QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << "0";
    }
    void quantityText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(tesmor::formatQtyHr(value), text);
    }
};

QTEST_GUILESS_MAIN(TstSalesChartMath)
#include "tst_sales_chart_math.moc"
