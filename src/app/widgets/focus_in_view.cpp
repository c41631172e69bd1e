#include "app/widgets/focus_in_view.h"

#include "app/widgets/app_filter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <QScrollArea>

namespace {

const char *const kUnitProperty = "_tesmor_shown_with_focus";
const char *const kInViewFrameProperty = "_tesmor_frame_shown_with_focus";
const char *const kHeldProperty = "_tesmor_focus_only_held";

// The frame a text field's editor sits in (showFrameWithFocus), else the
// widget itself.
QWidget *frameOf(QWidget *w)
{
    for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
        if (p->property(kInViewFrameProperty).toBool())
            return p;
    return w;
}

void bringIntoView(QWidget *w)
{
    // A control shown under its label comes into view with the label.
    QWidget *unit = w;
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (p->property(kUnitProperty).toBool()) {
            unit = p;
            break;
        }
    // Else a text field's box, not only its caret's line: the toolkit brings
    // in no more of an editor, which left a field at the view's edge with
    // its box, its ring and its other lines cut away.
    if (unit == w)
        unit = frameOf(w);
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(p);
        // Only an area whose scrolled page holds the widget (not one of
        // its own scroll bars).
        if (area && area->widget() && area->widget()->isAncestorOf(w))
            area->ensureWidgetVisible(area->widget()->isAncestorOf(unit) ? unit : w, 16, 24);
    }
}

class FocusInView : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        if (!obj->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(obj);
        switch (e->type()) {
        case QEvent::FocusIn: {
            if (w->property(kHeldProperty).toBool())
                return false;
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
            if (reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason ||
                reason == Qt::ActiveWindowFocusReason) {
                if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                    m_follow = nullptr;
                return false;
            }
            m_follow = w;
            bringIntoView(w);
            break;
        }
        case QEvent::Wheel:
            // The user scrolls away from the control: the view is theirs.
            m_follow = nullptr;
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Content laid out anew above the control (a panel that grew with
            // its data) moves it out of view: it is brought back once laid out.
            if (m_follow && m_follow->hasFocus() && !m_pending && (w == m_follow || w->isAncestorOf(m_follow)) &&
                !isScrolledPage(w)) {
                m_pending = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_pending = false;
                        if (m_follow && m_follow->hasFocus())
                            bringIntoView(m_follow);
                    },
                    Qt::QueuedConnection);
            }
            break;
        default: break;
        }
        return false;
    }

private:
    // A scroll area's page moves when it scrolls; that is no new layout.
    static bool isScrolledPage(const QWidget *w)
    {
        const QWidget *viewport = w->parentWidget();
        auto *area = viewport ? qobject_cast<const QScrollArea *>(viewport->parentWidget()) : nullptr;
        return area && area->widget() == w;
    }

    QPointer<QWidget> m_follow; // the control the keyboard put the focus on
    bool m_pending = false;
};

} // namespace

void followFocusInScrollAreas() { installAppFilterOnce<FocusInView>(); }

void pointAtField(QWidget *field)
{
    if (!field)
        return;
    QWidget *target = field;
    while (target->focusProxy())
        target = target->focusProxy();
    // A field that keeps its editor inside takes the focus there: its text
    // editor, else the first control that takes the focus.
    if (target->focusPolicy() == Qt::NoFocus) {
        QWidget *editor = nullptr, *control = nullptr;
        for (QWidget *child : target->findChildren<QWidget *>()) {
            if (child->focusPolicy() == Qt::NoFocus || !child->isEnabled())
                continue;
            if (qobject_cast<QLineEdit *>(child) || qobject_cast<QAbstractScrollArea *>(child)) {
                editor = child;
                break;
            }
            if (!control)
                control = child;
        }
        if (editor || control)
            target = editor ? editor : control;
    }
    // The keyboard's reason: the rule above keeps it in view as the form
    // lays itself out anew.
    target->setFocus(Qt::OtherFocusReason);
    bringIntoView(target);
}

void showWholeWithFocus(QWidget *unit)
{
    if (unit)
        unit->setProperty(kUnitProperty, true);
}

void showFrameWithFocus(QWidget *frame)
{
    if (frame)
        frame->setProperty(kInViewFrameProperty, true);
}

void holdFocusWithoutScrolling(QWidget *w, Qt::FocusReason reason)
{
    if (!w)
        return;
    w->setProperty(kHeldProperty, true);
    w->setFocus(reason);
    w->setProperty(kHeldProperty, QVariant());
}

void bringFocusIntoView(QWidget *w)
{
    if (w)
        bringIntoView(w);
}
