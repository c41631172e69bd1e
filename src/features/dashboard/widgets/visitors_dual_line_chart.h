#pragma once
#include "features/dashboard/models/dashboard_models.h"
#include "features/dashboard/widgets/dashboard_week_chart.h"

// The line chart "Posjetitelji ovaj tjedan": morning ("Jutro") and afternoon
// ("Poslijepodne") visitors per day, each over a faint area. Any point of the
// plot selects the nearest day (guide line, two dots, tooltip); a new series
// is drawn out from the first day over 700 ms.
class VisitorsDualLineChart : public DashboardWeekChart
{
    Q_OBJECT
public:
    explicit VisitorsDualLineChart(QWidget *parent = nullptr);

    // A new series is drawn out again and the pointed day is dropped.
    void setPoints(const VisitorsWeekSeries &points);
    const VisitorsWeekSeries &points() const { return m_points; }

    QColor morningColor() const;
    QColor afternoonColor() const;

    QSize sizeHint() const override { return {600, 180}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

protected:
    std::optional<int> dayAt(const QSizeF &size, const QPointF &pos) const override;
    std::optional<Tip> tipFor(int index, const QPointF &pointer) const override;
    void paintChart(QPainter &p) const override;

private:
    VisitorsWeekSeries m_points;
    bool m_shownOnce = false; // a chart that starts with points shows its legend at once
};
