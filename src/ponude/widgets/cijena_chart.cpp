/*
 * Draws two price curves that share one vertical scale and one accent colour. linePoints() maps
 * the prices to their final places inside plot(), and paintEvent() lifts those places from the
 * bottom edge by the progress of the base class's reveal, then joins them with smooth curves.
 * Nothing is cached, so a resize needs no extra step.
 */
#include "ponude/widgets/cijena_chart.h"

#include "app/theme/tesmor_tokens.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

using ponude::catalogue::PricePoint;

CijenaChart::CijenaChart(QList<PricePoint> points, QWidget *parent) : ReportChartBase(parent), m_points(std::move(points))
{
    setMinimumHeight(260);
    setAnimationDuration(150, false);
    restartReveal();
}

QRectF CijenaChart::plot() const { return QRectF(rect()).adjusted(12, 14, -12, -14); }

QList<QPointF> CijenaChart::linePoints(bool neto) const
{
    QList<QPointF> out;
    if (m_points.isEmpty())
        return out;
    // The range covers both prices of each point, so the two lines can be compared with each
    // other.
    double lo = m_points.first().neto, hi = m_points.first().nabavna;
    for (const PricePoint &p : m_points) {
        lo = std::min({lo, p.nabavna, p.neto});
        hi = std::max({hi, p.nabavna, p.neto});
    }
    // Equal prices would divide by zero below. With all at 10 the range becomes 9 to 11, and (10 -
    // 9) / 2 puts the line at half height.
    if (hi - lo < 1e-9) {
        hi += 1;
        lo -= 1;
    }
    const QRectF r = plot();
    const int n = int(m_points.size());
    for (const PricePoint &p : m_points) {
        // One point has no span to divide by and goes to the centre. With five points, position 2
        // lands at 2 / 4 of the width.
        const double x = n == 1 ? r.center().x() : r.left() + r.width() * p.x / (n - 1);
        const double v = neto ? p.neto : p.nabavna;
        out << QPointF(x, r.bottom() - (v - lo) / (hi - lo) * r.height());
    }
    return out;
}

void CijenaChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = TesmorTokens::accent(this);
    const double t = progress();
    const QRectF r = plot();
    for (bool neto : {false, true}) {
        const QList<QPointF> pts = linePoints(neto);
        if (pts.isEmpty())
            continue;
        // The line grows from the bottom as the reveal runs.
        auto at = [&](int i) { return QPointF(pts[i].x(), r.bottom() + (pts[i].y() - r.bottom()) * t); };
        QPainterPath path(at(0));
        // One price only: a level line across the plot, so it is seen.
        if (pts.size() == 1) {
            path = QPainterPath(QPointF(r.left(), at(0).y()));
            path.lineTo(QPointF(r.right(), at(0).y()));
        }
        for (int i = 1; i < pts.size(); ++i) {
            const QPointF a = at(i - 1), b = at(i);
            // Both control points sit halfway across at the heights of their own ends, so the
            // curve is level at each price and does not overshoot. From (0, 10) to (100, 50) they
            // are (50, 10) and (50, 50).
            const double dx = (b.x() - a.x()) / 2;
            path.cubicTo(QPointF(a.x() + dx, a.y()), QPointF(b.x() - dx, b.y()), b);
        }
        p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}
