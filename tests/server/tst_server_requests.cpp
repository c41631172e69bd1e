// What a single request can do to the stand-in server before any route runs,
// and what it keeps while it runs: heads past their limits and heads the
// library would read otherwise than we do get one answer and a closed
// connection; a JSON body nested without end is refused; a body that cannot
// succeed is refused on its head, unread, and an accepted upload goes to the
// disk; a form has the route's limit; a request keeps the session its head
// came with, whatever happens to that session meanwhile.
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/process_memory.h"
#include "support/raw_connection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

const std::string kToken = "Authorization: Bearer srv-token\r\n";

std::string nested(const std::string &open, const std::string &inner, const std::string &close, size_t depth)
{
    std::string out;
    out.reserve((open.size() + close.size()) * depth + inner.size());
    for (size_t i = 0; i < depth; ++i)
        out += open;
    out += inner;
    for (size_t i = 0; i < depth; ++i)
        out += close;
    return out;
}

// A request written by hand: the head with the token (and `headers`), then
// `body` with its length.
std::string request(const std::string &method, const std::string &path, const std::string &headers,
                    const std::string &body = {})
{
    return method + " /public" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kToken + headers +
           (body.empty() && method == "GET" ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
           "\r\n" + body;
}

// The answers a connection got until the server closed it (or 5 s passed).
struct Answers
{
    std::vector<int> statuses;
    std::string text;
    bool closed = false;
};
Answers answersTo(const std::string &sent, int port)
{
    RawConnection c(port);
    Answers a;
    if (!c.send(sent))
        return a;
    for (std::string answer; !(answer = c.readAnswer(5000)).empty();) {
        a.statuses.push_back(RawConnection::statusOf(answer));
        a.text += answer;
    }
    a.closed = c.closedByPeer();
    return a;
}

// Whether the server still answers an ordinary request.
bool stillServes(const DemoServer &server)
{
    auto c = server.http("korisnik");
    if (!c)
        return false;
    auto res = c->Get("/public/daily_sales_day.php?date=2026-12-01");
    return res && res->status == 200;
}

} // namespace

class TstServerRequests : public QObject
{
    Q_OBJECT
    DemoServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    // A JSON body nested deeper than any request needs is refused with its
    // reason, whoever sends it and wherever; one just within the limit reaches
    // its route. Copying or writing such a value would overflow a thread's
    // stack and end the server.
    void deepJsonIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        const auto deep = [](const std::string &open, const std::string &close, size_t depth) {
            return QByteArray::fromStdString(nested(open, "1", close, depth));
        };
        const QString tooDeep = QStringLiteral("ugniježđen dublje od 64");
        QTest::newRow("a sign-in of arrays, token only")
            << "/auth/login.php" << "" << deep("[", "]", 100000) << 400 << tooDeep;
        QTest::newRow("a sign-in of objects, token only")
            << "/auth/login.php" << "" << deep("{\"a\":", "}", 100000) << 400 << tooDeep;
        QTest::newRow("an order's lines") << "/order_send.php" << "korisnik"
                                          << "{\"lines\":" + deep("[", "]", 100000) + "}" << 400 << tooDeep;
        QTest::newRow("a user's id") << "/users/update.php" << "admin"
                                     << "{\"id\":" + deep("[", "]", 65) + "}" << 400 << tooDeep;
        QTest::newRow("64 levels reach the route")
            << "/auth/login.php" << ""
            << "{\"username\":\"nitko\",\"password\":\"x\",\"a\":" + deep("[", "]", 63) + "}" << 401
            << QStringLiteral("Pogrešno korisničko ime");
    }
    void deepJsonIsRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, says);
        auto c = m_server.http(user.isEmpty() ? nullptr : qPrintable(user));
        QVERIFY(c);
        const DemoAnswer a = answerOf(c->Post(("/public" + path).toStdString().c_str(), body.toStdString(),
                                              "application/json"));
        QCOMPARE(a.status, status);
        const std::string error = a.body.value("error", std::string());
        QVERIFY2(QString::fromStdString(error).contains(says), error.c_str());
        QVERIFY(stillServes(m_server));
    }

    // A JSON text inside a form (a list of recipients) has the same limit. (The
    // field itself holds at most 64 KB, so its nesting stays within that.)
    void deepJsonInAFormFieldIsRefused()
    {
        auto c = m_server.http("manager");
        QVERIFY(c);
        const DemoAnswer a = answerOf(
            c->Post("/public/daily_sales_send_report_upload.php",
                    httplib::MultipartFormDataItems{{"date", "2026-03-01", "", ""},
                                                    {"recipients_json", nested("[", "\"a@b.hr\"", "]", 30000), "", ""},
                                                    {"attachment", "PK", "izvjestaj.xlsx", "application/octet-stream"}}));
        QCOMPARE(a.status, 400);
        QCOMPARE(a.body.value("error", std::string()), std::string("Neispravan popis primatelja"));
        QVERIFY(stillServes(m_server));
    }

    // A head is read whole before any of it is used, within 64 KB and 100
    // headers counted from its first byte (however fast it comes), each line
    // within the library's own limit: past them it is refused once and the
    // connection closed. A head just within the limits is served.
    void headsPastTheirLimitsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("status");
        std::string lines;
        while (lines.size() < 70 * 1024)
            lines += "a:b\r\n";
        QTest::newRow("70 KB of header lines, no end yet")
            << QByteArray::fromStdString("GET /public/company/profile_get.php HTTP/1.1\r\n" + lines) << 431;
        std::string hundred, hundredAndOne;
        for (int i = 0; i < 98; ++i)
            hundred += "X-Line-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
        hundredAndOne = hundred + "X-One-More: 1\r\n";
        QTest::newRow("100 headers are served")
            << QByteArray::fromStdString(request("GET", "/company/profile_get.php", hundred)) << 200;
        QTest::newRow("101 headers")
            << QByteArray::fromStdString(request("GET", "/company/profile_get.php", hundredAndOne)) << 431;
        QTest::newRow("a header line over 8 KB")
            << QByteArray::fromStdString(request("GET", "/company/profile_get.php", "X-Long: " + std::string(9000, 'x') + "\r\n"))
            << 431;
        QTest::newRow("a request line over 8 KB")
            << QByteArray::fromStdString("GET /public/company/profile_get.php?q=" + std::string(9000, 'x') +
                                         " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kToken + "\r\n")
            << 414;
    }
    void headsPastTheirLimitsAreRefused()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, status);
        const Answers a = answersTo(sent.toStdString(), m_server.port());
        QVERIFY2(!a.statuses.empty() && a.statuses.front() == status, a.text.substr(0, 300).c_str());
        if (status != 200) {
            QCOMPARE(a.statuses.size(), size_t(1));
            QVERIFY(a.closed);
            QVERIFY2(a.text.find("\"ok\":false") != std::string::npos, a.text.c_str());
        }
    }

    // Headers sent without end, without the token: the connection is cut soon
    // after its 64 KB, and the server's memory stays small.
    void headersWithoutEndAreCut()
    {
        RawConnection c(m_server.port());
        QVERIFY(c.send("GET /public/company/profile_get.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
        std::string lines;
        while (lines.size() < 64 * 1024)
            lines += "a:b\r\n";
        size_t sent = 0;
        constexpr size_t kMost = 256u * 1024 * 1024;
        while (sent < kMost && c.send(lines))
            sent += lines.size();
        QVERIFY2(sent < kMost, qPrintable(QString::number(sent)));
        const double rss = residentMb(m_server.pid());
        QVERIFY2(memoryBelow(rss, 100), qPrintable(QString::number(rss)));
        QVERIFY(stillServes(m_server));
    }

    // Heads the library would read otherwise than the server checks them (two
    // lengths, a line it cannot parse, a header it would skip, a body on a
    // request that takes none) are answered once with 400 and the connection
    // closed: what follows them never runs as another request.
    void framingFaultsGetOneAnswer_data()
    {
        QTest::addColumn<QByteArray>("sent");
        const std::string smuggled = "GET /public/company/profile_get.php HTTP/1.1\r\nHost: x\r\n" + kToken + "\r\n";
        const std::string length = std::to_string(smuggled.size());
        const auto row = [](const char *name, const std::string &text) {
            QTest::newRow(name) << QByteArray::fromStdString(text);
        };
        row("two lengths, 0 and the next request's",
            "POST /public/auth/login.php HTTP/1.1\r\nHost: x\r\n" + kToken + "Content-Length: 0\r\nContent-Length: " +
                length + "\r\n\r\n" + smuggled);
        row("an unknown method", "FOO / HTTP/1.1\r\nHost: x\r\n" + kToken + "Accept: */*\r\n\r\n");
        row("a request line of four parts", "GET /public/company/profile_get.php HTTP/1.1 x\r\nHost: x\r\n\r\n");
        row("another version", "GET /public/company/profile_get.php HTTP/2.0\r\nHost: x\r\n" + kToken + "\r\n");
        row("a blank before the colon", "POST /public/auth/login.php HTTP/1.1\r\nHost: x\r\n" + kToken +
                                            "Content-Length : " + length + "\r\n\r\n" + smuggled);
        row("a length that is no number", "POST /public/auth/login.php HTTP/1.1\r\nHost: x\r\n" + kToken +
                                              "Content-Length: 6O\r\n\r\n" + smuggled);
        row("a length and chunks", "POST /public/auth/login.php HTTP/1.1\r\nHost: x\r\n" + kToken +
                                       "Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n\r\n" + smuggled);
        row("a line without a colon", "GET /public/company/profile_get.php HTTP/1.1\r\nHost: x\r\n" + kToken +
                                          "nocolon\r\n\r\n" + smuggled);
        row("a line ended without CR", "GET /public/company/profile_get.php HTTP/1.1\r\nHost: x\n" + kToken +
                                           "\r\n" + smuggled);
        row("a body on a GET", "GET /public/company/profile_get.php HTTP/1.1\r\nHost: x\r\n" + kToken +
                                   "Content-Length: " + length + "\r\n\r\n" + smuggled);
    }
    void framingFaultsGetOneAnswer()
    {
        QFETCH(QByteArray, sent);
        const Answers a = answersTo(sent.toStdString(), m_server.port());
        QVERIFY2(a.statuses == std::vector<int>{400}, a.text.c_str());
        QVERIFY(a.closed);
        QVERIFY2(a.text.find("Neispravan zahtjev") != std::string::npos, a.text.c_str());
    }

    // A body that cannot succeed (no session, a role the route does not admit,
    // too large) is refused as soon as its head is in, before any of it is
    // sent; what the client sends anyway is read away and never kept.
    void bodiesThatCannotSucceedAreRefusedOnTheirHead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<qlonglong>("length");
        QTest::addColumn<int>("status");
        const qlonglong installer = 500ll * 1024 * 1024;
        QTest::newRow("an installer without a session") << "/versions/upload_installer.php" << "" << installer << 403;
        QTest::newRow("an installer from a user") << "/versions/upload_installer.php" << "korisnik" << installer << 403;
        QTest::newRow("a user made by a user") << "/users/create.php" << "korisnik" << 1000ll << 403;
        QTest::newRow("an order without a session") << "/order_send.php" << "" << 1000ll << 403;
        QTest::newRow("an installer over the limit") << "/versions/upload_installer.php" << "admin"
                                                     << 600ll * 1024 * 1024 << 413;
    }
    void bodiesThatCannotSucceedAreRefusedOnTheirHead()
    {
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(qlonglong, length);
        QFETCH(int, status);
        const std::string cookie = user.isEmpty() ? std::string() : m_server.sessionCookie(qPrintable(user));
        RawConnection c(m_server.port());
        QVERIFY(c.send("POST /public" + path.toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kToken +
                       (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") +
                       "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " + std::to_string(length) +
                       "\r\n\r\n"));
        const std::string answer = c.readAnswer(10000);
        QVERIFY2(RawConnection::statusOf(answer) == status, answer.c_str());
        QVERIFY2(answer.find("\"ok\":false") != std::string::npos, answer.c_str());
    }

    // Fourteen installer uploads of 500 MB without a session, sent all at
    // once (their first 64 MB): each is refused on its head and read away, and
    // the server's memory stays small.
    void refusedUploadsHoldNoMemory()
    {
        constexpr int kUploads = 14;
        const std::string head = "POST /public/versions/upload_installer.php HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kToken +
                                 "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                                 std::to_string(500ll * 1024 * 1024) + "\r\n\r\n";
        std::vector<std::unique_ptr<RawConnection>> uploads;
        for (int i = 0; i < kUploads; ++i) {
            uploads.push_back(std::make_unique<RawConnection>(m_server.port()));
            QVERIFY(uploads.back()->send(head));
        }
        const std::string mb(1024 * 1024, 'M');
        std::vector<std::thread> senders;
        for (auto &u : uploads)
            senders.emplace_back([&u, &mb] {
                for (int i = 0; i < 64 && u->send(mb); ++i) {
                }
            });
        for (auto &t : senders)
            t.join();
        for (auto &u : uploads)
            QCOMPARE(RawConnection::statusOf(u->readAnswer(10000)), 403);
        const double peak = peakResidentMb(m_server.pid());
        QVERIFY2(memoryBelow(peak, 150), qPrintable(QString::number(peak)));
        QVERIFY(stillServes(m_server));
    }

    // An installer an administrator uploads is written to the disk as it
    // arrives: the server never holds it in memory, and what it stores and
    // hands out is the file, with its digest.
    void uploadsGoToTheDiskAsTheyArrive()
    {
        DemoServer server; // its peak memory its own
        QVERIFY(server.start());
        // The upload opens its own connection once its body is ready. A
        // signed-in connection left idle while the body is made may be closed
        // by the server (its keep-alive time) just as the upload starts on it,
        // which the client sees as a failed write.
        const std::string cookie = server.sessionCookie("admin");
        QVERIFY(!cookie.empty());
        auto admin = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        admin->set_keep_alive(false);
        admin->set_default_headers({{"Authorization", "Bearer srv-token"}, {"Cookie", cookie}});
        admin->set_write_timeout(120, 0);
        admin->set_read_timeout(120, 0);
        std::string installer(64u * 1024 * 1024, '\0');
        for (size_t i = 0; i < installer.size(); i += 4096)
            installer[i] = char(i / 4096);
        const double before = peakResidentMb(server.pid());
        const httplib::Result sent = admin->Post(
            "/public/versions/upload_installer.php?platform=win&version=9.9.9",
            httplib::MultipartFormDataItems{{"platform", "win", "", ""},
                                            {"file", installer, "setup.exe", "application/octet-stream"}});
        // Without an answer, the client's own error says what went wrong.
        const DemoAnswer a = answerOf(sent);
        QVERIFY2(a.status == 200, (std::to_string(a.status) + ", " + httplib::to_string(sent.error())).c_str());
        const double peak = peakResidentMb(server.pid());
        QVERIFY2(memoryBelow(peak, before + 32), qPrintable(QStringLiteral("%1 -> %2 MB").arg(before).arg(peak)));
        const Json &data = a.body["data"];
        QCOMPARE(data.value("size", 0ll), (long long)installer.size());
        const QByteArray digest =
            QCryptographicHash::hash(QByteArray::fromRawData(installer.data(), qsizetype(installer.size())),
                                     QCryptographicHash::Sha256)
                .toHex();
        QCOMPARE(data.value("sha256", std::string()), digest.toStdString());
        const std::string url = data.value("download_url", std::string());
        httplib::Client download("127.0.0.1", server.port());
        download.set_read_timeout(120, 0);
        auto file = download.Get(url.substr(url.find("/public/")).c_str());
        QVERIFY(file && file->status == 200);
        QVERIFY(file->body == installer);
        // Nothing else is left in the folder: no part of an upload.
        const QDir folder(QFileInfo(server.dbPath()).dir().filePath(QStringLiteral("installers")));
        QCOMPARE(folder.entryList(QDir::Files).size(), 1);
    }

    // An audit entry is a form of any size within the route's limit (1 MB),
    // not the library's 8 KB for forms; past the route's limit it is refused
    // on its head.
    void aFormHasItsRoutesLimit_data()
    {
        QTest::addColumn<int>("detailsBytes");
        QTest::addColumn<int>("status");
        QTest::newRow("12 KB") << 12 * 1024 << 200;
        QTest::newRow("900 KB") << 900 * 1024 << 200;
        QTest::newRow("over 1 MB") << 1100 * 1024 << 413;
    }
    void aFormHasItsRoutesLimit()
    {
        QFETCH(int, detailsBytes);
        QFETCH(int, status);
        auto c = m_server.http("korisnik");
        QVERIFY(c);
        const std::string details(size_t(detailsBytes), 'd');
        const DemoAnswer a = answerOf(c->Post("/public/logs/create.php",
                                              "module=Test&action_type=create&action=Forma&details=" + details,
                                              "application/x-www-form-urlencoded"));
        QCOMPARE(a.status, status);
        if (status == 200) {
            DemoDb db(m_server.dbPath().toStdString());
            QCOMPARE(db.text("SELECT module FROM activity_logs WHERE id = ?", {std::to_string(a.body["data"].value("id", 0ll))}),
                     std::string("Test"));
        }
    }

    // A request keeps the session its head came with: the user signs out
    // (ends the session) after the head was admitted and before its body is
    // sent, and the request is still carried out as that user's, on every
    // route that writes the user's id.
    void aRequestKeepsItsSessionToItsEnd()
    {
        // The body waits while the user signs out on another connection; on
        // a loaded machine that can outlast the seconds the shared server
        // gives a paused body, and it would be answered 408. A server that
        // waits longer than the test may run waits for the test's own steps.
        DemoServer patient;
        QVERIFY(patient.start({QStringLiteral("--head-limit-s"), QStringLiteral("600")}));
        struct Row
        {
            const char *name, *path, *contentType;
            std::function<std::string(long long me, const std::string &name)> body;
            // The user id the request stored, from its answer's "data".
            std::function<long long(DemoDb &, const Json &data, const std::string &name)> storedUser;
        };
        const auto idIn = [](const char *sql, const char *key = "id") {
            return [sql, key](DemoDb &db, const Json &data, const std::string &) {
                return db.number(sql, {std::to_string(data.value(key, 0ll))});
            };
        };
        const std::vector<Row> rows{
            {"a user's own update", "/users/update.php", "application/json",
             [](long long me, const std::string &name) {
                 return Json{{"id", me}, {"username", name}, {"ime_prezime", "Novo Ime"}, {"role", "manager"}}.dump();
             },
             [](DemoDb &db, const Json &, const std::string &name) {
                 return db.text("SELECT ime_prezime FROM users WHERE username = ?", {name}) == "Novo Ime"
                            ? db.number("SELECT id FROM users WHERE username = ?", {name})
                            : -1;
             }},
            {"an offer", "/ponuda_create.php", "application/json",
             [](long long, const std::string &) {
                 return Json{{"kupac", "Kupac d.o.o."}, {"datum", "2026-03-02"}, {"stavke", Json::array()}}.dump();
             },
             idIn("SELECT created_by_user_id FROM ponude WHERE id = ?")},
            {"an audit entry", "/logs/create.php", "application/x-www-form-urlencoded",
             [](long long, const std::string &) { return std::string("module=Test&action_type=update&action=Odjava"); },
             idIn("SELECT user_id FROM activity_logs WHERE id = ?")},
            {"an order", "/order_send.php", "application/json",
             [](long long, const std::string &) {
                 return Json{{"lines", Json::array({Json{{"sku", "X1"}, {"qty", 1}}})}}.dump();
             },
             idIn("SELECT created_by_user_id FROM purchase_orders WHERE id = ?", "order_id")},
            {"a vendor profile", "/doc_parse/upsert.php", "application/json",
             [](long long, const std::string &name) {
                 return Json{{"vendor_key", "v_" + name}, {"item_row_regex", "(?P<name>.+)"}}.dump();
             },
             idIn("SELECT created_by_user_id FROM doc_parse_profiles WHERE id = ?")},
        };
        int n = 0;
        for (const Row &row : rows) {
            const std::string name = "kept" + std::to_string(++n);
            const std::string cookie = patient.newUserCookie(name, "manager");
            QVERIFY2(!cookie.empty(), row.name);
            DemoDb db(patient.dbPath().toStdString());
            const long long me = db.number("SELECT id FROM users WHERE username = ?", {name});
            const std::string body = row.body(me, name);
            RawConnection c(patient.port());
            QVERIFY(c.send("POST /public" + std::string(row.path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kToken +
                           "Cookie: " + cookie + "\r\nContent-Type: " + row.contentType +
                           "\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
            // Told to go on: the head was admitted with its session.
            QVERIFY2(c.readUntil("\r\n\r\n", 10000).rfind("HTTP/1.1 100", 0) == 0, row.name);
            httplib::Client other("127.0.0.1", patient.port());
            auto out = other.Post("/public/auth/logout.php", {{"Authorization", "Bearer srv-token"}, {"Cookie", cookie}},
                                  "{}", "application/json");
            QVERIFY(out && out->status == 200);
            auto gone = other.Get("/public/daily_sales_day.php?date=2026-12-01",
                                  {{"Authorization", "Bearer srv-token"}, {"Cookie", cookie}});
            QVERIFY(gone && gone->status == 403);
            QVERIFY(c.send(body));
            const std::string answer = c.readAnswer(10000);
            QVERIFY2(RawConnection::statusOf(answer) == 200, (std::string(row.name) + ": " + answer).c_str());
            const Json data = Json::parse(RawConnection::bodyOf(answer))["data"];
            QVERIFY2(row.storedUser(db, data, name) == me, row.name);
        }
    }
};

QTEST_GUILESS_MAIN(TstServerRequests)
#include "tst_server_requests.moc"
