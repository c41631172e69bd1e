// The catalogue screens as a user meets them, against a loopback server:
// customers and suppliers added, edited and deleted with the exact bodies and
// audit entries, a refused save, the debounced search, "Dodaj dobavljača" on
// "Primke", the purchase e-mails dialog, a failed price row followed by a
// second "Spremi", the company profile's roles, and late answers after close.
#include "db/user_rights.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "db/user_activity_logger.h"
#include "core/stock/stock_api.h"
#include "core/offers/ponuda_api.h"
#include "ponude/screens/artikli_cijene_screen.h"
#include "ponude/screens/dobavljaci_screen.h"
#include "ponude/screens/kupci_screen.h"
#include "ponude/screens/ponuda_settings_screen.h"
#include "ponude/vm/artikli_cijene_vm.h"
#include "ponude/vm/company_profile_vm.h"
#include "ponude/vm/dobavljaci_vm.h"
#include "ponude/vm/kupci_vm.h"
#include "ponude/widgets/catalogue_card_list.h"
#include "ponude/widgets/catalogue_dialogs.h"
#include "ponude/widgets/header_preview.h"
#include "core/pdf/company_header.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"
#include "support/turned_jpeg.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QBuffer>
#include <QImage>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <map>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// A manager's rights: the catalogue's deletions are offered.
const UserRights kManager(false, true, 1);

// Members are built from top to bottom and each API object is handed the client made above it, so
// the client has to stay ahead of them, and the profile API ahead of the store. A screen under
// test gets references to these objects and is therefore declared after the fixture, so that it is
// destroyed first.
struct Fixture
{
    TestEnv env;
    TestServer server;
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};
    StockApi stock{*client};
    CompanyProfileApi profileApi{*client};
    CompanyProfileStore store{profileApi, *env.prefs};
    QTemporaryDir cache;
    // For each path, the bodies and statuses still to be given. The map and its lock are shared
    // pointers because the handlers keep their own copies of them and do not have to refer back to
    // the fixture.
    std::shared_ptr<std::map<std::string, std::vector<std::pair<Json, int>>>> answers =
        std::make_shared<std::map<std::string, std::vector<std::pair<Json, int>>>>();
    // The handlers run on the server's side while the test goes on in its own thread, so each
    // access to the answers takes this lock.
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();

    Fixture()
    {
        // The signed-in user is stored before any screen exists, so the screens and the logger
        // find it from the start.
        env.prefs->setInt(QStringLiteral("user_id"), 1);
        env.prefs->setString(QStringLiteral("username"), QStringLiteral("ana"));
        // Keeps the store's cached files in a temporary folder that is removed with the fixture,
        // so one test's profile does not turn up in another.
        store.setCacheFolder(cache.path());
        // Saves and deletions also post an audit entry; with this answer in place a test need not
        // set one up for itself.
        answer("/logs/create.php", Json{{"ok", true}});
    }
    // Answers in turn; the last one stays.
    void answer(const std::string &path, const Json &body, int status = 200)
    {
        answers_(path, {{body, status}});
    }
    void answers_(const std::string &path, std::vector<std::pair<Json, int>> list)
    {
        std::lock_guard g(*lock);
        // Has to be asked before the assignment below, because operator[] creates the entry and
        // the path would then look known each time.
        const bool known = answers->count(path) > 0;
        (*answers)[path] = std::move(list);
        // The handlers look the path up at each request, so for a known path replacing the list is
        // enough, and registering them again is not needed.
        if (known)
            return;
        auto h = [a = answers, l = lock, path](const httplib::Request &, httplib::Response &res) {
            std::pair<Json, int> now;
            {
                // Held just long enough to copy the answer out; the response is written after the
                // lock is released.
                std::lock_guard g(*l);
                auto &q = a->at(path);
                now = q.front();
                // The list must have at least one entry. With {500, 200} the first request gets
                // 500 and is dropped from the list, the second gets 200, and so does each one
                // after it.
                if (q.size() > 1)
                    q.erase(q.begin());
            }
            TestServer::json(res, now.first, now.second);
        };
        // One handler serves the three methods, so a GET and a POST to the same path take their
        // answers from the same list.
        server.get("/public" + path, h);
        server.post("/public" + path, h);
        server.del("/public" + path, h);
    }
    // The recorded requests for one path in the order they came, so index 0 is the first. The path
    // is compared without the "/public" prefix that callers leave out.
    std::vector<RecordedRequest> to(const std::string &path) const
    {
        std::vector<RecordedRequest> out;
        for (const auto &r : server.requests())
            if (r.path == "/public" + path)
                out.push_back(r);
        return out;
    }
    // Throws when there are not enough requests to that path or the body is not JSON, so a test
    // waits for the request before it asks for the body.
    Json body(const std::string &path, size_t i = 0) const { return Json::parse(to(path).at(i).body); }
    // The audit entries sent, as "action|details|document_type".
    QStringList audit() const
    {
        QStringList out;
        for (const auto &r : to("/logs/create.php")) {
            // A parameter that was not sent gives an empty text, so a missing one shows as an
            // empty place between the bars and does not stop the test.
            auto p = [&r](const char *k) {
                const auto it = r.params.find(k);
                return it == r.params.end() ? QString() : QString::fromStdString(it->second);
            };
            // Entries of type "access" are left out, so the comparisons see what the user changed
            // and not which screens were opened.
            if (p("action_type") != u"access")
                out << p("action") + u'|' + p("details") + u'|' + p("document_type");
        }
        return out;
    }
};

void show(QWidget *screen)
{
    // A fixed size gives the screens the same layout in each test, and the wait makes sure that
    // the window is really shown before clicks are sent to it.
    screen->resize(1200, 860);
    screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen));
}

void click(QWidget *w)
{
    // A dialog's controls show a moment after it opens (later on a busy machine).
    QTRY_VERIFY2(w && w->isVisible(), "the control is shown");
    // Clicks the middle of the widget in its own coordinates, then lets the queued events run, so
    // the effects that are ready at once are in place when this returns.
    userClickCentre(w, QRectF(QPointF(0, 0), QSizeF(w->size())));
    QCoreApplication::processEvents();
}

// The button with this label inside `root` (the overlays' cards).
QWidget *button(QWidget *root, const QString &label)
{
    // Hidden buttons are passed over, because a card that has been closed may still exist with the
    // same label. Primary buttons are looked at before soft ones.
    for (auto *b : root->findChildren<NeuPrimaryButton *>())
        if (b->params().label == label && b->isVisible())
            return b;
    for (auto *b : root->findChildren<NeuSoftButton *>())
        if (b->params().label == label && b->isVisible())
            return b;
    // click() takes this null as well: its wait then fails with "the control is shown" instead of
    // the null being used.
    return nullptr;
}

QString lastSnack(QWidget *screen)
{
    // Looked up from the window, as the bar is not necessarily a child of the screen. The text
    // stays that of the last message found, so callers wait for the new text and not merely for a
    // bar.
    auto *s = screen->window()->findChild<NeuSnackBar *>();
    return s ? s->message() : QString();
}

// Opens the row's "Opcije" menu and picks an entry, as a user clicks them.
void pickFromMenu(CatalogueCardList *list, int row, const QString &value)
{
    // A layer that is still fading out (a dialog, the last menu) would take the click.
    QTRY_VERIFY(viewSettled(list->window()));
    // The menu button is a rectangle painted inside the list and not a widget of its own, so the
    // click goes to the viewport at that place.
    userClickCentre(list->viewport(), list->menuButtonRect(row));
    QTRY_VERIFY(NeuPopupMenu::current());
    // Fetched after the wait, because the menu comes into being through the click above.
    NeuPopupMenu *m = NeuPopupMenu::current();
    // Sent to the menu's own window, in whose coordinates the entry's rectangle is given. The
    // entry is named by its value, such as "edit", and not by its Croatian label.
    QTest::mouseClick(m->windowHandle(), Qt::LeftButton, Qt::NoModifier, m->itemRect(value).center());
}

// One customer with a place and a phone number, which the edit dialog does not show; the update
// test relies on them to see that they are sent back unchanged.
Json kupci()
{
    return Json{{"ok", true},
                {"data", Json::array({Json{{"id", 4}, {"naziv", "Zora"}, {"oib", "111"}, {"mjesto", "Osijek"},
                                           {"telefon", "031 111 222"}, {"email", "zora@example.com"}}})}};
}

} // namespace

class TstCatalogueScreens : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the first test creates a widget, so the screens are built with the theme
    // already in place.
    void initTestCase() { TesmorMaterialTheme::install(false); }
    // Runs after each test, including one that stopped halfway, and closes a dialog left open so
    // that it cannot take the next test's clicks or focus.
    void cleanup()
    {
        if (auto *d = neuCurrentDialog())
            d->finish(NeuModalOverlay::None);
        // Finishing a dialog does not remove it at once, so the next test starts when it is really
        // gone.
        QTRY_VERIFY(!neuCurrentDialog());
    }

    // "Dodaj kupca" by keyboard alone: the name field has the focus, so a
    // typed space is a space in the name (not a press of a button), Tab never
    // reaches the window behind, and Enter saves.
    void customerDialogByKeyboard()
    {
        Fixture f;
        f.answer("/kupci_list.php", kupci());
        f.answer("/kupac_create.php", Json{{"ok", true}, {"data", Json{{"id", 9}}}});
        // The screen sits inside a larger window here, so there is something behind the dialog
        // that Tab could wrongly reach. The window owns the screen through the layout.
        QWidget window;
        auto *col = new QVBoxLayout(&window);
        auto *screen = new KupciScreen(f.api, f.logger, kManager);
        col->addWidget(screen);
        show(&window);
        QTRY_VERIFY(!screen->vm()->loading());
        // The focus is put on the button and Space presses it, so the dialog opens without the
        // mouse; this is also the control that has to get the focus back at the end.
        screen->addButton()->setFocus(Qt::TabFocusReason);
        userKey(&window, Qt::Key_Space);
        QTRY_VERIFY(screen->openDialog() && screen->openDialog()->isOpen());
        // The focus moves some time after the dialog opens, hence the wait. The cast is needed
        // because both sides of the comparison must have the same type.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen->dialogFields()[0]->lineEdit()));
        userTypeFocused(&window, QStringLiteral("Ana d o o"));
        QCOMPARE(screen->dialogFields()[0]->text(), QStringLiteral("Ana d o o"));
        for (int i = 0; i < 12; ++i) {
            // Checked after each press, so a single step out of the overlay fails even if a later
            // Tab would come back into it.
            userKey(&window, Qt::Key_Tab);
            QVERIFY(screen->openDialog()->overlay->isAncestorOf(QApplication::focusWidget()));
        }
        // The spaces typed and the Tabs must not have pressed anything that closes the dialog.
        QVERIFY(screen->openDialog()->isOpen());
        screen->dialogFields()[0]->lineEdit()->setFocus();
        // Return is pressed in the name field and no button is clicked, so the request that
        // follows comes from the key alone.
        userKey(&window, Qt::Key_Return);
        QTRY_COMPARE(f.to("/kupac_create.php").size(), size_t(1));
        QCOMPARE(f.body("/kupac_create.php")["naziv"], Json("Ana d o o"));
        QTRY_VERIFY(!screen->openDialog()->isOpen());
        // After saving, the focus returns to the button that opened the dialog, and the keyboard
        // user goes on from there.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen->addButton()));
    }

    // A customer changed through its card's menu by keyboard alone: Tab
    // reaches the list, which rings its first stop (the card's "⋮", as a
    // customer's card opens nothing itself); the menu key, Shift+F10 and
    // Enter on the "⋮" open the menu with its first entry chosen; Enter picks
    // "Uredi", whose dialog then edits that customer.
    void customerMenuByKeyboard_data()
    {
        // Keys and modifiers are held as plain numbers, which a test column can store without
        // registering a type, and are cast back where they are pressed.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        QTest::newRow("Enter on the dots") << int(Qt::Key_Return) << int(Qt::NoModifier);
    }
    void customerMenuByKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Fixture f;
        f.answer("/kupci_list.php", kupci());
        QWidget window;
        auto *col = new QVBoxLayout(&window);
        auto *screen = new KupciScreen(f.api, f.logger, kManager);
        col->addWidget(screen);
        show(&window);
        QTRY_VERIFY(!screen->vm()->loading());
        // The end of loading and the filling of the list are waited for separately, since the row
        // is what the Tab stop below needs.
        QTRY_COMPARE(screen->list()->model()->rowCount(), 1);
        QVERIFY(screen->list()->focusPolicy() & Qt::TabFocus);
        // Tab goes round the screen until it reaches the list.
        for (int i = 0; i < 30 && QApplication::focusWidget() != screen->list(); ++i)
            userKey(&window, Qt::Key_Tab);
        // The loop above ends at the list or after 30 presses; this tells the two apart.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen->list()));
        QCOMPARE(screen->list()->currentRow(), 0);
        // The focus is on the card's dots and not on the card, which is what lets plain Enter open
        // the menu in the third row of the data.
        QVERIFY(screen->list()->menuHasFocus());
        userKey(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(NeuPopupMenu::current());
        // No arrow key is pressed before Enter, so this works because the menu opens with its
        // first entry already chosen.
        userKey(NeuPopupMenu::current(), Qt::Key_Return);
        QTRY_VERIFY(screen->openDialog() && screen->openDialog()->isOpen());
        QCOMPARE(screen->dialogFields()[0]->text(), QStringLiteral("Zora"));
    }

    // A customer's card menu offers deleting only to a manager or an
    // administrator (the server's rule); anyone else may still edit.
    void customerMenuOffersWhatTheUserMay_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<QStringList>("entries");
        // The order matters, since the menu's labels are compared as a whole list.
        const QStringList all{QStringLiteral("Uredi"), QString::fromUtf8("Obriši")};
        QTest::newRow("manager") << false << true << all;
        QTest::newRow("administrator") << true << false << all;
        QTest::newRow("plain user") << false << false << QStringList{QStringLiteral("Uredi")};
    }
    void customerMenuOffersWhatTheUserMay()
    {
        QFETCH(bool, admin);
        QFETCH(bool, manager);
        QFETCH(QStringList, entries);
        Fixture f;
        f.answer("/kupci_list.php", kupci());
        // The first flag is the administrator's, the second the manager's; either of them is
        // enough for the deletion to be offered.
        KupciScreen screen(f.api, f.logger, UserRights(admin, manager, 3));
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        QTRY_COMPARE(screen.list()->model()->rowCount(), 1);
        // The click goes to a place on the screen, so the view must have stopped moving before the
        // button's rectangle is used.
        QTRY_VERIFY(viewSettled(&screen));
        userClickCentre(screen.list()->viewport(), screen.list()->menuButtonRect(0));
        QTRY_VERIFY(NeuPopupMenu::current());
        QCOMPARE(NeuPopupMenu::current()->labels(), entries);
        // cleanup() takes care of dialogs and not of menus, so the menu is closed here before the
        // next row starts.
        NeuPopupMenu::current()->close();
    }

    // Goes through adding, editing and deleting on one screen. The server's list does not change:
    // it gives the same single customer after each save, so row 0 is the customer with id 4 in
    // both the edit and the deletion, whatever was added before.
    void customerAddEditDelete()
    {
        Fixture f;
        f.answer("/kupci_list.php", kupci());
        f.answer("/kupac_create.php", Json{{"ok", true}, {"data", Json{{"id", 9}}}});
        f.answer("/kupac_update.php", Json{{"ok", true}});
        f.answer("/kupac_delete.php", Json{{"ok", true}});
        KupciScreen screen(f.api, f.logger, kManager);
        QVERIFY(screen.showsSpinner()); // the first frame shows the ring, not the empty card
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        QCOMPARE(screen.countText(), QStringLiteral("1 kupac"));

        // A blank name is refused and nothing is sent.
        click(screen.addButton());
        QTRY_VERIFY(screen.openDialog() && screen.openDialog()->isOpen());
        // Three spaces count as no name, because the name is trimmed before it is checked.
        screen.dialogFields()[0]->setText(QStringLiteral("   "));
        click(screen.openDialog()->saveButton);
        QTRY_COMPARE(lastSnack(&screen), QStringLiteral("Naziv je obavezan."));
        // Looked at after the notice has appeared, when the refusal has already been decided.
        QVERIFY(f.to("/kupac_create.php").empty());

        // The spaces around the values have to be gone both from the body sent and from the audit
        // text compared at the end.
        screen.dialogFields()[0]->setText(QStringLiteral(" Ana d.o.o. "));
        screen.dialogFields()[1]->setText(QStringLiteral(" Ulica 1 "));
        screen.dialogFields()[2]->setText(QStringLiteral(" 123 "));
        click(screen.openDialog()->saveButton);
        QTRY_COMPARE(lastSnack(&screen), QStringLiteral("Kupac dodan."));
        QTRY_VERIFY(!screen.openDialog()->isOpen());
        // The whole body is compared, so fields that the dialog does not show are pinned as well:
        // for a new customer they go as empty texts and are not left out.
        QCOMPARE(f.body("/kupac_create.php"),
                 (Json{{"naziv", "Ana d.o.o."}, {"adresa", "Ulica 1"}, {"oib", "123"}, {"mjesto", ""}, {"telefon", ""},
                       {"email", ""}}));
        // the list is loaded again (a search restarted by the focus coming
        // back from the dialog may load it once more on a busy machine)
        QTRY_VERIFY(f.to("/kupci_list.php").size() >= 2);

        // The save loads the list again, and the menu needs its row, so the next step waits for
        // that load.
        QTRY_VERIFY(!screen.vm()->loading());
        pickFromMenu(screen.list(), 0, QStringLiteral("edit"));
        QTRY_VERIFY(screen.openDialog()->isOpen());
        QCOMPARE(screen.dialogFields()[0]->text(), QStringLiteral("Zora"));
        // Just the address is changed; the name and the OIB in the body compared below have to
        // come back from the dialog as they were filled in.
        screen.dialogFields()[1]->setText(QStringLiteral("Nova 2"));
        click(screen.openDialog()->saveButton);
        QTRY_COMPARE(lastSnack(&screen), QString::fromUtf8("Kupac ažuriran."));
        // The place and phone the dialog does not show go as the list holds
        // them; the e-mail, which the client does not keep, is left to the server.
        QCOMPARE(f.body("/kupac_update.php"),
                 (Json{{"id", 4}, {"naziv", "Zora"}, {"adresa", "Nova 2"}, {"oib", "111"}, {"mjesto", "Osijek"},
                       {"telefon", "031 111 222"}}));

        QTRY_VERIFY(!screen.vm()->loading());
        pickFromMenu(screen.list(), 0, QStringLiteral("delete"));
        QTRY_VERIFY(neuCurrentDialog());
        // The deletion is not sent by the menu entry itself but after this confirmation. The
        // button is looked for inside the dialog, away from anything with that label on the screen
        // behind it.
        click(button(neuCurrentDialog(), QString::fromUtf8("Obriši")));
        QTRY_COMPARE(lastSnack(&screen), QStringLiteral("Kupac obrisan."));
        // The deletion sends the id and nothing else.
        QCOMPARE(f.body("/kupac_delete.php"), (Json{{"id", 4}}));
        // Compared as a complete list, so the refused blank name must have left no entry and the
        // order has to be added, changed, deleted. The wait is there because the last entry may
        // reach the server after the message is shown.
        QTRY_COMPARE(f.audit(), (QStringList{QString::fromUtf8("Dodan novi kupac|Naziv: Ana d.o.o., Adresa: Ulica 1, OIB: 123|kupac"),
                                             QString::fromUtf8("Ažuriran kupac|Naziv: Zora, Adresa: Nova 2, OIB: 111|kupac"),
                                             QString::fromUtf8("Obrisan kupac|Naziv: Zora, OIB: 111|kupac")}));
    }

    void refusedSaveShowsTheErrorNotSuccess()
    {
        Fixture f;
        f.answer("/kupci_list.php", kupci());
        // Status 200 with ok false: the request itself succeeds, so the screen has to read the
        // body to know that the save was refused.
        f.answer("/kupac_create.php", Json{{"ok", false}, {"error", "Kupac već postoji."}});
        KupciScreen screen(f.api, f.logger, kManager);
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        click(screen.addButton());
        QTRY_VERIFY(screen.openDialog() && screen.openDialog()->isOpen());
        screen.dialogFields()[0]->setText(QStringLiteral("Ana"));
        click(screen.openDialog()->saveButton);
        QTRY_VERIFY(lastSnack(&screen).startsWith(QStringLiteral("Greška: ")));
        QVERIFY(lastSnack(&screen).contains(QString::fromUtf8("Kupac već postoji.")));
        // The dialog stays open after a refusal, so what was typed is not lost.
        QVERIFY(screen.openDialog()->isOpen());
        // Absence can be checked only when nothing is under way any more; an audit entry still on
        // its way would otherwise be missed by the next check.
        QTRY_VERIFY(allAnswered(*f.client));
        QVERIFY(f.audit().isEmpty());
    }

    void threeQuickKeystrokesGiveOneRequest()
    {
        Fixture f;
        f.answer("/kupci_list.php", kupci());
        KupciScreen screen(f.api, f.logger, kManager);
        auto timer = std::make_unique<ManualOneShotTimer>();
        // The timer's ownership passes to the view model below; this plain pointer is kept to move
        // the time on and is valid while the view model holds the timer.
        ManualOneShotTimer *t = timer.get();
        screen.vm()->setTimer(std::move(timer));
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        // Drops the request of the first load, so the counts below start from zero.
        f.server.clearRequests();
        click(screen.searchField()->lineEdit());
        // Each key starts the wait again. After the last one the loop lets 100 pass, then 219 more
        // make 319 and nothing may be sent; the one step after that makes 320 and the search goes
        // out.
        for (const char *k : {"a", "n", "a"}) {
            QTest::keyClicks(screen.searchField()->lineEdit(), QString::fromLatin1(k));
            t->advance(100);
        }
        t->advance(219);
        // Makes sure that a request already sent has been recorded, so that the empty list below
        // means none was made.
        QTRY_VERIFY(allAnswered(*f.client));
        QVERIFY(f.to("/kupci_list.php").empty());
        t->advance(1);
        QTRY_COMPARE(f.to("/kupci_list.php").size(), size_t(1));
        // The one request carries all three letters, not the state after the first key.
        QCOMPARE(f.to("/kupci_list.php")[0].params.find("q")->second, std::string("ana"));
        QTRY_VERIFY(screen.clearButton()->isVisible());
        // The clear button loads at once.
        click(screen.clearButton());
        // The manual timer is not moved on after the click, so this second request cannot have
        // come from the delayed search.
        QTRY_COMPARE(f.to("/kupci_list.php").size(), size_t(2));
    }

    void addSupplierOnPrimkeSwitchesToDraft()
    {
        Fixture f;
        // The two sources are read from different paths: this one has a supplier, the draft list
        // below it is empty.
        f.answer("/primke_suppliers.php", Json{{"ok", true}, {"data", Json::array({Json{{"naziv", "Elektro"}}})}});
        f.answer("/dobavljaci_search1.php", Json{{"ok", true}, {"data", Json::array()}});
        f.answer("/dobavljaci_create.php", Json{{"ok", true}, {"data", Json{{"id", 5}}}});
        DobavljaciScreen screen(f.api, f.logger, kManager);
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        QVERIFY(screen.vm()->source() == ponude::catalogue::DobavljaciSource::primke);
        QCOMPARE(screen.summaryTexts(), (QStringList{QString::fromUtf8("1 dobavljača"), "0"}));
        click(screen.addButton());
        QTRY_VERIFY(screen.openDialog() && screen.openDialog()->isOpen());
        // Opening the dialog already changes the source; it does not wait for the save.
        QVERIFY(screen.vm()->source() == ponude::catalogue::DobavljaciSource::draft);
        // the draft list is loaded (once more on a busy machine: see above)
        QTRY_VERIFY(!f.to("/dobavljaci_search1.php").empty());
        // Most values have spaces around them to show the trimming. The e-mail has no "@" and is
        // accepted here, unlike in the purchase e-mails dialog tested further down.
        const QStringList typed{" Novi ", " Marko ", "bez-at", " 091 ", " Put 3 "};
        for (int i = 0; i < 5; ++i)
            screen.dialogFields()[i]->setText(typed[i]);
        click(screen.openDialog()->saveButton);
        QTRY_COMPARE(lastSnack(&screen), QString::fromUtf8("Dobavljač dodan."));
        QCOMPARE(f.body("/dobavljaci_create.php")["naziv"], Json("Novi"));
        QCOMPARE(f.body("/dobavljaci_create.php")["email"], Json("bez-at"));
        // The five values appear trimmed and under their labels, in the order of the dialog's
        // fields.
        QTRY_COMPARE(f.audit(), (QStringList{QString::fromUtf8(
                                    "Dodan novi dobavljač|Naziv: Novi, Kontakt: Marko, E-mail: bez-at, Tel: 091, "
                                    "Adresa: Put 3|dobavljač")}));
    }

    void supplierEditAndDelete()
    {
        Fixture f;
        f.answer("/primke_suppliers.php", Json{{"ok", true}, {"data", Json::array()}});
        f.answer("/dobavljaci_search1.php",
                 Json{{"ok", true}, {"data", Json::array({Json{{"id", 3}, {"naziv", "Bez kontakta"}}})}});
        f.answer("/dobavljaci_update.php", Json{{"ok", true}});
        f.answer("/dobavljaci_delete.php", Json{{"ok", true}});
        DobavljaciScreen screen(f.api, f.logger, kManager);
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        // The first source has no suppliers, so the empty state is shown until the source is
        // changed below.
        QVERIFY(screen.showsEmpty());
        screen.vm()->setSource(ponude::catalogue::DobavljaciSource::draft);
        // Both conditions are needed: loading may still be false before the new load begins, and
        // the one row shows that the draft list has really arrived.
        QTRY_VERIFY(!screen.vm()->loading() && screen.vm()->draft().size() == 1);
        pickFromMenu(screen.list(), 0, QStringLiteral("edit"));
        QTRY_VERIFY(screen.openDialog() && screen.openDialog()->isOpen());
        // The listed supplier has no contact, so this fills an empty field; the name stays as it
        // was loaded.
        screen.dialogFields()[1]->setText(QStringLiteral("Iva"));
        click(screen.openDialog()->saveButton);
        QTRY_COMPARE(lastSnack(&screen), QString::fromUtf8("Dobavljač ažuriran."));
        QCOMPARE(f.body("/dobavljaci_update.php")["id"], Json(3));
        QCOMPARE(f.body("/dobavljaci_update.php")["kontakt"], Json("Iva"));
        QTRY_VERIFY(!screen.vm()->loading());
        pickFromMenu(screen.list(), 0, QStringLiteral("delete"));
        QTRY_VERIFY(neuCurrentDialog());
        click(button(neuCurrentDialog(), QString::fromUtf8("Obriši")));
        QTRY_COMPARE(lastSnack(&screen), QString::fromUtf8("Dobavljač obrisan."));
        // The contact is "-" although one was saved just before: the server's fixed list still has
        // none, and the entry is made from the list as it was loaded again. The last entry is
        // taken because the edit left one too.
        QTRY_COMPARE(f.audit().last(),
                     QString::fromUtf8("Obrisan dobavljač|Naziv: Bez kontakta, Kontakt: -, E-mail: -|dobavljač"));
    }

    void purchaseEmails()
    {
        Fixture f;
        // The second supplier's OIB is a single space, which has to count as none.
        f.answer("/primke_suppliers.php",
                 Json{{"ok", true},
                      {"data", Json::array({Json{{"naziv", "A"}, {"oib", "12345"}}, Json{{"naziv", "B"}, {"oib", " "}}})}});
        // The same answer serves the load and the later addition, so the address added below does
        // not appear in anything the server sends.
        f.answer("/primke_supplier_emails.php", Json{{"ok", true}, {"data", Json::array({"z@x.hr"})}});
        DobavljaciScreen screen(f.api, f.logger, kManager);
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        // Without an OIB: the notice, and no request.
        pickFromMenu(screen.list(), 1, QStringLiteral("emails"));
        QTRY_VERIFY(neuCurrentDialog());
        QVERIFY(button(neuCurrentDialog(), QStringLiteral("U redu")));
        click(button(neuCurrentDialog(), QStringLiteral("U redu")));
        // The notice has to be gone before the next menu is opened, or it would take the click.
        QTRY_VERIFY(!neuCurrentDialog());
        QVERIFY(f.to("/primke_supplier_emails.php").empty());

        pickFromMenu(screen.list(), 0, QStringLiteral("emails"));
        QTRY_VERIFY(screen.emailsDialog());
        // The remove button bears the address in its object name; its presence shows that the load
        // has finished and the row is built.
        QTRY_VERIFY(screen.emailsDialog()->findChild<QWidget *>(QStringLiteral("remove:z@x.hr")));
        auto *input = screen.emailsDialog()->findChild<NeuField *>();
        // Typed, then "Dodaj" reached by Tab and pressed: the refused
        // address takes the focus back, to be put right.
        userType(input->lineEdit(), QStringLiteral("bez-at"));
        QWidget *addEmail = screen.emailsDialog()->findChild<QWidget *>(QStringLiteral("addEmail"));
        // The focus may sit on a part inside the button and not on the named widget itself, so
        // both cases count as having reached it.
        const auto onAdd = [addEmail] {
            QWidget *focus = QApplication::focusWidget();
            return focus && (focus == addEmail || addEmail->isAncestorOf(focus));
        };
        // Stops at the button or after 20 presses; the check after the loop fails in the second
        // case.
        for (int tabs = 0; tabs < 20 && !onAdd(); ++tabs)
            userKey(input, Qt::Key_Tab);
        QVERIFY(onAdd());
        userKey(input, Qt::Key_Space);
        QTRY_VERIFY(screen.emailsDialog()->findChildren<QWidget *>().size() > 0);
        // The refusal of the address without "@" moves the focus from the button back to the
        // field.
        QTRY_VERIFY(input->lineEdit()->hasFocus());
        QTRY_VERIFY(allAnswered(*f.client));
        QCOMPARE(f.to("/primke_supplier_emails.php").size(), size_t(1)); // only the load
        // Set with spaces around it; the body sent must have the address without them.
        input->setText(QStringLiteral(" a@x.hr "));
        click(screen.emailsDialog()->findChild<QWidget *>(QStringLiteral("addEmail")));
        QTRY_COMPARE(lastSnack(&screen), QStringLiteral("E-mail dodan."));
        // Index 1, because request 0 to this path was the load of the addresses.
        const Json sent = f.body("/primke_supplier_emails.php", 1);
        QCOMPARE(sent["email"], Json("a@x.hr"));
        QCOMPARE(sent["oib"], Json("12345"));
        // The server's answer does not list this address, so the new row comes from the dialog's
        // own addition and not from reading the list again.
        QTRY_VERIFY(screen.emailsDialog()->findChild<QWidget *>(QStringLiteral("remove:a@x.hr")));

        // Pasted past its limit, the address stops at 254 characters and says
        // so; one of fewer characters but more bytes is refused by "Dodaj"
        // with the label and limit, and nothing is sent.
        const auto paste = [input](const QString &text) { userPaste(input->lineEdit(), text); };
        // 300 letters and the five characters of "@x.hr" make 305; 254 are kept, which leaves the
        // 51 that the message counts.
        paste(QString(300, QChar(u'a')) + QStringLiteral("@x.hr"));
        QCOMPARE(input->text().size(), 254);
        QCOMPARE(input->limitText(), QString::fromUtf8("51 znak nije unesen u polje „E-mail“: najviše 254 znaka."));
        const QString refusal = QString::fromUtf8("E-mail je predug: najviše 254 znaka.");
        // 205 characters fit the limit of 254, but each "č" takes two bytes in UTF-8, which makes
        // 405 bytes. The text is therefore kept whole and refused, not cut.
        paste(QString(200, QChar(u'č')) + QStringLiteral("@x.hr"));
        QCOMPARE(input->limitText(), refusal);
        QTRY_VERIFY(allAnswered(*f.client));
        // Counted once nothing is under way, so a request that was still running cannot be taken
        // for one caused by the click below.
        const size_t sentBefore = f.to("/primke_supplier_emails.php").size();
        click(screen.emailsDialog()->findChild<QWidget *>(QStringLiteral("addEmail")));
        // Looks for the refusal as a visible text inside the dialog, since a hidden label with the
        // same words would not tell the user anything.
        QTRY_VERIFY([&] {
            for (const DsText *t : screen.emailsDialog()->findChildren<DsText *>())
                if (t->text() == refusal && t->isVisible())
                    return true;
            return false;
        }());
        QTRY_VERIFY(allAnswered(*f.client));
        QCOMPARE(f.to("/primke_supplier_emails.php").size(), sentBefore);
    }

    void failedPriceRowThenSaveLeavesOneTemplate()
    {
        Fixture f;
        f.answer("/artikli_list.php", Json{{"ok", true}, {"data", Json::array()}});
        f.answer("/stock_list.php", Json{{"ok", true}, {"data", Json{{"items", Json::array()}, {"total", 0}}}});
        f.answer("/artikl_create.php", Json{{"ok", true}, {"data", Json{{"id", 7}}}});
        f.answer("/artikl_update.php", Json{{"ok", true}});
        // The first price row fails and the second succeeds, while creating the article succeeds
        // at once. That leaves an article on the server without its price after the first save.
        f.answers_("/artikl_price_add.php", {{Json{{"error", "x"}}, 500}, {Json{{"ok", true}}, 200}});
        ArtikliCijeneScreen screen(f.api, f.stock, f.logger, kManager);
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        QCOMPARE(screen.vm()->selectedTab(), 1);
        click(screen.addButton());
        QTRY_VERIFY(screen.openDialog() && screen.openDialog()->isOpen());
        // Fetched once and used for both saves, which works because the dialog stays open after
        // the failure.
        const auto fields = screen.dialogFields();
        QCOMPARE(fields[6]->text(), QStringLiteral("25"));
        fields[0]->setText(QStringLiteral("K-1"));
        fields[1]->setText(QStringLiteral("Kabel"));
        fields[3]->setText(QStringLiteral("12,5"));
        // Not a number, so the VAT falls back to the 25 that the field started with, as the price
        // body checked at the end shows.
        fields[6]->setText(QStringLiteral("abc"));
        click(screen.openDialog()->saveButton);
        QTRY_COMPARE(lastSnack(&screen), QString::fromUtf8("Greška: Greška na serveru (500)."));
        QVERIFY(screen.openDialog()->isOpen());
        // Changing the name between the two saves shows that the second one sends the new value to
        // the article already created.
        fields[1]->setText(QStringLiteral("Kabel PP"));
        click(screen.openDialog()->saveButton);
        QTRY_COMPARE(lastSnack(&screen), QStringLiteral("Artikl dodan."));
        // One creation over two saves: the second goes through the update path. A second creation
        // would leave two templates.
        QCOMPARE(f.to("/artikl_create.php").size(), size_t(1));
        QCOMPARE(f.to("/artikl_price_add.php").size(), size_t(2));
        QCOMPARE(f.body("/artikl_update.php")["naziv"], Json("Kabel PP"));
        // Index 1 is the repeated price request. The "12,5" typed with a comma arrives as the
        // number 12.5.
        const Json price = f.body("/artikl_price_add.php", 1);
        QCOMPARE(price["rabat"], Json(12.5));
        QCOMPARE(price["pdv"], Json(25.0));
    }

    void articlesPagingAndTemplateWithoutId()
    {
        Fixture f;
        // The id is text that is no number, so there is nothing to edit or delete this template
        // by; its card must then offer no menu and not react to a click.
        f.answer("/artikli_list.php",
                 Json{{"ok", true}, {"data", Json::array({Json{{"id", "x"}, {"sifra", "A"}, {"naziv", "Bez id"}}})}});
        Json items = Json::array({Json{{"sku", "B"}, {"naziv", "Roba"}}});
        // A total of 26 is enough to give a second page, whatever the number of rows in the
        // answer: the pager goes by the total and not by the one row sent.
        f.answer("/stock_list.php", Json{{"ok", true}, {"data", Json{{"items", items}, {"total", 26}}}});
        ArtikliCijeneScreen screen(f.api, f.stock, f.logger, kManager);
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        QCOMPARE(screen.pagerText(), QString::fromUtf8("Stranica 1 / 2 • Ukupno 26"));
        QVERIFY(!screen.templateList()->cards().first().menu);
        QVERIFY(!screen.templateList()->cards().first().tappable);
        click(screen.nextButton());
        // The page number and the end of the load are waited for in turn, so that the last stock
        // request examined below is the one for page 2.
        QTRY_COMPARE(screen.vm()->page(), 2);
        QTRY_VERIFY(!screen.vm()->loading());
        QCOMPARE(f.to("/stock_list.php").back().params.find("page")->second, std::string("2"));
        // Two requests: turning the page loads the templates again along with the stock.
        QCOMPARE(f.to("/artikli_list.php").size(), size_t(2));
    }

    void profileRoles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("edit");
        QTest::newRow("admin") << "admin" << true;
        QTest::newRow("manager") << "manager" << true;
        // The role is compared with its exact spelling, so a capital letter is enough to lose the
        // right to edit.
        QTest::newRow("Admin") << "Admin" << false;
        QTest::newRow("user") << "user" << false;
    }
    void profileRoles()
    {
        QFETCH(QString, role);
        QFETCH(bool, edit);
        Fixture f;
        // Stored before the screen is built, since the screen takes the role from these
        // preferences.
        f.env.prefs->setString(QStringLiteral("role"), role);
        f.answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json{{"primatelj", "Tesmor"}}}});
        // The title size is not touched in the test; it is here to see that saving sends it back
        // as it was read.
        f.answer("/company/profile_get.php",
                 Json{{"ok", true}, {"data", Json{{"profile", Json{{"name", "Tvrtka"}, {"h_title_size", 15}}}}}});
        f.answer("/company/profile_save.php", Json{{"ok", true}});
        f.answer("/ponude_settings_save.php", Json{{"ok", true}});
        PonudaSettingsScreen screen(f.profileApi, f.store, f.api, *f.env.prefs);
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        QCOMPARE(screen.companyFields()[0]->text(), QStringLiteral("Tvrtka"));
        QCOMPARE(screen.preview()->lines().title, QStringLiteral("Tvrtka"));
        // The payment block is hidden from a role that may not edit, while the company fields and
        // the sliders stay visible and are switched off.
        QCOMPARE(screen.paymentBlock()->isVisible(), edit);
        QCOMPARE(screen.companyFields()[0]->isEnabled(), edit);
        QCOMPARE(screen.sliders()[1]->isEnabled(), edit);
        // A role that may not change the profile sees every control of it off,
        // with the reason, never a button that looks pressable and does nothing.
        QCOMPARE(screen.rightsNote()->isVisible(), !edit);
        QCOMPARE(screen.appBarSave()->active(), edit);
        for (QWidget *host : {screen.saveProfileButton(), screen.saveStyleButton(), screen.uploadButton()}) {
            // Each host wraps the real control, which is taken as the last of its direct children.
            // The list must not be empty for constLast.
            QWidget *control = host->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).constLast();
            QVERIFY(control);
            // The controls are of two kinds that report their state through different methods, so
            // the cast decides which one to ask.
            const bool active = qobject_cast<TesmorPressable *>(control)
                                    ? qobject_cast<TesmorPressable *>(control)->isActive()
                                    : qobject_cast<NeuTapSurface *>(control)->active();
            QCOMPARE(active, edit);
            if (!edit)
                QVERIFY2(control->toolTip().contains(QStringLiteral("administrator i menadžer")),
                         qPrintable(control->toolTip()));
        }
        if (edit) {
            // Typing in the name redraws the preview before any save.
            screen.companyFields()[0]->lineEdit()->selectAll();
            // Typed over the selected old name. Nothing has been saved at this point, so the new
            // title can only come from the form.
            QTest::keyClicks(screen.companyFields()[0]->lineEdit(), QStringLiteral("Nova"));
            QTRY_COMPARE(screen.preview()->lines().title, QStringLiteral("Nova"));
        }
        // Clicked in both cases: for a role without the right the button takes the click and must
        // send nothing.
        click(screen.appBarSave());
        QTRY_VERIFY(allAnswered(*f.client));
        // One press of the button saves both the offer settings and the company profile, each with
        // a single request.
        QCOMPARE(f.to("/ponude_settings_save.php").size(), size_t(edit ? 1 : 0));
        QCOMPARE(f.to("/company/profile_save.php").size(), size_t(edit ? 1 : 0));
        if (edit) {
            QCOMPARE(f.body("/company/profile_save.php")["name"], Json("Nova"));
            QCOMPARE(f.body("/company/profile_save.php")["h_title_size"], Json(15));
            // The recipient was loaded and not changed, and still has to be sent, nested under
            // "settings".
            QCOMPARE(f.body("/ponude_settings_save.php")["settings"]["primatelj"], Json("Tesmor"));
        }
    }

    // A company name pasted longer than the server keeps stops at its limit
    // while typing and says it; an e-mail of two-byte letters past its
    // limit is named by its label before anything is sent, and nothing is.
    void profileFieldsStopAtTheirLimits()
    {
        Fixture f;
        f.env.prefs->setString(QStringLiteral("role"), QStringLiteral("manager"));
        f.answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        f.answer("/company/profile_get.php", Json{{"ok", true}, {"data", Json{{"profile", Json{{"name", "T"}}}}}});
        f.answer("/company/profile_save.php", Json{{"ok", true}});
        f.answer("/ponude_settings_save.php", Json{{"ok", true}});
        PonudaSettingsScreen screen(f.profileApi, f.store, f.api, *f.env.prefs);
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        NeuField *name = screen.companyFields()[0];
        name->lineEdit()->setFocus();
        // The text goes through the real clipboard and the field's own paste. With the old name
        // selected it replaces it, so 600 letters meet the limit of 500 and 100 are reported as
        // left out.
        QApplication::clipboard()->setText(QString(600, u'T'));
        name->lineEdit()->selectAll();
        name->lineEdit()->paste();
        QCOMPARE(name->text().size(), 500);
        QCOMPARE(name->limitText(),
                 QString::fromUtf8("100 znakova nije uneseno u polje „Naziv tvrtke“: najviše 500 znakova."));

        NeuField *email = screen.companyFields()[5];
        QCOMPARE(email->params().label, QStringLiteral("Email"));
        // 210 characters are under 254, but the 200 letters of two bytes bring the text to 410
        // bytes. The field reports this before the save is tried.
        email->setText(QString(200, u'č') + QStringLiteral("@tesmor.hr"));
        const QString refusal = QStringLiteral("Email je predug: najviše 254 znaka.");
        QTRY_COMPARE(email->limitText(), refusal);
        click(screen.appBarSave());
        NeuSnackBar *snack = nullptr;
        // The assignment inside the wait keeps the bar that was found, so the message below is
        // read from the same one.
        QTRY_VERIFY((snack = screen.window()->findChild<NeuSnackBar *>()));
        QCOMPARE(snack->message(), refusal);
        QTRY_VERIFY(allAnswered(*f.client));
        // One field over its limit holds back both saves, the offer settings included, so the two
        // do not end up half stored.
        QVERIFY(f.to("/company/profile_save.php").empty());
        QVERIFY(f.to("/ponude_settings_save.php").empty());
    }

    void profileLayoutAndPreviewViewport()
    {
        Fixture f;
        f.env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
        // Both answers leave the settings out, so the texts checked at the end are the screen's
        // own defaults.
        f.answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        f.answer("/company/profile_get.php", Json{{"ok", true}, {"data", Json{{"profile", Json{{"name", "T"}}}}}});
        PonudaSettingsScreen screen(f.profileApi, f.store, f.api, *f.env.prefs);
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        screen.resize(1400, 900);
        // The change between one and two columns lies somewhere from 1000 to 1400 pixels of width;
        // the test pins the two sides and not the exact point.
        QTRY_VERIFY(screen.twoColumns());
        screen.resize(1000, 900);
        QTRY_VERIFY(!screen.twoColumns());
        QTRY_VERIFY(screen.preview()->viewport().width <= 720);
        // The scale follows from the drawn width: at the full 720 it is 720 / 595, about 1.21.
        QCOMPARE(screen.preview()->viewport().scale, screen.preview()->viewport().width / 595.0);
        // The logo slider follows at once, up to 220.
        screen.sliders()[0]->setValue(2000);
        // The slider value of 2000 stands for a side of 200, and the preview shows it without a
        // save.
        QTRY_COMPARE(screen.preview()->logoSide(), 200);
        QCOMPARE(screen.settingsFields()[0]->text(), QStringLiteral("10"));
        QCOMPARE(screen.settingsFields()[3]->text(), QStringLiteral("00"));
    }

    // The header preview keeps every line on its page at the narrowest and
    // the widest page: a long name is scaled down only so far and then cut
    // with "…", long e-mail and web lines are cut at the page's margin, not
    // run to its edge.
    void headerPreviewKeepsLongLinesOnThePage()
    {
        // The lines are chosen to be too long for the page: the name alone has 164 characters, and
        // the letters used are wide ones. The address, phone and second web line are of ordinary
        // length beside them.
        ponude::catalogue::CompanyForm form;
        form.name = QStringLiteral("Elektromaterijal ") + QString(140, u'Ž') + QStringLiteral(" d.o.o.");
        form.address = QStringLiteral("Ulica 1, Zagreb");
        form.phone = QStringLiteral("+385 1 234 5678");
        form.email = QString(90, u'm') + QStringLiteral("@tesmor-elektromaterijal.hr");
        form.web1 = QStringLiteral("www.") + QString(70, u'w') + QStringLiteral(".hr");
        form.web2 = QStringLiteral("www.tesmor.hr");
        for (int width : {336, 736, 1200}) {
            HeaderPreview preview;
            // The height is asked for after the width, since the preview derives one from the
            // other.
            preview.resize(width, preview.heightForWidth(width));
            preview.setState(form, {}, std::nullopt, false);
            // Rendering the widget is what records the painted texts and the page, so this has to
            // come before either is read.
            preview.grab();
            const QRectF page = preview.pageRect();
            // Without this an empty list would pass the loop below with nothing checked.
            QVERIFY(!preview.paintedTexts().empty());
            for (const HeaderPreview::PaintedText &t : preview.paintedTexts())
                QVERIFY2(t.rect.right() <= page.right() - 5 && t.rect.left() >= page.left(),
                         qPrintable(QStringLiteral("%1 px: \"%2\" drawn to %3, page ends at %4")
                                        .arg(width).arg(t.text.left(30)).arg(t.rect.right()).arg(page.right())));
            // The title is the first text painted. It may shrink to 0.6 of its size; what still
            // does not fit is cut and ends in the ellipsis, so its beginning stays readable.
            const HeaderPreview::PaintedText &title = preview.paintedTexts().front();
            QVERIFY2(title.scale >= 0.6, qPrintable(QString::number(title.scale)));
            QVERIFY(title.text.endsWith(QChar(0x2026)));
            QVERIFY(title.text.startsWith(QStringLiteral("Elektromaterijal")));
            // The e-mail line is found by its label and first letters, because its position among
            // the painted texts is not fixed here.
            bool emailCut = false;
            for (const HeaderPreview::PaintedText &t : preview.paintedTexts())
                emailCut = emailCut || (t.text.startsWith(QStringLiteral("e-mail: mmm")) && t.text.endsWith(QChar(0x2026)));
            QVERIFY(emailCut);
        }
    }

    // A logo is drawn turned as its EXIF data says, and a picture too small
    // to be a logo (a 1 × 1 placeholder) is no logo, in the preview, the
    // logo box and the documents alike; choosing one is refused and said.
    void logosAreTurnedAndTinyOnesAreNone()
    {
        const QByteArray turned = turnedJpegOf({120, 40});
        // QImage::fromData does not apply the EXIF orientation, so this shows the picture as
        // stored. The two decoders below have to swap width and height.
        QCOMPARE(QImage::fromData(turned).size(), QSize(120, 40)); // as stored, unturned
        QCOMPARE(pdf::logoPicture(turned).size(), QSize(40, 120));
        QCOMPARE(pdf::decodeLogo(turned).size(), QSize(40, 120));
        QImage dot(1, 1, QImage::Format_RGB32);
        dot.fill(Qt::red);
        QByteArray tiny;
        QBuffer buffer(&tiny);
        // The buffer writes into the byte array and must be open before the image is saved to it.
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(dot.save(&buffer, "PNG"));
        QVERIFY(pdf::logoPicture(tiny).isNull());
        QVERIFY(pdf::decodeLogo(tiny).isNull());
        // Starts as none, so the value compared below must have been set by the call.
        pdf::PictureProblem problem = pdf::PictureProblem::none;
        QVERIFY(!pdf::logoForDocuments(tiny, &problem));
        QCOMPARE(problem, pdf::PictureProblem::tooSmall);

        HeaderPreview preview;
        preview.resize(736, preview.heightForWidth(736));
        ponude::catalogue::CompanyForm form;
        form.name = QStringLiteral("Tesmor d.o.o.");
        preview.setState(form, {}, tiny, false);
        preview.grab();
        QVERIFY(!preview.hasLogo());
        QVERIFY(preview.paintedLogo().isEmpty());
        // The same preview goes on to a usable logo, so the refusal of the first picture must not
        // stick. The upright picture is three times as tall as wide, which leaves room for
        // rounding in the check for more than twice.
        preview.setState(form, {}, turned, false);
        preview.grab();
        QVERIFY(preview.hasLogo());
        // Upright: taller than wide, inside the logo's square.
        QVERIFY(preview.paintedLogo().height() > 2 * preview.paintedLogo().width());
    }

    // Choosing a 1 × 1 picture as the logo is refused beside the logo and
    // nothing is uploaded.
    void aTinyLogoIsRefused()
    {
        Fixture f;
        // A role that may edit, as the upload button is off for the others and the click would do
        // nothing.
        f.env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
        f.answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        f.answer("/company/profile_get.php", Json{{"ok", true}, {"data", Json{{"profile", Json{{"name", "T"}}}}}});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pixel.png"));
        QImage dot(1, 1, QImage::Format_RGB32);
        dot.fill(Qt::red);
        QVERIFY(dot.save(path, "PNG"));
        PonudaSettingsScreen screen(f.profileApi, f.store, f.api, *f.env.prefs);
        // Takes the place of the file dialog, which a test could not answer, and returns the
        // picture written above.
        screen.setLogoChooser([path](QWidget *) { return path; });
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        QTRY_VERIFY(viewSettled(&screen));
        // The upload button is a host around the real control, so the click goes to the action
        // inside it.
        click(screen.uploadButton()->findChild<NeuIconAction *>());
        QTRY_VERIFY(screen.logoRefusalText()->isVisible());
        QVERIFY(screen.logoRefusalText()->text().startsWith(QStringLiteral("Odabrana slika je premala za logo")));
        // Checked after the refusal is shown: the picture is judged on this side and does not
        // reach the server.
        QVERIFY(f.to("/company/logo_upload.php").empty());
        QVERIFY(!screen.vm()->logo());
    }

    // A logo the server refuses for its size: the row beside the logo says
    // why (the limit in MB) and keeps saying it; the logo shown stays the
    // stored one.
    void refusedLogoIsSaidBesideTheLogo()
    {
        Fixture f;
        f.env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
        f.answer("/ponude_settings_all.php", Json{{"ok", true}, {"data", Json::object()}});
        f.answer("/company/profile_get.php", Json{{"ok", true}, {"data", Json{{"profile", Json{{"name", "T"}}}}}});
        // The server gives its limit as "2M" beside an English text. The message expected below
        // says 2 MB in Croatian and does not repeat the server's words.
        f.answer("/company/logo_upload.php", Json{{"ok", false}, {"error", "Datoteka prelazi upload_max_filesize"},
                                                  {"upload_error_code", 1}, {"php_upload_max_filesize", "2M"}},
                 413);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logo.png"));
        // Large enough to pass the size check that refuses the 1 × 1 picture, so this one does get
        // sent.
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        QVERIFY(logo.save(path, "PNG"));
        PonudaSettingsScreen screen(f.profileApi, f.store, f.api, *f.env.prefs);
        screen.setLogoChooser([path](QWidget *) { return path; });
        show(&screen);
        QTRY_VERIFY(!screen.vm()->loading());
        // The row starts hidden, so its appearance later is due to the refused upload.
        QVERIFY(!screen.logoRefusalText()->isVisible());
        QTRY_VERIFY(viewSettled(&screen));
        click(screen.uploadButton()->findChild<NeuIconAction *>());
        QTRY_VERIFY(allAnswered(*f.client));
        QCOMPARE(f.to("/company/logo_upload.php").size(), size_t(1));
        QTRY_VERIFY(screen.logoRefusalText()->isVisible());
        QCOMPARE(screen.logoRefusalText()->text(),
                 QString::fromUtf8("Greška pri uploadu loga: Datoteka je prevelika: poslužitelj prima najviše 2 MB."));
        // No logo was stored, and the refused picture must not be kept as if it were one.
        QVERIFY(!screen.vm()->logo());
    }

    void closedScreenIgnoresLateAnswers()
    {
        Fixture f;
        // Lets the test hold the answer back and decide when it goes out, which the fixture's
        // usual answers cannot do; that is why the handler is set on the server directly.
        const Latch listHeld = f.server.latch();
        f.server.get("/public/kupci_list.php", [listHeld](const httplib::Request &, httplib::Response &res) {
            listHeld.wait();
            TestServer::json(res, kupci());
        });
        // Made on the heap because it has to be destroyed in the middle of the test. The QPointer
        // turns null on deletion, which the check after it confirms.
        QPointer<KupciScreen> screen = new KupciScreen(f.api, f.logger, kManager);
        show(screen);
        // Waits until the request has reached the handler, so the screen is deleted while an
        // answer is really outstanding and not before it was asked for.
        QTRY_COMPARE(listHeld.held(), 1);
        delete screen;
        QVERIFY(!screen);
        // The list arrives after the screen is gone and is handled without
        // touching it (a use of the freed screen would crash here).
        listHeld.open();
        QTRY_VERIFY(allAnswered(*f.client));
        // The held request was answered after all, and the total of one shows that the late answer
        // started no further load.
        QCOMPARE(listHeld.passed(), 1);
        QCOMPARE(f.to("/kupci_list.php").size(), size_t(1));
    }
};

// The tests show real widgets, so they need the full application object and a platform that can
// expose windows.
QTEST_MAIN(TstCatalogueScreens)
#include "tst_catalogue_screens.moc"
