/*
 * Draws a piece over an anchor widget, larger by m_extent on each side, and keeps it there: event
 * filters on the anchor and its ancestors below the host call sync(), which sets geometry,
 * visibility and stacking.
 */
#include "app/widgets/shadow_overlay.h"

#include <QEvent>
#include <QPainter>

ShadowOverlay::ShadowOverlay(QWidget *anchor, QWidget *host, int extent, Painter paint)
    : QWidget(host), m_anchor(anchor), m_host(host), m_extent(extent), m_paint(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every ancestor between the anchor and the host can move the anchor.
    for (QWidget *w = anchor; w && w != host; w = w->parentWidget())
        w->installEventFilter(this);
    sync();
    show();
}

void ShadowOverlay::sync()
{
    if (!m_anchor)
        return;
    const QPoint at = m_anchor->mapTo(m_host, QPoint(0, 0));
    // With an extent of 10, a 40 by 30 anchor at (100, 50) gives an overlay at (90, 40), 60 by 50
    // in size.
    setGeometry(at.x() - m_extent, at.y() - m_extent, m_anchor->width() + 2 * m_extent,
                m_anchor->height() + 2 * m_extent);
    setVisible(m_anchor->isVisibleTo(m_host));
    raise();
}

bool ShadowOverlay::eventFilter(QObject *o, QEvent *e)
{
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        sync();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(o, e);
}

void ShadowOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Takes the extent off again, so the painter gets the anchor's own face.
    m_paint(p, QRectF(rect()).adjusted(m_extent, m_extent, -m_extent, -m_extent), this);
}
