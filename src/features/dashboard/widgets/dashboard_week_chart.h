#pragma once
#include "app/widgets/charts/report_chart_base.h"
#include "features/dashboard/widgets/dashboard_chart_tip.h"

#include <optional>

class DashboardChartLegend;

// What the dashboard's two week charts share: the pointed day and the
// pointer's position (set and cleared together), the pointer events that
// change them, the tooltip card beside the pointer and the legend in the
// top-right corner. A chart gives the day under a position, the tooltip of a
// day and its painting.
class DashboardWeekChart : public ReportChartBase
{
    Q_OBJECT
public:
    std::optional<QPointF> hoverPosition() const { return m_hoverPos; }
    // The tooltip card, or nullptr while none is shown.
    DashboardChartTip *tooltip() const;
    DashboardChartLegend *legend() const { return m_legend; }
    double revealProgress() const { return progress(); }

    // From a pointer position in a chart of `size`: the day there, or none.
    void _setHover(const QSizeF &size, const QPointF &pos);
    void clearHover();

protected:
    DashboardWeekChart(DashboardChartTip::Look tipLook, QWidget *parent);
    void setLegend(DashboardChartLegend *legend);

    virtual std::optional<int> dayAt(const QSizeF &size, const QPointF &pos) const = 0;
    // The tooltip of day `index` (within the series) and its card's top-left.
    struct Tip
    {
        DashboardChartTip::Content content;
        QPointF topLeft;
    };
    virtual std::optional<Tip> tipFor(int index, const QPointF &pointer) const = 0;
    virtual void paintChart(QPainter &p) const = 0;
    // Moves the legend and shows, moves or hides the tooltip.
    void placeOverlays();

    int indexAt(const QPointF &pos) const override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;

    void resetHoverPosition() { m_hoverPos.reset(); }

private:
    std::optional<QPointF> m_hoverPos;
    DashboardChartTip *m_tip;
    DashboardChartLegend *m_legend = nullptr;
    std::optional<quint64> m_pressedAt; // the press event's time stamp
};
