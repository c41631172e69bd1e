// An import's finalize and the steps beside it, for every kind of import: a
// finalize that could not end (the server stopped under it, or it was
// refused for a reason of the moment) leaves its upload under way, listed
// with its staged lines, to be finished or discarded; a discard that comes
// while a step of work beside the requests runs is taken, and the step
// ends without harm; a file that replaces stored documents takes what it
// holds of them, whole imports at once, and nothing more.
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/held_request.h"
#include "support/import_kinds.h"
#include "support/small_disk.h"

// QCOMPARE of two Json values weighs every QTest::toString overload, qfloat16
// included: the type must be complete.
#include <QFile>
#include <QFileInfo>
#include <QFloat16>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <memory>
#include <string>

using Json = nlohmann::ordered_json;
using namespace import_kinds;

namespace {

// The row of upload `id` in the list of `kind`'s unfinished imports (null
// when it is not listed).
Json unfinishedRow(httplib::Client &c, const std::string &kind, long long id)
{
    const Answer list = get(c, unfinishedRoute(kind));
    for (const Json &item : list.body["data"]["items"])
        if (item["id"] == Json(id))
            return item;
    return Json();
}

// A statement on the server's database from outside it, as another program
// (or an administrator's tool) would write it.
bool writeAside(const QString &dbPath, const std::string &sql, sqlite3 **keep = nullptr)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (keep && ok)
        *keep = db;
    else
        sqlite3_close(db);
    return ok;
}

// Fills the disk of `path` with a file there until `leave` bytes are free.
bool fillDisk(const QString &path, unsigned long long leave)
{
    struct statvfs fs{};
    if (::statvfs(path.toLocal8Bit().constData(), &fs) != 0)
        return false;
    const unsigned long long free = (unsigned long long)fs.f_bavail * fs.f_frsize;
    QFile filler(path + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(1 << 20, 'x');
    for (unsigned long long left = free > leave ? free - leave : 0; left > 0;) {
        const qint64 n = (qint64)std::min<unsigned long long>(left, (unsigned long long)block.size());
        if (filler.write(block.constData(), n) != n)
            return false;
        left -= (unsigned long long)n;
    }
    return filler.flush();
}

// Whether upload `id` of `kind` is taken back whole: not listed, its end
// refused as discarded, and nothing of it left staged or stored.
bool takenBackWhole(DemoServer &server, httplib::Client &c, const std::string &kind, const Upload &upload)
{
    if (!unfinishedRow(c, kind, upload.id()).is_null())
        return false;
    const std::string id = std::to_string(upload.id());
    const bool primke = kind == "primke";
    DemoDb staging((server.dbPath() + QStringLiteral("-staging")).toStdString());
    DemoDb db(server.dbPath().toStdString());
    return staging.number("SELECT COUNT(*) FROM " + (primke ? std::string("primke_lines_staged WHERE file_id = ")
                                                            : kind + "_lines_staged WHERE import_id = ") + id) == 0 &&
           db.number("SELECT COUNT(*) FROM " + (primke ? std::string("primke_lines WHERE file_id = ")
                                                       : kind + "_line_rows WHERE import_id = ") + id) == 0;
}

} // namespace

class TstServerImportSteps : public QObject
{
    Q_OBJECT

private slots:
    // The server stopped (killed) while a finalize moved an upload's lines
    // in: after the start the upload is under way again, listed with every
    // line it staged, and it is finished by asking again (the receipts' last
    // chunk sent again), or discarded.
    void anInterruptedFinalizeIsUnderWayAgain_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("discard");
        for (const std::string &k : importKinds())
            for (const bool discard : {false, true})
                QTest::newRow((k + (discard ? " discarded" : " finished")).c_str())
                    << QString::fromStdString(k) << discard;
    }
    void anInterruptedFinalizeIsUnderWayAgain()
    {
        QFETCH(QString, kind);
        QFETCH(bool, discard);
        const std::string k = kind.toStdString();
        QTemporaryDir pauses;
        DemoServer server;
        const QStringList args{QStringLiteral("--test-pauses"), pauses.path()};
        QVERIFY(server.start(args));
        const std::string cookie = server.sessionCookie("manager");
        QVERIFY(!cookie.empty());
        auto c = sessionClient(server, cookie);
        const std::string month = freshMonth();
        constexpr int kDocuments = 40;
        Upload upload(k);
        const Answer begun = upload.begin(*c, documentsOf(k, month, 0, kDocuments));
        QVERIFY2(begun.status == 200, begun.body.dump().c_str());
        {
            HeldRequest<Answer> finishing(pauses, upload.point("finalize"), [&] { return upload.finish(*c); });
            QVERIFY(finishing.held());
            QTRY_VERIFY_WITH_TIMEOUT(finishing.reached(), 20000);
            server.stop();
            finishing.release();
        }
        QVERIFY(server.start(args));
        c = sessionClient(server, cookie);
        const Json row = unfinishedRow(*c, k, upload.id());
        QVERIFY2(!row.is_null(), get(*c, unfinishedRoute(k)).body.dump().c_str());
        QCOMPARE(row["staged_lines"], Json(2 * kDocuments));
        QCOMPARE(figuresOf(server, *c, k, month), std::string("0|0|0"));
        // Sent again from another sign-in of the same user (the client signed
        // in again after the restart), its end is refused as another
        // sign-in's, not taken for an upload never begun.
        {
            auto again = sessionClient(server, server.sessionCookie("manager"));
            const Answer other = upload.finish(*again);
            QVERIFY2(other.status == 403 && contains(other, "drugoj prijavi"), other.body.dump().c_str());
        }
        if (discard) {
            const Answer gone = upload.discard(*c);
            QVERIFY2(gone.status == 200, gone.body.dump().c_str());
            QVERIFY(unfinishedRow(*c, k, upload.id()).is_null());
            QCOMPARE(upload.finish(*c).status, 409);
            QCOMPARE(figuresOf(server, *c, k, month), std::string("0|0|0"));
        } else {
            const Answer done = upload.finish(*c);
            QVERIFY2(done.status == 200, done.body.dump().c_str());
            QCOMPARE(figuresOf(server, *c, k, month), std::to_string(kDocuments) + "|" + std::to_string(2 * kDocuments) +
                                                          "|" + std::to_string(4 * kDocuments));
            QVERIFY(unfinishedRow(*c, k, upload.id()).is_null());
        }
        server.stop();
    }

    // A finalize refused for a reason of the moment (the user's role taken
    // away while it ran, the database held by another program) answers
    // that refusal and leaves its upload as it was before it: listed with
    // its staged lines, nothing of it seen, finished once asked again.
    void aRefusedFinalizeLeavesItsUploadUnderWay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("status");
        for (const std::string &k : importKinds()) {
            QTest::newRow((k + " no room").c_str()) << QString::fromStdString(k) << QStringLiteral("room") << 507;
            QTest::newRow((k + " role taken away").c_str()) << QString::fromStdString(k) << QStringLiteral("role") << 403;
            QTest::newRow((k + " database held").c_str()) << QString::fromStdString(k) << QStringLiteral("held") << 503;
        }
    }
    void aRefusedFinalizeLeavesItsUploadUnderWay()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        QFETCH(int, status);
        const std::string k = kind.toStdString();
        QTemporaryDir pauses;
        DemoServer server;
        SmallDisk disk(64);
        const bool room = refusal == QLatin1String("room");
        if (room) {
            if (!disk.ok())
                QSKIP("no disk of a limited size can be made here (a tmpfs mount needs root)");
            server.setDbPath(disk.filePath(QStringLiteral("demo.sqlite")));
        }
        QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path(), QStringLiteral("--busy-wait-ms"),
                              QStringLiteral("300"), QStringLiteral("--disk-reserve-mb"), QStringLiteral("8")}));
        static int users = 0;
        const std::string name = "sef" + std::to_string(++users);
        const std::string cookie = server.newUserCookie(name, "manager");
        QVERIFY(!cookie.empty());
        auto c = sessionClient(server, cookie);
        const std::string month = freshMonth();
        constexpr int kDocuments = 30;
        Upload upload(k);
        const Answer begun = upload.begin(*c, documentsOf(k, month, 0, kDocuments));
        QVERIFY2(begun.status == 200, begun.body.dump().c_str());
        sqlite3 *holder = nullptr;
        Answer refused;
        {
            // (Held before its lines are moved in where the disk fills, else
            // before its switch.)
            HeldRequest<Answer> finishing(pauses, upload.point(room ? "moving" : "finalize"),
                                          [&] { return upload.finish(*c); });
            QVERIFY(finishing.held());
            QTRY_VERIFY_WITH_TIMEOUT(finishing.reached(), 20000);
            if (room)
                QVERIFY(fillDisk(QFileInfo(server.dbPath()).path(), 2 << 20));
            else if (refusal == QLatin1String("role"))
                QVERIFY(writeAside(server.dbPath(), "UPDATE users SET role = 'user' WHERE username = '" + name + "'"));
            else
                QVERIFY(writeAside(server.dbPath(), "BEGIN EXCLUSIVE", &holder));
            refused = finishing.release();
        }
        if (holder) {
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
        }
        QVERIFY2(refused.status == status, refused.body.dump().c_str());
        QCOMPARE(figuresOf(server, *c, k, month), std::string("0|0|0"));
        // (Put back at once, or a moment later where the database was held.)
        QTRY_VERIFY_WITH_TIMEOUT(!unfinishedRow(*c, k, upload.id()).is_null(), 10000);
        QCOMPARE(unfinishedRow(*c, k, upload.id())["staged_lines"], Json(2 * kDocuments));
        if (refusal == QLatin1String("role"))
            QVERIFY(writeAside(server.dbPath(), "UPDATE users SET role = 'manager' WHERE username = '" + name + "'"));
        if (room)
            QVERIFY(QFile::remove(QFileInfo(server.dbPath()).path() + QStringLiteral("/filler")));
        const Answer done = upload.finish(*c);
        QVERIFY2(done.status == 200, done.body.dump().c_str());
        QCOMPARE(figuresOf(server, *c, k, month), std::to_string(kDocuments) + "|" + std::to_string(2 * kDocuments) +
                                                      "|" + std::to_string(4 * kDocuments));
        server.stop();
    }

    // A discard that comes while a step of work beside the requests holds
    // the upload (its lines moved in early, the lines it replaces marked,
    // the removal of what another discard left) is taken: the step ends
    // without harm, nothing of the upload is seen or kept, and what was
    // stored before stays as it was.
    void aDiscardWhileAStepRunsIsTaken_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("step");
        for (const std::string &k : importKinds()) {
            // (The receipts' rows wait staged until their last chunk.)
            if (k != "primke")
                QTest::newRow((k + " early moves").c_str()) << QString::fromStdString(k) << QStringLiteral("early_moves");
            QTest::newRow((k + " marking").c_str()) << QString::fromStdString(k) << QStringLiteral("marking");
            QTest::newRow((k + " removal").c_str()) << QString::fromStdString(k) << QStringLiteral("purge");
        }
    }
    void aDiscardWhileAStepRunsIsTaken()
    {
        QFETCH(QString, kind);
        QFETCH(QString, step);
        const std::string k = kind.toStdString(), s = step.toStdString();
        QTemporaryDir pauses;
        DemoServer server;
        // Small steps: a chunk's lines are moved in early, and the lines a
        // file replaces are marked in several steps.
        QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path(), QStringLiteral("--import-step-lines"),
                              QStringLiteral("100")}));
        const std::string cookie = server.sessionCookie("admin");
        auto c = sessionClient(server, cookie);
        const std::string month = freshMonth();
        constexpr int kDocuments = 150;
        // What is stored before: the documents a replacing file marks (one
        // more, so that the file takes part of the import, line by line,
        // not the whole of it).
        const Answer stored =
            importFile(*c, k, freshDigest(), "ranije.csv", documentsOf(k, month, 0, kDocuments + 1));
        QVERIFY2(stored.status == 200, stored.body.dump().c_str());
        const std::string before = figuresOf(server, *c, k, month);
        Upload upload(k);
        if (s == "early_moves") {
            // Its point is known once the upload is begun (its first chunk
            // small): the second chunk's lines are moved in early.
            const Answer begun = upload.begin(*c, documentsOf(k, month, 0, 1, 2.0));
            QVERIFY2(begun.status == 200, begun.body.dump().c_str());
            HeldPoint held(pauses, k + "_early_moves_" + std::to_string(upload.id()));
            QVERIFY(held.held());
            QCOMPARE(upload.add(*c, documentsOf(k, month, 1, kDocuments - 1, 2.0)).status, 200);
            QTRY_VERIFY_WITH_TIMEOUT(held.reached(), 20000);
            const Answer gone = upload.discard(*c);
            QVERIFY2(gone.status == 200, gone.body.dump().c_str());
            held.release();
        } else if (s == "marking") {
            const Answer begun = upload.begin(*c, documentsOf(k, month, 0, kDocuments, 2.0));
            QVERIFY2(begun.status == 200, begun.body.dump().c_str());
            HeldRequest<Answer> finishing(pauses, upload.point("marking"), [&] { return upload.finish(*c); });
            QVERIFY(finishing.held());
            QTRY_VERIFY_WITH_TIMEOUT(finishing.reached(), 20000);
            auto other = sessionClient(server, cookie);
            const Answer gone = upload.discard(*other);
            QVERIFY2(gone.status == 200, gone.body.dump().c_str());
            const Answer ended = finishing.release();
            QVERIFY2(ended.status == 409 && contains(ended, "obrisan"), ended.body.dump().c_str());
        } else {
            Upload first(k);
            QCOMPARE(first.begin(*c, documentsOf(k, month, 0, kDocuments, 2.0)).status, 200);
            HeldPoint held(pauses, k + "_purge");
            QVERIFY(held.held());
            const int reachedBefore = reachedCount(pauses, k + "_purge");
            QCOMPARE(first.discard(*c).status, 200);
            QTRY_VERIFY_WITH_TIMEOUT(reachedCount(pauses, k + "_purge") > reachedBefore, 20000);
            const Answer begun = upload.begin(*c, documentsOf(k, month, 0, kDocuments, 3.0));
            QVERIFY2(begun.status == 200, begun.body.dump().c_str());
            QCOMPARE(upload.discard(*c).status, 200);
            held.release();
            QTRY_VERIFY_WITH_TIMEOUT(takenBackWhole(server, *c, k, first), 20000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(takenBackWhole(server, *c, k, upload), 20000);
        QCOMPARE(upload.finish(*c).status, 409);
        QCOMPARE(figuresOf(server, *c, k, month), before);
        // The server goes on: the same documents again, in a file of their own.
        const Answer again = importFile(*c, k, freshDigest(), "ponovno.csv", documentsOf(k, month, 0, kDocuments, 2.0));
        QVERIFY2(again.status == 200, again.body.dump().c_str());
        server.stop();
    }

    // A file holding every document of a stored import takes that import
    // as a whole, and no more than it holds of any other: a stored import
    // with a document the file lacks, or a line without a number that has
    // no twin in the file, keeps it; a third import of the same days stays
    // whole. What it took is named and counted once, goes with a later
    // deletion of it, and nothing is taken when its finalize ends
    // otherwise (discarded, the server stopped) or the stored imports
    // changed before its switch.
    void aReplacingFileTakesWhatItHoldsAndNoMore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("event");
        // The stored import's extra documents (beyond the file's ten).
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("numberless");
        // The month's figures ("documents|quantity|revenue") once all is done,
        // and its stored lines once the removals beside have run.
        QTest::addColumn<QString>("figures");
        QTest::addColumn<int>("lines");
        const struct
        {
            const char *name, *event;
            int extra;
            bool numberless;
            const char *figures;
            int lines;
        } rows[] = {
            {"wholly replaced", "", 0, false, "13|66|132", 26},
            {"partly replaced", "", 1, false, "14|68|136", 28},
            {"lines without a document number", "", 0, true, "14|68|136", 28},
            {"the new import deleted later", "delete new", 0, false, "3|6|12", 6},
            {"the old import deleted later", "delete old", 1, false, "13|66|132", 26},
            {"discarded before its switch", "discard", 0, false, "13|26|52", 26},
            {"the server stopped before its switch", "restart", 0, false, "13|66|132", 26},
            {"a document taken by another file meanwhile", "meanwhile", 0, false, "13|66|132", 26},
        };
        for (const std::string k : {"sales", "wholesale"})
            for (const auto &r : rows)
                QTest::newRow((k + " " + r.name).c_str()) << QString::fromStdString(k) << QString(r.event) << r.extra
                                                          << r.numberless << QString(r.figures) << r.lines;
    }
    void aReplacingFileTakesWhatItHoldsAndNoMore()
    {
        QFETCH(QString, kind);
        QFETCH(QString, event);
        QFETCH(int, extra);
        QFETCH(bool, numberless);
        QFETCH(QString, figures);
        QFETCH(int, lines);
        const std::string k = kind.toStdString(), e = event.toStdString();
        QTemporaryDir pauses;
        DemoServer server;
        const QStringList args{QStringLiteral("--test-pauses"), pauses.path()};
        QVERIFY(server.start(args));
        const std::string cookie = server.sessionCookie("admin");
        auto c = sessionClient(server, cookie);
        const std::string month = freshMonth();
        constexpr int kDocuments = 10;
        // Two lines without a document number on the third, one of which
        // (the first) the file holds too.
        const auto unnumbered = [&](int n) {
            return Json{{"date", month + "-03"}, {"sku", "N-" + std::to_string(n)}, {"productName", "Artikl"},
                        {"customerCode", "K1"}, {"customerName", "Kupac"}, {"quantity", 1.0}, {"revenue", 2.0}};
        };
        Json earlierLines = documentsOf(k, month, 0, kDocuments + extra);
        Json fileLines = documentsOf(k, month, 0, kDocuments, 3.0);
        if (numberless) {
            earlierLines.push_back(unnumbered(1));
            earlierLines.push_back(unnumbered(2));
            fileLines.push_back(unnumbered(1));
        }
        const std::string earlier = freshDigest();
        QCOMPARE(importFile(*c, k, earlier, "ranije.csv", earlierLines).status, 200);
        // Another file of the same days, none of whose documents the file holds.
        QCOMPARE(importFile(*c, k, freshDigest(), "drugi.csv", documentsOf(k, month, 30, 3)).status, 200);
        const std::string before = figuresOf(server, *c, k, month);
        Upload upload(k, "ispravak.csv");
        const Answer begun = upload.begin(*c, fileLines);
        QVERIFY2(begun.status == 200, begun.body.dump().c_str());
        Answer done;
        if (e == "discard" || e == "restart" || e == "meanwhile") {
            HeldRequest<Answer> finishing(pauses, upload.point("finalize"), [&] { return upload.finish(*c); });
            QVERIFY(finishing.held());
            QTRY_VERIFY_WITH_TIMEOUT(finishing.reached(), 20000);
            if (e == "discard") {
                auto other = sessionClient(server, cookie);
                QCOMPARE(upload.discard(*other).status, 200);
            } else if (e == "restart") {
                server.stop();
            } else {
                auto other = sessionClient(server, cookie);
                QCOMPARE(importFile(*other, k, freshDigest(), "umetnuti.csv", documentsOf(k, month, 5, 1, 2.0)).status,
                         200);
            }
            done = finishing.release();
            if (e == "restart") {
                QVERIFY(server.start(args));
                c = sessionClient(server, cookie);
                QCOMPARE(figuresOf(server, *c, k, month), before);
                done = upload.finish(*c);
            }
        } else {
            done = upload.finish(*c);
        }
        if (e == "discard") {
            QVERIFY2(done.status == 409 && contains(done, "obrisan"), done.body.dump().c_str());
            const std::vector<Json> kept = listed(*c, k, earlier);
            QCOMPARE(kept.size(), size_t(1));
            QCOMPARE(kept.front()["line_count"], Json(2 * kDocuments));
        } else {
            QVERIFY2(done.status == 200, done.body.dump().c_str());
            // Its documents, the twin without a number among them, each once.
            QCOMPARE(done.body["data"]["stats"]["replaced_documents"], Json(kDocuments + (numberless ? 1 : 0)));
            // What it took, by import, as the list and its deletion name it.
            Json taken = Json::array();
            taken.push_back(Json{{"ranije.csv", kDocuments - (e == "meanwhile" ? 1 : 0) + (numberless ? 1 : 0)}});
            if (e == "meanwhile")
                taken.push_back(Json{{"umetnuti.csv", 1}});
            const auto named = [](const Json &from) {
                Json out = Json::array();
                for (const Json &f : from)
                    out.push_back(Json{{f["doc_name"].get<std::string>(), f["documents"]}});
                return out;
            };
            const std::vector<Json> mine = listed(*c, k, upload.digest());
            QCOMPARE(mine.size(), size_t(1));
            QVERIFY2(named(mine.front()["replaced_from"]) == taken, mine.front().dump().c_str());
            // The stored import keeps what the file does not hold, and only that.
            const std::vector<Json> left = listed(*c, k, earlier);
            QCOMPARE(left.size(), size_t(extra || numberless ? 1 : 0));
            if (!left.empty())
                QCOMPARE(left.front()["line_count"], Json(2 * extra + (numberless ? 1 : 0)));
            if (e == "delete new") {
                const Answer gone = answerOf(c->Delete(("/public/" + k + "_import_delete.php").c_str(),
                                                       Json{{"import_id", upload.id()}}.dump(), "application/json"));
                QVERIFY2(gone.status == 200, gone.body.dump().c_str());
                QCOMPARE(named(gone.body["data"]["replaced_from"]), taken);
            } else if (e == "delete old") {
                const Answer gone = answerOf(c->Delete(("/public/" + k + "_import_delete.php").c_str(),
                                                       Json{{"import_id", left.front()["id"]}}.dump(), "application/json"));
                QVERIFY2(gone.status == 200, gone.body.dump().c_str());
                const std::vector<Json> still = listed(*c, k, upload.digest());
                QCOMPARE(still.size(), size_t(1));
                QCOMPARE(named(still.front()["replaced_from"]), taken);
            }
        }
        QCOMPARE(QString::fromStdString(figuresOf(server, *c, k, month)), figures);
        DemoDb db(server.dbPath().toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(db.number("SELECT COUNT(*) FROM " + k + "_line_rows WHERE date LIKE '" + month + "-%'"),
                                  (long long)lines, 30000);
        QCOMPARE(QString::fromStdString(figuresOf(server, *c, k, month)), figures);
        server.stop();
    }
};

QTEST_GUILESS_MAIN(TstServerImportSteps)
#include "tst_server_import_steps.moc"
