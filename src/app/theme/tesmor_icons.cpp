/*
 * Draws icons by writing their ligature names as text in the icon font. paint draws nothing unless
 * loadFont has found the font, and loadFont remembers its outcome for later calls. pixmap runs
 * paint on a transparent image and caches the result, and icon wraps such a pixmap.
 */
#include "app/theme/tesmor_icons.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>

namespace {
const QString kFamily = QStringLiteral("Material Icons");

bool loadFont()
{
    // -1 is not looked up yet, 0 missing, 1 ready. A call made before a QGuiApplication exists
    // returns false without storing it, so a later call can still succeed.
    static int state = -1;
    if (state >= 0)
        return state == 1;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    state = QFontDatabase::families().contains(kFamily) ? 1 : 0;
    if (!state) {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(
            "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
        state = id >= 0 ? 1 : 0;
        if (!state)
            qWarning("Material Icons font not found (package fonts-material-design-icons-iconfont)");
    }
    return state == 1;
}
} // namespace

bool TesmorIcons::available() { return loadFont(); }

QFont TesmorIcons::font(double px)
{
    loadFont();
    QFont f(kFamily);
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setHintingPreference(QFont::PreferNoHinting);
    // Stops Qt from borrowing glyphs from another family for characters this font lacks.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

void TesmorIcons::paint(QPainter &p, const QRectF &r, const QString &name, const QColor &color, double px)
{
    if (name.isEmpty() || !loadFont())
        return;
    p.save();
    p.setFont(font(px));
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, name);
    p.restore();
}

QPixmap TesmorIcons::pixmap(const QString &name, const QColor &color, double px, qreal dpr)
{
    const QString key = QStringLiteral("ti|%1|%2|%3|%4").arg(name).arg(color.rgba(), 0, 16).arg(px).arg(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    const int side = int(std::ceil(px));
    // The image has physical size: px 20 at dpr 2 gives 40 by 40 pixels, still painted in 20 by 20
    // logical units because of the ratio set next.
    QImage img(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        paint(p, QRectF(0, 0, side, side), name, color, px);
    }
    pm = QPixmap::fromImage(img);
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon TesmorIcons::icon(const QString &name, const QColor &color, double px) { return QIcon(pixmap(name, color, px)); }
