#pragma once
// A dialog walked with the keys as a keyboard user meets it: where the focus
// starts, Tab and Shift+Tab round its controls without ever leaving it, Enter
// and Escape. Every check goes through the window, as a real key would.
#include "app/widgets/neu_overlay.h"
#include "support/widgets/screen_walk.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QPointer>
#include <algorithm>
#include <QSet>
#include <QTest>

namespace dialog_walk {

// Where a dialog's focus starts: the layer's own rule of what a field is.
inline bool isField(const QWidget *w) { return neuIsField(w); }

inline QWidget *focus() { return QApplication::focusWidget(); }

inline QString nameOf(const QWidget *w)
{
    if (!w)
        return QStringLiteral("(none)");
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// Tab stops a control makes: one, or one a part for a control of parts.
inline qsizetype stopsOf(const QList<QWidget *> &chain)
{
    qsizetype n = 0;
    for (QWidget *w : chain) {
        auto *parts = qobject_cast<PressableParts *>(w);
        qsizetype own = 0;
        for (int i = 0; parts && i < parts->parts(); ++i)
            own += parts->partTakesPress(i) ? 1 : 0;
        n += std::max<qsizetype>(1, own);
    }
    return n;
}

// The focus starts in the first field, else on the default control, and
// stays inside the layer while Tab and Shift+Tab go round every control of
// its chain, each showing that it has the focus; every control the user acts
// with is one of its stops, and nothing takes a pointer press that is not a
// control the keyboard knows. Empty when all holds, else what failed.
inline QString walkTabs(NeuModalOverlay *layer)
{
    QWidget *card = layer->card();
    if (!focus() || !layer->isAncestorOf(focus()))
        return QStringLiteral("the focus starts outside the dialog: ") + nameOf(focus());
    const QList<QWidget *> chain = layer->focusChain();
    QWidget *expected = nullptr;
    for (QWidget *w : chain)
        if (isField(w)) {
            expected = w;
            break;
        }
    if (!expected && layer->defaultControl() && chain.contains(layer->defaultControl()))
        expected = layer->defaultControl();
    // A card may put the focus on a control of its choice (a calendar's day).
    if (expected && focus() != expected && !(isField(focus()) && card->isAncestorOf(focus())))
        return QStringLiteral("the focus starts on %1, not on %2").arg(nameOf(focus()), nameOf(expected));
    QSet<QWidget *> seen;
    QWidget *top = layer->window();
    // Where a control and the ring round it are drawn, in the window.
    // A frame round the control (a text field's box) may carry its ring.
    const auto areaOf = [top](QWidget *w, QWidget *frame) {
        QRect area = QRect(w->mapTo(top, QPoint(0, 0)), w->size()).adjusted(-12, -12, 12, 12);
        if (frame && frame->isAncestorOf(w))
            area |= QRect(frame->mapTo(top, QPoint(0, 0)), frame->size()).adjusted(-12, -12, 12, 12);
        return area & top->rect();
    };
    const qsizetype stops = stopsOf(chain);
    for (qsizetype i = 0; i <= stops; ++i) {
        QWidget *before = focus();
        (void)QTest::qWaitFor([top] { return viewSettled(top); }, 2000);
        const QPointer<QWidget> frame = focusRingTarget();
        const QRect area = before ? areaOf(before, frame) : QRect();
        const QImage focused = before ? screen_walk::shot(top, area) : QImage();
        userKey(card, Qt::Key_Tab);
        QWidget *now = focus();
        if (!now || !layer->isAncestorOf(now))
            return QStringLiteral("Tab number %1 left the dialog for %2").arg(i + 1).arg(nameOf(now));
        // The stop Tab left looks different from how it looked with the
        // focus: as much as a ring round it, more than a caret.
        if (before && now != before && !before->isAncestorOf(now) && !now->isAncestorOf(before)) {
            (void)QTest::qWaitFor([top] { return viewSettled(top); }, 2000);
            const int outline = 2 * (before->width() + before->height());
            // Where it lies now: the dialog may have scrolled to the next stop.
            const QRect now_area = areaOf(before, frame);
            const QImage left = screen_walk::shot(top, now_area);
            if (now_area.size() == area.size() &&
                screen_walk::changedPixels(focused, left) < std::max(24, std::min(outline / 3, 150))) {
                if (qEnvironmentVariableIsSet("TESMOR_WALK_DUMP")) {
                    focused.save(qEnvironmentVariable("TESMOR_WALK_DUMP") + QStringLiteral("/dialog_on.png"));
                    left.save(qEnvironmentVariable("TESMOR_WALK_DUMP") + QStringLiteral("/dialog_off.png"));
                }
                return QStringLiteral("%1 takes the focus without showing it").arg(nameOf(before));
            }
        }
        seen.insert(now);
    }
    for (QWidget *w : chain)
        if (!seen.contains(w))
            return QStringLiteral("Tab never reached %1").arg(nameOf(w));
    for (qsizetype i = 0; i <= stops; ++i) {
        userKey(card, Qt::Key_Backtab, Qt::ShiftModifier);
        if (!focus() || !layer->isAncestorOf(focus()))
            return QStringLiteral("Shift+Tab left the dialog for %1").arg(nameOf(focus()));
    }
    const QList<QWidget *> inCard = card->findChildren<QWidget *>();
    for (QWidget *w : inCard)
        if (screen_walk::isAction(w) && screen_walk::shown(w) && !seen.contains(w) &&
            !(w->focusProxy() && seen.contains(w->focusProxy())) && !screen_walk::insideToolkitControl(w, card))
            return QStringLiteral("Tab never reached %1").arg(nameOf(w));
    // Last, as it may change what it finds.
    for (const QPointer<QWidget> &w : QList<QPointer<QWidget>>(inCard.cbegin(), inCard.cend()))
        if (w && screen_walk::shown(w) && !screen_walk::knownPressKind(w) &&
            !screen_walk::insideToolkitControl(w, card) && screen_walk::takesPressOfItsOwn(w))
            return QStringLiteral("%1 takes a pointer press, but is no control the keyboard knows").arg(nameOf(w));
    return {};
}

} // namespace dialog_walk
