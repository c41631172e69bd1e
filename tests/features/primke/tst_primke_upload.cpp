// The receipts upload over real HTTP: chunk sizes and flags, the body of a
// chunk, progress, retries at once, the ok rule and the folding of the
// server's figures.
#include "features/primke/data/primke_api.h"
#include "features/primke/data/primke_file_parser.h"
#include "support/failure_of.h"
#include "support/primke_fixtures.h"
#include "support/test_env.h"

#include <QTest>
#include <deque>
#include <mutex>

namespace {

// Builds n plain receipt lines, ten to a receipt: rows 0 to 9 get docNo 1, rows 10 to 19 get docNo
// 2. Members left unset here surface in the expected dump in chunks(), so a value added here
// changes that text too.
std::vector<PrimkaLineRow> makeRows(int n)
{
    std::vector<PrimkaLineRow> out(n);
    for (int i = 0; i < n; ++i) {
        out[i].docNo = i / 10 + 1;
        out[i].docDate = QStringLiteral("2024-03-05");
        out[i].supplier = QStringLiteral("Kabel d.o.o.");
        out[i].sku = QStringLiteral("SKU%1").arg(i);
        out[i].kolicina = 2;
        out[i].nabavna = 1.25;
    }
    return out;
}

// Answers chunks from a script of bodies; once it runs out, each chunk is
// acknowledged with its row count.
struct ChunkServer
{
    // The routes are handled on the HTTP server's own threads while the test thread queues
    // answers, so the handler and push() both take the mutex before touching the script.
    TestServer server;
    std::mutex m;
    std::deque<std::pair<int, Json>> script;

    ChunkServer()
    {
        server.post("/public/primke_upload_chunk.php", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard l(m);
            // One scripted answer is used up per chunk request, not per chunk, so a retry of the
            // same chunk gets the next entry. The row count and the chunk flags play no part while
            // the script lasts.
            if (!script.empty()) {
                auto [status, body] = script.front();
                script.pop_front();
                return TestServer::json(res, body, status);
            }
            const Json body = TestServer::bodyJson(req);
            // Echoing the row count makes the client's folded total equal the rows sent, and the
            // fixed file_id 5 is what chunks() expects back.
            TestServer::json(res, Json{{"ok", true},
                                       {"file_id", 5},
                                       {"processed", body["rows"].size()},
                                       {"min_date", "2024-03-05"},
                                       {"max_date", "2024-03-05"}});
        });
        // Taking an upload back never draws on the script, so a test can queue chunk answers
        // without allowing for a discard in between.
        server.del("/public/primke_upload_discard.php", [](const httplib::Request &req, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"deleted", TestServer::bodyJson(req)["file_id"]}});
        });
    }
    // The chunks' bodies, without the take-backs.
    void push(Json body, int status = 200)
    {
        // The status defaults to 200 because a refusal can come as a normal reply with ok false;
        // passing 500 tests the other way to fail.
        std::lock_guard l(m);
        script.emplace_back(status, std::move(body));
    }
    // Gives the chunk requests in the order the server recorded them. A retried chunk appears once
    // per attempt, so the size equals the number of chunks only when nothing was refused.
    std::vector<Json> bodies() const
    {
        std::vector<Json> out;
        for (const auto &r : server.requests())
            if (r.path == "/public/primke_upload_chunk.php")
                out.push_back(Json::parse(r.body));
        return out;
    }
    // The uploads taken back, by their file ids.
    std::vector<Json> discarded() const
    {
        std::vector<Json> out;
        for (const auto &r : server.requests())
            if (r.path == "/public/primke_upload_discard.php")
                out.push_back(Json::parse(r.body)["file_id"]);
        return out;
    }
};

// Lines with every kind of value a member can hold: texts to escape, letters
// of two, three and four bytes, numbers the JSON library spells out or writes
// with an exponent, absent optional members.
std::vector<PrimkaLineRow> edgeRows()
{
    // 0.1 + 0.2 needs 17 significant digits to be told from 0.3, and -0.0 has a sign that a
    // careless number writer drops.
    const QList<double> numbers{0.0, -0.0, 2.0, 12.49, 0.1 + 0.2, 100000.0, 1e15, 1e16, 1e21, 0.0001, 1e-7, -3.5};
    const QStringList texts{QString(), QStringLiteral("a\"b\\c\n\t\r") + QChar(1) + QChar(0x1F),
                            QString::fromUtf8("Čvor elektro d.o.o. ŠĐČĆŽ šđčćž"), QString::fromUtf8("ø² € – 🔌")};
    std::vector<PrimkaLineRow> out;
    for (int i = 0; i < numbers.size(); ++i) {
        PrimkaLineRow r;
        // Odd rows get a negative number and even rows 2^53, the limit up to which a double holds
        // every whole number; a detour through double would show just beyond it.
        r.docNo = i % 2 ? -i : qint64(1) << 53;
        r.docDate = QStringLiteral("2024-03-05");
        r.supplier = texts[i % texts.size()];
        // The differing moduli vary which optional members are absent together: row 0 lacks all
        // four texts, while row 7 has them all, its supplierOib being present but holding the null
        // QString.
        if (i % 3)
            r.supplierOib = texts[(i + 1) % texts.size()];
        if (i % 4)
            r.supplierMjesto = texts[(i + 2) % texts.size()];
        r.sku = texts[(i + 3) % texts.size()];
        if (i % 2)
            r.naziv = texts[(i + 1) % texts.size()];
        if (i % 5)
            r.jmj = QStringLiteral("kom");
        // The loop runs once per number and the offsets wrap round, so quantity, nabavna and mpc
        // each meet all twelve values; lineValue misses those rows where it stays absent.
        r.kolicina = numbers[i];
        r.nabavna = numbers[(i + 1) % numbers.size()];
        r.mpc = numbers[(i + 2) % numbers.size()];
        if (i % 3 != 1)
            r.lineValue = numbers[(i + 3) % numbers.size()];
        out.push_back(r);
    }
    return out;
}

// What one upload left behind: an empty error means success, and progress holds the reported
// fractions in call order.
struct Run
{
    QString error;
    PrimkeUploadResult result;
    QList<double> progress;
};

// Runs a whole upload and turns a thrown failure into text. If the upload throws, the assignment
// to out is never reached, so result keeps its defaults.
Run upload(PrimkeApi &api, int rows)
{
    Run run;
    auto progress = [&run](double f) { run.progress << f; };
    // The coroutine lambda captures nothing and gets all it needs as parameters, since captures
    // live in the lambda object and not in the coroutine frame. The api and the result are passed
    // by reference and must outlive the wait.
    run.error = failureOf([](PrimkeApi &api, auto progress, int rows, PrimkeUploadResult &out) -> QCoro::Task<void> {
        out = co_await api.uploadPrimkeBatched(QStringLiteral("ab12"), QStringLiteral("primka.xls"), progress,
                                               makeRows(rows));
    }(api, progress, rows, run.result));
    return run;
}

} // namespace

// One server, client and api serve all the tests, so what a test queues or records would leak into
// the next without the reset in init().
class TstPrimkeUpload : public QObject
{
    Q_OBJECT
    ChunkServer s;
    TestEnv env;
    // Declared before api, which is built from it: members are destroyed in reverse order, so api
    // goes first.
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<PrimkeApi> api;

private slots:
    void initTestCase()
    {
        client = env.client(s.server.baseUrl());
        api = std::make_unique<PrimkeApi>(*client);
    }
    void init()
    {
        // Requests are counted from zero in each test, and a scripted answer left unused would
        // otherwise be served to the next test's first chunk.
        s.server.clearRequests();
        s.script.clear();
    }

    void chunks_data()
    {
        // The row counts sit on the edges of the 2,000-row chunk: exactly 2,000 or 4,000 rows must
        // not trail an empty chunk, and 2,001 must send the one row left over.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QList<double>>("progress");
        QTest::newRow("1") << 1 << QList<int>{1} << QList<double>{1.0};
        QTest::newRow("2,000") << 2000 << QList<int>{2000} << QList<double>{1.0};
        QTest::newRow("2,001") << 2001 << QList<int>{2000, 1} << QList<double>{2000.0 / 2001.0, 1.0};
        QTest::newRow("4,000") << 4000 << QList<int>{2000, 2000} << QList<double>{0.5, 1.0};
    }
    void chunks()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, sizes);
        QFETCH(QList<double>, progress);
        const Run run = upload(*api, rows);
        QCOMPARE(run.error, QString());
        QCOMPARE(run.progress, progress);
        const std::vector<Json> bodies = s.bodies();
        QCOMPARE(int(bodies.size()), sizes.size());
        for (int i = 0; i < sizes.size(); ++i) {
            const Json &b = bodies[i];
            // Json keeps members in insertion order, so the first key seen here is the first one
            // on the wire.
            QCOMPARE(b.begin().key(), std::string("file"));
            QCOMPARE(b["file"].dump(), std::string(R"({"filename":"primka.xls","sha256":"ab12","source":"manual",)"
                                                   R"("note":null,"imported_by":null})"));
            // The chunk's place: the index of its first row in the file.
            const Json flags{{"is_first", i == 0}, {"is_last", i == sizes.size() - 1}, {"offset", 2000 * i}};
            // For 2,001 rows the second chunk must read is_first false, is_last true, offset 2000;
            // a lone chunk has both flags true. Comparing the dumps checks key order and value
            // types as well.
            QCOMPARE(b["chunk"].dump(), flags.dump());
            QCOMPARE(int(b["rows"].size()), sizes[i]);
        }
        // A row carries the twelve keys, absent values as null.
        const Json &row = bodies[0]["rows"][0];
        QCOMPARE(row.size(), size_t(12));
        // Whole doubles keep their fraction, as in 2.0, and mpc, which makeRows leaves unset, goes
        // out as 0.0 and not as null.
        QCOMPARE(row.dump(), std::string(R"({"doc_no":1,"doc_date":"2024-03-05","supplier":"Kabel d.o.o.",)"
                                         R"("supplier_oib":null,"supplier_mjesto":null,"sku":"SKU0","naziv":null,)"
                                         R"("jmj":null,"kolicina":2.0,"nabavna":1.25,"mpc":0.0,"line_value":null})"));
        QCOMPARE(run.result.processed, qint64(rows));
        QCOMPARE(run.result.fileId, qint64(5));
    }

    // What goes on the wire is byte for byte the dump of the chunk's JSON
    // value, the body the receipts were sent as before they were written
    // straight from the rows.
    void chunksAreTheDumpOfTheirValue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a parsed CSV export of 2,500 lines") << "csv";
        QTest::newRow("a parsed workbook") << "xlsx";
        QTest::newRow("every kind of value") << "edge";
    }
    void chunksAreTheDumpOfTheirValue()
    {
        QFETCH(QString, kind);
        std::vector<PrimkaLineRow> rows;
        if (kind == u"csv")
            rows = PrimkeFileParserIsolate::parseSync(fixtures::primkeCsv1250(2500), QStringLiteral("p.csv"));
        else if (kind == u"xlsx")
            rows = PrimkeFileParserIsolate::parseSync(fixtures::primkeXlsx(300), QStringLiteral("p.xlsx"));
        else
            rows = edgeRows();
        // Without this a parser that returned nothing would leave no rows to compare.
        QVERIFY(!rows.empty());
        // A copy is kept because the rows are moved into the upload, and the expected bodies are
        // built from them afterwards.
        const std::vector<PrimkaLineRow> sent = rows;
        // The quotes and the Č put the file name through escaping too, not just the rows.
        const QString name = QString::fromUtf8("primke \"2024\" Čakovec.csv");
        const QString sha(64, u'f');
        await(api->uploadPrimkeBatched(sha, name, {}, std::move(rows)));
        const auto reqs = s.server.requests();
        // Rounds up: 2,500 rows give 4499 / 2000 = 2 chunks, while 2,000 give 3999 / 2000 = 1.
        const size_t chunks = (sent.size() + 1999) / 2000;
        QCOMPARE(reqs.size(), chunks);
        for (size_t i = 0; i < chunks; ++i) {
            const size_t begin = i * 2000;
            const auto slice = std::span<const PrimkaLineRow>(sent).subspan(begin, std::min<size_t>(2000, sent.size() - begin));
            const QByteArray before =
                tesmor::json::dump(PrimkeApi::_chunkBody(name, sha, i == 0, i + 1 == chunks, qint64(begin), slice));
            // Raw bytes are compared because parsing both sides first would hide differences in
            // number spelling, escapes and key order.
            QCOMPARE(QByteArray::fromStdString(reqs[i].body), before);
            QCOMPARE(QByteArray::fromStdString(reqs[i].headers.find("Content-Type")->second), QByteArray("application/json"));
        }
    }

    void noRowsSendsNothing()
    {
        const Run run = upload(*api, 0);
        QCOMPARE(run.error, QStringLiteral("Nema redova za upload."));
        QCOMPARE(s.server.requestCount(), size_t(0));
    }

    void retriesAtOnceAndCountsOnce()
    {
        // Two kinds of failure hit the first chunk, a refusal with status 200 and then a 500. Its
        // third try is acknowledged by default, and the second chunk makes the fourth request.
        s.push(Json{{"ok", false}, {"error", "zaključano"}});
        s.push(Json{{"error", "x"}}, 500);
        const Run run = upload(*api, 2001);
        QCOMPARE(run.error, QString());
        QCOMPARE(s.server.requestCount(), size_t(4));
        QCOMPARE(run.result.processed, qint64(2001));
        // Progress moves when a chunk is acknowledged, so the failed tries add no entries.
        QCOMPARE(run.progress, (QList<double>{2000.0 / 2001.0, 1.0}));
    }

    void thirdFailureEndsTheUpload()
    {
        // Three different texts show which attempt is reported: the last one.
        s.push(Json{{"ok", false}, {"msg", "prvi"}});
        s.push(Json{{"ok", false}, {"msg", "drugi"}});
        s.push(Json{{"ok", false}, {"msg", "treći"}});
        const Run run = upload(*api, 4000);
        QCOMPARE(run.error, QStringLiteral("treći"));
        QCOMPARE(s.server.requestCount(), size_t(3)); // the second chunk never left
        QVERIFY(run.progress.isEmpty());
        // No chunk was taken: there is no upload to take back.
        QVERIFY(s.discarded().empty());
    }

    // An upload that fails after the server took its first chunk is taken
    // back, so that its rows do not wait on the server; the failure is told
    // as it was.
    void aFailedUploadIsTakenBack()
    {
        // The first answer acknowledges chunk one as file 41; the three refusals then use up the
        // tries of chunk two. The discard must name 41, the id the server gave.
        s.push(Json{{"ok", true}, {"file_id", 41}, {"processed", 2000}});
        for (const char *why : {"prvi", "drugi", "treći"})
            s.push(Json{{"ok", false}, {"msg", why}});
        const Run run = upload(*api, 4000);
        QCOMPARE(run.error, QStringLiteral("treći"));
        QCOMPARE(s.discarded(), std::vector<Json>{Json(41)});
    }

    // The receipts that lost rows to the reader go with the first chunk
    // only, each with its supplier and the rows the file keeps of it, written
    // as the chunk's value dumps.
    void shortReceiptsGoWithTheFirstChunk()
    {
        std::vector<PrimkaLineRow> rows = makeRows(2500);
        // One of the ten lines of receipt 1 gets an OIB, which splits the receipt into two
        // suppliers of the same name, keeping 9 rows and 1.
        rows[3].supplierOib = QStringLiteral("12345678901");
        QMap<QPair<QString, QString>, int> lost;
        lost[{QStringLiteral("2024-03-05"), QStringLiteral("1")}] = 2;
        // 2,500 rows make receipts 1 to 250, so number 999 matches none of them and must yield no
        // entry.
        lost[{QStringLiteral("2024-03-05"), QStringLiteral("999")}] = 1; // keeps no row: replaces nothing
        const Json shortDocuments = PrimkeApi::shortDocuments(rows, lost);
        // The losses are keyed by date and number alone, so both suppliers of receipt 1 carry the
        // full left_out of 2. The supplier_oib key is left out, not null, where a row has none.
        QCOMPARE(shortDocuments.dump(),
                 std::string(R"([{"date":"2024-03-05","document":"1","supplier":"Kabel d.o.o.","kept":9,"left_out":2},)"
                             R"({"date":"2024-03-05","document":"1","supplier":"Kabel d.o.o.","kept":1,"left_out":2,)"
                             R"("supplier_oib":"12345678901"}])"));
        const std::vector<PrimkaLineRow> sent = rows;
        await(api->uploadPrimkeBatched(QString(64, u'a'), QStringLiteral("p.xls"), {}, std::move(rows), shortDocuments));
        const auto reqs = s.server.requests();
        QCOMPARE(reqs.size(), size_t(2));
        QCOMPARE(Json::parse(reqs[0].body)["file"]["short_documents"], shortDocuments);
        QVERIFY(!Json::parse(reqs[1].body)["file"].contains("short_documents"));
        const QByteArray first = tesmor::json::dump(PrimkeApi::_chunkBody(
            QStringLiteral("p.xls"), QString(64, u'a'), true, false, 0,
            std::span<const PrimkaLineRow>(sent).subspan(0, 2000), shortDocuments));
        QCOMPARE(QByteArray::fromStdString(reqs[0].body), first);
    }

    void refusalTexts_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("msg") << R"({"ok":false,"msg":"X"})" << "X";
        QTest::newRow("error before msg") << R"({"ok":false,"error":"Y","msg":"X"})" << "Y";
        QTest::newRow("null error, msg") << R"({"ok":false,"error":null,"msg":"X"})" << "X";
        QTest::newRow("nothing") << R"({"ok":false})" << "Upload failed";
        // The ok rule wants the JSON boolean true; the text "true" counts as a refusal even with a
        // processed figure beside it.
        QTest::newRow("ok as text") << R"({"ok":"true","processed":1})" << "Upload failed";
    }
    void refusalTexts()
    {
        QFETCH(QString, answer);
        QFETCH(QString, error);
        // The refusal is queued for all three tries; with fewer, the default acknowledgement would
        // let a retry succeed.
        for (int i = 0; i < 3; ++i)
            s.push(Json::parse(answer.toStdString()));
        QCOMPARE(upload(*api, 1).error, error);
    }

    void folding_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("minDate"); // "-" absent
        QTest::addColumn<QString>("maxDate");
        QTest::addColumn<qint64>("processed");
        QTest::addColumn<qint64>("fileId");
        // The dates are taken as Json so that a row can pass a text, an empty text or null.
        const auto ack = [](Json min, Json max, int processed, int fileId) {
            const Json j{{"ok", true}, {"file_id", fileId}, {"processed", processed}, {"min_date", min}, {"max_date", max}};
            return QByteArray::fromStdString(j.dump());
        };
        // The folded range takes the earlier minimum from the second answer and keeps the later
        // maximum from the first. The processed figures add up, 2000 + 1, and the file id is that
        // of the last answer.
        QTest::newRow("earlier second")
            << ack("2024-01-03", "2024-01-09", 2000, 3) << ack("2023-12-30", "2024-01-05", 1, 4) << "2023-12-30"
            << "2024-01-09" << qint64(2001) << qint64(4);
        // An empty or null date must not replace a known one; plain text comparison would sort the
        // empty text before any date and make it the minimum.
        QTest::newRow("empty keeps") << ack("2024-01-03", "2024-01-04", 2000, 3) << ack("", nullptr, 1, 3)
                                     << "2024-01-03" << "2024-01-04" << qint64(2001) << qint64(3);
        QTest::newRow("first without") << ack(nullptr, "", 2000, 3) << ack("2024-01-03", "2024-02-01", 1, 3)
                                       << "2024-01-03" << "2024-02-01" << qint64(2001) << qint64(3);
        QTest::newRow("none at all") << ack(nullptr, nullptr, 2000, 3) << ack(nullptr, nullptr, 1, 3) << "-" << "-"
                                     << qint64(2001) << qint64(3);
    }
    void folding()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, minDate);
        QFETCH(QString, maxDate);
        QFETCH(qint64, processed);
        QFETCH(qint64, fileId);
        s.push(Json::parse(first.toStdString()));
        s.push(Json::parse(second.toStdString()));
        // 2,001 rows make exactly two chunks, one for each scripted answer.
        const Run run = upload(*api, 2001);
        QCOMPARE(run.error, QString());
        // The "-" stands in for an absent date, which keeps it apart from a date that is present
        // but empty.
        QCOMPARE(run.result.minDate.value_or("-"), minDate);
        QCOMPARE(run.result.maxDate.value_or("-"), maxDate);
        QCOMPARE(run.result.processed, processed);
        QCOMPARE(run.result.fileId, fileId);
    }
};

// Gives the test an event loop without a GUI, so it runs with no display. The moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstPrimkeUpload)
#include "tst_primke_upload.moc"
