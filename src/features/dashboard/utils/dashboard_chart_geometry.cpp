/*
 * Works out where things go in a bar chart of week sales and a line chart of visitors, without
 * painting or keeping any state. Both follow the same path: a size gives the plot rectangle, the
 * series gives the top of the scale, and from these come the bars or points, the item under the
 * pointer and the tooltip's place. The last functions cut a line to a fraction of its length and
 * close the area below it, which lets a chart be drawn partly grown.
 */
#include "features/dashboard/utils/dashboard_chart_geometry.h"
#include "utils/hr_format.h"

#include "features/dashboard/utils/dashboard_format.h"
#include "utils/number_text.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace dashboard_chart {

namespace {

// The upper bound is applied last and so wins if the bounds cross, the reverse of clampLowWins.
double limit(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// The points of each contour of a path (curves taken by their control
// points: the charts draw polylines only).
QList<QList<QPointF>> contours(const QPainterPath &path)
{
    QList<QList<QPointF>> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // The check for an empty list covers a first element that is not a move, so back() has a
        // contour to return.
        if (e.isMoveTo() || out.isEmpty())
            out.push_back({});
        out.back().push_back(QPointF(e.x, e.y));
    }
    return out;
}

} // namespace

// Screen y grows downwards, so the maximum lies at the top. With top 12, height 200 and maxV 100,
// a value of 25 gives 12 + 0.75 * 200 = 162. maxV must not be 0; salesMax and visitorsMax return
// at least 1.
double yAt(const QRectF &plot, double v, double maxV) { return plot.top() + (1.0 - v / maxV) * plot.height(); }

// Text that cannot be read as a date is returned unchanged and becomes the label.
QString weekdayLabel(const QString &date)
{
    const std::optional<QDate> d = dashboard::isoDateOf(date);
    return d ? tesmor::weekdayShortHr(*d) : date;
}

QString dayMonthLabel(const QString &date)
{
    const std::optional<QDate> d = dashboard::isoDateOf(date);
    return d ? d->toString(QStringLiteral("dd.MM.")) : date;
}

// Up to seven days are all labelled; beyond that every second one, so ten days show indices 0, 2,
// 4, 6 and 8.
bool dayLabelled(int index, int count) { return count <= 7 || index % 2 == 0; }

// In a chart smaller than its tooltip hi falls below lo; the result is then lo, which keeps the
// tooltip's left or top edge in view. std::clamp does not allow such bounds.
double clampLowWins(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// ---- Week sales

QRectF salesPlotRect(const QSizeF &size)
{
    // Leaves 66 px on the left, 34 below and 12 on the other sides: 400 by 220 gives a plot of 322
    // by 174. The minimum of 1 keeps later divisions by width or height valid.
    return QRectF(66, 12, std::max(size.width() - 66 - 12, 1.0), std::max(size.height() - 12 - 34, 1.0));
}

double salesMax(const WeekSalesSeries &points)
{
    double m = 0;
    for (const WeekSalesPoint &p : points)
        m = std::max(m, p.total);
    return std::max(m, 1.0);
}

Slots salesSlots(const QRectF &plot, int count)
{
    Slots s;
    s.left = plot.left();
    // Seven days over 322 px get slots of 46 px and bars of 0.62 * 46 = 28.52 px.
    s.slot = plot.width() / std::max(count, 1);
    s.barWidth = limit(0.62 * s.slot, 18, 44);
    return s;
}

QString salesTick(double x) { return tesmor::formatShortHr(x); }

// Stacks vp on mp, scaling both by progress before stacking. With mp 60, vp 30, maxV 90 and
// progress 0.5 the parts are 30 and 15, so mp ends at a third of the height and the stack at half.
DayBars salesDayBars(const WeekSalesPoint &p, const QRectF &plot, const Slots &s, int index, double maxV,
                     double progress)
{
    DayBars b;
    const double m = limit(p.mp, 0, maxV) * progress;
    const double v = limit(p.vp, 0, maxV) * progress;
    const double sum = limit(m + v, 0, maxV);
    const double x0 = s.centre(index) - s.barWidth / 2;
    const double yM = yAt(plot, m, maxV);
    const double yS = yAt(plot, sum, maxV);
    if (m > 0) {
        b.mp = QRectF(QPointF(x0, yM), QPointF(x0 + s.barWidth, plot.bottom()));
        b.mpTopRadius = v > 0 ? 2 : 7;
    }
    if (v > 0)
        b.vp = QRectF(QPointF(x0, yS), QPointF(x0 + s.barWidth, yM));
    b.stack = QRectF(QPointF(x0, yS), QPointF(x0 + s.barWidth, plot.bottom()));
    return b;
}

// Tests against fully grown bars, clamped as in salesDayBars. Empty space above a bar is no hit,
// nor is a day whose sum is 0.
std::optional<int> salesHit(const WeekSalesSeries &points, const QSizeF &size, const QPointF &pos)
{
    const QRectF plot = salesPlotRect(size);
    const bool inside = pos.x() >= plot.left() && pos.x() < plot.right() && pos.y() >= plot.top() &&
                        pos.y() < plot.bottom();
    if (!inside || points.isEmpty())
        return std::nullopt;
    const double maxV = salesMax(points);
    const Slots s = salesSlots(plot, int(points.size()));
    for (int i = 0; i < points.size(); ++i) {
        const double sum = limit(limit(points[i].mp, 0, maxV) + limit(points[i].vp, 0, maxV), 0, maxV);
        const double cx = s.centre(i);
        if (sum > 0 && pos.x() >= cx - s.barWidth / 2 && pos.x() < cx + s.barWidth / 2 &&
            pos.y() >= yAt(plot, sum, maxV) && pos.y() < plot.bottom())
            return i;
    }
    return std::nullopt;
}

double salesTooltipLeft(int index, int count, const QSizeF &size)
{
    const Slots s = salesSlots(salesPlotRect(size), count);
    return clampLowWins(s.centre(index) - kSalesTipWidth / 2, 8, size.width() - kSalesTipWidth - 8);
}

double salesTooltipTop(const QRectF &plot, double pointerY, const QSizeF &size)
{
    // In the lower 45 percent of the plot the tooltip goes above the pointer, otherwise below it.
    const double y = pointerY > plot.top() + 0.55 * plot.height() ? pointerY - kSalesTipHeight - 10 : pointerY + 10;
    return clampLowWins(y, 8, size.height() - kSalesTipHeight - 8);
}

// ---- Visitors

QRectF visitorsPlotRect(const QSizeF &size)
{
    return QRectF(54, 12, std::max(size.width() - 54 - 12, 1.0), std::max(size.height() - 12 - 30, 1.0));
}

double visitorsMax(const VisitorsWeekSeries &points)
{
    double m = 0;
    // The total counts towards the scale although visitorsPath draws only the two shifts.
    for (const VisitorsWeekPoint &p : points)
        m = std::max({m, double(p.jutro), double(p.poslijepodne), double(p.total)});
    return std::max(m, 1.0);
}

double visitorsX(const QRectF &plot, int index, int count)
{
    // The points run from edge to edge, so count points have count - 1 gaps: of seven, index 3
    // lies at half the width. A single point sits at the left edge.
    return plot.left() + double(index) / std::max(count - 1, 1) * plot.width();
}

QString visitorsTick(double x) { return tesmor::formatShortHr(x); }

// Only x matters. With seven points, a pointer at 0.4 of the width gives 2.4 and so index 2. An
// empty series also returns 0, so callers must check for that before using the index.
int visitorsNearest(const QPointF &pos, const QRectF &plot, int count)
{
    if (count <= 1)
        return 0;
    const double f = limit((pos.x() - plot.left()) / plot.width(), 0, 1);
    const qint64 i = tesmor::roundHalfAway(f * (count - 1)).value_or(0);
    return int(std::clamp<qint64>(i, 0, count - 1));
}

double visitorsTooltipLeft(int index, int count, const QSizeF &size)
{
    const double x = visitorsX(visitorsPlotRect(size), index, count);
    return clampLowWins(x - kVisitorsTipWidth / 2, 8, size.width() - kVisitorsTipWidth - 8);
}

double visitorsTooltipTop(const QRectF &plot, double pointerY, const QSizeF &size)
{
    const double y =
        pointerY > plot.top() + 0.55 * plot.height() ? pointerY - kVisitorsTipHeight - 10 : pointerY + 10;
    return clampLowWins(y, 8, size.height() - kVisitorsTipHeight - 8);
}

QPainterPath visitorsPath(const VisitorsWeekSeries &points, Shift shift, const QRectF &plot, double maxV)
{
    QPainterPath path;
    for (int i = 0; i < points.size(); ++i) {
        const double raw = double(shift == Shift::morning ? points[i].jutro : points[i].poslijepodne);
        const QPointF pt(visitorsX(plot, i, int(points.size())), yAt(plot, limit(raw, 0, maxV), maxV));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    return path;
}

QPainterPath trimPath(const QPainterPath &path, double t)
{
    if (t >= 1)
        return path;
    if (t <= 0)
        return {};
    if (path.elementCount() == 0)
        return path;
    QPainterPath out;
    // Each contour is cut to the fraction t of its own length. Segments of 30 and 50 with t 0.5
    // leave 40: the first is kept whole and the second ends at 10 / 50 of its way.
    for (const QList<QPointF> &pts : contours(path)) {
        double length = 0;
        for (int i = 1; i < pts.size(); ++i)
            length += QLineF(pts[i - 1], pts[i]).length();
        double left = t * length;
        out.moveTo(pts.first());
        for (int i = 1; i < pts.size() && left > 0; ++i) {
            const QLineF seg(pts[i - 1], pts[i]);
            // A segment of zero length is taken here, so the division below never has a zero
            // divisor.
            if (seg.length() <= left) {
                out.lineTo(pts[i]);
                left -= seg.length();
            } else {
                out.lineTo(seg.pointAt(left / seg.length()));
                left = 0;
            }
        }
    }
    return out;
}

QPainterPath areaUnder(const QPainterPath &path, const QRectF &plot, double t)
{
    QPainterPath area = trimPath(path, t);
    if (area.elementCount() == 0)
        return {};
    const QPointF end = area.currentPosition();
    area.lineTo(end.x(), plot.bottom());
    // Assumes that the line starts at the plot's left edge, as visitorsPath does; closing the path
    // then draws a vertical side there.
    area.lineTo(plot.left(), plot.bottom());
    area.closeSubpath();
    return area;
}

} // namespace dashboard_chart
