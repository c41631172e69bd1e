/*
 * Gives the painters a font sized in page pixels and the outline of a label cell.
 */
#include "naljepnice/utils/sheet_painting.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

namespace naljepnice {

QFont pageFont(QFont base, double px, int weight, const QPaintDevice *device)
{
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 72;
    // A point is 1/72 inch: 8 px at 96 dpi becomes 6 points. The floor of 0.01 keeps the size
    // above zero, as Qt requires.
    base.setPointSizeF(std::max(px, 0.01) * 72.0 / dpi);
    base.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    base.setHintingPreference(QFont::PreferNoHinting);
    return base;
}

void strokeCell(QPainter &canvas, const QRectF &cell, GridOption grid)
{
    if (grid == GridOption::noGrid)
        return;
    QPen pen(Qt::black, gridStrokeWidth(grid));
    pen.setJoinStyle(Qt::MiterJoin);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(cell);
}

} // namespace naljepnice
