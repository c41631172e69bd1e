// The write-ahead log's bound holds whoever's work grows it: writes that
// find no room in it wait while the long reads under way go on, and a read is
// ended only once it has run past its own limit while it holds the log, so
// that one user's long reads and imports end no other user's read.
#include "support/demo_answer.h"
#include "support/demo_server.h"
#include "support/import_kinds.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

using Json = nlohmann::ordered_json;
using namespace import_kinds;

namespace {

// A request sent from a thread of its own; its answer once `done`.
struct Sent
{
    DemoAnswer answer;
    std::atomic<bool> done{false};
    void take(const httplib::Result &res)
    {
        answer = answerOf(res);
        done = true;
    }
};

bool makeHold(const QTemporaryDir &pauses, const char *point)
{
    QFile hold(pauses.filePath(QString::fromLatin1(point) + QStringLiteral(".hold")));
    return hold.open(QIODevice::WriteOnly);
}

void release(const QTemporaryDir &pauses, const char *point)
{
    QFile::remove(pauses.filePath(QString::fromLatin1(point) + QStringLiteral(".hold")));
}

} // namespace

class TstServerLogBound : public QObject
{
    Q_OBJECT

private slots:
    // A plain user's reads from three connections and the user's import
    // grow the log up to its bound while the administrator's read is under
    // way (each read held inside its statement, within its own limit): the
    // import's writes wait for room instead of writing the log past it while
    // a manager's small save goes on, neither the administrator's read nor
    // the user's is ended, and once the reads let go everything is answered
    // and the log is emptied.
    void oneUsersWorkEndsNoOtherUsersRead()
    {
        QTemporaryDir pauses;
        QVERIFY(pauses.isValid());
        constexpr qint64 kLimitMb = 16;
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path(), QStringLiteral("--wal-limit-mb"),
                              QString::number(kLimitMb), QStringLiteral("--import-step-lines"), QStringLiteral("5000"),
                              QStringLiteral("--read-limit-s"), QStringLiteral("600")}));
        const QString wal = server.dbPath() + QStringLiteral("-wal");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(wal).size() <= 8 * 1024 * 1024, 60000);
        auto admin = server.http("admin");
        auto manager = server.http("manager");
        QVERIFY(admin && manager);
        std::vector<std::unique_ptr<httplib::Client>> users;
        for (int i = 0; i < 4; ++i) {
            users.push_back(server.http("korisnik"));
            QVERIFY(users.back());
        }
        // The reads are held, and the finalize waits for them, however long
        // a loaded machine takes to send the import.
        for (httplib::Client *c :
             {admin.get(), manager.get(), users[0].get(), users[1].get(), users[2].get(), users[3].get()})
            c->set_read_timeout(600, 0);
        Sent adminRead;
        std::vector<Sent> userReads(3);
        DemoAnswer finalized;
        Sent saved;
        std::vector<std::jthread> reads;
        std::jthread finalize, save;
        // The reads' hold is let go however the test ends, before the
        // threads are joined.
        const struct LetGo
        {
            const QTemporaryDir &pauses;
            ~LetGo()
            {
                release(pauses, "sales_meta");
                release(pauses, "wholesale_meta");
            }
        } letGo{pauses};
        QVERIFY(makeHold(pauses, "log_bound_waits"));
        QVERIFY(makeHold(pauses, "sales_meta"));
        QVERIFY(makeHold(pauses, "wholesale_meta"));
        const auto anyUserReadDone = [&] {
            return std::any_of(userReads.begin(), userReads.end(), [](const Sent &s) { return s.done.load(); });
        };
        reads.emplace_back([&] { adminRead.take(admin->Get("/public/sales_meta.php")); });
        for (size_t i = 0; i < userReads.size(); ++i)
            reads.emplace_back([&, i] { userReads[i].take(users[i]->Get("/public/wholesale_meta.php")); });
        QTRY_COMPARE_WITH_TIMEOUT(reachedCount(pauses, "sales_meta"), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(reachedCount(pauses, "wholesale_meta"), 3, 60000);

        std::atomic<qint64> largest{0};
        std::jthread watch([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                largest = std::max(largest.load(), QFileInfo(wal).size());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        httplib::Client &importer = *users[3];
        const Answer started = post(
            importer, "/sales_import_start.php",
            Json{{"filename", "dugo.csv"}, {"file_sha256", freshDigest()}}.dump());
        QCOMPARE(started.status, 200);
        const long long id = started.body["data"]["import_id"].get<long long>();
        for (int i = 0; i < 24; ++i)
            QCOMPARE(post(importer, "/sales_upsert_lines.php",
                                        chunkAt(id, i * 5000, linesOf(2064, i * 5000, 5000)))
                         .status,
                     200);
        finalize = std::jthread([&] {
            finalized = get(importer, "/sales_import_finalize.php?import_id=" + std::to_string(id));
        });

        // At its bound the server waits for the reads under way, each
        // within its own limit: none is ended, and the log was not written
        // past it.
        QTRY_VERIFY_WITH_TIMEOUT(reachedCount(pauses, "log_bound_waits") >= 1, 120000);
        const qint64 atTheWait = std::max(largest.load(), QFileInfo(wal).size());
        QVERIFY2(atTheWait <= kLimitMb * 1024 * 1024, qPrintable(QString::number(atTheWait)));
        QVERIFY2(!adminRead.done && !anyUserReadDone(), adminRead.answer.body.dump().c_str());
        // Another user's small save beside it is not held for the reads: the
        // steps left it its room in the log.
        save = std::jthread([&] {
            saved.take(manager->Post("/public/daily_sales_visitors.php",
                                     Json{{"date", "2025-07-04"}, {"jutro", 7}, {"poslijepodne", 3}}.dump(),
                                     "application/json"));
        });
        QTRY_VERIFY_WITH_TIMEOUT(saved.done, 60000);
        QVERIFY2(saved.answer.status == 200, saved.answer.body.dump().c_str());
        QVERIFY(!adminRead.done && !anyUserReadDone());

        // The user's own reads end first; the administrator's read then
        // ends as it would have.
        release(pauses, "wholesale_meta");
        for (size_t i = 1; i < reads.size(); ++i)
            reads[i].join();
        for (const Sent &s : userReads)
            QVERIFY2(s.answer.status == 200, s.answer.body.dump().c_str());
        QVERIFY(!adminRead.done);
        release(pauses, "sales_meta");
        reads.front().join();
        QVERIFY2(adminRead.answer.status == 200, adminRead.answer.body.dump().c_str());

        finalize.join();
        QVERIFY2(finalized.status == 200, finalized.body.dump().c_str());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(wal).size() <= kLimitMb * 1024 * 1024, 60000);
        watch.request_stop();
        watch.join();
        qInfo("largest log: %lld bytes beside a bound of %lld", largest.load(), kLimitMb * 1024 * 1024);
        // Each write claimed its room before it began: not even the step
        // under way when the room ran out went past the bound.
        QVERIFY2(largest <= kLimitMb * 1024 * 1024, qPrintable(QString::number(largest.load())));
    }
};

QTEST_GUILESS_MAIN(TstServerLogBound)
#include "tst_server_log_bound.moc"
