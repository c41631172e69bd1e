#include "core/api/auth_token_store.h"
#include "support/test_env.h"

#include <QtTest>

class TstStaticTokenStore : public QObject
{
    Q_OBJECT
private slots:
    void tokenSurvivesEveryRequest();
};

void TstStaticTokenStore::tokenSurvivesEveryRequest()
{
    // Every request asks the store again; the token must be there each time,
    // so that a session cookie does not end up as the only credential.
    TestServer server;
    server.get("/public/ping.php", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Set-Cookie", "TESMORSESSID=abc; Path=/");
        TestServer::json(res, Json{{"ok", true}});
    });
    TestEnv env;
    auto api = env.client(server.baseUrl(), QStringLiteral("tajni-token"));
    for (int i = 0; i < 3; ++i)
        await(api->getJson(QStringLiteral("/ping.php")));
    const auto reqs = server.requests();
    QCOMPARE(int(reqs.size()), 3);
    for (const RecordedRequest &r : reqs)
        QCOMPARE(r.header("Authorization"), std::string("Bearer tajni-token"));

    StaticTokenStore store(QStringLiteral("x"));
    QCOMPARE(await(store.getToken()), std::optional<QString>(QStringLiteral("x")));
    QCOMPARE(await(store.getToken()), std::optional<QString>(QStringLiteral("x")));
}

QTEST_GUILESS_MAIN(TstStaticTokenStore)
#include "tst_static_token_store.moc"
