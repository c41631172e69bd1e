/*
 * Paints one embossed icon in a fixed-size widget, each setter storing its value and asking for a
 * repaint.
 */
#include "app/widgets/neu_icon_label.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"

#include <QPainter>
#include <cmath>

NeuIconLabel::NeuIconLabel(const QString &icon, double size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
void NeuIconLabel::setIcon(const QString &icon)
{
    m_icon = icon;
    update();
}
void NeuIconLabel::setColor(const QColor &c)
{
    m_color = c;
    update();
}
void NeuIconLabel::setDepth(double d)
{
    m_depth = d;
    update();
}
void NeuIconLabel::setSurfaceIntensity(double si)
{
    m_si = si;
    update();
}
QSize NeuIconLabel::sizeHint() const
{
    // The size rests on m_size alone, which no setter changes, so the setters need no new layout;
    // size 20 gives 22 px.
    const int s = int(std::ceil(m_size)) + 2;
    return QSize(s, s);
}
void NeuIconLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // An unset colour follows the theme, as the accent is looked up at each paint.
    const QColor c = m_color.isValid() ? m_color : TesmorTokens::accent(this);
    NeuPaint::embossedIcon(p, rect(), m_icon, m_size, c, m_depth, m_si, TesmorTokens::isDark(this));
}
