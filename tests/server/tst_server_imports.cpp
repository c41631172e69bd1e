// Whole imports on the stand-in server, for the retail, the wholesale and
// the goods-receipt import alike: a server killed in the middle of importing
// a file again still shows its earlier import and nothing of the new one; a
// chunk sent twice stores its lines once; two starts of one file end in one
// import; a line that cannot be analysed is skipped and counted, not fatal.
// Plain HTTP, as the client would send it, for the retries and races the
// client cannot be made to send.
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/import_kinds.h"

// QCOMPARE of two Json values weighs every QTest::toString overload, qfloat16
// included: the type must be complete.
#include <QDate>
#include <QFileInfo>
#include <QFloat16>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using Json = nlohmann::ordered_json;
using namespace import_kinds;

class TstServerImports : public QObject
{
    Q_OBJECT
    DemoServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    void chunkSentTwiceStoresItsLinesOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("retail") << QStringLiteral("sales");
        QTest::newRow("wholesale") << QStringLiteral("wholesale");
    }
    // The answer of a chunk was lost and the client sends it again, right
    // away or (its first try stuck on the server) after the next chunk.
    void chunkSentTwiceStoresItsLinesOnce()
    {
        QFETCH(QString, kind);
        const std::string k = kind.toStdString();
        const int year = 2041;
        auto c = m_server.http("manager");
        const Answer start =
            post(*c, "/" + k + "_import_start.php", Json{{"filename", "promet.csv"}, {"file_sha256", sha('1')}}.dump());
        QCOMPARE(start.status, 200);
        const long long id = start.body["data"]["import_id"].get<long long>();
        const std::string a = chunkBody(id, linesOf(year, 0, 300)), b = chunkBody(id, linesOf(year, 300, 200));
        const Answer first = post(*c, "/" + k + "_upsert_lines.php", a);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.body["data"]["inserted"], Json(300));
        QCOMPARE(post(*c, "/" + k + "_upsert_lines.php", a).body, first.body);
        QCOMPARE(post(*c, "/" + k + "_upsert_lines.php", b).body["data"]["inserted"], Json(200));
        QCOMPARE(post(*c, "/" + k + "_upsert_lines.php", a).body, first.body);

        const Answer done = get(*c, "/" + k + "_import_finalize.php?import_id=" + std::to_string(id));
        QCOMPARE(done.status, 200);
        QCOMPARE(done.body["data"]["stats"]["line_count"], Json(500));
        // Finalizing again answers the same; a chunk after it is refused.
        QCOMPARE(get(*c, "/" + k + "_import_finalize.php?import_id=" + std::to_string(id)).body, done.body);
        QCOMPARE(post(*c, "/" + k + "_upsert_lines.php", b).status, 409);
        QCOMPARE(statsOf(*c, k, year)["totalQuantity"], Json(500.0));
        QCOMPARE(listed(*c, k, sha('1')).size(), size_t(1));
    }

    void receiptChunkSentTwiceStoresItsRowsOnce()
    {
        auto c = m_server.http("manager");
        const std::string digest = sha('2');
        const long long before = get(*c, "/primke_stats.php").body["data"]["total_stavke"].get<long long>();
        const Json rows = receiptRowsOf(2042, 0, 90);
        const std::string first = receiptChunk(digest, true, false, Json(rows.begin(), rows.begin() + 30));
        const std::string middle = receiptChunk(digest, false, false, Json(rows.begin() + 30, rows.begin() + 60));
        const std::string last = receiptChunk(digest, false, true, Json(rows.begin() + 60, rows.end()));
        const Answer one = post(*c, "/primke_upload_chunk.php", first);
        QCOMPARE(one.status, 200);
        QCOMPARE(post(*c, "/primke_upload_chunk.php", first).body, one.body);
        // Nothing is seen before the last chunk is in.
        QCOMPARE(listedReceipts(*c, digest).size(), size_t(0));
        QCOMPARE(get(*c, "/primke_stats.php").body["data"]["total_stavke"], Json(before));
        const Answer two = post(*c, "/primke_upload_chunk.php", middle);
        QCOMPARE(post(*c, "/primke_upload_chunk.php", middle).body, two.body);
        QCOMPARE(post(*c, "/primke_upload_chunk.php", first).body, one.body);
        const Answer three = post(*c, "/primke_upload_chunk.php", last);
        QCOMPARE(three.status, 200);
        QCOMPARE(three.body["processed"], Json(30));
        // The last chunk again, after it completed the file.
        QCOMPARE(post(*c, "/primke_upload_chunk.php", last).body, three.body);

        const auto imports = listedReceipts(*c, digest);
        QCOMPARE(imports.size(), size_t(1));
        QCOMPARE(imports[0]["stavke_count"], Json(90));
        QCOMPARE(get(*c, "/primke_stats.php").body["data"]["total_stavke"], Json(before + 90));
    }

    void secondStartOfOneFileMakesOneImport_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("retail") << QStringLiteral("sales");
        QTest::newRow("wholesale") << QStringLiteral("wholesale");
    }
    // The later start takes the place of the earlier one, whose next chunk
    // and finalize are refused; the file is imported once.
    void secondStartOfOneFileMakesOneImport()
    {
        QFETCH(QString, kind);
        const std::string k = kind.toStdString();
        const int year = 2043;
        auto one = m_server.http("manager");
        auto two = m_server.http("admin");
        const std::string startBody = Json{{"filename", "promet.csv"}, {"file_sha256", sha('3')}}.dump();
        const auto started = [&](httplib::Client &c) {
            return post(c, "/" + k + "_import_start.php", startBody).body["data"]["import_id"].get<long long>();
        };
        const long long first = started(*one);
        QCOMPARE(post(*one, "/" + k + "_upsert_lines.php", chunkBody(first, linesOf(year, 0, 100))).status, 200);
        const long long second = started(*two);
        QVERIFY(second != first);

        const Answer late = post(*one, "/" + k + "_upsert_lines.php", chunkBody(first, linesOf(year, 100, 100)));
        QCOMPARE(late.status, 409);
        QVERIFY(late.body["error"].get<std::string>().find("ponovno") != std::string::npos);
        QCOMPARE(post(*two, "/" + k + "_upsert_lines.php", chunkBody(second, linesOf(year, 0, 150))).status, 200);
        QCOMPARE(get(*two, "/" + k + "_import_finalize.php?import_id=" + std::to_string(second)).status, 200);
        QCOMPARE(get(*one, "/" + k + "_import_finalize.php?import_id=" + std::to_string(first)).status, 409);

        const auto imports = listed(*one, k, sha('3'));
        QCOMPARE(imports.size(), size_t(1));
        QCOMPARE(imports[0]["id"], Json(second));
        QCOMPARE(imports[0]["line_count"], Json(150));
        QCOMPARE(statsOf(*one, k, year)["totalQuantity"], Json(150.0));
    }

    // Receipt chunks name no upload: while one upload of a file runs, a
    // second start of it is refused; an upload left silent since the server
    // restarted, or for longer than a client waits, gives way to a new one,
    // and its own later chunks are refused.
    void secondStartOfOneReceiptsFile()
    {
        const std::string digest = sha('4');
        const Json rows = receiptRowsOf(2044, 0, 40);
        const Json firstHalf(rows.begin(), rows.begin() + 20), secondHalf(rows.begin() + 20, rows.end());
        {
            auto one = m_server.http("manager");
            auto two = m_server.http("admin");
            QCOMPARE(post(*one, "/primke_upload_chunk.php", receiptChunk(digest, true, false, firstHalf)).status, 200);
            const Answer refused = post(*two, "/primke_upload_chunk.php", receiptChunk(digest, true, false, firstHalf));
            QCOMPARE(refused.status, 409);
            QVERIFY(refused.body["error"].get<std::string>().find("već učitava") != std::string::npos);
            QCOMPARE(post(*one, "/primke_upload_chunk.php", receiptChunk(digest, false, true, secondHalf)).status, 200);
            QCOMPARE(listedReceipts(*one, digest).size(), size_t(1));
        }

        // The silent upload's client keeps its session across the silence.
        const std::string cookie = cookieOf(m_server, "manager");
        struct Silence
        {
            const char *name;
            std::function<void(DemoServer &)> pass;
        };
        const std::vector<Silence> silences{
            {"server restarted",
             [](DemoServer &s) {
                 s.stop();
                 QVERIFY(s.start());
             }},
            {"three minutes without a chunk", [](DemoServer &s) {
                 sqlite3 *db = nullptr;
                 QCOMPARE(sqlite3_open(s.dbPath().toUtf8().constData(), &db), SQLITE_OK);
                 sqlite3_busy_timeout(db, 10000);
                 QCOMPARE(sqlite3_exec(db,
                                       "UPDATE primke_files SET last_seen_at = datetime(last_seen_at, '-181 seconds') "
                                       "WHERE complete = 0",
                                       nullptr, nullptr, nullptr),
                          SQLITE_OK);
                 sqlite3_close(db);
             }}};
        for (const Silence &silence : silences) {
            // Another file each time: the same bytes again are "already imported".
            const std::string digest = freshDigest();
            QCOMPARE(post(*withCookie(m_server, cookie), "/primke_upload_chunk.php",
                          receiptChunk(digest, true, false, firstHalf))
                         .status,
                     200);
            silence.pass(m_server);
            auto two = m_server.http("admin");
            QVERIFY2(importReceipts(*two, digest, {firstHalf, secondHalf}), silence.name);
            QCOMPARE(post(*withCookie(m_server, cookie), "/primke_upload_chunk.php",
                          receiptChunk(digest, false, true, secondHalf))
                         .status,
                     409);
            const auto imports = listedReceipts(*two, digest);
            QCOMPARE(imports.size(), size_t(1));
            QCOMPARE(imports[0]["stavke_count"], Json(40));
            QCOMPARE(imports[0]["imported_by"], Json("admin"));
        }
    }

    // A database where an earlier server stored an unfinished upload's rows
    // as they came: importing that file again replaces them.
    void receiptsLeftUnfinishedByAnEarlierServer()
    {
        const std::string digest = sha('7');
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(m_server.dbPath().toUtf8().constData(), &db), SQLITE_OK);
            sqlite3_busy_timeout(db, 10000);
            const std::string sql =
                "INSERT INTO primke_files(filename, sha256, imported_at, complete) VALUES('primka.xls', '" + digest +
                "', '2020-01-01 08:00:00', 0); INSERT INTO primke_lines(file_id, doc_no, doc_date, supplier_id, sku, "
                "kolicina, nabavna, mpc) VALUES(last_insert_rowid(), 1, '2047-01-02', 1, 'OLD', 1, 1, 1);";
            QCOMPARE(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        auto c = m_server.http("manager");
        const Json rows = receiptRowsOf(2047, 0, 30);
        const std::vector<Json> chunks{Json(rows.begin(), rows.begin() + 10), Json(rows.begin() + 10, rows.end())};
        QVERIFY(importReceipts(*c, digest, chunks));
        const auto imports = listedReceipts(*c, digest);
        QCOMPARE(imports.size(), size_t(1));
        QCOMPARE(imports[0]["stavke_count"], Json(30));
        DemoDb db(m_server.dbPath().toStdString());
        QCOMPARE(db.number("SELECT COUNT(*) FROM primke_lines WHERE sku = 'OLD' AND deleted_at IS NULL"), 0LL);
    }

    void linesThatCannotBeAnalysedAreSkippedAndCounted_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line"); // merged over a good line
        QTest::addColumn<bool>("kept");
        const auto row = [](const char *name, const char *kind, Json line, bool kept) {
            QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromStdString(line.dump()) << kept;
        };
        for (const char *kind : {"sales", "wholesale"}) {
            const std::string k = kind;
            row((k + ": no document number").c_str(), kind, Json{{"docNo", nullptr}}, true);
            row((k + ": document number as text").c_str(), kind, Json{{"docNo", "17"}}, true);
            row((k + ": a revenue that is no number").c_str(), kind, Json{{"revenue", "x"}}, true);
            row((k + ": no date").c_str(), kind, Json{{"date", nullptr}}, false);
            row((k + ": not a real date").c_str(), kind, Json{{"date", "2045-02-30"}}, false);
            row((k + ": no article").c_str(), kind, Json{{"sku", ""}}, false);
            row((k + ": not an object").c_str(), kind, Json(nullptr), false);
        }
        row("wholesale: no customer", "wholesale", Json{{"customerCode", nullptr}}, false);
    }
    void linesThatCannotBeAnalysedAreSkippedAndCounted()
    {
        QFETCH(QString, kind);
        QFETCH(QString, line);
        QFETCH(bool, kept);
        const std::string k = kind.toStdString();
        auto c = m_server.http("manager");
        // A year of each row's own.
        static int rowYear = 2003; // years no other test here uses
        const int year = ++rowYear;
        Json records = linesOf(year, 0, 3);
        const Json change = Json::parse(line.toStdString());
        if (change.is_null())
            records[1] = 7;
        else
            records[1].update(change);
        const Answer start =
            post(*c, "/" + k + "_import_start.php", Json{{"filename", "promet.csv"}, {"file_sha256", freshDigest()}}.dump());
        const long long id = start.body["data"]["import_id"].get<long long>();
        const Answer chunk = post(*c, "/" + k + "_upsert_lines.php", chunkBody(id, records));
        QCOMPARE(chunk.status, 200);
        QCOMPARE(chunk.body["data"]["inserted"], Json(kept ? 3 : 2));
        QCOMPARE(chunk.body["data"]["skipped"], Json(kept ? 0 : 1));
        const Answer done = get(*c, "/" + k + "_import_finalize.php?import_id=" + std::to_string(id));
        QCOMPARE(done.body["data"]["stats"]["line_count"], Json(kept ? 3 : 2));
        QCOMPARE(done.body["data"]["stats"]["skipped_lines"], Json(kept ? 0 : 1));
        const Json stats = statsOf(*c, k, year);
        QCOMPARE(stats["totalQuantity"], Json(kept ? 3.0 : 2.0));
        QVERIFY(stats["totalRevenue"].is_number());
    }

    // A chunk's text as a client may write it: every form of JSON the
    // grammar allows reads to the same line, and a text that is no JSON
    // (bad UTF-8, a number beyond a double, a tail after the body) is refused
    // whole, whichever way the server reads it.
    void chunkTextReadsAsWritten_data()
    {
        QTest::addColumn<QByteArray>("before");  // ahead of the body
        QTest::addColumn<QByteArray>("members"); // the line's members after its date
        QTest::addColumn<QByteArray>("after");   // behind the body
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("revenue");
        QTest::addColumn<qlonglong>("docNo");
        const QByteArray plain = R"("docNo":7,"sku":"Q-1","productName":"Kabel","revenue":2.5)";
        const auto with = [](const char *name, const char *revenue, const char *docNo = "7") {
            return QByteArray(R"("docNo":)") + docNo + R"(,"sku":"Q-1","productName":)" + name +
                   R"(,"revenue":)" + revenue;
        };
        const QString kabel = QStringLiteral("Kabel");
        QTest::newRow("plain") << QByteArray() << plain << QByteArray() << 200 << kabel << 2.5 << 7LL;
        QTest::newRow("spaces between every token")
            << QByteArray(" \r\n\t") << QByteArray(" \"docNo\" : 7 ,\t\"sku\":\"Q-1\" , \"productName\" :\n\"Kabel\", \"revenue\" : 2.5 ") << QByteArray("\n ") << 200 << kabel << 2.5 << 7LL;
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") << plain << QByteArray() << 200 << kabel << 2.5
                                         << 7LL;
        QTest::newRow("short escapes") << QByteArray() << with("\"\\\"Ž\\\" \\\\ \\/ a\\tb\"", "2.5") << QByteArray() << 200
                                       << QStringLiteral("\"Ž\" \\ / a\tb") << 2.5 << 7LL;
        QTest::newRow("unicode escapes and a pair")
            << QByteArray() << with("\"\\u017Dica \\ud83d\\ude00\"", "2.5") << QByteArray() << 200
            << QStringLiteral("Žica 😀") << 2.5 << 7LL;
        QTest::newRow("four-byte character as it is") << QByteArray() << with("\"a \xF0\x9F\x98\x80\"", "2.5")
                                                      << QByteArray() << 200 << QStringLiteral("a 😀") << 2.5 << 7LL;
        QTest::newRow("exponent and negative zero") << QByteArray() << with(R"("Kabel")", "25E-1", "-0")
                                                    << QByteArray() << 200 << kabel << 2.5 << 0LL;
        QTest::newRow("real of more digits than a double holds")
            << QByteArray() << with(R"("Kabel")", "0.55555555555555555555555555555555555555555") << QByteArray()
            << 200 << kabel << 0.5555555555555556 << 7LL;
        QTest::newRow("largest document number") << QByteArray() << with(R"("Kabel")", "2.5", "1000000000000")
                                                 << QByteArray() << 200 << kabel << 2.5 << 1000000000000LL;
        // A number that is no whole number the till could give skips its line
        // (docNo -1), never stored as document 0.
        QTest::newRow("document number beyond 64 bits")
            << QByteArray() << with(R"("Kabel")", "2.5", "123456789012345678901234") << QByteArray() << 200 << kabel
            << 2.5 << -1LL;
        QTest::newRow("document number as a padded text")
            << QByteArray() << with(R"("Kabel")", "2.5", R"(" 7\u0000")") << QByteArray() << 200 << kabel << 2.5 << 7LL;
        const auto refused = [&](const char *row, const QByteArray &before, const QByteArray &members,
                                 const QByteArray &after) {
            QTest::newRow(row) << before << members << after << 400 << QString() << 0.0 << 0LL;
        };
        refused("number beyond a double", {}, with(R"("Kabel")", "1e400"), {});
        refused("leading zero", {}, with(R"("Kabel")", "02.5"), {});
        refused("truncated UTF-8", {}, with("\"Kabel \xC5\"", "2.5"), {});
        refused("overlong UTF-8", {}, with("\"Kabel \xC0\xAF\"", "2.5"), {});
        refused("surrogate in UTF-8", {}, with("\"Kabel \xED\xA0\x80\"", "2.5"), {});
        refused("lone surrogate escape", {}, with("\"Kabel \\udc00\"", "2.5"), {});
        refused("raw tab in a text", {}, with("\"Kabel\tA\"", "2.5"), {});
        refused("unknown escape", {}, with("\"Kabel \\x41\"", "2.5"), {});
        refused("text after the body", {}, plain, "x");
        refused("second body", {}, plain, "{}");
        refused("missing comma", {}, QByteArray(plain).replace(",\"sku\"", " \"sku\""), {});
    }
    void chunkTextReadsAsWritten()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, members);
        QFETCH(QByteArray, after);
        QFETCH(int, status);
        static int year = 2070;
        ++year;
        char digest[80];
        std::snprintf(digest, sizeof digest, "%064x", year);
        auto c = m_server.http("manager");
        const Answer start =
            post(*c, "/sales_import_start.php", Json{{"filename", "promet.csv"}, {"file_sha256", digest}}.dump());
        QCOMPARE(start.status, 200);
        const long long id = start.body["data"]["import_id"].get<long long>();
        const std::string body = before.toStdString() + "{\"import_id\":" + std::to_string(id) +
                                 ",\"records\":[{\"date\":\"" + std::to_string(year) + "-03-04\"," +
                                 members.toStdString() + "}]}" + after.toStdString();
        const Answer chunk = post(*c, "/sales_upsert_lines.php", body);
        QCOMPARE(chunk.status, status);
        if (status != 200)
            return;
        QFETCH(qlonglong, docNo);
        if (docNo < 0) {
            QCOMPARE(chunk.body["data"]["inserted"], Json(0));
            QCOMPARE(chunk.body["data"]["skipped"], Json(1));
            return;
        }
        QCOMPARE(chunk.body["data"]["inserted"], Json(1));
        QCOMPARE(get(*c, "/sales_import_finalize.php?import_id=" + std::to_string(id)).status, 200);
        const std::string y = std::to_string(year);
        const Json items = get(*c, "/sales_list.php?from=" + y + "-01-01&to=" + y + "-12-31").body["data"]["items"];
        QCOMPARE(items.size(), size_t(1));
        QFETCH(QString, name);
        QFETCH(double, revenue);
        QCOMPARE(QString::fromStdString(items[0]["productName"].get<std::string>()), name);
        QCOMPARE(items[0]["revenue"].get<double>(), revenue);
        QCOMPARE(items[0]["docNo"].get<long long>(), docNo);
    }

    void importIsTheSessionsThatStartedIt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("other"); // who else sends to it
        for (const char *kind : {"sales", "wholesale"}) {
            QTest::addRow("%s, another user", kind) << kind << "korisnik";
            QTest::addRow("%s, the same user signed in again", kind) << kind << "manager";
        }
    }
    // Only the session that started an import adds to it and ends it: a
    // chunk or a finalize from any other is refused, and the import goes on.
    void importIsTheSessionsThatStartedIt()
    {
        QFETCH(QString, kind);
        QFETCH(QString, other);
        const std::string k = kind.toStdString(), digest = freshDigest();
        auto owner = m_server.http("manager"), intruder = m_server.http(other.toLatin1().constData());
        QVERIFY(owner && intruder);
        const Answer start =
            post(*owner, "/" + k + "_import_start.php", Json{{"filename", "promet.csv"}, {"file_sha256", digest}}.dump());
        const long long id = start.body["data"]["import_id"].get<long long>();
        QCOMPARE(post(*owner, "/" + k + "_upsert_lines.php", chunkAt(id, 0, linesOf(2061, 0, 100))).status, 200);
        const Answer added = post(*intruder, "/" + k + "_upsert_lines.php", chunkAt(id, 100, linesOf(2061, 100, 50)));
        QCOMPARE(added.status, 403);
        QVERIFY2(contains(added, "drugoj prijavi"), added.body.dump().c_str());
        const Answer ended = get(*intruder, "/" + k + "_import_finalize.php?import_id=" + std::to_string(id));
        QCOMPARE(ended.status, 403);
        QVERIFY2(contains(ended, "drugoj prijavi"), ended.body.dump().c_str());
        QCOMPARE(storedLinesOf(*owner, k, digest), 0LL);

        QCOMPARE(post(*owner, "/" + k + "_upsert_lines.php", chunkAt(id, 100, linesOf(2061, 100, 20))).status, 200);
        QCOMPARE(get(*owner, "/" + k + "_import_finalize.php?import_id=" + std::to_string(id)).status, 200);
        QCOMPARE(storedLinesOf(*owner, k, digest), 120LL);
    }

    void theSameFileAgainIsAlreadyImported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("user");
        for (const char *kind : {"sales", "wholesale", "primke"})
            for (const char *user : {"korisnik", "manager", "admin"})
                QTest::addRow("%s, %s", kind, user) << kind << user;
    }
    // A file of the very bytes of a finished import is "already imported"
    // for every user, a manager and an administrator too: nothing of it is
    // stored, and the import list keeps the first import and who made it.
    void theSameFileAgainIsAlreadyImported()
    {
        QFETCH(QString, kind);
        QFETCH(QString, user);
        const std::string k = kind.toStdString(), digest = freshDigest();
        auto manager = m_server.http("manager"), c = m_server.http(user.toLatin1().constData());
        QVERIFY(manager && c);
        if (k == "primke")
            QVERIFY(importReceipts(*manager, digest, {receiptRowsOf(2062, 0, 40)}));
        else
            QVERIFY(importLines(*manager, k, digest, {linesOf(2062, 0, 40)}));
        QCOMPARE(storedLinesOf(*manager, k, digest), 40LL);
        const auto first = k == "primke" ? listedReceipts(*manager, digest) : listed(*manager, k, digest);
        QCOMPARE(first.size(), size_t(1));

        Answer again;
        if (k == "primke") {
            again = post(*c, "/primke_upload_chunk.php", receiptChunk(digest, true, true, receiptRowsOf(2062, 0, 1)));
        } else {
            again = post(*c, "/" + k + "_import_start.php", Json{{"filename", "promet.csv"}, {"file_sha256", digest}}.dump());
        }
        QCOMPARE(again.status, 403);
        QVERIFY2(contains(again, "Ova datoteka je već uvezena"), again.body.dump().c_str());
        QCOMPARE(storedLinesOf(*manager, k, digest), 40LL);
        QVERIFY((k == "primke" ? listedReceipts(*manager, digest) : listed(*manager, k, digest)) == first);
    }

    // Lines without a document number: a line replaces only its identical
    // twin of another import (the same day, article, quantity and amounts,
    // and the same occurrence within its file); every other such line is
    // added. Two different files of one day, and the same lines in a second
    // file.
    void linesWithoutANumberReplaceOnlyTheirTwins()
    {
        auto c = m_server.http("manager");
        QVERIFY(c);
        const std::string month = freshMonth(), day = month + "-03";
        const auto line = [&](const char *sku, double qty) {
            return Json{{"date", day}, {"sku", sku}, {"productName", sku}, {"quantity", qty}, {"revenue", qty * 2.0}};
        };
        // The first file: A twice, B.
        QCOMPARE(importFile(*c, "sales", freshDigest(), "a.csv", Json{line("A", 1), line("A", 1), line("B", 1)}).status, 200);
        QCOMPARE(figuresOf(m_server, *c, "sales", month), std::string("1|3|6"));
        // Another file of the same day: A once (the twin of the first A),
        // B with another quantity, C: the second A, B and C are added.
        const Answer other = importFile(*c, "sales", freshDigest(), "b.csv", Json{line("A", 1), line("B", 2), line("C", 1)});
        QCOMPARE(other.status, 200);
        QCOMPARE(other.body["data"]["stats"]["replaced_documents"], Json(1));
        QCOMPARE(figuresOf(m_server, *c, "sales", month), std::string("1|6|12"));
        // The same lines again in a third file: every one has its twin.
        const Answer same = importFile(*c, "sales", freshDigest(), "c.csv", Json{line("A", 1), line("B", 2), line("C", 1)});
        QCOMPARE(same.status, 200);
        QCOMPARE(figuresOf(m_server, *c, "sales", month), std::string("1|6|12"));
    }

    // A file whose reader left lines out of a document (a quantity of 0, a
    // number it could not read) names that document at the start; when the
    // stored document holds more lines than the file keeps of it, the
    // import is refused before anything is stored, the documents named.
    void aFileThatWouldShrinkStoredDocumentsIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("retail") << QStringLiteral("sales");
        QTest::newRow("wholesale") << QStringLiteral("wholesale");
        QTest::newRow("goods receipts") << QStringLiteral("primke");
    }
    void aFileThatWouldShrinkStoredDocumentsIsRefused()
    {
        QFETCH(QString, kind);
        const std::string k = kind.toStdString(), month = freshMonth();
        auto c = m_server.http("admin");
        QVERIFY(c);
        // Documents 500 and 501, two lines each.
        const Json stored = documentsOf(k, month, 0, 2);
        QCOMPARE(importFile(*c, k, freshDigest(), "prvi.csv", stored).status, 200);
        const std::string before = figuresOf(m_server, *c, k, month);
        const std::string document = k == "wholesale" ? "r-500" : "500";
        const auto start = [&](Json shortDocuments) {
            if (k == "primke") {
                // The receipts' first chunk starts their upload.
                for (Json &d : shortDocuments)
                    d["supplier"] = "dobavljač z d.o.o.";
                return post(*c, "/primke_upload_chunk.php",
                            Json{{"file", {{"filename", "drugi.xls"}, {"sha256", freshDigest()}, {"source", "manual"},
                                           {"short_documents", shortDocuments}}},
                                 {"chunk", {{"is_first", true}, {"is_last", false}, {"offset", 0}}},
                                 {"rows", Json::array({stored[0]})}}
                                .dump());
            }
            return post(*c, "/" + k + "_import_start.php",
                        Json{{"filename", "drugi.csv"}, {"file_sha256", freshDigest()}, {"short_documents", shortDocuments}}
                            .dump());
        };
        const Answer refused =
            start(Json::array({Json{{"date", month + "-01"}, {"document", document}, {"kept", 1}, {"left_out", 1}}}));
        QCOMPARE(refused.status, 409);
        QVERIFY2(errorOf(refused).find("dokument " + document + " od 01." + month.substr(5, 2) + "." + month.substr(0, 4) +
                                       ".: redaka 2 → 1") != std::string::npos,
                 errorOf(refused).c_str());
        QVERIFY2(contains(refused, "Ništa nije spremljeno"), errorOf(refused).c_str());
        QCOMPARE(figuresOf(m_server, *c, k, month), before);
        // A document the file keeps whole, or one not stored, shrinks nothing.
        QCOMPARE(start(Json::array({Json{{"date", month + "-01"}, {"document", document}, {"kept", 2}, {"left_out", 1}},
                                    Json{{"date", month + "-05"}, {"document", "999"}, {"kept", 1}, {"left_out", 3}}}))
                     .status,
                 200);
    }

    void anotherUsersUploadIsNotTakenOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("takesOver");
        for (const char *kind : {"sales", "wholesale"}) {
            QTest::addRow("%s, another user's upload", kind) << kind << "manager" << "korisnik" << false;
            QTest::addRow("%s, own upload from another sign-in", kind) << kind << "korisnik" << "korisnik" << true;
            QTest::addRow("%s, by a user who may delete imports", kind) << kind << "korisnik" << "manager" << true;
        }
    }
    // A start of a file whose upload still runs takes that upload's place
    // only when it is the same user's, or the user may delete imports;
    // another user is told that the file is being imported, and the upload
    // under way goes on to its end.
    void anotherUsersUploadIsNotTakenOver()
    {
        QFETCH(QString, kind);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, takesOver);
        const std::string k = kind.toStdString(), digest = freshDigest();
        auto one = m_server.http(first.toLatin1().constData()), two = m_server.http(second.toLatin1().constData());
        QVERIFY(one && two);
        const std::string start = Json{{"filename", "promet.csv"}, {"file_sha256", digest}}.dump();
        const Answer began = post(*one, "/" + k + "_import_start.php", start);
        QCOMPARE(began.status, 200);
        const long long id = began.body["data"]["import_id"].get<long long>();
        QCOMPARE(post(*one, "/" + k + "_upsert_lines.php", chunkAt(id, 0, linesOf(2054, 0, 10))).status, 200);
        const Answer again = post(*two, "/" + k + "_import_start.php", start);
        const Answer next = post(*one, "/" + k + "_upsert_lines.php", chunkAt(id, 10, linesOf(2054, 10, 10)));
        if (takesOver) {
            QCOMPARE(again.status, 200);
            QCOMPARE(next.status, 409);
            return;
        }
        QCOMPARE(again.status, 409);
        QVERIFY2(contains(again, "upravo uvozi drugi korisnik"), again.body.dump().c_str());
        QCOMPARE(next.status, 200);
        QCOMPARE(get(*one, "/" + k + "_import_finalize.php?import_id=" + std::to_string(id)).status, 200);
        QCOMPARE(storedLinesOf(*one, k, digest), 20LL);
    }

    void sameDocumentsInAnotherFileCountOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("retail") << QStringLiteral("sales");
        QTest::newRow("wholesale") << QStringLiteral("wholesale");
        QTest::newRow("receipts") << QStringLiteral("primke");
    }
    // The same documents in a second file (the same export as CSV and as
    // XLSX, or taken again later in the year) are stored once: the later file
    // replaces the lines of the documents it holds, its answer says how many,
    // and an earlier import left without lines leaves the list. Lines that
    // name no document are not taken for one another.
    void sameDocumentsInAnotherFileCountOnce()
    {
        QFETCH(QString, kind);
        const std::string k = kind.toStdString();
        const int year = 2055;
        auto c = m_server.http("manager");
        // `docs` documents from `first` on, three lines each, of quantity 1.
        const auto documents = [&](int first, int docs) {
            Json lines = Json::array();
            for (int d = first; d < first + docs; ++d) {
                char date[40]; // room for any int the format could print
                std::snprintf(date, sizeof date, "%04d-03-%02d", year, 1 + d % 28);
                for (int l = 0; l < 3; ++l) {
                    if (k == "primke")
                        lines.push_back(Json{{"doc_no", 100 + d}, {"doc_date", date},
                                             {"supplier", "Dobavljač " + std::to_string(d % 2) + " d.o.o."},
                                             {"sku", "A-" + std::to_string(l)}, {"naziv", "Artikl"}, {"kolicina", 1.0},
                                             {"nabavna", 2.0}, {"mpc", 3.0}});
                    else
                        lines.push_back(Json{{"date", date}, {"docNo", 100 + d}, {"docNoLabel", "R-" + std::to_string(100 + d)},
                                             {"sku", "A-" + std::to_string(l)}, {"productName", "Artikl"},
                                             {"customerCode", "K1"}, {"customerName", "Kupac"}, {"quantity", 1.0},
                                             {"revenue", 2.0}});
                }
            }
            return lines;
        };
        // Imports a file; its answer's count of replaced documents.
        const auto import = [&](const std::string &digest, const Json &lines) -> long long {
            if (k == "primke") {
                const Answer a = post(*c, "/primke_upload_chunk.php", receiptChunk(digest, true, true, lines));
                return a.status == 200 ? a.body.value("replaced_documents", -1LL) : -1;
            }
            const Answer start =
                post(*c, "/" + k + "_import_start.php", Json{{"filename", "promet.csv"}, {"file_sha256", digest}}.dump());
            const long long id = start.body["data"]["import_id"].get<long long>();
            if (post(*c, "/" + k + "_upsert_lines.php", chunkAt(id, 0, lines)).status != 200)
                return -1;
            const Answer done = get(*c, "/" + k + "_import_finalize.php?import_id=" + std::to_string(id));
            return done.status == 200 ? done.body["data"]["stats"].value("replaced_documents", -1LL) : -1;
        };
        // The quantity of the year's stored lines.
        const auto quantity = [&]() -> double {
            if (k != "primke")
                return statsOf(*c, k, year)["totalQuantity"].get<double>();
            DemoDb db(m_server.dbPath().toStdString());
            return double(db.number("SELECT COALESCE(SUM(kolicina), 0) FROM primke_lines WHERE deleted_at IS NULL "
                                    "AND doc_date LIKE '2055-%'"));
        };
        const std::string csv = freshDigest(), xlsx = freshDigest(), later = freshDigest();
        const long long first = import(csv, documents(0, 20));
        QCOMPARE(quantity(), 60.0);
        // The same twenty documents as another file.
        const long long same = import(xlsx, documents(0, 20));
        QCOMPARE(quantity(), 60.0);
        QCOMPARE(first, 0LL);
        QCOMPARE(same, 20LL);
        QCOMPARE(storedLinesOf(*c, k, csv), 0LL);
        QCOMPARE(storedLinesOf(*c, k, xlsx), 60LL);
        // Taken again later: ten of them and ten new ones.
        const long long later10 = import(later, documents(10, 20));
        QCOMPARE(quantity(), 90.0);
        QCOMPARE(later10, 10LL);
        QCOMPARE(storedLinesOf(*c, k, xlsx), 30LL);
        QCOMPARE(storedLinesOf(*c, k, later), 60LL);
        if (k == "primke") {
            DemoDb db(m_server.dbPath().toStdString());
            QCOMPARE(db.number("SELECT COUNT(DISTINCT l.doc_no || '|' || l.doc_date || '|' || l.supplier_id) FROM "
                               "primke_lines l WHERE l.deleted_at IS NULL AND l.doc_date LIKE '2055-%'"),
                     30LL);
            return;
        }
        // The lines of a day without a document number are one document of
        // that day: the same day's export taken again replaces them, and
        // another day's stays.
        Json unnumbered = documents(40, 1);
        for (Json &l : unnumbered) {
            l.erase("docNo");
            l.erase("docNoLabel");
        }
        QCOMPARE(import(freshDigest(), unnumbered), 0LL);
        QCOMPARE(import(freshDigest(), unnumbered), 1LL);
        QCOMPARE(quantity(), 93.0);
        QCOMPARE(import(freshDigest(), documents(41, 1)), 0LL);
        QCOMPARE(quantity(), 96.0);
    }

    void sameLinesAtTwoPlacesCountTwice_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("retail") << QStringLiteral("sales");
        QTest::newRow("wholesale") << QStringLiteral("wholesale");
        QTest::newRow("receipts") << QStringLiteral("primke");
    }
    // A file may hold the same lines twice, so two chunks of the same bytes:
    // each counts, known by its place in the file. A chunk sent again at
    // its place counts once; other bytes at a place already taken are refused.
    void sameLinesAtTwoPlacesCountTwice()
    {
        QFETCH(QString, kind);
        const std::string k = kind.toStdString(), digest = freshDigest();
        auto c = m_server.http("manager");
        if (k == "primke") {
            const Json same = receiptRowsOf(2064, 30, 30);
            const std::string path = "/primke_upload_chunk.php";
            QCOMPARE(post(*c, path, receiptChunk(digest, true, false, receiptRowsOf(2064, 0, 30), 0)).status, 200);
            const Answer second = post(*c, path, receiptChunk(digest, false, false, same, 30));
            QCOMPARE(second.body["processed"], Json(30));
            const Answer third = post(*c, path, receiptChunk(digest, false, false, same, 60));
            QCOMPARE(third.body["processed"], Json(30));
            QCOMPARE(post(*c, path, receiptChunk(digest, false, false, same, 60)).body, third.body);
            const Answer other = post(*c, path, receiptChunk(digest, false, false, receiptRowsOf(2064, 0, 5), 30));
            QCOMPARE(other.status, 409);
            QCOMPARE(post(*c, path, receiptChunk(digest, false, true, receiptRowsOf(2064, 90, 10), 90)).status, 200);
            QCOMPARE(storedLinesOf(*c, k, digest), 100LL);
            return;
        }
        const Answer start =
            post(*c, "/" + k + "_import_start.php", Json{{"filename", "promet.csv"}, {"file_sha256", digest}}.dump());
        const long long id = start.body["data"]["import_id"].get<long long>();
        const Json same = linesOf(2064, 0, 50);
        const std::string path = "/" + k + "_upsert_lines.php";
        QCOMPARE(post(*c, path, chunkAt(id, 0, same)).body["data"]["inserted"], Json(50));
        const Answer second = post(*c, path, chunkAt(id, 50, same));
        QCOMPARE(second.body["data"]["inserted"], Json(50));
        QCOMPARE(post(*c, path, chunkAt(id, 50, same)).body, second.body);
        const Answer other = post(*c, path, chunkAt(id, 0, linesOf(2064, 7, 3)));
        QCOMPARE(other.status, 409);
        QCOMPARE(post(*c, path, Json{{"import_id", id}, {"offset", "prvi"}, {"records", same}}.dump()).status, 400);
        QCOMPARE(get(*c, "/" + k + "_import_finalize.php?import_id=" + std::to_string(id)).status, 200);
        QCOMPARE(storedLinesOf(*c, k, digest), 100LL);
    }

    void receiptValuesThatDoNotFitAreTold_data()
    {
        QTest::addColumn<QString>("row"); // merged over the second of three good rows
        QTest::addColumn<QString>("file"); // merged over the chunk's file
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("shortened");
        QTest::addColumn<QString>("stored"); // the second row's name, place and unit as stored, "|"-joined
        const auto row = [](const char *name, Json change, Json file, int status, int skipped, int shortened,
                            const std::string &stored) {
            QTest::newRow(name) << QString::fromStdString(change.dump()) << QString::fromStdString(file.dump()) << status
                                << skipped << shortened << QString::fromStdString(stored);
        };
        std::string longName;
        for (int i = 0; i < 300; ++i)
            longName += "ž"; // two bytes each
        row("as sent", Json::object(), Json::object(), 200, 0, 0, "Artikl|Zagreb|KOM");
        row("name over 500 bytes", Json{{"naziv", longName}}, Json::object(), 200, 0, 1,
            longName.substr(0, 500) + "|Zagreb|KOM");
        row("name over 500 bytes, cut inside a letter", Json{{"naziv", "x" + longName}}, Json::object(), 200, 0, 1,
            "x" + longName.substr(0, 498) + "|Zagreb|KOM");
        row("place and unit too long", Json{{"supplier_mjesto", std::string(150, 'M')}, {"jmj", std::string(30, 'J')}},
            Json::object(), 200, 0, 1, "Artikl|" + std::string(100, 'M') + "|" + std::string(20, 'J'));
        row("OIB over 20", Json{{"supplier_oib", std::string(25, '1')}}, Json::object(), 200, 1, 0, "");
        row("no document number", Json{{"doc_no", nullptr}}, Json::object(), 200, 1, 0, "");
        row("no date", Json{{"doc_date", "2065-02-30"}}, Json::object(), 200, 1, 0, "");
        row("note over 500", Json::object(), Json{{"note", std::string(600, 'n')}}, 400, 0, 0, "");
        row("note of another kind", Json::object(), Json{{"note", 5}}, 400, 0, 0, "");
    }
    // A receipt row the server cannot keep as sent is counted in the chunk's
    // answer, never dropped or emptied without a word; a file note that does
    // not fit is refused.
    void receiptValuesThatDoNotFitAreTold()
    {
        QFETCH(QString, row);
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(int, skipped);
        QFETCH(int, shortened);
        QFETCH(QString, stored);
        const std::string digest = freshDigest();
        auto c = m_server.http("manager");
        Json rows = receiptRowsOf(2065, 0, 3);
        // The second row's supplier is its own, so its place is the one it sends.
        rows[1]["supplier"] = "Dobavljač " + digest.substr(56);
        rows[1].update(Json::parse(row.toStdString()));
        Json body = Json::parse(receiptChunk(digest, true, true, rows, 0));
        body["file"].update(Json::parse(file.toStdString()));
        const Answer a = post(*c, "/primke_upload_chunk.php", body.dump());
        QCOMPARE(a.status, status);
        if (status != 200) {
            QVERIFY2(contains(a, "note"), a.body.dump().c_str());
            QCOMPARE(storedLinesOf(*c, "primke", digest), 0LL);
            return;
        }
        QCOMPARE(a.body["processed"], Json(3 - skipped));
        QCOMPARE(a.body["skipped"], Json(skipped));
        QCOMPARE(a.body["shortened"], Json(shortened));
        QCOMPARE(storedLinesOf(*c, "primke", digest), 3LL - skipped);
        if (!stored.isEmpty()) {
            DemoDb db(m_server.dbPath().toStdString());
            const std::string sql = "SELECT l.naziv || '|' || s.place || '|' || l.jmj FROM primke_lines l JOIN "
                                    "primke_files f ON f.id = l.file_id JOIN suppliers s ON s.id = l.supplier_id "
                                    "WHERE f.sha256 = ? ORDER BY l.id LIMIT 1 OFFSET 1";
            QCOMPARE(QString::fromStdString(db.text(sql, {digest})), stored);
        }
    }

    // A chunk of 2,000 lines with long texts is larger than a JSON request
    // otherwise may be; it is taken whole.
    void replacingOtherImportsDocumentsNeedsTheRightToDelete_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<double>("quantity"); // of the second file's lines
        QTest::addColumn<bool>("replaces");
        for (const char *kind : {"sales", "wholesale", "primke"}) {
            QTest::addRow("%s, korisnik, zero quantities", kind) << kind << "korisnik" << 0.0 << false;
            QTest::addRow("%s, korisnik, new figures", kind) << kind << "korisnik" << 3.0 << false;
            QTest::addRow("%s, manager, zero quantities", kind) << kind << "manager" << 0.0 << true;
            QTest::addRow("%s, admin, new figures", kind) << kind << "admin" << 3.0 << true;
        }
    }
    // Documents of another import that a file holds too are that import's:
    // replacing them deletes them, so only a user who may delete imports
    // does it. Anyone else is told, before anything is stored, how many
    // documents of which imports the file holds, and every figure stays.
    void replacingOtherImportsDocumentsNeedsTheRightToDelete()
    {
        QFETCH(QString, kind);
        QFETCH(QString, user);
        QFETCH(double, quantity);
        QFETCH(bool, replaces);
        const std::string k = kind.toStdString(), month = freshMonth(), first = freshDigest(), second = freshDigest();
        auto manager = m_server.http("manager"), c = m_server.http(user.toLatin1().constData());
        QVERIFY(manager && c);
        QCOMPARE(importFile(*manager, k, first, "blagajna.csv", documentsOf(k, month, 0, 12)).status, 200);
        const std::string before = figuresOf(m_server, *manager, k, month);
        QCOMPARE(before, std::string("12|24|48"));
        // Ten of them again, and two new ones.
        const Answer again = importFile(*c, k, second, "blagajna_nula.csv", documentsOf(k, month, 2, 12, quantity));
        if (replaces) {
            QCOMPARE(again.status, 200);
            const Json &stats = k == "primke" ? again.body : again.body["data"]["stats"];
            QCOMPARE(stats["replaced_documents"], Json(10));
            const long long q = 4 + 24 * (long long)quantity;
            QCOMPARE(figuresOf(m_server, *manager, k, month),
                     "14|" + std::to_string(q) + "|" + std::to_string(2 * q));
            return;
        }
        QCOMPARE(again.status, 403);
        QCOMPARE(errorOf(again), "Datoteka sadrži 10 već uvezenih dokumenata (uvoz „blagajna.csv“ od " +
                                     importedOn(*manager, k, first) +
                                     "). Zamijeniti ih može administrator ili menadžer.");
        QCOMPARE(figuresOf(m_server, *manager, k, month), before);
        QCOMPARE(storedLinesOf(*manager, k, second), 0LL);
        QCOMPARE(storedLinesOf(*manager, k, first), 24LL);
    }

    void ownExportTakenAgainReplacesItsDocuments_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("quantity"); // of the later export's lines
        for (const char *kind : {"sales", "wholesale", "primke"}) {
            QTest::addRow("%s, new figures", kind) << kind << 3.0;
            QTest::addRow("%s, zero quantities", kind) << kind << 0.0;
            QTest::addRow("%s, quantities of 1e-300", kind) << kind << 1e-300;
        }
    }
    // A user who may not delete imports takes the same export again later
    // (a file of the same name, more days in it): the documents of their
    // own earlier import are replaced. A document whose new lines are all
    // zero replaces nothing: the file is refused and names it.
    void ownExportTakenAgainReplacesItsDocuments()
    {
        QFETCH(QString, kind);
        QFETCH(double, quantity);
        const std::string k = kind.toStdString(), month = freshMonth();
        auto c = m_server.http("korisnik");
        QVERIFY(c);
        const std::string earlier = freshDigest(), later = freshDigest();
        QCOMPARE(importFile(*c, k, earlier, "moj_izvoz.csv", documentsOf(k, month, 0, 4)).status, 200);
        Json lines = documentsOf(k, month, 0, 6);
        const Json changed = documentsOf(k, month, 1, 1, quantity);
        // The second document's lines as the later export holds them.
        lines[2] = changed[0];
        lines[3] = changed[1];
        const Answer again = importFile(*c, k, later, "moj_izvoz.csv", lines);
        if (quantity < 0.001) {
            QCOMPARE(again.status, 403);
            QVERIFY2(errorOf(again).find("(dokument " + std::string(k == "wholesale" ? "R-501" : "501") + " od 02." +
                                         month.substr(5, 2) + "." + month.substr(0, 4) + ".)") != std::string::npos,
                     errorOf(again).c_str());
            QCOMPARE(figuresOf(m_server, *c, k, month), std::string("4|8|16"));
            return;
        }
        QCOMPARE(again.status, 200);
        QCOMPARE(figuresOf(m_server, *c, k, month), std::string("6|16|32"));
    }

    void aDocumentStoredMeanwhileIsNotShrunk_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("restart"); // the server stopped while the finalize waited
        for (const char *kind : {"sales", "wholesale", "primke"}) {
            QTest::addRow("%s, another import between the steps", kind) << kind << false;
            QTest::addRow("%s, asked again after a restart", kind) << kind << true;
        }
    }
    // A file that lost a line of document 500 passes the check at its start
    // (no such document is stored yet). Before its lines are shown another
    // import stores document 500 whole: the finalize's last step asks again
    // and refuses, whoever finalizes, and the document keeps its two lines.
    void aDocumentStoredMeanwhileIsNotShrunk()
    {
        QFETCH(QString, kind);
        QFETCH(bool, restart);
        const std::string k = kind.toStdString(), month = freshMonth();
        QTemporaryDir pauses;
        QVERIFY(pauses.isValid());
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path()}));
        const std::string cookie = cookieOf(server, "manager");
        auto manager = withCookie(server, cookie);
        const Json whole = documentsOf(k, month, 0, 1);
        const Json shortDocuments = Json::array({Json{{"date", month + "-01"},
                                                      {"document", k == "wholesale" ? "R-500" : "500"},
                                                      {"supplier", "Dobavljač Z d.o.o."},
                                                      {"kept", 1},
                                                      {"left_out", 1}}});
        const std::string digest = freshDigest();
        long long id = 0;
        std::function<Answer(httplib::Client &)> finalizing;
        if (k == "primke") {
            const auto chunk = [digest, shortDocuments](httplib::Client &c, bool isFirst, bool isLast,
                                                        const Json &rows) {
                return post(c, "/primke_upload_chunk.php",
                            Json{{"file",
                                  {{"filename", "primka_kraca.xls"}, {"sha256", digest}, {"source", "manual"},
                                   {"short_documents", shortDocuments}}},
                                 {"chunk", {{"is_first", isFirst}, {"is_last", isLast}, {"offset", isFirst ? 0 : 1}}},
                                 {"rows", rows}}
                                .dump());
            };
            const Answer sent = chunk(*manager, true, false, Json::array({whole[0]}));
            QCOMPARE(sent.status, 200);
            id = sent.body["file_id"].get<long long>();
            finalizing = [chunk](httplib::Client &c) { return chunk(c, false, true, Json::array()); };
        } else {
            const Answer start = post(*manager, "/" + k + "_import_start.php",
                                      Json{{"filename", "kraci.csv"}, {"file_sha256", digest},
                                           {"short_documents", shortDocuments}}
                                          .dump());
            QCOMPARE(start.status, 200);
            id = start.body["data"]["import_id"].get<long long>();
            QCOMPARE(post(*manager, "/" + k + "_upsert_lines.php", chunkAt(id, 0, Json::array({whole[0]}))).status, 200);
            finalizing = [k, id](httplib::Client &c) {
                return get(c, "/" + k + "_import_finalize.php?import_id=" + std::to_string(id));
            };
        }
        HeldFinalize finalize(pauses, k + "_finalize_" + std::to_string(id), [&] { return finalizing(*manager); });
        QVERIFY(finalize.held());
        QTRY_VERIFY_WITH_TIMEOUT(finalize.reached(), 60000);
        if (restart) {
            server.stop();
            finalize.release();
            QVERIFY(server.start());
        }
        auto admin = server.http("admin");
        QVERIFY(admin);
        QCOMPARE(importFile(*admin, k, freshDigest(), "cijeli.csv", whole).status, 200);
        QCOMPARE(figuresOf(server, *admin, k, month), std::string("1|2|4"));
        const Answer finalized = restart ? finalizing(*withCookie(server, cookie)) : finalize.release();
        QCOMPARE(finalized.status, 409);
        QVERIFY2(errorOf(finalized).find(": redaka 2 → 1") != std::string::npos, errorOf(finalized).c_str());
        QVERIFY2(contains(finalized, "Ništa nije spremljeno"), errorOf(finalized).c_str());
        QCOMPARE(figuresOf(server, *admin, k, month), std::string("1|2|4"));
    }

    void replacedDocumentsGoInSteps_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"sales", "wholesale", "primke"})
            QTest::newRow(kind) << QString(kind);
    }
    // A file that replaces another file's documents takes them out in steps
    // that others' writes come between (a file it replaces whole, in none):
    // held after its steps, before its switch, the earlier figures are
    // still what everyone sees and another user's save is answered; once done, the new figures are seen, the earlier import,
    // left without documents, is gone, and its lines are removed.
    void replacedDocumentsGoInSteps()
    {
        QFETCH(QString, kind);
        const std::string k = kind.toStdString(), month = freshMonth();
        QTemporaryDir pauses;
        QVERIFY(pauses.isValid());
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--test-pauses"), pauses.path(), QStringLiteral("--import-step-lines"),
                              QStringLiteral("4")}));
        auto manager = server.http("manager"), admin = server.http("admin"), other = server.http("korisnik");
        QVERIFY(manager && admin && other);
        const std::string first = freshDigest(), second = freshDigest();
        QCOMPARE(importFile(*manager, k, first, "blagajna.csv", documentsOf(k, month, 0, 12)).status, 200);
        QCOMPARE(figuresOf(server, *manager, k, month), std::string("12|24|48"));
        long long id = 0;
        std::function<Answer()> finalizing;
        if (k == "primke") {
            // The receipts' last chunk finalizes their file.
            const auto chunk = [&](bool isFirst, bool isLast, const Json &rows) {
                return post(*admin, "/primke_upload_chunk.php",
                            Json{{"file", {{"filename", "primka_ispravak.xls"}, {"sha256", second}, {"source", "manual"}}},
                                 {"chunk", {{"is_first", isFirst}, {"is_last", isLast}, {"offset", isFirst ? 0 : 24}}},
                                 {"rows", rows}}
                                .dump());
            };
            const Answer sent = chunk(true, false, documentsOf(k, month, 0, 12, 3.0));
            QCOMPARE(sent.status, 200);
            id = sent.body["file_id"].get<long long>();
            finalizing = [chunk] { return chunk(false, true, Json::array()); };
        } else {
            const Answer start = post(*admin, "/" + k + "_import_start.php",
                                      Json{{"filename", "blagajna_ispravak.csv"}, {"file_sha256", second}}.dump());
            QCOMPARE(start.status, 200);
            id = start.body["data"]["import_id"].get<long long>();
            QCOMPARE(
                post(*admin, "/" + k + "_upsert_lines.php", chunkAt(id, 0, documentsOf(k, month, 0, 12, 3.0))).status,
                200);
            finalizing = [&admin, k, id] {
                return get(*admin, "/" + k + "_import_finalize.php?import_id=" + std::to_string(id));
            };
        }
        HeldFinalize finalize(pauses, k + "_finalize_" + std::to_string(id), finalizing);
        QVERIFY(finalize.held());
        QTRY_VERIFY_WITH_TIMEOUT(finalize.reached(), 60000);
        QCOMPARE(figuresOf(server, *other, k, month), std::string("12|24|48"));
        const Json visitors{{"date", "2071-05-06"}, {"jutro", 4}, {"poslijepodne", 3}};
        QCOMPARE(post(*other, "/daily_sales_visitors.php", visitors.dump()).status, 200);
        const std::optional<Answer> finalized = finalize.release();
        QVERIFY(finalized);
        QCOMPARE(finalized->status, 200);
        QCOMPARE((k == "primke" ? finalized->body : finalized->body["data"]["stats"])["replaced_documents"], Json(12));
        QCOMPARE(figuresOf(server, *other, k, month), std::string("12|72|144"));
        QVERIFY(k == "primke" ? listedReceipts(*manager, first).empty() : listed(*manager, k, first).empty());
        DemoDb db(server.dbPath().toStdString());
        const std::string stored = k == "primke" ? "SELECT COUNT(*) FROM primke_lines WHERE deleted_at IS NULL AND "
                                                   "doc_date LIKE '" + month + "-%'"
                                                 : "SELECT COUNT(*) FROM " + k + "_line_rows WHERE date LIKE '" +
                                                       month + "-%'";
        QTRY_COMPARE_WITH_TIMEOUT(db.number(stored), 24LL, 30000);
    }

    void unfinishedImportsAreCappedAndTakenBack_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"sales", "wholesale"})
            QTest::newRow(kind) << QString(kind);
    }
    // Imports started and never finished hold their lines staged: a user's
    // are capped (100 lines here), the user who started one or an
    // administrator takes it back (its lines then go), nobody else; and an
    // import that stored no line is refused at its finalize, never listed.
    void unfinishedImportsAreCappedAndTakenBack()
    {
        QFETCH(QString, kind);
        const std::string k = kind.toStdString();
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--staged-lines-per-user"), QStringLiteral("100")}));
        auto owner = server.http("korisnik"), admin = server.http("admin");
        QVERIFY(owner && admin);
        auto stranger = withCookie(server, server.newUserCookie("tudji_uvoz"));
        const auto startOf = [&](httplib::Client &c, const std::string &digest) {
            const Answer a =
                post(c, "/" + k + "_import_start.php", Json{{"filename", "veliki.csv"}, {"file_sha256", digest}}.dump());
            return a.status == 200 ? a.body["data"]["import_id"].get<long long>() : 0LL;
        };
        const auto discard = [&](httplib::Client &c, long long id) {
            return answerOf(c.Delete("/public/" + k + "_import_discard.php", Json{{"import_id", id}}.dump(),
                                     "application/json"));
        };
        const long long first = startOf(*owner, freshDigest()), second = startOf(*owner, freshDigest());
        QVERIFY(first && second);
        QCOMPARE(post(*owner, "/" + k + "_upsert_lines.php", chunkAt(first, 0, linesOf(2047, 0, 60))).status, 200);
        const Answer refused = post(*owner, "/" + k + "_upsert_lines.php", chunkAt(second, 0, linesOf(2047, 60, 60)));
        QCOMPARE(refused.status, 409);
        QCOMPARE(errorOf(refused), std::string("Nedovršeni uvozi ovog korisnika već čekaju s 60 redaka, a smije ih biti "
                                               "najviše 100. Dovršite ili obrišite nedovršene uvoze, pa pokušajte "
                                               "ponovno."));
        // Another user may not take it back; its owner may.
        QCOMPARE(discard(*stranger, first).status, 403);
        QCOMPARE(discard(*owner, first).status, 200);
        QCOMPARE(discard(*owner, first).status, 404);
        QCOMPARE(post(*owner, "/" + k + "_upsert_lines.php", chunkAt(second, 0, linesOf(2047, 60, 60))).status, 200);
        // An administrator takes back another user's; its next chunk is told so.
        QCOMPARE(discard(*admin, second).status, 200);
        const Answer late = post(*owner, "/" + k + "_upsert_lines.php", chunkAt(second, 60, linesOf(2047, 120, 10)));
        QCOMPARE(late.status, 409);
        QVERIFY2(contains(late, "obrisan kao nedovršen"), errorOf(late).c_str());
        DemoDb db(server.dbPath().toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(db.number("SELECT COUNT(*) FROM " + k + "_line_rows WHERE import_id IN (" +
                                            std::to_string(first) + ", " + std::to_string(second) + ")"),
                                  0LL, 30000);
        // Every line skipped: nothing stored, nothing listed as imported.
        const std::string digest = freshDigest();
        const long long empty = startOf(*owner, digest);
        Json lines = linesOf(2047, 0, 3);
        for (Json &l : lines)
            l["date"] = nullptr;
        QCOMPARE(post(*owner, "/" + k + "_upsert_lines.php", chunkAt(empty, 0, lines)).status, 200);
        const Answer done = get(*owner, "/" + k + "_import_finalize.php?import_id=" + std::to_string(empty));
        QCOMPARE(done.status, 422);
        QCOMPARE(errorOf(done), std::string("Ništa nije uvezeno: datoteka nema nijednog retka koji se može spremiti "
                                            "(preskočeno redaka: 3). Provjerite datoteku pa pokušajte ponovno."));
        QVERIFY(listed(*owner, k, digest).empty());
    }

    // One user's waiting lines are capped over every import together (100
    // here): 60 retail and 30 wholesale lines leave room for 10 receipt rows.
    // A receipts upload left unfinished is taken back by the user who started
    // it or an administrator, nobody else; its rows go and its next chunk is
    // told it was taken back.
    void unfinishedImportsAreCappedTogether()
    {
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--staged-lines-per-user"), QStringLiteral("100")}));
        auto owner = server.http("korisnik"), admin = server.http("admin");
        QVERIFY(owner && admin);
        auto stranger = withCookie(server, server.newUserCookie("tudja_primka"));
        const auto stage = [&](const std::string &k, const Json &lines) {
            const Answer a = post(*owner, "/" + k + "_import_start.php",
                                  Json{{"filename", "veliki.csv"}, {"file_sha256", freshDigest()}}.dump());
            return a.status == 200 ? post(*owner, "/" + k + "_upsert_lines.php",
                                          chunkAt(a.body["data"]["import_id"].get<long long>(), 0, lines))
                                         .status
                                   : a.status;
        };
        QCOMPARE(stage("sales", linesOf(2048, 0, 60)), 200);
        QCOMPARE(stage("wholesale", linesOf(2048, 0, 30)), 200);
        const std::string digest = freshDigest();
        const Answer refused = post(*owner, "/primke_upload_chunk.php", receiptChunk(digest, true, false, receiptRowsOf(2048, 0, 20), 0));
        QCOMPARE(refused.status, 409);
        QVERIFY2(errorOf(refused).find("već čekaju s 90 redaka, a smije ih biti najviše 100") != std::string::npos,
                 errorOf(refused).c_str());
        const Answer taken = post(*owner, "/primke_upload_chunk.php", receiptChunk(digest, true, false, receiptRowsOf(2048, 0, 10), 0));
        QCOMPARE(taken.status, 200);
        const long long fileId = taken.body["file_id"].get<long long>();
        // Listed to the user who started them and to an administrator, to no one else.
        const auto unfinished = [&](httplib::Client &c, const std::string &route) {
            std::vector<std::string> seen;
            const Answer a = get(c, route);
            if (a.status != 200)
                seen.push_back("HTTP " + std::to_string(a.status) + " " + a.body.dump());
            for (const Json &i : a.body["data"]["items"])
                seen.push_back(i["doc_name"].get<std::string>() + "|" + std::to_string(i["staged_lines"].get<long long>()) +
                               "|" + i["username"].get<std::string>());
            return seen;
        };
        for (const auto &[route, shown] :
             {std::pair<std::string, std::string>{"/sales_import_unfinished.php", "veliki.csv|60|korisnik"},
              {"/wholesale_import_unfinished.php", "veliki.csv|30|korisnik"},
              {"/primke_uploads_unfinished.php", "primka.xls|10|korisnik"}}) {
            const auto own = unfinished(*owner, route);
            QVERIFY2(own == std::vector<std::string>{shown}, (route + ": " + (own.empty() ? std::string("-") : own.front())).c_str());
            QCOMPARE(unfinished(*admin, route), std::vector<std::string>{shown});
            QVERIFY(unfinished(*stranger, route).empty());
        }
        const auto discard = [&](httplib::Client &c, long long id) {
            return answerOf(c.Delete("/public/primke_upload_discard.php", Json{{"file_id", id}}.dump(), "application/json"));
        };
        QCOMPARE(discard(*stranger, fileId).status, 403);
        QCOMPARE(discard(*owner, fileId).status, 200);
        QCOMPARE(discard(*owner, fileId).status, 404);
        const Answer next = post(*owner, "/primke_upload_chunk.php", receiptChunk(digest, false, true, receiptRowsOf(2048, 10, 5), 10));
        QCOMPARE(next.status, 409);
        QVERIFY2(contains(next, "obrisan kao nedovršen"), errorOf(next).c_str());
        // The room it took is free again; an administrator takes back another user's.
        const std::string other = freshDigest();
        const Answer again = post(*owner, "/primke_upload_chunk.php", receiptChunk(other, true, false, receiptRowsOf(2048, 0, 10), 0));
        QCOMPARE(again.status, 200);
        const long long otherId = again.body["file_id"].get<long long>();
        QCOMPARE(discard(*admin, otherId).status, 200);
        // (Rows wait in the staging database beside the main one.)
        DemoDb db(server.dbPath().toStdString() + "-staging");
        QTRY_COMPARE_WITH_TIMEOUT(db.number("SELECT COUNT(*) FROM primke_lines_staged WHERE file_id IN (" +
                                            std::to_string(fileId) + ", " + std::to_string(otherId) + ")"),
                                  0LL, 30000);
        QVERIFY(listedReceipts(*owner, digest).empty());
        QVERIFY(listedReceipts(*owner, other).empty());
    }

    void theSameFileAgainIsSaidOnce_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"sales", "wholesale", "primke"})
            QTest::newRow(kind) << QString(kind);
    }
    // The same file again, by a user who may not replace it, is told as
    // such, with the day it was imported, and nothing is stored.
    void theSameFileAgainIsSaidOnce()
    {
        QFETCH(QString, kind);
        const std::string k = kind.toStdString(), month = freshMonth(), digest = freshDigest();
        auto c = m_server.http("korisnik");
        QVERIFY(c);
        QCOMPARE(importFile(*c, k, digest, "dan.csv", documentsOf(k, month, 0, 3)).status, 200);
        const Answer again = importFile(*c, k, digest, "dan.csv", documentsOf(k, month, 0, 3, 0.0));
        QCOMPARE(again.status, 403);
        QCOMPARE(errorOf(again),
                 "Ova datoteka je već uvezena " + importedOn(*c, k, digest) + " i nije ponovno spremljena.");
        QCOMPARE(figuresOf(m_server, *c, k, month), std::string("3|6|12"));
    }

    void documentKeysAreReadOneWay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("keys"); // a JSON list: one line per key, each of quantity 1
        QTest::addColumn<int>("documents");
        QTest::addColumn<int>("skipped");
        const auto row = [](const char *name, const char *kind, const Json &keys, int documents, int skipped) {
            QTest::newRow(name) << kind << QString::fromStdString(keys.dump()) << documents << skipped;
        };
        // Retail numbers: blanks around, a fraction of zeros, a real of a
        // whole number are the same document; what reads as no whole
        // number is a skipped line, never document 0.
        row("retail, one number written five ways", "sales", Json{7, " 7", "7.0", 7.0, "\t7\u00a0"}, 1, 0);
        row("retail, no whole numbers", "sales",
            Json{7, "0x7", "3abc", 1e20, "7.5", 7.5, "123456789012345678901234", true}, 1, 7);
        row("retail, a NUL after the number", "sales", Json{7, std::string("7\0", 2)}, 1, 0);
        // Wholesale labels: blanks, control characters and letter case
        // around one label are one note.
        row("wholesale, one label written seven ways", "wholesale",
            Json{"VP-12", "vp-12", " VP-12", "VP-12 ", std::string("VP-12\0", 6), "\u00a0VP-12", "Vp-12\r\n"}, 1, 0);
        row("wholesale, two labels", "wholesale", Json{"VP-12", "VP-13", "vp-13"}, 2, 0);
        // The key rule the client reads by too: every C1 control character
        // cut, letters beyond ASCII upper-cased by one table.
        row("wholesale, C1 controls and letters beyond ASCII", "wholesale",
            Json{"öl-čž", "ÖL-ČŽ", "\u0080Öl-čŽ\u009f", "\u0085öl-ČŽ"}, 1, 0);
        row("receipts, one number written three ways", "primke", Json{7, " 7", "7.0"}, 1, 0);
        row("receipts, no whole numbers", "primke", Json{7, "0x7", "3abc", 1e20, -7}, 1, 4);
    }
    void documentKeysAreReadOneWay()
    {
        QFETCH(QString, kind);
        QFETCH(QString, keys);
        QFETCH(int, documents);
        QFETCH(int, skipped);
        const std::string k = kind.toStdString(), month = freshMonth();
        auto c = m_server.http("manager");
        Json lines = Json::array();
        for (const Json &key : Json::parse(keys.toStdString())) {
            Json line = documentsOf(k, month, 0, 1)[0];
            if (k == "primke")
                line["doc_no"] = key;
            else if (k == "wholesale")
                line["docNoLabel"] = key;
            else
                line["docNo"] = key;
            lines.push_back(line);
        }
        const Answer done = importFile(*c, k, freshDigest(), "kljucevi.csv", lines);
        QCOMPARE(done.status, 200);
        QCOMPARE(figuresOf(m_server, *c, k, month),
                 std::to_string(documents) + "|" + std::to_string(lines.size() - skipped) + "|" +
                     std::to_string(2 * (lines.size() - skipped)));
        const Json &stats = k == "primke" ? done.body : done.body["data"]["stats"];
        QCOMPARE(stats[k == "primke" ? "skipped" : "skipped_lines"], Json(skipped));
        // The finalize's own count of the file's documents reads them alike.
        if (k != "primke")
            QCOMPARE(stats["doc_count"], Json(documents));
        // Taken again in another file, the same documents replace these.
        const Answer again = importFile(*c, k, freshDigest(), "kljucevi_2.csv", lines);
        QCOMPARE(again.status, 200);
        QCOMPARE((k == "primke" ? again.body : again.body["data"]["stats"])["replaced_documents"], Json(documents));
    }

    // Documents are counted by their day and number: tills number their
    // receipts anew each year, so receipt 5 of two days is two receipts.
    void documentsAreCountedByDayAndNumber()
    {
        auto c = m_server.http("manager");
        const std::string month = freshMonth();
        Json lines = documentsOf("sales", month, 0, 2);
        for (Json &l : lines)
            l["docNo"] = 5;
        const Answer done = importFile(*c, "sales", freshDigest(), "dva_dana.csv", lines);
        QCOMPARE(done.status, 200);
        QCOMPARE(done.body["data"]["stats"]["doc_count"], Json(2));
        QCOMPARE(figuresOf(m_server, *c, "sales", month), std::string("2|4|8"));
    }

    void fullChunkOfLongLinesIsTaken()
    {
        auto c = m_server.http("manager");
        Json records = linesOf(2046, 0, 2000);
        for (Json &r : records)
            r["productName"] = std::string(600, 'x') + " Žarulja";
        const std::string body = chunkBody(1, records);
        QVERIFY(body.size() > 1024 * 1024);
        QVERIFY(importLines(*c, "sales", sha('6'), {records}) > 0);
        QCOMPARE(statsOf(*c, "sales", 2046)["totalQuantity"], Json(2000.0));
    }

    // Committed pages go to the write-ahead log first; the server copies
    // them into the database file by itself, so the log does not grow
    // without end on a server that only ever imports.
    void importedLinesReachTheDatabaseFile()
    {
        DemoServer server;
        QVERIFY(server.start());
        constexpr int kLines = 40000, kChunk = 2000;
        std::vector<Json> chunks;
        for (int i = 0; i < kLines; i += kChunk)
            chunks.push_back(linesOf(2054, i, kChunk));
        {
            auto c = server.http("manager");
            QVERIFY(importLines(*c, "sales", sha('e'), chunks));
        }
        long long pages = 0, pageSize = 0;
        {
            DemoDb db(server.dbPath().toStdString());
            QCOMPARE(db.number("SELECT COUNT(*) FROM sales_lines WHERE date LIKE '2054-%'"), (long long)kLines);
            pages = db.number("PRAGMA page_count");
            pageSize = db.number("PRAGMA page_size");
        }
        QVERIFY(pages > 0 && pageSize > 0);
        // The log is copied back once it holds 1,000 pages: what stays in it
        // is less than that.
        const QString file = server.dbPath();
        constexpr long long kLogPages = 1000;
        QVERIFY(pages > 2 * kLogPages);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() >= (pages - kLogPages) * pageSize, 60000);
    }

    // The server killed (SIGKILL) at a random point while all three kinds
    // import their file again and again, five times. After each restart
    // every file shows exactly its one earlier import, with its figures;
    // nothing of an unfinished import is counted.
    // An import's lines are moved in while its chunks still come, each
    // step with the mark of how far it went: a server killed after some were
    // moved neither loses a line nor moves one twice once the same upload
    // goes on after the restart.
    void linesMovedInBeforeAKillAreMovedOnce()
    {
        DemoServer server;
        const QStringList steps{QStringLiteral("--import-step-lines"), QStringLiteral("100")};
        QVERIFY(server.start(steps));
        const std::string cookie = server.sessionCookie("manager");
        QVERIFY(!cookie.empty());
        // The same session before and after the restart: the import is its.
        const auto client = [&] { return sessionClient(server, cookie); };
        constexpr int kChunk = 1000, kChunks = 4;
        for (const auto &[kind, year, digest] :
             {std::tuple{std::string("sales"), 2056, sha('d')}, std::tuple{std::string("wholesale"), 2057, sha('e')}}) {
            auto c = client();
            const Answer start = post(*c, "/" + kind + "_import_start.php",
                                      Json{{"filename", "promet.csv"}, {"file_sha256", digest}}.dump());
            QVERIFY2(start.status == 200, start.body.dump().c_str());
            const std::string id = std::to_string(start.body["data"]["import_id"].get<long long>());
            const auto send = [&](int chunk) {
                return post(*c, "/" + kind + "_upsert_lines.php",
                            Json{{"import_id", std::stoll(id)}, {"offset", chunk * kChunk},
                                 {"records", linesOf(year, chunk * kChunk, kChunk)}}
                                .dump())
                    .status;
            };
            QCOMPARE(send(0), 200);
            QCOMPARE(send(1), 200);
            {
                DemoDb db(server.dbPath().toStdString());
                QTRY_VERIFY_WITH_TIMEOUT(db.number("SELECT moved_to FROM " + kind + "_imports WHERE id = " + id) > 0,
                                         20000);
            }
            server.stop();
            QVERIFY(server.start(steps));
            c = client();
            // The last chunk before the kill again (its answer may have been
            // lost), then the rest.
            for (int chunk = 1; chunk < kChunks; ++chunk)
                QCOMPARE(send(chunk), 200);
            const Answer done = get(*c, "/" + kind + "_import_finalize.php?import_id=" + id);
            QCOMPARE(done.status, 200);
            QCOMPARE(done.body["data"]["stats"]["line_count"], Json(kChunk * kChunks));
            QCOMPARE(statsOf(*c, kind, year)["totalQuantity"], Json(double(kChunk * kChunks)));
            DemoDb db(server.dbPath().toStdString());
            QCOMPARE(db.number("SELECT COUNT(*) FROM " + kind + "_line_rows WHERE date LIKE '" + std::to_string(year) +
                               "-%'"),
                     (long long)(kChunk * kChunks));
        }
    }

    // A database of before the staging database kept an import's staged
    // lines, its count and its chunks' answers in tables of its own: an
    // upload under way when the server was replaced goes on.
    void anUploadUnderWayGoesOnInANewerServer()
    {
        DemoServer server;
        QVERIFY(server.start());
        const std::string cookie = server.sessionCookie("manager");
        const auto client = [&] { return sessionClient(server, cookie); };
        constexpr int kYear = 2058, kChunk = 700;
        auto c = client();
        const Answer start =
            post(*c, "/sales_import_start.php", Json{{"filename", "promet.csv"}, {"file_sha256", sha('f')}}.dump());
        QCOMPARE(start.status, 200);
        const long long id = start.body["data"]["import_id"].get<long long>();
        const auto chunk = [&](int n) {
            return Json{{"import_id", id}, {"offset", n * kChunk}, {"records", linesOf(kYear, n * kChunk, kChunk)}}
                .dump();
        };
        const Answer first = post(*c, "/sales_upsert_lines.php", chunk(0));
        QCOMPARE(first.status, 200);
        server.stop();
        // The older layout: the staged lines in the main database's table,
        // counted on the import (its lines not yet moved in).
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(server.dbPath().toUtf8().constData(), &db), SQLITE_OK);
            const std::string staging = (server.dbPath() + QStringLiteral("-staging")).toStdString();
            const std::string sql =
                "ATTACH DATABASE '" + staging + "' AS s; BEGIN; "
                "CREATE TABLE main.sales_lines_staged AS SELECT * FROM s.sales_lines_staged; "
                "UPDATE sales_imports SET staged_lines = (SELECT lines FROM s.sales_staged_counts), moved_to = 0; "
                "DELETE FROM sales_line_rows WHERE import_id = " + std::to_string(id) + "; "
                "INSERT INTO main.import_chunks SELECT * FROM s.import_chunks; "
                "DELETE FROM s.sales_lines_staged; DELETE FROM s.sales_staged_counts; DELETE FROM s.import_chunks; "
                "COMMIT;";
            char *error = nullptr;
            const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
            const QString why = QString::fromUtf8(error ? error : "");
            sqlite3_free(error);
            sqlite3_close(db);
            QVERIFY2(rc == SQLITE_OK, qPrintable(why));
        }
        QVERIFY(server.start());
        c = client();
        // The first chunk sent again is known; the second is new.
        QCOMPARE(post(*c, "/sales_upsert_lines.php", chunk(0)).body, first.body);
        QCOMPARE(post(*c, "/sales_upsert_lines.php", chunk(1)).status, 200);
        const Answer unfinished = get(*c, "/sales_import_unfinished.php");
        QCOMPARE(unfinished.body["data"]["items"][0]["staged_lines"], Json(2 * kChunk));
        const Answer done = get(*c, "/sales_import_finalize.php?import_id=" + std::to_string(id));
        QCOMPARE(done.status, 200);
        QCOMPARE(done.body["data"]["stats"]["line_count"], Json(2 * kChunk));
        QCOMPARE(statsOf(*c, "sales", kYear)["totalQuantity"], Json(double(2 * kChunk)));
    }

    void killDuringImportsLeavesWholeImports()
    {
        DemoServer server;
        // A finalize moves its lines in many steps here, so that a kill
        // falls between them as often as inside one.
        const QStringList steps{QStringLiteral("--import-step-lines"), QStringLiteral("100")};
        QVERIFY(server.start(steps));
        constexpr int kLines = 3000, kChunk = 1000;
        const std::string retail = sha('a'), wholesale = sha('b'), receipts = sha('c');
        std::vector<Json> retailChunks, wholesaleChunks, receiptChunks;
        for (int i = 0; i < kLines; i += kChunk) {
            retailChunks.push_back(linesOf(2051, i, kChunk));
            wholesaleChunks.push_back(linesOf(2052, i, kChunk));
            receiptChunks.push_back(receiptRowsOf(2053, i, kChunk));
        }
        long long receiptsBefore = 0;
        {
            auto c = server.http("manager");
            receiptsBefore = get(*c, "/primke_stats.php").body["data"]["total_stavke"].get<long long>();
            QVERIFY(importLines(*c, "sales", retail, retailChunks));
            QVERIFY(importLines(*c, "wholesale", wholesale, wholesaleChunks));
            QVERIFY(importReceipts(*c, receipts, receiptChunks));
        }
        QRandomGenerator rng(20261215);
        std::atomic<int> finished{0};
        for (int round = 0; round < 5; ++round) {
            auto a = server.http("manager"), b = server.http("manager"), r = server.http("manager");
            QVERIFY(a && b && r);
            std::vector<std::thread> threads;
            threads.emplace_back([&] {
                while (importLines(*a, "sales", retail, retailChunks))
                    ++finished;
            });
            threads.emplace_back([&] {
                while (importLines(*b, "wholesale", wholesale, wholesaleChunks))
                    ++finished;
            });
            threads.emplace_back([&] {
                while (importReceipts(*r, receipts, receiptChunks))
                    ++finished;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(rng.bounded(150, 900)));
            server.stop();
            for (auto &t : threads)
                t.join();

            QVERIFY(server.start(steps));
            {
                DemoDb db(server.dbPath().toStdString());
                QCOMPARE(db.text("PRAGMA integrity_check"), std::string("ok"));
                QCOMPARE(db.number("SELECT COUNT(*) FROM sales_lines WHERE date LIKE '2051-%'"), (long long)kLines);
                QCOMPARE(db.number("SELECT ROUND(SUM(revenue), 2) FROM wholesale_daily WHERE date LIKE '2052-%'"),
                         (long long)(kLines * 2.5));
            }
            auto c = server.http("manager");
            for (const auto &[kind, digest, year] :
                 {std::tuple{"sales", retail, 2051}, std::tuple{"wholesale", wholesale, 2052}}) {
                const auto imports = listed(*c, kind, digest);
                QCOMPARE(imports.size(), size_t(1));
                QCOMPARE(imports[0]["line_count"], Json(kLines));
                QCOMPARE(statsOf(*c, kind, year)["totalQuantity"], Json(double(kLines)));
            }
            const auto imports = listedReceipts(*c, receipts);
            QCOMPARE(imports.size(), size_t(1));
            QCOMPARE(imports[0]["stavke_count"], Json(kLines));
            QCOMPARE(get(*c, "/primke_stats.php").body["data"]["total_stavke"], Json(receiptsBefore + kLines));
            qInfo("round %d: %d imports finished so far", round + 1, finished.load());
        }
        // What the killed finalizes and the replaced imports left in the
        // lines' table is gone once the file is imported again.
        // (The same lines as another file: the very bytes again are already imported.)
        auto c = server.http("manager");
        QVERIFY(importLines(*c, "sales", freshDigest(), retailChunks));
        DemoDb db(server.dbPath().toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(db.number("SELECT COUNT(*) FROM sales_line_rows WHERE date LIKE '2051-%'"),
                                  (long long)kLines, 30000);
    }
};

QTEST_GUILESS_MAIN(TstServerImports)
#include "tst_server_imports.moc"
