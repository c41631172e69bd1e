// The stand-in server as the client sees it: token check, login cookie,
// envelope, and sign-ins refused to someone guessing a password.
#include "support/demo_server.h"
#include "support/raw_connection.h"
#include "support/test_env.h"

#include <QTest>

#include <QElapsedTimer>
#include <QThread>

#include <sqlite3.h>

#include <chrono>

namespace {

// A sign-in from `from` (a loopback address of its own): its status and body.
// A try that comes before its name's turn (the wait after a wrong password)
// is made again until its turn has come, so that what a test reads is what
// the name's tries were answered, whatever the machine's pace.
struct SignIn
{
    int status = 0;
    std::string body, retryAfter;
};
SignIn signInOnce(int port, const char *from, const std::string &user, const std::string &password)
{
    RawConnection c(port, from);
    const std::string body = Json{{"username", user}, {"password", password}}.dump();
    c.send("POST /public/auth/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer srv-token\r\n"
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    const std::string answer = c.readAnswer(30000);
    SignIn out{RawConnection::statusOf(answer), RawConnection::bodyOf(answer), {}};
    const size_t at = answer.find("Retry-After: ");
    if (at != std::string::npos)
        out.retryAfter = answer.substr(at + 13, answer.find("\r\n", at) - at - 13);
    return out;
}
bool waitsItsTurn(const SignIn &a)
{
    return a.status == 429 && a.body.find("moguća za") != std::string::npos;
}
int signIn(int port, const char *from, const std::string &user, const std::string &password)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        const SignIn a = signInOnce(port, from, user, password);
        if (!waitsItsTurn(a) || t.elapsed() > 60000)
            return a.status;
        QThread::msleep(5);
    }
}

// Writes `failures` wrong passwords from `address` at the present moment
// into the database of a stopped server, in place of those it holds, for the
// name of those (names are kept as they compare, which a test does not work
// out itself).
bool storeFailures(const QString &dbPath, int failures, const std::string &address)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(dbPath.toUtf8().constData(), &db) == SQLITE_OK;
    std::string key;
    sqlite3_stmt *st = nullptr;
    if (ok && sqlite3_prepare_v2(db, "SELECT name_key FROM login_failures LIMIT 1", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        key = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    const long long now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::string sql = "DELETE FROM login_failures;";
    for (int i = 0; i < failures; ++i)
        sql += "INSERT INTO login_failures(name_key, address, at_ms) VALUES('" + key + "', '" + address + "', " +
               std::to_string(now - failures + i) + ");";
    ok = ok && !key.empty() && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

class TstServerAuth : public QObject
{
    Q_OBJECT
    DemoServer m_server;

private slots:
    // A wrong password here waits one millisecond for the name's next try:
    // these tests are about whom a try is refused to, not about the pace.
    void initTestCase() { QVERIFY(m_server.start({QStringLiteral("--sign-in-pace-ms"), QStringLiteral("1")})); }
    void cleanupTestCase() { m_server.stop(); }

    void wrongTokenIsRefused()
    {
        TestEnv env;
        auto client = env.client(m_server.base(), QStringLiteral("nope"));
        QVERIFY_THROWS_EXCEPTION(UnauthorizedException,
                                 await(client->postJson(QStringLiteral("/auth/login.php"),
                                                        Json{{"username", "admin"}, {"password", "demo-pass"}})));
    }

    void loginSetsTheSessionCookie()
    {
        TestEnv env;
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        QVERIFY_THROWS_EXCEPTION(ApiException,
                                 await(client->postJson(QStringLiteral("/auth/login.php"),
                                                        Json{{"username", "admin"}, {"password", "wrong"}})));
        Json ok;
        try {
            ok = await(client->postJson(QStringLiteral("/auth/login.php"),
                                               Json{{"username", "manager"}, {"password", "demo-pass"}, {"platform", "windows"}}));
        } catch (const ApiException &e) {
            QFAIL(qPrintable(e.toString()));
        }
        QCOMPARE(ok["ok"], Json(true));
        QCOMPARE(ok["data"]["user"]["role"], Json("manager"));
        QVERIFY(ok["data"]["user"]["id"].is_number_integer());
        QVERIFY(env.prefs->getString(QStringLiteral("tesmor_http_cookies_v1"))->contains(QStringLiteral("TESMORSESSID")));
        const Json out = await(client->postJson(QStringLiteral("/auth/logout.php"), Json{{"user_id", 2}, {"platform", "windows"}}));
        QCOMPARE(out["ok"], Json(true));
    }

    // Guessing a user's password is stopped for the user name, not only for
    // the address it came from: after five failures a second and a third
    // address are refused unchecked, the right password too. The address the
    // user signed in from before still signs in: nobody locks the owner out.
    void guessingAUserNameIsStoppedFromEveryAddress()
    {
        const int port = m_server.port();
        QCOMPARE(signIn(port, "127.0.0.1", "korisnik", "demo-pass"), 200);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(signIn(port, "127.0.0.2", "korisnik", "pogodak"), 401);
        QCOMPARE(signIn(port, "127.0.0.2", "korisnik", "pogodak"), 429);
        QCOMPARE(signIn(port, "127.0.0.3", "korisnik", "pogodak"), 429);
        QCOMPARE(signIn(port, "127.0.0.4", "korisnik", "demo-pass"), 429);
        QCOMPARE(signIn(port, "127.0.0.1", "korisnik", "demo-pass"), 200);
        // Another user is not touched by it.
        QCOMPARE(signIn(port, "127.0.0.3", "manager", "demo-pass"), 200);
    }

    // Behind one shop address every till shares it: twenty failed sign-ins of
    // any names from it refuse names that never signed in there, but a user who
    // did still signs in with the right password, however the name is
    // written, and whatever wrong passwords were tried for them there.
    // Failures for "ŽELJKA" count for "Željka" from every address.
    void aKnownAddressStaysOpenForItsUser()
    {
        const int port = m_server.port();
        // Made first: the administrator's failures below refuse the
        // administrator at addresses never signed in from.
        QVERIFY(!m_server.newUserCookie("Željka").empty());
        const char *shop = "127.0.1.1";
        QCOMPARE(signIn(port, shop, "admin", "demo-pass"), 200);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(signIn(port, shop, "nitko" + std::to_string(i), "pogodak"), 401);
        QCOMPARE(signIn(port, shop, "nitko-novi", "pogodak"), 429);
        // The manager never signed in from the shop's address.
        QCOMPARE(signIn(port, shop, "manager", "demo-pass"), 429);
        QCOMPARE(signIn(port, shop, "admin", "demo-pass"), 200);
        QCOMPARE(signIn(port, shop, "ADMIN", "demo-pass"), 200);
        // Wrong passwords for the administrator from the shop's address do
        // not lock the administrator out there: the right one still signs in.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(signIn(port, shop, i % 2 ? "Admin" : " ADMIN", "pogodak"), 401);
        QCOMPARE(signIn(port, shop, "admin", "demo-pass"), 200);

        // Five failures for a name however written (capitals, decomposed,
        // blanks): an address it never signed in from is refused for it too.
        for (const char *written : {"ŽELJKA", "Z\xCC\x8C" "elJka", " željka\xC2\xA0", "žELJKA", "Željka"})
            QCOMPARE(signIn(port, "127.0.1.2", written, "pogodak"), 401);
        QCOMPARE(signIn(port, "127.0.1.3", "Željka", "demo-pass"), 429);
    }

    // After a wrong password the name's next try from that address, the
    // shop's own included, is taken only once a wait has passed: it is
    // answered at once with the wait in Croatian and its password is not
    // looked at. Another address is not held by it (what stops guessing from
    // many is the refusal above). The wait doubles with each failure of the
    // name there (one pace, two, four …, at most sixty), and a restart keeps
    // the failures. The right password signs in once the wait is over.
    void eachWrongPasswordSlowsTheNameDown()
    {
        DemoServer server;
        // A pace of a minute: no step of the test comes near it.
        QVERIFY(server.start({QStringLiteral("--sign-in-pace-ms"), QStringLiteral("60000")}));
        const char *shop = "127.0.4.1";
        QCOMPARE(signInOnce(server.port(), shop, "admin", "demo-pass").status, 200);
        const SignIn wrong = signInOnce(server.port(), shop, "admin", "pogodak");
        QCOMPARE(wrong.status, 401);
        QVERIFY2(wrong.body.find("Sljedeći pokušaj moguć je za 60 s.") != std::string::npos, wrong.body.c_str());
        const SignIn early = signInOnce(server.port(), shop, "admin", "demo-pass");
        QVERIFY2(waitsItsTurn(early), early.body.c_str());
        QVERIFY2(early.body.find("prijava za ovo korisničko ime moguća za") != std::string::npos, early.body.c_str());
        QCOMPARE(signInOnce(server.port(), "127.0.4.2", "admin", "demo-pass").status, 200);
        const QStringList slow{QStringLiteral("--sign-in-pace-ms"), QStringLiteral("60000")};
        server.stop();
        QVERIFY(server.start(slow));
        QVERIFY(waitsItsTurn(signInOnce(server.port(), shop, "admin", "demo-pass")));

        // The wait after n failures, read from the answer to the right
        // password at the shop's address (Retry-After, in seconds).
        const std::pair<int, int> waits[] = {{1, 60}, {2, 120}, {3, 240}, {4, 480}, {6, 1920}, {7, 3600}, {12, 3600}};
        for (const auto &[failures, seconds] : waits) {
            server.stop();
            QVERIFY(storeFailures(server.dbPath(), failures, shop));
            QVERIFY(server.start(slow));
            const SignIn early = signInOnce(server.port(), shop, "admin", "demo-pass");
            QVERIFY2(waitsItsTurn(early), early.body.c_str());
            const int said = std::atoi(early.retryAfter.c_str());
            QVERIFY2(said <= seconds && said > seconds - 30,
                     (std::to_string(failures) + " failures: " + early.retryAfter).c_str());
        }
        // No failures: the shop's address signs in.
        server.stop();
        QVERIFY(storeFailures(server.dbPath(), 0, shop));
        QVERIFY(server.start(slow));
        QCOMPARE(signInOnce(server.port(), shop, "admin", "demo-pass").status, 200);
    }

    // A client that signed in holds the server's device token (a cookie it
    // keeps with its others, across a restart): its right password signs in
    // whatever strangers send meanwhile, a guesser at the shop's own address
    // and guessers from addresses that refuse the name to every new one. The
    // strangers are still held back; the owner's client is paced by its own
    // wrong passwords only.
    void theOwnersClientSignsInWhateverOthersSend()
    {
        DemoServer server;
        // A pace of a minute: no stranger's wait is over within the test.
        QVERIFY(server.start({QStringLiteral("--sign-in-pace-ms"), QStringLiteral("60000")}));
        const Json right{{"username", "admin"}, {"password", "demo-pass"}};
        const Json wrong{{"username", "admin"}, {"password", "pogodak"}};
        TestEnv env;
        {
            auto owner = env.client(server.base(), QStringLiteral("srv-token"));
            QCOMPARE(await(owner->postJson(QStringLiteral("/auth/login.php"), right))["ok"], Json(true));
            QCOMPARE(await(owner->postJson(QStringLiteral("/auth/logout.php"), Json::object()))["ok"], Json(true));
        }
        QVERIFY(env.prefs->getString(QStringLiteral("tesmor_http_cookies_v1"))->contains(QStringLiteral("TESMORDEVICE")));

        // The owner's client comes from 127.0.0.1, the shop's address.
        const char *shop = "127.0.0.1";
        QCOMPARE(signInOnce(server.port(), shop, "admin", "pogodak").status, 401);
        QVERIFY(waitsItsTurn(signInOnce(server.port(), shop, "admin", "pogodak")));
        for (const char *from : {"127.0.5.2", "127.0.5.3", "127.0.5.4", "127.0.5.5"})
            QCOMPARE(signInOnce(server.port(), from, "admin", "pogodak").status, 401);
        const SignIn refused = signInOnce(server.port(), "127.0.5.6", "admin", "demo-pass");
        QVERIFY2(refused.status == 429 && refused.body.find("Previše neuspjelih prijava") != std::string::npos,
                 refused.body.c_str());
        QVERIFY(waitsItsTurn(signInOnce(server.port(), shop, "admin", "demo-pass")));

        // Started again, its cookies read back from its preferences.
        env.restartPrefs();
        auto owner = env.client(server.base(), QStringLiteral("srv-token"));
        for (int i = 0; i < 2; ++i) {
            try {
                QCOMPARE(await(owner->postJson(QStringLiteral("/auth/login.php"), right))["ok"], Json(true));
            } catch (const ApiException &e) {
                QFAIL(qPrintable(e.toString()));
            }
            QCOMPARE(signInOnce(server.port(), "127.0.5.7", "admin", "pogodak").status, 429);
        }
        // Its own wrong password makes it wait its own turn.
        QVERIFY_THROWS_EXCEPTION(ApiException, await(owner->postJson(QStringLiteral("/auth/login.php"), wrong)));
        try {
            await(owner->postJson(QStringLiteral("/auth/login.php"), right));
            QFAIL("signed in within its own wait");
        } catch (const ApiException &e) {
            QVERIFY2(e.toString().contains(QStringLiteral("moguća za")), qPrintable(e.toString()));
        }
    }

    // The addresses a user signed in from are the server's to keep: after a
    // restart, guesses of the administrator's name from five addresses
    // refuse it at a new address, and the administrator still signs in from
    // the usual one.
    void knownAddressesOutliveARestart()
    {
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--sign-in-pace-ms"), QStringLiteral("1")}));
        const char *shop = "127.0.3.1";
        QCOMPARE(signIn(server.port(), shop, "admin", "demo-pass"), 200);
        server.stop();
        QVERIFY(server.start({QStringLiteral("--sign-in-pace-ms"), QStringLiteral("1")}));
        for (const char *from : {"127.0.3.2", "127.0.3.3", "127.0.3.4", "127.0.3.5", "127.0.3.6"})
            QCOMPARE(signIn(server.port(), from, "ADMIN", "pogodak"), 401);
        QCOMPARE(signIn(server.port(), "127.0.3.7", "admin", "demo-pass"), 429);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(signIn(server.port(), shop, "admin", "pogodak"), 401);
        QCOMPARE(signIn(server.port(), shop, "admin", "demo-pass"), 200);
    }

    // What a user's creation stores, the sign-in takes: the name and the
    // password are held to the users' one limit, counted in characters by
    // both (a password of 200 "č" is 400 bytes), and a longer one is refused
    // by both.
    void whatIsStoredSignsIn()
    {
        auto admin = m_server.http("admin");
        QVERIFY(admin);
        std::string longest, tooLong, name;
        for (int i = 0; i < 200; ++i)
            longest += "č";
        tooLong = longest + "č";
        for (int i = 0; i < 99; ++i)
            name += "€"; // three bytes each
        name = "B" + name;
        const auto post = [](httplib::Client &c, const char *path, const Json &body) {
            const auto res = c.Post(path, body.dump(), "application/json");
            return res ? res->status : 0;
        };
        QCOMPARE(post(*admin, "/public/users/create.php",
                      Json{{"username", name}, {"ime_prezime", "Dugi"}, {"password", longest}, {"role", "user"}}),
                 200);
        QCOMPARE(post(*admin, "/public/users/create.php",
                      Json{{"username", "preduga"}, {"ime_prezime", "Dugi"}, {"password", tooLong}, {"role", "user"}}),
                 400);
        auto anyone = m_server.http();
        QCOMPARE(post(*anyone, "/public/auth/login.php", Json{{"username", name}, {"password", longest}}), 200);
        QCOMPARE(post(*anyone, "/public/auth/login.php", Json{{"username", name}, {"password", tooLong}}), 400);
        QCOMPARE(post(*anyone, "/public/auth/login.php", Json{{"username", name + "€"}, {"password", longest}}), 400);
    }

    void badBodyGetsAnErrorEnvelope()
    {
        TestEnv env;
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        try {
            await(client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", 5}}));
            QFAIL("must fail");
        } catch (const ApiException &e) {
            QCOMPARE(e.statusCode(), std::optional<int>(400));
            const auto body = tesmor::json::parse(*e.body());
            QVERIFY(body && (*body)["ok"] == Json(false) && (*body)["error"].is_string());
        }
    }
};

QTEST_GUILESS_MAIN(TstServerAuth)
#include "tst_server_auth.moc"
