// The stand-in server when the machine fails it: a write past the file-size
// limit or into a full disk is answered 507 and the server goes on; a
// database another process holds is answered 503 after the busy wait; a body
// that comes too slowly is answered 408 before the connection closes; the
// write-ahead log is emptied once readers let go.
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/raw_connection.h"

#include <QElapsedTimer>
#include <QFileInfo>
// QCOMPARE of two Json values weighs every QTest::toString overload, qfloat16
// included: the type must be complete.
#include <QFloat16>
#include <QTest>
#include <nlohmann/json.hpp>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

const char *const kNoRoom = "Na poslužitelju nema mjesta";
const char *const kBusy = "Baza je zauzeta, pokušajte ponovno.";
const char *const kTooSlow = "Veza s poslužiteljem je prespora";

// `count` retail lines of 2061, from `first` on.
Json salesLines(int first, int count)
{
    Json lines = Json::array();
    for (int i = first; i < first + count; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "2061-%02d-%02d", 1 + i % 12, 1 + i % 28);
        lines.push_back(Json{{"date", date},
                             {"docNo", 1 + i},
                             {"sku", "T-" + std::to_string(i % 500)},
                             {"productName", "Kabel s dugim nazivom koji zauzima mjesto " + std::to_string(i)},
                             {"quantity", 1.0},
                             {"revenue", 2.5}});
    }
    return lines;
}

// The largest of the database's files (the database, its log), in bytes.
qint64 largestDbFile(const DemoServer &server)
{
    qint64 largest = 0;
    for (const char *suffix : {"", "-wal", "-shm"})
        largest = std::max(largest, QFileInfo(server.dbPath() + suffix).size());
    return largest;
}

// A multipart installer upload of `size` bytes, as its head and body.
std::pair<std::string, std::string> installerUpload(const std::string &cookie, size_t size)
{
    const std::string boundary = "----tesmorfaults";
    const std::string body = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"platform\"\r\n\r\nwin\r\n--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"setup.exe\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n" +
                             std::string(size, 'x') + "\r\n--" + boundary + "--\r\n";
    const std::string head = "POST /public/versions/upload_installer.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Authorization: Bearer srv-token\r\nCookie: " + cookie +
                             "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return {head, body};
}

} // namespace

class TstServerFaults : public QObject
{
    Q_OBJECT

private slots:
    // Under a file-size limit a large import fails with 507 and a Croatian
    // text instead of ending the process (SIGXFSZ); so does an installer
    // upload that does not fit. The database stays whole, the import unseen,
    // and the server answers on.
    void writesPastTheFileSizeLimitAreAnswered507()
    {
        DemoServer server;
        QVERIFY(server.start());
        auto admin = server.http("admin");
        QVERIFY(admin);
        const auto pid = pid_t(server.pid());
        rlimit old{};
        QCOMPARE(::prlimit(pid, RLIMIT_FSIZE, nullptr, &old), 0);
        const rlimit tight{rlim_t(largestDbFile(server) + 1024 * 1024), old.rlim_max};
        QCOMPARE(::prlimit(pid, RLIMIT_FSIZE, &tight, nullptr), 0);

        // An installer larger than any file the server may now write.
        RawConnection upload(server.port());
        const auto [head, body] = installerUpload(server.sessionCookie("admin"), size_t(tight.rlim_cur) + 1024 * 1024);
        QVERIFY(upload.send(head));
        upload.send(body); // the server may answer and close before all of it is sent
        const std::string uploadAnswer = upload.readAnswer(30000);
        QVERIFY2(RawConnection::statusOf(uploadAnswer) == 507 &&
                     RawConnection::bodyOf(uploadAnswer).find(kNoRoom) != std::string::npos,
                 uploadAnswer.c_str());

        // Chunks of a large import until the files cannot grow any more.
        const DemoAnswer start = answerOf(admin->Post(
            "/public/sales_import_start.php",
            Json{{"filename", "velik.csv"}, {"file_sha256", std::string(64, 'e')}}.dump(), "application/json"));
        QCOMPARE(start.status, 200);
        const long long id = start.body["data"]["import_id"].get<long long>();
        DemoAnswer chunk;
        for (int i = 0; i < 60 && chunk.status != 507; ++i) {
            chunk = answerOf(admin->Post("/public/sales_upsert_lines.php",
                                         Json{{"import_id", id}, {"offset", i * 5000}, {"records", salesLines(i * 5000, 5000)}}
                                             .dump(),
                                         "application/json"));
            QVERIFY2(chunk.status == 200 || chunk.status == 507, chunk.body.dump().c_str());
        }
        QCOMPARE(chunk.status, 507);
        QVERIFY2(chunk.body["error"].get<std::string>().find(kNoRoom) != std::string::npos, chunk.body.dump().c_str());

        // Still serving, and what was stored is whole.
        QCOMPARE(answerOf(admin->Get("/public/sales_import_list.php")).status, 200);
        QCOMPARE(::prlimit(pid, RLIMIT_FSIZE, &old, nullptr), 0);
        QVERIFY(server.sessionCookie("korisnik").size() > 0);
        DemoDb db(server.dbPath().toStdString());
        QCOMPARE(db.text("PRAGMA integrity_check"), std::string("ok"));
        QCOMPARE(db.number("SELECT COUNT(*) FROM sales_lines WHERE date LIKE '2061-%'"), 0LL);
    }

    // Another process holds the database: writes and sign-ins are answered
    // 503 with a Croatian text once the busy wait is over, reads go on, and
    // everything works again once it lets go.
    void aDatabaseHeldElsewhereIsAnswered503()
    {
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--busy-wait-ms"), QStringLiteral("300")}));
        auto user = server.http("korisnik");
        QVERIFY(user);
        sqlite3 *holder = nullptr;
        QCOMPARE(sqlite3_open_v2(server.dbPath().toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        const std::string login = R"({"username":"manager","password":"demo-pass"})";
        const std::string log = "module=test&action_type=busy&details=held";
        const char *form = "application/x-www-form-urlencoded";
        struct Case
        {
            const char *what;
            DemoAnswer answer;
            int status;
        };
        const Case cases[] = {
            {"sign-in", answerOf(user->Post("/public/auth/login.php", login, "application/json")), 503},
            {"write", answerOf(user->Post("/public/logs/create.php", log, form)), 503},
            {"read", answerOf(user->Get("/public/daily_sales_day.php?date=2026-12-01")), 200},
        };
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        for (const Case &c : cases) {
            QVERIFY2(c.answer.status == c.status, (std::string(c.what) + ": " + c.answer.body.dump()).c_str());
            if (c.status == 503)
                QCOMPARE(c.answer.body["error"], Json(kBusy));
        }
        QCOMPARE(answerOf(user->Post("/public/auth/login.php", login, "application/json")).status, 200);
        QCOMPARE(answerOf(user->Post("/public/logs/create.php", log, form)).status, 200);
    }

    // The write-ahead log does not keep growing: once it has been copied
    // into the database it is cut back (the demo's seeding leaves 12 MB),
    // and a log that grew while a reader held its pages is emptied as soon
    // as the reader lets go.
    void theWriteAheadLogIsEmptiedOnceReadersLetGo()
    {
        constexpr qint64 kKept = 8 * 1024 * 1024; // the server's limit
        DemoServer server;
        QVERIFY(server.start());
        const QString wal = server.dbPath() + QStringLiteral("-wal");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(wal).size() <= kKept, 60000);

        sqlite3 *reader = nullptr;
        QCOMPARE(sqlite3_open_v2(server.dbPath().toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM sales_lines;", nullptr, nullptr, nullptr), SQLITE_OK);
        auto admin = server.http("admin");
        QVERIFY(admin);
        const DemoAnswer start = answerOf(admin->Post(
            "/public/sales_import_start.php",
            Json{{"filename", "wal.csv"}, {"file_sha256", std::string(64, 'f')}}.dump(), "application/json"));
        QCOMPARE(start.status, 200);
        const long long id = start.body["data"]["import_id"].get<long long>();
        for (int i = 0; i < 16; ++i) {
            const DemoAnswer chunk = answerOf(admin->Post(
                "/public/sales_upsert_lines.php",
                Json{{"import_id", id}, {"offset", i * 5000}, {"records", salesLines(i * 5000, 5000)}}.dump(),
                "application/json"));
            QCOMPARE(chunk.status, 200);
        }
        const std::string finalize = "/public/sales_import_finalize.php?import_id=" + std::to_string(id);
        QCOMPARE(answerOf(admin->Get(finalize.c_str())).status, 200);
        // The reader's pages could not be copied over meanwhile.
        QVERIFY2(QFileInfo(wal).size() > kKept, qPrintable(QString::number(QFileInfo(wal).size())));
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(wal).size() <= kKept, 60000);
        DemoDb db(server.dbPath().toStdString());
        QCOMPARE(db.number("SELECT COUNT(*) FROM sales_lines WHERE date LIKE '2061-%'"), 80000LL);
    }

    // A body that comes slower than the server waits for is answered 408 in
    // Croatian before the connection closes: a sign-in a byte at a time and
    // an upload a kilobyte at a time.
    void slowBodiesAreAnswered408_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("piece");
        QTest::newRow("sign-in, a byte at a time") << false << 1;
        QTest::newRow("upload, a kilobyte at a time") << true << 1024;
    }
    void slowBodiesAreAnswered408()
    {
        QFETCH(bool, upload);
        QFETCH(int, piece);
        DemoServer server;
        QVERIFY(server.start());
        std::string head, body;
        if (upload) {
            std::tie(head, body) = installerUpload(server.sessionCookie("admin"), 48 * 1024);
        } else {
            body = R"({"username":"korisnik","password":"demo-pass"})";
            head = "POST /public/auth/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer srv-token\r\n"
                   "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        }
        RawConnection c(server.port());
        QVERIFY(c.send(head));
        std::string answer;
        // Each piece after a pause: far slower than the body's time allows.
        for (size_t sent = 0; answer.empty() && sent < body.size(); sent += size_t(piece)) {
            if (!c.send(body.substr(sent, size_t(piece))))
                break;
            answer = c.readAnswer(300);
        }
        if (answer.empty())
            answer = c.readAnswer(30000);
        QVERIFY2(RawConnection::statusOf(answer) == 408, answer.c_str());
        QVERIFY2(RawConnection::bodyOf(answer).find(kTooSlow) != std::string::npos, answer.c_str());
        c.readUntil(std::string(1, '\0'), 30000);
        QVERIFY(c.closedByPeer());
    }
};

QTEST_GUILESS_MAIN(TstServerFaults)
#include "tst_server_faults.moc"
