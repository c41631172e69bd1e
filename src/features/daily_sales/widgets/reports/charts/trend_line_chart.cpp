/*
 * Draws the day totals and the visitor counts of a period as two smooth, filled curves over one
 * value axis. The days come from m_stats.daily, and the geometry starts from plotRect(): xOf()
 * turns a day's index into x, maxY() sets the value at the top of the plot, and visToY() brings
 * visitors onto the sales scale. Painting, tooltip anchor and axis labels share these helpers, so
 * they line up. indexAt() goes the other way, from pointer to day.
 */
#include "features/daily_sales/widgets/reports/charts/trend_line_chart.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "utils/hr_format.h"
#include "features/daily_sales/widgets/reports/charts/chart_scale.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kTrendLeftReserve = 46;
constexpr double kTrendBottomReserve = 26;
// Sideways reach of the pointer around a day's point, in widget pixels; the height of the pointer
// does not count.
constexpr double kTouchDistance = 10;

// A smooth curve through the points (cardinal spline turned into cubic pieces).
QPainterPath smoothPath(const QList<QPointF> &pts)
{
    QPainterPath path;
    if (pts.isEmpty())
        return path;
    path.moveTo(pts.first());
    const double k = 0.35; // smoothness: control points at 35 % of the neighbour span
    for (int i = 0; i + 1 < pts.size(); ++i) {
        // At either end the missing neighbour is replaced by the segment's own point, which halves
        // the pull there. With x at 0, 100 and 200, the segment from 100 gets c1 at 100 + 200 *
        // 0.175 = 135 and c2 at 200 - 100 * 0.175 = 182.5.
        const QPointF p0 = i > 0 ? pts[i - 1] : pts[i];
        const QPointF p1 = pts[i];
        const QPointF p2 = pts[i + 1];
        const QPointF p3 = i + 2 < pts.size() ? pts[i + 2] : p2;
        const QPointF c1 = p1 + (p2 - p0) * (k / 2);
        const QPointF c2 = p2 - (p3 - p1) * (k / 2);
        path.cubicTo(c1, c2, p2);
    }
    return path;
}
} // namespace

TrendLineChart::TrendLineChart(QWidget *parent) : PeriodChart(parent) { setAnimationDuration(220, true); }

QString TrendLineChart::emptyText() const
{
    return m_stats.daily.isEmpty() ? QStringLiteral("Nema podataka") : QString();
}

double TrendLineChart::maxY() const
{
    double mx = 0;
    for (const DailyUi &d : m_stats.daily)
        mx = std::max(mx, d.total);
    // The 15 % on top keeps the best day off the upper edge: a best day of 2000 asks niceMaxY()
    // for 2300.
    return daily_charts::niceMaxY(mx * 1.15, 100);
}

double TrendLineChart::visToY(qint64 v) const
{
    double salesMax = 0;
    qint64 visMax = 0;
    for (const DailyUi &d : m_stats.daily) {
        salesMax = std::max(salesMax, d.total);
        visMax = std::max(visMax, d.visitors);
    }
    // With a best sales day of 2000 and at most 50 visitors, 25 visitors give 25 / 50 * 2000 =
    // 1000. No visitors at all gives 0 instead of a division by zero.
    return visMax > 0 ? double(v) / double(visMax) * salesMax : 0.0;
}

QRectF TrendLineChart::plotRect() const
{
    return QRectF(kTrendLeftReserve, 8, std::max(0.0, width() - kTrendLeftReserve - 8),
                  std::max(0.0, height() - kTrendBottomReserve - 8));
}

double TrendLineChart::xOf(int i) const
{
    // With five days, index 2 lies at 2 / 4 of the width. A single day has no span to divide by,
    // so it goes to the centre.
    const QRectF plot = plotRect();
    const int n = m_stats.daily.size();
    // A line chart spans the plot from the first day to the last.
    return n <= 1 ? plot.center().x() : plot.left() + plot.width() * i / (n - 1);
}

int TrendLineChart::indexAt(const QPointF &pos) const
{
    const int n = m_stats.daily.size();
    if (n == 0 || !rect().contains(pos.toPoint()))
        return -1;
    int best = -1;
    // The tiny extra lets a distance of exactly 10 still count despite rounding. Of two equally
    // near days the earlier one stays, because a later one must be strictly closer.
    double bestDist = kTouchDistance + 1e-9;
    for (int i = 0; i < n; ++i) {
        const double dist = std::abs(xOf(i) - pos.x());
        if (dist <= bestDist) {
            if (best < 0 || dist < bestDist)
                best = i;
            bestDist = std::min(bestDist, dist);
        }
    }
    return best;
}

QPointF TrendLineChart::tooltipAnchor(int index) const
{
    const QRectF plot = plotRect();
    const double my = maxY();
    // Uses the full value without progress(), so the anchor is at the sales point's final place
    // even while the curve is still growing.
    const double v = index >= 0 && index < m_stats.daily.size() ? m_stats.daily[index].total : 0;
    return {xOf(index), plot.bottom() - v / my * plot.height()};
}

QList<ChartAxisLabel> TrendLineChart::bottomAxisLabels() const
{
    QStringList texts;
    for (const DailyUi &d : m_stats.daily)
        texts << daily_charts::hrDayLabel(d.date);
    return placeAxisLabels(texts, [this](int i) { return xOf(i); }, plotRect().bottom() + 6,
                           daily_charts::dayLabelStep(int(texts.size())));
}

QList<ChartTipLine> TrendLineChart::tooltipFor(int index) const
{
    if (index < 0 || index >= m_stats.daily.size())
        return {};
    const DailyUi &d = m_stats.daily[index];
    return {
        {{daily_charts::hrFullDate(d.date), textColor(180), 600, 12}},
        {{tesmor::formatMoneyHrEur(d.total), TesmorTokens::profit(this), 700, 13}},
        {{QStringLiteral("Posjetitelji: "), textColor(160), 500, 12},
         {tesmor::formatIntHr(d.visitors), TesmorTokens::vat(this), 700, 12.5}},
    };
}

void TrendLineChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!emptyText().isEmpty()) {
        paintEmpty(p, emptyText());
        return;
    }
    const bool d = dark();
    const QRectF plot = plotRect();
    const double my = maxY();
    paintYAxis(p, plot, my, daily_charts::niceInterval(my), [](double v) { return daily_charts::shortMoney(v); });

    const int n = m_stats.daily.size();
    // Scales both curves' heights, so they rise from the base line: at 0.5 each point is at half
    // its final height.
    const double t = progress();
    QList<QPointF> sales, visitors;
    for (int i = 0; i < n; ++i) {
        const DailyUi &day = m_stats.daily[i];
        sales << QPointF(xOf(i), plot.bottom() - day.total * t / my * plot.height());
        visitors << QPointF(xOf(i), plot.bottom() - visToY(day.visitors) * t / my * plot.height());
    }
    auto drawLine = [&](const QList<QPointF> &pts, const QColor &c, int areaAlpha) {
        // The area is the same curve closed down to the base line. pts.first() and pts.last() need
        // at least one point, which the early return for an empty period ensures.
        const QPainterPath line = smoothPath(pts);
        QPainterPath area = line;
        area.lineTo(pts.last().x(), plot.bottom());
        area.lineTo(pts.first().x(), plot.bottom());
        area.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(tesmor::withAlpha(c, areaAlpha));
        p.drawPath(area);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(line);
    };
    drawLine(sales, TesmorTokens::profit(this), d ? 14 : 12);
    drawLine(visitors, TesmorTokens::vat(this), d ? 12 : 10);

    paintAxisLabels(p, bottomAxisLabels());
    // Drawn last so that the guide line and the tooltip lie over the curves.
    if (hoverIndex() >= 0) {
        const int i = hoverIndex();
        p.setPen(QPen(textColor(d ? 60 : 50), 1, Qt::DashLine));
        p.drawLine(QPointF(xOf(i), plot.top()), QPointF(xOf(i), plot.bottom()));
        paintTooltip(p, i, QRectF(rect()), true);
    }
}
