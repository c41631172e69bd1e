// The stand-in server holds the rights and keeps the data apart: a manager
// cannot reach administrators' accounts, parallel creates each get their own
// row, wrong input is refused with nothing written, no internal error text
// leaks, handed-out URLs never come from the request, sign-ins are throttled.
#include "features/daily_sales/data/daily_sales_api.h"
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/test_env.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

using Answer = DemoAnswer;

Answer postJson(httplib::Client &c, const std::string &path, const Json &body)
{
    return answerOf(c.Post(("/public" + path).c_str(), body.dump(), "application/json"));
}

// An error envelope with a message of ours: no exception or SQLite text.
bool isPlainError(const Answer &a)
{
    if (!a.body.is_object() || a.body.value("ok", Json()) != Json(false) || !a.body.value("error", Json()).is_string())
        return false;
    const std::string text = a.body.dump();
    for (const char *leak : {"constraint", "UNIQUE", "json.exception", "type_error", "sqlite", "what"})
        if (text.find(leak) != std::string::npos)
            return false;
    return true;
}

} // namespace

class TstServerRights : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    std::string usersSnapshot()
    {
        DemoDb db(m_server.dbPath().toStdString());
        return db.text("SELECT group_concat(id || ':' || username || ':' || role || ':' || active || ':' || "
                       "password_hash, ',') FROM (SELECT * FROM users ORDER BY id)");
    }
    long long userId(const char *username)
    {
        DemoDb db(m_server.dbPath().toStdString());
        return db.number("SELECT id FROM users WHERE username = ?", {username});
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    void managerCannotReachAdministrators_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body"); // "$admin", "$manager", "$korisnik" stand for their ids
        auto row = [](const char *name, const char *path, const char *body) {
            QTest::newRow(name) << QString::fromUtf8(path) << QString::fromUtf8(body);
        };
        row("add an administrator", "/users/create.php", R"({"username":"novi_admin","password":"x","role":"admin"})");
        row("promote oneself", "/users/update.php", R"({"id":$manager,"username":"manager","ime_prezime":"M","role":"admin"})");
        row("demote the administrator", "/users/update.php",
            R"({"id":$admin,"username":"admin","ime_prezime":"Ana Admin","role":"user"})");
        row("rename the administrator", "/users/update.php",
            R"({"id":$admin,"username":"ana","ime_prezime":"Ana Admin","role":"admin"})");
        row("change the administrator's password", "/users/update.php",
            R"({"id":$admin,"username":"admin","ime_prezime":"Ana Admin","role":"admin","password":"preuzeto"})");
        row("delete the administrator", "/users/delete.php", R"({"id":$admin})");
        row("give a user the role admin", "/users/update.php",
            R"({"id":$korisnik,"username":"korisnik","ime_prezime":"Iva","role":"admin"})");
    }
    void managerCannotReachAdministrators()
    {
        QFETCH(QString, path);
        QFETCH(QString, body);
        body.replace(QLatin1String("$admin"), QString::number(userId("admin")))
            .replace(QLatin1String("$manager"), QString::number(userId("manager")))
            .replace(QLatin1String("$korisnik"), QString::number(userId("korisnik")));
        auto manager = m_server.http("manager");
        QVERIFY(manager);
        const std::string before = usersSnapshot();
        const Answer a = postJson(*manager, path.toStdString(), Json::parse(body.toStdString()));
        QCOMPARE(a.status, 403);
        QVERIFY(isPlainError(a));
        QCOMPARE(usersSnapshot(), before);
        QVERIFY(m_server.http("admin")); // the administrator still signs in with their password
    }

    // What a manager may do stays open; an administrator may do all of it.
    void managerAndAdministratorWithinTheirRights()
    {
        auto manager = m_server.http("manager");
        Answer a = postJson(*manager, "/users/create.php",
                            Json{{"username", "prodavac"}, {"password", "tajna1"}, {"role", "manager"}});
        QCOMPARE(a.status, 200);
        const long long id = a.body["data"]["id"].get<long long>();
        QCOMPARE(userId("prodavac"), id);
        a = postJson(*manager, "/users/update.php",
                     Json{{"id", id}, {"username", "prodavac"}, {"ime_prezime", "P"}, {"role", "user"}, {"password", "tajna2"}});
        QCOMPARE(a.status, 200);
        auto admin = m_server.http("admin");
        a = postJson(*admin, "/users/update.php",
                     Json{{"id", id}, {"username", "prodavac"}, {"ime_prezime", "P"}, {"role", "admin"}});
        QCOMPARE(a.status, 200);
        // Now an administrator: the manager can no longer delete them, the administrator can.
        QCOMPARE(postJson(*manager, "/users/delete.php", Json{{"id", id}}).status, 403);
        QCOMPARE(postJson(*admin, "/users/delete.php", Json{{"id", id}}).status, 200);
    }

    // Many clients create at once; every answer names the row that holds
    // that request's own marker.
    void parallelCreatesAnswerTheirOwnRows_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("log entries") << QStringLiteral("/logs/create.php");
        QTest::newRow("users") << QStringLiteral("/users/create.php");
        QTest::newRow("versions") << QStringLiteral("/versions/create.php");
        QTest::newRow("support requests") << QStringLiteral("/support/send_support_mail.php");
    }
    void parallelCreatesAnswerTheirOwnRows()
    {
        QFETCH(QString, route);
        const std::string path = route.toStdString();
        constexpr int kThreads = 12, kEach = 15;
        std::vector<std::vector<std::pair<long long, std::string>>> answered(kThreads);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                auto c = m_server.http("admin");
                for (int n = 0; c && n < kEach; ++n) {
                    const std::string marker = "oznaka-" + std::to_string(t) + "-" + std::to_string(n);
                    Answer a;
                    if (path == "/logs/create.php") {
                        a = answerOf(c->Post(("/public" + path).c_str(),
                                             httplib::Params{{"module", "Test"}, {"action_type", "create"}, {"details", marker}}));
                    } else {
                        Json body;
                        if (path == "/users/create.php")
                            body = Json{{"username", marker}, {"password", "x"}, {"role", "user"}};
                        else if (path == "/versions/create.php")
                            body = Json{{"version", marker}};
                        else
                            body = Json{{"message", marker}};
                        a = postJson(*c, path, body);
                    }
                    if (a.status != 200 || !a.body["data"]["id"].is_number_integer()) {
                        ++failures;
                        continue;
                    }
                    answered[t].emplace_back(a.body["data"]["id"].get<long long>(), marker);
                }
            });
        for (auto &t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
        const std::string sql = path == "/logs/create.php"       ? "SELECT details FROM activity_logs WHERE id = ?"
                                : path == "/users/create.php"    ? "SELECT username FROM users WHERE id = ?"
                                : path == "/versions/create.php" ? "SELECT version FROM app_versions WHERE id = ?"
                                                                 : "SELECT message FROM support_requests WHERE id = ?";
        DemoDb db(m_server.dbPath().toStdString());
        int checked = 0;
        for (const auto &list : answered)
            for (const auto &[id, marker] : list) {
                QCOMPARE(db.text(sql, {std::to_string(id)}), marker);
                ++checked;
            }
        QCOMPARE(checked, kThreads * kEach);
    }

    // Clients racing for one user name: one wins, the others hear 409.
    void userNameRaceIsAConflict()
    {
        constexpr int kThreads = 12;
        std::vector<int> statuses(kThreads);
        std::vector<Answer> answers(kThreads);
        std::vector<std::unique_ptr<httplib::Client>> clients;
        for (int t = 0; t < kThreads; ++t)
            clients.push_back(m_server.http("admin"));
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                while (!go)
                    std::this_thread::yield();
                answers[t] = postJson(*clients[t], "/users/create.php",
                                      Json{{"username", "isto_ime"}, {"password", "x"}, {"role", "user"}});
            });
        go = true;
        for (auto &t : threads)
            t.join();
        int won = 0;
        for (const Answer &a : answers) {
            if (a.status == 200) {
                ++won;
                continue;
            }
            QCOMPARE(a.status, 409);
            QVERIFY(isPlainError(a));
        }
        QCOMPARE(won, 1);
    }

    void wrongValuesAreRefusedUnwritten_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("unchanged"); // a query whose answer must stay the same
        const std::string day = R"("date":"2031-03-03","rosvika":{"maloprodaja":1.0,"veleprodaja":2.0},)"
                                R"("melvira":{"maloprodaja":3.0,"veleprodaja":4.0},)"
                                R"("web":{"maloprodaja":5.0,"veleprodaja":6.0},"visitors":{"jutro":1,"poslijepodne":2})";
        const char *written = "SELECT (SELECT COUNT(*) FROM daily_sales) || '/' || "
                              "(SELECT COUNT(*) FROM daily_sales_visitors) || '/' || (SELECT COUNT(*) FROM cdc_changes)";
        auto row = [](const char *name, const char *user, const char *path, const std::string &body, const char *unchanged) {
            QTest::newRow(name) << QString::fromUtf8(user) << QString::fromUtf8(path) << QString::fromStdString(body)
                                << QString::fromUtf8(unchanged);
        };
        const char *upsert = "/daily_sales_upsert.php";
        row("shift in capitals", "korisnik", upsert, "{" + day + R"(,"shift":"Druga"})", written);
        row("shift as a number", "korisnik", upsert, "{" + day + R"(,"shift":2})", written);
        row("shift with a blank", "korisnik", upsert, "{" + day + R"(,"shift":"druga "})", written);
        row("shift unknown", "korisnik", upsert, "{" + day + R"(,"shift":"treca"})", written);
        row("amount as text", "korisnik", upsert,
            R"({"date":"2031-03-03","shift":"prva","rosvika":{"maloprodaja":"1","veleprodaja":2}})", written);
        row("date as a list", "korisnik", upsert, R"({"date":["2031-03-03"]})", written);
        row("visitors as text", "korisnik", "/daily_sales_visitors.php",
            R"({"date":"2031-03-03","jutro":"x","poslijepodne":1})", written);
        row("visitors body not an object", "korisnik", "/daily_sales_visitors.php", "[1,2]", written);
        row("include_qmr as text", "admin", "/daily_sales_clear.php", R"({"include_qmr":"yes"})", written);
        row("role as a number", "admin", "/users/create.php", R"({"username":"tip","password":"x","role":5})",
            "SELECT COUNT(*) FROM users");
    }
    void wrongValuesAreRefusedUnwritten()
    {
        QFETCH(QString, user);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, unchanged);
        auto c = m_server.http(user.toLatin1().constData());
        QVERIFY(c);
        auto state = [&] { return DemoDb(m_server.dbPath().toStdString()).text(unchanged.toStdString()); };
        const std::string before = state();
        QVERIFY(!before.empty());
        const Answer a = postJson(*c, path.toStdString(), Json::parse(body.toStdString()));
        QCOMPARE(a.status, 400);
        QVERIFY2(isPlainError(a), a.body.dump().c_str());
        QCOMPARE(state(), before);
    }

    // Both shifts the client names are taken, each as its own record.
    void bothShiftsAreStored()
    {
        auto c = m_server.http("korisnik");
        for (const char *shift : {"prva", "druga"}) {
            const Json body{{"date", "2031-04-04"},
                            {"shift", shift},
                            {"rosvika", {{"maloprodaja", std::string(shift) == "prva" ? 10.0 : 20.0}, {"veleprodaja", 0.0}}},
                            {"melvira", {{"maloprodaja", 0.0}, {"veleprodaja", 0.0}}},
                            {"web", {{"maloprodaja", 0.0}, {"veleprodaja", 0.0}}},
                            {"visitors", {{"jutro", 1}, {"poslijepodne", 1}}}};
            QCOMPARE(postJson(*c, "/daily_sales_upsert.php", body).status, 200);
        }
        DemoDb db(m_server.dbPath().toStdString());
        QCOMPARE(db.text("SELECT group_concat(shift || '=' || rosvika_mp, ',') FROM "
                         "(SELECT * FROM daily_sales WHERE date = '2031-04-04' ORDER BY shift)"),
                 std::string("druga=20.0,prva=10.0"));
    }

    // An entry queued offline keeps the user who caused it; the list also
    // shows who sent it, so a claim for someone else can be seen.
    void logListShowsTheSender()
    {
        auto korisnik = m_server.http("korisnik");
        const Answer created = answerOf(korisnik->Post(
            "/public/logs/create.php", httplib::Params{{"user_id", std::to_string(userId("admin"))},
                                                        {"username", "admin"},
                                                        {"ime_prezime", "Ana Admin"},
                                                        {"module", "Test"},
                                                        {"action_type", "delete"},
                                                        {"action", "Lažni unos"}}));
        QCOMPARE(created.status, 200);
        auto manager = m_server.http("manager");
        const Answer list = answerOf(manager->Get("/public/logs/list.php?action=La%C5%BEni%20unos"));
        QCOMPARE(list.status, 200);
        const Json &row = list.body["data"]["rows"][0];
        QCOMPARE(row["id"], created.body["data"]["id"]);
        QCOMPARE(row["user_id"], Json(userId("admin")));
        QCOMPARE(row["username"], Json("admin"));
        QCOMPARE(row["sent_by"], Json(userId("korisnik")));
        QCOMPARE(row["sent_by_username"], Json("korisnik"));
    }

    // URLs the server hands out and stores start with its own address, whatever
    // Host a request names.
    void hostHeaderNeverReachesAUrl()
    {
        auto admin = m_server.http("admin");
        const httplib::Headers evil{{"Host", "evil.example"}};
        const std::string png("\x89PNG\r\n\x1a\n-logo-", 15);
        Answer logo = answerOf(admin->Post("/public/company/logo_upload.php", evil,
                                           httplib::MultipartFormDataItems{{"file", png, "logo.png", "image/png"}}));
        QCOMPARE(logo.status, 200);
        Answer installer = answerOf(
            admin->Post("/public/versions/upload_installer.php?platform=win&version=1.2.3", evil,
                        httplib::MultipartFormDataItems{{"file", "MZ-bytes", "setup.exe", "application/octet-stream"}}));
        QCOMPARE(installer.status, 200);
        const Answer profile = answerOf(admin->Get("/public/company/profile_get.php", evil));
        const std::string own = "http://127.0.0.1:" + std::to_string(m_server.port()) + "/public/";
        for (const Json &url : {logo.body["data"]["logo_url"], installer.body["data"]["download_url"],
                                profile.body["data"]["profile"]["logo_url"]}) {
            QVERIFY2(url.is_string() && url.get<std::string>().rfind(own, 0) == 0, url.dump().c_str());
        }
        DemoDb db(m_server.dbPath().toStdString());
        QVERIFY(db.text("SELECT data FROM company_profile").find("evil") == std::string::npos);
        // The answered URL serves the file.
        const std::string logoPath = logo.body["data"]["logo_url"].get<std::string>().substr(own.size() - 8);
        auto res = admin->Get(logoPath.c_str());
        QVERIFY(res && res->status == 200 && res->body == png);
    }

    void signInIsThrottled()
    {
        auto admin = m_server.http("admin");
        QCOMPARE(postJson(*admin, "/users/create.php",
                          Json{{"username", "meta"}, {"password", "prava-lozinka"}, {"role", "user"}})
                     .status,
                 200);
        auto c = m_server.http();
        auto login = [&](const char *password) {
            return postJson(*c, "/auth/login.php", Json{{"username", "meta"}, {"password", password}});
        };
        for (int i = 0; i < 5; ++i)
            QCOMPARE(login("kriva").status, 401);
        const Answer blocked = login("kriva");
        QCOMPARE(blocked.status, 429);
        QVERIFY(isPlainError(blocked));
        // Even the right password waits for the window to pass.
        QCOMPARE(login("prava-lozinka").status, 429);
        // Another user on the same address is not locked out by it.
        QVERIFY(m_server.http("korisnik"));
    }

    void passwordChangeEndsOldSessions()
    {
        auto admin = m_server.http("admin");
        QCOMPARE(postJson(*admin, "/users/create.php",
                          Json{{"username", "smjena"}, {"password", "stara"}, {"role", "user"}})
                     .status,
                 200);
        const long long id = userId("smjena");
        auto c = m_server.http();
        auto res = c->Post("/public/auth/login.php", R"({"username":"smjena","password":"stara"})", "application/json");
        QVERIFY(res && res->status == 200);
        const std::string cookie = res->get_header_value("Set-Cookie");
        QVERIFY2(cookie.find("HttpOnly") != std::string::npos && cookie.find("SameSite=Lax") != std::string::npos,
                 cookie.c_str());
        const httplib::Headers session{{"Cookie", cookie.substr(0, cookie.find(';'))}};
        QCOMPARE(c->Get("/public/daily_sales_day.php?date=2031-01-01", session)->status, 200);
        // Renaming keeps the session; a new password ends it.
        QCOMPARE(postJson(*admin, "/users/update.php",
                          Json{{"id", id}, {"username", "smjena"}, {"ime_prezime", "S"}, {"role", "user"}})
                     .status,
                 200);
        QCOMPARE(c->Get("/public/daily_sales_day.php?date=2031-01-01", session)->status, 200);
        QCOMPARE(postJson(*admin, "/users/update.php",
                          Json{{"id", id}, {"username", "smjena"}, {"ime_prezime", "S"}, {"role", "user"}, {"password", "nova"}})
                     .status,
                 200);
        QCOMPARE(c->Get("/public/daily_sales_day.php?date=2031-01-01", session)->status, 403);
        // The administrator's own session stays.
        QCOMPARE(admin->Get("/public/users/list.php")->status, 200);
    }

    // The report goes out as the client sends it: multipart, token, no cookie.
    void reportUploadNeedsOnlyTheToken()
    {
        TestEnv env;
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        await(client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", "korisnik"}, {"password", "demo-pass"}}));
        QFile file(m_server.filePath(QStringLiteral("izvjestaj.xlsx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("PK\x03\x04", 4) + QByteArray(2000, 'x'));
        file.close();
        DailySalesApi api(*client);
        try {
            await(api.sendDailySalesEmailWithAttachment(file.fileName(), QStringLiteral("Dnevni_izvjestaj.xlsx"),
                                                        QStringLiteral("2026-12-01"), {QStringLiteral("voditelj@tesmor.local")}));
        } catch (const ApiException &e) {
            QFAIL(qPrintable(e.toString()));
        }
        DemoDb db(m_server.dbPath().toStdString());
        QCOMPARE(db.text("SELECT attachment_name || '/' || attachment_size || '/' || recipients_json FROM "
                         "daily_sales_email_log ORDER BY id DESC LIMIT 1"),
                 std::string(R"(Dnevni_izvjestaj.xlsx/2004/["voditelj@tesmor.local"])"));
        // Without the token it is refused.
        auto noToken = env.client(m_server.base(), QStringLiteral("kriv"));
        QVERIFY_THROWS_EXCEPTION(UnauthorizedException,
                                 await(DailySalesApi(*noToken).sendDailySalesEmailWithAttachment(
                                     file.fileName(), QString(), QStringLiteral("2026-12-01"),
                                     {QStringLiteral("voditelj@tesmor.local")})));
    }
};

QTEST_GUILESS_MAIN(TstServerRights)
#include "tst_server_rights.moc"
