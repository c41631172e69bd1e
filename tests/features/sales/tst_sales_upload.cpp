// The chunked import upload over real HTTP: chunking, order, progress,
// retries with their pauses, and every way the protocol stops.
#include "core/sales/sales_api.h"
#include "support/failure_of.h"
#include "support/test_env.h"
#include "utils/coro_timer.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Document numbers count from 1 across the whole list, so a test can tell from a chunk's first
// record where that chunk begins.
std::vector<SaleRecord> makeRecords(int n)
{
    std::vector<SaleRecord> out(n);
    for (int i = 0; i < n; ++i) {
        out[i].date = QStringLiteral("2025-03-01");
        out[i].docNo = i + 1;
        out[i].sku = QStringLiteral("SKU%1").arg(i);
        out[i].productName = QStringLiteral("Kabel");
        out[i].quantity = 1;
    }
    return out;
}

// A server that speaks the protocol; the chunk handler may be told to fail.
struct ImportServer
{
    // Keeps a log of the requests it received, from which the tests read the order and content of
    // the exchange afterwards.
    TestServer server;
    std::mutex m;
    // Arrival times of chunk requests, failed ones included. The server's threads write them, so m
    // must be held for every access.
    std::vector<Clock::time_point> chunkTimes;
    // Every chunk request takes one off, and it fails if the count was still above 0. With 2 the
    // first two requests fail and the third passes; after that the count runs below 0 and has no
    // effect.
    std::atomic<int> failuresLeft{0};
    // Every chunk of this offset fails (none when negative).
    std::atomic<qint64> failingOffset{-1};
    // Chunk requests being answered at once, and the most ever seen.
    std::atomic<int> inFlight{0};
    // Stays at 1 as long as the client waits for each answer before it sends the next chunk.
    std::atomic<int> mostInFlight{0};
    // Tests may replace this by an answer with HTTP 200 that refuses in its body. Like the answers
    // below, it must be set before the upload starts, since the server's threads read it without a
    // lock.
    std::function<void(httplib::Response &)> failWith = [](httplib::Response &res) {
        TestServer::json(res, Json{{"error", "db down"}}, 500);
    };
    Json startAnswer = Json{{"ok", true}, {"data", {{"import_id", 7}}}};
    Json finalizeAnswer = Json{
        {"ok", true},
        {"data",
         {{"stats",
           {{"period_from", "2025-03-01"}, {"period_to", "2025-03-31"}, {"line_count", 42}, {"unique_skus", 3}}}}}};

    // The handlers keep a pointer to this object, so it must stay where it was built; its mutex
    // already rules out copying.
    ImportServer()
    {
        server.post("/public/sales_import_start.php",
                    [this](const httplib::Request &, httplib::Response &res) { TestServer::json(res, startAnswer); });
        server.post("/public/sales_upsert_lines.php", [this](const httplib::Request &req, httplib::Response &res) {
            {
                // The lock covers only the note of the time. Held for the whole handler, it would
                // queue overlapping requests behind each other.
                std::lock_guard l(m);
                chunkTimes.push_back(Clock::now());
            }
            const int now = ++inFlight;
            // Raises the maximum without a lock: if another thread changed it in between, the
            // exchange fails, loads the new value into most, and the loop tries again only while
            // now is still greater.
            for (int most = mostInFlight; now > most && !mostInFlight.compare_exchange_weak(most, now);) {
            }
            struct Leave
            {
                std::atomic<int> &n;
                // Runs on every way out of the handler, the early return of a failure included, so
                // a failed request does not stay counted as in flight.
                ~Leave() { --n; }
            } leave{inFlight};
            const Json body = TestServer::bodyJson(req);
            // The count is taken down first and on every request; the offset is looked at only
            // when no planned failure is left.
            if (failuresLeft.fetch_sub(1) > 0 || body["offset"].get<qint64>() == failingOffset)
                return failWith(res);
            // A moment on the server, in which a chunk sent too early would arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Reports as many inserted rows as it was sent, so the sum over all chunks must equal
            // the number of records.
            TestServer::json(res, Json{{"ok", true}, {"data", {{"inserted", body["records"].size()}}}});
        });
        server.get("/public/sales_import_finalize.php",
                   [this](const httplib::Request &, httplib::Response &res) { TestServer::json(res, finalizeAnswer); });
        server.del("/public/sales_import_discard.php", [](const httplib::Request &req, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"deleted", TestServer::bodyJson(req)["import_id"]}}}});
        });
    }
    // The imports taken back, by their ids.
    std::vector<Json> discarded() const
    {
        // Read from the request log, so it lists attempts to take an import back, whatever the
        // server answered.
        std::vector<Json> ids;
        for (const auto &r : server.requests())
            if (r.path == "/public/sales_import_discard.php")
                ids.push_back(Json::parse(r.body)["import_id"]);
        return ids;
    }
    std::vector<RecordedRequest> protocolRequests() const { return server.requests(); }
};

} // namespace

// Each test starts its own server, environment and client, so request counts begin at zero. Tests
// that replace the retry pause avoid the real waits.
class TstSalesUpload : public QObject
{
    Q_OBJECT

private slots:
    void chunksInOrder_data()
    {
        // A chunk holds at most 2000 records, and progress is reported after each answered chunk
        // as the share sent so far. 4500 records go out as 2000, 2000 and 500, with 2000/4500,
        // 4000/4500 and 1.
        QTest::addColumn<int>("records");
        QTest::addColumn<QList<int>>("chunks");
        QTest::addColumn<QList<double>>("progress");
        QTest::newRow("none") << 0 << QList<int>{} << QList<double>{};
        QTest::newRow("one") << 1 << QList<int>{1} << QList<double>{1.0};
        QTest::newRow("one full chunk") << 2000 << QList<int>{2000} << QList<double>{1.0};
        QTest::newRow("one over") << 2001 << QList<int>{2000, 1} << QList<double>{2000.0 / 2001.0, 1.0};
        QTest::newRow("two and a half") << 4500 << QList<int>{2000, 2000, 500} << QList<double>{2000.0 / 4500.0, 4000.0 / 4500.0, 1.0};
    }
    void chunksInOrder()
    {
        QFETCH(int, records);
        QFETCH(QList<int>, chunks);
        QFETCH(QList<double>, progress);
        ImportServer s;
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        SalesApi api(*client);
        QList<double> seen;
        const UploadSalesResult result = await(api.uploadSalesBatched(
            QString(64, u'a'), QStringLiteral("prodaja.csv"), [&](double f) { seen << f; }, makeRecords(records)));

        const auto reqs = s.protocolRequests();
        // Nothing to send means no request at all, not even the start, which would leave an empty
        // import behind. The return is needed because seen.last() below must not be called on an
        // empty list.
        if (records == 0) {
            QCOMPARE(reqs.size(), size_t(0));
            QCOMPARE(result, UploadSalesResult{});
            return;
        }
        // The two extra requests are the start before the chunks and the finalize after them.
        QCOMPARE(reqs.size(), size_t(chunks.size() + 2));
        QCOMPARE(reqs.front().path, "/public/sales_import_start.php");
        QCOMPARE(Json::parse(reqs.front().body), (Json{{"filename", "prodaja.csv"}, {"file_sha256", std::string(64, 'a')}}));
        int firstDoc = 1;
        for (int i = 0; i < chunks.size(); ++i) {
            const RecordedRequest &r = reqs[i + 1];
            QCOMPARE(r.path, "/public/sales_upsert_lines.php");
            const Json body = Json::parse(r.body);
            // The id must travel as a JSON number; the text "7" would fail here.
            QVERIFY(body["import_id"].is_number_integer());
            QCOMPARE(body["import_id"].get<int>(), 7);
            QCOMPARE(int(body["records"].size()), chunks[i]);
            // Rows keep their order across chunks.
            QCOMPARE(body["records"][0]["docNo"].get<int>(), firstDoc);
            // For 4500 records the expected first documents are 1, 2001 and 4001.
            firstDoc += chunks[i];
        }
        QCOMPARE(reqs.back().target, "/public/sales_import_finalize.php?import_id=7");
        QCOMPARE(seen.size(), progress.size());
        for (int i = 0; i < seen.size(); ++i)
            QVERIFY2(qAbs(seen[i] - progress[i]) < 1e-12, qPrintable(QString::number(seen[i])));
        QCOMPARE(seen.last(), 1.0);
        // The count is summed from the chunk answers, while period and line count come from the
        // finalize answer. Its 42 matches no row of the table, so it cannot have been counted by
        // the client.
        QCOMPARE(result.inserted, records);
        QCOMPARE(result.periodFrom, QStringLiteral("2025-03-01"));
        QCOMPARE(result.periodTo, QStringLiteral("2025-03-31"));
        QCOMPARE(result.lineCount, 42);
    }

    void aChunkFailingTwiceIsRetriedAfterGrowingPauses()
    {
        ImportServer s;
        s.failuresLeft = 2;
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        SalesApi api(*client);
        QList<int> pauses;
        // Stands in for the real wait: it notes which retry is about to start and returns at once.
        api.setRetryPause([&](int k) -> QCoro::Task<void> {
            pauses << k;
            co_return;
        });
        QList<double> seen;
        const auto result = await(
            api.uploadSalesBatched(QString(64, u'b'), "a.csv", [&](double f) { seen << f; }, makeRecords(2500)));
        // The pause is told the number of the retry, 1 and then 2, from which the growing wait is
        // worked out.
        QCOMPARE(pauses, (QList<int>{1, 2}));
        QCOMPARE(seen, (QList<double>{0.8, 1.0})); // never on a failure
        QCOMPARE(result.inserted, 2500);
        const auto reqs = s.protocolRequests();
        // One start, three tries of the first chunk, one of the second, and one finalize.
        QCOMPARE(reqs.size(), size_t(1 + 4 + 1));
        // The same chunk three times, then the next one.
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(Json::parse(reqs[i].body)["records"].size(), size_t(2000));
        QCOMPARE(Json::parse(reqs[4].body)["records"].size(), size_t(500));
    }

    // The one test that waits for real: the sales pauses are lower bounds.
    void realRetryPausesAreAtLeast600And1200Ms()
    {
        ImportServer s;
        s.failuresLeft = 2;
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        SalesApi api(*client);
        await(api.uploadSalesBatched(QString(64, u'c'), "a.csv", {}, makeRecords(3)));
        // The times were written by the server's threads, so the lock is taken even though the
        // upload has ended.
        std::lock_guard l(s.m);
        QCOMPARE(s.chunkTimes.size(), size_t(3));
        using std::chrono::milliseconds;
        // Measured between arrivals, the gap holds the pause plus the way there and back. Only a
        // lower bound can be checked without failing on a slow machine.
        QVERIFY(s.chunkTimes[1] - s.chunkTimes[0] >= milliseconds(600));
        QVERIFY(s.chunkTimes[2] - s.chunkTimes[1] >= milliseconds(1200));
    }

    void failuresStopTheUpload_data()
    {
        QTest::addColumn<Json>("startAnswer");
        QTest::addColumn<Json>("chunkFailure"); // null: HTTP 500
        QTest::addColumn<int>("chunkRequests");
        QTest::addColumn<QString>("error");
        // There is no "ok" field in this answer; leaving it out counts as agreement, and only a
        // false value refuses.
        const Json okStart = Json{{"data", {{"import_id", 7}}}};
        QTest::newRow("third failure raised") << okStart << Json() << 3 << QStringLiteral("Greška na poslužitelju (HTTP 500)");
        QTest::newRow("refused chunk") << okStart << Json{{"ok", false}, {"error", "Duplikat retka"}} << 3
                                       << QStringLiteral("Duplikat retka");
        QTest::newRow("chunk ok 0 with message")
            << okStart << Json{{"ok", 0}, {"message", "Baza je zaključana"}} << 3
            << QStringLiteral("Baza je zaključana");
        QTest::newRow("start without id") << Json{{"ok", true}, {"data", Json::object()}} << Json() << 0
                                          << QStringLiteral("Ne mogu startati import (import_id=0)");
        // An id sent as text is read as a number, so "0" is as useless as a missing id and no
        // chunk may follow.
        QTest::newRow("start id text 0") << Json{{"data", {{"import_id", "0"}}}} << Json() << 0
                                         << QStringLiteral("Ne mogu startati import (import_id=0)");
        // The text "0" counts as a refusal just like false, and the server's own message is what
        // the user gets.
        QTest::newRow("start refused") << Json{{"ok", "0"}, {"error", "Nema prava"}} << Json() << 0
                                       << QStringLiteral("Nema prava");
    }
    void failuresStopTheUpload()
    {
        QFETCH(Json, startAnswer);
        QFETCH(Json, chunkFailure);
        QFETCH(int, chunkRequests);
        QFETCH(QString, error);
        ImportServer s;
        s.startAnswer = startAnswer;
        // Exactly as many failures as there are tries. If the client tried a fourth time, that
        // request would succeed and the counts below would not match.
        s.failuresLeft = 3;
        if (!chunkFailure.is_null())
            s.failWith = [chunkFailure](httplib::Response &res) { TestServer::json(res, chunkFailure); };
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        SalesApi api(*client);
        api.setRetryPause(chunked_upload::noPause());
        int progressCalls = 0;
        const QString text = failureOf(api.uploadSalesBatched(QString(64, u'd'), "a.csv",
                                                              [&](double) { ++progressCalls; }, makeRecords(10)));
        // Only a part is compared, because the text for HTTP 500 goes on with the server's own
        // message, "db down".
        QVERIFY2(text.contains(error), qPrintable(text));
        QCOMPARE(progressCalls, 0);
        const auto reqs = s.protocolRequests();
        // No finalize; a started import is taken back, so that its lines do
        // not wait on the server.
        const bool started = chunkRequests > 0;
        // A failed chunk makes 1 start + 3 tries + 1 take-back = 5 requests. A failed start makes
        // just 1, as there is no import to take back.
        QCOMPARE(reqs.size(), size_t(1 + chunkRequests + (started ? 1 : 0)));
        for (const auto &r : reqs)
            QVERIFY(r.path != "/public/sales_import_finalize.php");
        QCOMPARE(s.discarded(), started ? std::vector<Json>{Json(7)} : std::vector<Json>{});
    }

    void aRefusedFinalizeIsNoSuccess()
    {
        ImportServer s;
        s.finalizeAnswer = Json{{"ok", false}, {"error", "Import nije dovršen"}};
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        SalesApi api(*client);
        QCOMPARE(failureOf(api.uploadSalesBatched(QString(64, u'e'), "a.csv", {}, makeRecords(2))),
                 QStringLiteral("Import nije dovršen"));
        // Every chunk had been accepted, yet the import is still taken back, because without a
        // finalize it does not count.
        QCOMPARE(s.discarded(), std::vector<Json>{Json(7)});
    }

    // A take-back the server cannot do (it dropped the import itself, or is
    // finishing it) changes nothing of what the user is told.
    void aFailedTakeBackLeavesTheFailure()
    {
        ImportServer s;
        s.finalizeAnswer = Json{{"ok", false}, {"error", "Datoteka sadrži 3 već uvezena dokumenta"}};
        s.server.del("/public/sales_import_discard.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", false}, {"error", "Nedovršeni uvoz ne postoji"}}, 404);
        });
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        SalesApi api(*client);
        // The reported text is that of the finalize, the first thing that went wrong, and not that
        // of the failed take-back.
        QCOMPARE(failureOf(api.uploadSalesBatched(QString(64, u'e'), "a.csv", {}, makeRecords(2))),
                 QStringLiteral("Datoteka sadrži 3 već uvezena dokumenta"));
        QCOMPARE(s.discarded(), std::vector<Json>{Json(7)});
    }

    // The next chunk is written while one is on the wire, yet goes out only
    // after that one's answer; once a chunk has failed no later one goes out.
    void aChunkGoesOutOnlyAfterTheAnswerBeforeIt()
    {
        ImportServer s;
        // 8500 records make chunks at 0, 2000, 4000, 6000 and 8000. The third fails on each try,
        // so 6000 and 8000 must never arrive.
        s.failingOffset = 4000;
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        SalesApi api(*client);
        api.setRetryPause(chunked_upload::noPause());
        QList<double> seen;
        const QString text = failureOf(
            api.uploadSalesBatched(QString(64, u'f'), "a.csv", [&](double f) { seen << f; }, makeRecords(8500)));
        QCOMPARE(text, QStringLiteral("Greška na poslužitelju (HTTP 500): db down"));
        QCOMPARE(s.mostInFlight.load(), 1);
        QList<qint64> offsets;
        for (const auto &r : s.protocolRequests())
            if (r.path == "/public/sales_upsert_lines.php")
                offsets << Json::parse(r.body)["offset"].get<qint64>();
        QCOMPARE(offsets, (QList<qint64>{0, 2000, 4000, 4000, 4000}));
        // Progress stops at the last answered chunk; the three tries at 4000 add nothing.
        QCOMPARE(seen, (QList<double>{2000.0 / 8500.0, 4000.0 / 8500.0}));
        QCOMPARE(s.discarded(), std::vector<Json>{Json(7)});
    }

    // The engine alone: the body of chunk k + 1 is written before chunk k's
    // answer is taken, each chunk is posted only after the one before it
    // has been answered, and a failed upload ends only once no body is
    // being written any more (the one written ahead is never posted).
    void theNextBodyIsWrittenWhileAChunkIsOnTheWire()
    {
        // Guards written, so that bodies may be written on another thread while the test looks at
        // the list.
        std::mutex m;
        QList<qsizetype> written;
        std::atomic<int> writing{0};
        chunked_upload::WriteChunk write = [&](qsizetype b, qsizetype) {
            ++writing;
            // The last body takes a while: the failed upload must wait for it.
            if (b == 4)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            {
                std::lock_guard l(m);
                written << b;
            }
            // Taken down only after the body is noted, so a count of 0 means that no writer is
            // still at work on these variables.
            --writing;
            return QByteArray::number(b);
        };
        const auto wasWritten = [&](qsizetype b) {
            std::lock_guard l(m);
            return written.contains(b);
        };
        QList<QString> events;
        int inFlight = 0;
        chunked_upload::PostChunk post = [&](QByteArray body, bool) -> QCoro::Task<qint64> {
            const qsizetype b = body.toLongLong();
            events << QStringLiteral("post %1").arg(b);
            if (++inFlight > 1)
                events << QStringLiteral("overlap");
            // The first answer is held back until body 2 exists. An engine that wrote it only
            // after the answer would run out this wait, and "2 ready" would be missing from the
            // events.
            if (b == 0) {
                // Answered once the next body is ready (a few seconds at most).
                for (int i = 0; i < 5000 && !wasWritten(2); ++i)
                    co_await tesmor::sleepFor(std::chrono::milliseconds(1));
                if (wasWritten(2))
                    events << QStringLiteral("2 ready");
            } else {
                // Even a wait of 0 ms suspends the coroutine, which gives a second post the chance
                // to start and show up as "overlap".
                co_await tesmor::sleepFor(std::chrono::milliseconds(0));
            }
            // Must come before the throw, or each retry of chunk 2 would be taken for an overlap.
            --inFlight;
            if (b == 2)
                throw ApiException(QStringLiteral("down"));
            events << QStringLiteral("answer %1").arg(b);
            co_return 2;
        };
        // Five items in chunks of 2 give the ranges 0–2, 2–4 and 4–5, so the bodies are named 0, 2
        // and 4.
        const QString text = failureOf(chunked_upload::sendInChunks(5, write, post, {}, chunked_upload::noPause(), 2));
        QCOMPARE(text, QStringLiteral("down"));
        QCOMPARE(events, (QList<QString>{"post 0", "2 ready", "answer 0", "post 2", "post 2", "post 2"}));
        // Body 4 sleeps for 100 ms, so an upload that ended without waiting would leave the count
        // at 1, with a writer still using this function's local variables.
        QCOMPARE(writing.load(), 0);
        // Together with the events, which hold no "post 4", this shows that the last body was
        // written ahead and then thrown away.
        QVERIFY(wasWritten(4));
    }

    // Generic use without start or finalize and without pauses (goods receipts).
    void sendInChunksAlone()
    {
        QList<std::pair<qsizetype, qsizetype>> sent;
        int attempts = 0;
        // The body is just its own range, such as "2,4", so the post can tell which items it was
        // given.
        chunked_upload::WriteChunk write = [](qsizetype b, qsizetype e) {
            return QByteArray::number(b) + ',' + QByteArray::number(e);
        };
        chunked_upload::PostChunk post = [&](QByteArray body, bool) -> QCoro::Task<qint64> {
            // The second call is the first try of range 2–4. It throws before anything is noted,
            // so sent holds each range once although there are four calls.
            if (++attempts == 2)
                throw ApiException(QStringLiteral("flaky"));
            const QList<QByteArray> range = body.split(',');
            sent << std::make_pair(qsizetype(range[0].toLongLong()), qsizetype(range[1].toLongLong()));
            co_return range[1].toLongLong() - range[0].toLongLong();
        };
        const qint64 n = await(chunked_upload::sendInChunks(5, write, post, {}, chunked_upload::noPause(), 2));
        // The sum of the values the posts returned: 2 + 2 + 1.
        QCOMPARE(n, 5);
        QCOMPARE(sent, (QList<std::pair<qsizetype, qsizetype>>{{0, 2}, {2, 4}, {4, 5}}));
    }
};

// Runs the tests with a QCoreApplication and no GUI, which supplies the event loop that timers and
// network replies need.
QTEST_GUILESS_MAIN(TstSalesUpload)
#include "tst_sales_upload.moc"
