#pragma once
#include "utils/cancel_flag.h"

#include <QSize>
#include <functional>

class QPagedPaintDevice;
class QPainter;

// Printing a maker's pages: every page is rendered to a raster of its own
// (the page area as the preview card shows it, transparent outside the
// rounded corners) and drawn, fitted and centred, on its own A4 page of the
// device the print dialog chose. Only one raster is held at a time.
namespace naljepnice {

// The shelf labels' pixel ratio by the number of pages: 3 up to 6 pages,
// 2.5 up to 12, 2 from 13 on (bigger prints use smaller rasters).
double labelPixelRatio(int pageCount);
// The declarations are always rendered at 5.
constexpr double kDeclarationPixelRatio = 5;

// ceil(594.3 x ratio) by ceil(840.51 x ratio) pixels.
QSize pageRasterSize(double ratio);

// Sets the device to A4 portrait with no margins (what the print dialog left
// there is overridden), then for each page renders `paintPage(painter, i)`
// at `ratio` and draws it losslessly (no JPEG) on page i. Runs on any
// thread: it touches nothing but the device and what `paintPage` reads.
// Throws TesmorException when the device cannot be painted on.
// `pageDrawn(n)`, when given, is called on the same thread after each page
// with the number of pages drawn so far. Once `stop` is set it draws no
// further page and ends the device with the pages drawn; answers how many
// pages were drawn (`pageCount` when it was not stopped).
int printPages(QPagedPaintDevice &device, int pageCount, double ratio,
               const std::function<void(QPainter &, int)> &paintPage, const std::function<void(int)> &pageDrawn = {},
               const CancelFlag &stop = {});

// Forces A4 portrait, the full page and zero margins on the device.
void forceA4FullPage(QPagedPaintDevice &device);

} // namespace naljepnice
