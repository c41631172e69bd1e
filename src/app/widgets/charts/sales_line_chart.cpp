/*
 * Paints one or more value series over a shared row of dates, with grid, labels, an optional area
 * fill and a hover tooltip. setData replaces the whole data object and restarts the reveal; each
 * paint then works out its geometry afresh from that object and the widget's size. plotRect is the
 * root: xOf and yOf map point indexes and values into it, and the grid, lines, labels and tooltip
 * anchor build on them. indexAt is the inverse of xOf, so the two must change together.
 */
#include "app/widgets/charts/sales_line_chart.h"

#include "app/theme/color_math.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "core/sales/sales_chart_math.h"
#include "core/sales/sales_table_logic.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

using tesmor::withAlpha;

namespace {
constexpr double kTop = 12;
constexpr double kRight = 12;

// A smooth curve through the points that never overshoots between two
// equal neighbours (monotone cubic pieces).
QPainterPath curve(const QList<QPointF> &pts)
{
    QPainterPath path;
    if (pts.isEmpty())
        return path;
    path.moveTo(pts.first());
    const int n = int(pts.size());
    if (n == 1)
        return path;
    // Tangents by the Fritsch–Carlson rule.
    QList<double> d(n - 1), m(n);
    for (int i = 0; i + 1 < n; ++i) {
        const double dx = pts[i + 1].x() - pts[i].x();
        d[i] = dx != 0 ? (pts[i + 1].y() - pts[i].y()) / dx : 0;
    }
    // An end point takes the slope of its one piece. An inner point gets 0 where the slopes around
    // it change sign or one is flat, so a peak or dip stays at the data point.
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (int i = 1; i + 1 < n; ++i)
        m[i] = d[i - 1] * d[i] <= 0 ? 0 : (d[i - 1] + d[i]) / 2;
    for (int i = 0; i + 1 < n; ++i) {
        // A level piece needs flat tangents at both ends, and d[i] is the divisor below.
        if (d[i] == 0) {
            m[i] = m[i + 1] = 0;
            continue;
        }
        const double a = m[i] / d[i], b = m[i + 1] / d[i];
        const double s = a * a + b * b;
        // Tangents too steep for their piece are shrunk together. Heights 0, 1, 10 at x steps of 1
        // have slopes 1 and 9 and tangents 1, 5, 9; the first piece gets a = 1, b = 5, s = 26, so
        // its tangents become about 0.59 and 2.94. The next piece starts from that 2.94.
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            m[i] = t * a * d[i];
            m[i + 1] = t * b * d[i];
        }
    }
    for (int i = 0; i + 1 < n; ++i) {
        // Control points a third of the way along the tangents give the Bezier piece the wanted
        // slope at each end.
        const double h = (pts[i + 1].x() - pts[i].x()) / 3;
        path.cubicTo(QPointF(pts[i].x() + h, pts[i].y() + m[i] * h),
                     QPointF(pts[i + 1].x() - h, pts[i + 1].y() - m[i + 1] * h), pts[i + 1]);
    }
    return path;
}

QPainterPath polyline(const QList<QPointF> &pts)
{
    QPainterPath path;
    if (pts.isEmpty())
        return path;
    path.moveTo(pts.first());
    for (int i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i]);
    return path;
}
} // namespace

SalesLineChart::SalesLineChart(QWidget *parent) : ReportChartBase(parent) { setAnimationDuration(150, false); }

void SalesLineChart::setData(SalesLineChartData data)
{
    m_data = std::move(data);
    restartReveal();
}

QString SalesLineChart::emptyText() const { return pointCount() == 0 ? m_data.emptyText : QString(); }

QRectF SalesLineChart::plotRect() const
{
    // At least 1 each way, so that indexAt never divides by a zero width.
    return QRectF(m_data.leftColumn, kTop, std::max(1.0, width() - m_data.leftColumn - kRight),
                  std::max(1.0, height() - kTop - m_data.bottomRow));
}

double SalesLineChart::xOf(double x) const
{
    // x may be a fraction, as grid lines can fall between points. Seven points in a plot 300 wide
    // lie 50 apart, whatever the gaps between their dates.
    const QRectF plot = plotRect();
    const int n = pointCount();
    // One point has the x range 0 … 0: it sits in the middle.
    return n <= 1 ? plot.center().x() : plot.left() + plot.width() * x / (n - 1);
}

double SalesLineChart::yOf(double v) const
{
    const QRectF plot = plotRect();
    const double span = m_data.maxY - m_data.minY;
    if (!(span > 0))
        return plot.center().y();
    return plot.bottom() - (v - m_data.minY) / span * plot.height();
}

QList<double> SalesLineChart::yTicks() const
{
    const double span = m_data.maxY - m_data.minY;
    if (!(span > 0))
        return {};
    // A given yStep counts from minY itself, otherwise ticks are multiples of the step: for minY
    // -30 and a step of 25, that is -30, -5, 20 against -25, 0, 25.
    const double step = m_data.yStep.value_or(sales_chart::niceStep(span * 4 / 5));
    QList<double> ticks;
    // From the first whole step at or above the bottom, up to the top.
    const double first = m_data.yStep ? m_data.minY : std::ceil(m_data.minY / step - 1e-9) * step;
    // The cap of 200 ends the loop even when the step is too small to move v. A value within
    // rounding of zero, or a negative zero, becomes plain 0 so that its label shows no stray
    // digits or sign.
    for (double v = first; v <= m_data.maxY + step * 1e-9 && ticks.size() < 200; v += step)
        ticks << (std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

QList<ChartAxisLabel> SalesLineChart::bottomAxisLabels() const
{
    const int n = pointCount();
    if (n == 0)
        return {};
    const double interval = sales_chart::bottomLabelInterval(n);
    QStringList texts;
    QList<double> xs;
    // paintEvent spaces its vertical lines by the same interval, so the two must change together.
    // An x for which labelIndex finds no point still adds an empty text, which keeps texts and xs
    // in step.
    for (int k = 0;; ++k) {
        const double x = k * interval;
        if (x > n - 1 + 1e-9)
            break;
        const int i = sales_chart::labelIndex(x, n);
        texts << (i >= 0 ? sales_chart::dayLabel(m_data.dates[i]) : QString());
        xs << x;
    }
    return placeAxisLabels(texts, [this, xs](int k) { return xOf(xs[k]); }, plotRect().bottom() + 5, 1);
}

int SalesLineChart::indexAt(const QPointF &pos) const
{
    const int n = pointCount();
    const QRectF plot = plotRect();
    if (n == 0 || pos.x() < plot.left() - 8 || pos.x() > plot.right() + 8 || pos.y() < 0 || pos.y() > height())
        return -1;
    if (n == 1)
        return 0;
    // 130 px into a plot 300 wide with seven points gives 2.6, so point 3. The clamp serves the 8
    // px margins, where dense points would round to an index outside the data.
    const double x = (pos.x() - plot.left()) / plot.width() * (n - 1);
    return std::clamp(int(std::round(x)), 0, n - 1);
}

QPointF SalesLineChart::tooltipAnchor(int index) const
{
    double top = m_data.maxY;
    // Without this flag maxY would beat every lower value: for -40 and -10 under a maxY of 20, the
    // tooltip must point at -10. maxY stays only when no series reaches the index.
    bool any = false;
    for (const SalesLineSeries &s : m_data.series)
        if (index >= 0 && index < int(s.values.size())) {
            top = any ? std::max(top, s.values[size_t(index)]) : s.values[size_t(index)];
            any = true;
        }
    return {xOf(index), yOf(top)};
}

QList<ChartTipLine> SalesLineChart::tooltipFor(int index) const
{
    if (index < 0 || index >= pointCount())
        return {};
    QList<ChartTipLine> lines;
    lines << ChartTipLine{{sales_table::hrDate(m_data.dates[index]), textColor(180), 600, 12}};
    for (const SalesLineSeries &s : m_data.series) {
        // A series may be shorter than the dates; it is left out and the date still shows.
        if (index >= int(s.values.size()))
            continue;
        const double v = s.values[size_t(index)];
        const QString value = m_data.tooltipValue ? m_data.tooltipValue(s, v) : QString::number(v);
        ChartTipLine line;
        if (!s.label.isEmpty())
            line << ChartTipSpan{s.label + QStringLiteral(": "), textColor(170), 500, 12};
        line << ChartTipSpan{value, s.color, 700, 12.5};
        lines << line;
    }
    return lines;
}

void SalesLineChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!emptyText().isEmpty()) {
        paintEmpty(p, emptyText());
        return;
    }
    const bool d = dark();
    const QRectF plot = plotRect();

    // Grid and left labels.
    p.setFont(TesmorMaterialTheme::font(11, 500));
    for (double v : yTicks()) {
        const double y = yOf(v);
        p.setPen(QPen(textColor(d ? 20 : 16), 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(textColor(d ? 170 : 160));
        const QString label = m_data.axisLabel ? m_data.axisLabel(v) : QString::number(v);
        p.drawText(QRectF(0, y - 9, plot.left() - 8, 18), Qt::AlignRight | Qt::AlignVCenter, label);
    }
    const QList<ChartAxisLabel> bottom = bottomAxisLabels();
    const int n = pointCount();
    if (n > 1) {
        const double interval = sales_chart::bottomLabelInterval(n);
        p.setPen(QPen(textColor(d ? 14 : 12), 1));
        for (int k = 0; k * interval <= n - 1 + 1e-9; ++k)
            p.drawLine(QPointF(xOf(k * interval), plot.top()), QPointF(xOf(k * interval), plot.bottom()));
    }
    if (m_data.zeroLine && m_data.minY < 0 && m_data.maxY > 0) {
        QPen dash(textColor(d ? 90 : 80), 1, Qt::CustomDashLine);
        dash.setDashPattern({6, 6});
        p.setPen(dash);
        p.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));
    }
    if (m_data.border) {
        p.setPen(QPen(textColor(d ? 34 : 28), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(plot);
    }

    // Lines rise from the bottom of the range as they are revealed.
    const double t = progress();
    // Zero when the range holds it, otherwise the end nearest to zero. In a range 20 to 80 the
    // base is 20, so a value of 80 is painted at 50 when t is 0.5. std::clamp needs minY not above
    // maxY.
    const double base = std::clamp(0.0, m_data.minY, m_data.maxY);
    p.save();
    // The 4 px of slack keep the 3 px line whole at the plot's edge. The clip must be lifted by
    // restore() before the bottom labels, which lie outside it.
    p.setClipRect(plot.adjusted(-4, -4, 4, 4));
    const bool single = m_data.series.size() == 1;
    for (const SalesLineSeries &s : m_data.series) {
        QList<QPointF> pts;
        for (int i = 0; i < int(s.values.size()) && i < n; ++i)
            pts << QPointF(xOf(i), yOf(base + (s.values[size_t(i)] - base) * t));
        if (pts.isEmpty())
            continue;
        const QPainterPath line = m_data.curved ? curve(pts) : polyline(pts);
        if (single && m_data.areaAlpha > 0) {
            QPainterPath area = line;
            area.lineTo(pts.last().x(), plot.bottom());
            area.lineTo(pts.first().x(), plot.bottom());
            area.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(s.color, m_data.areaAlpha));
            p.drawPath(area);
        }
        // drawPath would otherwise fill the open line with the area's brush.
        p.setBrush(Qt::NoBrush);
        // The glow (the line's colour at alpha 110, blurred about 10 px):
        // wide faint strokes under the line that add up towards its middle.
        for (const auto &[w, a] : {std::pair{21.0, 10}, std::pair{14.0, 18}, std::pair{8.0, 30}}) {
            p.setPen(QPen(withAlpha(s.color, a), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(line);
        }
        p.setPen(QPen(s.color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(line);
    }
    p.restore();

    paintAxisLabels(p, bottom);
    if (hoverIndex() >= 0) {
        const double x = xOf(hoverIndex());
        p.setPen(QPen(textColor(d ? 60 : 50), 1, Qt::DashLine));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        // The touched points, ringed in their line's colour.
        p.setBrush(TesmorTokens::surface(this));
        for (const SalesLineSeries &s : m_data.series)
            if (hoverIndex() < int(s.values.size())) {
                p.setPen(QPen(s.color, 2));
                p.drawEllipse(QPointF(x, yOf(s.values[size_t(hoverIndex())])), 4, 4);
            }
        // Painted last so that it covers the lines. The whole widget is its bounds, and a box too
        // tall for the room above the point stays at the top edge.
        paintTooltip(p, hoverIndex(), QRectF(rect()), true);
    }
}
