#pragma once
#include "features/daily_sales/widgets/reports/charts/period_chart.h"

// Day totals as a line and, on the same axis, the visitors scaled so that the
// busiest day's visitors reach the best sales day.
class TrendLineChart : public PeriodChart
{
    Q_OBJECT
public:
    explicit TrendLineChart(QWidget *parent = nullptr);

    QString emptyText() const override;
    QList<ChartTipLine> tooltipFor(int index) const override;
    QList<ChartAxisLabel> bottomAxisLabels() const override;
    double maxY() const;
    // The height a visitor count is drawn at.
    double visToY(qint64 v) const;
    QRectF plotRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    int indexAt(const QPointF &pos) const override;
    QPointF tooltipAnchor(int index) const override;

private:
    double xOf(int i) const;
};
