// The stand-in server under clients that hold connections: open change
// streams and slow senders, from one address or many, do not starve ordinary
// requests; a stream's slot is freed when its client goes; bodies are refused
// on their headers (no token, too large) before they are read.
#include "support/demo_server.h"
#include "support/process_memory.h"
#include "support/raw_connection.h"

#include <QElapsedTimer>
#include <QTest>


#include <chrono>
#include <memory>
#include <vector>

namespace {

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
    std::string m_cookie;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_cookie = m_server.sessionCookie("korisnik");
        QVERIFY(!m_cookie.empty());
    }
    void cleanupTestCase() { m_server.stop(); }

    // Every client on the daily sales screen holds a change stream open; some
    // senders are slow. A ninth client is still served at once.
    void heldConnectionsDoNotStarveRequests()
    {
        auto client = m_server.http("korisnik");
        QVERIFY(client);
        // Users of the test's own, so that none holds more streams than a user
        // may: four to hold them, a fifth for the one past the address's cap.
        std::vector<std::string> users;
        for (int u = 0; u < 5; ++u) {
            users.push_back(m_server.newUserCookie("held" + std::to_string(u)));
            QVERIFY(!users.back().empty());
        }
        std::vector<std::unique_ptr<RawConnection>> streams, slow;
        for (int i = 0; i < 8; ++i) {
            streams.push_back(std::make_unique<RawConnection>(m_server.port()));
            QVERIFY(streams.back()->send(streamRequest(users[size_t(i % 4)])));
            QVERIFY(streams.back()->readUntil(": connected", 3000).find(": connected") != std::string::npos);
        }
        for (int i = 0; i < 8; ++i) {
            slow.push_back(std::make_unique<RawConnection>(m_server.port()));
            QVERIFY(slow.back()->send("POST /public/daily_sales_upsert.php HTTP/1.1\r\nHo"));
        }
        auto fresh = std::make_unique<httplib::Client>("127.0.0.1", m_server.port());
        fresh->set_connection_timeout(1, 0);
        fresh->set_read_timeout(1, 0);
        QElapsedTimer t;
        t.start();
        auto res = client->Get("/public/daily_sales_day.php?date=2026-12-01");
        QVERIFY(res && res->status == 200);
        auto other = fresh->Get("/public/company/profile_get.php", {{"Authorization", "Bearer srv-token"}});
        QVERIFY(other && other->status == 200);
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));

        // One address may hold 16 streams; the next is told why it is refused.
        for (int i = 8; i < 16; ++i) {
            streams.push_back(std::make_unique<RawConnection>(m_server.port()));
            QVERIFY(streams.back()->send(streamRequest(users[size_t(i % 4)])));
            QVERIFY(streams.back()->readUntil(": connected", 3000).find(": connected") != std::string::npos);
        }
        RawConnection extra(m_server.port());
        QVERIFY(extra.send(streamRequest(users[4])));
        const std::string refused = extra.readUntil("}", 3000);
        QVERIFY2(refused.rfind("HTTP/1.1 429", 0) == 0, refused.c_str());
        QVERIFY(refused.find("\"ok\":false") != std::string::npos);
    }

    // Heads that trickle in hold a connection for a few seconds at most, and
    // one address holds only so many connections: another client is answered
    // at once throughout.
    void slowHeadsAreCutAndAddressesCapped()
    {
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < 300; ++i) {
            held.push_back(std::make_unique<RawConnection>(m_server.port(), "127.0.0.2"));
            QVERIFY(held.back()->isOpen());
            QVERIFY(held.back()->send("GET /public/daily_sales_day.php HTTP/1.1\r\nHo"));
        }
        // Past the cap the address is told at once why it is refused.
        const std::string refused = held.back()->readUntil("}", 3000);
        QVERIFY2(refused.rfind("HTTP/1.1 503", 0) == 0 && refused.find("\"ok\":false") != std::string::npos,
                 refused.c_str());
        auto client = m_server.http("korisnik");
        QVERIFY(client);
        QElapsedTimer t;
        t.start();
        auto res = client->Get("/public/daily_sales_day.php?date=2026-12-01");
        QVERIFY(res && res->status == 200);
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));

        // A byte every 300 ms never completes the head: the server ends the
        // connection a few seconds after it began.
        RawConnection slow(m_server.port());
        t.restart();
        const std::string head = "GET /public/company/profile_get.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        bool open = true;
        for (size_t i = 0; open && t.elapsed() < 10000; ++i) {
            open = slow.send(std::string(1, i < head.size() ? head[i] : 'x'));
            if (slow.readUntil("\n", 300).size() > 0 || slow.closedByPeer())
                break;
        }
        QVERIFY2(t.elapsed() > 3000 && t.elapsed() < 7000, qPrintable(QString::number(t.elapsed())));

        // So is a body that trickles in: a short one has a few seconds, however
        // steadily its bytes come.
        RawConnection slowBody(m_server.port());
        QVERIFY(slowBody.send("POST /public/auth/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Authorization: Bearer srv-token\r\nContent-Type: application/json\r\n"
                              "Content-Length: 1000\r\n\r\n"));
        t.restart();
        open = true;
        while (open && t.elapsed() < 10000) {
            open = slowBody.send(" ");
            if (slowBody.readUntil("\n", 300).size() > 0 || slowBody.closedByPeer())
                break;
        }
        QVERIFY2(t.elapsed() > 3000 && t.elapsed() < 7000, qPrintable(QString::number(t.elapsed())));
    }

    // Many addresses, each under its cap, together hold more connections than
    // the server has threads: heads and bodies that trickle in. A request that
    // arrives whole from another address is still served before the trickling
    // heads' own 4 s are up (bench_server_limits measures how soon: well under
    // a second on an idle machine).
    void tricklingFromManyAddressesDoesNotStarveRequests()
    {
        constexpr int kAddresses = 5, kEach = 220;
        std::vector<std::unique_ptr<RawConnection>> held;
        const std::string bodyHead = "POST /public/auth/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                     "Authorization: Bearer srv-token\r\nContent-Type: application/json\r\n"
                                     "Content-Length: 1000\r\n\r\n{";
        for (int a = 0; a < 2 * kAddresses; ++a) {
            const std::string from = "127.0.1." + std::to_string(a + 1);
            for (int i = 0; i < kEach; ++i) {
                held.push_back(std::make_unique<RawConnection>(m_server.port(), from.c_str()));
                QVERIFY(held.back()->isOpen());
                held.back()->send(a < kAddresses ? std::string("GET /public/daily_sales_day.php HTTP/1.1\r\nHo")
                                                 : bodyHead);
            }
        }
        httplib::Client fresh("127.0.0.1", m_server.port());
        fresh.set_connection_timeout(5, 0);
        fresh.set_read_timeout(5, 0);
        QElapsedTimer t;
        t.start();
        auto res = fresh.Get("/public/company/profile_get.php", {{"Authorization", "Bearer srv-token"}});
        const qint64 ms = t.elapsed();
        QVERIFY(res && res->status == 200);
        QVERIFY2(ms < 3500, qPrintable(QString::number(ms)));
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
        // Well before the stream's next keep-alive (15 s) would have told.
        QElapsedTimer t;
        t.start();
        std::string first;
        while (t.elapsed() < 5000) {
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
#if defined(__SANITIZE_ADDRESS__)
        // An instrumented server's shadow memory alone is larger than the bound.
        QVERIFY2(rss > 0, qPrintable(QString::number(rss)));
#else
        QVERIFY2(rss > 0 && rss < 100, qPrintable(QString::number(rss)));
#endif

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
