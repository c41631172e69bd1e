#pragma once
#include "features/dashboard/models/dashboard_models.h"
#include "features/dashboard/widgets/dashboard_week_chart.h"

#include <functional>

// The bar chart "Promet ovaj tjedan": per day the retail takings (MP) on the
// baseline and the wholesale (VP) stacked on them, on an axis up to the
// largest daily total. Pointing at a bar outlines it and shows the day's
// figures beside the pointer; a new series grows in over 650 ms.
class WeekSalesChart : public DashboardWeekChart
{
    Q_OBJECT
public:
    using MoneyFormat = std::function<QString(double)>;
    explicit WeekSalesChart(MoneyFormat moneyFormat, QWidget *parent = nullptr);

    // A new series grows in again; the pointed day stays until the pointer moves.
    void setPoints(const WeekSalesSeries &points);
    const WeekSalesSeries &points() const { return m_points; }

    QColor mpColor() const;
    QColor vpColor() const;

    QSize sizeHint() const override { return {600, 220}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

protected:
    std::optional<int> dayAt(const QSizeF &size, const QPointF &pos) const override;
    std::optional<Tip> tipFor(int index, const QPointF &pointer) const override;
    void paintChart(QPainter &p) const override;

private:
    MoneyFormat m_money;
    WeekSalesSeries m_points;
};
