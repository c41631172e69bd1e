// The stand-in server as the client sees it: token check, login cookie, envelope.
#include "support/test_env.h"

#include <QProcess>
#include <QTcpServer>
#include <QTest>

class TstServerAuth : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;

private slots:
    void initTestCase()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        m_port = probe.serverPort();
        probe.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESMOR_SERVER_TOKEN"), QStringLiteral("srv-token"));
        env.insert(QStringLiteral("TESMOR_DEMO_PASSWORD"), QStringLiteral("demo-pass"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QStringLiteral(TESMOR_BINARY_DIR "/tesmor-server"),
                       {QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--db"),
                        m_dir.filePath(QStringLiteral("demo.sqlite"))});
        QVERIFY(m_server.waitForStarted());
        QVERIFY(m_server.waitForReadyRead(20000)); // "listening on ..."
    }
    void cleanupTestCase()
    {
        m_server.kill();
        m_server.waitForFinished();
    }

    void wrongTokenIsRefused()
    {
        TestEnv env;
        auto client = env.client(QStringLiteral("http://127.0.0.1:%1/public").arg(m_port), QStringLiteral("nope"));
        QVERIFY_THROWS_EXCEPTION(UnauthorizedException,
                                 await(client->postJson(QStringLiteral("/auth/login.php"),
                                                        Json{{"username", "admin"}, {"password", "demo-pass"}})));
    }

    void loginSetsTheSessionCookie()
    {
        TestEnv env;
        auto client = env.client(QStringLiteral("http://127.0.0.1:%1/public").arg(m_port), QStringLiteral("srv-token"));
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
        auto client = env.client(QStringLiteral("http://127.0.0.1:%1/public").arg(m_port), QStringLiteral("srv-token"));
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
