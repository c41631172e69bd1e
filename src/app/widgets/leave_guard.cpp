/*
 * Asks before unsaved work is left and turns the answer into a yes or no for PageStack. The guard
 * functions only register a check; when it runs, it queries the form or compares its inputs, and
 * where something would be lost it awaits `ask`, which opens the question and maps the overlay's
 * integer result to an Answer. Forms without their own test are compared with a snapshot kept on a
 * child object, which must exist before `markSaved` can fill it. Widgets are held through QPointer
 * because they may be destroyed while a question is open.
 */
#include "app/widgets/leave_guard.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"

#include <QMetaProperty>
#include <QPointer>
#include <QScrollBar>
#include <memory>
#include <QVariant>

namespace leave_guard {

namespace {

const QString kGeneralMessage = QStringLiteral("Promjene koje nisu spremljene bit će izgubljene.");
const QString kDialogMessage = QStringLiteral("Upisano u ovaj prozor nije spremljeno i bit će izgubljeno.");

// Overlay results of the question. `ask` tests only kDiscard and kSave; whatever else comes back
// means stay.
constexpr int kStay = 0;
constexpr int kDiscard = 1;
constexpr int kSave = 2;

// The parameters live in the task, not in the check's lambda, which may go
// before the question is answered.
QCoro::Task<bool> askForPage(QPointer<QWidget> page, PageGuard guard)
{
    // true lets the page go: nothing is asked for a destroyed page, a guard without a test, or a
    // page with nothing to lose.
    if (!page || !guard.hasUnsavedWork || !guard.hasUnsavedWork())
        co_return true;
    const QString message = guard.message ? guard.message() : QString();
    const Answer answer = co_await ask(page, message, bool(guard.save));
    // The page can be destroyed while the question is open. Then there is nothing left to keep,
    // and `save` must not run against it.
    if (!page)
        co_return true;
    switch (answer) {
    case Answer::discard:
        co_return true;
    case Answer::save: {
        // A save that fails answers false, which keeps the page and its work in place.
        const bool stored = co_await guard.save();
        co_return stored;
    }
    case Answer::stay:
        break;
    }
    co_return false;
}

// A dialog's saved values sit on a small object under its card, so that
// markSaved finds them and they go with the card.
const char *const kBaselineName = "_tesmor_leave_baseline";
const char *const kValuesProperty = "values";

QObject *baselineOf(const QWidget *card)
{
    // Direct children only, so a guarded form nested inside this one does not lend its baseline.
    return card ? card->findChild<QObject *>(QString::fromLatin1(kBaselineName), Qt::FindDirectChildrenOnly) : nullptr;
}

QCoro::Task<bool> askForDialog(QPointer<QWidget> card)
{
    const QObject *baseline = baselineOf(card);
    // A form without a baseline goes unasked here, whereas `formChanged` reports such a form as
    // changed.
    if (!card || !baseline || inputSnapshot(card) == baseline->property(kValuesProperty).toStringList())
        co_return true;
    const Answer answer = co_await ask(card, kDialogMessage, false);
    co_return answer == Answer::discard;
}

} // namespace

QCoro::Task<Answer> ask(const QWidget *context, QString message, bool offerSave)
{
    // The buttons are built before the overlay they close, so they share this empty holder, filled
    // once the overlay is open. A press before that does nothing.
    auto finish = std::make_shared<std::function<void(int)>>();
    const auto pressed = [finish](int r) {
        return [finish, r] {
            if (*finish)
                (*finish)(r);
        };
    };
    QList<QWidget *> actions;
    auto *stay = new NeuSoftButton({.label = QStringLiteral("Odustani"), .onPressed = pressed(kStay)});
    stay->setObjectName(QStringLiteral("leaveStay"));
    actions << stay;
    NeuSoftButton::Params discardParams;
    discardParams.label = QStringLiteral("Odbaci");
    discardParams.fg = TesmorMaterialTheme::scheme(TesmorTokens::isDark(context)).error;
    discardParams.onPressed = pressed(kDiscard);
    auto *discard = new NeuSoftButton(discardParams);
    discard->setObjectName(QStringLiteral("leaveDiscard"));
    actions << discard;
    if (offerSave) {
        auto *save = new NeuPrimaryButton(
            {.label = QStringLiteral("Spremi"), .onPressed = pressed(kSave), .icon = QStringLiteral("save")});
        save->setObjectName(QStringLiteral("leaveSave"));
        actions << save;
    }
    NeuDialog::Params p;
    p.title = QStringLiteral("Nespremljene promjene");
    p.message = message.isEmpty() ? kGeneralMessage : message;
    p.type = NeuDialogType::warning;
    p.actions = actions;
    p.defaultAction = stay; // the safe answer: Enter keeps the work
    p.maxWidth = 480;
    auto *dialog = new NeuDialog(p);
    dialog->setObjectName(QStringLiteral("leaveQuestion"));
    auto *overlay = NeuModalOverlay::open(neuOverlayHost(context), dialog, QColor(0, 0, 0, 120), 528, 16, true);
    QPointer<NeuModalOverlay> layer(overlay);
    *finish = [layer](int r) {
        if (layer)
            layer->finish(r);
    };
    QObject::connect(dialog, &NeuDialog::closeRequested, overlay, [layer](std::optional<bool>) {
        if (layer)
            layer->finish(NeuModalOverlay::None);
    });
    // The safe answer has the focus: Enter keeps the work.
    stay->setFocus(Qt::OtherFocusReason);
    // `context` is not touched after this point, so it may be gone by the time the question is
    // answered.
    const int r = co_await neuAwaitOverlay(overlay);
    if (r == kDiscard)
        co_return Answer::discard;
    if (r == kSave && offerSave)
        co_return Answer::save;
    co_return Answer::stay;
}

GuardedPage guardPage(QWidget *page, PageGuard guard)
{
    QPointer<QWidget> self(page);
    // Not a coroutine itself: the check's copy may go before the task ends.
    PageStack::setLeaveCheck(page, [self, guard]() -> QCoro::Task<bool> { return askForPage(self, guard); });
    return GuardedPage();
}

void guardForm(QWidget *form)
{
    if (!form)
        return;
    // Guarding a form again reuses its baseline object and only renews the values in it.
    if (!baselineOf(form)) {
        auto *baseline = new QObject(form);
        baseline->setObjectName(QString::fromLatin1(kBaselineName));
    }
    markSaved(form);
    QPointer<QWidget> self(form);
    PageStack::setLeaveCheck(form, [self]() -> QCoro::Task<bool> { return askForDialog(self); });
}

void guardForm(QWidget *form, std::function<bool()> hasUnsavedWork)
{
    QPointer<QWidget> self(form);
    PageStack::setLeaveCheck(form, [self, hasUnsavedWork]() -> QCoro::Task<bool> {
        // With no `save`, the question offers just "Odustani" and "Odbaci". No baseline is made
        // either, so `markSaved` has no effect on such a form.
        return askForPage(self, PageGuard{.hasUnsavedWork = hasUnsavedWork,
                                          .message = [] { return kDialogMessage; },
                                          .save = {}});
    });
}

void guardDialog(NeuModalOverlay *overlay)
{
    if (overlay)
        guardForm(overlay->card());
}

void markSaved(QWidget *form)
{
    if (QObject *baseline = baselineOf(form))
        baseline->setProperty(kValuesProperty, inputSnapshot(form));
}

bool formChanged(const QWidget *form)
{
    const QObject *baseline = baselineOf(form);
    // Without a baseline nothing proves the values are stored, so the answer is true and a caller
    // goes on to save.
    return !form || !baseline || inputSnapshot(form) != baseline->property(kValuesProperty).toStringList();
}

void dismissDialogOf(const QWidget *inside, int result)
{
    // Starts at `inside` itself and stops at the innermost layer, so a dialog opened from another
    // closes alone. Outside a layer nothing happens.
    for (QWidget *w = const_cast<QWidget *>(inside); w; w = w->parentWidget())
        if (auto *layer = qobject_cast<NeuModalOverlay *>(w)) {
            layer->dismiss(result);
            return;
        }
}

QStringList inputSnapshot(const QWidget *root)
{
    QStringList values;
    if (!root)
        return values;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        // A scroll bar's user property is its position, so scrolling alone would look like a
        // change.
        if (qobject_cast<const QScrollBar *>(w))
            continue;
        const QMetaProperty user = w->metaObject()->userProperty();
        if (!user.isValid())
            continue;
        // A QLineEdit holding "Ana" gives "QLineEdit:Ana". The lists are compared whole, so
        // adding, removing or reordering inputs counts as a change too.
        values << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') +
                      user.read(w).toString();
    }
    return values;
}

} // namespace leave_guard
