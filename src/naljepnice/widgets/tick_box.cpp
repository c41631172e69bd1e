/*
 * Draws the tick box by hand and wraps it in a QCheckBox that leaves the arrow keys to its list.
 * paintTickBox takes a painter, a rectangle and a widget for the colours, so a box can also be
 * drawn without being a widget; TickBox calls it for its face and adds the focus ring.
 */
#include "naljepnice/widgets/tick_box.h"

#include "app/theme/tesmor_tokens.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace naljepnice {

void paintTickBox(QPainter &p, const QRectF &box, bool checked, const QWidget *context)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    if (checked) {
        p.fillPath(path, TesmorTokens::accent(context));
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The offsets are fixed pixels for an 18 x 18 box. At 0,0 the tick runs from (4.2, 9.2)
        // down to (7.6, 13.4) and up to (14.2, 5).
        const QPointF a(box.left() + 4.2, box.center().y() + 0.2), b(box.left() + 7.6, box.bottom() - 4.6),
            c(box.right() - 3.8, box.top() + 5);
        p.drawPolyline(QList<QPointF>{a, b, c});
    } else {
        p.setPen(QPen(TesmorTokens::textMuted(context), 1.4));
        p.drawPath(path);
    }
    p.restore();
}

TickBox::TickBox(std::function<void(int)> onArrow, QWidget *parent) : QCheckBox(parent), m_onArrow(std::move(onArrow))
{
    setCursor(Qt::PointingHandCursor);
}

QSize TickBox::sizeHint() const { return {24, 24}; }

void TickBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Centred: in a 24 x 24 widget the box starts at 3,3, which leaves room for the focus ring 2.5
    // outside it.
    const QRectF box(QRectF(rect()).center() - QPointF(9, 9), QSizeF(18, 18));
    paintTickBox(p, box, isChecked(), this);
    if (hasFocus()) {
        // paintTickBox has restored the painter, so antialiasing must be set again.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(TesmorTokens::accent(this), 1.2));
        p.drawRoundedRect(box.adjusted(-2.5, -2.5, 2.5, 2.5), 7, 7);
    }
}

void TickBox::keyPressEvent(QKeyEvent *e)
{
    // The base class would use the arrow keys to move the focus by itself, so they are handled
    // before it sees them.
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_onArrow)
            m_onArrow(e->key() == Qt::Key_Up ? -1 : 1);
        e->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        e->accept();
        return;
    default:
        QCheckBox::keyPressEvent(e);
    }
}

} // namespace naljepnice
