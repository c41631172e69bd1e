#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "core/sales/sales_enums.h"
#include "app/widgets/analysis/metric_data.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

class TstSalesValueSets : public QObject
{
    Q_OBJECT
private slots:
    void textFormsAreCacheKeyParts()
    {
        // Cache keys written by earlier runs hold these texts: they must not drift.
        QCOMPARE(textForm(FinanceMetric::revenue), QStringLiteral("FinanceMetric.revenue"));
        QCOMPARE(textForm(SalesViewMode::finance), QStringLiteral("SalesViewMode.finance"));
        QCOMPARE(textForm(QuickRange::lastMonth), QStringLiteral("QuickRange.lastMonth"));
        QCOMPARE(textForm(ActiveRangeFilter::custom), QStringLiteral("ActiveRangeFilter.custom"));
        QCOMPARE(textForm(ProductChartMetric::costUnit), QStringLiteral("ProductChartMetric.costUnit"));
        QStringList labels;
        for (FinanceMetric m : kFinanceMetrics)
            labels << label(m) + u'/' + serverName(m);
        QCOMPARE(labels, (QStringList{"Prihod/revenue", "Zarada/profit", "PDV/vat", "Osnovica/base", "Nabava/cost"}));
        QStringList chart;
        for (ProductChartMetric m : kProductChartMetrics)
            chart << label(m);
        QCOMPARE(chart, (QStringList{"Količina", "Zarada", "Prihod", "Nabava", "Nabavna/jed", "MPC/jed"}));
    }

    void metricGlowFollowsTheTheme()
    {
        QWidget w;
        for (bool dark : {false, true}) {
            TesmorMaterialTheme::install(dark);
            const QList<QColor> glow = metricGlow(&w, FinanceMetric::profit);
            QCOMPARE(glow.size(), 2);
            QCOMPARE(glow[0], TesmorTokens::profit(&w));
            QCOMPARE(glow[1].rgb(), glow[0].rgb());
            QCOMPARE(glow[1].alpha(), 180);
        }
        QCOMPARE(metricGlow(&w, FinanceMetric::revenue)[0], TesmorTokens::shift1(&w));
    }
};

QTEST_MAIN(TstSalesValueSets)
#include "tst_sales_value_sets.moc"
