#pragma once
#include "features/daily_sales/widgets/reports/charts/period_chart.h"

#include <optional>

// The selected period beside the previous comparable one, segment by segment:
// a three-figure summary, a legend and grouped bars. The sales and the
// visitors twins differ only in the values, colours and formats they use.
class PeriodComparisonChartBase : public PeriodChart
{
    Q_OBJECT
public:
    explicit PeriodComparisonChartBase(bool visitors, QWidget *parent = nullptr);

    QString emptyText() const override;
    QList<ChartTipLine> tooltipFor(int index) const override;
    QList<ChartAxisLabel> bottomAxisLabels() const override;
    double maxY() const;
    double barWidth() const;
    // The summary's three texts: selected, previous, difference.
    QStringList summaryTexts() const;
    QColor differenceColor() const;
    QRectF plotRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    int indexAt(const QPointF &pos) const override;
    QPointF tooltipAnchor(int index) const override;

private:
    const QList<PeriodComparisonSegment> &segments() const;
    double current(const PeriodComparisonSegment &s) const;
    double previous(const PeriodComparisonSegment &s) const;
    QString valueText(double v) const;
    QString axisText(double v) const;
    QColor currentColor() const;
    QColor previousColor() const;

    bool m_visitors;
};
