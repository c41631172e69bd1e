/*
 * Draws a week of takings as stacked bars and supplies the base class with the pointed day and its
 * tooltip. A new series restarts the reveal while keeping the pointed day, so the card beside a
 * resting pointer changes to the new figures. The reveal's progress drives both the bars' geometry
 * and their opacity. Bars, guide line and day labels share one set of slots, which keeps them
 * aligned.
 */
#include "features/dashboard/widgets/week_sales_chart.h"

#include "app/widgets/tesmor_paint_util.h"
#include "features/dashboard/utils/dashboard_chart_geometry.h"
#include "features/dashboard/widgets/dashboard_chart_legend.h"
#include "features/dashboard/widgets/dashboard_chart_paint.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace dc = dashboard_chart;
using namespace tesmor::ui;

// The format must hold a callable: tipFor() calls it for three figures, and an empty std::function
// throws when called.
WeekSalesChart::WeekSalesChart(MoneyFormat moneyFormat, QWidget *parent)
    : DashboardWeekChart({.width = dc::kSalesTipWidth, .shadowAlpha = 20, .totalAlpha = 230}, parent),
      m_money(std::move(moneyFormat))
{
    setObjectName(QStringLiteral("WeekSalesChart"));
    setAnimationDuration(650, true);
    setLegend(new DashboardChartLegend(
        {.firstLabel = QStringLiteral("MP"),
         .secondLabel = QStringLiteral("VP"),
         .firstColor = [](const QWidget *w) { return tesmor::withAlpha(scheme(w).secondary, 220); },
         .secondColor = [](const QWidget *w) { return tesmor::withAlpha(scheme(w).tertiary, 220); }},
        this));
}

QColor WeekSalesChart::mpColor() const { return scheme(this).secondary; }
QColor WeekSalesChart::vpColor() const { return scheme(this).tertiary; }

void WeekSalesChart::setPoints(const WeekSalesSeries &points)
{
    m_points = points;
    // The reveal starts over; the pointed day stays until the pointer moves.
    const int keep = hoverIndex();
    // Restarting drops the pointed day, so the index is read before this call and put back after
    // it.
    restartReveal();
    setHoverIndex(keep);
    // Refreshes the card with the new figures at the old pointer position. If the new series is
    // too short for the kept index, tipFor() gives nothing and the card is hidden.
    placeOverlays();
}

std::optional<int> WeekSalesChart::dayAt(const QSizeF &size, const QPointF &pos) const
{
    // The series goes into the hit test along with the size, so the answer can depend on the day's
    // figures.
    return dc::salesHit(m_points, size, pos);
}

std::optional<DashboardWeekChart::Tip> WeekSalesChart::tipFor(int i, const QPointF &pointer) const
{
    // An index carried over by setPoints() can lie past the end of a shorter series.
    if (i < 0 || i >= m_points.size())
        return std::nullopt;
    const WeekSalesPoint &pt = m_points[i];
    const QRectF plot = dc::salesPlotRect(size());
    return Tip{{.day = dc::dayMonthLabel(pt.date),
                .first = {tesmor::withAlpha(mpColor(), 220), QStringLiteral("MP"), m_money(pt.mp)},
                .second = {tesmor::withAlpha(vpColor(), 210), QStringLiteral("VP"), m_money(pt.vp)},
                .total = m_money(pt.total)},
               QPointF(dc::salesTooltipLeft(i, int(m_points.size()), size()),
                       dc::salesTooltipTop(plot, pointer.y(), size()))};
}

void WeekSalesChart::paintChart(QPainter &p) const
{
    const int n = int(m_points.size());
    if (n == 0)
        return;
    const QRectF plot = dc::salesPlotRect(size());
    const double maxV = dc::salesMax(m_points);
    const QColor label = onSurface(this, 180);
    const QColor axis = onSurface(this, 140);
    dashboard_paint::gridAndAxes(p, plot, onSurface(this, 22), axis);
    dashboard_paint::verticalTitle(p, QStringLiteral("Promet"), plot, label);
    dashboard_paint::yTicks(p, plot, {QStringLiteral("0"), dc::salesTick(maxV / 2), dc::salesTick(maxV)}, label);

    const double t = progress();
    // The bars fade in as they grow: at progress 0.5 this alpha is 110 of 220. The clamp keeps it
    // in range should the progress leave 0 to 1.
    const QColor mpPaint = tesmor::withAlpha(mpColor(), int(std::clamp(std::round(220 * t), 0.0, 220.0)));
    const QColor vpPaint = tesmor::withAlpha(vpColor(), int(std::clamp(std::round(200 * t), 0.0, 200.0)));
    const dc::Slots daySlots = dc::salesSlots(plot, n);
    for (int i = 0; i < n; ++i) {
        const dc::DayBars b = dc::salesDayBars(m_points[i], plot, daySlots, i, maxV, t);
        // Set anew for each day, because the outline of a pointed day leaves its own pen behind.
        p.setPen(Qt::NoPen);
        // A day may lack either part, and then nothing is drawn for it.
        if (b.mp) {
            p.setBrush(mpPaint);
            p.drawPath(dashboard_paint::bar(*b.mp, b.mpTopRadius, b.mpBottomRadius));
        }
        if (b.vp) {
            p.setBrush(vpPaint);
            p.drawPath(dashboard_paint::bar(*b.vp, b.vpTopRadius, b.vpBottomRadius));
        }
        // Drawn after the day's own bars so that the outline and guide line lie on top of them.
        // The outline takes the whole stack, not its two parts separately.
        if (i == hoverIndex()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(tesmor::withAlpha(axis, 150), 1));
            p.drawPath(dashboard_paint::bar(b.stack, 7, 7));
            p.setPen(QPen(tesmor::withAlpha(axis, 110), 1));
            p.drawLine(QPointF(daySlots.centre(i), plot.top()), QPointF(daySlots.centre(i), plot.bottom()));
        }
    }
    // Unlabelled days keep an empty entry, so list positions match slot numbers.
    QStringList days;
    for (int i = 0; i < n; ++i)
        days << (dc::dayLabelled(i, n) ? dc::weekdayLabel(m_points[i].date) : QString());
    dashboard_paint::dayLabels(p, days, [&](int i) { return daySlots.centre(i); }, plot.bottom() + 8, label);
    dashboard_paint::rowTitle(p, QStringLiteral("Dani"), plot, plot.bottom() + 8, label);
}
