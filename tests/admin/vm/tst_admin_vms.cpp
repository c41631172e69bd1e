/*
 * Drives the users, versions, logs and dashboard view models against a local HTTP server and
 * checks both sides of them: the requests they send and the messages, rows and forms they leave
 * behind. Each test builds its own Fixture, whose services share one ApiClient, sets the canned
 * answers, then constructs a view model and starts it. Messages for the user land in Snacks, while
 * requests are read back from the server's record. Work that a test does not await, such as audit
 * writes, may still be under way, so the tests wait for allAnswered before judging the audit or
 * the absence of a request.
 */
#include "admin/vm/admin_ui.h"
#include "admin/vm/dashboard_vm.h"
#include "admin/vm/logs_vm.h"
#include "admin/vm/users_vm.h"
#include "admin/vm/versions_vm.h"
#include "db/app_info_service.h"
#include "db/user_activity_logger.h"
#include "db/user_service.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"

#include <QTemporaryFile>
#include <atomic>
#include <QTest>
#include <QUrlQuery>

namespace {

// Keeps messages in the order shown and marks errors with "E:", so comparing one list checks text,
// order and severity together.
struct Snacks : AdminUi
{
    QStringList texts;
    void showSnack(const QString &message, bool error) override
    {
        // The parentheses matter: + binds tighter than ?:, so without them an error would be
        // stored as a bare "E:" with its message lost.
        texts << (error ? QStringLiteral("E:") : QString()) + message;
    }
};

// Callers leave out the "/public" prefix. The match is on the path alone, so an upload is found
// even though its target also carries a query. Results keep the order in which the server recorded
// them.
std::vector<RecordedRequest> requestsTo(const TestServer &server, const std::string &path)
{
    std::vector<RecordedRequest> out;
    for (const RecordedRequest &r : server.requests())
        if (r.path == "/public" + path)
            out.push_back(r);
    return out;
}

QUrlQuery queryOf(const RecordedRequest &r)
{
    const auto q = r.target.find('?');
    // Without the npos check, npos + 1 would wrap to 0 and the whole target would be parsed as a
    // query. A target with no '?' gives an empty query, so hasQueryItem is false for every key.
    return QUrlQuery(q == std::string::npos ? QString() : QString::fromStdString(r.target.substr(q + 1)));
}

// The rows differ only in the name. All are "login" entries of type "access", which is why a
// filter on another action or type leaves none of them shown.
Json logRows(const QStringList &names)
{
    Json rows = Json::array();
    for (const QString &n : names)
        rows.push_back(Json{{"ime_prezime", n.toStdString()}, {"action", "login"}, {"action_type", "access"},
                            {"timestamp", "2026-01-05 10:00:00"}});
    return rows;
}

// Members are initialised in declaration order, so server and env must stand before api, which
// needs the base URL, and api before the services built on it.
struct Fixture
{
    TestServer server;
    TestEnv env;
    std::unique_ptr<ApiClient> api = env.client(server.baseUrl());
    UserService users{*api};
    AppInfoService versions{*api};
    UserActivityLogger logger{*api, *env.prefs};
    Snacks ui;
    // Read by the list handler on each request, so a new value shows up at the next fetch. It has
    // no lock: replace it only while no list request is running, as the tests do after an awaited
    // start().
    Json versionRows = Json::array();
    int failWrites = 0;              // answer the next version writes with 500
    // Atomic because the test thread changes it while handlers read it on the server's threads.
    std::atomic<int> usersStatus{200}; // the users' list and changes answer this

    Fixture()
    {
        // Accepts each audit write; audit() later reads the entries from the recorded requests, so
        // nothing is stored here.
        server.post("/public/logs/create.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        server.get("/public/users/list.php", [this](const httplib::Request &, httplib::Response &res) {
            // A failing list carries no error text, so the message shown for it has to be built
            // from the status.
            if (usersStatus != 200)
                return TestServer::json(res, Json{{"ok", false}}, usersStatus);
            // Id 1 is the signed-in admin, matching the user_id preference set below; id 2 is
            // somebody else. The list never changes, so indexes 0 and 1 still name these users
            // after a refetch.
            TestServer::json(res, Json{{"ok", true},
                                       {"data", {{"rows", {{{"id", 1}, {"username", "admin"}, {"role", "admin"}},
                                                           {{"id", 2}, {"username", "ana"}, {"role", "manager"}}}}}}});
        });
        for (const char *p : {"/public/users/create.php", "/public/users/update.php", "/public/users/delete.php"})
            server.post(p, [this](const httplib::Request &, httplib::Response &res) {
                // Unlike the list, a refused change gives a reason, which the 403 case expects to
                // see in the message.
                if (usersStatus != 200)
                    return TestServer::json(res, Json{{"ok", false}, {"error", "Zabranjeno"}}, usersStatus);
                TestServer::json(res, Json{{"ok", true}});
            });
        server.get("/public/versions/list.php", [this](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"rows", versionRows}}}});
        });
        for (const char *p : {"/public/versions/create.php", "/public/versions/update.php", "/public/versions/delete.php"})
            server.post(p, [this](const httplib::Request &, httplib::Response &res) {
                if (failWrites > 0) {
                    // Counting down lets a test set 1, see one save fail and have the next succeed
                    // without resetting anything.
                    --failWrites;
                    TestServer::json(res, Json{{"ok", false}, {"error", "Greška na serveru"}}, 500);
                    return;
                }
                TestServer::json(res, Json{{"ok", true}});
            });
        // Role and id are in place before a test constructs its view model. A test that needs
        // another role must overwrite it before that point too.
        env.prefs->setString("role", "admin");
        env.prefs->setInt("user_id", 1);
    }

    // Only for endpoints that receive JSON: parse throws on anything else. Audit writes are
    // form-encoded and go through audit() instead.
    std::vector<Json> bodiesTo(const std::string &path) const
    {
        std::vector<Json> out;
        for (const RecordedRequest &r : requestsTo(server, path))
            out.push_back(Json::parse(r.body));
        return out;
    }
    // Audit entries written, as "action|details".
    QStringList audit() const
    {
        QStringList out;
        for (const RecordedRequest &r : requestsTo(server, "/logs/create.php")) {
            // The body has the shape of a query string, so QUrlQuery can split it. FullyDecoded
            // restores the Croatian letters from their percent escapes. QUrlQuery leaves '+' as it
            // is, so the expected texts match only if spaces are not sent that way.
            const QUrlQuery q(QString::fromStdString(r.body));
            out << q.queryItemValue("action", QUrl::FullyDecoded) + QLatin1Char('|')
                    + q.queryItemValue("details", QUrl::FullyDecoded);
        }
        return out;
    }
};

// Links on these two hosts are expected to come back with dl=1. The tests use other.example as a
// host that matches neither.
const FileShareRules kRules{QStringLiteral("files.example"), QStringLiteral("fx.example")};

} // namespace

class TstAdminVms : public QObject
{
    Q_OBJECT
private slots:
    // Follows one user list through refused drafts, an edit, an add and two deletions, checking
    // after each step what reached the server.
    void usersSaveAndRefusals()
    {
        Fixture f;
        UsersVM vm(f.users, *f.env.prefs, &f.logger, &f.ui);
        await(vm.start());
        QCOMPARE(vm.users().size(), 2);
        QCOMPARE(vm.viewer().id, std::optional<qint64>(1));
        // The search ignores case and outer blanks: "  MAN " becomes "man", which is found in
        // ana's role "manager" and nowhere in the admin's row.
        vm.setSearchText("  MAN ");
        QCOMPARE(vm.filteredUsers().size(), 1);

        // Refused drafts send nothing.
        await(vm.save({std::nullopt, "  ", "Ana", "pw", "user"}));
        // A new user needs a real password, so one made only of blanks is refused. The edit
        // further down shows that an existing user may be saved without one.
        await(vm.save({std::nullopt, "ivo", "Ivo", "   ", "user"}));
        // Checking for an absent request at once could pass merely because it had not arrived yet.
        QTRY_VERIFY(allAnswered(*f.api));
        // Refusals are drawn as errors.
        QCOMPARE(f.ui.texts, QStringList({"E:Korisničko ime je obavezno!", "E:Lozinka je obavezna!"}));
        QVERIFY(requestsTo(f.server, "/users/create.php").empty());

        // An edit with the password left empty sends "", trimmed texts, then refetches.
        const size_t lists = requestsTo(f.server, "/users/list.php").size();
        await(vm.save({2, " ana ", " Ana H ", "", "user"}));
        const auto updates = f.bodiesTo("/users/update.php");
        QCOMPARE(updates.size(), size_t(1));
        QCOMPARE(updates[0], (Json{{"id", 2}, {"username", "ana"}, {"ime_prezime", "Ana H"}, {"password", ""}, {"role", "user"}}));
        QCOMPARE(requestsTo(f.server, "/users/list.php").size(), lists + 1);
        // An add sends the password trimmed; no audit entry carries it.
        await(vm.save({std::nullopt, "ivo", "Ivo", "  tajna1  ", "manager"}));
        QCOMPARE(f.bodiesTo("/users/create.php")[0]["password"], Json("tajna1"));
        QTRY_VERIFY(allAnswered(*f.api));
        const QStringList audit = f.audit();
        // The audit text keeps the draft as typed, hence the doubled spaces around "ana" and "Ana
        // H", while the update request carried the trimmed values.
        QVERIFY(audit.contains("Ažuriran korisnik|ID: 2, Korisničko ime:  ana , Ime i prezime:  Ana H , Uloga: user"));
        QVERIFY(audit.contains("Dodan novi korisnik|Korisničko ime: ivo, Ime i prezime: Ivo, Uloga: manager"));
        // The raw bodies are searched because they come in different formats. The password is
        // plain ASCII letters and digits, so form encoding leaves it readable and the search would
        // find it.
        for (const RecordedRequest &r : f.server.requests())
            if (r.path != "/public/users/create.php")
                QVERIFY2(r.body.find("tajna1") == std::string::npos, r.path.c_str());

        // Nobody deletes their own account, even when the screen would ask.
        await(vm.remove(vm.users()[0]));
        QVERIFY(requestsTo(f.server, "/users/delete.php").empty());
        // The same call with user 2 does send a request, which shows that the refusal above
        // depended on the account.
        await(vm.remove(vm.users()[1]));
        QCOMPARE(f.bodiesTo("/users/delete.php")[0], (Json{{"id", 2}}));
    }

    // Runs without a logger, which the view model accepts as null, and checks a refused save first
    // and a failed fetch second.
    void usersFailures()
    {
        Fixture f;
        UsersVM vm(f.users, *f.env.prefs, nullptr, &f.ui);
        await(vm.start());
        f.usersStatus = 403;
        await(vm.save({2, "ana", "Ana", "", "admin"}));
        // A single message also shows that the failed save did not refetch: the list would answer
        // 403 as well and add a second error.
        QCOMPARE(f.ui.texts.size(), 1);
        // A refusal reads as the server's own reason, as an error.
        QCOMPARE(f.ui.texts[0], QStringLiteral("E:Greška: Zabranjeno"));
        f.usersStatus = 500;
        await(vm.fetch());
        QVERIFY(f.ui.texts.last().startsWith("E:Greška pri dohvaćanju korisnika: Greška na poslužitelju (HTTP 500)"));
        QCOMPARE(vm.users().size(), 2); // the last good list stays
        QVERIFY(!vm.loading());
    }

    // Takes the versions screen through a fetch with bad ids, a refused, a failed and a repeated
    // save, an edit and a deletion.
    void versionsSave()
    {
        Fixture f;
        // The id "12" sent as a string is accepted. The row without an id and the one with id 0
        // are both invalid, yet all three rows stay in the list and share one message.
        f.versionRows = Json::parse(R"([{"id":"12","version":"1.0.0"},{"version":"0.1"},{"id":0,"version":"0.2"}])");
        VersionsVM vm(f.versions, *f.env.prefs, &f.logger, kRules, &f.ui);
        await(vm.start());
        QVERIFY(vm.isAdmin());
        QCOMPARE(vm.versions().size(), 3);
        // Said once for the fetch, however often the list is drawn.
        QCOMPARE(f.ui.texts, QStringList({"E:Neispravan ID verzije."}));
        f.ui.texts.clear();
        // From here a fetch returns one valid row, so the message about invalid ids cannot come
        // back and upset the checks on the last text. The edit below also relies on this row being
        // first.
        f.versionRows = Json::parse(R"([{"id":12,"version":"1.0.0"}])");

        vm.form()->version = "   ";
        await(vm.save());
        QCOMPARE(f.ui.texts, QStringList({"E:Verzija je obavezna."}));
        QTRY_VERIFY(allAnswered(*f.api));
        QVERIFY(requestsTo(f.server, "/versions/create.php").empty());

        // A failed save keeps the form, links normalised.
        *vm.form() = VersionForm{" 1.1.0 ", "n", "u", " https://files.example/s/a?dl=0&x=1 ", "https://other.example/b ",
                                 "w", "a"};
        f.failWrites = 1;
        await(vm.save());
        QVERIFY(f.ui.texts.last().startsWith("E:Greška: Greška na poslužitelju (HTTP 500)"));
        // The blanks are gone, dl=0 has become dl=1 and the other parameter x=1 is untouched.
        QCOMPARE(vm.form()->link, QStringLiteral("https://files.example/s/a?dl=1&x=1"));
        // A link on a host outside the rules is only trimmed; no dl parameter is added.
        QCOMPARE(vm.form()->apkLink, QStringLiteral("https://other.example/b"));
        // Links are rewritten in the form itself, but the version is trimmed only in what is sent,
        // so the user still sees it as typed.
        QCOMPARE(vm.form()->version, QStringLiteral(" 1.1.0 "));
        QVERIFY(!vm.busy());
        // Saved again: the trimmed version goes out, the form empties.
        await(vm.save());
        // The failed attempt was recorded too, so back() picks the request of the successful save.
        const auto creates = f.bodiesTo("/versions/create.php");
        QCOMPARE(creates.back()["version"], Json("1.1.0"));
        QCOMPARE(creates.back()["link"], Json("https://files.example/s/a?dl=1&x=1"));
        QCOMPARE(*vm.form(), VersionForm{});
        QVERIFY(f.ui.texts.contains("Nova verzija spremljena."));

        // An edit sends an emptied version as empty and names the id.
        auto dialog = std::make_shared<VersionForm>(VersionForm::of(vm.versions()[0]));
        // A blank version is refused when creating but goes through as "" in an edit.
        dialog->version = "  ";
        dialog->link = "https://fx.example/t/a";
        dialog->instructions.clear();
        QVERIFY(await(vm.saveEdit(12, dialog)));
        const auto updates = f.bodiesTo("/versions/update.php");
        QCOMPARE(updates.back()["id"], Json(12));
        QCOMPARE(updates.back()["version"], Json(""));
        // An emptied text is sent empty: the server keeps what a null names.
        QCOMPARE(updates.back()["instructions"], Json(""));
        // The listed row had only an id and a version, so this field was never filled; it still
        // goes out as an empty text.
        QCOMPARE(updates.back()["apk_sha256"], Json(""));
        // This link had no query at all, so "?dl=1" is appended instead of an existing value being
        // changed.
        QCOMPARE(dialog->link, QStringLiteral("https://fx.example/t/a?dl=1"));
        QCOMPARE(f.ui.texts.last(), QStringLiteral("Verzija 12 ažurirana."));
        await(vm.deleteVersion(12));
        QCOMPARE(f.bodiesTo("/versions/delete.php")[0], (Json{{"id", 12}}));
        QCOMPARE(f.ui.texts.last(), QStringLiteral("Verzija obrisana."));
    }

    // Attempts every change with the manager role and expects no request other than the reading
    // ones, and no message either.
    void versionsManagerChangesNothing()
    {
        Fixture f;
        f.env.prefs->setString("role", "manager");
        f.versionRows = Json::parse(R"([{"id":3,"version":"1.0.0"}])");
        VersionsVM vm(f.versions, *f.env.prefs, nullptr, kRules, &f.ui);
        await(vm.start());
        QVERIFY(!vm.isAdmin());
        QVERIFY(!vm.canUpload());
        // The version is filled in so that save() cannot stop at the empty-version check; the role
        // has to be the reason nothing is sent. The real file below does the same for the upload.
        vm.form()->version = "2.0";
        QTemporaryFile file;
        QVERIFY(file.open());
        await(vm.save());
        // saveEdit reports the refusal through its result, as no message is shown for it.
        QVERIFY(!await(vm.saveEdit(3, std::make_shared<VersionForm>())));
        await(vm.deleteVersion(3));
        await(vm.upload("win", file.fileName()));
        QTRY_VERIFY(allAnswered(*f.api));
        // Checking the method covers every endpoint at once. It works because the logger is null
        // here, as an audit entry would be a POST.
        for (const RecordedRequest &r : f.server.requests())
            QCOMPARE(r.method, std::string("GET"));
        QVERIFY(f.ui.texts.isEmpty());
    }

    // Qt Test calls this first and then runs upload() once per row. The values in a row must
    // follow the order and types of the columns.
    void upload_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("fromDialog");
        QTest::addColumn<bool>("withSha");
        QTest::newRow("desktop from the form") << "win" << false << true;
        QTest::newRow("android from the form") << "apk" << false << true;
        QTest::newRow("desktop from a dialog") << "win" << true << true;
        QTest::newRow("answer without sha256") << "win" << false << false;
    }
    void upload()
    {
        QFETCH(QString, platform);
        QFETCH(bool, fromDialog);
        QFETCH(bool, withSha);
        Fixture f;
        f.server.post("/public/versions/upload_installer.php", [withSha](const httplib::Request &, httplib::Response &res) {
            // The link comes with dl=0, so the stored link shows whether the upload result passes
            // through the same rewriting as typed links.
            Json data{{"download_url", "https://files.example/s/inst?dl=0"}};
            if (withSha)
                data["sha256"] = "ab12";
            TestServer::json(res, Json{{"ok", true}, {"data", data}});
        });
        VersionsVM vm(f.versions, *f.env.prefs, &f.logger, kRules, &f.ui);
        await(vm.start());
        // Every field gets its own value, so a write to the wrong one shows up when the whole form
        // is compared.
        const VersionForm before{"1.2", "n", "u", "old-win", "old-apk", "old-ws", "old-as"};
        *vm.form() = before;
        // The dialog's version differs from the form's, so the version in the request tells which
        // of them was used. Its blanks show that it is trimmed for sending.
        auto dialog = std::make_shared<VersionForm>(VersionForm{" 9.9 ", "", "", "d-win", "d-apk", "", ""});
        const VersionForm dialogBefore = *dialog;
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("MZ installer");
        // The upload opens the file by name, so the bytes must leave this object's buffer first;
        // otherwise it could read an empty file.
        file.flush();
        await(vm.upload(platform, file.fileName(), fromDialog ? dialog : nullptr));
        QVERIFY(!vm.busy());

        const auto sent = requestsTo(f.server, "/versions/upload_installer.php");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(queryOf(sent[0]).queryItemValue("version"), fromDialog ? QStringLiteral("9.9") : QStringLiteral("1.2"));
        // A URL without its checksum is treated as a failed upload, and neither is stored, so link
        // and sha never come from different installers.
        if (!withSha) {
            QCOMPARE(*vm.form(), before);
            QCOMPARE(f.ui.texts.last(), QStringLiteral("E:Greska pri uploadu: Upload završen bez URL/SHA podataka."));
            return;
        }
        // Starting from the earlier state and changing only the platform's link and checksum also
        // proves that the other five fields stay put. For "apk" that means apkLink and apkSha.
        VersionForm expected = fromDialog ? dialogBefore : before;
        const QString link = QStringLiteral("https://files.example/s/inst?dl=1");
        if (platform == QLatin1String("apk")) {
            expected.apkLink = link;
            expected.apkSha = "ab12";
        } else {
            expected.link = link;
            expected.winSha = "ab12";
        }
        QCOMPARE(fromDialog ? *dialog : *vm.form(), expected);
        // With a dialog open, the result belongs to the dialog alone and the main form must not
        // change.
        if (fromDialog)
            QCOMPARE(*vm.form(), before);
        QCOMPARE(f.ui.texts.last(), QStringLiteral("Upload uspješan."));
        QTRY_VERIFY(allAnswered(*f.api));
        // The audit entry holds the rewritten link with dl=1, not the one the server returned.
        QVERIFY(f.audit().contains("Upload instalera|Platform: " + platform + ", URL: " + link));
    }

    // The file is far smaller than the reported 1 MB limit, so the message can only come from the
    // server's 413 answer and not from a local size check.
    void uploadRefusedBySize()
    {
        Fixture f;
        f.server.post("/public/versions/upload_installer.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res,
                             Json{{"ok", false}, {"error", "upload_max_filesize"}, {"upload_error_code", 1},
                                  {"php_upload_max_filesize", "1M"}, {"php_post_max_size", "1M"}},
                             413);
        });
        VersionsVM vm(f.versions, *f.env.prefs, nullptr, kRules, &f.ui);
        await(vm.start());
        QTemporaryFile file;
        QVERIFY(file.open());
        // 1536 bytes are 1.5 KB, which the message prints with a decimal comma as "1,5 KB"; the
        // server's "1M" becomes "1 MB".
        file.write(QByteArray(1536, 'x'));
        file.flush();
        await(vm.upload("win", file.fileName()));
        // Said as an error, in Croatian, with the limit.
        QCOMPARE(f.ui.texts.last(), QStringLiteral("E:Datoteka je prevelika za slanje (1,5 KB): poslužitelj prima "
                                                   "instalacijske datoteke do 1 MB."));
        QCOMPARE(*vm.form(), VersionForm{});
    }

    // Uses a hand-driven clock for the search delay and a latch that holds back one answer, so the
    // order of events does not depend on real time.
    void logsSearchWaitsAndNewestWins()
    {
        Fixture f;
        Latch slow = f.server.latch();
        f.server.get("/public/logs/list.php", [&slow](const httplib::Request &req, httplib::Response &res) {
            const std::string q = req.has_param("q") ? req.get_param_value("q") : "";
            // Only the search for "xqz" is held; other requests are answered at once and can
            // overtake it.
            if (q == "xqz")
                slow.wait();
            const QString who = q.empty() ? "Ana" : QString::fromStdString("Q " + q);
            // A total of 120 leaves room for a second page, so nextPage() can move the offset from
            // 0 to 50.
            TestServer::json(res, Json{{"ok", true}, {"data", {{"rows", logRows({who, "Ivo"})}, {"total", 120}}}});
        });
        auto timer = std::make_unique<ManualOneShotTimer>();
        // The view model takes ownership of the timer on the next line, so this pointer is good
        // only while vm lives.
        ManualOneShotTimer *clock = timer.get();
        LogsVM vm(f.users, &f.ui, std::move(timer));
        await(vm.start());
        QCOMPARE(vm.total(), qint64(120));
        vm.nextPage();
        QTRY_COMPARE(vm.offset(), qint64(50));
        QTRY_VERIFY(allAnswered(*f.api));

        // Typing narrows at once and asks the server only once, 350 ms after the last change, from 0.
        const size_t before = f.server.requestCount();
        vm.setSearchText("xq");
        // Neither "Ana" nor "Ivo" contains "xq", so the loaded rows are hidden before any request
        // is made.
        QCOMPARE(vm.shownRows().size(), 0);
        clock->advance(300);
        vm.setSearchText(" xqz ");
        // The second change restarts the wait: by now 649 ms have passed since the first one but
        // only 349 since the last, so nothing may be sent. One more millisecond completes the 350.
        clock->advance(349);
        QTRY_VERIFY(allAnswered(*f.api));
        QCOMPARE(f.server.requestCount(), before);
        clock->advance(1);
        // Waits until the request is inside its handler, so it is surely older than the one sent
        // next.
        QTRY_COMPARE(slow.held(), 1);
        const RecordedRequest asked = f.server.lastRequest();
        QCOMPARE(queryOf(asked).queryItemValue("q"), QStringLiteral("xqz"));
        // The view was on offset 50; a new search has to start again from the first page.
        QCOMPARE(queryOf(asked).queryItemValue("offset"), QStringLiteral("0"));

        // A newer request answers first; the older answer arriving later is dropped.
        vm.setSearchText("");
        clock->advance(350);
        QTRY_COMPARE(vm.loadedRows().size(), 2);
        QTRY_VERIFY(!vm.loading() && vm.loadedRows()[0].imePrezime == "Ana");
        slow.open();
        QTRY_VERIFY(allAnswered(*f.api));
        // Had the late answer been accepted, the first name would now be "Q xqz".
        QCOMPARE(vm.loadedRows()[0].imePrezime, QStringLiteral("Ana"));
    }

    // The server ignores the filters and returns the same two rows each time, so what is shown
    // depends on the view model's own filtering.
    void logsFiltersAndQuery()
    {
        Fixture f;
        std::atomic<int> status{200};
        f.server.get("/public/logs/list.php", [&status](const httplib::Request &, httplib::Response &res) {
            if (status != 200)
                return TestServer::json(res, Json{{"ok", false}}, status);
            TestServer::json(res, Json{{"ok", true}, {"data", {{"rows", logRows({"Ivo", "Ana"})}, {"total", 0}}}});
        });
        LogsVM vm(f.users, &f.ui, std::make_unique<ManualOneShotTimer>());
        await(vm.start());
        // The rows arrive as Ivo, Ana, so this also checks that the choices are sorted.
        QCOMPARE(vm.userChoices(), QStringList({"Ana", "Ivo"}));
        vm.setActionFilter("Odjave");
        vm.setTypeFilter("delete");
        vm.setUserFilter("Marko");
        // Each choice asks again on its own connection, so the server may record them in any order:
        // the one that carries the user filter is the one sent last, with every filter.
        QTRY_VERIFY(allAnswered(*f.api));
        QUrlQuery q;
        for (const RecordedRequest &r : f.server.requests())
            if (queryOf(r).queryItemValue("user") == QStringLiteral("Marko"))
                q = queryOf(r);
        // The label "Odjave" is translated to the action name the server uses.
        QCOMPARE(q.queryItemValue("action"), QStringLiteral("logout"));
        QCOMPARE(q.queryItemValue("action_type"), QStringLiteral("delete"));
        QCOMPARE(q.queryItemValue("user"), QStringLiteral("Marko"));
        // The chosen name is sent under two keys, user and ime_prezime.
        QCOMPARE(q.queryItemValue("ime_prezime"), QStringLiteral("Marko"));
        QCOMPARE(q.queryItemValue("limit"), QStringLiteral("50"));
        QVERIFY(!q.hasQueryItem("q"));
        // The chosen name stays choosable though no loaded row carries it.
        QCOMPARE(vm.userChoices(), QStringList({"Ana", "Ivo", "Marko"}));
        QVERIFY(vm.filters().active());
        // Both loaded rows are logins by other people, so none passes the three filters.
        QVERIFY(vm.shownRows().isEmpty());
        vm.resetFilters();
        // Resetting sends a request that is not awaited, so the test first waits for the newest
        // one to be without a user and then for its answer.
        QTRY_VERIFY(!queryOf(f.server.lastRequest()).hasQueryItem("user"));
        QTRY_VERIFY(allAnswered(*f.api));
        QVERIFY(!vm.filters().active());
        const QUrlQuery reset = queryOf(f.server.lastRequest());
        QVERIFY(!reset.hasQueryItem("action") && !reset.hasQueryItem("user"));
        QCOMPARE(vm.shownRows().size(), 2);

        // A failed page keeps the rows and says why.
        status = 500;
        await(vm.fetch(std::nullopt, true));
        QVERIFY(f.ui.texts.last().startsWith("E:Greška pri dohvaćanju logova: Greška na poslužitelju (HTTP 500)"));
        QCOMPARE(vm.loadedRows().size(), 2);
        QVERIFY(!vm.loading());
    }

    // Statistics fail while recent logins succeed, showing that one failure does not keep the
    // other part from loading.
    void dashboardFailureAndRecent()
    {
        Fixture f;
        f.server.get("/public/logs/stats.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", false}}, 500);
        });
        f.server.get("/public/logs/recent_logins.php", [](const httplib::Request &, httplib::Response &res) {
            Json rows = Json::array();
            for (int i = 0; i < 8; ++i)
                rows.push_back(Json{{"timestamp", "t" + std::to_string(i)}, {"user", "Ana"}, {"type", "login"}});
            TestServer::json(res, Json{{"ok", true}, {"data", {{"rows", rows}}}});
        });
        AdminDashboardVM vm(f.users, &f.logger);
        // Loading is already true before start(), so the wait below cannot pass before the work
        // has begun.
        QVERIFY(vm.loading());
        vm.start();
        QTRY_VERIFY(!vm.loading());
        QVERIFY(!vm.stats());
        // value_or turns a missing error into a failed check with an empty text, where reading an
        // empty optional through value() would throw.
        QVERIFY2(vm.statsError().value_or("").startsWith("Greška na poslužitelju (HTTP 500)"), qPrintable(vm.statsError().value_or("")));
        QTRY_VERIFY(!vm.recentLoading());
        QCOMPARE(vm.recent().size(), 8);
        QTRY_VERIFY(allAnswered(*f.api));
        QVERIFY(f.audit().contains("Otvaranje modula|Otvoren ekran Administratorskog Dashboarda"));
    }
};

// Supplies a main() with a core application but no GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstAdminVms)
#include "tst_admin_vms.moc"
