/*
 * Paints a square tile whose fill and icon both derive from one colour, with shadow room around
 * the face. The constructor sizes the widget from `sizeHint`, and `faceRect` insets by the same
 * shadow extent, so the face sits centred. Colours are worked out at each paint, so the setters
 * and a palette change only have to ask for a repaint.
 */
#include "app/widgets/icon_tile.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QEvent>
#include <QPainter>

using namespace tesmor::ui;
using tesmor::over;
using tesmor::withAlpha;

namespace {
constexpr double kDepth = 3.5;
constexpr double kSide = 42;
} // namespace

IconTile::IconTile(const QString &icon, const QColor &color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
}

void IconTile::setIcon(const QString &icon)
{
    m_icon = icon;
    update();
}

void IconTile::setColor(const QColor &c)
{
    m_color = c;
    update();
}

QSize IconTile::sizeHint() const
{
    // Must use the same extent as `faceRect`: with an extent of 10 the widget is 62 wide and the
    // face runs from 10 to 52.
    const int m = NeuPaint::shadowExtent(kDepth);
    return QSize(int(kSide) + 2 * m, int(kSide) + 2 * m);
}

QRectF IconTile::faceRect() const
{
    const double m = NeuPaint::shadowExtent(kDepth);
    return QRectF(m, m, kSide, kSide);
}

QColor IconTile::fillColor() const { return over(withAlpha(m_color, dl(this, 18, 12)), baseColor(this)); }
QColor IconTile::iconColor() const { return withAlpha(m_color, dl(this, 235, 220)); }

void IconTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF f = faceRect();
    NeuPaint::surface(p, f, surfaceStyle(fillColor(), kDepth, 0.85, 0.18, 14, TesmorTokens::stroke(this), 1), dark(this));
    drawIcon(p, f, m_icon, 22, iconColor());
}

void IconTile::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(e);
}
