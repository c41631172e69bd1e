#pragma once
// A screen walked with the keys as a keyboard user meets it, the twin of the
// dialog walk: Tab goes once round the window, from a parking control before
// the screen back to it, and every control the user acts with (a button, a
// card, a card's menu, a chip, each part of a control of several, a list of
// cards or rows) must be one of its stops; every stop must show that it has
// the focus (its picture with the focus differs from its picture without it
// as much as a ring would, more than a caret); Space and Enter on a button
// must press it; each stop must come after the one before it in reading order
// as the user sees them (below it, or to its right in its row, or at the top
// of a column to its right). Whatever takes a pointer press must be one of
// the controls the walk knows (a pressable, a soft-shadow surface, a control
// of parts, the toolkit's buttons, lists and fields): a widget that handles
// the mouse itself is a control the keyboard never learns of. Keys go through
// the window, as a real key would. A press counts without acting
// (PressTracker::setDryRunForTests), so walking a screen changes nothing.
#include "app/widgets/focus_ring.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/press_tracker.h"
#include "app/widgets/pressable_parts.h"
#include "app/widgets/tesmor_pressable.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDebug>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <functional>
#include <optional>

namespace screen_walk {

inline QString nameOf(const QWidget *w)
{
    if (!w)
        return QStringLiteral("(none)");
    QString what = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        what += QStringLiteral(" \"%1\"").arg(w->objectName());
    const QString said = !w->accessibleName().isEmpty() ? w->accessibleName()
                         : !w->toolTip().isEmpty()      ? w->toolTip()
                         : qobject_cast<const QAbstractButton *>(w)
                             ? static_cast<const QAbstractButton *>(w)->text()
                             : QString();
    if (!said.isEmpty())
        what += QStringLiteral(" (%1)").arg(said);
    return what;
}

// A control a user acts with: a pressable that has an action, a button, a
// list or table that holds rows, a control of parts with a part that takes a
// press.
inline bool isAction(const QWidget *w)
{
    if (auto *parts = qobject_cast<const PressableParts *>(w)) {
        for (int i = 0; i < parts->parts(); ++i)
            if (parts->partTakesPress(i))
                return true;
        return parts->isRunning();
    }
    if (auto *p = qobject_cast<const TesmorPressable *>(w))
        return p->isActive() || p->isRunning();
    if (auto *s = qobject_cast<const NeuTapSurface *>(w))
        return s->active() || s->running();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        // The toolkit's own parts (a field's clear button, a tab bar's
        // scroll arrows) are reached through their owner.
        return b->isEnabled() && !qobject_cast<const QLineEdit *>(b->parentWidget()) &&
               !qobject_cast<const QTabBar *>(b->parentWidget());
    // A table's heading sorts with the mouse; its rows are the table's stop.
    if (qobject_cast<const QHeaderView *>(w))
        return false;
    if (auto *v = qobject_cast<const QAbstractItemView *>(w))
        return v->isEnabled() && v->model() && v->model()->rowCount() > 0;
    return false;
}

// Whether the work of `w`'s last press still runs (a press meanwhile is
// refused).
inline bool pressRunning(const QWidget *w)
{
    if (auto *p = qobject_cast<const TesmorPressable *>(w))
        return p->isRunning();
    if (auto *s = qobject_cast<const NeuTapSurface *>(w))
        return s->running();
    if (auto *parts = qobject_cast<const PressableParts *>(w))
        return parts->isRunning();
    return false;
}

// A button whose Space and Enter must press it (a handle a row is dragged by
// is none: its arrows move the row).
inline bool isButton(const QWidget *w)
{
    if (auto *p = qobject_cast<const TesmorPressable *>(w))
        return p->hasTap();
    return qobject_cast<const NeuTapSurface *>(w) || qobject_cast<const PressableParts *>(w) ||
           qobject_cast<const QAbstractButton *>(w);
}

// The controls that handle a pointer press and are known to the keyboard:
// the application's pressables, soft-shadow surfaces and controls of parts,
// and the toolkit's buttons, lists, fields, boxes, sliders and labels (text
// the pointer selects, a link the keyboard reaches as the label says). A
// label is known only for the press the toolkit's label takes (selecting, a
// link): any other label taking a press handles it itself, of whatever class.
inline bool knownPressKind(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        const Qt::TextInteractionFlags flags = label->textInteractionFlags();
        return (flags & Qt::TextSelectableByMouse) ||
               ((flags & Qt::LinksAccessibleByMouse) && label->text().contains(QLatin1String("<a "), Qt::CaseInsensitive));
    }
    return qobject_cast<const TesmorPressable *>(w) || qobject_cast<const NeuTapSurface *>(w) ||
           qobject_cast<const PressableParts *>(w) || qobject_cast<const QAbstractButton *>(w) ||
           qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QTabBar *>(w);
}

// Inside one of the toolkit's compound controls (a list's viewport, a
// field's parts) or a text field's well: the control handles what its parts
// are pressed with, and the keyboard reaches it through its editor.
inline bool insideToolkitControl(const QWidget *w, const QWidget *area)
{
    if (ringsFocusInsideOf(w))
        return true;
    for (const QWidget *p = w->parentWidget(); p && p != area; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p) || qobject_cast<const QLineEdit *>(p) ||
            qobject_cast<const QTextEdit *>(p) || qobject_cast<const QPlainTextEdit *>(p) ||
            qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p) ||
            qobject_cast<const QCalendarWidget *>(p) || ringsFocusInsideOf(p))
            return true;
    return false;
}

// Whether `w` takes a pointer press itself: a press at its middle is taken by
// it (or eaten on its way to it) instead of going on to its parent, or it
// takes the release that ends a press on it, or a double click (a control
// acting only on one). The release lands far away, so a control that took
// the press lets it go without acting; a double click may act, so this is
// asked last.
inline bool takesPress(QWidget *w)
{
    if (w->testAttribute(Qt::WA_TransparentForMouseEvents))
        return false;
    QPointer<QWidget> guard(w);
    const bool kept = w->testAttribute(Qt::WA_NoMousePropagation);
    w->setAttribute(Qt::WA_NoMousePropagation, true);
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Taken: handled (not passed on, as a scroll area passes its own to
    // its view) and accepted (the toolkit's default ignores it).
    bool taken = QApplication::sendEvent(w, &press) && press.isAccepted();
    if (guard) {
        const QPointF away(-100000, -100000);
        QMouseEvent release(QEvent::MouseButtonRelease, away, w->mapToGlobal(away), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        taken = (QApplication::sendEvent(w, &release) && release.isAccepted()) || taken;
    }
    if (guard && !taken) {
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        taken = QApplication::sendEvent(w, &twice) && twice.isAccepted();
        if (guard) {
            const QPointF away(-100000, -100000);
            QMouseEvent release(QEvent::MouseButtonRelease, away, w->mapToGlobal(away), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(w, &release);
        }
    }
    if (guard)
        w->setAttribute(Qt::WA_NoMousePropagation, kept);
    return taken;
}

// Whether `w` takes a pointer press for a control of its own: a press that
// puts the keyboard into the text field it frames, or leaves it there (a
// field's face round its editor), is the field's. The focus is left where
// it was.
inline bool takesPressOfItsOwn(QWidget *w)
{
    const QPointer<QWidget> had = QApplication::focusWidget();
    const bool taken = takesPress(w);
    QWidget *now = QApplication::focusWidget();
    const bool intoItsField = now && w->isAncestorOf(now) &&
                              (qobject_cast<QLineEdit *>(now) || qobject_cast<QPlainTextEdit *>(now) ||
                               qobject_cast<QTextEdit *>(now));
    if (had && now != had)
        had->setFocus(Qt::OtherFocusReason);
    return taken && !intoItsField;
}

// Where a stop is seen in the window: a control's rectangle, a part's face
// for a control of parts.
inline QRectF stopRect(QWidget *window, QWidget *w, int part)
{
    QRectF r = QRectF(w->rect());
    if (auto *parts = qobject_cast<PressableParts *>(w); parts && part >= 0 && part < parts->parts())
        r = parts->partFace(part);
    return QRectF(QPointF(w->mapTo(window, r.topLeft().toPoint())), r.size());
}

// Whether `b`, reached after `a`, stands before it in reading order: wholly
// above it and not in a column to its right, or in its row and wholly to its
// left. A stop inside another (a card's "⋮") or below it comes after.
inline bool readsBefore(const QRectF &a, const QRectF &b)
{
    constexpr double tolerance = 2;
    const bool above = b.bottom() <= a.top() + tolerance;
    const bool rightColumn = b.left() >= a.right() - tolerance;
    const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    const bool sameRow = overlap >= 0.5 * std::min(a.height(), b.height());
    const bool left = b.right() <= a.left() + tolerance;
    return (above && !rightColumn) || (sameRow && left);
}

// Shown to the user: visible, with a size, not drawn fully transparent.
inline bool shown(const QWidget *w)
{
    if (!w->isVisible() || w->width() < 2 || w->height() < 2)
        return false;
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (tesmorOpacity(p) < 0.05)
            return false;
    return true;
}

// Whether some of `w` can be seen: a part of it or of what it holds that no
// parent cuts away and no sibling covers. A table is covered all over by its
// own viewport and headings, and is in sight through them.
inline bool inSight(const QWidget *w)
{
    if (!w->visibleRegion().isEmpty())
        return true;
    for (const QObject *o : w->children())
        if (o->isWidgetType() && static_cast<const QWidget *>(o)->isVisible() &&
            inSight(static_cast<const QWidget *>(o)))
            return true;
    return false;
}

inline QImage shot(QWidget *window, const QRect &r)
{
    return window->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ clearly (a ring, a frame, a tint), not by a shade.
inline int changedPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                    std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            if (d >= 40)
                ++n;
        }
    }
    return n;
}

inline void settle(QWidget *window) { (void)QTest::qWaitFor([window] { return viewSettled(window); }, 2000); }

// Whether `w`, which has the focus, looks different without it: the part of
// the window it shows, and a margin round it where its frame may draw the
// ring, once with the focus and once with the focus on `parking`. A ring
// round the control changes at least a third of its outline; a caret alone
// does not.
inline bool showsFocus(QWidget *window, QWidget *w, QWidget *parking, Qt::FocusReason back = Qt::TabFocusReason)
{
    // Its rectangle as far as its parents show it (a table's own viewport
    // covers it, and is part of it).
    QRect seen = w->rect();
    for (const QWidget *p = w->parentWidget(); p && !seen.isEmpty(); p = p->parentWidget()) {
        seen &= QRect(w->mapFrom(p, QPoint(0, 0)), p->size());
        if (p == window)
            break;
    }
    if (seen.isEmpty())
        return false;
    QRect area = QRect(w->mapTo(window, seen.topLeft()), seen.size()).adjusted(-12, -12, 12, 12);
    // A frame round the control (a text field's box) may carry its ring.
    if (QWidget *frame = focusRingTarget(); frame && frame->isAncestorOf(w))
        area |= QRect(frame->mapTo(window, QPoint(0, 0)), frame->size()).adjusted(-12, -12, 12, 12);
    area &= window->rect();
    settle(window);
    const QImage on = shot(window, area);
    parking->setFocus(Qt::OtherFocusReason);
    settle(window);
    const QImage off = shot(window, area);
    w->setFocus(back);
    settle(window);
    // A list or a table rings the row it is on, not its whole outline.
    const int outline = 2 * (seen.width() + seen.height());
    const bool shows = changedPixels(on, off) >= std::max(24, std::min(outline / 3, 150));
    if (!shows && qEnvironmentVariableIsSet("TESMOR_WALK_DUMP")) {
        static int n = 0;
        const QString base = qEnvironmentVariable("TESMOR_WALK_DUMP") + QStringLiteral("/%1_%2").arg(++n).arg(
                                 QString::fromLatin1(w->metaObject()->className()));
        on.save(base + QStringLiteral("_on.png"));
        if (QWidget *t = focusRingTarget())
            qWarning() << "ring round" << t << "focus" << QApplication::focusWidget();
        else
            qWarning() << "no ring; focus" << QApplication::focusWidget();
        off.save(base + QStringLiteral("_off.png"));
    }
    return shows;
}

// Whether `key` on the focused button `w` presses it (counted, not run).
inline bool pressesWith(QWidget *window, QWidget *w, Qt::Key key)
{
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        // A toolkit button goes down on the key and clicks when it is let
        // go (or a moment later): its clicked signal is held back meanwhile.
        const bool checked = button->isChecked();
        QSignalBlocker hold(button);
        QTest::keyPress(window->windowHandle(), key);
        const bool down = button->isDown();
        QTest::keyRelease(window->windowHandle(), key);
        (void)QTest::qWaitFor([button] { return !button->isDown(); }, 1000);
        button->setDown(false);
        button->setChecked(checked);
        return down;
    }
    const int before = PressTracker::dryRunTriggers();
    userKey(window, key);
    return PressTracker::dryRunTriggers() > before;
}

struct Options
{
    // At most this many stops of one kind (class and object name) are
    // looked at closely: a list of 200 alike cards is judged by its first.
    int closeLooksPerKind = 3;
    int maxStops = 900;
    // At most this many steps against reading order are named.
    int orderProblems = 4;
};

// Walks `area` (the screen, or a page over it) of `window` once round with
// Tab from `parking`, a focusable control of the window outside the area.
// Answers what failed, one line each; empty when all holds.
inline QStringList walk(QWidget *window, QWidget *area, QWidget *parking, Options options = {})
{
    QStringList problems;
    PressTracker::setDryRunForTests(true);
    struct Off
    {
        ~Off() { PressTracker::setDryRunForTests(false); }
    } off;

    // A stop: a control, and the part the keyboard is on for a control of
    // parts (-1 for any other).
    using Stop = std::pair<QWidget *, int>;
    auto partOf = [](QWidget *w) {
        auto *parts = qobject_cast<PressableParts *>(w);
        return parts ? parts->currentPart() : -1;
    };
    auto stopName = [](QWidget *w, int part) {
        return part < 0 ? nameOf(w) : QStringLiteral("%1 part %2").arg(nameOf(w)).arg(part + 1);
    };

    QList<std::pair<QPointer<QWidget>, int>> actions;
    QList<QPointer<QWidget>> all;
    for (QWidget *w : area->findChildren<QWidget *>()) {
        all << w;
        if (!isAction(w) || !shown(w))
            continue;
        if (auto *parts = qobject_cast<PressableParts *>(w)) {
            for (int i = 0; i < parts->parts(); ++i)
                if (parts->partTakesPress(i))
                    actions.append({w, i});
        } else {
            actions.append({w, -1});
        }
    }

    parking->setFocus(Qt::TabFocusReason);
    QSet<Stop> reached;
    QHash<QString, int> looked;
    std::optional<std::pair<QPointer<QWidget>, int>> before;
    int orderFaults = 0;
    int stops = 0;
    for (; stops < options.maxStops; ++stops) {
        userKey(window, Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now) {
            problems << QStringLiteral("Tab number %1 left the focus nowhere").arg(stops + 1);
            break;
        }
        if (now == parking)
            break;
        if (!area->isAncestorOf(now) && now != area) {
            problems << QStringLiteral("Tab number %1 went to %2, outside the screen").arg(stops + 1).arg(nameOf(now));
            break;
        }
        const int part = partOf(now);
        const Stop stop{now, part};
        // A list that moves between its cards itself keeps the focus from
        // one of its stops to the next.
        if (reached.contains(stop))
            continue;
        reached.insert(stop);
        // The scroll that brings it into view may still be under way (a
        // list reloading under it, an animated scroll): wait for the view.
        settle(window);
        if (before && before->first && orderFaults < options.orderProblems &&
            readsBefore(stopRect(window, before->first, before->second), stopRect(window, now, part))) {
            ++orderFaults;
            problems << QStringLiteral("Tab goes from %1 to %2, which stands before it (above it, or left in its row)")
                            .arg(stopName(before->first, before->second), stopName(now, part));
        }
        before = std::pair<QPointer<QWidget>, int>(now, part);
        QString kind = QString::fromLatin1(now->metaObject()->className()) + QLatin1Char('/') + now->objectName();
        if (part >= 0)
            kind += QLatin1Char('#') + QString::number(part);
        if (looked.value(kind) >= options.closeLooksPerKind)
            continue;
        looked[kind] += 1;
        if (!shown(now)) {
            problems << QStringLiteral("Tab stops on %1, which is not shown").arg(stopName(now, part));
            continue;
        }
        // Back on the stop after a look away: a control of parts keeps its
        // part (a Tab would start it at its first).
        const Qt::FocusReason back = part >= 0 ? Qt::OtherFocusReason : Qt::TabFocusReason;
        if (!QTest::qWaitFor([now] { return inSight(now); }, 3000)) {
            problems << QStringLiteral("%1 takes the focus out of sight").arg(stopName(now, part));
            if (qEnvironmentVariableIsSet("TESMOR_WALK_DUMP")) {
                window->grab().save(qEnvironmentVariable("TESMOR_WALK_DUMP") + QLatin1Char('/') + now->objectName() +
                                    QStringLiteral("_sight.png"));
                for (QWidget *p = now; p; p = p->parentWidget())
                    qWarning() << p << p->geometry() << p->isVisible();
            }
        }
        else if (!showsFocus(window, now, parking, back))
            problems << QStringLiteral("%1 takes the focus without showing it").arg(stopName(now, part));
        if (isButton(now) && isAction(now)) {
            // A tick box ticks with Space; Enter belongs to the form.
            auto *toolkit = qobject_cast<QAbstractButton *>(now);
            const QList<Qt::Key> keys = toolkit && toolkit->isCheckable() ? QList<Qt::Key>{Qt::Key_Space}
                                                                          : QList<Qt::Key>{Qt::Key_Space, Qt::Key_Return};
            for (const Qt::Key key : keys) {
                if (QApplication::focusWidget() != now)
                    now->setFocus(back);
                if (!pressesWith(window, now, key))
                    problems << QStringLiteral("%1 does nothing on %2")
                                    .arg(stopName(now, part), key == Qt::Key_Space ? QStringLiteral("Space")
                                                                                   : QStringLiteral("Enter"));
            }
            if (QApplication::focusWidget() != now)
                now->setFocus(back);
        }
    }
    if (stops >= options.maxStops)
        problems << QStringLiteral("Tab never came back round after %1 stops").arg(options.maxStops);
    QSet<QWidget *> reachedControls;
    for (const Stop &s : std::as_const(reached))
        reachedControls.insert(s.first);
    for (const auto &[w, part] : std::as_const(actions)) {
        if (!w || !shown(w) || reached.contains(Stop{w, part}) || insideToolkitControl(w, area))
            continue;
        // A larger face of a control (a row that flips its switch) is
        // reached with the control it hands the focus to.
        if (part < 0 && w->focusProxy() && reachedControls.contains(w->focusProxy()))
            continue;
        problems << QStringLiteral("Tab never reaches %1").arg(stopName(w, part));
    }
    // Last, as it may change what it finds: whatever takes a press must be a
    // control the keyboard knows.
    for (const QPointer<QWidget> &w : std::as_const(all)) {
        if (!w || !shown(w) || knownPressKind(w) || insideToolkitControl(w, area))
            continue;
        if (takesPressOfItsOwn(w))
            problems << QStringLiteral("%1 takes a pointer press, but is no control the keyboard knows").arg(nameOf(w));
    }
    return problems;
}

} // namespace screen_walk
