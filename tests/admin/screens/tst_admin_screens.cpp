// The administration screens as a user meets them: the users' rights per
// row, the versions' restriction overlay and its way back, the log's pager,
// and the dashboard's recent list, sections and failed statistics.
#include "admin/screens/dashboard_tab.h"
#include "admin/screens/logs_tab.h"
#include "admin/screens/users_tab.h"
#include "admin/screens/version_admin_screen.h"
#include "admin/vm/logs_vm.h"
#include "admin/vm/users_vm.h"
#include "admin/vm/versions_vm.h"
#include "admin/widgets/sign_in_chart.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/tesmor_empty_state.h"
#include "db/app_info_service.h"
#include "db/user_activity_logger.h"
#include "db/user_service.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QUrlQuery>
#include <atomic>

namespace {

// Presses the middle of a widget as a user would. The widget must exist and be visible before the
// press, and the queued events run after it, so what the press causes at once is done by the
// caller's next line. Anything that waits on a server answer still needs a QTRY check.
void click(QWidget *w)
{
    QVERIFY(w && w->isVisible());
    userClickCentre(w, QRectF(QPointF(0, 0), QSizeF(w->size())));
    QCoreApplication::processEvents();
}

// A stub server with the client and services the screens are built from, signed in under the given
// role and id. Members are destroyed in reverse order, so the services go before the client they
// were built from, and the client before the server. A test that needs another answer adds its own
// route, or sets one of the two atomics, before the screen asks.
struct Backend
{
    TestServer server;
    TestEnv env;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<UserService> users;
    std::unique_ptr<AppInfoService> versions;
    std::unique_ptr<UserActivityLogger> logger;
    // Atomic because the request handlers read these on the server's threads while a test may set
    // them on its own.
    std::atomic<int> statsStatus{200};
    // With rows served 50 at a time, 101 makes three pages, so the page at offset 50 has a
    // neighbour on both sides.
    std::atomic<int> logTotal{101};

    Backend(const QString &role, qint64 id)
    {
        // The role and the id go into the preferences before a screen exists, since the screens
        // are handed these preferences to learn who is looking at them.
        env.prefs->setString("role", role);
        env.prefs->setInt("user_id", id);
        server.post("/public/logs/create.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        server.get("/public/users/list.php", [](const httplib::Request &, httplib::Response &res) {
            // The three rows cover the cases of the users table: an administrator with a creation
            // time, a manager without one, and a plain user whose name is empty. Ids and roles
            // matter too: signed in as manager 2, the rows are a forbidden one, the viewer's own
            // and an ordinary one.
            TestServer::json(res, Json::parse(R"({"ok":true,"data":{"rows":[ {"id":1,"username":"admin","ime_prezime":"Ana Admin","role":"admin","created_at":"2026-01-02 08:00:00"}, {"id":2,"username":"manager","ime_prezime":"Marko","role":"manager"}, {"id":3,"username":"iva","ime_prezime":"","role":"user"}]}})"));
        });
        server.get("/public/versions/list.php", [](const httplib::Request &, httplib::Response &res) {
            // The middle entry has no id and must not become a tile, so these three entries give
            // two tiles.
            TestServer::json(res, Json::parse(R"({"ok":true,"data":{"rows":[ {"id":7,"version":"1.0.0","release_notes":"Novo","link":"https://x.example/a.exe"}, {"version":"bez id"},{"id":5,"version":"0.9.0"}]}})"));
        });
        server.get("/public/logs/list.php", [this](const httplib::Request &, httplib::Response &res) {
            Json rows = Json::array();
            for (int i = 0; i < 50; ++i)
                rows.push_back(Json{{"ime_prezime", i % 2 ? "Ana" : ""}, {"action", "login"}, {"action_type", "access"},
                                    {"module", "Prijava"}, {"timestamp", "2026-01-05 10:00:00"}});
            TestServer::json(res, Json{{"ok", true}, {"data", {{"rows", rows}, {"total", logTotal.load()}}}});
        });
        // Any status but 200 turns the answer into a refusal carrying that status, so one field
        // switches the dashboard to its failure path.
        server.get("/public/logs/stats.php", [this](const httplib::Request &, httplib::Response &res) {
            if (statsStatus != 200)
                return TestServer::json(res, Json{{"ok", false}, {"error", "Baza nedostupna"}}, statsStatus);
            // "ponuda" has two users with counts and "povrat" one user with 0, so the dashboard
            // must draw one filled bar and one empty track. Of the seven days only 1 and 7 are
            // given, and day 7 holds the 5 that the chart's tooltip is checked for.
            TestServer::json(res, Json::parse(R"({"ok":true,"data":{"users":3,"logins":40,"logouts":12, "logins_day7":5,"logins_day1":2,"most_used_module":"Ponude","most_active_user":"Ana", "most_docs_by_type_segmented":{"ponuda":{"Ana":2,"Marko":1},"povrat":{"Iva":0}}}})"));
        });
        // Eight sign-ins dated 2026-01-01 to 2026-01-08, more than the five the dashboard lists.
        // The dates carry no time, so the shown text must have none either.
        server.get("/public/logs/recent_logins.php", [](const httplib::Request &, httplib::Response &res) {
            Json rows = Json::array();
            for (int i = 0; i < 8; ++i)
                rows.push_back(Json{{"timestamp", "2026-01-0" + std::to_string(i + 1)}, {"user", "U" + std::to_string(i)},
                                    {"type", "login"}});
            // The first row loses its user, so the name shown in its place is seen at the top of
            // the list.
            rows[0].erase("user");
            TestServer::json(res, Json{{"ok", true}, {"data", {{"rows", rows}}}});
        });
        // The client comes first, because the services below are constructed from *api.
        api = env.client(server.baseUrl());
        users = std::make_unique<UserService>(*api);
        versions = std::make_unique<AppInfoService>(*api);
        logger = std::make_unique<UserActivityLogger>(*api, *env.prefs);
    }
};

// The users screen shown, loaded, with its "Dodaj korisnika" dialog open.
void openAddUser(UsersTab &tab)
{
    tab.resize(1200, 800);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // Three rows mean that the stub's list has arrived. The button is waited for as well, since it
    // may still be disabled at that moment.
    QTRY_COMPARE(tab.table()->model()->rowCount(), 3);
    QWidget *add = tab.findChild<QWidget *>(QStringLiteral("usersAdd"));
    QTRY_VERIFY(add && add->isEnabled());
    click(add);
    // The dialog is looked for from the window and not inside the tab's own layout. Finding its
    // first field is the sign that it has been built, so callers may look up the other fields
    // straight away.
    QTRY_VERIFY(tab.window()->findChild<NeuField *>(QStringLiteral("dialogUsername")));
}

// The tooltips of the action cell of a table row.
QStringList actionsOf(QTableView *table, int row)
{
    // Column 5 holds the buttons as an index widget, not as model data, so the model alone can't
    // tell which actions a row offers. A row without such a widget gives an empty list.
    QWidget *cell = table->indexWidget(table->model()->index(row, 5));
    QStringList out;
    if (!cell)
        return out;
    // Each entry reads "objectName:tooltip", for example "userLock:Nemaš ovlasti za uređivanje".
    // The callers compare whole lists, so an extra, missing or reordered button fails the test.
    for (NeuIconBox *b : cell->findChildren<NeuIconBox *>())
        out << b->objectName() + QLatin1Char(':') + b->toolTip();
    return out;
}

} // namespace

// Each test makes its Backend before the screen. Locals are destroyed in reverse, so the screen
// goes first, while the services it refers to are still alive. What depends on an answer is waited
// for with QTRY; plain checks follow once the state is known.
class TstAdminScreens : public QObject
{
    Q_OBJECT
private slots:
    // The viewer is manager 2. Row 0 is an administrator, so there is a lock alone; row 1 is the
    // viewer's own account, which can be edited but not deleted; row 2 is a plain user, with both
    // actions open.
    void usersRowsFollowTheRights()
    {
        Backend b("manager", 2);
        UsersTab tab(*b.users, *b.env.prefs, *b.logger);
        tab.resize(1200, 800);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_COMPARE(tab.table()->model()->rowCount(), 3);
        QTRY_VERIFY(tab.table()->isVisible());
        QCOMPARE(actionsOf(tab.table(), 0), QStringList({"userLock:Nemaš ovlasti za uređivanje"}));
        QCOMPARE(actionsOf(tab.table(), 1),
                 QStringList({"userEdit:Uredi korisnika", "userLock:Ne možeš obrisati vlastiti račun"}));
        QCOMPARE(actionsOf(tab.table(), 2), QStringList({"userEdit:Uredi korisnika", "userDelete:Obriši korisnika"}));
        const auto *model = tab.table()->model();
        QCOMPARE(model->index(2, 2).data().toString(), QStringLiteral("Nepoznato"));
        QCOMPARE(model->index(1, 4).data().toString(), QStringLiteral("-"));
        QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("02.01.2026. 08:00"));
        QCOMPARE(model->index(1, 3).data().toString(), QStringLiteral("Menadžer"));
        saveTestShot(&tab, QStringLiteral("admin_users_manager"));

        // Trimmed and without regard to case this is "adm", which is found in the administrator's
        // row and in neither of the others.
        tab.vm()->setSearchText(" ADM ");
        QTRY_COMPARE(tab.table()->model()->rowCount(), 1);
        tab.vm()->setSearchText("nema takvog");
        // With no match the table is hidden and a note takes its place, so the row count alone
        // would not show what the user sees.
        QTRY_VERIFY(!tab.table()->isVisible());
        QVERIFY(tab.findChild<DsText *>("adminNote"));
        QCOMPARE(tab.findChild<DsText *>("adminNote")->text(), QStringLiteral("Nema rezultata za pretragu."));
    }

    // The add-user dialog's password field is one of its form fields: as
    // wide as the name above it, labelled, hidden until the eye shows it,
    // and what is typed there is what is sent.
    void addUserPasswordIsAFormField()
    {
        Backend b("admin", 1);
        // The handler stores the password before it raises this flag, and the test reads the
        // password after it has seen the flag. Keep that order, or the text could be read while
        // the server's thread is still writing it.
        std::atomic<bool> created{false};
        std::string sentPassword;
        b.server.post("/public/users/create.php", [&](const httplib::Request &req, httplib::Response &res) {
            sentPassword = Json::parse(req.body).value("password", std::string());
            created = true;
            TestServer::json(res, Json{{"ok", true}});
        });
        UsersTab tab(*b.users, *b.env.prefs, *b.logger);
        tab.resize(1200, 800);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_COMPARE(tab.table()->model()->rowCount(), 3);
        NeuPrimaryButton *add = nullptr;
        // Found by its label, the text a user would look for.
        for (NeuPrimaryButton *button : tab.findChildren<NeuPrimaryButton *>())
            if (button->params().label == QStringLiteral("Dodaj korisnika"))
                add = button;
        QVERIFY(add);
        QTRY_VERIFY(add->isActive());
        click(add);
        QWidget *host = tab.window();
        NeuField *password = nullptr, *username = nullptr;
        QTRY_VERIFY((password = host->findChild<NeuField *>(QStringLiteral("dialogPassword"))));
        QTRY_VERIFY((username = host->findChild<NeuField *>(QStringLiteral("dialogUsername"))));
        // Widths are compared and the eye is pressed once the view has settled, so that neither
        // meets a dialog still on the move.
        QTRY_VERIFY(viewSettled(host));
        QCOMPARE(password->params().label, QStringLiteral("Lozinka"));
        QVERIFY(password->params().showLabel);
        QCOMPARE(password->width(), username->width());
        QCOMPARE(password->lineEdit()->echoMode(), QLineEdit::Password);
        auto *eye = host->findChild<QWidget *>(QStringLiteral("dialogPasswordEye"));
        QVERIFY(eye);
        click(eye);
        QCOMPARE(password->lineEdit()->echoMode(), QLineEdit::Normal);

        username->setText(QStringLiteral("novi"));
        host->findChild<NeuField *>(QStringLiteral("dialogName"))->setText(QStringLiteral("Novi Korisnik"));
        password->setText(QStringLiteral("Tajna-123"));
        click(host->findChild<QWidget *>(QStringLiteral("formConfirm")));
        QTRY_VERIFY(created.load());
        QCOMPARE(sentPassword, std::string("Tajna-123"));
    }

    // A refused new user, before anything is sent or by the server, leaves
    // the dialog open with what was typed and the reason in it, and the
    // keyboard on the field to put right ("Dodaj" pressed from the keyboard);
    // once the server takes the user, the dialog closes.
    void refusedUserKeepsTheDialog_data()
    {
        // "focused" is the object name of the field that must hold the keyboard after the refusal:
        // the password when it is missing, the username when the server says it is taken.
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("serverRefuses");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("focused");
        // Refused before sending, so the server's create counter must stay at 0. The second row
        // does reach the server and shows its text after "Greška: ".
        QTest::newRow("no password") << QString() << false << QStringLiteral("Lozinka je obavezna!")
                                     << QStringLiteral("dialogPassword");
        QTest::newRow("name taken") << QStringLiteral("Tajna-123") << true
                                    << QString::fromUtf8("Greška: Korisničko ime već postoji: „admin“")
                                    << QStringLiteral("dialogUsername");
    }
    void refusedUserKeepsTheDialog()
    {
        QFETCH(QString, password);
        QFETCH(bool, serverRefuses);
        QFETCH(QString, shown);
        QFETCH(QString, focused);
        Backend b("admin", 1);
        // Switched off halfway through the test, so the same open dialog meets first a refusal and
        // then a success.
        std::atomic<bool> refuse{serverRefuses};
        std::atomic<int> creates{0};
        b.server.post("/public/users/create.php", [&](const httplib::Request &, httplib::Response &res) {
            ++creates;
            // As the server refuses a name another user holds as names compare.
            if (refuse)
                TestServer::json(res,
                                 Json{{"ok", false},
                                      {"data", nullptr},
                                      {"code", "USERNAME_TAKEN"},
                                      {"error", "Korisničko ime već postoji: „admin“"}},
                                 409);
            else
                TestServer::json(res, Json{{"ok", true}});
        });
        UsersTab tab(*b.users, *b.env.prefs, *b.logger);
        openAddUser(tab);
        QWidget *host = tab.window();
        NeuField *username = host->findChild<NeuField *>(QStringLiteral("dialogUsername"));
        QVERIFY(username);
        auto *name = host->findChild<NeuField *>(QStringLiteral("dialogName"));
        auto *pass = host->findChild<NeuField *>(QStringLiteral("dialogPassword"));
        // The dotted capital İ makes this differ from the "admin" in the server's error, so a
        // field refilled or folded to another case would show up in the comparison further down.
        username->setText(QString::fromUtf8("ADMİN"));
        name->setText(QStringLiteral("Novi Korisnik"));
        pass->setText(password);
        // A QPointer turns null if the overlay is deleted on closing, so the later checks accept
        // either a finished layer or one that is gone.
        QPointer<NeuModalOverlay> layer = NeuModalOverlay::topmost(host);
        QVERIFY(layer);
        QWidget *confirm = host->findChild<QWidget *>(QStringLiteral("formConfirm"));
        // The keyboard starts on the button, so finding it on a field afterwards shows that the
        // refusal moved it there.
        confirm->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(confirm->hasFocus());
        userKey(confirm, Qt::Key_Space);
        auto *error = host->findChild<DsText *>(QStringLiteral("formDialogError"));
        QVERIFY(error);
        // A hidden label counts as empty text, so the message must be both set and visible.
        QTRY_COMPARE(error->isVisible() ? error->text() : QString(), shown);
        // The focus sits on the field's inner editor, not on the NeuField. On failure the message
        // names the widget that holds it instead.
        QTRY_VERIFY2(host->findChild<NeuField *>(focused)->editor()->hasFocus(),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()));
        QVERIFY(layer && !layer->isFinished());
        QCOMPARE(username->text(), QString::fromUtf8("ADMİN"));
        QCOMPARE(name->text(), QStringLiteral("Novi Korisnik"));
        QCOMPARE(pass->text(), password);
        // One request if the server refused, none if the form did so itself.
        QCOMPARE(creates.load(), serverRefuses ? 1 : 0);

        refuse = false;
        // Needed for the row that began without a password; the other row gets the same text
        // again.
        pass->setText(QStringLiteral("Tajna-123"));
        click(host->findChild<QWidget *>(QStringLiteral("formConfirm")));
        QTRY_VERIFY(!layer || layer->isFinished());
        // One more request than before in both rows: 1 + 1 or 0 + 1.
        QCOMPARE(creates.load(), serverRefuses ? 2 : 1);
    }

    // A name a deleted user holds: the screen says so and offers that user
    // back; yes brings them back with what was typed, and the form closes.
    void deletedUserIsOfferedBack()
    {
        Backend b("admin", 1);
        std::atomic<int> restores{0};
        std::string restored;
        // The refusal carries the id of the deleted user, 7, which the restore request has to send
        // back.
        b.server.post("/public/users/create.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res,
                             Json{{"ok", false}, {"code", "USER_DELETED"}, {"data", {{"deleted_user_id", 7}}},
                                  {"error", "Korisnik \"stari\" je ranije obrisan."}},
                             409);
        });
        b.server.post("/public/users/restore.php", [&](const httplib::Request &req, httplib::Response &res) {
            // The body is kept before the counter goes up, and the test reads it after the counter
            // has reached 1, so the text is complete by then.
            restored = req.body;
            ++restores;
            TestServer::json(res, Json{{"ok", true}, {"data", {{"id", 7}}}});
        });
        UsersTab tab(*b.users, *b.env.prefs, *b.logger);
        openAddUser(tab);
        QWidget *host = tab.window();
        NeuField *username = host->findChild<NeuField *>(QStringLiteral("dialogUsername"));
        QVERIFY(username);
        // Remembered before confirming, so that the question can be told from the form when it
        // opens on top of it.
        QPointer<NeuModalOverlay> form = NeuModalOverlay::topmost(host);
        username->setText(QStringLiteral("stari"));
        host->findChild<NeuField *>(QStringLiteral("dialogName"))->setText(QStringLiteral("Stari Novi"));
        host->findChild<NeuField *>(QStringLiteral("dialogPassword"))->setText(QStringLiteral("Tajna-123"));
        click(host->findChild<QWidget *>(QStringLiteral("formConfirm")));
        NeuModalOverlay *question = nullptr;
        QTRY_VERIFY((question = NeuModalOverlay::topmost(host)) && question != form);
        auto *dialog = qobject_cast<NeuDialog *>(question->card());
        QVERIFY(dialog);
        QVERIFY(question->findChildren<DsText *>().size() > 0);
        NeuPrimaryButton *yes = nullptr;
        for (NeuPrimaryButton *p : question->findChildren<NeuPrimaryButton *>())
            if (p->params().label == QStringLiteral("Vrati korisnika"))
                yes = p;
        QVERIFY(yes);
        // The button exists before the question has come to rest, and a press aimed at a moving
        // button could miss.
        QTRY_VERIFY(viewSettled(host));
        click(yes);
        QTRY_COMPARE(restores.load(), 1);
        const Json body = Json::parse(restored);
        // The id comes from the server's refusal, the name and password from the form. The test
        // doesn't touch the role, so "user" is what the form starts with.
        QCOMPARE(body["id"], Json(7));
        QCOMPARE(body["ime_prezime"], Json("Stari Novi"));
        QCOMPARE(body["password"], Json("Tajna-123"));
        QCOMPARE(body["role"], Json("user"));
        QTRY_VERIFY(!form || form->isFinished());
    }

    // A manager may look at the versions but not change them: no edit buttons, an overlay over the
    // whole screen, and "Natrag" as the way out, which calls the callback once.
    void versionsOverlayForAManager()
    {
        Backend b("manager", 2);
        int back = 0;
        VersionAdminScreen screen(*b.versions, *b.env.prefs, *b.logger, {}, [&back] { ++back; },
                                  [](const QString &, const QString &) { return QString(); });
        screen.resize(1300, 860);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(!screen.vm()->loading());
        QTRY_COMPARE(screen.findChildren<QWidget *>("versionTile").size(), 2); // the one without an id is left out
        QVERIFY(screen.findChildren<NeuIconBox *>("versionEdit").isEmpty());
        QVERIFY(screen.restrictedOverlay()->isVisible());
        // Compared with the full rectangle of the screen, since a smaller overlay would leave some
        // controls within reach.
        QCOMPARE(screen.restrictedOverlay()->geometry(), screen.rect());
        saveTestShot(&screen, QStringLiteral("admin_versions_manager"));
        // "Natrag" shows its whole face, not cut by the card around it.
        auto *backButton = screen.findChild<NeuPrimaryButton *>("versionsBack");
        QVERIFY(backButton);
        QCOMPARE(backButton->size().height(), backButton->sizeHint().height());
        QVERIFY(backButton->width() >= backButton->sizeHint().width());
        // The overlay takes the presses meant for what lies under it.
        QTRY_VERIFY(screen.findChild<NeuPrimaryButton *>("versionsAdd"));
        userClickCentre(screen.findChild<NeuPrimaryButton *>("versionsAdd"),
                        QRectF(QPointF(0, 0), QSizeF(screen.findChild<NeuPrimaryButton *>("versionsAdd")->size())));
        click(screen.findChild<NeuPrimaryButton *>("versionsBack"));
        QCOMPARE(back, 1);
        // The list of requests is read once all are answered, so one set off by the press on the
        // covered button would be in it. Reads and the activity log's own posts are allowed;
        // anything else means that the press got through.
        QTRY_VERIFY(allAnswered(*b.api));
        for (const RecordedRequest &r : b.server.requests())
            QVERIFY2(r.method == "GET" || r.path == "/public/logs/create.php", r.path.c_str());
    }

    // The counterpart for an administrator: both valid versions have an edit button and the
    // overlay stays hidden.
    void versionsForAnAdministrator()
    {
        Backend b("admin", 1);
        VersionAdminScreen screen(*b.versions, *b.env.prefs, *b.logger, {}, {},
                                  [](const QString &, const QString &) { return QString(); });
        screen.resize(1300, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(screen.findChildren<NeuIconBox *>("versionEdit").size(), 2);
        QVERIFY(!screen.restrictedOverlay()->isVisible());
        // A blank version sends nothing.
        QTRY_VERIFY(screen.findChild<NeuPrimaryButton *>("versionsAdd")
                    && screen.findChild<NeuPrimaryButton *>("versionsAdd")->isVisible());
        click(screen.findChild<NeuPrimaryButton *>("versionsAdd"));
        QTRY_VERIFY(allAnswered(*b.api));
        for (const RecordedRequest &r : b.server.requests())
            QVERIFY(r.path != "/public/versions/create.php");
        saveTestShot(&screen, QStringLiteral("admin_versions_admin"));
    }

    // Goes from offset 0 to 50 and back, and checks both the view model and the offset that really
    // reached the server.
    void logsPagerMovesByFifty()
    {
        Backend b("admin", 1);
        LogsTab tab(*b.users, std::make_unique<ManualOneShotTimer>());
        tab.resize(1300, 860);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_COMPARE(tab.table()->model()->rowCount(), 50);
        QCOMPARE(tab.table()->model()->index(0, 0).data().toString(), QStringLiteral("Nepoznat korisnik"));
        QCOMPARE(tab.table()->model()->index(0, 4).data().toString(), QStringLiteral("Prijava"));
        QTRY_VERIFY(tab.findChild<NeuSoftButton *>("logsNext") && tab.findChild<NeuSoftButton *>("logsNext")->isVisible());
        saveTestShot(&tab, QStringLiteral("admin_logs"));
        click(tab.findChild<NeuSoftButton *>("logsNext"));
        QTRY_COMPARE(tab.vm()->offset(), qint64(50));
        QTRY_VERIFY(allAnswered(*b.api));
        // The part after '?' in the last request's target is its query. Waiting for the answers
        // first makes sure that the last request is the one for the new page.
        QCOMPARE(QUrlQuery(QString::fromStdString(b.server.lastRequest().target).section('?', 1)).queryItemValue("offset"),
                 QStringLiteral("50"));
        // The button must be visible and loading must be over before the press, so that it acts on
        // the page now shown.
        QTRY_VERIFY(tab.findChild<NeuSoftButton *>("logsPrevious")
                    && tab.findChild<NeuSoftButton *>("logsPrevious")->isVisible() && !tab.vm()->loading());
        click(tab.findChild<NeuSoftButton *>("logsPrevious"));
        QTRY_COMPARE(tab.vm()->offset(), qint64(0));
        QTRY_VERIFY(allAnswered(*b.api));
        // The first page sends offset 0 in so many words instead of leaving it out.
        QCOMPARE(QUrlQuery(QString::fromStdString(b.server.lastRequest().target).section('?', 1)).queryItemValue("offset"),
                 QStringLiteral("0"));
    }

    // The date is passed in as a function, so the weekday labels don't depend on the day the test
    // runs.
    void dashboardShowsItsSections()
    {
        Backend b("admin", 1);
        DashboardTab tab(*b.users, *b.logger, [] { return QDate(2026, 12, 14); });
        tab.resize(1300, 1400);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // The stub sends eight sign-ins and five are shown, beginning with the first as sent.
        QTRY_COMPARE(tab.findChildren<DsText *>("recentUser").size(), 5);
        QCOMPARE(tab.findChildren<DsText *>("recentUser").at(0)->text(), QStringLiteral("Nepoznato"));
        QCOMPARE(tab.findChildren<DsText *>("recentTime").at(0)->text(), QStringLiteral("01.01.2026."));
        auto *chart = tab.findChild<SignInChart *>();
        QVERIFY(chart);
        // 2026-12-14 is a Monday and the chart ends on the current day, so the last label is
        // "Pon".
        QCOMPARE(chart->dayLabels().last(), QStringLiteral("Pon"));
        // Days count from 0 here, so 6 is the seventh day, which the stub gives as 5 sign-ins.
        QCOMPARE(chart->tooltipFor(6).at(1).at(0).text, QStringLiteral("5 prijava"));
        const auto bars = tab.findChildren<DocumentBar *>();
        QCOMPARE(bars.size(), 2);
        QCOMPARE(bars[0]->segments().size(), 2);
        QVERIFY(bars[1]->segments().isEmpty()); // all zero: the empty track
        QVERIFY(tab.findChildren<QWidget *>("kpiCard").size() == 5);
        saveTestShot(&tab, QStringLiteral("admin_dashboard"));
    }

    void dashboardSaysWhenStatisticsFail()
    {
        Backend b("admin", 1);
        // Set before the tab is made, so its first request for the statistics already fails.
        b.statsStatus = 500;
        DashboardTab tab(*b.users, *b.logger);
        tab.resize(900, 700);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_VERIFY(tab.findChild<TesmorEmptyState *>("statsUnavailable"));
        QTRY_VERIFY(tab.findChild<TesmorEmptyState *>("statsUnavailable")->isVisible());
    }
};

// QTEST_MAIN sets up the application object that widgets need. The .moc line below is required
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstAdminScreens)
#include "tst_admin_screens.moc"
