#pragma once
// Work a user has typed is never lost by leaving it. One question, asked the
// same way wherever unsaved work would go:
//
// - a page (a rail entry's own screen or one pushed over it) registers with
//   `guardPage`: its page stack asks before the back button or Escape takes it
//   away, and the main screen asks every page of the shown entry before
//   another rail entry replaces it, before signing out and before the window
//   closes (PageStack::askLeave);
// - a form dialog registers with `guardDialog`: its modal layer asks before a
//   user closes it without saving (a press outside, Escape, the close button,
//   "Odustani": NeuModalOverlay::dismiss).
//
// Both end in PageStack::setLeaveCheck. A screen whose settings are stored at
// each change needs neither. scripts/check-leave-checks lists every screen,
// page and dialog that holds inputs and fails on one that neither registers
// here nor is named there with the reason it keeps no unsaved work.
#include "app/widgets/guarded_page.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>

class NeuModalOverlay;
class QWidget;

namespace leave_guard {

enum class Answer
{
    stay,    // "Odustani", Escape, a press outside the question
    discard, // "Odbaci"
    save,    // "Spremi" (offered only where the work can be saved from the question)
};

// "Nespremljene promjene" with `message` and "Odustani" / "Odbaci" (and
// "Spremi" when `offerSave`), over `context`'s window. The buttons are named
// "leaveStay", "leaveDiscard" and "leaveSave".
QCoro::Task<Answer> ask(const QWidget *context, QString message, bool offerSave);

struct PageGuard
{
    // Whether the page holds work that leaving would lose; asked each time.
    std::function<bool()> hasUnsavedWork;
    // What the question says; empty: a general sentence.
    std::function<QString()> message;
    // "Spremi" of the question: stores the work and answers whether it did
    // (the page stays when it did not). None: the question offers no save.
    std::function<QCoro::Task<bool>()> save;
};

// Registers `page`'s leave check: nothing is asked while it holds no unsaved
// work; otherwise the question decides. The pieces of the page's form that it
// builds take the answer (guarded_page.h).
GuardedPage guardPage(QWidget *page, PageGuard guard);

// Registers the leave check of a dialog's form: its inputs as they are now
// (`inputSnapshot`) count as saved, and closing the dialog that holds it
// without saving, after any of them changed, asks first. `form` is the
// dialog's body or its whole card (`guardDialog`); a dialog filled after it
// opened calls `markSaved` once the values are in.
void guardForm(QWidget *form);
// The same for a form that knows itself what it would lose (its inputs
// include ones stored as they change).
void guardForm(QWidget *form, std::function<bool()> hasUnsavedWork);
void guardDialog(NeuModalOverlay *overlay);
void markSaved(QWidget *form);
// Whether a form guarded by guardForm(form) holds other values than those
// that count as saved: a dialog's "Spremi" with nothing changed stores
// nothing and only closes (true for a form that is not guarded).
bool formChanged(const QWidget *form);
// A dialog's own "Odustani": closes the dialog that holds `inside` as a press
// outside would (asking first when its form changed), answering `result`
// (a NeuModalOverlay::Result).
void dismissDialogOf(const QWidget *inside, int result = -1);

// The values of every input under `root` (a text field's text, a tick, a
// choice: each widget's user property), in a fixed order; scroll bars are
// not inputs.
QStringList inputSnapshot(const QWidget *root);

} // namespace leave_guard
