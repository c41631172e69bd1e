/*
 * Checks signing in and out against a local HTTP server, and what each leaves in the stored
 * preferences. A test sets the server's answer, builds a client and an AuthService on the
 * preferences of a TestEnv, awaits the call, and then often reopens the preferences to see what
 * reached the file. Login may write the session keys only after the answer is accepted, while
 * logout clears them whatever the server says. The time limit on logout is driven by a manual
 * timer, so no test waits for real milliseconds to pass.
 */
#include "core/preferences.h"
#include "db/auth_service.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"

#include <QTcpServer>
#include <QtTest>

using namespace std::chrono_literals;

// A loopback URL on a port nobody listens on: connections are refused at once.
static QString closedPortUrl()
{
    QTcpServer probe;
    // With no port given, the system picks a free one.
    probe.listen(QHostAddress::LocalHost);
    // The port must be read before close(), after which serverPort() returns 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/public").arg(port);
}

class TstAuthService : public QObject
{
    Q_OBJECT
private slots:
    void login_data();
    void login();
    void loginSendsTrimmedCredentialsAndPlatform();
    void loginTransportFailureWritesNothing();
    void loginTellsWhyItFailed_data();
    void loginTellsWhyItFailed();
    void loginOverwritesPreviousSession();
    void failedLoginKeepsPreviousSession_data();
    void failedLoginKeepsPreviousSession();
    void logout_data();
    void logout();
    void logoutWithinLimit_data();
    void logoutWithinLimit();
};

// Rejected rows fill the columns after accepted with 0 and empty text; login() returns before it
// looks at them.
void TstAuthService::login_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("userId");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("role");

    QTest::newRow("complete user") << 200
        << R"({"ok":true,"data":{"user":{"id":12,"username":"ana","ime_prezime":"Ana Anić","role":"admin"}}})"
        << true << qint64(12) << "ana" << "Ana Anić" << "admin";
    // An id alone is enough to sign in. The missing names are stored as empty text and the role as
    // "user".
    QTest::newRow("only an id: defaults") << 200 << R"({"ok":true,"data":{"user":{"id":7}}})" << true << qint64(7)
                                          << "" << "" << "user";
    QTest::newRow("nulls: defaults") << 200
        << R"({"ok":true,"data":{"user":{"id":3,"username":null,"ime_prezime":null,"role":null}}})" << true
        << qint64(3) << "" << "" << "user";
    // Any fraction is dropped, not rounded: 7.9 gives 7.
    QTest::newRow("fractional id is cut") << 200 << R"({"ok":true,"data":{"user":{"id":7.9}}})" << true
                                          << qint64(7) << "" << "" << "user";
    // Numbers and booleans in text fields are turned into their JSON text: 42 is stored as "42"
    // and true as "true".
    QTest::newRow("non-text fields as text") << 200
        << R"({"ok":true,"data":{"user":{"id":5,"username":42,"ime_prezime":true,"role":"manager"}}})" << true
        << qint64(5) << "42" << "true" << "manager";
    // Only the JSON value true counts as success; 1, "1" and "true" are refused even though a
    // usable user comes with them.
    QTest::newRow("ok 1") << 200 << R"({"ok":1,"data":{"user":{"id":7}}})" << false << qint64(0) << "" << "" << "";
    QTest::newRow("ok \"1\"") << 200 << R"({"ok":"1","data":{"user":{"id":7}}})" << false << qint64(0) << "" << ""
                              << "";
    QTest::newRow("ok \"true\"") << 200 << R"({"ok":"true","data":{"user":{"id":7}}})" << false << qint64(0) << ""
                                 << "" << "";
    QTest::newRow("ok false") << 200 << R"({"ok":false,"error":"Pogrešno"})" << false << qint64(0) << "" << ""
                              << "";
    QTest::newRow("ok missing") << 200 << R"({"data":{"user":{"id":7}}})" << false << qint64(0) << "" << "" << "";
    // The id must be a JSON number. The text "7" is refused, not converted.
    QTest::newRow("text id") << 200 << R"({"ok":true,"data":{"user":{"id":"7"}}})" << false << qint64(0) << ""
                             << "" << "";
    QTest::newRow("id missing") << 200 << R"({"ok":true,"data":{"user":{"username":"x"}}})" << false << qint64(0)
                                << "" << "" << "";
    QTest::newRow("id null") << 200 << R"({"ok":true,"data":{"user":{"id":null}}})" << false << qint64(0) << ""
                             << "" << "";
    // 1e300 is a valid JSON number but doesn't fit in a qint64, and converting such a double is
    // undefined in C++, so the range must be tested first.
    QTest::newRow("id out of range") << 200 << R"({"ok":true,"data":{"user":{"id":1e300}}})" << false << qint64(0)
                                     << "" << "" << "";
    QTest::newRow("user missing") << 200 << R"({"ok":true,"data":{}})" << false << qint64(0) << "" << "" << "";
    QTest::newRow("user not an object") << 200 << R"({"ok":true,"data":{"user":[7]}})" << false << qint64(0)
                                        << "" << "" << "";
    QTest::newRow("data missing") << 200 << R"({"ok":true})" << false << qint64(0) << "" << "" << "";
    QTest::newRow("data not an object") << 200 << R"({"ok":true,"data":"user"})" << false << qint64(0) << ""
                                        << "" << "";
    QTest::newRow("empty 2xx body") << 200 << "" << false << qint64(0) << "" << "" << "";
    QTest::newRow("body not JSON") << 200 << "<html>" << false << qint64(0) << "" << "" << "";
    QTest::newRow("401 refused") << 401 << R"({"ok":false,"error":"Pogrešno korisničko ime ili lozinka"})"
                                 << false << qint64(0) << "" << "" << "";
    // The status counts as well as the body: this body is accepted with 200 but not with 500.
    QTest::newRow("500 with a user") << 500 << R"({"ok":true,"data":{"user":{"id":7}}})" << false << qint64(0)
                                     << "" << "" << "";
}

void TstAuthService::login()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, accepted);
    QFETCH(qint64, userId);
    QFETCH(QString, username);
    QFETCH(QString, fullName);
    QFETCH(QString, role);

    TestServer server;
    // The handler refers to status and body, which are declared before the server and so are
    // destroyed after it.
    server.post("/public/auth/login.php", [&](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        res.set_content(body.toStdString(), "application/json");
    });
    TestEnv env;
    auto api = env.client(server.baseUrl());
    AuthService auth(*api, *env.prefs);

    const auto user = await(auth.login(QStringLiteral("ana"), QStringLiteral("tajna"))).user;
    QCOMPARE(user.has_value(), accepted);
    env.restartPrefs(); // what was written reached the file
    if (!accepted) {
        // After a rejected login not one session key may exist, so a half-written session fails
        // here; the message names the key that was found.
        for (const QString &key : AuthService::sessionKeys())
            QVERIFY2(!env.prefs->contains(key), qPrintable(key));
        return;
    }
    QVERIFY(user->is_object());
    QCOMPARE(env.prefs->getInt(QStringLiteral("user_id")), std::optional<qint64>(userId));
    // Comparing optionals keeps a stored empty text apart from a missing key: the defaults must
    // really be written.
    QCOMPARE(env.prefs->getString(QStringLiteral("username")), std::optional<QString>(username));
    QCOMPARE(env.prefs->getString(QStringLiteral("ime_prezime")), std::optional<QString>(fullName));
    QCOMPARE(env.prefs->getString(QStringLiteral("role")), std::optional<QString>(role));
}

void TstAuthService::loginSendsTrimmedCredentialsAndPlatform()
{
    TestServer server;
    Json sent;
    server.post("/public/auth/login.php", [&](const httplib::Request &req, httplib::Response &res) {
        // The body is saved before the reply is produced, so sent is filled by the time the
        // awaited login returns.
        sent = TestServer::bodyJson(req);
        TestServer::json(res, Json{{"ok", true}, {"data", {{"user", {{"id", 1}}}}}});
    });
    TestEnv env;
    auto api = env.client(server.baseUrl());
    AuthService auth(*api, *env.prefs);
    // The blank inside the password must reach the server unchanged.
    QVERIFY(await(auth.login(QStringLiteral("ana"), QStringLiteral("p w"))).user.has_value());

    const RecordedRequest req = server.lastRequest();
    QCOMPARE(req.method, std::string("POST"));
    QCOMPARE(req.header("Authorization"), std::string("Bearer test-token"));
    // Comparing the whole object means an extra field fails as well as a wrong one. The outer
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    QCOMPARE(sent, (Json{{"username", "ana"}, {"password", "p w"}, {"platform", "windows"}}));
}

void TstAuthService::loginTransportFailureWritesNothing()
{
    // A port that was just released: the connection is refused.
    const QString deadUrl = closedPortUrl();
    TestEnv env;
    auto api = env.client(deadUrl);
    AuthService auth(*api, *env.prefs);
    QVERIFY(!await(auth.login(QStringLiteral("ana"), QStringLiteral("x"))).user.has_value());
    QVERIFY(env.prefs->keys().isEmpty() || !env.prefs->contains(QStringLiteral("user_id")));
}

// The rows separate a refusal of the credentials, which carries no failure text, from the other
// failures, which do.
void TstAuthService::loginTellsWhyItFailed_data()
{
    QTest::addColumn<int>("status"); // 0: no server listens
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("failure"); // the start of the text; empty: the credentials were refused
    QTest::newRow("refused: 401") << 401 << R"({"ok":false,"error":"Pogrešno korisničko ime ili lozinka"})" << "";
    QTest::newRow("refused: ok false") << 200 << R"({"ok":false,"error":"Pogrešno"})" << "";
    QTest::newRow("server down") << 0 << "" << "Poslužitelj nije dostupan";
    // For a 500 the user sees a general text with the status, not the server's own "baza"; for the
    // 429 below, the server's sentence is passed on.
    QTest::newRow("server error") << 500 << R"({"ok":false,"error":"baza"})" << "Greška na poslužitelju (HTTP 500)";
    QTest::newRow("too many attempts") << 429 << R"({"ok":false,"error":"Previše neuspjelih prijava."})"
                                       << "Previše neuspjelih prijava.";
    // The server said yes here, so this must not read as a wrong password, although no user comes
    // out of it.
    QTest::newRow("unusable user") << 200 << R"({"ok":true,"data":{"user":{"id":"7"}}})"
                                   << "Poslužitelj je poslao neispravan odgovor";
    QTest::newRow("no JSON") << 200 << "<html>" << "Poslužitelj je poslao";
}

// Only the server's refusal of the name or password reads as wrong
// credentials; everything else says what went wrong.
void TstAuthService::loginTellsWhyItFailed()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, failure);
    TestServer server;
    server.post("/public/auth/login.php", [&](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        res.set_content(body.toStdString(), "application/json");
    });
    TestEnv env;
    // Status 0 never goes over the wire. It sends the client to a closed port, while the test
    // server runs on without being contacted.
    auto api = env.client(status == 0 ? closedPortUrl() : server.baseUrl());
    AuthService auth(*api, *env.prefs);
    const LoginResult result = await(auth.login(QStringLiteral("ana"), QStringLiteral("x")));
    QVERIFY(!result.user);
    // A result with neither user nor failure is how a refusal of the credentials is told apart, so
    // a failure must be set exactly when the row expects a text.
    QCOMPARE(result.failure.has_value(), !failure.isEmpty());
    // Only the start is compared, so a row may give a shorter text than the one produced.
    if (result.failure)
        QVERIFY2(result.failure->startsWith(failure), qPrintable(*result.failure));
    QVERIFY(!env.prefs->contains(QStringLiteral("user_id")));
}

// The new user's answer lacks a full name and a role. Both keys must still be overwritten with
// their defaults, or user 9 would go on as "Stari Korisnik" with the admin role of user 1.
void TstAuthService::loginOverwritesPreviousSession()
{
    TestServer server;
    server.post("/public/auth/login.php", [](const httplib::Request &, httplib::Response &res) {
        TestServer::json(res, Json{{"ok", true}, {"data", {{"user", {{"id", 9}, {"username", "novi"}}}}}});
    });
    TestEnv env;
    env.prefs->setInt(QStringLiteral("user_id"), 1);
    env.prefs->setString(QStringLiteral("username"), QStringLiteral("stari"));
    env.prefs->setString(QStringLiteral("ime_prezime"), QStringLiteral("Stari Korisnik"));
    env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
    auto api = env.client(server.baseUrl());
    AuthService auth(*api, *env.prefs);
    QVERIFY(await(auth.login(QStringLiteral("novi"), QStringLiteral("x"))).user.has_value());
    QCOMPARE(*env.prefs->getInt(QStringLiteral("user_id")), qint64(9));
    QCOMPARE(*env.prefs->getString(QStringLiteral("username")), QStringLiteral("novi"));
    QCOMPARE(*env.prefs->getString(QStringLiteral("ime_prezime")), QString());
    QCOMPARE(*env.prefs->getString(QStringLiteral("role")), QStringLiteral("user"));
}

void TstAuthService::failedLoginKeepsPreviousSession_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::newRow("refused") << 401 << R"({"ok":false,"error":"Pogrešno"})";
    // The username is fine and only the id is unusable, so this row fails if the name is written
    // before the id has been checked.
    QTest::newRow("text id") << 200 << R"({"ok":true,"data":{"user":{"id":"9","username":"novi"}}})";
    QTest::newRow("no user") << 200 << R"({"ok":true,"data":null})";
}

void TstAuthService::failedLoginKeepsPreviousSession()
{
    // Keys are written only once an answer is accepted: a failed login in
    // between leaves whoever was signed in untouched, all four keys alike.
    QFETCH(int, status);
    QFETCH(QString, body);
    TestServer server;
    server.post("/public/auth/login.php", [&](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        res.set_content(body.toStdString(), "application/json");
    });
    TestEnv env;
    env.prefs->setInt(QStringLiteral("user_id"), 1);
    env.prefs->setString(QStringLiteral("username"), QStringLiteral("stari"));
    env.prefs->setString(QStringLiteral("ime_prezime"), QStringLiteral("Stari Korisnik"));
    env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
    auto api = env.client(server.baseUrl());
    AuthService auth(*api, *env.prefs);
    QVERIFY(!await(auth.login(QStringLiteral("novi"), QStringLiteral("x"))).user.has_value());
    // Reopening shows that the file, and not just the copy in memory, still holds the old session.
    env.restartPrefs();
    QCOMPARE(env.prefs->getInt(QStringLiteral("user_id")), std::optional<qint64>(1));
    QCOMPARE(env.prefs->getString(QStringLiteral("username")), std::optional<QString>(QStringLiteral("stari")));
    QCOMPARE(env.prefs->getString(QStringLiteral("ime_prezime")),
             std::optional<QString>(QStringLiteral("Stari Korisnik")));
    QCOMPARE(env.prefs->getString(QStringLiteral("role")), std::optional<QString>(QStringLiteral("admin")));
}

// The local session must be gone in each of these rows; only the number of requests that reach the
// test server differs.
void TstAuthService::logout_data()
{
    QTest::addColumn<bool>("storedId");
    QTest::addColumn<QString>("server"); // "ok", "refuses", "error", "down"
    QTest::addColumn<int>("expectedRequests");

    QTest::newRow("server confirms") << true << "ok" << 1;
    QTest::newRow("server answers ok false") << true << "refuses" << 1;
    QTest::newRow("server error status") << true << "error" << 1;
    QTest::newRow("server down") << true << "down" << 0;
    // Without an id there is nobody to report, so the server isn't called, but the other stored
    // keys must still be removed.
    QTest::newRow("no stored id: nothing sent") << false << "ok" << 0;
}

void TstAuthService::logout()
{
    QFETCH(bool, storedId);
    QFETCH(QString, server);
    QFETCH(int, expectedRequests);

    // Named srv because the column variable server holds the wanted behaviour as text.
    auto srv = std::make_unique<TestServer>();
    Json sent;
    srv->post("/public/auth/logout.php", [&](const httplib::Request &req, httplib::Response &res) {
        sent = TestServer::bodyJson(req);
        if (server == QLatin1String("ok"))
            TestServer::json(res, Json{{"ok", true}});
        else if (server == QLatin1String("refuses"))
            TestServer::json(res, Json{{"ok", false}, {"error", "Nije prijavljen"}});
        else
            TestServer::json(res, Json{{"ok", false}}, 500);
    });
    // "Down": the client talks to a port nobody listens on; the test server
    // stays up so that it can count that nothing reached it.
    const bool down = server == QLatin1String("down");
    const QString url = down ? closedPortUrl() : srv->baseUrl();

    TestEnv env;
    // The name, full name and role are stored even when the id isn't, so the last row starts from
    // an incomplete session.
    if (storedId)
        env.prefs->setInt(QStringLiteral("user_id"), 42);
    env.prefs->setString(QStringLiteral("username"), QStringLiteral("ana"));
    env.prefs->setString(QStringLiteral("ime_prezime"), QStringLiteral("Ana Anić"));
    env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
    env.prefs->setString(QStringLiteral("tesmor_http_cookies_v1"), QStringLiteral("{}"));
    env.prefs->setString(QStringLiteral("last_screen"), QStringLiteral("stock"));
    auto api = env.client(url);
    AuthService auth(*api, *env.prefs);

    // Returning normally is part of the test: a refusal, a 500 or a refused connection must not
    // come out as an exception.
    await(auth.logout());

    env.restartPrefs();
    for (const QString &key : AuthService::sessionKeys())
        QVERIFY2(!env.prefs->contains(key), qPrintable(key));
    // Only the session keys go.
    QVERIFY(env.prefs->contains(QStringLiteral("tesmor_http_cookies_v1")));
    QVERIFY(env.prefs->contains(QStringLiteral("last_screen")));
    {
        // QCOMPARE wants both sides of one type, hence the cast to int.
        QCOMPARE(int(srv->requestCount()), expectedRequests);
        if (expectedRequests) {
            // The id in the body shows that logout reads it before removing the keys.
            QCOMPARE(sent, (Json{{"user_id", 42}, {"platform", "windows"}}));
        }
    }
}

// Both rows must end signed out; what differs is whether logoutWithin reports true or false.
void TstAuthService::logoutWithinLimit_data()
{
    QTest::addColumn<bool>("serverAnswers");
    QTest::newRow("the server answers in time") << true;
    QTest::newRow("a silent server hits the limit") << false;
}

void TstAuthService::logoutWithinLimit()
{
    QFETCH(bool, serverAnswers);

    TestServer server;
    const Latch answer = server.latch();
    // The handler holds a copy of the latch, and opening the test's own copy must release it, so
    // copies share one state.
    server.post("/public/auth/logout.php", [answer](const httplib::Request &, httplib::Response &res) {
        answer.wait();
        TestServer::json(res, Json{{"ok", true}});
    });
    TestEnv env;
    env.prefs->setInt(QStringLiteral("user_id"), 5);
    env.prefs->setString(QStringLiteral("role"), QStringLiteral("manager"));
    auto api = env.client(server.baseUrl());
    AuthService auth(*api, *env.prefs);
    auto timer = std::make_unique<ManualOneShotTimer>();
    // Ownership of the timer passes to auth below. This plain pointer is kept to move the time by
    // hand and is valid only while auth keeps the timer.
    ManualOneShotTimer *t = timer.get();
    auth.setLimitTimer(std::move(timer));

    std::optional<bool> answered;
    // Assigns answered only when logoutWithin ends, so an empty value means it is still running. A
    // coroutine lambda reads its captures from the closure object, so run must stay alive until
    // the task is done; calling an unnamed lambda here would leave them dangling.
    auto run = [&]() -> QCoro::Task<void> { answered = co_await auth.logoutWithin(300ms); };
    QCoro::Task<void> running = run();
    // Waits until the request is held in the handler, so the time moves only once the logout is
    // really under way.
    QTRY_COMPARE(answer.held(), 1);
    // One millisecond short of the limit, 299 of 300, nothing may be decided yet and the stored id
    // must still be there.
    t->advance(299);
    QVERIFY(t->isActive()); // the limit is 300 ms
    QVERIFY(!answered.has_value());
    QVERIFY(env.prefs->contains(QStringLiteral("user_id")));
    if (serverAnswers) {
        // The answer arrives with 1 ms left, so the result is true.
        answer.open();
        QTRY_VERIFY(answered.has_value());
        QCOMPARE(*answered, true);
    } else {
        // 299 + 1 reaches the 300 ms limit while the handler is still held, so the result is
        // false.
        t->advance(1); // the limit decides without a word from the server
        QTRY_VERIFY(answered.has_value());
        QCOMPARE(*answered, false);
    }
    env.restartPrefs();
    // The session is removed in both cases: running out of time gives up on the server's answer,
    // not on signing out.
    for (const QString &key : AuthService::sessionKeys())
        QVERIFY2(!env.prefs->contains(key), qPrintable(key));
    // In the silent row the test has not opened the latch, so the handler is still held when the
    // server is stopped.
    server.stop();
}

QTEST_GUILESS_MAIN(TstAuthService)
#include "tst_auth_service.moc"
