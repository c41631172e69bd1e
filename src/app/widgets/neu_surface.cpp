/*
 * Renders soft-shadow surfaces and keeps the results in QPixmapCache, then wraps them in a widget
 * that can animate between styles. NeuPaint::surface() looks up a finished picture by key and on a
 * miss composes shadows, face and border into a new one; surfacePart() composes just the visible
 * piece of a huge face. Shadows are alpha masks that are filled, blurred and then coloured.
 * NeuSurface holds a start, a target and a current style: the target sets the layout margins,
 * while the current one is painted. Sizes are logical pixels up to the masks, where the device
 * pixel ratio is applied.
 */
#include "app/widgets/neu_surface.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_tokens.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <optional>

using tesmor::argb;
using tesmor::over;
using tesmor::withAlpha;

namespace {
// Shadow geometry per unit of depth: offset of each shadow and blur radius.
constexpr double kOffsetPerDepth = 0.5;
// Multiplied by the device pixel ratio where it is used, because the blur runs on device pixels.
constexpr double kBlurPerDepth = 0.5;

struct ShadowColors
{
    QColor light, dark;
};

// Folds the intensity into the alpha of both colours, so later steps and cache keys need no
// separate intensity. The dark shadow gets a tenth more: at 0.5 an opaque light colour has alpha
// 0.5 and an opaque dark one 0.55, capped at 1.
ShadowColors shadowColors(const NeuStyle &s, bool dark)
{
    ShadowColors c;
    c.light = s.shadowLightColor.value_or(argb(dark ? 0xFF2A3A63 : 0xFFFFFFFF));
    c.dark = s.shadowDarkColor.value_or(argb(dark ? 0xFF05070D : 0xFFB8C3D6));
    const double i = std::clamp(s.intensity, 0.0, 1.0);
    c.light.setAlphaF(float(c.light.alphaF() * i));
    c.dark.setAlphaF(float(c.dark.alphaF() * std::min(1.0, i * 1.1)));
    return c;
}

// Depth steps of a quarter pixel keep animations from flooding the cache.
double quantize(double v) { return std::round(v * 4.0) / 4.0; }

void boxBlurLine(uchar *data, int count, int stride, int r, std::vector<int> &tmp)
{
    if (count <= 0)
        return;
    // The line is written in place, so the sums must read from a copy; otherwise samples already
    // blurred would enter the window again.
    tmp.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        tmp[size_t(i)] = data[i * stride];
    const int w = 2 * r + 1;
    int sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += tmp[size_t(std::clamp(i, 0, count - 1))];
    for (int i = 0; i < count; ++i) {
        data[i * stride] = uchar(sum / w);
        const int add = std::min(i + r + 1, count - 1);
        const int sub = std::max(i - r, 0);
        sum += tmp[size_t(add)] - tmp[size_t(sub)];
    }
}

QImage colorize(const QImage &alphaMask, const QColor &color)
{
    QImage out(alphaMask.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb c = color.rgba();
    const int a = qAlpha(c);
    for (int y = 0; y < out.height(); ++y) {
        const uchar *src = alphaMask.constScanLine(y);
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Scales the colour's alpha by the mask: 128 under a colour of alpha 200 gives 100.
            // The pixel is premultiplied afterwards to match the output format.
            const int m = src[x] * a / 255;
            dst[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), m));
        }
    }
    return out;
}

// The kind keeps outer shadows, inner shadows and finished surfaces apart under one scheme. Depth
// is keyed in quarter steps, so 4.05 and 4.1 share an entry. Intensity has no field of its own
// because it is already in the alpha of both shadow colours.
QString styleKey(const char *kind, QSizeF size, const NeuStyle &s, const ShadowColors &c, qreal dpr)
{
    return QStringLiteral("neu|%1|%2x%3|%4,%5,%6,%7|%8|%9|%10|%11")
        .arg(QLatin1String(kind))
        .arg(size.width())
        .arg(size.height())
        .arg(s.corners.topLeft)
        .arg(s.corners.topRight)
        .arg(s.corners.bottomRight)
        .arg(s.corners.bottomLeft)
        .arg(quantize(s.depth))
        .arg(c.light.rgba(), 0, 16)
        .arg(c.dark.rgba(), 0, 16)
        .arg(dpr);
}

// Outer shadows of a raised face, drawn into an image that extends `e`
// beyond the face on every side.
QPixmap raisedShadows(QSizeF face, const NeuStyle &s, const ShadowColors &c, qreal dpr)
{
    const QString key = styleKey("r", face, s, c, dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    // Uses the same rounded depth as the key, so that what is stored doesn't depend on which
    // nearby depth came first. Depth 4 gives an offset of 2, an extent of 6 and a blur radius of 2
    // device pixels, or 4 at a ratio of 2.
    const double d = quantize(std::abs(s.depth));
    const int e = NeuPaint::shadowExtent(d);
    const double off = d * kOffsetPerDepth;
    const int radius = std::max(1, int(std::lround(d * kBlurPerDepth * dpr)));
    const QSize full = (QSizeF(face.width() + 2 * e, face.height() + 2 * e) * dpr).toSize();
    QImage out(full, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter op(&out);
    // Dark goes first, towards the bottom right, and light second, towards the top left, so the
    // light one lies on top where they overlap.
    for (int pass = 0; pass < 2; ++pass) {
        const bool darkPass = pass == 0;
        const QColor col = darkPass ? c.dark : c.light;
        if (col.alpha() == 0)
            continue;
        QImage mask(full, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::Antialiasing);
            mp.scale(dpr, dpr);
            const double o = darkPass ? off : -off;
            mp.fillPath(NeuPaint::shapePath(QRectF(e + o, e + o, face.width(), face.height()), s.corners),
                        QColor(0, 0, 0, 255));
        }
        NeuPaint::blur(mask, radius);
        op.drawImage(0, 0, colorize(mask, col));
    }
    op.end();
    // Set only after painting. Until then the image and its masks are both plain device pixels,
    // and the two passes line up one to one.
    out.setDevicePixelRatio(dpr);
    pm = QPixmap::fromImage(out);
    QPixmapCache::insert(key, pm);
    return pm;
}

// Inner shadows of a sunk face, clipped to the face.
QPixmap insetShadows(QSizeF face, const NeuStyle &s, const ShadowColors &c, qreal dpr)
{
    const QString key = styleKey("i", face, s, c, dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    const double d = quantize(std::abs(s.depth));
    const double off = d * kOffsetPerDepth;
    const int radius = std::max(1, int(std::lround(d * kBlurPerDepth * dpr)));
    const QSize full = (face * dpr).toSize();
    QImage out(full, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter op(&out);
    const QPainterPath shape = NeuPaint::shapePath(QRectF(QPointF(0, 0), face), s.corners);
    for (int pass = 0; pass < 2; ++pass) {
        const bool darkPass = pass == 0;
        const QColor col = darkPass ? c.dark : c.light;
        if (col.alpha() == 0)
            continue;
        QImage mask(full, QImage::Format_Alpha8);
        // The inverse of the outer shadow: the mask starts full and the shifted face is cut out of
        // it. At depth -4 the shift of 2 leaves a band 2 px wide along two sides, and the blur
        // spreads it inwards.
        mask.fill(255);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::Antialiasing);
            mp.scale(dpr, dpr);
            mp.setCompositionMode(QPainter::CompositionMode_Clear);
            // The dark shadow falls from the top-left edge, the light one
            // from the bottom-right edge.
            const double o = darkPass ? off : -off;
            mp.fillPath(shape.translated(o, o), Qt::black);
        }
        NeuPaint::blur(mask, radius);
        op.drawImage(0, 0, colorize(mask, col));
    }
    // Keep only what falls on the face.
    QImage clip(full, QImage::Format_ARGB32_Premultiplied);
    clip.fill(Qt::transparent);
    {
        QPainter cp(&clip);
        cp.setRenderHint(QPainter::Antialiasing);
        cp.scale(dpr, dpr);
        cp.fillPath(shape, Qt::black);
    }
    // DestinationIn multiplies what is already painted by the alpha of the clip image, so the
    // rounded corners stay antialiased, where a path clip could leave them jagged.
    op.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    op.drawImage(0, 0, clip);
    op.end();
    out.setDevicePixelRatio(dpr);
    pm = QPixmap::fromImage(out);
    QPixmapCache::insert(key, pm);
    return pm;
}

// Three box passes in each direction come close to a Gaussian. The radius is in device pixels. An
// image that is neither Alpha8 nor premultiplied ARGB is converted, so the caller's image may come
// back in another format; premultiplied channels can be averaged separately without transparent
// pixels tinting their neighbours.
void blur_(QImage &img, int radius)
{
    if (radius <= 0 || img.isNull())
        return;
    const bool alpha8 = img.format() == QImage::Format_Alpha8;
    if (!alpha8 && img.format() != QImage::Format_ARGB32_Premultiplied)
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int channels = alpha8 ? 1 : 4;
    const int w = img.width(), h = img.height();
    const int bpl = int(img.bytesPerLine());
    uchar *bits = img.bits();
    std::vector<int> tmp;
    for (int pass = 0; pass < 3; ++pass) {
        // Along a row the samples of one channel lie `channels` bytes apart; down a column they
        // lie a full scan line apart, padding included.
        for (int y = 0; y < h; ++y)
            for (int ch = 0; ch < channels; ++ch)
                boxBlurLine(bits + y * bpl + ch, w, channels, radius, tmp);
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < channels; ++ch)
                boxBlurLine(bits + x * channels + ch, h, bpl, radius, tmp);
    }
}


struct CacheSizer
{
    // The limit is counted in kilobytes, so this asks for at least 64 MB. It is raised but not
    // lowered, which respects a larger limit set elsewhere.
    CacheSizer() { QPixmapCache::setCacheLimit(std::max(QPixmapCache::cacheLimit(), 64 * 1024)); }
};
} // namespace

namespace NeuPaint {
// Rounded up to whole pixels and blind to the sign. Depth 4 gives 2 + 4 = 6. Layout margins and
// shadow images both rely on this value, so they have to change together.
int shadowExtent(double depth)
{
    const double d = std::abs(depth);
    if (d <= 0)
        return 0;
    // Offset plus two blur radii: what lies beyond is below 3 % strength.
    return int(std::ceil(d * kOffsetPerDepth + 2.0 * d * kBlurPerDepth));
}

QPainterPath shapePath(const QRectF &r, const NeuCorners &c)
{
    QPainterPath path;
    // A radius can't exceed half the shorter side: a corner of 50 on a 100 by 40 face is drawn as
    // 20, which makes a pill.
    const double maxR = std::min(r.width(), r.height()) / 2.0;
    const double tl = std::clamp(c.topLeft, 0.0, maxR), tr = std::clamp(c.topRight, 0.0, maxR);
    const double br = std::clamp(c.bottomRight, 0.0, maxR), bl = std::clamp(c.bottomLeft, 0.0, maxR);
    if (tl == tr && tl == br && tl == bl) {
        path.addRoundedRect(r, tl, tl);
        return path;
    }
    // Unequal corners are traced clockwise from the top edge. The negative sweeps are clockwise in
    // Qt's arc angles, and a zero radius skips its arc and leaves a square corner.
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void blur(QImage &img, int radius) { blur_(img, radius); }

// Room needed on each side, before any offset. A blur of 10 gives 2 * 6.2735, rounded up to 13; a
// spread of 2 raises that to 15. A negative spread counts as 0 here.
int boxShadowExtent(double blur, double spread)
{
    if (blur <= 0)
        return int(std::ceil(std::max(0.0, spread)));
    const double sigma = blur * 0.57735 + 0.5;
    return int(std::ceil(2.0 * sigma + std::max(0.0, spread)));
}

void boxShadow(QPainter &p, const QRectF &face, const NeuCorners &c, const QColor &color, QPointF offset,
               double blur, double spread)
{
    if (color.alpha() == 0 || face.isEmpty())
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const QRectF shape = face.adjusted(-spread, -spread, spread, spread);
    // Spread is passed as 0 because `shape` has already grown by it; adding it here would count it
    // twice.
    const int e = boxShadowExtent(blur, 0);
    // The offset is left out of the key on purpose: it only moves the finished pixmap, so shadows
    // that differ in nothing else share one entry.
    const QString key = QStringLiteral("box|%1x%2|%3,%4,%5,%6|%7|%8|%9")
                            .arg(shape.width())
                            .arg(shape.height())
                            .arg(c.topLeft)
                            .arg(c.topRight)
                            .arg(c.bottomRight)
                            .arg(c.bottomLeft)
                            .arg(color.rgba(), 0, 16)
                            .arg(blur)
                            .arg(dpr);
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        const QSize full = (QSizeF(shape.width() + 2 * e, shape.height() + 2 * e) * dpr).toSize();
        QImage mask(full, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::Antialiasing);
            mp.scale(dpr, dpr);
            NeuCorners cc = c;
            // Corners grow with the spread, so the outline stays parallel to the face. Radii that
            // a negative spread takes below 0 are clamped in shapePath().
            cc.topLeft += spread;
            cc.topRight += spread;
            cc.bottomRight += spread;
            cc.bottomLeft += spread;
            mp.fillPath(shapePath(QRectF(e, e, shape.width(), shape.height()), cc), QColor(0, 0, 0, 255));
        }
        // Must use the same formula as boxShadowExtent(), or the blur would run past the image's
        // edge or leave unused space around it.
        if (blur > 0)
            blur_(mask, std::max(1, int(std::lround((blur * 0.57735 + 0.5) * dpr))));
        QImage out = colorize(mask, color);
        out.setDevicePixelRatio(dpr);
        pm = QPixmap::fromImage(out);
        QPixmapCache::insert(key, pm);
    }
    p.drawPixmap(QPointF(shape.x() - e + offset.x(), shape.y() - e + offset.y()), pm);
}

namespace {
// Draws the whole surface (outer shadows, face, inner shadows, border) with
// the face at `snapped`.
void paintSurfaceUncached(QPainter &p, const QRectF &snapped, const NeuStyle &s, bool dark, const ShadowColors &sc,
                          qreal dpr, std::optional<QRectF> gradientFace = std::nullopt)
{
    const QPainterPath shape = shapePath(snapped, s.corners);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The order matters: the face covers the middle of the outer shadows, and the inner shadows
    // and the border need the face beneath them.
    if (s.depth > 0) {
        const int e = shadowExtent(quantize(s.depth));
        p.drawPixmap(QPointF(snapped.x() - e, snapped.y() - e), raisedShadows(snapped.size(), s, sc, dpr));
    }
    if (s.shape == NeuShape::flat || s.surfaceIntensity <= 0) {
        p.fillPath(shape, s.color);
    } else {
        // Strength of the gradient's ends. At 0.25 the lit end is mixed with alpha 30 and the
        // shaded end with 22. A fully transparent light shadow colour falls back to white, so the
        // lit end remains visible.
        const double si = std::clamp(s.surfaceIntensity, 0.0, 1.0);
        const QColor lit = over(withAlpha(sc.light.alpha() ? sc.light : argb(0xFFFFFFFF), int(120 * si)), s.color);
        const QColor shade = over(withAlpha(argb(dark ? 0xFF000000 : 0xFF8090A8), int(90 * si)), s.color);
        // When only a part is painted, the gradient still runs across the whole face; otherwise
        // each part would restart it and the tones would shift while scrolling.
        const QRectF across = gradientFace.value_or(snapped);
        QLinearGradient g(across.topLeft(), across.bottomRight());
        g.setColorAt(0, s.shape == NeuShape::convex ? lit : shade);
        g.setColorAt(1, s.shape == NeuShape::convex ? shade : lit);
        p.fillPath(shape, g);
    }
    if (s.depth < 0)
        p.drawPixmap(snapped.topLeft(), insetShadows(snapped.size(), s, sc, dpr));
    if (s.border.enabled && s.border.width > 0 && s.border.color.alpha() > 0) {
        const double bw = s.border.width;
        // The pen is centred on its path, so moving the path in by half the width keeps the whole
        // stroke on the face. A border of 1 turns a corner of 12 into 11.5.
        const QRectF inner = snapped.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        NeuCorners c = s.corners;
        c.topLeft = std::max(0.0, c.topLeft - bw / 2);
        c.topRight = std::max(0.0, c.topRight - bw / 2);
        c.bottomRight = std::max(0.0, c.bottomRight - bw / 2);
        c.bottomLeft = std::max(0.0, c.bottomLeft - bw / 2);
        p.setPen(QPen(s.border.color, bw));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shapePath(inner, c));
    }
    p.restore();
}
} // namespace

void surface(QPainter &p, const QRectF &face, const NeuStyle &s, bool dark)
{
    // Built once, on the first call, before this function stores anything in the cache.
    static CacheSizer sizer;
    if (face.width() <= 0 || face.height() <= 0)
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const ShadowColors sc = shadowColors(s, dark);
    // Whole coordinates keep the blit on the pixel grid and let faces that differ by a fraction
    // share one cached picture.
    const QRectF snapped(std::round(face.x()), std::round(face.y()), std::round(face.width()),
                         std::round(face.height()));
    // Equal surfaces (a list of cards) are rendered once and then blitted:
    // the key holds everything that changes a pixel.
    const int e = s.depth > 0 ? shadowExtent(quantize(s.depth)) : 0;
    // A new style field that affects the painting has to be added here too, or a surface would get
    // the cached picture of a differently styled one.
    const QString key = styleKey("s", snapped.size(), s, sc, dpr) +
                        QStringLiteral("|%1|%2|%3|%4|%5|%6|%7")
                            .arg(s.color.rgba(), 0, 16)
                            .arg(s.border.enabled)
                            .arg(s.border.color.rgba(), 0, 16)
                            .arg(s.border.width)
                            .arg(int(s.shape))
                            .arg(s.surfaceIntensity)
                            .arg(dark);
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        const QSizeF full(snapped.width() + 2 * e, snapped.height() + 2 * e);
        QImage img((full * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        {
            QPainter ip(&img);
            // The image carries the ratio, so this paints in logical pixels, with the face moved
            // in by the shadow extent. The shadows inside are looked up under their own keys and
            // can be reused by a surface of another colour.
            paintSurfaceUncached(ip, QRectF(e, e, snapped.width(), snapped.height()), s, dark, sc, dpr);
        }
        pm = QPixmap::fromImage(img);
        QPixmapCache::insert(key, pm);
    }
    p.drawPixmap(QPointF(snapped.x() - e, snapped.y() - e), pm);
}

// Paints the piece of the face near `shown` and clips to it. The composed piece isn't cached, but
// its shadows are, keyed by the size of the piece.
void surfacePart(QPainter &p, const QRectF &face, const QRect &shown, const NeuStyle &s, bool dark)
{
    if (face.width() <= 0 || face.height() <= 0)
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const ShadowColors sc = shadowColors(s, dark);
    const QRectF snapped(std::round(face.x()), std::round(face.y()), std::round(face.width()),
                         std::round(face.height()));
    // Beyond this margin around what is shown, the part's own edges (its
    // corners, the shadows of its cut sides) fall where nothing is seen.
    const double corner = std::max({s.corners.topLeft, s.corners.topRight, s.corners.bottomRight,
                                    s.corners.bottomLeft, 0.0});
    // For depth 4 and corner 12 this is 6 + 20 + 2 = 28.
    const int margin = shadowExtent(quantize(s.depth)) + int(std::ceil(corner + 2 * std::abs(s.depth))) + 2;
    // On a grid, so that scrolling meets parts of the sizes already blurred.
    constexpr int kGrid = 256;
    // Rounds towards minus infinity, so -10 goes to -256; integer division would give 0 and leave
    // visible pixels out. A view from 300 to 899 is widened to the span from 256 to 1024, plus the
    // margin on both sides.
    const auto down = [](int v) { return int(std::floor(double(v) / kGrid)) * kGrid; };
    const QRectF around(down(shown.left()) - margin, down(shown.top()) - margin,
                        down(shown.right()) + kGrid - down(shown.left()) + 2 * margin,
                        down(shown.bottom()) + kGrid - down(shown.top()) + 2 * margin);
    // Near a real edge of the face the intersection keeps that edge, so its true corners and
    // shadows still appear.
    const QRectF part = snapped.intersected(around);
    if (part.isEmpty())
        return;
    p.save();
    p.setClipRect(shown, Qt::IntersectClip);
    paintSurfaceUncached(p, part, s, dark, sc, dpr, snapped);
    p.restore();
}

namespace {
struct Emboss
{
    double k;
    QColor light, dark;
};
Emboss emboss(double depth, double surfaceIntensity, bool dark)
{
    const double d = std::abs(depth);
    const double si = std::clamp(surfaceIntensity, 0.0, 1.0);
    Emboss e;
    // Shift of the two relief copies in pixels: depth 4 gives 0.6, and from about 6.7 on it stays
    // at 1. The sign of the depth is ignored, so raised and sunk text get the same relief.
    e.k = std::clamp(d * 0.15, 0.0, 1.0);
    e.light = withAlpha(argb(dark ? 0xFF2A3A63 : 0xFFFFFFFF), int(255 * std::min(1.0, 0.4 + si)));
    e.dark = withAlpha(argb(dark ? 0xFF05070D : 0xFF9EABC0), int(255 * std::min(1.0, 0.3 + si)));
    return e;
}
} // namespace

// Draws a light copy up and to the left, a dark one down and to the right, and the real text last,
// so that just the copies' edges show. At depth 0 the text is drawn once.
void embossedText(QPainter &p, const QRectF &r, int flags, const QString &text, const QFont &font,
                  const QColor &color, double depth, double surfaceIntensity, bool dark)
{
    p.save();
    p.setFont(font);
    const Emboss e = emboss(depth, surfaceIntensity, dark);
    if (e.k > 0) {
        p.setPen(e.light);
        p.drawText(r.translated(-e.k, -e.k), flags, text);
        p.setPen(e.dark);
        p.drawText(r.translated(e.k, e.k), flags, text);
    }
    p.setPen(color);
    p.drawText(r, flags, text);
    p.restore();
}

void embossedIcon(QPainter &p, const QRectF &r, const QString &icon, double size, const QColor &color, double depth,
                  double surfaceIntensity, bool dark)
{
    const Emboss e = emboss(depth, surfaceIntensity, dark);
    if (e.k > 0) {
        TesmorIcons::paint(p, r.translated(-e.k, -e.k), icon, e.light, size);
        TesmorIcons::paint(p, r.translated(e.k, e.k), icon, e.dark, size);
    }
    TesmorIcons::paint(p, r, icon, color, size);
}
} // namespace NeuPaint

// ---------------------------------------------------------------------------

namespace {
NeuStyle lerp(const NeuStyle &a, const NeuStyle &b, double t)
{
    // Returns the target itself, so the last frame carries no rounding from the mix and matches
    // the style that was asked for.
    if (t >= 1.0)
        return b;
    auto mix = [t](const QColor &x, const QColor &y) {
        return QColor::fromRgbF(float(x.redF() + (y.redF() - x.redF()) * t),
                                float(x.greenF() + (y.greenF() - x.greenF()) * t),
                                float(x.blueF() + (y.blueF() - x.blueF()) * t),
                                float(x.alphaF() + (y.alphaF() - x.alphaF()) * t));
    };
    // Fields not blended below, such as the corners and the shape, take the target's value from
    // the first frame. Depth may pass through 0: from 4 to -2 it is 1 halfway.
    NeuStyle s = b;
    s.depth = a.depth + (b.depth - a.depth) * t;
    s.intensity = a.intensity + (b.intensity - a.intensity) * t;
    s.surfaceIntensity = a.surfaceIntensity + (b.surfaceIntensity - a.surfaceIntensity) * t;
    s.color = mix(a.color, b.color);
    s.border.color = mix(a.border.color, b.border.color);
    s.border.width = a.border.width + (b.border.width - a.border.width) * t;
    return s;
}
} // namespace

// All three styles start equal, so the first change has a valid starting point to blend from.
NeuSurface::NeuSurface(const NeuStyle &style, QWidget *parent)
    : QWidget(parent), m_from(style), m_to(style), m_current(style), m_layout(new QVBoxLayout(this))
{
    m_layout->setSpacing(0);
    updateMargins();
}

void NeuSurface::setNeuStyle(const NeuStyle &style, bool animate)
{
    // Compared with the target, not with what is on screen, so asking again for the same style
    // doesn't restart a running animation.
    if (style == m_to)
        return;
    // Read before m_to changes, because shadowExtent() depends on the target's depth.
    const int oldExtent = shadowExtent();
    // Starts from what is shown now, so a change in the middle of an animation goes on without a
    // jump.
    m_from = m_current;
    m_to = style;
    if (animate && isVisible()) {
        if (!m_anim) {
            m_anim = new QVariantAnimation(this);
            m_anim->setDuration(100);
            m_anim->setEasingCurve(QEasingCurve::Linear);
            m_anim->setStartValue(0.0);
            m_anim->setEndValue(1.0);
            connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                m_current = lerp(m_from, m_to, v.toDouble());
                update();
            });
        }
        // Starting a running animation does nothing in Qt, so it has to be stopped first to run
        // again from 0.
        m_anim->stop();
        m_anim->start();
    } else {
        if (m_anim)
            m_anim->stop();
        m_current = m_to;
    }
    // Margins follow the target at once instead of moving with each frame, which spares the layout
    // a pass per step.
    if (shadowExtent() != oldExtent)
        updateMargins();
    update();
}

// Applies the function straight away and keeps it, so that changeEvent() can ask for a fresh style
// when the palette changes. An empty function ends that and leaves the present style in place.
void NeuSurface::setStyleFunction(StyleFunction f)
{
    m_styleFn = std::move(f);
    if (m_styleFn)
        setNeuStyle(m_styleFn(this), false);
}

void NeuSurface::setPadding(const QMargins &m)
{
    m_padding = m;
    updateMargins();
}

// A value of 0 or more fixes the margin whatever the depth; a negative one goes back to deriving
// it from the style.
void NeuSurface::setShadowExtent(int px)
{
    m_extent = px;
    updateMargins();
}

int NeuSurface::shadowExtent() const { return m_extent >= 0 ? m_extent : NeuPaint::shadowExtent(m_to.depth); }

// Takes over the child: the layout reparents it, and the one it replaces is deleted. Deletion
// waits for the event loop, so a child may be replaced from within its own signal. Null leaves the
// surface empty.
void NeuSurface::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    if (m_child) {
        m_layout->removeWidget(m_child);
        m_child->deleteLater();
    }
    m_child = child;
    if (child)
        m_layout->addWidget(child);
}

QRectF NeuSurface::faceRect() const
{
    const int e = shadowExtent();
    return QRectF(rect()).adjusted(e, e, -e, -e);
}

void NeuSurface::updateMargins()
{
    const int e = shadowExtent();
    // Content sits the padding away from the face, not from the widget's edge: an extent of 6 and
    // a padding of 10 give a margin of 16. faceRect() insets by the same extent, which keeps the
    // two aligned.
    m_layout->setContentsMargins(m_padding + QMargins(e, e, e, e));
}

void NeuSurface::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    const QRectF face = faceRect();
    // A surface larger than its window (a card whose content grew with a
    // list of a thousand pages) is painted over what is shown only: its
    // shadows blurred whole would take gigabytes and minutes.
    const QWidget *top = window();
    if (top != this && (face.width() > top->width() || face.height() > top->height())) {
        NeuPaint::surfacePart(p, face, e->rect(), m_current, TesmorTokens::isDark(this));
        return;
    }
    NeuPaint::surface(p, face, m_current, TesmorTokens::isDark(this));
}

void NeuSurface::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange) {
        if (m_styleFn)
            setNeuStyle(m_styleFn(this), false);
        // Repaints even when the style came out equal and setNeuStyle() returned early, because
        // the default shadow colours also depend on whether the theme is dark.
        update();
    }
    QWidget::changeEvent(e);
}
