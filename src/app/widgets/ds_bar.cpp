/*
 * Fills a fixed-size bar with the colour its function gives at each paint.
 */
#include "app/widgets/ds_bar.h"

#include <QPainter>
#include <algorithm>

DsBar::DsBar(QSize size, ColorFn color, QWidget *parent) : QWidget(parent), m_color(std::move(color))
{
    setFixedSize(size);
}

void DsBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color(this));
    // Half the shorter side: a 4 × 18 bar gets radius 2, so its ends are fully round.
    const double r = std::min(width(), height()) / 2.0;
    p.drawRoundedRect(QRectF(rect()), r, r);
}
