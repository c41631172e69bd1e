/*
 * Paints a layered backdrop behind one child widget that fills it. The static paint() lays an
 * opaque base, two glows, a sheen, a vignette and grain over one another, so their order decides
 * the look. paintEvent() renders them into an image and then just copies it until a key of widget
 * size, theme, window side and pixel ratio differs. A palette change merely asks for a repaint;
 * the key then tells whether the layers must be drawn again.
 */
#include "app/widgets/tesmor_soft_background.h"
#include "app/theme/tesmor_tokens.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <random>

using tesmor::argb;
using tesmor::over;
using tesmor::withAlpha;

TesmorSoftBackground::TesmorSoftBackground(QWidget *child, QWidget *parent) : QWidget(parent)
{
    // The layout must exist before setChild(), which adds the child through layout().
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    setChild(child);
}

void TesmorSoftBackground::setChild(QWidget *child)
{
    // Without this test, setting the current child again would schedule the deletion of the widget
    // being kept.
    if (m_child == child)
        return;
    if (m_child) {
        layout()->removeWidget(m_child);
        m_child->deleteLater();
    }
    m_child = child;
    if (child)
        layout()->addWidget(child);
}

double TesmorSoftBackground::glowRadius(double shorterSide, bool dark)
{
    // A shorter side of 800 gives 920 in dark and 840 in light; 400 in light gives 420, which is
    // raised to 520.
    return std::clamp((dark ? 1.15 : 1.05) * shorterSide, 520.0, 980.0);
}

QList<QPointF> TesmorSoftBackground::noisePoints(const QSizeF &size)
{
    // Seeded anew for every paint: the grain is the same at every paint.
    std::mt19937 gen(1337);
    // One number is drawn per grid cell, row by row, so a width with another count of columns
    // changes which cells are hit.
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    QList<QPointF> out;
    for (double y = 0; y < size.height(); y += 6)
        for (double x = 0; x < size.width(); x += 6)
            if (uni(gen) < 0.08)
                out << QPointF(x, y);
    return out;
}

void TesmorSoftBackground::paint(QPainter &p, const QRectF &r, bool dark, double windowShorterSide)
{
    const QColor bg = argb(dark ? 0xFF0B1020 : 0xFFF2F5FA);
    p.fillRect(r, bg);
    // Maps -1..1 on each axis to the edges of r, with 0 in the middle: -0.55 lands at 0.225 of the
    // width.
    auto at = [&](double ax, double ay) {
        return QPointF(r.left() + (ax + 1) / 2 * r.width(), r.top() + (ay + 1) / 2 * r.height());
    };
    const double shortSide = std::min(r.width(), r.height());
    // 1. Base wash.
    QLinearGradient wash(r.topLeft(), r.bottomRight());
    wash.setColorAt(0, bg);
    wash.setColorAt(1, over(dark ? argb(0x0AFFFFFF) : argb(0x0A000000), bg));
    p.fillRect(r, wash);
    // 2. Glow colours and size.
    const QColor B = withAlpha(argb(0xFF083E95), dark ? 120 : 44);
    const QColor O = withAlpha(argb(0xFFE54F12), dark ? 105 : 34);
    const double G = glowRadius(windowShorterSide > 0 ? windowShorterSide : shortSide, dark);
    // 3. Blue glow.
    {
        QRadialGradient g(at(-0.55, -0.55), G);
        g.setColorAt(0, B);
        g.setColorAt(0.55, over(withAlpha(O, int(std::lround(O.alpha() * 0.85))), bg));
        // Beyond its radius a gradient goes on with its last colour, so the outer stop has to be
        // fully transparent.
        g.setColorAt(1, withAlpha(O, 0));
        p.fillRect(r, g);
    }
    // 4. Orange glow.
    {
        QRadialGradient g(at(0.75, 0.25), 0.95 * G);
        g.setColorAt(0, O);
        g.setColorAt(0.58, over(withAlpha(B, int(std::lround(B.alpha() * 0.75))), bg));
        g.setColorAt(1, withAlpha(B, 0));
        p.fillRect(r, g);
    }
    // 5. Sheen: a band 1.2 x width by 220, rotated -0.35 rad about its centre.
    {
        const double bw = 1.2 * r.width(), bh = 220;
        // Shares out the leftover space, which is negative in width: for r 1000 wide, 0.4 * -200 +
        // 600 puts the centre at 520.
        const QPointF c(r.left() + (-0.2 + 1) / 2 * (r.width() - bw) + bw / 2,
                        r.top() + (-0.9 + 1) / 2 * (r.height() - bh) + bh / 2);
        p.save();
        p.translate(c);
        p.rotate(-0.35 * 180.0 / M_PI);
        QLinearGradient g(-bw / 2, 0, bw / 2, 0);
        g.setColorAt(0, withAlpha(argb(0xFFFFFFFF), 0));
        g.setColorAt(0.5, withAlpha(argb(0xFFFFFFFF), dark ? 26 : 18));
        g.setColorAt(1, withAlpha(argb(0xFFFFFFFF), 0));
        p.fillRect(QRectF(-bw / 2, -bh / 2, bw, bh), g);
        p.restore();
    }
    // 6. Vignette.
    {
        QRadialGradient g(at(0.15, -0.1), 1.05 * shortSide);
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(0.78, QColor(0, 0, 0, 0));
        g.setColorAt(1, dark ? withAlpha(argb(0xFF000000), 65) : withAlpha(argb(0xFFFFFFFF), 55));
        p.fillRect(r, g);
    }
    // 7. Noise: the layer at opacity 0.035, each square white at 0.035.
    {
        p.save();
        p.setOpacity(0.035);
        const QColor white = withAlpha(argb(0xFFFFFFFF), int(std::lround(255 * 0.035)));
        for (const QPointF &pt : noisePoints(r.size()))
            p.fillRect(QRectF(r.topLeft() + pt, QSizeF(1.2, 1.2)), white);
        p.restore();
    }
}

void TesmorSoftBackground::paintEvent(QPaintEvent *)
{
    const bool dark = TesmorTokens::isDark(this);
    const QSize ws = window()->size();
    const double S = std::min(ws.width(), ws.height());
    const qreal dpr = devicePixelRatioF();
    // Whatever paint() depends on has to be part of this key, or a stale image stays on screen.
    const QString key = QStringLiteral("%1x%2|%3|%4|%5").arg(width()).arg(height()).arg(dark).arg(S).arg(dpr);
    // The layers change only with size and theme: paint them once per both.
    if (key != m_cacheKey) {
        // The image holds device pixels, 1600x1200 for an 800x600 widget at ratio 2; the ratio set
        // on it lets paint() work in widget coordinates.
        m_cache = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        m_cache.setDevicePixelRatio(dpr);
        QPainter cp(&m_cache);
        cp.setRenderHint(QPainter::Antialiasing);
        paint(cp, QRectF(QPointF(0, 0), QSizeF(size())), dark, S);
        m_cacheKey = key;
    }
    QPainter p(this);
    p.drawImage(QPoint(0, 0), m_cache);
}

void TesmorSoftBackground::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(e);
}
