/*
 * Tests each bottom label against the chart's rectangle and then against the labels after it, so a
 * pair is compared once. A failed QVERIFY2 returns from this helper only; the calling test goes on
 * with its next statement.
 */
#pragma once
// What every report chart must keep: its bottom labels whole inside it and apart.
#include "app/widgets/charts/report_chart_base.h"

#include <QTest>

inline void checkAxisLabels(const ReportChartBase &chart, const QString &where)
{
    const QList<ChartAxisLabel> labels = chart.bottomAxisLabels();
    for (int i = 0; i < labels.size(); ++i) {
        QVERIFY2(QRectF(chart.rect()).contains(labels[i].rect), qPrintable(where + QStringLiteral(": ") + labels[i].text));
        for (int j = i + 1; j < labels.size(); ++j)
            QVERIFY2(!labels[i].rect.intersects(labels[j].rect),
                     qPrintable(QStringLiteral("%1, %2: %3 and %4 overlap")
                                    .arg(where, QLatin1String(chart.metaObject()->className()), labels[i].text,
                                         labels[j].text)));
    }
}
