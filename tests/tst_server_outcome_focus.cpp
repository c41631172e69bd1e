// Where the keyboard is after an outcome, against the stand-in server's demo
// data in the application's own window at the shop's 1366 × 768, dark: after
// an import that was stored or refused, a deletion, a question answered
// "Odustani" and a form dialog that stored its record, the keyboard is on
// the control that acted, or, where that control went with its record, on a
// neighbour in the same card; never on the rail (one Tab from sign-out), and
// never on the next record's delete button. A question that destroys opens
// on "Odustani". Each case is reached with the keys a user presses.
#include "admin/screens/users_tab.h"
#include "app/widgets/analysis/analysis_widgets.h"
#include "app/widgets/analysis/sales_import_card.h"
#include "app/widgets/neu_dialog.h"
#include "utils/coro_utils.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/tesmor_primary_button.h"
#include "app/theme/tesmor_material_theme.h"
#include "features/primke/screens/primke_import_screen.h"
#include "features/primke/vm/primke_import_vm.h"
#include "features/primke/widgets/primke_import_card.h"
#include "features/sales/screens/sales_analysis_screen.h"
#include "features/sales/vm/sales_analysis_vm.h"
#include "features/zaliha_i_narudzbe/screens/stock_orders_admin_screen.h"
#include "features/zaliha_i_narudzbe/vm/stock_orders_admin_vm.h"
#include "glavni.h"
#include "naljepnice/screens/custom_label_preview_screen.h"
#include "naljepnice/screens/label_preview_screen.h"
#include "naljepnice/widgets/label_search_field.h"
#include "app/widgets/type_ahead_field.h"
#include "nav_rail_widget.h"
#include "screen_table.h"
#include "support/widgets/chooser_answer.h"
#include "support/widgets/demo_shell.h"
#include "support/widgets/screen_walk.h"
#include "support/widgets/user_input.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QPrintDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>

namespace {

using Shell = DemoShell;

// A case that could not go on says where.
#define CASE_STOPS(what) (qWarning("the case stopped: %s (line %d)", what, __LINE__), std::nullopt)

// Looked up by object name, so the rail check at the end of keyboardStaysAfterTheOutcome needs a
// child named navPanel in the window: it calls isAncestorOf straight on what this answers.
QWidget *railOf(QWidget *window) { return window->findChild<QWidget *>(QStringLiteral("navPanel")); }

// False when the view did not come to rest within 15 s. The cases wait here between steps because
// a key goes to whatever holds the focus at that moment; pressed while a screen is still being
// rebuilt, it could land on a control about to go.
bool settled(Shell &s) { return QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000); }

// Where the keyboard must be after the case: on `control`, or, where the
// control went with its record, anywhere inside `area` but on a control of
// `notLike`'s kind and name (another record's delete button).
struct Expect
{
    // A QPointer turns null when its widget is destroyed. A case that names a control which then
    // goes falls through to the check of `area`, and with no area given that check fails, so a
    // lost control is a failed test rather than a read of freed memory.
    QPointer<QWidget> control;
    // Looked at when `control` is null. The focused widget must be a descendant of it and take Tab
    // focus; the area itself does not count.
    QPointer<QWidget> area;
    // Compared with screen_walk::nameOf of the focused widget. Empty switches the check off, for
    // cases where whatever control is left in the area will do.
    QString notLike;
    // What must be in sight once the keyboard is there (the outcome's red
    // banner), found anew: a screen rebuilds it with each change.
    std::function<QWidget *()> seen;
};

// Whether `w` is shown whole inside the view of every scroll area round it.
bool inSight(QWidget *w)
{
    // Null counts as not in sight, so `seen` may answer null while the banner is not made yet and
    // the test simply asks again.
    if (!w || !w->isVisible())
        return false;
    // The climb goes on past the nearest scroll area, since an outer one can cut off what an inner
    // one shows. The whole rectangle must fit: a text 40 px high placed at y = 580 of a viewport
    // 600 px high ends below the edge and answers false.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(p))
            if (!area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size())))
                return false;
    return true;
}

// One row of the table. `run` does the user's steps and answers where the keyboard should end up;
// it leaves the checking of the final focus to keyboardStaysAfterTheOutcome. No value means a step
// did not come about, which fails the test there.
struct Case
{
    QString key; // the rail entry, a row of the screen table
    std::function<std::optional<Expect>(Shell &)> run;
};

// Several widgets may share a name, as the entries of a list do, and hidden ones may still be in
// the tree; the first that is visible and can take the focus is meant. Null when there is none, so
// it serves directly as the condition of a wait.
QWidget *shownNamed(QWidget *root, const QString &name)
{
    for (QWidget *w : root->findChildren<QWidget *>(name))
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus)
            return w;
    return nullptr;
}

// Presses `control` as a keyboard user: the focus on it, Space.
void press(QWidget *control)
{
    // The Tab reason tells the widget that the focus came by the keyboard, which matters because
    // the test ends by looking at the focus ring.
    control->setFocus(Qt::TabFocusReason);
    userKey(control, Qt::Key_Space);
}

NeuModalOverlay *openedQuestion(Shell &s)
{
    // Set inside the wait's condition and so holds what the last poll found. The wait's own result
    // is dropped: with no layer after 15 s this stays null, and the callers take that as the
    // question not having opened.
    NeuModalOverlay *layer = nullptr;
    (void)QTest::qWaitFor([&] { return (layer = NeuModalOverlay::topmost(s.window())) && viewSettled(s.window()); },
                          15000);
    return layer;
}

// Takes null, which QApplication::focusWidget() may answer: both casts then fail and the label is
// empty, equal to neither "Odustani" nor "Obriši". The same goes for a focused widget that is
// neither kind of button.
QString labelOf(const QWidget *w)
{
    if (auto *b = qobject_cast<const NeuSoftButton *>(w))
        return b->params().label;
    if (auto *b = qobject_cast<const NeuPrimaryButton *>(w))
        return b->params().label;
    return {};
}

// Answers the sales screen once it is idle, or null when another screen is shown or a wait runs
// out. The view model is waited for first and the view second, because the end of a load is what
// makes the card change; the other way round, a view at rest before the load ended would pass.
SalesAnalysisScreen *salesSettled(Shell &s)
{
    auto *screen = qobject_cast<SalesAnalysisScreen *>(s.main->shownScreen());
    if (!screen || !QTest::qWaitFor([screen] {
            return screen->importCard()->pickButton()->isVisible() && !screen->viewModel()->importsLoading() &&
                   !screen->viewModel()->uploading();
        }, 20000))
        return nullptr;
    return settled(s) ? screen : nullptr;
}

// A sales file of one receipt numbered `receipt`, imported through the card's
// chooser with Space on "Odaberi datoteku"; answers once the import ended.
bool importSales(Shell &s, SalesAnalysisScreen *screen, const QString &path)
{
    QWidget *pick = screen->importCard()->pickButton();
    bool chosen = false;
    // Arranged before the Space, so that the answer is ready when the chooser opens. `chosen` then
    // proves that a chooser did open; without it, the wait for no modal widget would pass at once
    // where none had come up.
    answerNextChooser([&chosen](QFileDialog *) { chosen = true; }, path);
    // Counted because a small upload may begin and end between two polls, and uploading() would
    // then not be seen true. A changed number of snack bars also tells that the import ran. The
    // test is for different, not for more, as an older bar may go meanwhile.
    const int snacksBefore = int(s.window()->findChildren<NeuSnackBar *>().size());
    press(pick);
    // The order of the waits matters: the chooser gone, then a sign that the import ran, then the
    // screen idle again. Without the middle one, salesSettled could pass on the idle screen from
    // before the upload. True says that the import ended, whether it was stored or refused; the
    // caller is not told which.
    return QTest::qWaitFor([&] { return chosen && !QApplication::activeModalWidget(); }, 15000) &&
           QTest::qWaitFor([&] {
               return screen->viewModel()->uploading() ||
                      s.window()->findChildren<NeuSnackBar *>().size() != snacksBefore;
           }, 20000) &&
           salesSettled(s);
}

// Writes a header and one line, so 7301 gives "7301;07.02.2024;SH-1;…" with one piece at 10,00 and
// a total of 10,00. The cases share one demo server, so each passes a receipt number of its own,
// lest an earlier case's import make its file a repeat. The path is empty when the file could not
// be opened.
QString salesFile(const QTemporaryDir &dir, const QString &name, int receipt)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // The bytes reach the disk when `f` is destroyed on return, before the caller can hand the
    // path to a chooser.
    f.write(QStringLiteral("BROJ;DATUM;SIFRA;NAZIV;JMJ;KOLICINA;MPC;UKUPNO\n%1;07.02.2024;SH-1;Artikl;kom;1;10,00;10,00\n")
                .arg(receipt)
                .toUtf8());
    return path;
}

// The list's "Pokušaj ponovno" shown in the orders screen, the failed load's
// panel or the error card's button.
QWidget *ordersRetry(StockOrdersAdminScreen *screen)
{
    // Searched anew at each call, since a failure panel is replaced with the next failure and an
    // old pointer would dangle. Null means that no retry is offered, which the case with the
    // server back waits for.
    for (ListLoadFailure *f : screen->listPanel()->findChildren<ListLoadFailure *>())
        if (QWidget *b = f->retryButton(); b && b->isVisible())
            return b;
    return shownNamed(screen->listPanel(), QStringLiteral("RetryButton"));
}

// Escape on the next print dialog once it is shown, as a user gives up the
// print; answers whether it was shown. Pressed again until the dialog is gone:
// found while it was being shown, before its own loop ran, a key only hid it.
bool escapeNextPrintDialog(const std::function<void()> &open)
{
    // A timer does the pressing because `open` may not return while the dialog is up: the dialog
    // runs an event loop of its own, and code after the call would come too late to close it. The
    // timer keeps firing inside that loop.
    bool shown = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&shown] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        // Nothing modal yet, a modal widget of another kind, or a print dialog not visible yet:
        // left for the next tick, 10 ms later.
        if (!dialog || !dialog->isVisible())
            return;
        shown = true;
        // The key goes to the focused widget when that is inside the dialog, as a real key press
        // would; otherwise to the dialog itself, so a focus still on the window behind does not
        // swallow it.
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog, Qt::Key_Escape);
    });
    // Started before `open`, for the reason above: once the dialog's loop runs, nothing here could
    // start it.
    poll.start();
    open();
    // Both are asked for: "no modal widget" alone would also hold if the dialog had not opened at
    // all. The timer is still running during this wait and stops with the function's end.
    return QTest::qWaitFor([&shown] { return shown && !QApplication::activeModalWidget(); }, 20000);
}

// A pid other than 0 means that the server runs, and then nothing is done. So a case may call this
// itself and its scope guard may call it again on the way out.
bool serverBack(Shell &s) { return s.demo.server.pid() != 0 || s.demo.server.startAgainOnItsPort(); }

// The orders list made to fail as a user meets it: the server goes down and
// "Osvježi" is pressed; answers the retry it offers. The server is started
// again by `back` (or when the case ends).
QWidget *ordersFailed(Shell &s, StockOrdersAdminScreen *screen)
{
    QWidget *reload = nullptr;
    if (!QTest::qWaitFor([&] { return (reload = shownNamed(screen->listPanel(), QStringLiteral("ReloadOrders"))); }, 15000) ||
        !settled(s))
        return nullptr;
    // Cut to 4 s so that a request to the stopped server gives up well inside the 20 s wait for
    // the retry below.
    s.demo.services->apiClient().setTimeout(std::chrono::milliseconds(4000));
    // Stopped before the press, so that the reload itself meets the missing server.
    s.demo.server.stop();
    press(reload);
    QWidget *retry = nullptr;
    // The retry must be shown and the load over; a button found while the list is still loading
    // could be replaced under the caller's hands.
    if (!QTest::qWaitFor([&] { return (retry = ordersRetry(screen)) && !screen->vm().listLoading(); }, 20000) || !settled(s))
        return nullptr;
    return retry;
}

// The name is both the row's tag and the key it is found by again, so two cases must not share
// one: the later would replace the earlier. A map is ordered by key, so the cases run by name and
// not as written here. The table is built anew for the data and for each run, which executes no
// case; a lambda may therefore capture by value only.
std::map<QString, Case> cases()
{
    std::map<QString, Case> t;
    t[QStringLiteral("sales import stored, back on its button")] = {
        QStringLiteral("analysis"), [](Shell &s) -> std::optional<Expect> {
            // Static, so the folder and the file in it last until the program ends and outlive the
            // case. Each lambda has its own.
            static const QTemporaryDir dir;
            SalesAnalysisScreen *screen = salesSettled(s);
            const QString file = salesFile(dir, QStringLiteral("prodaja_nova.csv"), 7301);
            if (!screen || file.isEmpty() || !importSales(s, screen, file))
                return CASE_STOPS("");
            // Only the control is given: the area stays null, the name empty and `seen` unset, so
            // the later checks that need them are skipped.
            return Expect{screen->importCard()->pickButton()};
        }};
    t[QStringLiteral("sales import refused as already imported, back on its button")] = {
        QStringLiteral("analysis"), [](Shell &s) -> std::optional<Expect> {
            static const QTemporaryDir dir;
            SalesAnalysisScreen *screen = salesSettled(s);
            const QString file = salesFile(dir, QStringLiteral("prodaja_dvaput.csv"), 7302);
            if (!screen || file.isEmpty() || !importSales(s, screen, file))
                return CASE_STOPS("");
            // The same file again: "Ova datoteka je već uvezena …".
            if (!importSales(s, screen, file))
                return CASE_STOPS("");
            // importSales answers true for the refusal as well, as it waits for the end of an
            // import and not for its success.
            return Expect{screen->importCard()->pickButton()};
        }};
    t[QStringLiteral("sales import deleted, not on the next import's delete button")] = {
        QStringLiteral("analysis"), [](Shell &s) -> std::optional<Expect> {
            static const QTemporaryDir dir;
            SalesAnalysisScreen *screen = salesSettled(s);
            // Two imports of the user's own, the newest first.
            for (int i : {7303, 7304})
                if (!screen || !importSales(s, screen, salesFile(dir, QStringLiteral("brisanje_%1.csv").arg(i), i)))
                    return CASE_STOPS("");
            const QList<QWidget *> dels = screen->importCard()->deleteButtons();
            // Two are needed: with one deleted there must still be a next delete button for the
            // keyboard to wrongly land on.
            if (dels.size() < 2)
                return CASE_STOPS("");
            // Turns null when the card destroys this button, which is how the wait below learns
            // that the history was rebuilt without the import.
            const QPointer<QWidget> deleted = dels.first();
            press(dels.first());
            // The question destroys: it starts on "Odustani", and Tab goes on to "Obriši".
            NeuModalOverlay *question = openedQuestion(s);
            if (!question || labelOf(QApplication::focusWidget()) != QStringLiteral("Odustani"))
                return CASE_STOPS("");
            userKey(s.window(), Qt::Key_Tab);
            // Checked before the Space, which would otherwise press "Odustani" and leave the case
            // waiting for a deletion that was not asked for.
            if (labelOf(QApplication::focusWidget()) != QStringLiteral("Obriši"))
                return CASE_STOPS("");
            userKey(QApplication::focusWidget(), Qt::Key_Space);
            // The import is gone, and the history shown again without it.
            if (!QTest::qWaitFor([&] { return !deleted; }, 20000) || !salesSettled(s) ||
                screen->importCard()->deleteButtons().isEmpty())
                return CASE_STOPS("");
            // One round of the event loop, so that work queued by the rebuild, deferred deletions
            // among it, is done before the remaining buttons are read.
            QTest::qWait(0);
            // The deleted record's button is gone, so no control can be named: anywhere in the
            // card will do except on a widget named like the first delete button that is left.
            return Expect{nullptr, screen->importCard(), screen_walk::nameOf(screen->importCard()->deleteButtons().first())};
        }};
    t[QStringLiteral("destroying question answered with Enter, nothing deleted, back on the delete button")] = {
        QStringLiteral("analysis"), [](Shell &s) -> std::optional<Expect> {
            SalesAnalysisScreen *screen = salesSettled(s);
            // The history comes with the screen's first load, which a busy
            // machine may not have begun when the screen first looks settled.
            if (!screen ||
                !QTest::qWaitFor([screen] { return !screen->importCard()->deleteButtons().isEmpty(); }, 20000) ||
                !salesSettled(s))
                return CASE_STOPS("the history shows a delete button");
            const QPointer<QWidget> del = screen->importCard()->deleteButtons().first();
            // The proof that Enter deleted nothing: the history must hold as many delete buttons
            // afterwards.
            const qsizetype before = screen->importCard()->deleteButtons().size();
            press(del);
            QPointer<NeuModalOverlay> question = openedQuestion(s);
            if (!question || labelOf(QApplication::focusWidget()) != QStringLiteral("Odustani"))
                return CASE_STOPS("the question starts on Odustani");
            userKey(s.window(), Qt::Key_Return);
            // Either sign will do: the layer may already be destroyed, which makes the QPointer
            // null, or be finished but still there.
            if (!QTest::qWaitFor([&] { return !question || question->isFinished(); }, 15000) || !salesSettled(s))
                return CASE_STOPS("");
            if (screen->importCard()->deleteButtons().size() != before)
                return CASE_STOPS("");
            // Asked for again and not taken from `del`, as the card may have made its buttons anew
            // while the question was open.
            return Expect{screen->importCard()->deleteButtons().first()};
        }};
    t[QStringLiteral("order deleted, kept in the orders screen")] = {
        QStringLiteral("admin_orders"), [](Shell &s) -> std::optional<Expect> {
            auto *screen = qobject_cast<StockOrdersAdminScreen *>(s.main->shownScreen());
            QWidget *entry = nullptr;
            if (!screen || !QTest::qWaitFor([&] { return (entry = shownNamed(screen->listPanel(), QStringLiteral("OrderEntry"))); }, 15000))
                return CASE_STOPS("");
            press(entry);
            QWidget *del = nullptr;
            if (!QTest::qWaitFor([&] {
                    // The button alone is not enough: the order's detail must be loaded too,
                    // because the wait after the deletion takes a missing detail as its sign of
                    // success.
                    return (del = shownNamed(screen->detailPanel(), QStringLiteral("DeleteOrder"))) && screen->vm().detail();
                }, 15000) || !settled(s))
                return CASE_STOPS("");
            press(del);
            NeuModalOverlay *question = openedQuestion(s);
            if (!question || labelOf(QApplication::focusWidget()) != QStringLiteral("Odustani"))
                return CASE_STOPS("");
            // From "Odustani" on to the button that deletes. If the Space went elsewhere, the
            // detail would stay and the wait below would stop the case.
            userKey(s.window(), Qt::Key_Tab);
            userKey(QApplication::focusWidget(), Qt::Key_Space);
            if (!QTest::qWaitFor([&] { return !screen->vm().detail() && !screen->vm().listLoading(); }, 15000) ||
                !settled(s))
                return CASE_STOPS("");
            // Both the order and its delete button are gone, so any control of the screen that Tab
            // can reach is accepted.
            return Expect{nullptr, screen, QString()};
        }};
    t[QStringLiteral("user added, back on the add button")] = {
        QStringLiteral("admin_users"), [](Shell &s) -> std::optional<Expect> {
            QWidget *add = nullptr;
            if (!QTest::qWaitFor([&] { return (add = shownNamed(s.main, QStringLiteral("usersAdd"))); }, 15000) ||
                !settled(s))
                return CASE_STOPS("");
            press(add);
            QPointer<NeuModalOverlay> dialog = openedQuestion(s);
            if (!dialog)
                return CASE_STOPS("");
            // The clock's last five digits keep the user name from clashing with one added
            // earlier: 1700000123456 ms gives "tipkovnica23456". The typing goes to whatever is
            // focused, so the dialog has to open on its first field, and the Tabs below follow the
            // order of its fields.
            userTypeFocused(s.window(), QStringLiteral("tipkovnica%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000));
            userKey(s.window(), Qt::Key_Tab);
            userTypeFocused(s.window(), QStringLiteral("Ana Tipkovic"));
            userKey(s.window(), Qt::Key_Tab);
            userTypeFocused(s.window(), QStringLiteral("lozinka-123"));
            userKey(s.window(), Qt::Key_Return);
            if (!QTest::qWaitFor([&] { return !dialog || dialog->isFinished(); }, 15000))
                return CASE_STOPS("");
            (void)QTest::qWaitFor([&] { return allAnswered(s.demo.services->apiClient()) && viewSettled(s.window()); },
                                  15000);
            // Found again by name. Were it not shown, the control would be null and the test would
            // fail for want of an area.
            return Expect{shownNamed(s.main, QStringLiteral("usersAdd"))};
        }};
    t[QStringLiteral("leave question from a rail entry clicked, Odustani: back in the typed field")] = {
        QStringLiteral("servisni_obrazac"), [](Shell &s) -> std::optional<Expect> {
            // The customer's name is work the screen keeps.
            auto *field = s.main->findChild<NeuField *>(QStringLiteral("ime"));
            if (!field)
                return CASE_STOPS("");
            // Must come before the click on the rail: the typed name is what makes leaving the
            // screen raise the question.
            userType(field->editor(), QStringLiteral("Đurđa"));
            NavItemButton *other = nullptr;
            for (NavItemButton *b : s.main->rail()->itemButtons())
                if (b->isVisible() && !other && b->entry().key != QStringLiteral("servisni_obrazac") &&
                    !b->entry().key.isEmpty())
                    other = b;
            if (!other)
                return CASE_STOPS("");
            // Clicked and not pressed with Space, so the way back to the field is tried from a
            // mouse click on the rail, where the keyboard must not remain.
            userClickCentre(other, QRectF(other->rect()));
            QPointer<NeuModalOverlay> question = openedQuestion(s);
            if (!question)
                return CASE_STOPS("");
            // "Odustani", the question's safe answer, is what Enter presses.
            userKey(s.window(), Qt::Key_Return);
            if (!QTest::qWaitFor([&] { return !question || question->isFinished(); }, 15000) || !settled(s))
                return CASE_STOPS("");
            return Expect{field->lineEdit()};
        }};
    t[QStringLiteral("declaration input mode switched twice, kept on the switch")] = {
        QStringLiteral("deklaracije"), [](Shell &s) -> std::optional<Expect> {
            auto *screen = qobject_cast<CustomLabelPreviewScreen *>(s.main->shownScreen());
            if (!screen || !screen->modeSwitch() || !settled(s))
                return CASE_STOPS("");
            // The tooltip tells the modes apart. The widget's address would not do, since the
            // switch is replaced at each change.
            const QString first = screen->modeSwitch()->toolTip();
            press(screen->modeSwitch());
            // The switch is made anew for the other mode; the keyboard is on
            // it, so a second Space switches back (not the preview's refresh).
            if (!QTest::qWaitFor([&] { return screen->modeSwitch() && screen->modeSwitch()->toolTip() != first; }, 15000) ||
                !settled(s))
                return CASE_STOPS("");
            QTest::qWait(0);
            // The next Space goes to the focused widget, so the new switch must have the focus
            // first; otherwise another control would be pressed.
            if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == screen->modeSwitch(); }, 5000))
                return CASE_STOPS("the keyboard is on the new switch");
            userKey(QApplication::focusWidget(), Qt::Key_Space);
            if (!QTest::qWaitFor([&] { return screen->modeSwitch() && screen->modeSwitch()->toolTip() == first; }, 15000) ||
                !settled(s))
                return CASE_STOPS("");
            return Expect{screen->modeSwitch()};
        }};
    t[QStringLiteral("orders retried while the server is still down, on the retry again")] = {
        QStringLiteral("admin_orders"), [](Shell &s) -> std::optional<Expect> {
            auto *screen = qobject_cast<StockOrdersAdminScreen *>(s.main->shownScreen());
            // Runs on each way out, the stopped ones included, so the cases after this one find
            // the shared demo's server running. Here it runs after the answer below is built, so
            // the second failure is met with the server still down.
            auto back = qScopeGuard([&s] { serverBack(s); });
            QWidget *retry = screen ? ordersFailed(s, screen) : nullptr;
            if (!retry)
                return CASE_STOPS("the list failed");
            press(retry);
            // The panel is made anew with the second failure.
            if (!QTest::qWaitFor([&] { return !screen->vm().listLoading() && ordersRetry(screen); }, 20000) || !settled(s))
                return CASE_STOPS("the retry failed again");
            return Expect{ordersRetry(screen)};
        }};
    t[QStringLiteral("orders retried with the server back, kept in the list")] = {
        QStringLiteral("admin_orders"), [](Shell &s) -> std::optional<Expect> {
            auto *screen = qobject_cast<StockOrdersAdminScreen *>(s.main->shownScreen());
            auto back = qScopeGuard([&s] { serverBack(s); });
            QWidget *retry = screen ? ordersFailed(s, screen) : nullptr;
            // Started before the retry is pressed, so that the retry succeeds. The guard then
            // finds a pid and does nothing.
            if (!retry || !serverBack(s))
                return CASE_STOPS("the list failed");
            press(retry);
            // An entry is asked for besides the missing retry, because a panel being rebuilt may
            // for a moment show neither.
            if (!QTest::qWaitFor([&] { return !screen->vm().listLoading() && !ordersRetry(screen) &&
                                             shownNamed(screen->listPanel(), QStringLiteral("OrderEntry")); }, 20000) ||
                !settled(s))
                return CASE_STOPS("the list came back");
            // The retry went with the failure, so the keyboard may be on whatever control of the
            // list took over.
            return Expect{nullptr, screen->listPanel(), QString()};
        }};
    // The button reached at the top of the screen, and from the supplier
    // search below with Shift+Tab, the view scrolled down the page.
    for (const bool fromBelow : {false, true})
        t[fromBelow ? QStringLiteral("goods receipt refused, reached from below, on its button with the red banner in view")
                    : QStringLiteral("goods receipt refused, on its button with the red banner in view")] = {
            QStringLiteral("primke"), [fromBelow](Shell &s) -> std::optional<Expect> {
                auto *screen = qobject_cast<PrimkeImportScreen *>(s.main->shownScreen());
                if (!screen || !QTest::qWaitFor([&] { return screen->importCard()->uploadRow()->pickButton()->isVisible() &&
                                                             !screen->vm()->busy() && shownNamed(screen, QStringLiteral("supplierTile")); }, 20000) ||
                    !settled(s))
                    return CASE_STOPS("the suppliers shown");
                static const QTemporaryDir dir;
                const QString path = dir.filePath(QStringLiteral("primka_kriva.csv"));
                QFile f(path);
                if (!f.open(QIODevice::WriteOnly))
                    return CASE_STOPS("");
                f.write("ovo nije primka\n");
                // Closed by hand because `f` lives until the lambda ends, while the import reads
                // the file before that.
                f.close();
                QWidget *pick = screen->importCard()->uploadRow()->pickButton();
                if (fromBelow) {
                    // Walks up from the search field by Shift+Tab, so that the scrolling is what
                    // the keys bring about. Thirty steps bound the loop; a button not reached by
                    // then stops the case below.
                    screen->supplierSearch()->editor()->setFocus(Qt::TabFocusReason);
                    for (int i = 0; i < 30 && QApplication::focusWidget() != pick; ++i)
                        userKey(s.window(), Qt::Key_Backtab, Qt::ShiftModifier);
                    if (QApplication::focusWidget() != pick || !settled(s))
                        return CASE_STOPS("the button reached with Shift+Tab");
                }
                // Below, the case from below sends a bare Space: press() would set the focus
                // itself and undo the point of having come there by keys.
                bool chosen = false;
                answerNextChooser([&chosen](QFileDialog *) { chosen = true; }, path);
                if (fromBelow)
                    userKey(pick, Qt::Key_Space);
                else
                    press(pick);
                // The error must be set and the work over; the chooser's closing alone says
                // nothing about the import.
                if (!QTest::qWaitFor([&] { return chosen && !QApplication::activeModalWidget(); }, 15000) ||
                    !QTest::qWaitFor([&] { return screen->vm()->error() && !screen->vm()->busy(); }, 20000) || !settled(s))
                    return CASE_STOPS("the import refused");
                // The refusal stays where the user reads it.
                return Expect{screen->importCard()->uploadRow()->pickButton(), nullptr, QString(),
                              [screen] { return screen->findChild<QWidget *>(QStringLiteral("errorText")); }};
            }};
    t[QStringLiteral("declaration print dialog closed with Escape, back on the print button")] = {
        QStringLiteral("deklaracije"), [](Shell &s) -> std::optional<Expect> {
            auto *screen = qobject_cast<CustomLabelPreviewScreen *>(s.main->shownScreen());
            if (!screen || !screen->multilineField() || !settled(s))
                return CASE_STOPS("the declaration maker");
            // An empty declaration gives nothing to print, so a line is typed. One that holds text
            // already, perhaps from an earlier case, is left as it is.
            if (screen->state()->declarationIsBlank()) {
                screen->multilineField()->editor()->setFocus(Qt::TabFocusReason);
                userTypeFocused(s.window(), QStringLiteral("Uvoznik: Tesmor d.o.o."));
            }
            // Pages come after the typing, not with it; printing is tried once there is one and
            // the view is at rest.
            if (!QTest::qWaitFor([&] { return !screen->state()->pages().isEmpty() && viewSettled(s.window()); }, 15000))
                return CASE_STOPS("a page to print");
            QWidget *print = screen->printButton();
            if (!escapeNextPrintDialog([print] { press(print); }) || !settled(s))
                return CASE_STOPS("the print dialog cancelled");
            return Expect{screen->printButton()};
        }};
    t[QStringLiteral("label print dialog closed with Escape, back on the print button")] = {
        QStringLiteral("labels"), [](Shell &s) -> std::optional<Expect> {
            auto *screen = qobject_cast<LabelPreviewScreen *>(s.main->shownScreen());
            if (!screen || !settled(s))
                return CASE_STOPS("the label maker");
            // An article found by its name and taken with Down and Enter.
            TypeAheadField *search = screen->searchField()->typeAhead();
            search->field()->editor()->setFocus(Qt::TabFocusReason);
            userTypeFocused(s.window(), QStringLiteral("kabel"));
            // The list must be open before Down and Enter, or the keys would go to a field with
            // nothing to choose from.
            if (!QTest::qWaitFor([&] { return search->shows() == QLatin1String("list"); }, 15000))
                return CASE_STOPS("the articles found");
            userKey(s.window(), Qt::Key_Down);
            userKey(s.window(), Qt::Key_Return);
            if (!QTest::qWaitFor([&] { return !screen->state()->pages().isEmpty() && viewSettled(s.window()); }, 15000))
                return CASE_STOPS("a page to print");
            QWidget *print = screen->findChild<QWidget *>(QStringLiteral("printButton"));
            if (!print || !escapeNextPrintDialog([print] { press(print); }) || !settled(s))
                return CASE_STOPS("the print dialog cancelled");
            return Expect{print};
        }};
    t[QStringLiteral("logo chooser cancelled, back on its upload button")] = {
        QStringLiteral("settings_ponude"), [](Shell &s) -> std::optional<Expect> {
            // Found by its tooltip among the visible and enabled actions, and looked up again at
            // each use, so the button pressed and the button expected are both the ones shown at
            // that moment.
            const auto upload = [&s]() -> QWidget * {
                for (NeuIconAction *a : s.main->shownScreen()->findChildren<NeuIconAction *>())
                    if (a->isVisible() && a->isEnabled() && a->toolTip() == QStringLiteral("Učitaj"))
                        return a;
                return nullptr;
            };
            if (!QTest::qWaitFor([&] { return upload() != nullptr; }, 15000) || !settled(s))
                return CASE_STOPS("the upload button");
            bool shown = false;
            answerNextChooser([&shown](QFileDialog *) { shown = true; }, QString());
            press(upload());
            if (!QTest::qWaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 15000) || !settled(s))
                return CASE_STOPS("the chooser cancelled");
            return Expect{upload()};
        }};
    return t;
}

} // namespace

// The demo is a member, so one server and its data serve every row of
// keyboardStaysAfterTheOutcome: what a case imports, deletes or adds is there for the next. A new
// case should therefore bring its own records or wait for those it needs.
// questionStartsOnItsSafeAnswer works in a bare window and does not touch the demo.
class TstServerOutcomeFocus : public QObject
{
    Q_OBJECT
    DemoApp m_demo;

private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        QVERIFY(m_demo.start(QStringLiteral("admin")));
        // Awaited, so the change of theme is over before the first window is built.
        await(m_demo.theme->setMode(ThemeModeSetting::dark));
    }

    void cleanup()
    {
        // Runs after each row, failed ones too: a question left open by a stopped case would
        // otherwise take the next row's keys. It loops because layers can lie on one another, and
        // ends when no topmost one is left.
        while (NeuModalOverlay *o = NeuModalOverlay::topmost())
            o->finish(NeuModalOverlay::None);
    }

    // A question that destroys starts on "Odustani", so Enter answers no;
    // one that goes on (an import's "Potvrda uvoza") starts on its yes, so
    // Enter answers yes.
    void questionStartsOnItsSafeAnswer_data()
    {
        // `kind` picks the way of asking, `startsOn` is the label the focus must begin on, and
        // `enterAnswers` is the answer Enter must then give.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("startsOn");
        QTest::addColumn<bool>("enterAnswers");
        QTest::newRow("delete question") << "delete" << "Odustani" << false;
        QTest::newRow("destructive confirmation") << "destructive" << "Odustani" << false;
        QTest::newRow("import's destroying question") << "import destroys" << "Odustani" << false;
        QTest::newRow("import confirmation") << "import proceeds" << "Uvezi" << true;
    }
    void questionStartsOnItsSafeAnswer()
    {
        QFETCH(QString, kind);
        QFETCH(QString, startsOn);
        QFETCH(bool, enterAnswers);
        QWidget window;
        window.resize(1366, 768);
        window.show();
        // Focus is settled once the window is really on screen, so no question is asked before
        // that.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Without a value when the question was closed with no answer; `answered` tells that apart
        // from a question still open.
        std::optional<bool> answer;
        bool answered = false;
        // Stores the answer when the question ends. A coroutine lambda's captures live in the
        // lambda object and not in the coroutine's frame, so this is a named local that stays
        // alive during the wait; a temporary written into the call would be gone at the first
        // suspension.
        const auto take = [&](QCoro::Task<std::optional<bool>> asking) -> QCoro::Task<void> {
            answer = co_await std::move(asking);
            answered = true;
        };
        // The same for ui.confirm, whose task gives a plain bool.
        const auto takeYes = [&](QCoro::Task<bool> asking) -> QCoro::Task<void> {
            answer = co_await std::move(asking);
            answered = true;
        };
        const imports::ImportUi ui = analysis_ui::importUi(&window, QStringLiteral("Odaberi datoteku"), QStringLiteral("Uvoz"));
        // Started without being awaited: the answer comes from the Enter pressed further down, so
        // waiting for it here would not end.
        if (kind == QLatin1String("delete"))
            tesmor::fireAndForget(take(TesmorNeuConfirmDialog::show(&window, QStringLiteral("Brisanje"), QStringLiteral("Obrisati?"))), "test");
        else if (kind == QLatin1String("destructive"))
            tesmor::fireAndForget(take(showNeuConfirmDialog(&window, QStringLiteral("Brisanje"), QStringLiteral("Obrisati?"),
                                                            QStringLiteral("Obriši"), NeuDialogType::destructive)), "test");
        else
            tesmor::fireAndForget(takeYes(ui.confirm(QStringLiteral("Pitanje"), QStringLiteral("Nastaviti?"),
                                                     kind == QLatin1String("import destroys") ? QStringLiteral("Obriši nedovršene")
                                                                                              : QStringLiteral("Uvezi"),
                                                     kind == QLatin1String("import destroys") ? imports::ImportUi::Yes::destroys
                                                                                              : imports::ImportUi::Yes::proceeds)),
                                  "test");
        NeuModalOverlay *layer = nullptr;
        QTRY_VERIFY((layer = NeuModalOverlay::topmost(&window)) && viewSettled(&window));
        // Tried repeatedly, as the focus may reach the button a little after the layer is shown.
        QTRY_COMPARE(labelOf(QApplication::focusWidget()), startsOn);
        userKey(&window, Qt::Key_Return);
        QTRY_VERIFY(answered);
        // No answer counts as no. A delete question expects false, while "Uvezi" has to give a
        // real true.
        QCOMPARE(answer.value_or(false), enterAnswers);
    }

    void keyboardStaysAfterTheOutcome_data()
    {
        QTest::addColumn<QString>("name");
        QStringList rows;
        // The keys are gathered so that a case with a misspelt rail entry is reported by that key
        // here, and not as a screen that does not open.
        for (const ScreenRow &row : screenTable())
            rows << row.key;
        for (const auto &[name, c] : cases()) {
            // Every case is on a screen of the screen table.
            QVERIFY2(rows.contains(c.key), qPrintable(c.key));
            QTest::newRow(qPrintable(name)) << name;
        }
    }
    void keyboardStaysAfterTheOutcome()
    {
        QFETCH(QString, name);
        // Copied, because the map that cases() answers is a temporary and ends with this line.
        const Case c = cases().at(name);
        Shell s(m_demo, c.key);
        QVERIFY(s.ready());
        const std::optional<Expect> expect = c.run(s);
        QVERIFY2(expect, "the case ran");
        QWidget *signOut = s.window()->findChild<QWidget *>(QStringLiteral("logoutButton"));
        // Evaluated when called, so a failure message names the widget focused at that moment.
        const auto where = [] { return screen_walk::nameOf(QApplication::focusWidget()); };
        if (expect->control) {
            // Tried repeatedly: a screen may give the focus back some turns of the event loop
            // after it looks settled.
            QTRY_VERIFY2(QApplication::focusWidget() == expect->control.data(),
                         qPrintable(where() + QStringLiteral(" has the focus, not ") +
                                    screen_walk::nameOf(expect->control)));
        } else {
            QVERIFY(expect->area);
            // On a control there, not parked on what held the rebuilt ones.
            QTRY_VERIFY2(QApplication::focusWidget() && expect->area->isAncestorOf(QApplication::focusWidget()) &&
                             (QApplication::focusWidget()->focusPolicy() & Qt::TabFocus),
                         qPrintable(where() + QStringLiteral(" has the focus, outside ") +
                                    screen_walk::nameOf(expect->area)));
            // By now the focus is inside the area, so its name can be compared directly.
            if (!expect->notLike.isEmpty())
                QVERIFY2(screen_walk::nameOf(QApplication::focusWidget()) != expect->notLike, qPrintable(where()));
        }
        // The macro evaluates its condition at each try, so the banner is looked up afresh and one
        // rebuilt meanwhile is still found.
        if (expect->seen)
            QTRY_VERIFY2(inSight(expect->seen()), "the outcome's text is in sight");
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus != signOut);
        QVERIFY2(!railOf(s.window())->isAncestorOf(focus), qPrintable(where() + QStringLiteral(" is on the rail")));
        // The ring must mark the focused widget itself or one that encloses it, such as a field
        // drawn round its line edit. Tried repeatedly, as the ring may follow the focus with a
        // delay.
        QTRY_VERIFY(focusRingTarget() && QApplication::focusWidget() &&
                    (focusRingTarget() == QApplication::focusWidget() ||
                     focusRingTarget()->isAncestorOf(QApplication::focusWidget())));
    }
};

#undef CASE_STOPS

// Supplies the QApplication the widgets need. The moc file is included below because the Q_OBJECT
// class is declared in this .cpp and not in a header.
QTEST_MAIN(TstServerOutcomeFocus)
#include "tst_server_outcome_focus.moc"
