/*
 * Keeps a wheel turn from changing a drop-down, number box or slider that lacks the focus. An
 * event filter acts at two moments: while a guarded control is polished it loses the wheel as a
 * way to gain focus, and a later wheel event over it is handed to the widgets around it. Both
 * steps use the same test of kind.
 */
#include "app/widgets/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include "app/widgets/app_filter.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

bool guardedKind(const QWidget *w)
{
    // A scroll bar is a QAbstractSlider too, so it must be ruled out before the test below.
    if (qobject_cast<const QScrollBar *>(w))
        return false;
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QAbstractSlider *>(w);
}

bool holdsFocus(const QWidget *control)
{
    // The focus may sit on a child, such as the line edit inside an editable drop-down.
    const QWidget *focused = QApplication::focusWidget();
    return focused && (focused == control || control->isAncestorOf(focused));
}

class WheelGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        if (!obj->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(obj);
        if (e->type() == QEvent::Polish) {
            // The toolkit's drop-downs and number boxes take the focus from a
            // wheel turned over them, and then the turn changes their value.
            if (guardedKind(w) && (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                w->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (e->type() != QEvent::Wheel)
            return false;
        QWidget *control = wheelGuardedControl(w);
        if (!control || holdsFocus(control))
            return false;
        // What is around the control scrolls, as if the control were not there.
        auto *wheel = static_cast<QWheelEvent *>(e);
        for (QWidget *p = control->parentWidget(); p; p = p->parentWidget()) {
            const QPointF at = p->mapFromGlobal(wheel->globalPosition());
            QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                               wheel->modifiers(), wheel->phase(), wheel->inverted(), Qt::MouseEventNotSynthesized,
                               wheel->pointingDevice());
            // Events start out accepted; cleared here so that isAccepted() below tells whether
            // this parent took the turn.
            passed.setAccepted(false);
            QApplication::sendEvent(p, &passed);
            if (passed.isAccepted() || p->isWindow())
                break;
        }
        // Consumes the original: the control never sees it, and Qt does not pass it to the parents
        // a second time.
        wheel->accept();
        return true;
    }
};

} // namespace

QWidget *wheelGuardedControl(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (guardedKind(p))
            return p;
        // The open list of a drop-down is a window of its own with the drop-down above it as
        // parent; stopping here leaves its wheel alone.
        if (p->isWindow())
            break;
    }
    return nullptr;
}

void wheelOnlyForFocusedControls() { installAppFilterOnce<WheelGuard>(); }
