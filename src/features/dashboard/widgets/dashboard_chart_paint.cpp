/*
 * Draws the parts around and inside a chart's plot: grid, axes, titles, value labels, day names
 * and the outline of a bar. Callers pass the plot rectangle, texts and colours, and the positions
 * follow from these. Apart from verticalTitle, which restores the painter, the drawing functions
 * leave their pen and font or brush set, so a caller has to set its own afterwards.
 */
#include "features/dashboard/widgets/dashboard_chart_paint.h"

#include "app/widgets/tesmor_paint_util.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace dashboard_paint {

void gridAndAxes(QPainter &p, const QRectF &plot, const QColor &grid, const QColor &axis)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(grid, 1));
    // With top 12 and height 200 the lines lie at 12, 62, 112, 162 and 212. The axes come after
    // them, so the bottom axis covers the last line.
    for (int k = 0; k <= 4; ++k) {
        const double y = plot.top() + k / 4.0 * plot.height();
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    p.setPen(QPen(axis, 1));
    p.drawLine(plot.topLeft(), plot.bottomLeft());
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
}

void verticalTitle(QPainter &p, const QString &title, const QRectF &plot, const QColor &color)
{
    const QFont f = tesmor::ui::typeface(12, 600);
    const QFontMetricsF fm(f);
    const double w = fm.horizontalAdvance(title);
    p.save();
    // After the turn, the text's x runs up the screen and its y to the right: starting at -w/2
    // centres the title on the plot's middle, and y = 0 is 10 px from the left edge.
    p.translate(10, plot.center().y());
    p.rotate(-90);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRectF(-w / 2, 0, w + 1, fm.height()), Qt::AlignCenter, title);
    p.restore();
}

void yTicks(QPainter &p, const QRectF &plot, const QStringList &bottomMiddleTop, const QColor &color)
{
    const QFont f = tesmor::ui::typeface(11.5, 600);
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(color);
    const double ys[] = {plot.bottom(), plot.center().y(), plot.top()};
    // A list shorter than three leaves the upper lines without labels; further entries are
    // ignored.
    for (int i = 0; i < bottomMiddleTop.size() && i < 3; ++i) {
        const double w = fm.horizontalAdvance(bottomMiddleTop[i]);
        p.drawText(QRectF(plot.left() - 8 - w, ys[i] - fm.height() / 2, w + 1, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, bottomMiddleTop[i]);
    }
}

QPainterPath bar(const QRectF &r, double top, double bottom)
{
    // Half the shorter side is the limit at which two corners meet: a bar 28 wide and 6 high turns
    // a radius of 7 into 3. The rectangle must not have a negative size, as clamp needs its bounds
    // in order.
    const double most = std::min(r.width(), r.height()) / 2;
    top = std::clamp(top, 0.0, most);
    bottom = std::clamp(bottom, 0.0, most);
    QPainterPath path;
    path.moveTo(r.left(), r.top() + top);
    // Qt counts angles anticlockwise from three o'clock, so 180 with a sweep of -90 goes clockwise
    // from the left edge to the top. The other corners continue that way round; a radius of 0
    // leaves a square corner.
    path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.lineTo(r.right() - top, r.top());
    path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.closeSubpath();
    return path;
}

void dayLabels(QPainter &p, const QStringList &texts, const std::function<double(int)> &x, double top,
               const QColor &color)
{
    const QFont f = tesmor::ui::typeface(11.5, 600);
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(color);
    // One baseline for all days: the tallest letters (a caron) start at `top`.
    const double baseline = top - fm.tightBoundingRect(QStringLiteral("\u010CSPUN")).top();
    for (int i = 0; i < texts.size(); ++i) {
        if (texts[i].isEmpty())
            continue;
        // x gets the index in the full list, so days with a skipped label still keep their place.
        p.drawText(QPointF(x(i) - fm.horizontalAdvance(texts[i]) / 2, baseline), texts[i]);
    }
}

void rowTitle(QPainter &p, const QString &title, const QRectF &plot, double top, const QColor &color)
{
    const QFont f = tesmor::ui::typeface(12, 600);
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(color);
    // The glyph box's top is negative above the baseline: -9 puts the baseline at top + 9. It is
    // measured in this title's own font, slightly larger than that of the day names, so equal
    // `top` values align the letters' tops rather than the baselines.
    const double baseline = top - fm.tightBoundingRect(QStringLiteral("\u010CSPUN")).top();
    p.drawText(QPointF(plot.left() - 8 - fm.horizontalAdvance(title), baseline), title);
}

} // namespace dashboard_paint
