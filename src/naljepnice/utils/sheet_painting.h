#pragma once
#include "naljepnice/models/grid_options.h"

#include <QFont>
#include <QRectF>

class QPaintDevice;
class QPainter;

// What both painters draw alike.
namespace naljepnice {

// `base` at `px` page pixels (fractions kept) and `weight` (100..900) on
// `device`: a QFont's pixel size is whole, so the size goes in as points at
// the device's logical resolution. Unhinted, so that a page lays out alike
// in the preview and in a print raster.
QFont pageFont(QFont base, double px, int weight, const QPaintDevice *device);

// The grid line round one cell (nothing for noGrid).
void strokeCell(QPainter &canvas, const QRectF &cell, GridOption grid);

} // namespace naljepnice
