/*
 * Renders each page to an image and draws it on its own page of a print device. printPages() sets
 * the A4 layout, starts the painter, then repeats one round per page: check for a stop, open a
 * page, paint the raster, place it, report. Failures end in a TesmorException, while a stop still
 * closes the document and returns the number of pages drawn so far.
 */
#include "naljepnice/utils/sheet_printing.h"

#include "core/api/api_exception.h"
#include "naljepnice/utils/sheet_geometry.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>

namespace naljepnice {

double labelPixelRatio(int pageCount)
{
    if (pageCount <= 6)
        return 3;
    if (pageCount <= 12)
        return 2.5;
    return 2;
}

QSize pageRasterSize(double ratio)
{
    // Rounded up so the raster holds the whole page: at ratio 2, 594.3 x 840.51 becomes 1189 x
    // 1682.
    return {int(std::ceil(kPageWidthPx * ratio)), int(std::ceil(kPageHeightPx * ratio))};
}

void forceA4FullPage(QPagedPaintDevice &device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point, QMarginsF(0, 0, 0, 0)));
}

int printPages(QPagedPaintDevice &device, int pageCount, double ratio,
               const std::function<void(QPainter &, int)> &paintPage, const std::function<void(int)> &pageDrawn,
               const CancelFlag &stop)
{
    if (pageCount <= 0)
        return 0;
    forceA4FullPage(device);
    QPainter out;
    if (!out.begin(&device))
        throw TesmorException(QStringLiteral("Pisač nije moguće pokrenuti."));
    // Without it the document writer stores page images as JPEG: grid lines
    // and small text would blur.
    out.setRenderHint(QPainter::LosslessImageRendering);
    out.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize size = pageRasterSize(ratio);
    int drawnPages = 0;
    for (int i = 0; i < pageCount; ++i) {
        // Asked before newPage(), so a stop adds no blank page after the drawn ones.
        if (isCancelled(stop))
            break;
        // begin() has already opened the first page.
        if (i > 0 && !device.newPage()) {
            out.end();
            throw TesmorException(QStringLiteral("Nova stranica ispisa nije uspjela."));
        }
        // One raster at a time: made, drawn on its page, released.
        QImage page(size, QImage::Format_ARGB32_Premultiplied);
        if (page.isNull()) {
            out.end();
            throw TesmorException(QStringLiteral("Nema dovoljno memorije za stranicu ispisa."));
        }
        page.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is drawn; the scale lets
            // paintPage work in page pixels at any ratio.
            QPainter p(&page);
            p.scale(ratio, ratio);
            paintPage(p, i);
        }
        // Fitted inside the page with its proportions kept, and centred.
        const QRectF target(0, 0, device.width(), device.height());
        QSizeF fitted = QSizeF(page.size()).scaled(target.size(), Qt::KeepAspectRatio);
        const QRectF placed(target.left() + (target.width() - fitted.width()) / 2,
                            target.top() + (target.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        out.drawImage(placed, page);
        drawnPages = i + 1;
        if (pageDrawn)
            pageDrawn(drawnPages);
    }
    // Finishing the document can still fail, so the count is returned only once end() succeeds.
    if (!out.end())
        throw TesmorException(QStringLiteral("Ispis nije dovršen."));
    return drawnPages;
}

} // namespace naljepnice
