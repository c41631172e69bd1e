/*
 * Passes mouse events from a control to the widget beneath it. A press or double click looks for a
 * sibling below and remembers it; moves and releases then go to that same target until the last
 * button is up. Events are rebuilt in the target's coordinates and sent synchronously, so the
 * target may disappear along the way, which QPointer detects.
 */
#include "app/widgets/mouse_through.h"

#include <QApplication>
#include <QMouseEvent>

namespace {
QWidget *siblingBelow(QWidget *self, const QPointF &globalPos)
{
    QWidget *parent = self->parentWidget();
    if (!parent)
        return nullptr;
    const QObjectList &kids = parent->children(); // in stacking order, topmost last
    // With children [a, b, self] the search tries b, then a; siblings stacked above `self` are not
    // considered.
    for (qsizetype i = kids.indexOf(self) - 1; i >= 0; --i) {
        auto *w = qobject_cast<QWidget *>(kids.at(i));
        if (!w || w->isWindow() || !w->isVisible() || w->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        const QPoint local = w->mapFromGlobal(globalPos.toPoint());
        if (!w->rect().contains(local))
            continue;
        QWidget *hit = w->childAt(local);
        return hit ? hit : w;
    }
    return nullptr;
}

// Forwarded events are not spontaneous, so Qt gives no focus for them.
void focusLikeAClick(QWidget *w)
{
    for (QWidget *f = w; f; f = f->parentWidget()) {
        if (f->isEnabled() && (f->focusPolicy() & Qt::ClickFocus)) {
            f->setFocus(Qt::MouseFocusReason);
            return;
        }
        if (f->isWindow())
            return;
    }
}
} // namespace

bool MouseThrough::forward(QWidget *self, QMouseEvent *e)
{
    const bool starts = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    // Only a gesture that started below is handed on; hovering stays here.
    if (!starts && !m_target)
        return false;
    QPointer<QWidget> target = starts ? siblingBelow(self, e->globalPosition()) : m_target.data();
    if (starts)
        m_target = target;
    // Ends the gesture once no button is held; the local `target` still receives this release.
    if (e->type() == QEvent::MouseButtonRelease && e->buttons() == Qt::NoButton)
        m_target = nullptr;
    if (!target)
        return false;
    if (e->type() == QEvent::MouseButtonPress)
        focusLikeAClick(target);
    // Tested again because focus handlers may have destroyed the widget. The press still counts as
    // handled.
    if (target) {
        QMouseEvent copy(e->type(), target->mapFromGlobal(e->globalPosition()), e->scenePosition(),
                         e->globalPosition(), e->button(), e->buttons(), e->modifiers(), e->pointingDevice());
        QApplication::sendEvent(target, &copy);
    }
    return true;
}
