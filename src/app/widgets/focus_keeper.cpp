#include "app/widgets/focus_keeper.h"

#include "app/widgets/ds_text.h"
#include "utils/work_group.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <utility>

namespace {

const char *const kOnlyByUserProperty = "_tesmor_focus_only_by_user";

bool onlyByUser(const QWidget *w) { return w && w->property(kOnlyByUserProperty).toBool(); }

// A control the keyboard can be put on: shown, enabled, reached by Tab.
bool canTakeFocus(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           !w->focusProxy();
}

// What tells a control from its neighbours of the same kind, and finds its
// twin after a rebuild: its kind, name, tooltip and the text it shows.
QString identityOf(const QWidget *w)
{
    QString shown;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        shown = b->text();
    if (shown.isEmpty())
        if (auto *t = w->findChild<DsText *>())
            shown = t->text();
    if (shown.isEmpty())
        if (auto *l = w->findChild<QLabel *>())
            shown = l->text();
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('\n') + w->objectName() +
           QLatin1Char('\n') + w->toolTip() + QLatin1Char('\n') + w->accessibleName() + QLatin1Char('\n') + shown;
}

// The shown controls of `root` that Tab reaches, in the Tab order.
QList<QWidget *> controlsIn(const QWidget *root)
{
    QList<QWidget *> out;
    if (!root)
        return out;
    int left = 100000;
    for (QWidget *w = root->nextInFocusChain(); w && w != root && left > 0; w = w->nextInFocusChain(), --left) {
        if (!root->isAncestorOf(w))
            continue;
        if (canTakeFocus(w) && !onlyByUser(w))
            out << w;
    }
    return out;
}

QList<QWidget *> twinsIn(const QWidget *root, const QString &identity)
{
    QList<QWidget *> out;
    const QString kind = identity.section(QLatin1Char('\n'), 0, 0);
    for (QWidget *w : controlsIn(root))
        if (QLatin1String(w->metaObject()->className()) == kind && identityOf(w) == identity)
            out << w;
    return out;
}

} // namespace

FocusPlace FocusPlace::of(QWidget *control)
{
    FocusPlace p;
    if (!control)
        return p;
    p.m_control = control;
    for (QWidget *w = control->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        p.m_around << w;
    p.m_identity = identityOf(control);
    // Only a control that says what it is has a twin: one alike nameless
    // field is no other's.
    const QString kind = QString::fromLatin1(control->metaObject()->className());
    if (p.m_identity.size() > kind.size() + 4)
        p.m_twinIndex = int(twinsIn(control->window(), p.m_identity).indexOf(control));
    return p;
}

FocusPlace FocusPlace::current() { return of(QApplication::focusWidget()); }

namespace {
// The last press that opens (OpenedFrom): its control, the work it left
// running, and where the keyboard was when it was pressed.
struct Opening
{
    QPointer<QWidget> control;
    std::weak_ptr<tesmor::WorkGroup> work;
    QPointer<QWidget> focusThen;
    bool acting = false; // inside the press's action
};
Opening g_opening;
} // namespace

OpenedFrom::OpenedFrom(QWidget *control, std::shared_ptr<tesmor::WorkGroup> work) : m_outer(!g_opening.acting)
{
    // A press inside another's action (a menu's choice run by its button)
    // is the same opening.
    if (!m_outer)
        return;
    // Only a control the keyboard can be put on is a place to come back to
    // (not one that hands its focus to a switch it stands for). Asked now,
    // before the press's action runs: a control inert while its work runs
    // takes the focus back once that work has ended.
    const bool place = canTakeFocus(control) && !onlyByUser(control);
    g_opening = {place ? control : nullptr, work, QApplication::focusWidget(), true};
}

OpenedFrom::~OpenedFrom()
{
    if (m_outer)
        g_opening.acting = false;
}

namespace {
// The control the keyboard was last on in `window` (see KeyboardPlace).
QWidget *lastControlIn(const QWidget *window);
} // namespace

QWidget *FocusPlace::openerControl()
{
    QWidget *focus = QApplication::focusWidget();
    // The control the keyboard is on gives the focus up when it turns inert
    // while its work runs, before that work opens anything: the user is
    // still there, and that is where the keyboard goes back to.
    const auto here = [focus]() -> QWidget * {
        if (focus)
            return focus;
        QWidget *last = lastControlIn(QApplication::activeWindow());
        return last && last->isVisible() ? last : nullptr;
    };
    QWidget *from = g_opening.control.data();
    if (!from || !from->isVisible())
        return here();
    if (g_opening.acting)
        return from;
    // Later, from the press's own work, while the user has not moved on.
    const std::shared_ptr<tesmor::WorkGroup> work = g_opening.work.lock();
    if (work && work->busy() && focus == g_opening.focusThen.data())
        return from;
    return here();
}

FocusPlace FocusPlace::opener() { return of(openerControl()); }

KeyboardBack::KeyboardBack(QWidget *parent)
    : m_window(parent ? parent->window() : QApplication::activeWindow()), m_focus(FocusPlace::opener())
{
}

KeyboardBack::~KeyboardBack()
{
    if (!m_window || !m_window->isVisible())
        return;
    m_window->raise();
    m_window->activateWindow();
    m_focus.restore(m_window, Qt::ActiveWindowFocusReason);
}

QWidget *FocusPlace::exact() const
{
    if (canTakeFocus(m_control) && !onlyByUser(m_control))
        return m_control;
    if (m_twinIndex < 0)
        return nullptr;
    QWidget *window = nullptr;
    for (const QPointer<QWidget> &w : m_around)
        if (w)
            window = w->window();
    if (!window)
        return nullptr;
    const QList<QWidget *> twins = twinsIn(window, m_identity);
    return m_twinIndex < twins.size() ? twins[m_twinIndex] : nullptr;
}

QWidget *FocusPlace::target(const QWidget *within) const
{
    const auto inside = [within](const QWidget *w) { return !within || within == w || within->isAncestorOf(w); };
    if (canTakeFocus(m_control) && inside(m_control) && !onlyByUser(m_control))
        return m_control;
    // The parts of the screen round the control that are still shown, the
    // nearest first; only `within` when nothing else of the place is left.
    QList<QWidget *> areas;
    for (const QPointer<QWidget> &w : m_around)
        if (w && w->isVisible() && inside(w))
            areas << w.data();
    if (areas.isEmpty() && within && within->isVisible())
        areas << const_cast<QWidget *>(within);
    if (areas.isEmpty())
        return nullptr;
    // Its twin, rebuilt in its place by a reload.
    if (m_twinIndex >= 0) {
        const QList<QWidget *> twins = twinsIn(areas.first()->window(), m_identity);
        QWidget *twin = m_twinIndex < twins.size() ? twins[m_twinIndex] : (twins.isEmpty() ? nullptr : twins.last());
        if (twin && (areas.last() == twin || areas.last()->isAncestorOf(twin)))
            return twin;
    }
    if (QWidget *next = besideInertTwin(areas.last()))
        return next;
    // Else the first control of the nearest part that has one.
    for (QWidget *area : areas)
        if (const QList<QWidget *> controls = controlsIn(area); !controls.isEmpty())
            return controls.first();
    return nullptr;
}

QWidget *FocusPlace::besideInertTwin(const QWidget *area) const
{
    // Only a control a rebuild made anew: one still there is only inert
    // while its work runs, and gets the focus back once it can take it.
    const QString kind = m_identity.section(QLatin1Char('\n'), 0, 0);
    if (m_control || !area || m_identity.size() <= kind.size() + 4)
        return nullptr;
    QWidget *inert = nullptr;
    for (QWidget *w : area->findChildren<QWidget *>())
        if (w->isVisible() && !canTakeFocus(w) && QLatin1String(w->metaObject()->className()) == kind &&
            identityOf(w) == m_identity) {
            inert = w;
            break;
        }
    if (!inert)
        return nullptr;
    for (const bool forward : {true, false}) {
        int left = 100000;
        for (QWidget *w = forward ? inert->nextInFocusChain() : inert->previousInFocusChain(); w && w != inert && left > 0;
             w = forward ? w->nextInFocusChain() : w->previousInFocusChain(), --left)
            if (area->isAncestorOf(w) && canTakeFocus(w) && !onlyByUser(w))
                return w;
    }
    return nullptr;
}

namespace {
// Where a restore could not yet go (see KeyboardPlace::wantBack).
void wantBack(const FocusPlace &place, QWidget *given);
} // namespace

bool FocusPlace::restore(const QWidget *within, Qt::FocusReason reason) const
{
    QWidget *to = target(within);
    if (!to)
        return false;
    // Not yet there (the control inactive while its work runs, or rebuilt
    // later): it goes there once it can. Said before the focus moves, so
    // that the control it is only handed to meanwhile does not become the
    // user's place.
    if (to != m_control && (m_control || m_twinIndex >= 0))
        wantBack(*this, to);
    to->setFocus(reason);
    return true;
}

void focusOnlyByUser(QWidget *w)
{
    if (w)
        w->setProperty(kOnlyByUserProperty, true);
}

namespace {

class KeyboardPlace : public QObject
{
public:
    KeyboardPlace()
    {
        connect(qApp, &QApplication::focusChanged, this, &KeyboardPlace::focusChanged);
        m_pendingTimer.setInterval(100);
        connect(&m_pendingTimer, &QTimer::timeout, this, &KeyboardPlace::checkPending);
    }

    // The focus went to `given` because its place's control was gone or
    // inactive (a reload that rebuilds the cards after a save, a button
    // inactive while its export runs): once the control, or its rebuilt
    // twin, can take the focus again, it goes there, unless the user moved
    // on or something else took the focus meanwhile.
    void wantBack(const FocusPlace &place, QWidget *given)
    {
        m_pending = place;
        m_given = given;
        m_pendingSince.start();
        m_pendingTimer.start();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The user's own move: a Tab, Shift+Tab or a click; it lasts for the
        // event that carries it.
        bool userMove = false;
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            userMove = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        } else if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            userMove = true;
        }
        if (userMove && !m_userMove) {
            m_userMove = true;
            QTimer::singleShot(0, this, [this] { m_userMove = false; });
        }
        // Any key or click of the user's ends a wait to go back: where the
        // keyboard is then is the user's place.
        if (m_pendingTimer.isActive() && (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress)) {
            dropPending();
            if (QWidget *focus = QApplication::focusWidget())
                remember(focus);
        }
        return false;
    }

private:
    void dropPending()
    {
        m_pendingTimer.stop();
        m_pending = FocusPlace();
        m_given = nullptr;
    }
    void checkPending()
    {
        // A reload answers within moments: a place that has not come back
        // within half a minute is given up, the focus staying where it is.
        QWidget *focus = QApplication::focusWidget();
        if (!m_given || (focus && focus != m_given.data()) || m_pendingSince.elapsed() > 30000) {
            dropPending();
            return;
        }
        QWidget *to = m_pending.exact();
        if (!to)
            to = m_pending.besideInertTwin(m_given->window());
        if (to && to->window() == m_given->window()) {
            dropPending();
            to->setFocus(Qt::OtherFocusReason);
        }
    }

    void focusChanged(QWidget *old, QWidget *now)
    {
        if (now) {
            if (onlyByUser(now) && !m_userMove) {
                // Handed on by a control that hid, a switched page or a
                // closed message: back to where the user was.
                const FocusPlace back = old && old != now ? FocusPlace::of(old) : lastIn(now->window());
                QWidget *to = back.target();
                if (to && to != now && to->window() == now->window()) {
                    to->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
            // A rebuild that clears the control parks the focus on what held
            // it (clear_layout), where no ring shows and the keys act on
            // nothing the user sees: once the rebuild is over, it goes to the
            // control's twin, else to the nearest control.
            if (!m_userMove && old && now->isAncestorOf(old) && !(now->focusPolicy() & Qt::TabFocus)) {
                // The user's place, not a control the focus was only handed to.
                FocusPlace back = lastIn(old->window());
                if (back.isEmpty())
                    back = FocusPlace::of(old);
                QPointer<QWidget> parked(now);
                QTimer::singleShot(0, this, [back, parked] {
                    if (parked && QApplication::focusWidget() == parked.data())
                        back.restore(parked->window());
                });
                return;
            }
            // A control hidden under the focus (its row rebuilt by a reload)
            // hands it on along the window's chain to whatever comes next: once
            // the event is over, the keyboard goes to the control's twin when
            // the rebuild made one, now or a moment later. The place stays
            // the user's: a control the focus is only handed to is not
            // remembered.
            if (!m_userMove && old && old != now && !old->isVisible()) {
                const FocusPlace place = lastIn(old->window());
                QPointer<QWidget> given(now);
                if (!place.isEmpty()) {
                    QTimer::singleShot(0, this, [this, place, given] {
                        if (!given || QApplication::focusWidget() != given.data())
                            return;
                        if (QWidget *to = place.exact(); to && to != given.data())
                            to->setFocus(Qt::OtherFocusReason);
                        // A page or layer that closed hid the control and then
                        // named where the keyboard goes back (restore): that
                        // place, waiting for the reload that rebuilds it,
                        // holds over the hidden control's own.
                        else if (!(m_pendingTimer.isActive() && m_given == given))
                            wantBack(place, given);
                    });
                    return;
                }
            }
            // Handed to while the keyboard waits to go back: not the user's
            // place.
            if (!(m_pendingTimer.isActive() && now == m_given.data()))
                remember(now);
            return;
        }
        // Dropped: its control was deleted or could no longer hold it (a
        // field done with Enter). Once the event is over, and only when
        // nothing took the focus meanwhile, it goes back to its place.
        const FocusPlace back = old ? lastIn(old->window()) : FocusPlace();
        QTimer::singleShot(0, this, [back] {
            if (QApplication::focusWidget() || QApplication::activePopupWidget() || QApplication::activeModalWidget())
                return;
            QWidget *active = QApplication::activeWindow();
            QWidget *to = back.target();
            if (active && to && to->window() == active)
                back.restore(active);
        });
    }

    // The last place of each window's keyboard (a chooser or a pop-up has
    // its own, and leaves the main window's as it was).
    void remember(QWidget *now)
    {
        QWidget *window = now->window();
        m_last.removeIf([window](const auto &entry) { return !entry.first || entry.first == window; });
        m_last.append({window, FocusPlace::of(now)});
    }
public:
    FocusPlace lastIn(const QWidget *window) const
    {
        for (const auto &entry : m_last)
            if (entry.first == window)
                return entry.second;
        return {};
    }

private:
    QList<std::pair<QPointer<QWidget>, FocusPlace>> m_last;
    bool m_userMove = false;
    FocusPlace m_pending;
    QPointer<QWidget> m_given;
    QTimer m_pendingTimer;
    QElapsedTimer m_pendingSince;
};

KeyboardPlace *g_place = nullptr;

QWidget *lastControlIn(const QWidget *window)
{
    return g_place && window ? g_place->lastIn(window).control() : nullptr;
}

void wantBack(const FocusPlace &place, QWidget *given)
{
    if (g_place)
        g_place->wantBack(place, given);
}

} // namespace

void keepKeyboardPlace()
{
    if (g_place || !qApp)
        return;
    g_place = new KeyboardPlace;
    g_place->setParent(qApp);
    qApp->installEventFilter(g_place);
}
