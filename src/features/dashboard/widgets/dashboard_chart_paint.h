#pragma once
// Painting steps both dashboard charts share.
#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QStringList>
#include <functional>

class QPainter;

namespace dashboard_paint {

// A press held this long counts as a long press: its release clears the day.
constexpr int kLongPressMs = 500;

// Five grid lines at quarter steps, then the left and bottom axes, 1 px.
void gridAndAxes(QPainter &p, const QRectF &plot, const QColor &grid, const QColor &axis);
// The title along the left edge, reading upwards, 10 px from the chart's edge.
void verticalTitle(QPainter &p, const QString &title, const QRectF &plot, const QColor &color);
// Labels of the bottom, middle and top lines, ending 8 px left of the plot.
void yTicks(QPainter &p, const QRectF &plot, const QStringList &bottomMiddleTop, const QColor &color);
// A bar with its own top and bottom corner radii (held within half its size).
QPainterPath bar(const QRectF &r, double top, double bottom);
// Day names centred on x(i), the top of their letters at `top`; empty texts
// are skipped. (Measured by the glyphs, not the font's line box, so that a
// title under them does not run into them.)
void dayLabels(QPainter &p, const QStringList &texts, const std::function<double(int)> &x, double top,
               const QColor &color);
// The title of the day names, left of the plot on their line (ending where
// the value labels end, the top of its letters at `top`): centred under the
// plot it stood under the middle day and read as part of its name.
void rowTitle(QPainter &p, const QString &title, const QRectF &plot, double top, const QColor &color);

} // namespace dashboard_paint
