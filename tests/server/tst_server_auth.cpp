// The stand-in server as the client sees it: token check, login cookie,
// envelope, and sign-ins refused to someone guessing a password.
#include "support/demo_server.h"
#include "support/raw_connection.h"
#include "support/test_env.h"

#include <QTest>

class TstServerAuth : public QObject
{
    Q_OBJECT
    DemoServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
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
        const auto login = [this](const char *from, const char *password) {
            RawConnection c(m_server.port(), from);
            const std::string body = Json{{"username", "korisnik"}, {"password", password}}.dump();
            c.send("POST /public/auth/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer srv-token\r\n"
                   "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
            const std::string answer = c.readUntil("\r\n", 5000);
            return answer.substr(0, answer.find("\r\n"));
        };
        QCOMPARE(login("127.0.0.1", "demo-pass"), std::string("HTTP/1.1 200 OK"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(login("127.0.0.2", "pogodak"), std::string("HTTP/1.1 401 Unauthorized"));
        QCOMPARE(login("127.0.0.2", "pogodak").substr(0, 12), std::string("HTTP/1.1 429"));
        QCOMPARE(login("127.0.0.3", "pogodak").substr(0, 12), std::string("HTTP/1.1 429"));
        QCOMPARE(login("127.0.0.4", "demo-pass").substr(0, 12), std::string("HTTP/1.1 429"));
        QCOMPARE(login("127.0.0.1", "demo-pass"), std::string("HTTP/1.1 200 OK"));
        // Another user is not touched by it.
        RawConnection other(m_server.port(), "127.0.0.3");
        const std::string body = Json{{"username", "manager"}, {"password", "demo-pass"}}.dump();
        other.send("POST /public/auth/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer srv-token\r\n"
                   "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        QCOMPARE(other.readUntil("\r\n", 5000).substr(0, 15), std::string("HTTP/1.1 200 OK"));
    }

    // Behind one shop address every till shares it: twenty failed sign-ins of
    // any names from it refuse names that never signed in there, but a user who
    // did still signs in with the right password, however the name is
    // written, and whatever wrong passwords were tried for them there.
    // Failures for "ŽELJKA" count for "Željka" from every address.
    void aKnownAddressStaysOpenForItsUser()
    {
        const auto login = [this](const char *from, const std::string &user, const char *password) {
            RawConnection c(m_server.port(), from);
            const std::string body = Json{{"username", user}, {"password", password}}.dump();
            c.send("POST /public/auth/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer srv-token\r\n"
                   "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
            return RawConnection::statusOf(c.readUntil("\r\n", 5000));
        };
        // Made first: the administrator's failures below refuse the
        // administrator at addresses never signed in from.
        QVERIFY(!m_server.newUserCookie("Željka").empty());
        const char *shop = "127.0.1.1";
        QCOMPARE(login(shop, "admin", "demo-pass"), 200);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(login(shop, "nitko" + std::to_string(i), "pogodak"), 401);
        QCOMPARE(login(shop, "nitko-novi", "pogodak"), 429);
        // The manager never signed in from the shop's address.
        QCOMPARE(login(shop, "manager", "demo-pass"), 429);
        QCOMPARE(login(shop, "admin", "demo-pass"), 200);
        QCOMPARE(login(shop, "ADMIN", "demo-pass"), 200);
        // Wrong passwords for the administrator from the shop's address do
        // not lock the administrator out there: the right one still signs in.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(login(shop, i % 2 ? "Admin" : " ADMIN", "pogodak"), 401);
        QCOMPARE(login(shop, "admin", "pogodak"), 401);
        QCOMPARE(login(shop, "admin", "demo-pass"), 200);

        // Five failures for a name however written (capitals, decomposed,
        // blanks): an address it never signed in from is refused for it too.
        for (const char *written : {"ŽELJKA", "Z\xCC\x8C" "elJka", " željka\xC2\xA0", "žELJKA", "Željka"})
            QCOMPARE(login("127.0.1.2", written, "pogodak"), 401);
        QCOMPARE(login("127.0.1.3", "Željka", "demo-pass"), 429);
    }

    // The addresses a user signed in from are the server's to keep: after a
    // restart, guesses of the administrator's name from five addresses
    // refuse it at a new address, and the administrator still signs in from
    // the usual one.
    void knownAddressesOutliveARestart()
    {
        DemoServer server;
        QVERIFY(server.start());
        const auto login = [&server](const char *from, const char *user, const char *password) {
            RawConnection c(server.port(), from);
            const std::string body = Json{{"username", user}, {"password", password}}.dump();
            c.send("POST /public/auth/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer srv-token\r\n"
                   "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
            return RawConnection::statusOf(c.readUntil("\r\n", 30000));
        };
        const char *shop = "127.0.3.1";
        QCOMPARE(login(shop, "admin", "demo-pass"), 200);
        server.stop();
        QVERIFY(server.start());
        for (const char *from : {"127.0.3.2", "127.0.3.3", "127.0.3.4", "127.0.3.5", "127.0.3.6"})
            QCOMPARE(login(from, "ADMIN", "pogodak"), 401);
        QCOMPARE(login("127.0.3.7", "admin", "demo-pass"), 429);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(login(shop, "admin", "pogodak"), 401);
        QCOMPARE(login(shop, "admin", "demo-pass"), 200);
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
