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
#include <algorithm>
#include <utility>

namespace {

const char *const kOnlyByUserProperty = "_tesmor_focus_only_by_user";
const char *const kEntersOnlyByUserProperty = "_tesmor_focus_enters_only_by_user";
const char *const kDestroyedProperty = "_tesmor_focus_record_destroyed";

bool onlyByUser(const QWidget *w) { return w && w->property(kOnlyByUserProperty).toBool(); }

// The area round `w` (or `w` itself) that the keyboard enters only by the
// user's own move (the rail); nullptr for none.
QWidget *userOnlyAreaOf(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (p->property(kEntersOnlyByUserProperty).toBool())
            return const_cast<QWidget *>(p);
    return nullptr;
}

// Whether the keyboard, now in `from` (or nowhere), may be put on `w`
// without the user's move: never into the rail from outside it.
bool mayEnter(const QWidget *w, const QWidget *from)
{
    const QWidget *area = userOnlyAreaOf(w);
    return !area || (from && (area == from || area->isAncestorOf(from)));
}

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

// The shown controls of `root` that Tab reaches, in the Tab order; with
// `fallback`, only those the keyboard may fall back to from `root` (none in
// the rail, unless `root` lies in it).
QList<QWidget *> controlsIn(const QWidget *root, bool fallback = false)
{
    QList<QWidget *> out;
    if (!root)
        return out;
    int left = 100000;
    for (QWidget *w = root->nextInFocusChain(); w && w != root && left > 0; w = w->nextInFocusChain(), --left) {
        if (!root->isAncestorOf(w))
            continue;
        if (canTakeFocus(w) && !onlyByUser(w) && (!fallback || mayEnter(w, root)))
            out << w;
    }
    return out;
}

// The controls Tab reaches from `control` on (or back), the nearest first:
// where the keyboard goes when the control is gone.
QList<QPointer<QWidget>> neighboursOf(QWidget *control, bool forward)
{
    QList<QPointer<QWidget>> out;
    const QWidget *window = control->window();
    int left = 100000;
    for (QWidget *w = forward ? control->nextInFocusChain() : control->previousInFocusChain();
         w && w != control && left > 0 && out.size() < 4;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain(), --left)
        if (window->isAncestorOf(w) && canTakeFocus(w) && !onlyByUser(w) && mayEnter(w, control))
            out << w;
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
    p.m_after = neighboursOf(control, true);
    p.m_before = neighboursOf(control, false);
    p.m_destroyed = control->property(kDestroyedProperty).toBool();
    // Only a control that says what it is has a twin: one alike nameless
    // field is no other's.
    const QString kind = QString::fromLatin1(control->metaObject()->className());
    if (p.m_identity.size() > kind.size() + 4) {
        const QList<QWidget *> twins = twinsIn(control->window(), p.m_identity);
        if (canTakeFocus(control)) {
            p.m_twinIndex = int(twins.indexOf(control));
        } else if (control->isVisible()) {
            // Inert while its work runs, as its twins are (the delete buttons
            // of a list that reloads): its place among them.
            QList<QWidget *> alike;
            int left = 100000;
            QWidget *window = control->window();
            for (QWidget *w = window->nextInFocusChain(); w && w != window && left > 0; w = w->nextInFocusChain(), --left)
                if (w->isVisible() && window->isAncestorOf(w) &&
                    QLatin1String(w->metaObject()->className()) == kind && identityOf(w) == p.m_identity)
                    alike << w;
            p.m_twinIndex = int(alike.indexOf(control));
        } else {
            // One hidden meanwhile (a card showing its work's progress in its
            // place) with none of its kind shown is the one that comes back.
            p.m_twinIndex = twins.isEmpty() ? 0 : -1;
        }
    }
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
    // A click on the rail while the keyboard is elsewhere leaves it there:
    // what the press opens gives it back to where it was.
    QWidget *focus = QApplication::focusWidget();
    const bool place = canTakeFocus(control) && !onlyByUser(control) && (mayEnter(control, focus) || !focus);
    g_opening = {place ? control : nullptr, work, focus, true};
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
    QWidget *from = g_opening.control.data();
    // No window active yet (a chooser has just closed and the window it was
    // over has not taken the keyboard back): the last window still shown.
    const auto here = [focus]() -> QWidget * {
        if (focus)
            return focus;
        // Hidden meanwhile (the card shows its import's progress in its
        // place), it is still where the user was.
        return lastControlIn(QApplication::activeWindow());
    };
    if (!from || !from->isVisible())
        return here();
    if (g_opening.acting)
        return from;
    // Later, from the press's own work, while the user has not moved on
    // (nothing has the keyboard, as when the chooser the press opened has
    // just closed, is no move).
    const std::shared_ptr<tesmor::WorkGroup> work = g_opening.work.lock();
    if (work && work->busy() && (focus == g_opening.focusThen.data() || !focus))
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
    if (m_twinIndex < 0 || m_destroyed)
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
        if (w && w->isVisible() && inside(w) && mayEnter(w, m_around.first()))
            areas << w.data();
    if (areas.isEmpty() && within && within->isVisible())
        areas << const_cast<QWidget *>(within);
    if (areas.isEmpty())
        return nullptr;
    // Its twin, rebuilt in its place by a reload.
    if (m_twinIndex >= 0 && !m_destroyed) {
        const QList<QWidget *> twins = twinsIn(areas.first()->window(), m_identity);
        QWidget *twin = m_twinIndex < twins.size() ? twins[m_twinIndex] : (twins.isEmpty() ? nullptr : twins.last());
        if (twin && (areas.last() == twin || areas.last()->isAncestorOf(twin)))
            return twin;
    }
    if (QWidget *next = besideInertTwin(areas.last()))
        return next;
    // Else its nearest neighbour in the nearest part that has one, else
    // that part's first control (not the rail: it is never fallen back to).
    for (QWidget *area : areas) {
        if (QWidget *next = neighbourIn(area))
            return next;
        for (QWidget *w : controlsIn(area, true))
            if (!(m_destroyed && identityOf(w) == m_identity))
                return w;
    }
    return nullptr;
}

QWidget *FocusPlace::neighbourIn(const QWidget *area) const
{
    const auto fits = [this, area](QWidget *w) {
        return area->isAncestorOf(w) && canTakeFocus(w) && !onlyByUser(w) && mayEnter(w, area) &&
               !(m_destroyed && identityOf(w) == m_identity);
    };
    // From the nearest neighbour still there on, past the controls that do
    // not fit (the twins of a destroyed record's control).
    for (qsizetype i = 0; i < std::max(m_after.size(), m_before.size()); ++i)
        for (const bool forward : {true, false}) {
            const QList<QPointer<QWidget>> &side = forward ? m_after : m_before;
            QWidget *from = i < side.size() ? side[i].data() : nullptr;
            if (!from || !from->isVisible() || !area->isAncestorOf(from))
                continue;
            if (fits(from))
                return from;
            int left = 100000;
            for (QWidget *w = forward ? from->nextInFocusChain() : from->previousInFocusChain();
                 w && w != from && left > 0; w = forward ? w->nextInFocusChain() : w->previousInFocusChain(), --left)
                if (fits(w))
                    return w;
        }
    return nullptr;
}

void FocusPlace::setDestroyed()
{
    m_destroyed = true;
}

int FocusPlace::nearness(const QWidget *w) const
{
    for (qsizetype i = 0; w && i < m_around.size(); ++i)
        if (m_around[i] && m_around[i]->isAncestorOf(w))
            return int(i);
    return 1 << 20;
}

namespace {
FocusPlace lastOutsideIn(const QWidget *window);
} // namespace

FocusPlace FocusPlace::outsideTheRail() const
{
    const QWidget *at = m_control ? m_control.data() : (m_around.isEmpty() ? nullptr : m_around.first().data());
    if (!at || !userOnlyAreaOf(at))
        return *this;
    const FocusPlace outside = lastOutsideIn(at->window());
    return outside.isEmpty() ? *this : outside;
}

QWidget *FocusPlace::besideInertTwin(const QWidget *area) const
{
    // Only a control a rebuild made anew: one still there is only inert
    // while its work runs, and gets the focus back once it can take it.
    const QString kind = m_identity.section(QLatin1Char('\n'), 0, 0);
    if (m_control || m_destroyed || !area || m_identity.size() <= kind.size() + 4)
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
            return;
        }
        // Meanwhile, once the reload has built the control's part again, a
        // neighbour there is nearer than where the keyboard waits (a part
        // further out, or what held the rebuilt controls).
        QWidget *near = m_pending.target(m_given->window());
        if (near && near != m_given.data() &&
            (!canTakeFocus(m_given) || m_pending.nearness(near) < m_pending.nearness(m_given))) {
            m_given = near;
            near->setFocus(Qt::OtherFocusReason);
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
                QTimer::singleShot(0, this, [this, back, parked] {
                    if (parked && QApplication::focusWidget() == parked.data() && !back.restore(parked->window()))
                        wantBack(back, parked); // nothing built yet: once there is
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
                        // Handed round the window's chain into the rail: to
                        // the place's neighbour, waiting there for its twin.
                        else if (!mayEnter(given, place.control() ? place.control() : nullptr) &&
                                 place.restore(given->window()))
                            return;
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
            // A control that turned inert under the focus (its work runs: an
            // import, a retry, a save) hands it on along the window's chain:
            // the control stays the user's place, and the keyboard goes back
            // to it once it can be pressed again. From a screen's last control
            // the chain goes round into the rail: the keyboard waits beside
            // the control instead.
            if (!m_userMove && old && old != now && old->isVisible() && !canTakeFocus(old) && !onlyByUser(old) &&
                lastIn(old->window()).control() == old) {
                const FocusPlace place = FocusPlace::of(old);
                if (mayEnter(now, old)) {
                    wantBack(place, now);
                    return;
                }
                QPointer<QWidget> given(now);
                QTimer::singleShot(0, this, [place, given] {
                    if (given && QApplication::focusWidget() == given.data())
                        place.restore(given->window());
                });
                return;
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
        if (!userOnlyAreaOf(now)) {
            m_lastOutside.removeIf([window](const auto &entry) { return !entry.first || entry.first == window; });
            m_lastOutside.append(m_last.last());
        }
    }
public:
    void markDestroyed(QWidget *control)
    {
        for (auto *list : {&m_last, &m_lastOutside})
            for (auto &entry : *list)
                if (entry.second.control() == control)
                    entry.second.setDestroyed();
        if (m_pending.control() == control)
            m_pending.setDestroyed();
    }
    // The place of the window the keyboard was in last that is still shown.
    FocusPlace lastShown() const
    {
        for (qsizetype i = m_last.size() - 1; i >= 0; --i)
            if (m_last[i].first && m_last[i].first->isVisible())
                return m_last[i].second;
        return {};
    }
    FocusPlace lastIn(const QWidget *window) const
    {
        for (const auto &entry : m_last)
            if (entry.first == window)
                return entry.second;
        return {};
    }
    FocusPlace lastOutsideIn(const QWidget *window) const
    {
        for (const auto &entry : m_lastOutside)
            if (entry.first == window)
                return entry.second;
        return {};
    }

private:
    QList<std::pair<QPointer<QWidget>, FocusPlace>> m_last;
    // The same, outside the rail.
    QList<std::pair<QPointer<QWidget>, FocusPlace>> m_lastOutside;
    bool m_userMove = false;
    FocusPlace m_pending;
    QPointer<QWidget> m_given;
    QTimer m_pendingTimer;
    QElapsedTimer m_pendingSince;
};

KeyboardPlace *g_place = nullptr;

QWidget *lastControlIn(const QWidget *window)
{
    if (!g_place)
        return nullptr;
    return window ? g_place->lastIn(window).control() : g_place->lastShown().control();
}

void wantBack(const FocusPlace &place, QWidget *given)
{
    if (g_place)
        g_place->wantBack(place, given);
}

FocusPlace lastOutsideIn(const QWidget *window) { return g_place ? g_place->lastOutsideIn(window) : FocusPlace(); }

} // namespace

void destroysItsRecord(QWidget *control)
{
    if (!control)
        return;
    control->setProperty(kDestroyedProperty, true);
    if (g_place)
        g_place->markDestroyed(control);
}

void focusEntersOnlyByUser(QWidget *area)
{
    if (area)
        area->setProperty(kEntersOnlyByUserProperty, true);
}

void keepKeyboardPlace()
{
    if (g_place || !qApp)
        return;
    g_place = new KeyboardPlace;
    g_place->setParent(qApp);
    qApp->installEventFilter(g_place);
}
