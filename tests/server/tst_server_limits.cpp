// The stand-in server under clients that hold connections: open change
// streams and slow senders, from one address or many, do not starve ordinary
// requests; a stream's slot is freed when its client goes, a user holds a few
// streams and a stream ends with its session; connections that send nothing
// are cut before a body under way; document readings run a few at once on
// texts of bounded size; a connection the system gives no thread is refused;
// bodies are refused on their headers (no token, too large) before they are
// read.
#include "support/demo_answer.h"
#include "support/demo_server.h"
#include "support/process_memory.h"
#include "support/raw_connection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>


#include <chrono>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Requests whose heads were admitted and whose bodies come a byte at a time
// (so that the server, which waits two seconds at most for each piece,
// keeps them), until each is finished.
class HeldRequests
{
public:
    explicit HeldRequests(int port) : m_port(port), m_trickle([this] { trickle(); }) {}
    ~HeldRequests()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_trickle.join();
    }
    // Sends `head` (which asks to be told to go on) for a body of `body`:
    // the status of the first answer, 100 when the request is held.
    int hold(const std::string &head, const std::string &body)
    {
        auto c = std::make_unique<RawConnection>(m_port);
        if (!c->send(head))
            return 0;
        const std::string first = c->readUntil("\r\n\r\n", 10000);
        const int status = RawConnection::statusOf(first);
        m_lastAnswer = status == 100 ? std::string() : c->readAnswer(10000);
        if (status == 100) {
            std::lock_guard lock(m_mutex);
            m_held.push_back({std::move(c), body, 0});
        }
        return status;
    }
    // The whole answer to a refusal that hold() got.
    const std::string &lastAnswer() const { return m_lastAnswer; }
    // Sends the rest of the body of the held request `i`; its answer.
    std::string finish(size_t i)
    {
        std::lock_guard lock(m_mutex);
        Held &h = m_held.at(i);
        h.c->send(h.body.substr(h.sent));
        h.sent = h.body.size();
        return h.c->readAnswer(10000);
    }
    size_t size()
    {
        std::lock_guard lock(m_mutex);
        return m_held.size();
    }

private:
    struct Held
    {
        std::unique_ptr<RawConnection> c;
        std::string body;
        size_t sent;
    };
    void trickle()
    {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_done)
                    return;
                for (Held &h : m_held)
                    if (h.sent + 1 < h.body.size() && h.c->send(h.body.substr(h.sent, 1)))
                        ++h.sent;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    const int m_port;
    std::mutex m_mutex;
    std::vector<Held> m_held;
    bool m_done = false;
    std::string m_lastAnswer;
    std::thread m_trickle;
};

std::string streamRequest(const std::string &cookie)
{
    return "GET /public/realtime_changes.php?topic=daily_sales HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Authorization: Bearer srv-token\r\nCookie: " + cookie + "\r\nAccept: text/event-stream\r\n\r\n";
}

// Opens a change stream from `from`; the first line of the answer, or of the
// refusal.
std::string openStream(RawConnection &c, const std::string &cookie)
{
    if (!c.send(streamRequest(cookie)))
        return {};
    const std::string answer = c.readUntil("\n", 3000);
    return answer.substr(0, answer.find('\r'));
}

} // namespace

class TstServerLimits : public QObject
{
    Q_OBJECT
    DemoServer m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
    }
    void cleanupTestCase() { m_server.stop(); }

    // Every client on the daily sales screen holds a change stream open; some
    // senders are slow. A ninth client is still served at once.
    void heldConnectionsDoNotStarveRequests()
    {
        // The slow heads are held far longer than any wait this test allows,
        // so a request starved behind them fails its read instead of being
        // served once they are cut; however slow the machine, one that is not
        // starved is served.
        DemoServer patient;
        QVERIFY(patient.start({QStringLiteral("--head-limit-s"), QStringLiteral("600")}));
        auto client = patient.http("korisnik");
        QVERIFY(client);
        // Users of the test's own, so that none holds more streams than a user
        // may: four to hold them, a fifth for the one past the address's cap.
        std::vector<std::string> users;
        for (int u = 0; u < 5; ++u) {
            users.push_back(patient.newUserCookie("held" + std::to_string(u)));
            QVERIFY(!users.back().empty());
        }
        std::vector<std::unique_ptr<RawConnection>> streams, slow;
        for (int i = 0; i < 8; ++i) {
            streams.push_back(std::make_unique<RawConnection>(patient.port()));
            QVERIFY(streams.back()->send(streamRequest(users[size_t(i % 4)])));
            QVERIFY(streams.back()->readUntil(": connected", 3000).find(": connected") != std::string::npos);
        }
        for (int i = 0; i < 8; ++i) {
            slow.push_back(std::make_unique<RawConnection>(patient.port()));
            QVERIFY(slow.back()->send("POST /public/daily_sales_upsert.php HTTP/1.1\r\nHo"));
        }
        auto fresh = std::make_unique<httplib::Client>("127.0.0.1", patient.port());
        fresh->set_connection_timeout(20, 0);
        fresh->set_read_timeout(20, 0);
        auto res = client->Get("/public/daily_sales_day.php?date=2026-12-01");
        QVERIFY(res && res->status == 200);
        auto other = fresh->Get("/public/company/profile_get.php", {{"Authorization", "Bearer srv-token"}});
        QVERIFY(other && other->status == 200);

        // One address may hold 16 streams; the next is told why it is refused.
        for (int i = 8; i < 16; ++i) {
            streams.push_back(std::make_unique<RawConnection>(patient.port()));
            QVERIFY(streams.back()->send(streamRequest(users[size_t(i % 4)])));
            QVERIFY(streams.back()->readUntil(": connected", 3000).find(": connected") != std::string::npos);
        }
        RawConnection extra(patient.port());
        QVERIFY(extra.send(streamRequest(users[4])));
        const std::string refused = extra.readUntil("}", 3000);
        QVERIFY2(refused.rfind("HTTP/1.1 429", 0) == 0, refused.c_str());
        QVERIFY(refused.find("\"ok\":false") != std::string::npos);
    }

    // One address holds only so many connections, and another client is
    // served while they are held. Past the cap a connection is served only
    // for a request that carries a session: a signed-in user is served from
    // the crowded address, a request with the token alone is told why it is
    // refused. The heads are held far longer than a loaded machine may take
    // to open 300 connections, so the cap, never the time limit, is what
    // refuses 44 of them once their heads are in; a client starved behind
    // them would wait for that long limit and fail its read.
    void addressesAreCappedWhileAnotherIsServed()
    {
        DemoServer patient;
        QVERIFY(patient.start({QStringLiteral("--head-limit-s"), QStringLiteral("600")}));
        const std::string cookie = patient.sessionCookie("korisnik");
        QVERIFY(!cookie.empty());
        constexpr size_t kOpened = 300, kCap = 256;
        std::vector<std::unique_ptr<RawConnection>> held;
        for (size_t i = 0; i < kOpened; ++i) {
            held.push_back(std::make_unique<RawConnection>(patient.port(), "127.0.0.2"));
            QVERIFY(held.back()->isOpen());
            QVERIFY(held.back()->send("GET /public/company/profile_get.php HTTP/1.1\r\nHo"));
        }
        auto client = patient.http("korisnik");
        QVERIFY(client);
        auto res = client->Get("/public/daily_sales_day.php?date=2026-12-01");
        QVERIFY(res && res->status == 200);
        const std::string request = "GET /public/daily_sales_day.php?date=2026-12-01 HTTP/1.1\r\nHost: x\r\n"
                                    "Authorization: Bearer srv-token\r\n";
        RawConnection signedIn(patient.port(), "127.0.0.2");
        QVERIFY(signedIn.send(request + "Cookie: " + cookie + "\r\n\r\n"));
        const std::string served = signedIn.readAnswer(20000);
        QVERIFY2(RawConnection::statusOf(served) == 200, served.substr(0, 300).c_str());
        RawConnection tokenOnly(patient.port(), "127.0.0.2");
        QVERIFY(tokenOnly.send("GET /public/company/profile_get.php HTTP/1.1\r\nHost: x\r\n"
                               "Authorization: Bearer srv-token\r\n\r\n"));
        const std::string refused = tokenOnly.readAnswer(20000);
        QVERIFY2(RawConnection::statusOf(refused) == 503 &&
                     refused.find("Previše otvorenih veza s ove adrese") != std::string::npos,
                 refused.substr(0, 300).c_str());
        // The held ones are neither answered nor cut.
        for (size_t i = 0; i < kOpened; ++i)
            QVERIFY(held[i]->readWaiting().empty() && !held[i]->closedByPeer());
        // Their heads come in, with the token alone: those within the cap
        // are served, the others told that the address holds too many
        // connections.
        size_t refusedPastCap = 0, servedWithinCap = 0;
        for (size_t i = 0; i < kOpened; ++i)
            QVERIFY(held[i]->send("st: x\r\nAuthorization: Bearer srv-token\r\n\r\n"));
        for (size_t i = 0; i < kOpened; ++i) {
            const std::string answer = held[i]->readAnswer(60000);
            const int status = RawConnection::statusOf(answer);
            QVERIFY2(status == 503 || status == 200, answer.substr(0, 300).c_str());
            (status == 503 ? refusedPastCap : servedWithinCap)++;
        }
        QCOMPARE(refusedPastCap, kOpened - kCap);
        QCOMPARE(servedWithinCap, kCap);
    }

    // A shop's computers share one address: a user whose requests keep 300
    // connections busy there holds only so many of them (64), the others are
    // told why and closed, and another user's sign-in from that address is
    // served meanwhile; the held requests are answered once they go on.
    void oneUsersConnectionsLeaveRoomForOthersAtTheAddress()
    {
        QTemporaryDir pauses;
        QVERIFY(pauses.isValid());
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path()}));
        const std::string cookie = server.sessionCookie("korisnik");
        QVERIFY(!cookie.empty());
        const QString point = pauses.filePath(QStringLiteral("route_GET_daily_sales_day.php"));
        QFile hold(point + QStringLiteral(".hold"));
        QVERIFY(hold.open(QIODevice::WriteOnly));
        hold.close();
        // A check that fails lets the held requests go.
        const struct Release
        {
            QFile &hold;
            ~Release() { hold.remove(); }
        } release{hold};
        const auto held = [&] {
            QFile reached(point + QStringLiteral(".reached"));
            return size_t(reached.open(QIODevice::ReadOnly) ? reached.readAll().count('\n') : 0);
        };
        constexpr size_t kOpened = 300, kSeats = 64;
        const char *shop = "127.0.0.2";
        std::vector<std::unique_ptr<RawConnection>> busy;
        for (size_t i = 0; i < kOpened; ++i) {
            busy.push_back(std::make_unique<RawConnection>(server.port(), shop));
            QVERIFY(busy.back()->send("GET /public/daily_sales_day.php?date=2026-12-01 HTTP/1.1\r\nHost: x\r\n"
                                      "Authorization: Bearer srv-token\r\nCookie: " + cookie + "\r\n\r\n"));
        }
        const auto closed = [&] {
            size_t n = 0;
            for (auto &c : busy) {
                c->readWaiting();
                n += c->closedByPeer();
            }
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(held() + closed(), kOpened, 120000);
        QCOMPARE(held(), kSeats);
        for (auto &c : busy)
            if (c->closedByPeer()) {
                const std::string answer = c->readAnswer(0);
                QVERIFY2(RawConnection::statusOf(answer) == 503 &&
                             answer.find("Previše otvorenih veza ovog korisnika") != std::string::npos,
                         answer.substr(0, 300).c_str());
            }

        RawConnection signIn(server.port(), shop);
        const std::string body = Json{{"username", "admin"}, {"password", "demo-pass"}}.dump();
        QVERIFY(signIn.send("POST /public/auth/login.php HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer srv-token\r\n"
                            "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body));
        const std::string signedIn = signIn.readAnswer(30000);
        QVERIFY2(RawConnection::statusOf(signedIn) == 200, signedIn.substr(0, 300).c_str());

        hold.remove();
        for (auto &c : busy)
            if (!c->closedByPeer()) {
                const std::string answer = c->readAnswer(60000);
                QVERIFY2(RawConnection::statusOf(answer) == 200, answer.substr(0, 300).c_str());
            }
    }

    // A head or a body that trickles in holds its connection for a few seconds
    // only, however steadily its bytes come: cut after the limit (4 s), never
    // before it. The loop's own bound is far beyond the limit, so a loaded
    // machine's slowness cannot pass for the cut.
    void slowHeadsAndBodiesAreCut()
    {
        // A byte every 300 ms never completes the head.
        RawConnection slow(m_server.port());
        QElapsedTimer t;
        t.start();
        const std::string head = "GET /public/company/profile_get.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        bool cut = false;
        for (size_t i = 0; !cut && t.elapsed() < 60000; ++i) {
            cut = !slow.send(std::string(1, i < head.size() ? head[i] : 'x')) ||
                  slow.readUntil("\n", 300).size() > 0 || slow.closedByPeer();
        }
        QVERIFY2(cut && t.elapsed() > 3000, qPrintable(QString::number(t.elapsed())));

        // A short body likewise.
        RawConnection slowBody(m_server.port());
        QVERIFY(slowBody.send("POST /public/auth/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Authorization: Bearer srv-token\r\nContent-Type: application/json\r\n"
                              "Content-Length: 1000\r\n\r\n"));
        t.restart();
        cut = false;
        while (!cut && t.elapsed() < 60000)
            cut = !slowBody.send(" ") || slowBody.readUntil("\n", 300).size() > 0 || slowBody.closedByPeer();
        QVERIFY2(cut && t.elapsed() > 3000, qPrintable(QString::number(t.elapsed())));
    }

    // Many addresses, each under its cap, together hold more connections than
    // the server has threads: heads and bodies that trickle in. A request that
    // arrives whole from another address is still served (bench_server_limits
    // measures how soon: well under a second on an idle machine).
    void tricklingFromManyAddressesDoesNotStarveRequests()
    {
        // As above: the trickling heads and bodies are never cut by their time
        // limit during the test, so only the waiting room makes room.
        DemoServer patient;
        QVERIFY(patient.start({QStringLiteral("--head-limit-s"), QStringLiteral("600")}));
        constexpr int kAddresses = 5, kEach = 220;
        std::vector<std::unique_ptr<RawConnection>> held;
        const std::string bodyHead = "POST /public/auth/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                     "Authorization: Bearer srv-token\r\nContent-Type: application/json\r\n"
                                     "Content-Length: 1000\r\n\r\n{";
        for (int a = 0; a < 2 * kAddresses; ++a) {
            const std::string from = "127.0.1." + std::to_string(a + 1);
            for (int i = 0; i < kEach; ++i) {
                held.push_back(std::make_unique<RawConnection>(patient.port(), from.c_str()));
                QVERIFY(held.back()->isOpen());
                held.back()->send(a < kAddresses ? std::string("GET /public/daily_sales_day.php HTTP/1.1\r\nHo")
                                                 : bodyHead);
            }
        }
        httplib::Client fresh("127.0.0.1", patient.port());
        fresh.set_connection_timeout(20, 0);
        fresh.set_read_timeout(20, 0);
        auto res = fresh.Get("/public/company/profile_get.php", {{"Authorization", "Bearer srv-token"}});
        QVERIFY(res && res->status == 200);
    }

    // A change stream whose client has gone gives its slot back at once, so
    // the client's reconnect is not refused as one stream too many.
    void closedStreamsFreeTheirSlots()
    {
        const char *from = "127.0.2.1";
        std::vector<std::string> users;
        for (int u = 0; u < 4; ++u) {
            users.push_back(m_server.newUserCookie("freed" + std::to_string(u)));
            QVERIFY(!users.back().empty());
        }
        std::vector<std::unique_ptr<RawConnection>> streams;
        for (int i = 0; i < 16; ++i) {
            streams.push_back(std::make_unique<RawConnection>(m_server.port(), from));
            QCOMPARE(openStream(*streams.back(), users[size_t(i % 4)]), std::string("HTTP/1.1 200 OK"));
        }
        streams.erase(streams.begin()); // the first user's
        // Before the stream's next keep-alive (15 s) would have told.
        QElapsedTimer t;
        t.start();
        std::string first;
        while (t.elapsed() < 12000) {
            RawConnection again(m_server.port(), from);
            first = openStream(again, users[0]);
            if (first == "HTTP/1.1 200 OK")
                break;
            again.readUntil("never", 200); // a pause between tries, as a client's back-off
        }
        QCOMPARE(first, std::string("HTTP/1.1 200 OK"));

        // Without a session there is no stream.
        RawConnection anonymous(m_server.port(), from);
        QVERIFY(anonymous.send("GET /public/realtime_changes.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Authorization: Bearer srv-token\r\nAccept: text/event-stream\r\n\r\n"));
        const std::string refused = anonymous.readUntil("}", 3000);
        QVERIFY2(refused.rfind("HTTP/1.1 403", 0) == 0 && refused.find("\"ok\":false") != std::string::npos,
                 refused.c_str());
    }

    // A user holds at most four change streams, from however many machines,
    // and another user still gets one. A stream ends soon after its session
    // does (here: its user signs out) instead of delivering changes on.
    void streamsAreCappedPerUserAndEndWithTheirSession()
    {
        const std::string mine = m_server.newUserCookie("streamer"), other = m_server.newUserCookie("streamer2");
        QVERIFY(!mine.empty() && !other.empty());
        std::vector<std::unique_ptr<RawConnection>> streams;
        for (int i = 0; i < 4; ++i) {
            const std::string from = "127.0.4." + std::to_string(i + 1);
            streams.push_back(std::make_unique<RawConnection>(m_server.port(), from.c_str()));
            QCOMPARE(openStream(*streams.back(), mine), std::string("HTTP/1.1 200 OK"));
        }
        RawConnection fifth(m_server.port(), "127.0.4.5");
        QVERIFY(fifth.send(streamRequest(mine)));
        const std::string refused = fifth.readAnswer(5000);
        QVERIFY2(RawConnection::statusOf(refused) == 429 && refused.find("\"ok\":false") != std::string::npos,
                 refused.c_str());
        RawConnection others(m_server.port(), "127.0.4.5");
        QCOMPARE(openStream(others, other), std::string("HTTP/1.1 200 OK"));

        httplib::Client c("127.0.0.1", m_server.port());
        auto out = c.Post("/public/auth/logout.php", {{"Authorization", "Bearer srv-token"}, {"Cookie", mine}}, "{}",
                          "application/json");
        QVERIFY(out && out->status == 200);
        for (auto &s : streams) {
            const std::string got = s->readUntil("\r\n0\r\n\r\n", 30000);
            QVERIFY2(got.find("\r\n0\r\n\r\n") != std::string::npos, got.c_str());
        }
    }

    // Seven hundred connections that send nothing, from three addresses,
    // while a signed-in client sends a body at a steady pace: the waiting room
    // cuts the silent ones first, never the body under way, which is stored.
    void silentConnectionsAreCutBeforeABodyUnderWay()
    {
        const std::string cookie = m_server.sessionCookie("korisnik");
        const std::string body =
            "module=Polagano&action_type=create&action=Slanje&details=" + std::string(1000 * 1024, 'd');
        RawConnection upload(m_server.port());
        QVERIFY(upload.send("POST /public/logs/create.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Authorization: Bearer srv-token\r\nCookie: " + cookie +
                            "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n"));
        constexpr size_t kPiece = 16 * 1024;
        size_t sent = 0;
        const auto sendPiece = [&] {
            const size_t n = std::min(kPiece, body.size() - sent);
            const bool ok = upload.send(body.substr(sent, n));
            sent += n;
            return ok;
        };
        QVERIFY(sendPiece());
        std::vector<std::unique_ptr<RawConnection>> silent;
        for (int a = 0; a < 3; ++a) {
            const std::string from = "127.0.6." + std::to_string(a + 1);
            for (int i = 0; i < 240; ++i) {
                silent.push_back(std::make_unique<RawConnection>(m_server.port(), from.c_str()));
                QVERIFY(silent.back()->isOpen());
                if (i % 20 == 0)
                    QVERIFY(sendPiece());
            }
        }
        while (sent < body.size())
            QVERIFY(sendPiece());
        const std::string answer = upload.readAnswer(20000);
        QVERIFY2(RawConnection::statusOf(answer) == 200, answer.substr(0, 300).c_str());
    }

    // Reads hold neither the write connection nor the quick reads: as many
    // long reads as the server has connections for them (8) are held in the
    // middle of their read transaction, each inside a statement of its read
    // (as a long statement holds it: a read made on the write connection
    // would hold that connection, and the others and the write would wait),
    // and another user's small write is answered meanwhile; the reads then
    // answer too.
    void heldReadsDoNotHoldWrites()
    {
        QTemporaryDir pauses;
        QVERIFY(pauses.isValid());
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path()}));
        constexpr int kReads = 8;
        std::vector<std::unique_ptr<httplib::Client>> readers;
        for (int i = 0; i < kReads; ++i) {
            readers.push_back(server.http("korisnik"));
            QVERIFY(readers.back());
        }
        auto writer = server.http("manager");
        QVERIFY(writer);
        QFile hold(pauses.filePath(QStringLiteral("sales_meta.hold")));
        QVERIFY(hold.open(QIODevice::WriteOnly));
        hold.close();
        std::vector<int> statuses(kReads, 0);
        {
            std::vector<std::jthread> reads;
            // A check that fails lets the reads go before they are joined.
            const struct Release
            {
                QFile &hold;
                ~Release() { hold.remove(); }
            } release{hold};
            for (int i = 0; i < kReads; ++i)
                reads.emplace_back([&, i] {
                    auto res = readers[size_t(i)]->Get("/public/sales_meta.php");
                    statuses[size_t(i)] = res ? res->status : 0;
                });
            const auto heldReads = [&] {
                QFile reached(pauses.filePath(QStringLiteral("sales_meta.reached")));
                return reached.open(QIODevice::ReadOnly) ? reached.readAll().count('\n') : 0;
            };
            QTRY_COMPARE_WITH_TIMEOUT(heldReads(), kReads, 60000);
            const Json body{{"date", "2071-03-04"},
                            {"shift", "prva"},
                            {"rosvika", {{"maloprodaja", 10.0}, {"veleprodaja", 1.0}}},
                            {"melvira", {{"maloprodaja", 2.0}, {"veleprodaja", 3.0}}},
                            {"web", {{"maloprodaja", 4.0}, {"veleprodaja", 5.0}}},
                            {"visitors", {{"jutro", 3}, {"poslijepodne", 7}}}};
            auto saved = writer->Post("/public/daily_sales_upsert.php", body.dump(), "application/json");
            QVERIFY(saved);
            QCOMPARE(saved->status, 200);
        }
        QCOMPARE(statuses, std::vector<int>(kReads, 200));
    }

    // Document readings run a few at once: two per user, four in all; the
    // next is refused on its head, in Croatian, until one ends. Other
    // requests are served meanwhile.
    void documentReadingsRunAFewAtOnce()
    {
        std::vector<std::string> users;
        for (int u = 0; u < 3; ++u) {
            users.push_back(m_server.newUserCookie("reader" + std::to_string(u)));
            QVERIFY(!users.back().empty());
        }
        const std::string body =
            Json{{"raw_text", "Ponuda broj: 7\nNepoznati dobavljač d.o.o.\n" + std::string(200, ' ')}}.dump();
        const auto head = [&body](const std::string &cookie) {
            return "POST /public/doc_parse/parse.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer srv-token\r\n"
                   "Cookie: " + cookie + "\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n"
                   "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        };
        HeldRequests held(m_server.port());
        QCOMPARE(held.hold(head(users[0]), body), 100);
        QCOMPARE(held.hold(head(users[0]), body), 100);
        QCOMPARE(held.hold(head(users[0]), body), 429); // the user's third
        QVERIFY2(held.lastAnswer().find("pokušajte ponovno") != std::string::npos, held.lastAnswer().c_str());
        QCOMPARE(held.hold(head(users[1]), body), 100);
        QCOMPARE(held.hold(head(users[1]), body), 100);
        QCOMPARE(held.hold(head(users[2]), body), 429); // the fifth in all
        auto client = m_server.http("korisnik");
        QVERIFY(client);
        auto res = client->Get("/public/daily_sales_day.php?date=2026-12-01");
        QVERIFY(res && res->status == 200);

        // One reading ends: the next is taken.
        QCOMPARE(RawConnection::statusOf(held.finish(0)), 404); // no profile knows the document
        QCOMPARE(held.hold(head(users[2]), body), 100);
        for (size_t i = 1; i < held.size(); ++i)
            QCOMPARE(RawConnection::statusOf(held.finish(i)), 404);
    }

    // A document's text is read up to 1 MB; a longer one is refused in
    // Croatian before its lines are taken apart.
    void documentTextsAreCapped_data()
    {
        QTest::addColumn<int>("textBytes");
        QTest::addColumn<int>("status");
        QTest::newRow("a short offer") << 2000 << 404;
        QTest::newRow("1 MB and a byte") << 1024 * 1024 + 1 << 413;
        QTest::newRow("13 MB of short lines, a body of 19.5 MB") << 13 * 1024 * 1024 << 413;
    }
    void documentTextsAreCapped()
    {
        QFETCH(int, textBytes);
        QFETCH(int, status);
        std::string text;
        text.reserve(size_t(textBytes));
        while (text.size() + 2 <= size_t(textBytes))
            text += "a\n";
        text.resize(size_t(textBytes), 'a');
        auto c = m_server.http("korisnik");
        QVERIFY(c);
        const DemoAnswer a = answerOf(c->Post("/public/doc_parse/parse.php", Json{{"raw_text", text}}.dump(), "application/json"));
        QCOMPARE(a.status, status);
        if (status == 413)
            QVERIFY2(a.body.value("error", std::string()).find("predug") != std::string::npos, a.body.dump().c_str());
    }

    // When the system gives the server no more threads (here: no address
    // space left for another thread's stack), a new connection is not served
    // by ending the server: one that waits without the token is cut to free
    // a thread, or, with none to cut, the new one is refused with 503. A
    // signed-in user's request still finds its place meanwhile, and once
    // threads can be had again the server serves as before.
    void connectionsWithoutAThreadAreRefused()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("an instrumented server reserves its address space otherwise");
#endif
        DemoServer server; // its limits are changed
        QVERIFY(server.start());
        auto client = server.http("korisnik");
        QVERIFY(client);
        const auto pid = pid_t(server.pid());
        rlimit old{};
        QCOMPARE(::prlimit(pid, RLIMIT_AS, nullptr, &old), 0);
        const double reserved = statusMb(server.pid(), "VmSize");
        QVERIFY(reserved > 0);
        const rlimit tight{rlim_t((reserved + 24) * 1024 * 1024), old.rlim_max};
        QCOMPARE(::prlimit(pid, RLIMIT_AS, &tight, nullptr), 0);
        std::vector<std::unique_ptr<RawConnection>> conns;
        for (int i = 0; i < 64; ++i)
            conns.push_back(std::make_unique<RawConnection>(server.port()));
        int turnedAway = 0;
        QElapsedTimer t;
        t.start();
        while (turnedAway == 0 && t.elapsed() < 10000)
            for (auto &c : conns)
                if (c->readUntil("}", 10).find("HTTP/1.1 503") != std::string::npos || c->closedByPeer())
                    ++turnedAway;
        // Beside the connections that hold every thread the system gives.
        auto res = client->Get("/public/daily_sales_day.php?date=2026-12-01");
        const int status = res ? res->status : 0;
        QCOMPARE(::prlimit(pid, RLIMIT_AS, &old, nullptr), 0);
        QVERIFY(turnedAway > 0);
        QVERIFY2(status == 200, qPrintable(QString::number(status) + " " + QString::fromStdString(res ? res->body : httplib::to_string(res.error()))));
        conns.clear();
        res = client->Get("/public/daily_sales_day.php?date=2026-12-01");
        QVERIFY(res && res->status == 200);
    }

    // Bodies without the token are refused on their headers and never read:
    // four 50 MB bodies leave the server's memory small.
    void bodiesAreRefusedBeforeTheyAreRead()
    {
        const std::string big = "Content-Type: application/json\r\nContent-Length: 52428800\r\n\r\n";
        std::vector<std::unique_ptr<RawConnection>> conns;
        // Three to a route without the token, one with the token to a path
        // no route serves.
        for (const char *path : {"/daily_sales_upsert.php", "/users/create.php", "/daily_sales_upsert.php", "/nema.php"}) {
            const bool unserved = std::string(path) == "/nema.php";
            conns.push_back(std::make_unique<RawConnection>(m_server.port()));
            QVERIFY(conns.back()->send(std::string("POST /public") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                       (unserved ? "Authorization: Bearer srv-token\r\n" : "") + big));
            const std::string answer = conns.back()->readUntil("}", 2000);
            QVERIFY2(answer.rfind(unserved ? "HTTP/1.1 404" : "HTTP/1.1 401", 0) == 0, answer.c_str());
        }
        const std::string mb(1024 * 1024, '7');
        for (auto &c : conns)
            for (int i = 0; i < 50 && c->send(mb); ++i) {
            }
        const double rss = residentMb(m_server.pid());
        QVERIFY2(memoryBelow(rss, 100), qPrintable(QString::number(rss)));

        // With the token, a JSON route takes no more than its small limit, and a
        // body must say its length.
        auto withToken = [&](const std::string &path, const std::string &headers) {
            RawConnection c(m_server.port());
            c.send("POST /public" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer srv-token\r\n" +
                   headers);
            return c.readUntil("}", 2000);
        };
        std::string a = withToken("/daily_sales_upsert.php", "Content-Type: application/json\r\nContent-Length: 2000000\r\n\r\n");
        QVERIFY2(a.rfind("HTTP/1.1 413", 0) == 0 && a.find("\"ok\":false") != std::string::npos, a.c_str());
        a = withToken("/daily_sales_upsert.php", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        QVERIFY2(a.rfind("HTTP/1.1 411", 0) == 0, a.c_str());
        a = withToken("/daily_sales_send_report_upload.php",
                      "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: 9000000\r\n\r\n");
        QVERIFY2(a.rfind("HTTP/1.1 413", 0) == 0, a.c_str());

        // The server goes on answering.
        auto client = m_server.http("korisnik");
        QVERIFY(client);
        auto res = client->Get("/public/daily_sales_day.php?date=2026-12-01");
        QVERIFY(res && res->status == 200);
    }
};

QTEST_GUILESS_MAIN(TstServerLimits)
#include "tst_server_limits.moc"
