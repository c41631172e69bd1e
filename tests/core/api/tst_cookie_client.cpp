/*
 * Checks how cookies set by a server are split, stored as JSON text in the preferences and sent
 * back with later requests. A local server sets the cookies that a request names in its query and
 * keeps that request, so a test can read the Cookie header that reached it. A request leaves
 * before its own answer is read, so a cookie set by one request first shows in the header of the
 * next. Each test builds its own server and preferences, and the client takes its stored cookies
 * from there.
 */
#include "core/api/api_client.h"
#include "core/api/cookie_client.h"
#include "support/test_env.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kKey = QString::fromLatin1(CookieClient::kPrefKey);

// A server whose "/public/set.php" answers with the Set-Cookie lines given in
// the query ("c" repeated) and records the Cookie header of every request.
struct CookieServer
{
    TestServer srv;
    CookieServer()
    {
        // The clients ask for "/set.php" and land here because srv.baseUrl() already ends in
        // "/public".
        srv.get("/public/set.php", [](const httplib::Request &req, httplib::Response &res) {
            // httplib adds a header at each set_header call, so two "c" values give two Set-Cookie
            // lines and a query without "c" gives none.
            for (size_t i = 0; i < req.get_param_value_count("c"); ++i)
                res.set_header("Set-Cookie", req.get_param_value("c", i));
            TestServer::json(res, Json{{"ok", true}});
        });
    }
    // A missing header reads as empty text here, so a test that must prove its absence also asks
    // hasHeader.
    std::string lastCookie() const { return srv.lastRequest().header("Cookie"); }
};

TextPairs cookies(std::initializer_list<const char *> lines)
{
    // A list of pairs keeps the order and the repeated name "c", which a map would merge into one.
    TextPairs q;
    for (const char *l : lines)
        q.emplace_back(QStringLiteral("c"), QString::fromUtf8(l));
    return q;
}
} // namespace

class TstCookieClient : public QObject
{
    Q_OBJECT
private slots:
    // A comma may join two cookies or belong to an Expires date. The rows fix the difference: ",
    // b=2" starts a new cookie, while "Wed, 21 Oct" and a comma with no space after it do not.
    void split_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QStringList>("out");
        QTest::newRow("one") << "a=1; Path=/" << QStringList{"a=1; Path=/"};
        QTest::newRow("two joined") << "a=1, b=2" << QStringList{"a=1", "b=2"};
        QTest::newRow("expires with comma")
            << "a=1; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Path=/"
            << QStringList{"a=1; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Path=/"};
        QTest::newRow("expires then another")
            << "a=1; expires=Wed, 21 Oct 2026 07:28:00 GMT, b=2"
            << QStringList{"a=1; expires=Wed, 21 Oct 2026 07:28:00 GMT", "b=2"};
        QTest::newRow("bare comma stays") << "a=1,b=2" << QStringList{"a=1,b=2"};
    }
    void split()
    {
        QFETCH(QString, in);
        QFETCH(QStringList, out);
        QCOMPARE(CookieClient::_splitCombinedSetCookie(in), out);
    }

    // The steps build on each other: `writes` is never reset, so its count runs 0, 1, 1, 2 through
    // the block.
    void storesReplaysAndSurvivesRestart()
    {
        CookieServer cs;
        TestEnv env;
        QSignalSpy writes(env.prefs.get(), &Preferences::changed);
        {
            // The block ends this client before the preferences restart, so the second client can
            // know the cookies only from what was stored.
            auto client = env.client(cs.srv.baseUrl());
            await(client->getJson(QStringLiteral("/set.php")));
            QVERIFY(cs.lastCookie().empty());
            QCOMPARE(writes.count(), 0); // nothing set, nothing written

            // Two cookies in one answer cost one write, and only names and values are stored:
            // Path, HttpOnly and Expires are left out.
            await(client->getJson(QStringLiteral("/set.php"),
                                  cookies({"sid=abc; Path=/; HttpOnly", "theme=x; Expires=Wed, 21 Oct 2026 07:28:00 GMT"})));
            QCOMPARE(writes.count(), 1);
            QCOMPARE(*env.prefs->getString(kKey), QStringLiteral("{\"sid\":\"abc\",\"theme\":\"x\"}"));

            await(client->getJson(QStringLiteral("/set.php"), cookies({"sid=abc"})));
            QCOMPARE(cs.lastCookie(), std::string("sid=abc; theme=x"));
            QCOMPARE(writes.count(), 1); // same value: no write

            // A known name keeps its place; a deletion cookie stores the empty value.
            await(client->getJson(QStringLiteral("/set.php"), cookies({"sid=def", "theme=; Max-Age=0"})));
            QCOMPARE(writes.count(), 2);
            // One more request is needed to see sid=def, since the previous one still carried the
            // old values.
            await(client->getJson(QStringLiteral("/set.php")));
            QCOMPARE(cs.lastCookie(), std::string("sid=def; theme="));
        }
        // After a restart the stored cookies are loaded once; the empty one is dropped.
        env.restartPrefs();
        auto client = env.client(cs.srv.baseUrl());
        await(client->getJson(QStringLiteral("/set.php")));
        QCOMPARE(cs.lastCookie(), std::string("sid=def"));
    }

    void brokenStoredValues_data()
    {
        QTest::addColumn<QString>("stored");
        // An empty header means that no Cookie header is sent at all.
        QTest::addColumn<QString>("header");
        QTest::newRow("not json") << "{{nope" << "";
        QTest::newRow("json list") << "[\"a\"]" << "";
        QTest::newRow("blank") << "  " << "";
        // Of the three entries only b has both a name and a value, so only "b=2" is sent.
        QTest::newRow("empty name and value dropped") << "{\"\":\"x\",\"a\":\"\",\"b\":\"2\"}" << "b=2";
        QTest::newRow("number value as text") << "{\"n\":5}" << "n=5";
    }
    void brokenStoredValues()
    {
        QFETCH(QString, stored);
        QFETCH(QString, header);
        CookieServer cs;
        TestEnv env;
        // Stored before the client exists, so that its first request already meets this text.
        env.prefs->setString(kKey, stored);
        auto client = env.client(cs.srv.baseUrl());
        await(client->getJson(QStringLiteral("/set.php")));
        QCOMPARE(QString::fromStdString(cs.lastCookie()), header);
        QCOMPARE(cs.srv.lastRequest().hasHeader("Cookie"), !header.isEmpty());
        // The first answer that sets a cookie overwrites the stored text.
        await(client->getJson(QStringLiteral("/set.php"), cookies({"z=9"})));
        // Only a part is compared, because cookies that survived loading may stand beside z.
        QVERIFY(env.prefs->getString(kKey)->contains(QStringLiteral("\"z\":\"9\"")));
    }

    void storedValueOfAnotherTypeIsIgnored()
    {
        CookieServer cs;
        TestEnv env;
        env.prefs->setInt(kKey, 5);
        auto client = env.client(cs.srv.baseUrl());
        await(client->getJson(QStringLiteral("/set.php")));
        QVERIFY(!cs.srv.lastRequest().hasHeader("Cookie"));
    }

    void requestCookieHeaderReplacedOnlyWhenMapNotEmpty()
    {
        CookieServer cs;
        TestEnv env;
        // Used directly, without ApiClient, so that the request can bring a Cookie header of its
        // own.
        CookieClient transport(*env.prefs);
        auto sendWithOwnCookie = [&] {
            QNetworkRequest req(QUrl(cs.srv.baseUrl() + QStringLiteral("/set.php")));
            req.setRawHeader("cookie", "own=1");
            QNetworkReply *reply = transport.send(req, "GET");
            // The reply finishes through the event loop, which first runs in done.wait, so a spy
            // made after send misses nothing.
            QSignalSpy done(reply, &QNetworkReply::finished);
            QVERIFY(done.wait(5000));
            reply->deleteLater();
        };
        sendWithOwnCookie();
        QCOMPARE(cs.lastCookie(), std::string("own=1"));
        env.prefs->setString(kKey, QStringLiteral("{\"sid\":\"s\"}"));
        // A new client is needed to pick up the stored sid, as `transport` has already sent with
        // its empty map.
        CookieClient loaded(*env.prefs);
        QNetworkRequest req(QUrl(cs.srv.baseUrl() + QStringLiteral("/set.php")));
        req.setRawHeader("Cookie", "own=1");
        QNetworkReply *reply = loaded.send(req, "GET");
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        reply->deleteLater();
        // The stored cookies replace the request's own header and are not joined to it: own=1 is
        // gone.
        QCOMPARE(cs.lastCookie(), std::string("sid=s"));
    }

    void neverSentToAnotherOrigin()
    {
        // Declared before `cs`, so it outlives the redirect route that refers to it.
        TestServer other;
        other.get("/steal", [](const httplib::Request &, httplib::Response &res) {
            // A followed redirect would get a good answer, so the request can fail only if the
            // client refuses to follow.
            TestServer::json(res, Json{{"ok", true}});
        });
        CookieServer cs;
        cs.srv.get("/public/redirect.php", [&](const httplib::Request &, httplib::Response &res) {
            res.set_redirect(other.baseUrl(QStringLiteral("/steal")).toStdString());
        });
        TestEnv env;
        env.prefs->setString(kKey, QStringLiteral("{\"sid\":\"secret\"}"));
        auto client = env.client(cs.srv.baseUrl(), QStringLiteral("tok"));
        bool failed = false;
        try {
            await(client->getJson(QStringLiteral("/redirect.php")));
        } catch (const ApiException &) {
            failed = true;
        }
        QVERIFY(failed);
        // Stronger than a missing cookie: the other server got no request whatsoever.
        QCOMPARE(other.requestCount(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(TstCookieClient)
#include "tst_cookie_client.moc"
