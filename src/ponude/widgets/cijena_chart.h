#pragma once
#include "app/widgets/charts/report_chart_base.h"
#include "ponude/utils/catalogue_rules.h"

// The price history of one template: two curved lines over the rows'
// positions, the purchase price and the price after the discount, both in
// the accent colour, without grid, axis titles or border.
class CijenaChart : public ReportChartBase
{
    Q_OBJECT
public:
    explicit CijenaChart(QList<ponude::catalogue::PricePoint> points, QWidget *parent = nullptr);
    const QList<ponude::catalogue::PricePoint> &points() const { return m_points; }
    // The two lines' points in widget coordinates (tests).
    QList<QPointF> linePoints(bool neto) const;
    QSize sizeHint() const override { return {520, 260}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRectF plot() const;
    QList<ponude::catalogue::PricePoint> m_points;
};
