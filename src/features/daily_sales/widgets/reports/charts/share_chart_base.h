#pragma once
#include "features/daily_sales/widgets/reports/charts/period_chart.h"

// A share of the period in slices (a donut or a pie with a small hole) and a
// centred legend of chips under it. Touching it does nothing.
class ShareChartBase : public PeriodChart
{
    Q_OBJECT
public:
    struct Slice
    {
        QString legend;
        double value = 0;
        QColor color;
    };

    ShareChartBase(double holeRadius, double sliceRadius, QWidget *parent = nullptr);

    virtual QList<Slice> slices() const = 0;
    QString emptyText() const override;
    // Slice titles in slice order ("45%" or empty).
    QStringList sliceTitles() const;
    // Where the legend chips are drawn, in slice order.
    QList<QRectF> legendRects() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_hole;
    double m_radius;
};
