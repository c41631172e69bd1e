// What one user's work may take of the stand-in server stays bounded, and the
// server is up again at once: imports under way never take the disk's last
// room, however many upload at once (sign-ins and saves go on, a start after
// a full disk listens, even with a part that cannot write, and a discard
// gives the room back), they make no thread each and a user has a few at
// once, the database's maps are bounded by the server's settings, a long read
// does not keep the write-ahead log from being emptied, and what a stopped
// server left is removed after it listens.
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/process_memory.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// `count` retail lines of 2063 from `first` on, each document its own.
Json salesLines(int first, int count)
{
    Json lines = Json::array();
    for (int i = first; i < first + count; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "2063-%02d-%02d", 1 + i % 12, 1 + i % 28);
        lines.push_back(Json{{"date", date},
                             {"docNo", 1 + i},
                             {"sku", "B-" + std::to_string(i % 700)},
                             {"productName", "Sklopka s podužim nazivom koji zauzima mjesto " + std::to_string(i)},
                             {"quantity", 1.0},
                             {"revenue", 4.5}});
    }
    return lines;
}

std::string digestOf(int n)
{
    char digest[65];
    std::snprintf(digest, sizeof digest, "%064x", 0xb0b0 + n);
    return digest;
}

// Starts an import of the file `name`; its id, or 0 with the answer in `refused`.
long long startImport(httplib::Client &c, const std::string &name, const std::string &digest,
                      DemoAnswer *refused = nullptr)
{
    const DemoAnswer a = answerOf(c.Post("/public/sales_import_start.php",
                                         Json{{"filename", name}, {"file_sha256", digest}}.dump(), "application/json"));
    if (refused)
        *refused = a;
    return a.status == 200 ? a.body["data"]["import_id"].get<long long>() : 0;
}

DemoAnswer sendChunk(httplib::Client &c, long long id, int offset, int lines)
{
    return answerOf(c.Post("/public/sales_upsert_lines.php",
                           Json{{"import_id", id}, {"offset", offset}, {"records", salesLines(offset, lines)}}.dump(),
                           "application/json"));
}

DemoAnswer saveVisitors(httplib::Client &c, int n)
{
    return answerOf(c.Post("/public/daily_sales_visitors.php",
                           Json{{"date", "2025-07-0" + std::to_string(1 + n % 9)}, {"jutro", n}, {"poslijepodne", 3}}.dump(),
                           "application/json"));
}

// The bytes of the server's memory maps of files whose path ends in one of `names`.
qint64 mappedBytes(qint64 pid, const QStringList &names)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    qint64 bytes = 0;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !std::any_of(names.begin(), names.end(), [&](const QString &n) {
                return QString::fromLocal8Bit(fields.last()).endsWith(n);
            }))
            continue;
        const QList<QByteArray> span = fields.first().split('-');
        bytes += span.value(1).toLongLong(nullptr, 16) - span.value(0).toLongLong(nullptr, 16);
    }
    return bytes;
}

// A count from the server's /proc status ("Threads").
int statusCount(qint64 pid, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().toInt();
    return -1;
}

// Opens the database at `path` as its last user, copies its write-ahead log
// in and closes it, as a server that stops does: no log or shared-memory
// file is left beside it.
bool closedCleanly(const QString &path)
{
    sqlite3 *db = nullptr;
    const bool opened = sqlite3_open_v2(path.toLocal8Bit().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    const bool copied =
        opened && sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return copied && !QFileInfo::exists(path + QStringLiteral("-wal")) && !QFileInfo::exists(path + QStringLiteral("-shm"));
}

int reachedCount(const QTemporaryDir &pauses, const char *point)
{
    QFile reached(pauses.filePath(QString::fromLatin1(point) + QStringLiteral(".reached")));
    return reached.open(QIODevice::ReadOnly) ? int(reached.readAll().count('\n')) : 0;
}

bool makeHold(const QTemporaryDir &pauses, const char *point)
{
    QFile hold(pauses.filePath(QString::fromLatin1(point) + QStringLiteral(".hold")));
    return hold.open(QIODevice::WriteOnly);
}

} // namespace

class TstServerBounds : public QObject
{
    Q_OBJECT

private slots:
    // Users stage imports they never finish, several uploads at once with
    // their lines moved in beside them, until the disk's room for imports
    // under way is used up: every upload's next chunk is refused in Croatian,
    // naming it, while the administrator signs in and a manager saves, and
    // the disk keeps most of its reserve. Stopped with those lines staged, and
    // started on that disk after something else filled it to its last byte,
    // the server listens, and the administrator signs in, takes the imports
    // back and signs out, also once the disk was filled again while it runs;
    // once there is room again their lines go, and the next sign-in takes
    // the kept room whole again.
    void aFullDiskKeepsRoomForSignInsAndStartsAgain_data()
    {
        QTest::addColumn<QStringList>("uploaders");
        QTest::newRow("one plain user, 8 uploads") << QStringList(8, QStringLiteral("korisnik"));
        QStringList both(4, QStringLiteral("korisnik"));
        both += QStringList(4, QStringLiteral("manager"));
        QTest::newRow("a plain user and a manager, 4 uploads each") << both;
    }
    void aFullDiskKeepsRoomForSignInsAndStartsAgain()
    {
        QFETCH(QStringList, uploaders);
        constexpr int kDiskMb = 64, kReserveMb = 16;
        SmallDisk disk(kDiskMb);
        if (!disk.ok())
            QSKIP("no disk of a limited size can be made here (a tmpfs mount needs root)");
        DemoServer server;
        server.setDbPath(disk.filePath(QStringLiteral("demo.sqlite")));
        const QStringList args{QStringLiteral("--disk-reserve-mb"), QString::number(kReserveMb)};
        QVERIFY(server.start(args));
        const QString keptFile = server.dbPath() + QStringLiteral("-reserve");
        const qint64 keptWhole = QFileInfo(keptFile).size();
        QCOMPARE(keptWhole, qint64(kReserveMb) * 1024 * 1024 / 4);
        std::vector<std::unique_ptr<httplib::Client>> clients;
        std::vector<long long> ids;
        for (int i = 0; i < uploaders.size(); ++i) {
            clients.push_back(server.http(uploaders[i].toLatin1().constData()));
            QVERIFY(clients.back());
            ids.push_back(startImport(*clients.back(), "nedovrseno_" + std::to_string(i) + ".csv", digestOf(10 + i)));
            QVERIFY(ids.back() > 0);
        }
        // Each upload sends its chunks until one is refused.
        std::vector<DemoAnswer> last(clients.size());
        std::vector<int> sent(clients.size(), 0);
        {
            std::vector<std::jthread> uploads;
            for (size_t i = 0; i < clients.size(); ++i)
                uploads.emplace_back([&, i] {
                    constexpr int kLines = 1000, kMostChunks = 400;
                    while (sent[i] < kMostChunks &&
                           (last[i] = sendChunk(*clients[i], ids[i], int(i) * 1'000'000 + sent[i] * kLines, kLines))
                                   .status == 200)
                        ++sent[i];
                });
        }
        for (size_t i = 0; i < clients.size(); ++i) {
            QVERIFY2(last[i].status == 507, last[i].body.dump().c_str());
            QVERIFY2(last[i].body["error"].get<std::string>().find("mjesta za nedovršene uvoze") != std::string::npos,
                     last[i].body.dump().c_str());
            QVERIFY(sent[i] > 0);
        }
        QVERIFY(!server.sessionCookie("admin").empty());
        auto manager = server.http("manager");
        QVERIFY(manager);
        QCOMPARE(saveVisitors(*manager, 1).status, 200);
        server.stop();
        const auto freeMb = [&] {
            struct statvfs fs{};
            return ::statvfs(disk.filePath(QString()).toLocal8Bit().constData(), &fs) == 0
                       ? double(fs.f_bavail) * double(fs.f_frsize) / (1024 * 1024)
                       : -1.0;
        };
        // The lines moved in beside the uploads took no more than the room
        // for imports under way either.
        qInfo("free after the uploads: %.1f MB", freeMb());
        QVERIFY2(freeMb() >= kReserveMb / 2, qPrintable(QString::number(freeMb())));

        // Closed as a server that stops closes its files (its logs copied in
        // and gone), then the disk filled to its last byte by something else.
        const QString staged = server.dbPath() + QStringLiteral("-staging");
        QVERIFY(closedCleanly(server.dbPath()));
        QVERIFY(closedCleanly(staged));
        const auto fill = [&](const QString &name) {
            QFile filler(disk.filePath(name));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(1024 * 1024, 'f');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            const QByteArray byte(1, 'f');
            while (filler.write(byte) == 1 && filler.flush()) {
            }
            QCOMPARE(freeMb(), 0.0);
        };
        fill(QStringLiteral("filler"));
        const qint64 stagedFull = QFileInfo(staged).size();
        QVERIFY(server.start(args));
        // And filled again to its last byte while it runs.
        fill(QStringLiteral("filler2"));
        {
            httplib::Client admin("127.0.0.1", server.port());
            admin.set_default_headers({{"Authorization", "Bearer srv-token"}});
            const auto signIn =
                admin.Post("/public/auth/login.php", R"({"username":"admin","password":"demo-pass"})", "application/json");
            QVERIFY(signIn);
            QVERIFY2(signIn->status == 200, signIn->body.c_str());
            const std::string setCookie = signIn->get_header_value("Set-Cookie");
            const std::string cookie = setCookie.substr(0, setCookie.find(';'));
            QVERIFY(!cookie.empty());
            admin.set_default_headers({{"Authorization", "Bearer srv-token"}, {"Cookie", cookie}});
            const DemoAnswer unfinished = answerOf(admin.Get("/public/sales_import_unfinished.php"));
            QVERIFY2(unfinished.status == 200, unfinished.body.dump().c_str());
            QCOMPARE(unfinished.body["data"]["total"].get<long long>(), (long long)ids.size());
            for (const long long id : ids) {
                const DemoAnswer discarded = answerOf(admin.Delete("/public/sales_import_discard.php",
                                                                   Json{{"import_id", id}}.dump(), "application/json"));
                QVERIFY2(discarded.status == 200, discarded.body.dump().c_str());
            }
            const DemoAnswer signOut = answerOf(admin.Post("/public/auth/logout.php", "", "application/json"));
            QVERIFY2(signOut.status == 200, signOut.body.dump().c_str());
        }
        // With room again, the lines taken back go and give theirs back,
        // and the next sign-in takes the kept room whole again for the next
        // full disk.
        QVERIFY(QFileInfo(keptFile).size() < keptWhole);
        QVERIFY(QFile::remove(disk.filePath(QStringLiteral("filler"))));
        QVERIFY(QFile::remove(disk.filePath(QStringLiteral("filler2"))));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(staged).size() < stagedFull / 4, 120000);
        manager = server.http("manager");
        QVERIFY(manager);
        QCOMPARE(QFileInfo(keptFile).size(), keptWhole);
        QCOMPARE(saveVisitors(*manager, 2).status, 200);
    }

    // A part of the server that must write before it serves (a database of
    // before one of its indexes, on a disk something filled) does not keep
    // the server from starting: it listens, that part's routes answer 507
    // in Croatian, and the rest is served (the administrator signs in).
    void aStartWhosePartCannotWriteListens()
    {
        SmallDisk disk(128);
        if (!disk.ok())
            QSKIP("no disk of a limited size can be made here (a tmpfs mount needs root)");
        DemoServer server;
        server.setDbPath(disk.filePath(QStringLiteral("demo.sqlite")));
        const QStringList args{QStringLiteral("--disk-reserve-mb"), QStringLiteral("8")};
        QVERIFY(server.start(args));
        auto admin = server.http("admin");
        QVERIFY(admin);
        const long long id = startImport(*admin, "indeks.csv", digestOf(5));
        QVERIFY(id > 0);
        for (int i = 0; i < 50; ++i)
            QCOMPARE(sendChunk(*admin, id, i * 2000, 2000).status, 200);
        QCOMPARE(answerOf(admin->Get(("/public/sales_import_finalize.php?import_id=" + std::to_string(id)).c_str())).status,
                 200);
        server.stop();
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open_v2(server.dbPath().toLocal8Bit().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                     SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "DROP INDEX sales_lines_sku", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        QVERIFY(closedCleanly(server.dbPath()));
        QVERIFY(closedCleanly(server.dbPath() + QStringLiteral("-staging")));
        {
            QFile filler(disk.filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(1024 * 1024, 'f');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            const QByteArray byte(1, 'f');
            while (filler.write(byte) == 1 && filler.flush()) {
            }
        }
        QVERIFY(server.start(args));
        admin = server.http("admin");
        QVERIFY(admin);
        const DemoAnswer list = answerOf(admin->Get("/public/sales_import_list.php"));
        QCOMPARE(list.status, 507);
        QVERIFY2(list.body["error"].get<std::string>().find("nema mjesta") != std::string::npos, list.body.dump().c_str());
        QCOMPARE(answerOf(admin->Get("/public/wholesale_import_list.php")).status, 200);
    }

    // What a stopped server left to remove (a deleted import's lines, held
    // here at the removal's start) does not keep the next start from
    // listening: it is served at once, and the lines go after.
    void leftoversAreRemovedAfterListening()
    {
        QTemporaryDir pauses;
        QVERIFY(pauses.isValid());
        DemoServer server;
        const QStringList args{QStringLiteral("--test-pauses"), pauses.path()};
        QVERIFY(server.start(args));
        auto admin = server.http("admin");
        QVERIFY(admin);
        const long long id = startImport(*admin, "ostatak.csv", digestOf(2));
        QVERIFY(id > 0);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(sendChunk(*admin, id, i * 2000, 2000).status, 200);
        // Held from the finalize on: the removal its finalize leaves beside
        // the requests would otherwise be under way past its point, and take
        // the deleted import's lines too.
        QVERIFY(makeHold(pauses, "sales_purge"));
        const int reachedBefore = reachedCount(pauses, "sales_purge");
        QCOMPARE(answerOf(admin->Get(("/public/sales_import_finalize.php?import_id=" + std::to_string(id)).c_str())).status,
                 200);
        QCOMPARE(answerOf(admin->Delete("/public/sales_import_delete.php", Json{{"import_id", id}}.dump(),
                                        "application/json"))
                     .status,
                 200);
        QTRY_VERIFY_WITH_TIMEOUT(reachedCount(pauses, "sales_purge") > reachedBefore, 60000);
        server.stop();
        const std::string lines = "SELECT COUNT(*) FROM sales_line_rows WHERE import_id = " + std::to_string(id);
        QCOMPARE(DemoDb(server.dbPath().toStdString()).number(lines), 6000LL);

        QVERIFY(server.start(args));
        QTRY_VERIFY_WITH_TIMEOUT(reachedCount(pauses, "sales_purge") > reachedBefore + 1, 60000);
        auto manager = server.http("manager");
        QVERIFY(manager);
        QCOMPARE(saveVisitors(*manager, 3).status, 200);
        QCOMPARE(answerOf(manager->Get("/public/sales_import_list.php")).status, 200);
        QVERIFY(QFile::remove(pauses.filePath(QStringLiteral("sales_purge.hold"))));
        QTRY_COMPARE_WITH_TIMEOUT(DemoDb(server.dbPath().toStdString()).number(lines), 0LL, 60000);
    }

    // A user's imports under way are few (here 8 of a kind), and they make
    // no thread each: the starts past the cap are refused in Croatian, a
    // start of a file already under way takes its place, and a discard frees
    // one.
    void importsUnderWayAreCappedAndMakeNoThreads()
    {
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--open-imports-per-user"), QStringLiteral("8")}));
        auto user = server.http("korisnik");
        QVERIFY(user);
        const int threadsBefore = statusCount(server.pid(), "Threads");
        QVERIFY(threadsBefore > 0);
        std::vector<long long> ids;
        for (int i = 0; i < 8; ++i) {
            ids.push_back(startImport(*user, "dio_" + std::to_string(i) + ".csv", digestOf(100 + i)));
            QVERIFY(ids.back() > 0);
            QCOMPARE(sendChunk(*user, ids.back(), 0, 1).status, 200);
        }
        // (Each import's moves waited ten seconds on a thread of its own.)
        const int threadsAfter = statusCount(server.pid(), "Threads");
        QVERIFY2(threadsAfter - threadsBefore < 4, qPrintable(QStringLiteral("%1 -> %2").arg(threadsBefore).arg(threadsAfter)));

        DemoAnswer refused;
        QCOMPARE(startImport(*user, "deveti.csv", digestOf(200), &refused), 0LL);
        QCOMPARE(refused.status, 429);
        QVERIFY2(refused.body["error"].get<std::string>().find("nedovršenih uvoza") != std::string::npos,
                 refused.body.dump().c_str());
        // Another user is not held to this one's imports.
        auto other = server.http("manager");
        QVERIFY(other);
        QVERIFY(startImport(*other, "deveti.csv", digestOf(201)) > 0);
        // The same file again takes the place of its import under way.
        QVERIFY(startImport(*user, "dio_0.csv", digestOf(100)) > 0);
        QCOMPARE(answerOf(user->Delete("/public/sales_import_discard.php", Json{{"import_id", ids[1]}}.dump(),
                                       "application/json"))
                     .status,
                 200);
        QVERIFY(startImport(*user, "deveti.csv", digestOf(200)) > 0);
    }

    // With no room left for another thread (an address-space limit), an
    // import's start, chunks and finalize are answered by what they did:
    // the work they leave to do beside the requests needs no new thread.
    void importsNeedNoNewThread()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("an instrumented server reserves its address space otherwise");
#endif
        DemoServer server;
        QVERIFY(server.start());
        auto admin = server.http("admin");
        QVERIFY(admin);
        // Its connection is open before the limit: it needs no new thread.
        QCOMPARE(answerOf(admin->Get("/public/sales_import_list.php")).status, 200);
        const auto pid = pid_t(server.pid());
        rlimit old{};
        QCOMPARE(::prlimit(pid, RLIMIT_AS, nullptr, &old), 0);
        const double reserved = statusMb(server.pid(), "VmSize");
        QVERIFY(reserved > 0);
        const rlimit tight{rlim_t((reserved + 4) * 1024 * 1024), old.rlim_max};
        QCOMPARE(::prlimit(pid, RLIMIT_AS, &tight, nullptr), 0);
        DemoAnswer started;
        const long long id = startImport(*admin, "bez_niti.csv", digestOf(3), &started);
        const DemoAnswer chunk = id ? sendChunk(*admin, id, 0, 20) : DemoAnswer{};
        const DemoAnswer finalized =
            id ? answerOf(admin->Get(("/public/sales_import_finalize.php?import_id=" + std::to_string(id)).c_str()))
               : DemoAnswer{};
        QCOMPARE(::prlimit(pid, RLIMIT_AS, &old, nullptr), 0);
        QVERIFY2(started.status == 200, started.body.dump().c_str());
        QVERIFY2(chunk.status == 200, chunk.body.dump().c_str());
        QVERIFY2(finalized.status == 200, finalized.body.dump().c_str());
        QCOMPARE(finalized.body["data"]["stats"]["line_count"].get<long long>(), 20LL);
    }

    // Each database connection maps at most what the server is told
    // (--map-mb), however many read at once, and --help says what the
    // address space comes to.
    void theMapsAreBoundedByTheSettings()
    {
        QProcess help;
        help.start(QStringLiteral(TESMOR_BINARY_DIR "/tesmor-server"), {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(30000));
        const QString text = QString::fromUtf8(help.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("--map-mb")) && text.contains(QStringLiteral("Address space")),
                 qPrintable(text));

        constexpr int kMapMb = 2, kConnections = 16;
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--map-mb"), QString::number(kMapMb)}));
        std::vector<std::unique_ptr<httplib::Client>> readers;
        for (int i = 0; i < kConnections; ++i) {
            readers.push_back(server.http("korisnik"));
            QVERIFY(readers.back());
        }
        std::vector<int> statuses(kConnections, 0);
        for (int round = 0; round < 3; ++round) {
            std::vector<std::jthread> reads;
            for (int i = 0; i < kConnections; ++i)
                reads.emplace_back([&, i] {
                    auto res = readers[size_t(i)]->Get("/public/sales_stats.php?from=2000-01-01&to=2100-01-01");
                    statuses[size_t(i)] = res ? res->status : 0;
                });
        }
        QCOMPARE(statuses, std::vector<int>(kConnections, 200));
        const qint64 mapped = mappedBytes(server.pid(), {QStringLiteral("demo.sqlite"), QStringLiteral("demo.sqlite-staging")});
        QVERIFY(mapped > 0);
        QVERIFY2(mapped <= qint64(kConnections) * kMapMb * 1024 * 1024, qPrintable(QString::number(mapped)));
    }

    // A long read held inside its statement does not keep the write-ahead
    // log from being emptied while an import is written: once it has run
    // past its own limit (a second here) while it holds the log past its
    // bound, it is ended (answered 503 in Croatian, to be asked again), and
    // the log stays near its bound.
    void aLongReadDoesNotPinTheLog()
    {
        QTemporaryDir pauses;
        QVERIFY(pauses.isValid());
        constexpr int kLimitMb = 16;
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path(), QStringLiteral("--wal-limit-mb"),
                              QString::number(kLimitMb), QStringLiteral("--import-step-lines"), QStringLiteral("5000"),
                              QStringLiteral("--read-limit-s"), QStringLiteral("1")}));
        auto reader = server.http("korisnik");
        auto admin = server.http("admin");
        QVERIFY(reader && admin);
        const QString wal = server.dbPath() + QStringLiteral("-wal");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(wal).size() <= 8 * 1024 * 1024, 60000);
        QVERIFY(makeHold(pauses, "sales_meta"));
        DemoAnswer read;
        std::jthread held([&] { read = answerOf(reader->Get("/public/sales_meta.php")); });
        QTRY_COMPARE_WITH_TIMEOUT(reachedCount(pauses, "sales_meta"), 1, 60000);

        std::atomic<bool> writing{true};
        std::atomic<qint64> largest{0};
        std::jthread watch([&] {
            while (writing) {
                largest = std::max(largest.load(), QFileInfo(wal).size());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const long long id = startImport(*admin, "dugo_citanje.csv", digestOf(4));
        QVERIFY(id > 0);
        for (int i = 0; i < 24; ++i)
            QCOMPARE(sendChunk(*admin, id, i * 5000, 5000).status, 200);
        const DemoAnswer finalized =
            answerOf(admin->Get(("/public/sales_import_finalize.php?import_id=" + std::to_string(id)).c_str()));
        writing = false;
        watch.join();
        QVERIFY2(finalized.status == 200, finalized.body.dump().c_str());
        // While the test still holds the read, the log is not kept from
        // starting over, and it was never written past its bound: the
        // writes waited for the read to be ended.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(wal).size() <= qint64(kLimitMb) * 1024 * 1024, 60000);
        qInfo("largest log: %lld bytes", largest.load());
        QVERIFY2(largest <= qint64(kLimitMb) * 1024 * 1024, qPrintable(QString::number(largest.load())));
        QFile::remove(pauses.filePath(QStringLiteral("sales_meta.hold")));
        held.join();
        QVERIFY2(read.status == 503 && read.body["error"].get<std::string>().find("Pokušajte ponovno") != std::string::npos,
                 read.body.dump().c_str());
        // Asked again, it reads.
        QCOMPARE(answerOf(reader->Get("/public/sales_meta.php")).status, 200);
    }
};

QTEST_GUILESS_MAIN(TstServerBounds)
#include "tst_server_bounds.moc"
