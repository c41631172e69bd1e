/*
 * Paints one named glyph in a square widget, looking up its colour at each paint; a new name or
 * colour only needs a repaint, since the size stays.
 */
#include "app/widgets/ds_icon.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_tokens.h"

#include <QPainter>
#include <cmath>

DsIcon::DsIcon(const QString &name, double size, ColorFn color, QWidget *parent)
    : QWidget(parent), m_name(name), m_size(size), m_color(std::move(color))
{
    // Rounded up so the glyph fits: 16.5 gives a 17 × 17 widget, with the glyph still drawn at
    // 16.5.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void DsIcon::setIcon(const QString &name)
{
    m_name = name;
    update();
}

void DsIcon::setColor(ColorFn c)
{
    m_color = std::move(c);
    update();
}

QSize DsIcon::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void DsIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    TesmorIcons::paint(p, QRectF(rect()), m_name, m_color ? m_color(this) : TesmorTokens::text(this), m_size);
}
