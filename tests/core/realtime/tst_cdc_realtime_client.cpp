/*
 * Runs the change-feed client against a scripted HTTP server and checks what it delivers, what it
 * asks for and how it reconnects. A test gives FeedServer a script that turns a connection number
 * into an SseScript, starts a TestFeed on the server's address and gathers the emitted changes in
 * a Collected. The server records its requests, so the resume position can be read back from their
 * `since` parameter. The script runs outside the test's thread and must be set before start(),
 * which is why the shared counters are atomic and results are awaited with QTRY_ macros. Line
 * splitting, record parsing and back-off arithmetic are tested directly, without a server.
 */
#include "core/api/api_exception.h"
#include "core/realtime/cdc_realtime_client.h"
#include "core/realtime/memory_cdc_cursor_store.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"

#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>
#include <atomic>

using namespace std::chrono_literals;

namespace {

// One scripted answer of the feed endpoint.
struct SseScript
{
    // Any status but 200 is answered with a short plain text; `chunks` and `end` are then ignored.
    int status = 200;
    // Written one by one with a 5 ms pause after each, so a test decides where the stream is cut.
    std::vector<std::string> chunks;
    // Once the chunks are out, Hold keeps sending keep-alive comments, Close ends the response
    // properly, and Silent leaves the connection open without another byte, so that the client has
    // to notice by its own idle limit.
    enum class End { Hold, Close, Silent } end = End::Hold;
};

// A feed endpoint on the test server whose answers come from a script, one
// call per connection (numbered from 0).
struct FeedServer
{
    // Lets held responses leave their loop when the server goes down; without it a Hold whose
    // client is still connected would loop on.
    std::atomic<bool> closing{false};
    // Counts the 503 answers too. It is raised before the answer is sent, so a client that has its
    // answer can compare the count at once.
    std::atomic<int> connections{0};
    // May block, as stopWhileConnectingDoesNotRaise does to delay the head of the response. It
    // must not be empty when a request arrives, because calling an empty std::function throws.
    std::function<SseScript(int)> script;
    // Declared last and so destroyed first, while the script and the counters its handler uses
    // still exist.
    TestServer server;

    FeedServer()
    {
        server.get("/public/realtime_changes.php", [this](const httplib::Request &, httplib::Response &res) {
            const SseScript s = script(connections++);
            res.status = s.status;
            if (s.status != 200) {
                res.set_content("service down", "text/plain");
                return;
            }
            // httplib calls the provider after this handler has returned, so the script is
            // captured by value; a reference to the local `s` would dangle.
            res.set_chunked_content_provider("text/event-stream", [this, s](size_t, httplib::DataSink &sink) {
                for (const std::string &c : s.chunks) {
                    // A failed write means the client has gone; returning false makes httplib drop
                    // the connection.
                    if (!sink.write(c.data(), c.size()))
                        return false;
                    server.sleepFor(5ms);
                }
                // done() sends the closing chunk, so the client sees a complete response and not a
                // broken connection.
                if (s.end == SseScript::End::Close) {
                    sink.done();
                    return true;
                }
                // Keep the connection open; keep-alive comments find out when the client left.
                const auto until = std::chrono::steady_clock::now() + 5s;
                // A Hold writes about every 50 ms, well inside the 300 ms idle limit set in
                // reconnectsAndResumes. Silent never writes and cannot learn that the client left,
                // so the 5 s deadline ends it.
                while (!closing) {
                    server.sleepFor(50ms);
                    if (s.end == SseScript::End::Silent) {
                        if (std::chrono::steady_clock::now() > until)
                            return false;
                    } else if (!sink.write(":k\n", 3)) {
                        return false;
                    }
                }
                return false;
            });
        });
    }
    ~FeedServer()
    {
        // Set before stop(), so that held responses leave their loop within one 50 ms step instead
        // of keeping the server busy.
        closing = true;
        server.stop();
    }
    QString base() const { return server.baseUrl(); }
    // Keeps the recorded order, so in a test with consecutive connections reqs[n] is the request
    // answered by script(n).
    std::vector<RecordedRequest> feedRequests() const
    {
        std::vector<RecordedRequest> out;
        for (auto &r : server.requests())
            if (r.path == "/public/realtime_changes.php")
                out.push_back(r);
        return out;
    }
};

// Builds a whole event, including the blank line that dispatches it. The key goes into the JSON
// unescaped, so it must hold no quote or backslash.
std::string change(qint64 id, const std::string &key = "2026-01-05")
{
    return "event: change\ndata: {\"id\":" + std::to_string(id) + ",\"topic\":\"daily_sales\",\"table\":\"daily_sales\","
           "\"action\":\"upsert\",\"key\":\"" + key + "\",\"changed_at\":1767600000}\n\n";
}

// Goes out after a test's own events. A stream keeps its order, so once id 999 has arrived
// everything before it has been handled, and a dropped event can be told from a late one. No test
// event may use this id.
const std::string kSentinel = change(999, "sentinel");

// A token store without any token.
class NoTokenStore : public AuthTokenStore
{
public:
    // Having no token is a different case from StaticTokenStore holding an empty text;
    // request_data covers both.
    QCoro::Task<std::optional<QString>> getToken() override { co_return std::nullopt; }
};

// The server client a feed goes through, built before the feed and gone after it.
struct ServerClient
{
    // Has to precede `api`, whose construction uses env.prefs, and is destroyed after it.
    TestEnv env;
    std::unique_ptr<ApiClient> api;
    // The cast gives both branches of the conditional a common type; two shared_ptrs to different
    // store classes would not compile there.
    ServerClient(const QString &apiBase, std::optional<QString> token)
        : api(std::make_unique<ApiClient>(apiBase,
                                          token ? std::shared_ptr<AuthTokenStore>(std::make_shared<StaticTokenStore>(*token))
                                                : std::make_shared<NoTokenStore>(),
                                          *env.prefs))
    {
    }
};

// The feed under test with its own server client, configured for `apiBase`
// (the feed's own base unless given).
struct TestFeed : private ServerClient, public CdcRealtimeClient
{
    // Bases are initialised in the order they are declared, so `api` exists when CdcRealtimeClient
    // receives it; swapping the bases would break that. A null store becomes an empty in-memory
    // one, which makes the first request ask for since=0.
    TestFeed(const QString &base, std::shared_ptr<CdcCursorStore> store, std::optional<QString> token,
             const QString &apiBase = QString())
        : ServerClient(apiBase.isEmpty() ? base : apiBase, std::move(token)),
          CdcRealtimeClient(*api, base, store ? store : std::make_shared<MemoryCdcCursorStore>())
    {
    }
    // No request of the feed is open any more, streams included.
    bool settled() const
    {
        // Replies are looked up as direct children of the network manager. An empty list counts as
        // settled, so this is also true before the first request; wait for the connection or the
        // server's side first.
        const auto replies = api->cookieClient().transport().findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
        return std::all_of(replies.cbegin(), replies.cend(), [](const QNetworkReply *r) { return r->isFinished(); });
    }
};

struct Collected
{
    std::vector<CdcChange> changes;
    bool closed = false;
    // The lambdas hold a pointer to this object while the client is the connection's context, so
    // this object must not be moved or copied elsewhere once attached.
    void attach(CdcRealtimeClient &c)
    {
        QObject::connect(&c, &CdcRealtimeClient::changes, &c, [this](const CdcChange &ch) { changes.push_back(ch); });
        QObject::connect(&c, &CdcRealtimeClient::changesClosed, &c, [this] { closed = true; });
    }
    bool has(qint64 id) const
    {
        return std::any_of(changes.begin(), changes.end(), [id](const CdcChange &c) { return c.id == id; });
    }
};

// Returns the first value of that name. The marker keeps a missing parameter apart from one sent
// empty.
QString queryValue(const RecordedRequest &r, const char *name)
{
    for (const auto &[k, v] : r.params)
        if (k == name)
            return QString::fromStdString(v);
    return QStringLiteral("<absent>");
}

std::unique_ptr<TestFeed> makeClient(const QString &base, std::shared_ptr<CdcCursorStore> store = {},
                                     std::optional<QString> token = QStringLiteral("feed-token"))
{
    auto c = std::make_unique<TestFeed>(base, store, token);
    // 7000 is ten times the 700 ms jitter range, so the remainder is 0. After setBackoff(10ms,
    // 50ms) the first wait is then exactly 20 ms.
    c->setClock([] { return qint64(7000); }); // jitter 0
    return c;
}

} // namespace

class TstCdcRealtimeClient : public QObject
{
    Q_OBJECT
private slots:
    // ---- line splitting
    void lines_data()
    {
        // The chunks of a row go into one splitter in turn. `lines` is the total output and
        // `pending` the bytes still waiting for a line end.
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("pending");
        QTest::newRow("LF") << QList<QByteArray>{"a\nb\n"} << QStringList{"a", "b"} << QByteArray();
        QTest::newRow("CR LF") << QList<QByteArray>{"a\r\n\r\nb"} << QStringList{"a", ""} << QByteArray("b");
        // A CR ends its line at once, without waiting to see whether an LF follows, so nothing
        // stays pending.
        QTest::newRow("lone CR") << QList<QByteArray>{"a\rb\r"} << QStringList{"a", "b"} << QByteArray();
        // The line "a" is already out when the LF arrives, so that LF must be swallowed. Taken as
        // a second line end it would give an empty line, which in an event stream dispatches the
        // event too early.
        QTest::newRow("CR and LF in two chunks")
            << QList<QByteArray>{"a\r", "\nb\n"} << QStringList{"a", "b"} << QByteArray();
        QTest::newRow("CR CR is an empty line") << QList<QByteArray>{"a\r\r"} << QStringList{"a", ""} << QByteArray();
        QTest::newRow("line across chunks") << QList<QByteArray>{"da", "ta: x", "\n"} << QStringList{"data: x"}
                                            << QByteArray();
        // The letter ž is the two bytes C5 BE. Decoding chunk by chunk would reject the lone C5,
        // so bytes have to be kept until their line is complete.
        QTest::newRow("UTF-8 split inside a character")
            << QList<QByteArray>{"key: \xC5", "\xBE" "\n"} << QStringList{QStringLiteral("key: ž")} << QByteArray();
    }
    void lines()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, pending);
        SseLineSplitter s;
        QStringList out;
        for (const QByteArray &c : chunks)
            QVERIFY(s.feed(c, out));
        QCOMPARE(out, lines);
        QCOMPARE(s.pending(), pending);
    }
    void malformedUtf8IsAnError()
    {
        SseLineSplitter s;
        QStringList out;
        // FF never occurs in UTF-8. feed() reports failure at that line, keeps the line completed
        // before it and does not go on to "x".
        QVERIFY(!s.feed(QByteArray("event: change\ndata: \xFF\xFE\nx\n"), out));
        QCOMPARE(out, QStringList{QStringLiteral("event: change")});
    }

    // ---- the change record
    void fromJson_data()
    {
        // The columns after `ok` are compared for good rows; in failing rows they are mere
        // placeholders.
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("key");
        QTest::newRow("full") << R"({"id":42,"topic":"daily_sales","key":"2026-01-05","changed_at":1})" << true
                              << qint64(42) << "daily_sales" << "2026-01-05";
        // The id 42.9 is cut to 42, and a missing topic or key reads as empty text instead of
        // failing.
        QTest::newRow("real id truncated") << R"({"id":42.9,"changed_at":1.5})" << true << qint64(42) << "" << "";
        // The key is taken leniently, number 7 becoming the text "7", while id and changed_at must
        // be JSON numbers, as the failing rows below show.
        QTest::newRow("null topic, numeric key") << R"({"id":1,"topic":null,"key":7,"changed_at":1})" << true
                                                 << qint64(1) << "" << "7";
        QTest::newRow("id as text") << R"({"id":"42","changed_at":1})" << false << qint64(0) << "" << "";
        QTest::newRow("no id") << R"({"changed_at":1})" << false << qint64(0) << "" << "";
        QTest::newRow("no changed_at") << R"({"id":1})" << false << qint64(0) << "" << "";
        QTest::newRow("changed_at text") << R"({"id":1,"changed_at":"2026-01-05"})" << false << qint64(0) << ""
                                         << "";
    }
    void fromJson()
    {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        // The result is dereferenced directly, so a row must hold well-formed JSON; the failures
        // meant here are those of fromJson().
        const Json obj = *tesmor::json::parse(json);
        try {
            const CdcChange c = CdcChange::fromJson(obj);
            // Reached when fromJson() did not throw, so a row that ought to fail is caught here
            // and the opposite mistake in the catch block.
            QVERIFY2(ok, "expected a failure");
            QFETCH(qint64, id);
            QFETCH(QString, topic);
            QFETCH(QString, key);
            QCOMPARE(c.id, id);
            QCOMPARE(c.topic, topic);
            QCOMPARE(c.key, key);
        } catch (const TesmorException &) {
            QVERIFY2(!ok, "unexpected failure");
        }
    }

    // ---- back-off table
    void backoff_data()
    {
        // The expected delay is 1000 ms doubled once per attempt, cut to 15000 ms, plus `now`
        // modulo 700. For the second attempt at 1401 that is 4000 + 1 = 4001.
        QTest::addColumn<int>("attempt");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("delay");
        QTest::newRow("first") << 1 << qint64(1400) << qint64(2000);
        QTest::newRow("second") << 2 << qint64(1401) << qint64(4001);
        QTest::newRow("third, largest jitter") << 3 << qint64(699) << qint64(8699);
        // Four doublings give 16000, which is cut to 15000; 700 modulo 700 adds nothing.
        QTest::newRow("fourth is capped") << 4 << qint64(700) << qint64(15000);
        // The jitter is added after the cut, so a capped delay can still reach 15699 ms.
        QTest::newRow("tenth stays capped") << 10 << qint64(1765432109876) << qint64(15000 + 1765432109876 % 700);
        QTest::newRow("count 0") << 0 << qint64(0) << qint64(1000);
    }
    void backoff()
    {
        QFETCH(int, attempt);
        QFETCH(qint64, now);
        QFETCH(qint64, delay);
        QCOMPARE(CdcRealtimeClient::backoffDelayMs(attempt, now), delay);
    }
    void jitterStaysBelow700()
    {
        // Steps of 37 ms across three jitter ranges give 57 samples. As 37 and 700 share no
        // factor, they all have different remainders.
        for (qint64 now = 1765432100000; now < 1765432100000 + 2100; now += 37) {
            const qint64 d = CdcRealtimeClient::backoffDelayMs(1, now);
            QVERIFY(d >= 2000 && d < 2700);
        }
    }

    // ---- event parsing over a real connection
    void events_data()
    {
        // `stream` is the raw response body; `ids` and `keys` are the changes expected from it in
        // order, without the sentinel.
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QStringList>("keys");
        auto s = [](const std::string &t) { return QString::fromStdString(t); };
        QTest::newRow("event then data") << s(change(42, "2026-01-05|prva")) << QList<qint64>{42}
                                         << QStringList{"2026-01-05|prva"};
        // The name is judged at the blank line and not when the data arrives, so the two fields
        // may come in either order.
        QTest::newRow("data then event")
            << s("data: {\"id\":43,\"topic\":\"daily_sales\",\"key\":\"k\",\"changed_at\":1}\nevent: change\n\n")
            << QList<qint64>{43} << QStringList{"k"};
        // The event-stream standard joins data lines with a newline; here a later line replaces
        // the earlier one, so id 1 is never delivered.
        QTest::newRow("second data line wins")
            << s("event: change\ndata: {\"id\":1,\"key\":\"old\",\"changed_at\":1}\n"
                 "data: {\"id\":2,\"key\":\"new\",\"changed_at\":1}\n\n")
            << QList<qint64>{2} << QStringList{"new"};
        // The `id` field says 77, yet the change carries 5: the number inside the JSON counts, not
        // the stream's own event id.
        QTest::newRow("comments and other fields ignored")
            << s(": keep-alive\nid: 77\nretry: 10\nfoo: bar\n   \n" + change(5, "a")) << QList<qint64>{5}
            << QStringList{"a"};
        QTest::newRow("blanks around name and data")
            << s("event:   change  \ndata:   {\"id\":6,\"key\":\"b\",\"changed_at\":1}  \n\n") << QList<qint64>{6}
            << QStringList{"b"};
        QTest::newRow("CR LF endings") << s("event: change\r\ndata: {\"id\":8,\"key\":\"c\",\"changed_at\":1}\r\n\r\n")
                                       << QList<qint64>{8} << QStringList{"c"};
        QTest::newRow("bad JSON dropped, stream goes on")
            << s("event: change\ndata: {not json\n\n" + change(9, "d")) << QList<qint64>{9} << QStringList{"d"};
        // Well-formed JSON is not enough; the data must be an object.
        QTest::newRow("array dropped") << s("event: change\ndata: [1,2]\n\n") << QList<qint64>{} << QStringList{};
        QTest::newRow("no changed_at dropped") << s("event: change\ndata: {\"id\":3}\n\n") << QList<qint64>{}
                                               << QStringList{};
        QTest::newRow("change without data ignored") << s("event: change\n\n") << QList<qint64>{} << QStringList{};
        QTest::newRow("other event name ignored")
            << s("event: ping\ndata: {\"id\":4,\"changed_at\":1}\n\n") << QList<qint64>{} << QStringList{};
        // "Event" is an unknown field, so the block ends without a name, and data without the name
        // "change" is not delivered.
        QTest::newRow("field names are case-sensitive")
            << s("Event: change\ndata: {\"id\":4,\"changed_at\":1}\n\n") << QList<qint64>{} << QStringList{};
        // The first block has a name and no data, the second data and no name. If the name
        // outlived its blank line, id 4 would be delivered.
        QTest::newRow("buffers reset after each event")
            << s("event: change\n\ndata: {\"id\":4,\"changed_at\":1}\n\n") << QList<qint64>{} << QStringList{};
    }
    void events()
    {
        QFETCH(QString, stream);
        QFETCH(QList<qint64>, ids);
        QFETCH(QStringList, keys);
        FeedServer feed;
        feed.script = [&](int) { return SseScript{200, {stream.toStdString(), kSentinel}}; };
        auto client = makeClient(feed.base());
        Collected got;
        got.attach(*client);
        // start() completes once the connection is up, not when the stream ends, so the state can
        // be checked right after it.
        await(client->start());
        QVERIFY(client->isConnected());
        QTRY_VERIFY_WITH_TIMEOUT(got.has(999), 5000);
        QList<qint64> gotIds;
        QStringList gotKeys;
        for (const CdcChange &c : got.changes)
            if (c.id != 999) {
                gotIds << c.id;
                gotKeys << c.key;
            }
        QCOMPARE(gotIds, ids);
        QCOMPARE(gotKeys, keys);
        // The position follows the delivered changes, and the sentinel came last.
        QCOMPARE(client->lastId(), qint64(999));
        // A dropped event does not end the connection.
        QVERIFY(client->isConnected());
        QCOMPARE(feed.connections.load(), 1);
        await(client->dispose());
    }

    void listenersAreCalledAfterTheAddingCall()
    {
        FeedServer feed;
        // Both events travel in one chunk, yet they must arrive as two signals in stream order.
        feed.script = [&](int) { return SseScript{200, {change(1) + change(2)}}; };
        auto client = makeClient(feed.base());
        Collected got;
        got.attach(*client);
        await(client->start());
        QTRY_COMPARE_WITH_TIMEOUT(got.changes.size(), size_t(2), 5000);
        QCOMPARE(got.changes[0].id, qint64(1));
        QCOMPARE(got.changes[1].id, qint64(2));
        QCOMPARE(got.changes[1].topic, QStringLiteral("daily_sales"));
        await(client->dispose());
    }

    // ---- the request
    void request_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<bool>("ownOrigin"); // the feed on the configured server
        QTest::addColumn<QString>("authorization");
        QTest::newRow("token") << std::optional<QString>(QStringLiteral("abc")) << true << "Bearer abc";
        // An empty token has to leave the header out altogether instead of sending a bare "Bearer
        // ".
        QTest::newRow("empty token") << std::optional<QString>(QString()) << true << "";
        QTest::newRow("no token") << std::optional<QString>() << true << "";
        QTest::newRow("feed on another origin") << std::optional<QString>(QStringLiteral("abc")) << false << "";
    }
    void request()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(bool, ownOrigin);
        QFETCH(QString, authorization);
        FeedServer feed;
        feed.script = [&](int) { return SseScript{200, {}}; };
        // Host and port are those of the feed and just the scheme differs, which already makes it
        // another origin; the token of the configured server must then stay out of the request.
        const QString otherServer = QStringLiteral("https://127.0.0.1:%1/public").arg(feed.server.port());
        auto client = std::make_unique<TestFeed>(feed.base(), nullptr, token, ownOrigin ? QString() : otherServer);
        await(client->start());
        const auto reqs = feed.feedRequests();
        QCOMPARE(reqs.size(), size_t(1));
        const RecordedRequest &r = reqs[0];
        QCOMPARE(QString::fromStdString(r.header("Authorization")), authorization);
        // Comparing the text alone could not tell a missing header from an empty one.
        QCOMPARE(r.hasHeader("Authorization"), !authorization.isEmpty());
        QCOMPARE(r.header("Accept"), std::string("text/event-stream"));
        QCOMPARE(r.header("Cache-Control"), std::string("no-cache"));
        QVERIFY(!r.hasHeader("Cookie"));
        QCOMPARE(queryValue(r, "topic"), QStringLiteral("daily_sales"));
        QCOMPARE(queryValue(r, "since"), QStringLiteral("0"));
        QCOMPARE(client->topic(), std::optional<QString>(QStringLiteral("daily_sales")));
        // A second start while connected does nothing.
        await(client->start());
        QCOMPARE(feed.feedRequests().size(), size_t(1));
        await(client->dispose());
    }

    void cursorStoreSeedsTheFirstConnection()
    {
        FeedServer feed;
        // The first connection delivers id 20 and says bye; the second is held open, so the count
        // stays at two.
        feed.script = [&](int n) {
            return n == 0 ? SseScript{200, {change(20), "event: bye\n\n"}} : SseScript{200, {}};
        };
        auto store = std::make_shared<MemoryCdcCursorStore>();
        await(store->setLastId(QStringLiteral("daily_sales"), 17));
        auto client = makeClient(feed.base(), store);
        client->setBackoff(10ms, 50ms);
        await(client->start());
        QTRY_COMPARE_WITH_TIMEOUT(feed.connections.load(), 2, 5000);
        const auto reqs = feed.feedRequests();
        // The stored 17 seeds the first request. The second asks from 20, the id delivered in
        // between, which also has to reach the store.
        QCOMPARE(queryValue(reqs[0], "since"), QStringLiteral("17"));
        QCOMPARE(queryValue(reqs[1], "since"), QStringLiteral("20"));
        QCOMPARE(await(store->getLastId(QStringLiteral("daily_sales"))), std::optional<qint64>(20));
        await(client->dispose());
    }

    // ---- reconnecting
    void reconnectsAndResumes_data()
    {
        // Selects the case of the switch in reconnectsAndResumes, so the numbers here and there
        // must agree.
        QTest::addColumn<int>("ending");
        QTest::newRow("bye") << 0;
        QTest::newRow("end of response") << 1;
        QTest::newRow("silent connection (watchdog)") << 2;
        QTest::newRow("malformed UTF-8") << 3;
    }
    void reconnectsAndResumes()
    {
        QFETCH(int, ending);
        FeedServer feed;
        feed.script = [&](int n) {
            if (n > 0)
                return SseScript{200, {}};
            SseScript s{200, {change(42)}};
            switch (ending) {
            // Change 43 follows the bye in the same chunk, so the client has it in hand and must
            // still discard it.
            case 0: s.chunks.push_back("event: bye\n\n" + change(43)); break;
            case 1: s.end = SseScript::End::Close; break;
            case 2: s.end = SseScript::End::Silent; break;
            // C3 opens a two-byte character but 28 cannot continue one. The line is malformed, the
            // connection is given up, and change 43 behind it is lost with it.
            case 3: s.chunks.push_back("data: \xC3\x28\n\n" + change(43)); break;
            }
            return s;
        };
        auto client = makeClient(feed.base());
        client->setBackoff(10ms, 50ms);
        // Short enough to end the silent connection quickly, yet several times the 50 ms between
        // the keep-alives of a held one.
        client->setIdleLimit(300ms);
        Collected got;
        got.attach(*client);
        await(client->start());
        QTRY_COMPARE_WITH_TIMEOUT(feed.connections.load(), 2, 5000);
        const auto reqs = feed.feedRequests();
        QCOMPARE(queryValue(reqs[0], "since"), QStringLiteral("0"));
        // Asking from 42 and not 43 shows that the discarded change did not move the position
        // either.
        QCOMPARE(queryValue(reqs[1], "since"), QStringLiteral("42"));
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), 5000);
        QCOMPARE(client->attemptCount(), 0); // reset by the good connection
        // Nothing after the end of the first connection was delivered.
        QCOMPARE(got.changes.size(), size_t(1));
        QCOMPARE(got.changes[0].id, qint64(42));
        await(client->dispose());
    }

    void byeWaitsTwoSecondsAndStopCancels()
    {
        FeedServer feed;
        // The server holds the connection open after the bye, so it is the client that has to
        // leave.
        feed.script = [&](int) { return SseScript{200, {"event: bye\n\n"}}; };
        auto client = std::make_unique<TestFeed>(feed.base(), nullptr, QStringLiteral("t"));
        // 1400 ms past the epoch is a whole multiple of the 700 ms jitter
        // range: no jitter, so every delay is exact.
        client->setClock([] { return qint64(1400); });
        await(client->start());
        QTRY_VERIFY_WITH_TIMEOUT(client->isReconnectPending(), 5000);
        QVERIFY(!client->isConnected());
        QCOMPARE(client->lastReconnectDelayMs(), qint64(2000)); // twice the 1 s base
        await(client->stop());
        QVERIFY(!client->isReconnectPending());
        // The same on a 100 ms base with the reconnect's time moved by hand, so
        // that a stopped client can be watched letting its whole delay pass
        // without reconnecting.
        auto timer = std::make_unique<ManualOneShotTimer>();
        // The client takes ownership of the timer; this plain pointer serves to move its time and
        // is valid while the client keeps it.
        ManualOneShotTimer *t = timer.get();
        client->setReconnectTimer(std::move(timer));
        client->setBackoff(100ms, 500ms);
        await(client->start());
        QTRY_VERIFY(client->isReconnectPending());
        // Twice the 100 ms base. A count carried over from the first bye would give 400, so the
        // good connection in between has reset it.
        QCOMPARE(client->lastReconnectDelayMs(), qint64(200));
        await(client->stop());
        QVERIFY(!client->isReconnectPending());
        t->advance(400); // twice the delay
        QTRY_VERIFY(client->settled()); // a reconnect would hold its stream open
        // One connection for each of the two start() calls, none from a cancelled reconnect.
        QCOMPARE(feed.connections.load(), 2);
        // A later start resumes.
        await(client->start());
        QCOMPARE(feed.connections.load(), 3);
        await(client->dispose());
    }

    void failedAttemptsBackOff_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("status 503") << true;
        QTest::newRow("server unreachable") << false;
    }
    void failedAttemptsBackOff()
    {
        QFETCH(bool, reachable);
        FeedServer feed;
        feed.script = [&](int) { return SseScript{503, {}}; };
        QString base = feed.base();
        if (!reachable) {
            // A port that nothing listens on.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            // The port has to be read before close(), as a QTcpServer that is not listening
            // reports port 0.
            base = QStringLiteral("http://127.0.0.1:%1/public").arg(probe.serverPort());
            probe.close();
        }
        auto client = std::make_unique<TestFeed>(base, nullptr, QStringLiteral("t"));
        client->setClock([] { return qint64(1765432100123); }); // jitter 1765432100123 % 700
        // The remainder is 223, so the expected waits are 2223, 4223, 8223, 15223 and 15223 ms.
        const qint64 jitter = 1765432100123 % 700;
        const qint64 expected[] = {2000, 4000, 8000, 15000, 15000};
        for (qint64 wait : expected) {
            // Each attempt is started by hand here instead of waiting for the timer.
            try {
                // Starting while a reconnect is pending makes an attempt at once and still raises
                // the count, so five rounds walk through the whole table.
                await(client->start());
                QFAIL("start() should raise");
            } catch (const ApiException &e) {
                // A connection that never came about raises ApiException with status 0, while a
                // 503 answer raises TesmorException with the URL and the body in its message.
                QVERIFY(!reachable);
                QVERIFY2(e.statusCode() == 0, qPrintable(e.toString()));
            } catch (const TesmorException &e) {
                QVERIFY(reachable);
                QVERIFY2(e.message().startsWith(QStringLiteral("SSE failed: 503 url=")), qPrintable(e.message()));
                QVERIFY(e.message().contains(QStringLiteral("since=0")));
                QVERIFY(e.message().endsWith(QStringLiteral(" body=service down")));
            }
            QVERIFY(client->isReconnectPending());
            QCOMPARE(client->lastReconnectDelayMs(), wait + jitter);
        }
        await(client->stop());
        QVERIFY(!client->isReconnectPending());
        QVERIFY(!client->isRunning());
        QCOMPARE(client->attemptCount(), 5); // kept for a later start
    }

    void plainHttpOnlyToLoopback()
    {
        auto client = std::make_unique<TestFeed>(QStringLiteral("http://shop.example.com/public"), nullptr,
                                                 QStringLiteral("t"));
        try {
            await(client->start());
            QFAIL("start() should raise");
        } catch (const ApiException &e) {
            QVERIFY2(e.toString().contains(QStringLiteral("Nesiguran")), qPrintable(e.toString()));
        }
        // A refused address is handled like any failed attempt: start() raises and a reconnect is
        // still planned, so the test has to dispose of the client.
        QVERIFY(client->isReconnectPending());
        await(client->dispose());
    }

    void disposeEndsTheStream()
    {
        FeedServer feed;
        feed.script = [&](int) { return SseScript{200, {change(1)}}; };
        auto client = makeClient(feed.base());
        Collected got;
        got.attach(*client);
        await(client->start());
        QTRY_COMPARE_WITH_TIMEOUT(got.changes.size(), size_t(1), 5000);
        await(client->dispose());
        QVERIFY(client->isDisposed());
        QVERIFY(!client->isRunning());
        QVERIFY(!client->isConnected());
        // The closing signal may come after dispose() has completed, so it is awaited.
        QTRY_VERIFY_WITH_TIMEOUT(got.closed, 2000);
        // A disposed client does not start again.
        await(client->start());
        QCOMPARE(feed.connections.load(), 1);
        QVERIFY(!client->isRunning());
    }

    void stopWhileConnectingDoesNotRaise()
    {
        FeedServer feed;
        // Holds the handler before it returns, so the client has sent its request but has no
        // status yet. The script's copy and this one share their state, which is why open() below
        // releases it.
        const Latch head = feed.server.latch();
        feed.script = [head](int) {
            head.wait();
            return SseScript{200, {change(5)}};
        };
        auto client = makeClient(feed.base());
        Collected got;
        got.attach(*client);
        // A QCoro task begins to run when it is called, so the request is under way before
        // anything awaits it. The task is kept to check how it ends.
        auto task = client->start();
        QTRY_COMPARE(head.held(), 1); // the client waits for the answer's head
        await(client->stop());
        await(std::move(task)); // returns quietly
        QVERIFY(!client->isConnected());
        QVERIFY(!client->isReconnectPending());
        // The answer comes after all, to a request the stop has abandoned.
        head.open();
        // Both waits are needed before the last check: first the handler gets past the latch, then
        // the client's replies finish. Without them the list could be empty merely because nothing
        // had arrived yet.
        QTRY_COMPARE(head.passed(), 1);
        QTRY_VERIFY(client->settled());
        QVERIFY(got.changes.empty());
    }
};

// Provides a QCoreApplication, whose event loop the sockets and timers need, without a graphical
// platform.
QTEST_GUILESS_MAIN(TstCdcRealtimeClient)
#include "tst_cdc_realtime_client.moc"
