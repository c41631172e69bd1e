#include "app/widgets/focus_ring.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/focus_in_view.h"
#include "app/widgets/focus_keeper.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/pressable_parts.h"
#include "app/widgets/tesmor_pressable.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace {

const char *const kFrameProperty = "_tesmor_rings_focus_inside";
const char *const kOwnProperty = "_tesmor_draws_own_focus";

// The ring itself: a see-through sibling laid over its control.
class FocusRing : public QWidget
{
public:
    explicit FocusRing(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void follow(QWidget *target)
    {
        disconnect(m_partMoves);
        m_target = target;
        // A control of parts moves its keyboard place without a focus change.
        if (auto *parts = qobject_cast<PressableParts *>(target))
            m_partMoves = connect(parts, &PressableParts::viewStateChanged, this, [this] { place(); });
        place();
        show();
        raise();
    }
    // Round the control's face, in the nearest widget round it that has room
    // for the whole ring (a field's box is often exactly its size); never
    // above a scrolled page, whose view must carry the ring along.
    void place()
    {
        if (!m_target)
            return;
        QRectF face = QRectF(m_target->rect());
        if (auto *surface = qobject_cast<NeuSurface *>(m_target.data()))
            face = surface->faceRect();
        else if (auto *parts = qobject_cast<PressableParts *>(m_target.data()); parts && parts->currentPart() >= 0)
            face = parts->partFace(parts->currentPart());
        else if (auto *pressable = qobject_cast<TesmorPressable *>(m_target.data()))
            face = tesmorPressFace(pressable);
        m_radius = std::min(14.0, std::max(5.0, std::min(face.width(), face.height()) / 3.0));
        const QRect own = face.toAlignedRect().adjusted(-kGap - 1, -kGap - 1, kGap + 1, kGap + 1);
        QWidget *host = m_target->parentWidget();
        while (host && !host->isWindow() && host->parentWidget() &&
               !host->rect().contains(QRect(m_target->mapTo(host, own.topLeft()), own.size())) &&
               !qobject_cast<QAbstractScrollArea *>(host->parentWidget()))
            host = host->parentWidget();
        if (!host)
            return;
        if (parentWidget() != host) {
            const bool shown = isVisible();
            setParent(host);
            if (shown)
                show();
        }
        setGeometry(QRect(m_target->mapTo(host, own.topLeft()), own.size()));
        raise();
        update();
    }
    QWidget *host() const { return parentWidget(); }
    QWidget *target() const { return isVisible() ? m_target.data() : nullptr; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_target)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(TesmorTokens::accent(m_target), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), m_radius + kGap, m_radius + kGap);
    }

private:
    static constexpr int kGap = 2;
    QPointer<QWidget> m_target;
    QMetaObject::Connection m_partMoves;
    double m_radius = 8;
};

// A control the keyboard presses (not an editor the frame round it stands
// for).
bool isOwnButton(const QWidget *w)
{
    return qobject_cast<const TesmorPressable *>(w) || qobject_cast<const NeuTapSurface *>(w) ||
           qobject_cast<const PressableParts *>(w) || qobject_cast<const QAbstractButton *>(w);
}

class KeyboardFocus : public QObject
{
public:
    using QObject::QObject;
    QPointer<FocusRing> ring;
    QPointer<QWidget> target;

    void hide()
    {
        if (ring)
            ring->hide();
        target = nullptr;
    }

    void showOn(QWidget *focused)
    {
        QWidget *t = focused;
        // A button of its own inside a field's frame (the clear button of a
        // search) keeps its own ring: round the frame it looked just as the
        // field's text did, and Space on it cleared what the user could not
        // tell was not the text.
        if (!isOwnButton(focused))
            for (QWidget *p = focused->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
                if (p->property(kFrameProperty).toBool()) {
                    t = p;
                    break;
                }
        if (!t->parentWidget() || t->isWindow()) {
            hide();
            return;
        }
        target = t;
        if (!ring)
            ring = new FocusRing(t->parentWidget());
        ring->follow(t);
    }

protected:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        if (!obj->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(obj);
        switch (e->type()) {
        case QEvent::Polish:
            // A scroll area's page holds the stops; the area is none itself.
            if (qobject_cast<QScrollArea *>(w))
                w->setFocusPolicy(Qt::NoFocus);
            // Tab leaves a table for the next control: its rows are moved
            // through with the arrows (no table here edits cell by cell).
            if (auto *view = qobject_cast<QAbstractItemView *>(w))
                view->setTabKeyNavigation(false);
            break;
        case QEvent::KeyPress:
            // Enter presses a focused toolkit button as Space does (the
            // toolkit leaves Enter to a dialog's default button).
            if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->hasFocus() && b->isEnabled() && !b->isCheckable()) {
                auto *k = static_cast<QKeyEvent *>(e);
                auto *push = qobject_cast<QPushButton *>(b);
                if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier &&
                    !(push && (push->autoDefault() || push->isDefault()))) {
                    b->animateClick();
                    return true;
                }
            }
            break;
        case QEvent::FocusIn:
            if (w == QApplication::focusWidget()) {
                if ((w->focusPolicy() & Qt::TabFocus) && !w->property(kOwnProperty).toBool())
                    showOn(w);
                else
                    hide();
            }
            break;
        case QEvent::FocusOut:
            // A pop-up (a menu, a list) over the control leaves it the focus.
            if (static_cast<QFocusEvent *>(e)->reason() != Qt::PopupFocusReason && ring && ring->target() &&
                (w == ring->target() || ring->target()->isAncestorOf(w)))
                hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The control, or a widget between it and the ring's host, moved;
            // also while the ring is not seen (its page not shown yet), or it
            // comes into sight round the size the control had before.
            if (target && ring &&
                (w == target || (w->isAncestorOf(target) && ring->host() && ring->host()->isAncestorOf(w))))
                ring->place();
            break;
        case QEvent::Hide:
            if (w == target)
                hide();
            break;
        case QEvent::ParentChange:
            if (w == target && ring && QApplication::focusWidget())
                showOn(QApplication::focusWidget());
            break;
        default: break;
        }
        return false;
    }
};

KeyboardFocus *g_focus = nullptr;

} // namespace

void showKeyboardFocus()
{
    if (g_focus || !qApp)
        return;
    g_focus = new KeyboardFocus(qApp);
    qApp->installEventFilter(g_focus);
}

void installKeyboardFocusRules()
{
    showKeyboardFocus();
    followFocusInScrollAreas();
    keepKeyboardPlace();
}

void ringsFocusInside(QWidget *frame)
{
    if (!frame)
        return;
    frame->setProperty(kFrameProperty, true);
    // The ring round it is seen when the editor comes into view.
    showFrameWithFocus(frame);
}

bool ringsFocusInsideOf(const QWidget *w) { return w && w->property(kFrameProperty).toBool(); }

void drawsOwnFocus(QWidget *w)
{
    if (w)
        w->setProperty(kOwnProperty, true);
}

QWidget *focusRingTarget() { return g_focus && g_focus->ring ? g_focus->ring->target() : nullptr; }
