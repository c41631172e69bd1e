// The stand-in server as the client sees it: token check, login cookie, envelope.
#include "support/demo_server.h"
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
