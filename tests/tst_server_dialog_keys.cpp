// Every dialog of the application, walked with the keyboard only, against the
// stand-in server's demo data: the focus starts in its first field (else on
// its default control), Tab and Shift+Tab go round its controls and never
// reach the window behind it, Escape closes it (only it, when it lies over
// another) and gives the focus back to the control that opened it, and Enter
// runs its default action. The table names each function that opens a
// dialog; scripts/check-dialogs fails on one that has no row here.
#include "db/user_rights.h"
#include "admin/screens/users_tab.h"
#include "apk_qr_dialog.h"
#include "app/di.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/help_texts.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_form_dialog.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "app_version_check.h"
#include "core/offers/ponuda_api.h"
#include "core/preferences.h"
#include "db/auth_service.h"
#include "features/settings/screens/daily_sales_data_tools_screen.h"
#include "app/widgets/leave_guard.h"
#include "features/settings/widgets/settings_dialogs.h"
#include "features/settings/widgets/settings_tiles.h"
#include "features/wholesale/widgets/wholesale_customers_panel.h"
#include "features/wholesale/widgets/wholesale_exclusion_rules_dialog.h"
#include "features/wholesale/widgets/wholesale_ui.h"
#include "features/zaliha_i_narudzbe/screens/draft_submit_dialog.h"
#include "features/zaliha_i_narudzbe/screens/force_rollup_dialog.h"
#include "features/zaliha_i_narudzbe/screens/supplier_inquiry_dialog.h"
#include "global_window_handler.h"
#include "login/login_screen.h"
#include "app/root/tesmor_app.h"
#include "naljepnice/screens/custom_label_preview_screen.h"
#include "naljepnice/screens/label_preview_screen.h"
#include "naljepnice/vm/label_import_dialog_state.h"
#include "naljepnice/widgets/label_font_dialog.h"
#include "naljepnice/widgets/label_import_dialog.h"
#include "naljepnice/widgets/price_override_dialog.h"
#include "ponude/screens/artikli_cijene_screen.h"
#include "ponude/screens/dobavljaci_screen.h"
#include "ponude/vm/dobavljaci_vm.h"
#include "ponude/screens/doc_parse_profiles_screen.h"
#include "ponude/widgets/doc_parse_bits.h"
#include "ponude/screens/kupci_screen.h"
#include "ponude/screens/nova_ponuda_screen.h"
#include "ponude/screens/pregled_stavki_screen.h"
#include "ponude/widgets/catalogue_card_list.h"
#include "ponude/widgets/catalogue_dialogs.h"
#include "ponude/widgets/pregled_stavki_row.h"
#include "features/zaliha_i_narudzbe/vm/supplier_inquiry_vm.h"
#include "support/test_server.h"
#include "screen_table.h"
#include "support/widgets/demo_app.h"
#include "support/test_env.h"
#include "support/widgets/dialog_walk.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"
#include "support_dialog.h"
#include "admin/screens/version_admin_screen.h"
#include "features/zaliha_i_narudzbe/widgets/stock_table_card.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <map>

namespace {

// A control of a dialog that handles the pointer itself.
class PlantedOwnPress : public QWidget
{
public:
    // A bare QWidget has no size of its own to be pressed on, and its focus policy is NoFocus
    // unless set, so Tab does not stop here.
    PlantedOwnPress() { setFixedSize(160, 40); }

protected:
    // Taking the press is the whole fault: the pointer can use this control while the keyboard has
    // no way to it.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
};

// Waits up to `ms` for `done`; what it waited for is checked by the caller.
template <class F> bool waitFor(F done, int ms = 5000)
{
    // The event loop runs between the polls, so replies, timers and coroutines go on meanwhile.
    // The answer is true as soon as `done` holds and false on timeout; many callers drop it
    // because their `done` also stores what it found.
    return QTest::qWaitFor(done, ms);
}

// A window of the size the shop's screens have, with the dialog's way in.
struct Ctx
{
    AppServices &s;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Declared after `window` on purpose: members are initialised in the order of declaration, and
    // the layout needs the window to exist. The window owns the layout from then on.
    QVBoxLayout *col = new QVBoxLayout(window.get());

    explicit Ctx(AppServices &services) : s(services)
    {
        col->setContentsMargins(0, 0, 0, 0);
        window->resize(1366, 768);
        // Set before a dialog can be opened, and taken back in the destructor, so each Ctx has its
        // own window registered. Two of them must not be alive at once, since the later one would
        // replace the earlier.
        setNeuOverlayMainWindow(window.get());
    }
    ~Ctx()
    {
        // The explicit reset fixes the order: the window goes first, with its screens and layers,
        // and the registration is cleared after it. Nothing later can then find a pointer to a
        // window that is gone.
        window.reset();
        setNeuOverlayMainWindow(nullptr);
    }
    void show()
    {
        // A second call changes nothing, so opener() can add its button to a window that screen()
        // has already shown.
        if (window->isVisible())
            return;
        window->show();
        window->activateWindow();
        // Key focus belongs to the active window, so the walk has to wait for activation and not
        // just for the window to appear.
        waitFor([this] { return window->isActiveWindow(); });
    }
    // A button that opens the dialog when pressed.
    QWidget *opener(std::function<void(QWidget *window)> open)
    {
        // The button becomes a child of this window, so the plain pointer in its handler lasts as
        // long as the handler does.
        QWidget *w = window.get();
        auto *b = new NeuSoftButton({.label = QStringLiteral("Otvori"), .onPressed = [open, w] { open(w); }});
        col->addWidget(b, 0, Qt::AlignLeft | Qt::AlignTop);
        col->addStretch(1);
        show();
        return b;
    }
    // `screen` filling the window on a page stack, shown and loaded.
    template <class Screen> Screen *screen(Screen *shown)
    {
        // The stretch of 1 gives the screen the height of the window. Ownership passes to the page
        // stack and with it to the window; the pointer returned keeps the screen's own type, so a
        // row can use its accessors.
        col->addWidget(new PageStack(shown), 1);
        show();
        waitFor([this] { return viewSettled(window.get()); }, 10000);
        return shown;
    }
};

// A shown control of `root` named so (object name, label, tooltip or text).
QWidget *control(QWidget *root, const QString &name)
{
    // Names are matched exactly and hidden widgets are passed over, so the first shown match in
    // child order wins. `root` itself is not looked at, only what lies in it.
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (w->objectName() == name || w->toolTip() == name)
            return w;
        // The design system's buttons are asked for the label in their params, the plain Qt button
        // further down for its text. A button without object name or tooltip is found that way.
        if (auto *b = qobject_cast<NeuPrimaryButton *>(w); b && b->params().label == name)
            return b;
        if (auto *b = qobject_cast<NeuSoftButton *>(w); b && b->params().label == name)
            return b;
        if (auto *b = qobject_cast<QPushButton *>(w); b && b->text() == name)
            return b;
    }
    return nullptr;
}

QWidget *waitForControl(QWidget *root, const QString &name)
{
    QWidget *found = nullptr;
    // The search is repeated because a screen may build the control only after an answer has come.
    // `found` is assigned inside the condition, so it holds the last result: the control, or
    // nullptr once 15 seconds are over.
    waitFor([&] { return (found = control(root, name)) != nullptr; }, 15000);
    return found;
}

// What Enter does in the dialog.
enum class Enter {
    closes,   // runs the default action, which ends the dialog
    refuses,  // runs the default action, which says why not; the dialog stays with its input
    nothing,  // the dialog has no action for it (a card that cannot be closed)
};

struct Row
{
    // Opens the dialog: answers the control that opens it (focused and
    // pressed with Space by the walk), or nullptr once it is open.
    std::function<QWidget *(Ctx &)> open;
    // The defaults describe an ordinary dialog that both keys close, so most rows give just
    // `open`. The others follow in the order of declaration: `{open, Enter::refuses, true, 1}`
    // means Enter is refused, Escape closes and one Tab comes before Enter.
    Enter enter = Enter::closes;
    bool escapeCloses = true;
    // Tabs before Enter, past fields whose Enter is their own (a user name
    // whose Enter moves on to the next field).
    int tabsBeforeEnter = 0;
};

// The texts a dialog shows, and the window's snack bars: a refusal is a text
// that was not there before Enter.
QStringList shownTexts(QWidget *window, NeuModalOverlay *layer)
{
    QStringList out;
    for (QWidget *w : layer->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        // Two kinds of text are collected because a DsText is asked for its text separately from a
        // QLabel. Hidden ones are left out, so an error line that appears on Enter counts as new
        // even if its widget was there before.
        if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().isEmpty())
            out << l->text();
        if (auto *t = qobject_cast<DsText *>(w); t && !t->text().isEmpty())
            out << t->text();
    }
    // Snack bars are looked for in the whole window, since a refusal may be shown there and not on
    // the dialog's layer.
    for (NeuSnackBar *snack : window->findChildren<NeuSnackBar *>())
        if (snack->isVisible())
            out << snack->message();
    return out;
}

bool saysSomethingNew(QWidget *window, NeuModalOverlay *layer, const QStringList &before)
{
    // The comparison is by wording, not by number: a message that was already shown before Enter
    // does not count when it appears again, while a label whose text changed does.
    for (const QString &t : shownTexts(window, layer))
        if (!before.contains(t))
            return true;
    return false;
}

NeuDialog *plainDialog(const QString &title, QList<QWidget *> actions, QWidget *body = nullptr)
{
    return new NeuDialog({.title = title, .message = QStringLiteral("Poruka"), .body = body, .actions = actions});
}

QWidget *twoFields()
{
    // Both fields start empty, and the rows that expect a refusal for the missing "Naziv" depend
    // on it.
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->addWidget(new NeuField({.label = QStringLiteral("Naziv")}));
    col->addWidget(new NeuField({.label = QStringLiteral("Adresa")}));
    return body;
}

// A demo offer with its items, for the offer details.
Ponuda firstOffer(AppServices &s)
{
    const QList<Ponuda> offers = await(s.ponudaApi().fetchPonudeFiltered());
    // Each offer is a copy, so the items fetched into it do not reach `offers`. The loop asks for
    // the items one offer at a time and stops at the first that has some.
    for (Ponuda offer : offers) {
        if (!offer.id)
            continue;
        offer.stavke = await(s.ponudaApi().fetchStavkeZaPonudu(*offer.id));
        if (!offer.stavke.isEmpty())
            return offer;
    }
    // Without an offer that has items the first one is returned as it was listed, and an empty
    // Ponuda when there are no offers.
    return offers.isEmpty() ? Ponuda{} : offers.first();
}

// Picks a card's menu entry as a user does.
void pickFromMenu(CatalogueCardList *list, int row, const QString &value)
{
    // The button is clicked by its position, so the list must have come to rest before that
    // position is read.
    waitFor([list] { return viewSettled(list->window()); }, 5000);
    userClickCentre(list->viewport(), list->menuButtonRect(row));
    waitFor([] { return NeuPopupMenu::current() != nullptr; }, 5000);
    // The entry is clicked through the popup's own window, at the centre of its rectangle. If no
    // popup came, nothing is clicked and the walk fails later, on the dialog that did not open.
    if (NeuPopupMenu *m = NeuPopupMenu::current())
        QTest::mouseClick(m->windowHandle(), Qt::LeftButton, Qt::NoModifier, m->itemRect(value).center());
}

// The articles screen's templates tab, chosen as a user does, once it shows a card.
CatalogueCardList *templates(ArtikliCijeneScreen *screen)
{
    TesmorNeuTabBar *tabs = nullptr;
    // The tab bar is asked for again at each poll, as it may not exist at first. It must also be
    // shown and settled before a tab's rectangle is of use for a click.
    waitFor([&] { return (tabs = screen->tabBar()) && tabs->isVisible() && viewSettled(screen->window()); }, 15000);
    if (!tabs)
        return nullptr;
    userClickCentre(tabs, tabs->tabRect(0));
    CatalogueCardList *list = screen->templateList();
    // The callers go straight for row 0, so a list that stays empty is answered with nullptr and
    // they leave the click out.
    if (!waitFor([list] { return list->isVisible() && list->model()->rowCount() > 0; }, 15000))
        return nullptr;
    waitFor([list] { return viewSettled(list->window()); }, 5000);
    return list;
}

// Gives one row for each function that opens a dialog, under the key "source path:function".
// walk_data() takes its rows from the keys and walk() looks the full key up again, so the map is
// built anew each time; that costs little, because the lambdas that open anything run only inside
// walk(). Keys are unique, so a second entry under the same key would replace the first without a
// word.
std::map<QString, Row> table()
{
    using S = QString;
    std::map<QString, Row> t;
    // Turns a function that opens a dialog into the form Row wants: a button in an otherwise empty
    // window, which open() then focuses and presses with Space.
    auto call = [](std::function<void(QWidget *)> open) {
        return [open](Ctx &c) { return c.opener(open); };
    };

    // -- The design system's dialogs.
    t[S("src/app/widgets/neu_dialog.cpp:showNeuConfirmDialog")] = {call([](QWidget *w) {
        // The task is started and not waited for, so the button's handler returns at once and the
        // walk can send its keys while the dialog is up. The other rows that use fireAndForget
        // depend on the same.
        tesmor::fireAndForget(showNeuConfirmDialog(w, S("Pitanje"), S("Nastaviti?"), S("Da")), "walk");
    })};
    t[S("src/app/widgets/neu_dialog.cpp:showNeuInfoDialog")] = {call([](QWidget *w) {
        tesmor::fireAndForget(showNeuInfoDialog(w, S("Obavijest"), S("Spremljeno."), NeuDialogType::success), "walk");
    })};
    t[S("src/app/widgets/neu_dialog.cpp:TesmorNeuConfirmDialog::show")] = {call([](QWidget *w) {
        tesmor::fireAndForget(TesmorNeuConfirmDialog::show(w, S("Brisanje"), S("Obrisati?")), "walk");
    })};
    // Neither key ends this card, so both halves of walk() check that it is still open. It goes
    // away with the window of its Ctx.
    t[S("src/app/widgets/neu_dialog.cpp:NeuLogoutDialog::showOver")] = {
        call([](QWidget *w) { NeuLogoutDialog::showOver(w); }), Enter::nothing, false};
    t[S("src/app/widgets/neu_dialog.cpp:showNeuDialogModal")] = {call([](QWidget *w) {
        // A plain dialog is given no way to close itself here, so its button finishes the topmost
        // layer, which is the dialog's own as long as nothing lies over it.
        auto *ok = new NeuPrimaryButton({.label = S("U redu"), .onPressed = [] {
                                             if (auto *o = NeuModalOverlay::topmost())
                                                 o->finish(NeuModalOverlay::True);
                                         }});
        tesmor::fireAndForget(showNeuDialogModal(w, plainDialog(S("Obrazac"), {ok}, twoFields())), "walk");
    })};
    t[S("src/app/widgets/neu_form_dialog.cpp:openNeuFormDialog")] = {
        call([](QWidget *w) {
            auto body = twoFields();
            // Watched by a QPointer, since the field belongs to the dialog and the save handler
            // must notice when it is gone.
            QPointer<NeuField> first = body->findChild<NeuField *>();
            openNeuFormDialog(w, {.title = S("Obrazac"), .body = body},
                              [first]() -> QCoro::Task<std::optional<QString>> {
                                  // A text means a refusal, std::nullopt a success. The walk types
                                  // nothing, so Enter ends here, the message appears as a new text
                                  // and the dialog stays.
                                  if (!first || first->text().isEmpty())
                                      co_return S("Naziv je obavezan.");
                                  co_return std::nullopt;
                              });
        }),
        Enter::refuses};
    t[S("src/app/widgets/help_texts.cpp:showHelpDialog")] = {call([](QWidget *w) {
        tesmor::fireAndForget(showHelpDialog(w, S("Prijava u Tesmor"), S("Prijava")), "walk");
    })};
    t[S("src/app/widgets/tesmor_date_pickers.cpp:runCard")] = {call([](QWidget *w) {
        // A fixed day keeps the calendar the same whenever the test runs. The three days passed
        // are 15 March, 14 May and 13 July 2024, which leaves room on both sides of the chosen
        // one.
        const QDateTime today(QDate(2024, 5, 14), QTime(0, 0));
        tesmor::fireAndForget(showTesmorNeuDatePicker(w, today.addDays(-60), today, today.addDays(60)), "walk");
    })};
    t[S("src/app/widgets/tesmor_date_pickers.cpp:TesmorDatePickerCard::chooseRange")] = {[](Ctx &c) -> QWidget * {
        const QDateTime today(QDate(2024, 5, 14), QTime(0, 0));
        QWidget *w = c.opener([today](QWidget *win) {
            tesmor::fireAndForget(showTesmorNeuDateRangePicker(win, today.addDays(-60), {today.addDays(-7), today},
                                                               today.addDays(60)),
                                  "walk");
        });
        // The picker beneath is opened with a click here, because open() presses just one control
        // and that has to be the one for the inner calendar.
        userClick(w, QRectF(w->rect()).center());
        QWidget *choose = nullptr;
        waitFor([&] {
            NeuModalOverlay *o = NeuModalOverlay::topmost(c.window.get());
            // The card's type is checked first, since the topmost layer may be missing or hold
            // something else at an early poll. `choose` is set in the same expression, so the wait
            // ends only with a tile to return.
            auto *picker = o ? qobject_cast<TesmorDatePickerCard *>(o->card()) : nullptr;
            return picker && (choose = picker->chooseTile());
        });
        return choose; // the range calendar opens over the picker
    }, Enter::nothing}; // Enter is the calendar's own: it picks the focused day
    t[S("src/ponude/widgets/doc_parse_bits.cpp:askDraftDetails")] = {
        call([](QWidget *w) {
            tesmor::fireAndForget(docparse_ui::askDraftDetails(w, {.dobavljac = S("Dobavljač d.o.o.")}), "walk");
        }),
        Enter::refuses}; // empty, the number and the customer are asked for
    t[S("src/ponude/widgets/catalogue_dialogs.cpp:openCatalogueFormDialog")] = {
        call([](QWidget *w) {
            // The screen keeps the dialog; its save says a refusal itself.
            static std::shared_ptr<CatalogueFormDialog> kept;
            QPointer<QWidget> window(w);
            // Kept in a static, so the dialog's handle does not go when the button's handler
            // returns; the next opening replaces it. The save closes nothing and speaks through a
            // snack bar, which is one reason why shownTexts() looks beyond the layer.
            kept = openCatalogueFormDialog(w, S("Dodaj"), S("add"), twoFields(), 520, [window]() -> QCoro::Task<void> {
                if (window)
                    showNeuSnackBar(window, S("Naziv je obavezan."), NeuSnackType::error);
                co_return;
            });
        }),
        Enter::refuses};
    t[S("src/admin/widgets/admin_widgets.cpp:showFormDialog")] = {
        [](Ctx &c) -> QWidget * {
            // Reached through the users screen's form.
            auto *screen = c.screen(makeScreen(S("admin_users"), c.s));
            // The same button as in the UsersTab::showUserDialog row: one press goes through both
            // functions, and each has its own row.
            return waitForControl(screen, S("usersAdd"));
        },
        Enter::refuses};

    // -- The shell's dialogs.
    t[S("src/apk_qr_dialog.cpp:showApkQrDialog")] = {
        call([](QWidget *w) { showApkQrDialog(w, S("https://example.com/tesmor.apk")); })};
    t[S("src/close_dialogs.cpp:GlobalWindowHandler::showConfirmDialog")] = {call([](QWidget *w) {
        tesmor::fireAndForget(GlobalWindowHandler::showConfirmDialog(w, S("Ana Anić")), "walk");
    })};
    t[S("src/support_dialog.cpp:SupportDialog::open")] = {call([](QWidget *w) {
        SupportDialogActions a;
        // Sends nothing and reports no error, so the refusal this row expects has to come from the
        // dialog's own check of its fields.
        a.send = [](std::optional<QString>, QString, QString, std::optional<QString>) -> QCoro::Task<void> {
            co_return;
        };
        tesmor::fireAndForget(SupportDialog::open(w, S("ana"), a, S("1.0.0")), "walk");
    }), Enter::refuses, true, 1};
    t[S("src/app_version_check.cpp:showVersionDialog")] = {call([](QWidget *w) {
        PublishedVersion v;
        // Higher than the 1.0.0 passed as the running version, so there is an update to tell of.
        v.version = S("9.9.9");
        showVersionDialog(w, v, S("1.0.0"), {});
    })};
    t[S("src/app_version_check.cpp:_startUpdateFlow")] = {
        [](Ctx &c) -> QWidget * {
            // The download is held by the server for as long as the walk lasts.
            static TestServer held;
            static Latch gate = held.latch();
            static bool routed = false;
            // walk() opens this row twice, once for Escape and once for Enter. The server, its
            // gate and the flag are static so that the second opening uses the same server and
            // does not add the route again.
            if (!routed) {
                routed = true;
                held.get("/tesmor.exe", [](const httplib::Request &, httplib::Response &res) {
                    // The answer waits at the gate, so the download does not finish and its dialog
                    // stays up while the keys are tried.
                    gate.wait();
                    res.set_content("x", "application/octet-stream");
                });
            }
            return c.opener([&c](QWidget *w) {
                PublishedVersion v;
                v.version = S("9.9.9");
                v.link = held.baseUrl(QString()) + S("/tesmor.exe");
                // Sixty-four hex digits, the length of a SHA-256 value written as text. With the
                // download held there is no file to compare it with during the walk.
                v.winSha256 = QString(64, QLatin1Char('a'));
                UpdateServices u;
                u.prefs = &c.s.preferences();
                u.api = &c.s.apiClient();
                u.downloadFolder = QDir::tempPath();
                tesmor::fireAndForget(_startUpdateFlow(w, v, u), "walk");
            });
        },
        Enter::nothing, false};
    t[S("src/login/login_screen.cpp:LoginScreen::_showForgotPasswordDialog")] = {
        [](Ctx &c) -> QWidget * {
            auto *login = c.screen(createLoginScreen(c.s));
            return waitForControl(login, S("Zaboravljena lozinka?"));
        },
        Enter::refuses};

    // -- Settings.
    t[S("src/features/settings/widgets/settings_dialogs.cpp:askChoice")] = {call([](QWidget *w) {
        tesmor::fireAndForget(settings_dialogs::askChoice(w, S("Pitanje"), S("Nastaviti?"), nullptr,
                                                          {{S("Odustani"), std::nullopt, false},
                                                           {S("Nastavi"), std::nullopt, true}}),
                              "walk");
    })};
    t[S("src/features/settings/widgets/settings_dialogs.cpp:pickTime")] = {
        call([](QWidget *w) { tesmor::fireAndForget(settings_dialogs::pickTime(w, QTime(19, 0)), "walk"); })};
    // A bare Enter with nothing typed must not go through with the wipe: the second half of walk()
    // checks that the question is still open.
    t[S("src/features/settings/widgets/settings_dialogs.cpp:confirmTypedWipe")] = {
        call([](QWidget *w) { tesmor::fireAndForget(settings_dialogs::confirmTypedWipe(w), "walk"); }),
        Enter::nothing};
    t[S("src/app/widgets/leave_guard.cpp:ask")] = {call([](QWidget *w) {
        // The question on leaving unsaved work; Enter is its safe answer.
        tesmor::fireAndForget(leave_guard::ask(w, S("Promjene nisu spremljene."), true), "walk");
    })};
    t[S("src/features/settings/screens/daily_sales_data_tools_screen.cpp:withDefaults")] = {
        [](Ctx &c) -> QWidget * {
            // "Pošalji izvještaj": the day, then the question.
            auto *settings = c.screen(makeScreen(S("settings"), c.s));
            SettingsNavTile *tile = nullptr;
            waitFor([&] {
                for (SettingsNavTile *t : settings->findChildren<SettingsNavTile *>())
                    if (t->title() == S("Otvori Daily Sales alate") && t->isVisible())
                        tile = t;
                return tile != nullptr;
            }, 15000);
            if (!tile)
                return nullptr;
            // Scrolled into view, as a user scrolls to it.
            for (QWidget *p = tile->parentWidget(); p; p = p->parentWidget())
                if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
                    scroll->ensureWidgetVisible(tile);
                    break;
                }
            // Scrolling moves the tile, so the view must be at rest before the tile is clicked.
            waitFor([&c] { return viewSettled(c.window.get()); }, 5000);
            userClick(tile, QRectF(tile->rect()).center());
            DailySalesDataToolsScreen *screen = nullptr;
            waitFor([&] { return (screen = c.window->findChild<DailySalesDataToolsScreen *>()) && screen->isVisible(); },
                    15000);
            if (!screen)
                return nullptr;
            QWidget *report = screen->reportButton();
            waitFor([report] { return report->isVisible() && report->isEnabled(); }, 15000);
            userClick(report, QRectF(report->rect()).center());
            TesmorDatePickerCard *picker = nullptr;
            waitFor([&] {
                NeuModalOverlay *o = NeuModalOverlay::topmost(c.window.get());
                // `picker` is set while the type is checked: another card on top leaves it null
                // and the wait goes on.
                return o && (picker = qobject_cast<TesmorDatePickerCard *>(o->card()));
            }, 15000);
            if (!picker)
                return nullptr;
            waitFor([&c] { return viewSettled(c.window.get()); }, 5000);
            QWidget *confirm = picker->confirmButton();
            userClick(confirm, QRectF(confirm->rect()).center());
            // Waits until the top layer is something other than the picker. Without this, open()
            // could take the picker, still on its way out, for the dialog to be walked.
            waitFor([&] {
                NeuModalOverlay *o = NeuModalOverlay::topmost(c.window.get());
                return o && !qobject_cast<TesmorDatePickerCard *>(o->card());
            }, 15000);
            // The dialog is already open, so open() has nothing to press. walk() then also skips
            // its check of where the focus returns, as there is no opener to return to.
            return nullptr;
        }};

    // -- Wholesale.
    t[S("src/features/wholesale/widgets/wholesale_ui.cpp:showWideDialog")] = {call([](QWidget *w) {
        // The button is made before the dialog it has to close, so both share this holder, empty
        // at first. The handler looks into it only when pressed, and does nothing if no function
        // has been put there.
        auto close = std::make_shared<std::function<void()>>();
        auto *ok = wholesale_ui::flatButton(S("Zatvori"), [close] {
            if (*close)
                (*close)();
        });
        tesmor::fireAndForget(wholesale_ui::showWideDialog(w, plainDialog(S("Široko"), {ok}), 700, close), "walk");
    })};
    // showClosable is reached through the customers' help, so this row and the next open the same
    // dialog under two names.
    t[S("src/features/wholesale/widgets/wholesale_customers_panel.cpp:showClosable")] = {
        call([](QWidget *w) { tesmor::fireAndForget(wholesale_dialogs::showCustomersHelp(w), "walk"); })};
    t[S("src/features/wholesale/widgets/wholesale_customers_panel.cpp:showCustomersHelp")] = {
        call([](QWidget *w) { tesmor::fireAndForget(wholesale_dialogs::showCustomersHelp(w), "walk"); })};
    t[S("src/features/wholesale/widgets/wholesale_customers_panel.cpp:showCustomerDetails")] = {call([](QWidget *w) {
        WholesaleCustomerStat stat;
        stat.customerCode = S("K1");
        stat.customerName = S("Kupac d.o.o.");
        tesmor::fireAndForget(wholesale_dialogs::showCustomerDetails(w, stat, {}), "walk");
    })};
    t[S("src/features/wholesale/widgets/wholesale_customers_panel.cpp:showDocDetails")] = {call([](QWidget *w) {
        WholesaleDoc doc;
        doc.docNo = 7;
        doc.docNoLabel = S("7");
        tesmor::fireAndForget(wholesale_dialogs::showDocDetails(w, doc, {}), "walk");
    })};
    t[S("src/features/wholesale/widgets/wholesale_exclusion_rules_dialog.cpp:WholesaleExclusionRulesDialog::open")] = {
        [](Ctx &c) -> QWidget * {
            WholesaleApi *api = &c.s.wholesaleApi();
            return c.opener([api](QWidget *w) {
                tesmor::fireAndForget(WholesaleExclusionRulesDialog::open(w, *api, UserRights(false, true, 1)), "walk");
            });
        }};
    t[S("src/features/wholesale/widgets/wholesale_exclusion_rules_dialog.cpp:WholesaleExclusionRulesDialog::openEditor")] = {
        [](Ctx &c) -> QWidget * {
            // Nested: the rule editor over the rules dialog.
            WholesaleApi *api = &c.s.wholesaleApi();
            QWidget *open = c.opener([api](QWidget *w) {
                tesmor::fireAndForget(WholesaleExclusionRulesDialog::open(w, *api, UserRights(false, true, 1)), "walk");
            });
            // The rules dialog is opened with a click, and its add button is returned for open()
            // to press with Space. The editor then lies over the rules, and walk() finds them as
            // `under` and checks that Escape leaves them open.
            userClick(open, QRectF(open->rect()).center());
            QWidget *add = waitForControl(c.window.get(), S("Dodaj pravilo"));
            // The button can be shown before it accepts the focus. open() is about to focus it and
            // send Space, which would go elsewhere if it were still NoFocus.
            waitFor([add] { return add && add->focusPolicy() != Qt::NoFocus; }, 10000);
            return add;
        },
        Enter::refuses};

    // -- Stock and orders.
    t[S("src/features/zaliha_i_narudzbe/screens/draft_submit_dialog.cpp:pickDraftSubmitAction")] = {
        [](Ctx &c) -> QWidget * {
            StockApi *api = &c.s.stockApi();
            return c.opener([api](QWidget *w) { tesmor::fireAndForget(pickDraftSubmitAction(w, *api), "walk"); });
        }};
    t[S("src/features/zaliha_i_narudzbe/screens/force_rollup_dialog.cpp:showForceRollupDialog")] = {
        call([](QWidget *w) { tesmor::fireAndForget(showForceRollupDialog(w), "walk"); })};
    t[S("src/features/zaliha_i_narudzbe/screens/supplier_inquiry_dialog.cpp:showSupplierInquiryDialog")] = {
        [](Ctx &c) -> QWidget * {
            StockApi *api = &c.s.stockApi();
            Preferences *prefs = &c.s.preferences();
            return c.opener([api, prefs](QWidget *w) {
                // Only an id and a name are filled in, so the inquiry has nothing to send and the
                // row expects Enter to be refused.
                SupplierInquiryVM::Group group;
                group.supplierId = 1;
                group.name = S("Dobavljač 1");
                tesmor::fireAndForget(showSupplierInquiryDialog(w, *api, *prefs, group), "walk");
            });
        },
        Enter::refuses};
    t[S("src/features/zaliha_i_narudzbe/widgets/stock_table_card.cpp:StockTableCard::showHelpDialog")] = {
        [](Ctx &c) -> QWidget * {
            auto *screen = c.screen(makeScreen(S("stock"), c.s));
            StockTableCard *card = nullptr;
            waitFor([&] { return (card = screen->findChild<StockTableCard *>()) && card->isVisible(); }, 15000);
            // Searched for inside the card and not the whole screen, so that another control
            // called "Pomoć" is not taken by mistake.
            return card ? waitForControl(card, S("Pomoć")) : nullptr;
        }};

    // -- Labels and declarations.
    t[S("src/naljepnice/widgets/price_override_dialog.cpp:showPriceOverrideDialog")] = {
        call([](QWidget *w) {
            // "abc" cannot be read as a price, which gives Enter something to refuse.
            tesmor::fireAndForget(showPriceOverrideDialog(w, S("Kabel"), S("abc")), "walk");
        }),
        Enter::refuses};
    t[S("src/naljepnice/widgets/label_font_dialog.cpp:showLabelFontDialog")] = {[](Ctx &c) -> QWidget * {
        // The static_cast is not checked at run time: the key given to makeScreen must stand for
        // exactly this screen type. The other rows that cast its result rest on the same rule.
        auto *screen = c.screen(static_cast<LabelPreviewScreen *>(makeScreen(S("labels"), c.s)));
        // The button is added below the screen in the window that is already shown. The dialog
        // works on the state of the live screen, which lasts as long as the window.
        return c.opener([screen](QWidget *w) {
            tesmor::fireAndForget(showLabelFontDialog(w, *screen->state(), S("naziv")), "walk");
        });
    }};
    t[S("src/naljepnice/widgets/label_import_dialog.cpp:showLabelImportDialog")] = {call([](QWidget *w) {
        LabelItem a;
        a.sku = S("1001");
        a.naziv = S("Kabel");
        auto *state = new LabelImportDialogState({a}, {}, {}, {});
        // The dialog takes the state by reference, so the state has to outlive it. A QWidget
        // deletes its children before `destroyed` is emitted, so the dialog is gone by the time
        // the state is deleted.
        QObject::connect(w, &QObject::destroyed, [state] { delete state; });
        tesmor::fireAndForget(showLabelImportDialog(w, *state), "walk");
    })};
    t[S("src/naljepnice/screens/custom_label_preview_screen.cpp:CustomLabelPreviewScreen::openRowFontDialog")] = {
        [](Ctx &c) -> QWidget * {
            auto *screen = c.screen(static_cast<CustomLabelPreviewScreen *>(makeScreen(S("deklaracije"), c.s)));
            // The order matters: a label type must be selected before the mode is switched, and
            // the font buttons are looked for only after the switch.
            waitFor([screen] { return screen->state()->selectedLabelType().has_value(); }, 15000);
            QWidget *mode = screen->modeSwitch();
            userClick(mode, QRectF(mode->rect()).center());
            // Asked for anew at each poll, because the button of the first row may not exist until
            // the rows have been built.
            waitFor([screen] { return screen->rowFontButton(0) && screen->rowFontButton(0)->isVisible(); }, 15000);
            return screen->rowFontButton(0);
        }};

    // -- Offers and the catalogue.
    t[S("src/ponude/screens/kupci_screen.cpp:KupciScreen::_showKupacDialog")] = {
        [](Ctx &c) -> QWidget * {
            auto *screen = c.screen(static_cast<KupciScreen *>(makeScreen(S("ponude_customers"), c.s)));
            return screen->addButton();
        },
        Enter::refuses};
    t[S("src/ponude/screens/dobavljaci_screen.cpp:DobavljaciScreen::_showDobavljacDialog")] = {
        [](Ctx &c) -> QWidget * {
            auto *screen = c.screen(static_cast<DobavljaciScreen *>(makeScreen(S("ponude_suppliers"), c.s)));
            return screen->addButton();
        },
        Enter::refuses};
    t[S("src/ponude/screens/dobavljaci_screen.cpp:DobavljaciScreen::_showPrimkeSupplierEmailsDialog")] = {
        [](Ctx &c) -> QWidget * {
            auto *screen = c.screen(static_cast<DobavljaciScreen *>(makeScreen(S("ponude_suppliers"), c.s)));
            // Both conditions are needed: a model that is not loading may still have an empty
            // list, and the row below is looked up in loaded data.
            waitFor([screen] { return !screen->vm()->loading() && screen->list()->model()->rowCount() > 0; },
                            15000);
            // A supplier with an OIB: the dialog of its purchase addresses.
            int row = 0;
            // The index is counted in the model's suppliers and then used as a row of the list, so
            // the two must be in the same order. If the first two have a blank OIB and the third
            // has one, `row` stops at 2.
            while (row < screen->vm()->primke().size() && tesmor::isBlank(screen->vm()->primke()[row].oib))
                ++row;
            pickFromMenu(screen->list(), row, S("emails"));
            return nullptr;
        },
        Enter::nothing}; // Enter in its address field adds the typed address: none was typed
    t[S("src/ponude/screens/artikli_cijene_screen.cpp:ArtikliCijeneScreen::_showAddArtiklDialog")] = {
        [](Ctx &c) -> QWidget * {
            auto *screen = c.screen(static_cast<ArtikliCijeneScreen *>(makeScreen(S("ponude_items"), c.s)));
            return screen->addButton();
        },
        Enter::refuses};
    t[S("src/ponude/screens/artikli_cijene_screen.cpp:ArtikliCijeneScreen::_showEditDialog")] = {
        [](Ctx &c) -> QWidget * {
            auto *screen = c.screen(static_cast<ArtikliCijeneScreen *>(makeScreen(S("ponude_items"), c.s)));
            CatalogueCardList *list = templates(screen);
            // Without a template there is nothing to click; open() then finds no layer and walk()
            // fails with its own message. initTestCase() adds one template so that the list has a
            // card.
            if (list)
                pickFromMenu(list, 0, S("edit"));
            return nullptr;
        }};
    t[S("src/ponude/screens/artikli_cijene_screen.cpp:ArtikliCijeneScreen::_showPovijest")] = {
        [](Ctx &c) -> QWidget * {
            auto *screen = c.screen(static_cast<ArtikliCijeneScreen *>(makeScreen(S("ponude_items"), c.s)));
            CatalogueCardList *list = templates(screen);
            // The click goes to the card itself and not to its menu button, which is what
            // separates this row from the editor's.
            if (list)
                userClickCentre(list->viewport(), list->cardRect(0));
            return nullptr;
        }};
    t[S("src/ponude/screens/doc_parse_profiles_screen.cpp:DocParseProfilesScreen::_openEditor")] = {
        [](Ctx &c) -> QWidget * {
            auto *screen = c.screen(new DocParseProfilesScreen(c.s.docParseApi(), c.s.preferences()));
            return screen->newButton();
        },
        Enter::refuses};
    t[S("src/ponude/screens/nova_ponuda_screen.cpp:NovaPonudaScreen::_showAddPrimateljDialog")] = {
        [](Ctx &c) -> QWidget * {
            auto *screen = c.screen(static_cast<NovaPonudaScreen *>(makeScreen(S("ponude_new"), c.s)));
            return waitForControl(screen, S("Dodaj novog primatelja"));
        },
        Enter::refuses};
    t[S("src/ponude/screens/pregled_stavki_screen.cpp:PregledStavkiScreen::_otkljucajUredjivanje")] = {
        [](Ctx &c) -> QWidget * {
            // A plain user unlocks with the code.
            c.s.preferences().setString(S("role"), S("user"));
            auto *screen = c.screen(new PregledStavkiScreen(c.s.ponudaApi(), c.s.preferences(),
                                                            c.s.companyProfileStore(), firstOffer(c.s), S("nitko")));
            c.s.preferences().setString(S("role"), S("admin"));
            return waitForControl(screen, S("lockButton"));
        },
        Enter::refuses};
    t[S("src/ponude/screens/pregled_stavki_screen.cpp:PregledStavkiScreen::_otvoriEditorStavke")] = {
        [](Ctx &c) -> QWidget * {
            // firstOffer() looks for an offer with items, because one without them would have no
            // item to edit.
            auto *screen = c.screen(new PregledStavkiScreen(c.s.ponudaApi(), c.s.preferences(),
                                                            c.s.companyProfileStore(), firstOffer(c.s), S("admin")));
            // The lock comes first: the item's edit button is waited for only after the click on
            // it, and is left for open() to press.
            QWidget *lock = waitForControl(screen, S("lockButton"));
            userClick(lock, QRectF(lock->rect()).center());
            QWidget *edit = waitForControl(screen, S("Uredi stavku"));
            return edit;
        }};

    // -- Administration.
    t[S("src/admin/screens/users_tab.cpp:UsersTab::showUserDialog")] = {
        [](Ctx &c) -> QWidget * {
            auto *screen = c.screen(makeScreen(S("admin_users"), c.s));
            return waitForControl(screen, S("usersAdd"));
        },
        Enter::refuses};
    t[S("src/admin/screens/version_admin_screen.cpp:VersionAdminScreen::showEditDialog")] = {
        [](Ctx &c) -> QWidget * {
            auto *screen = c.screen(makeScreen(S("admin_versions"), c.s));
            return waitForControl(screen, S("versionEdit"));
        }};
    return t;
}

} // namespace

// One DemoApp serves all the rows, so what a row saves or sets is still there for the next. The
// window is not shared: each half of walk() makes its own Ctx.
class TstServerDialogKeys : public QObject
{
    Q_OBJECT
    DemoApp m_app;

    // Opens the row's dialog as a keyboard user: the control that opens it
    // takes the focus and Space presses it.
    NeuModalOverlay *open(Ctx &c, const Row &row, QPointer<QWidget> &opener)
    {
        // `opener` is handed back through the reference so that walk() can compare the focus with
        // it later. Null means that the row has opened the dialog itself.
        opener = row.open(c);
        if (opener) {
            // The screen may still be loading and may even replace the control, so the QPointer is
            // tested at each poll. A control that is gone, hidden or disabled could not be
            // pressed.
            if (!waitFor([&opener] { return opener && opener->isVisible() && opener->isEnabled(); }, 15000))
                return nullptr;
            // Focused with the reason a Tab press would give, so the focus rules see a keyboard
            // user and not a call from code.
            opener->setFocus(Qt::TabFocusReason);
            userKey(opener, Qt::Key_Space);
        }
        NeuModalOverlay *layer = nullptr;
        waitFor([&] {
            // Asked for again at each poll. If the view does not settle in time, the last layer
            // found is still returned; nullptr means that no dialog was open at the end.
            layer = NeuModalOverlay::topmost(c.window.get());
            return layer && viewSettled(c.window.get());
        }, 15000);
        return layer;
    }

private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        // The application's keyboard rules (the focus ring), as its window installs them.
        installKeyboardFocusRules();
        QVERIFY(m_app.start());
        // An offer article template, whose editor and price history the articles screen opens.
        QVERIFY(await(m_app.services->ponudaApi().insertArtikl(QStringLiteral("Kabel PP 3x1,5"), QStringLiteral("K-1"))) > 0);
    }
    void cleanup()
    {
        // Runs after every data row, passed or failed. Each finish() must take its layer out of
        // what topmost() answers, or the loop would not end.
        while (NeuModalOverlay *o = NeuModalOverlay::topmost())
            o->finish(NeuModalOverlay::None);
    }

    // The walk fails on a dialog with a control the keyboard never learns
    // of: one that handles the pointer itself, a button Tab passes over.
    void plantedDialogFaultsAreFound_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        // The row with no fault guards the other two: an empty `said` demands an empty report, so
        // a walk that complained about everything would fail here.
        QTest::newRow("nothing wrong") << "none" << "";
        QTest::newRow("own press handler") << "own press" << "takes a pointer press";
        QTest::newRow("a button Tab passes over") << "unreached" << "Tab never reached";
    }
    void plantedDialogFaultsAreFound()
    {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *card = new QWidget;
        auto *col = new QVBoxLayout(card);
        // A field and a button that Tab can reach make up the sound part of the card. The fault is
        // added after them, so a complaint can only come from it.
        col->addWidget(new QLineEdit);
        col->addWidget(new NeuSoftButton({.label = QStringLiteral("U redu"), .onPressed = [] {}}));
        if (fault == QLatin1String("own press"))
            col->addWidget(new PlantedOwnPress);
        if (fault == QLatin1String("unreached")) {
            auto *off = new QPushButton(QStringLiteral("Obriši"));
            // The button stays visible and enabled and can be clicked, but Tab has no way to it.
            off->setFocusPolicy(Qt::NoFocus);
            col->addWidget(off);
        }
        // A QPointer, because the layer may be deleted once it is finished; the test before
        // finish() below relies on it.
        QPointer<NeuModalOverlay> layer = NeuModalOverlay::open(&window, card, QColor(0, 0, 0, 120), 500, 16, true);
        QVERIFY(layer);
        QTRY_VERIFY(viewSettled(&window));
        // The walk answers with a description of what it found, empty when all is well. It is
        // compared by a part of the text, as the message may also name the control.
        const QString found = dialog_walk::walkTabs(layer);
        // Closed before the checks, because a failing QVERIFY2 leaves the function at once.
        if (layer)
            layer->finish(NeuModalOverlay::None);
        if (said.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QVERIFY2(found.contains(said), qPrintable(QStringLiteral("found: ") + found));
    }

    void walk_data()
    {
        QTest::addColumn<QString>("factory");
        // The path up to the first colon is cut from the name shown:
        // "src/app/widgets/neu_dialog.cpp:NeuLogoutDialog::showOver" becomes
        // "NeuLogoutDialog::showOver". The full key travels as the row's data.
        for (const auto &[name, row] : table())
            QTest::newRow(qPrintable(name.section(QLatin1Char(':'), 1))) << name;
    }

    void walk()
    {
        QFETCH(QString, factory);
        const Row row = table().at(factory);

        // Tab round, Escape out: the focus goes back to what opened it.
        {
            // Each half opens the dialog afresh in its own window, since the first half normally
            // leaves it closed. The block's end destroys this window before the second one is
            // made.
            Ctx c(*m_app.services);
            QPointer<QWidget> opener;
            QPointer<NeuModalOverlay> layer = open(c, row, opener);
            QVERIFY2(layer, "the dialog opened");
            const QString tabs = dialog_walk::walkTabs(layer);
            QVERIFY2(tabs.isEmpty(), qPrintable(tabs));
            QPointer<NeuModalOverlay> under;
            // A finished layer can still be a child of the window for a while, so only those still
            // open are considered. `under` stays null for a dialog that lies over no other.
            for (NeuModalOverlay *o : c.window->findChildren<NeuModalOverlay *>())
                if (o != layer && !o->isFinished())
                    under = o;
            userKey(c.window.get(), Qt::Key_Escape);
            if (!row.escapeCloses) {
                QVERIFY(layer && !layer->isFinished());
            } else {
                // A layer that has been deleted counts as closed, hence the test of the pointer
                // before isFinished(). The check is repeated for a while, as closing may need the
                // event loop.
                QTRY_VERIFY(!layer || layer->isFinished());
                // Only the topmost closes; what lay under it stays.
                if (under)
                    QVERIFY(!under->isFinished());
                // Rows that opened the dialog themselves returned no control, so there is no place
                // to expect the focus.
                if (opener) {
                    QTRY_COMPARE(QApplication::focusWidget(), opener.data());
                    // And the ring shows it there.
                    QTRY_COMPARE(focusRingTarget(), opener.data());
                }
            }
        }

        // Enter runs the default action.
        {
            Ctx c(*m_app.services);
            QPointer<QWidget> opener;
            QPointer<NeuModalOverlay> layer = open(c, row, opener);
            QVERIFY2(layer, "the dialog opened");
            // Checked before the key is sent, so that a dialog without a default action fails with
            // that reason and not with a timeout. Rows marked `nothing` need not have one.
            if (row.enter != Enter::nothing)
                QVERIFY2(layer->defaultControl(), "the dialog has a default action");
            // None for most rows; the support dialog asks for one, to leave the field whose Enter
            // is its own.
            for (int i = 0; i < row.tabsBeforeEnter; ++i)
                userKey(c.window.get(), Qt::Key_Tab);
            // Taken after the Tabs and right before Enter, so that a text which appears while the
            // focus moves is not mistaken for the refusal.
            const QStringList before = shownTexts(c.window.get(), layer);
            userKey(c.window.get(), Qt::Key_Return);
            switch (row.enter) {
            case Enter::closes:
                QTRY_VERIFY_WITH_TIMEOUT(!layer || layer->isFinished(), 15000);
                // Done, the keyboard is back where the user opened the dialog,
                // with its ring, whatever the dialog's action reloaded meanwhile.
                if (opener) {
                    // The action may have rebuilt the screen and deleted the control. The QPointer
                    // is then null and the check fails cleanly, where a plain pointer would be
                    // left hanging.
                    QTRY_VERIFY_WITH_TIMEOUT(opener && QApplication::focusWidget() == opener.data(), 15000);
                    QTRY_COMPARE(focusRingTarget(), opener.data());
                }
                break;
            case Enter::refuses:
                // The wait also ends when the layer is gone, so a dialog that wrongly closed is
                // reported by the next check at once and not after 15 seconds.
                QTRY_VERIFY_WITH_TIMEOUT(!layer || saysSomethingNew(c.window.get(), layer, before), 15000);
                QVERIFY2(layer && !layer->isFinished(), "a refused dialog stays open");
                break;
            // Looked at directly after the key, without waiting: the dialog must still be there
            // and not marked as finished.
            case Enter::nothing: QVERIFY(layer && !layer->isFinished()); break;
            }
        }
    }
};

// Makes the QApplication that the widgets need and runs the slots. The .moc file is included after
// it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TstServerDialogKeys)
#include "tst_server_dialog_keys.moc"
