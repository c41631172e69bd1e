#pragma once
#include "features/daily_sales/widgets/reports/charts/period_chart.h"

// One stacked bar per day of the period: retail below, wholesale on top.
class SalesBarChart : public PeriodChart
{
    Q_OBJECT
public:
    explicit SalesBarChart(QWidget *parent = nullptr);

    QString emptyText() const override;
    QList<ChartTipLine> tooltipFor(int index) const override;
    QList<ChartAxisLabel> bottomAxisLabels() const override;
    double maxY() const;
    QRectF plotRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    int indexAt(const QPointF &pos) const override;
    QPointF tooltipAnchor(int index) const override;
};
