/*
 * Draws two visitor lines per week, with their areas, and answers the base class's questions about
 * which day is pointed at and what its tooltip says. setPoints() stores the series, drops the
 * pointed day and restarts the reveal, whose progress then decides how much of the lines and areas
 * paintChart() shows. Hit test, tooltip and painting all derive the plot rectangle from the
 * widget's size, so they agree on where a day lies.
 */
#include "features/dashboard/widgets/visitors_dual_line_chart.h"
#include "utils/hr_format.h"

#include "app/widgets/tesmor_paint_util.h"
#include "features/dashboard/utils/dashboard_chart_geometry.h"
#include "features/dashboard/widgets/dashboard_chart_legend.h"
#include "features/dashboard/widgets/dashboard_chart_paint.h"

#include <QPainter>
#include <algorithm>

namespace dc = dashboard_chart;
using namespace tesmor::ui;

VisitorsDualLineChart::VisitorsDualLineChart(QWidget *parent)
    : DashboardWeekChart({.width = dc::kVisitorsTipWidth, .shadowAlpha = 18, .totalAlpha = 235}, parent)
{
    setObjectName(QStringLiteral("VisitorsDualLineChart"));
    setAnimationDuration(700, true);
    // The legend receives callbacks instead of finished colours, so a colour is worked out for the
    // widget passed in at the time of the call. The backdrop callback captures this chart and
    // repaints it, so the legend must not outlive the chart.
    auto *legend = new DashboardChartLegend(
        {.firstLabel = QStringLiteral("Jutro"),
         .secondLabel = QStringLiteral("Posl."),
         .firstColor = [](const QWidget *w) { return tesmor::withAlpha(TesmorTokens::shift1(w), 230); },
         .secondColor = [](const QWidget *w) { return tesmor::withAlpha(TesmorTokens::shift2(w), 230); },
         .backdrop = [this](QPainter &p) { paintChart(p); }},
        this);
    // Stays hidden until setPoints() brings a series with points.
    legend->setShown(false, false);
    setLegend(legend);
}

QColor VisitorsDualLineChart::morningColor() const { return TesmorTokens::shift1(this); }
QColor VisitorsDualLineChart::afternoonColor() const { return TesmorTokens::shift2(this); }

void VisitorsDualLineChart::setPoints(const VisitorsWeekSeries &points)
{
    // Both flags are read before the members change; they decide below whether the legend's change
    // is animated.
    const bool hadPoints = !m_points.isEmpty();
    const bool first = !m_shownOnce;
    m_points = points;
    // The position is cleared along with the index that restartReveal() drops, as the two belong
    // together.
    resetHoverPosition();
    restartReveal(); // drops the pointed day too
    const bool hasPoints = !m_points.isEmpty();
    // Animated only when a later series switches between empty and filled. A first call with
    // points shows the legend at once, and replacing one filled series by another changes nothing
    // to animate.
    legend()->setShown(hasPoints, !first && hadPoints != hasPoints);
    m_shownOnce = true;
    placeOverlays();
}

std::optional<int> VisitorsDualLineChart::dayAt(const QSizeF &size, const QPointF &pos) const
{
    const QRectF plot = dc::visitorsPlotRect(size);
    // The right and bottom edges are outside, the left and top ones inside. Within the plot the
    // pointer need not touch a line.
    if (pos.x() < plot.left() || pos.x() >= plot.right() || pos.y() < plot.top() || pos.y() >= plot.bottom())
        return std::nullopt;
    return dc::visitorsNearest(pos, plot, int(m_points.size()));
}

std::optional<DashboardWeekChart::Tip> VisitorsDualLineChart::tipFor(int i, const QPointF &pointer) const
{
    // Guards the index, which is held by the base class and not tied to the length of the series.
    if (i < 0 || i >= m_points.size())
        return std::nullopt;
    const VisitorsWeekPoint &pt = m_points[i];
    const QRectF plot = dc::visitorsPlotRect(size());
    return Tip{{.day = dc::dayMonthLabel(pt.date),
                .first = {tesmor::withAlpha(morningColor(), 230), QStringLiteral("Jutro"), tesmor::formatIntHr(pt.jutro)},
                .second = {tesmor::withAlpha(afternoonColor(), 230), QStringLiteral("Poslijepodne"),
                           tesmor::formatIntHr(pt.poslijepodne)},
                .total = tesmor::formatIntHr(pt.total)},
               QPointF(dc::visitorsTooltipLeft(i, int(m_points.size()), size()),
                       dc::visitorsTooltipTop(plot, pointer.y(), size()))};
}

void VisitorsDualLineChart::paintChart(QPainter &p) const
{
    const int n = int(m_points.size());
    if (n == 0)
        return;
    const QRectF plot = dc::visitorsPlotRect(size());
    const double maxV = dc::visitorsMax(m_points);
    const QColor label = onSurface(this, 180);
    const QColor axis = onSurface(this, 140);
    dashboard_paint::gridAndAxes(p, plot, onSurface(this, 22), axis);
    dashboard_paint::verticalTitle(p, QStringLiteral("Posjetitelji"), plot, label);
    // For a maximum of 40 the three ticks stand for 0, 20 and 40.
    dashboard_paint::yTicks(p, plot, {QStringLiteral("0"), dc::visitorsTick(maxV / 2), dc::visitorsTick(maxV)},
                            label);

    const double t = progress();
    const QColor morning = morningColor(), afternoon = afternoonColor();
    // Both curves are built in full and cut by the progress afterwards, so their shape does not
    // change while they are drawn out.
    const QPainterPath am = dc::visitorsPath(m_points, dc::Shift::morning, plot, maxV);
    const QPainterPath pm = dc::visitorsPath(m_points, dc::Shift::afternoon, plot, maxV);
    // Both areas come before both lines, so that neither fill tints a line.
    p.setPen(Qt::NoPen);
    p.setBrush(tesmor::withAlpha(morning, 16));
    p.drawPath(dc::areaUnder(am, plot, t));
    p.setBrush(tesmor::withAlpha(afternoon, 14));
    p.drawPath(dc::areaUnder(pm, plot, t));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tesmor::withAlpha(morning, 235), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(dc::trimPath(am, t));
    p.setPen(QPen(tesmor::withAlpha(afternoon, 220), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(dc::trimPath(pm, t));

    const int h = hoverIndex();
    if (h >= 0 && h < n) {
        const double x = dc::visitorsX(plot, h, n);
        p.setPen(QPen(tesmor::withAlpha(axis, 110), 1));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(Qt::NoPen);
        auto dot = [&](qint64 v, const QColor &c) {
            p.setBrush(c);
            // The value is limited to the axis range, so -3 is placed as 0 and the dot cannot
            // leave the plot vertically.
            p.drawEllipse(QPointF(x, dc::yAt(plot, std::clamp(double(v), 0.0, maxV), maxV)), 4.4, 4.4);
        };
        dot(m_points[h].jutro, tesmor::withAlpha(morning, 245));
        dot(m_points[h].poslijepodne, tesmor::withAlpha(afternoon, 235));
    }
    // One entry per day, empty for a day without a label, so that position i in the list stays day
    // i for the x lookup.
    QStringList days;
    for (int i = 0; i < n; ++i)
        days << (dc::dayLabelled(i, n) ? dc::weekdayLabel(m_points[i].date) : QString());
    dashboard_paint::dayLabels(p, days, [&](int i) { return dc::visitorsX(plot, i, n); }, plot.bottom() + 6, label);
}
