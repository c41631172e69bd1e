// WholesaleApi over real HTTP: how answers are unwrapped, what each call
// sends, the chunked upload on the wholesale paths, and the rule changes
// that fail on a refusal.
#include "core/sales/sale_chunk_writer.h"
#include "features/wholesale/data/wholesale_api.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QTest>
#include <mutex>

namespace {

// One canned answer for every path; the test changes it between calls.
struct CannedServer
{
    TestServer server;
    // Replies run while a test awaits its call, on a thread other than the test's, so both the
    // handler and set() take this lock before touching answer.
    std::mutex m;
    Json answer = Json::object();

    CannedServer()
    {
        // The handler keeps a pointer to this object, so the object has to stay where it was built
        // for as long as the server can answer.
        auto reply = [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            TestServer::json(res, answer);
        };
        // Each verb answers any path under /public/ alike, so a wrong path still gets the canned
        // answer. Only the recorded request shows where a call really went.
        server.http().Get(R"(/public/.*)", reply);
        server.http().Post(R"(/public/.*)", reply);
        server.http().Delete(R"(/public/.*)", reply);
    }
    // The text must be valid JSON. The answer stays in force until the next set(), even into the
    // next test, so a test sets its own before its first call.
    void set(const std::string &text)
    {
        std::lock_guard l(m);
        answer = Json::parse(text);
    }
};

// docNo runs from 1 to n, so a record's index is its docNo minus one. The chunk test relies on
// this to tell where each chunk begins, and on two calls with the same n giving equal lists.
std::vector<SaleRecord> lines(int n)
{
    std::vector<SaleRecord> out(n);
    for (int i = 0; i < n; ++i) {
        out[i].date = QStringLiteral("2025-03-01");
        out[i].docNo = i + 1;
        out[i].sku = QStringLiteral("A%1").arg(i);
        out[i].customerCode = QStringLiteral("K01");
        out[i].quantity = 1;
    }
    return out;
}

} // namespace

// All tests share one canned server and one client, and run one after another. Members are
// destroyed in reverse order, so the client goes before the env and the server it was made from.
class TstWholesaleApi : public QObject
{
    Q_OBJECT
    CannedServer s;
    TestEnv env;
    std::unique_ptr<ApiClient> client;

private slots:
    void initTestCase() { client = env.client(s.server.baseUrl()); }
    // Qt Test calls this before every test function and every data row, so request counts start
    // from zero each time. A test that counts twice has to clear the list itself in between.
    void init() { s.server.clearRequests(); }

    // Every read unwraps "data" when the key is there, else the whole answer,
    // and ignores "ok".
    void answersAreUnwrapped_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected"); // a digest of the result
        // The bare 3 among the items is skipped, not turned into an empty document. Page 2 and
        // size 25 must come from the answer, because the call below asks for page 1.
        QTest::newRow("docs in data") << "docs"
                                      << R"({"ok":true,"data":{"items":[{"docNoLabel":"VP-1"},3],"page":2,"pageSize":25,"total":41}})"
                                      << "VP-1|2|25|41";
        // Without "data" the top level is read. The total sent as text becomes the number 7, and
        // the absent page and size come out as 1 and 10.
        QTest::newRow("docs at top level") << "docs" << R"({"items":[{"docNoLabel":"VP-2"}],"total":"7"})"
                                           << "VP-2|1|10|7";
        // No failure is raised for ok:false here. The digest starts with a bar because the joined
        // labels are empty.
        QTest::newRow("docs refused reads empty") << "docs" << R"({"ok":false,"error":"x"})" << "|1|10|0";
        QTest::newRow("daily array") << "daily" << R"({"data":[{"date":"2025-03-01"},{"date":"2025-03-02"}]})"
                                     << "2025-03-01,2025-03-02";
        // An object is accepted as well as a plain array: the points are then taken from "rows",
        // and "n" has no part in the result.
        QTest::newRow("daily rows") << "daily"
                                    << R"({"data":{"n":2,"rows":[{"date":"2025-03-01"},{"date":"2025-03-02"}]}})"
                                    << "2025-03-01,2025-03-02";
        // Only "items" is read, so id 9 from the neighbouring array must not appear.
        QTest::newRow("imports items") << "imports" << R"({"data":{"items":[{"id":4},{"id":5}],"other":[{"id":9}]}})"
                                       << "4,5";
        QTest::newRow("imports array") << "imports" << R"({"data":[{"id":4},{"id":5}]})" << "4,5";
        // The flag may arrive as text, number or boolean. This row covers "1", the next one 0 and
        // true.
        QTest::newRow("rules items") << "rules" << R"({"ok":true,"data":{"items":[{"id":3,"active":"1"}]}})" << "3:1";
        QTest::newRow("rules array") << "rules" << R"({"data":[{"id":3,"active":0},{"id":4,"active":true}]})"
                                     << "3:0,4:1";
        // topByDocs is an object where a list is expected, which gives an empty list and leaves
        // the customers and the overview intact.
        QTest::newRow("customers") << "customers"
                                   << R"({"data":{"items":[{"customerCode":"K1"}],"topByDocs":{"a":1},"overview":{"docsCount":5}}})"
                                   << "1|0|5";
        QTest::newRow("meta") << "meta" << R"({"data":{"fingerprint":"w7"}})" << "w7";
        // Once the "data" key exists it is used whatever its type. The fingerprint beside it is
        // not a fallback, so the result is empty.
        QTest::newRow("meta not an object") << "meta" << R"({"data":[1],"fingerprint":"x"})" << "";
    }
    void answersAreUnwrapped()
    {
        QFETCH(QString, call);
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        WholesaleApi api(*client);
        s.set(answer.toStdString());
        // Each branch boils its result down to a few strings, joined with bars at the end. A new
        // call name in the data needs its own branch, or the digest stays empty.
        QStringList got;
        if (call == "docs") {
            const PagedWholesaleDocs p = await(api.fetchDocs("2025-01-01", "2025-01-31", "", 1, "date", "desc"));
            QStringList labels;
            for (const auto &d : p.items)
                labels << d.docNoLabel;
            got << labels.join(',') << QString::number(p.page) << QString::number(p.pageSize)
                << QString::number(p.total);
        } else if (call == "daily") {
            QStringList dates;
            for (const DailyPoint &p : await(api.fetchDaily("2025-03-01", "2025-03-02")))
                dates << p.date;
            got << dates.join(',');
        } else if (call == "imports") {
            QStringList ids;
            for (const SalesImport &i : await(api.fetchImports()))
                ids << QString::number(i.id);
            got << ids.join(',');
        } else if (call == "rules") {
            QStringList rules;
            for (const WholesaleExclusionRule &r : await(api.fetchExclusionRules()))
                rules << QStringLiteral("%1:%2").arg(r.id).arg(int(r.active));
            got << rules.join(',');
        } else if (call == "customers") {
            const WholesaleCustomersPayload p = await(api.fetchCustomers("a", "b", ""));
            got << QString::number(p.customers.size()) << QString::number(p.topCustomersByDocs.size())
                << QString::number(p.overview.docsCount);
        } else if (call == "meta") {
            got << await(api.fetchMeta()).fingerprint;
        }
        QCOMPARE(got.join('|'), expected);
    }

    void requestsCarryTheirQueries()
    {
        WholesaleApi api(*client);
        s.set("{}");
        await(api.fetchDocs("2025-01-01", "2025-01-31", "", 3, "totalNet", "asc"));
        // The target is the raw path and query, so the order of the parameters and their encoding
        // are pinned too. An empty search is still sent as "q=".
        QCOMPARE(s.server.lastRequest().target, "/public/wholesale_docs.php?from=2025-01-01&to=2025-01-31&q=&page=3"
                                                "&pageSize=10&sortBy=totalNet&sortDir=asc");
        await(api.fetchCustomers("2025-01-01", "2025-01-31", "3+1"));
        // The plus has to travel as %2B, since a raw plus in a query is commonly decoded as a
        // space and "3+1" would arrive as "3 1".
        QCOMPARE(s.server.lastRequest().target, "/public/wholesale_customers.php?from=2025-01-01&to=2025-01-31"
                                                "&q=3%2B1&limit=10&list_limit=200&risk_limit=10");
        await(api.fetchCustomerDetails("K01", "", "2025-01-01", "2025-01-31"));
        QCOMPARE(s.server.lastRequest().target, "/public/wholesale_customer_details.php?from=2025-01-01"
                                                "&to=2025-01-31&customer_code=K01&customer_name=&top_limit=10"
                                                "&docs_limit=20");
        await(api.fetchDocDetails("2025-01-05", "VP-12/1"));
        // The document number is compared after decoding, and the check of the target stops at
        // "doc_no=". The test therefore holds whether the slash is sent raw or escaped.
        QCOMPARE(s.server.lastRequest().params.find("doc_no")->second, "VP-12/1");
        QVERIFY(s.server.lastRequest().target.starts_with("/public/wholesale_doc_details.php?date=2025-01-05&doc_no="));
        await(api.fetchTop("a", "b", "profit"));
        QCOMPARE(s.server.lastRequest().target, "/public/wholesale_top.php?from=a&to=b&limit=10&metric=profit");
        await(api.fetchStats("a", "b"));
        QCOMPARE(s.server.lastRequest().target, "/public/wholesale_stats.php?from=a&to=b");
        await(api.fetchMeta());
        QCOMPARE(s.server.lastRequest().target, "/public/wholesale_meta.php");
        await(api.fetchImports());
        QCOMPARE(s.server.lastRequest().target, "/public/wholesale_import_list.php?limit=50");
        await(api.fetchExclusionRules());
        QCOMPARE(s.server.lastRequest().target, "/public/wholesale_exclusion_rules.php?active_only=0");

        // The whole list is asked for as one page of 50000 with the export flag. The answer is
        // still "{}", so the size and sort column checked below cannot have come from the server.
        const PagedSales all = await(api.fetchList("a", "b", "", "docNo", "asc"));
        QCOMPARE(s.server.lastRequest().target, "/public/wholesale_list.php?from=a&to=b&q=&page=1&pageSize=50000"
                                                "&sortBy=docNo&sortDir=asc&export=1");
        QCOMPARE(all.pageSize, 50000);
        QCOMPARE(all.sortBy, QStringLiteral("docNo"));
    }

    void deletesAndRuleSavesSendTheirIds()
    {
        WholesaleApi api(*client);
        s.set(R"({"ok":true})");
        await(api.deleteImport(42));
        RecordedRequest r = s.server.lastRequest();
        QCOMPARE(r.method, "DELETE");
        QCOMPARE(r.path, "/public/wholesale_import_delete.php");
        // The import id goes out as text, unlike the rule id further down, which has to be a JSON
        // integer.
        QCOMPARE(Json::parse(r.body), (Json{{"import_id", "42"}}));

        await(api.deleteExclusionRule(5));
        r = s.server.lastRequest();
        QCOMPARE(r.method, "DELETE");
        QCOMPARE(r.path, "/public/wholesale_exclusion_rules.php");
        QCOMPARE(Json::parse(r.body), (Json{{"id", 5}}));
        // The comparison above would also accept 5.0, because JSON numbers compare by value, so
        // the type needs its own check.
        QVERIFY(Json::parse(r.body)["id"].is_number_integer());

        s.set(R"({"ok":true,"data":{"item":{"id":9,"pattern":"najam","active":1}}})");
        const WholesaleExclusionRule saved =
            await(api.saveExclusionRule(std::nullopt, true, "opis", "contains", "najam", "Najam", 100));
        QCOMPARE(saved.id, 9);
        QVERIFY(saved.active);
        // The whole body is compared, so this also proves that a rule without an id sends no "id"
        // key, not even a null one.
        QCOMPARE(Json::parse(s.server.lastRequest().body),
                 (Json{{"active", true},
                       {"field_name", "opis"},
                       {"match_type", "contains"},
                       {"pattern", "najam"},
                       {"reason", "Najam"},
                       {"priority", 100}}));
        await(api.saveExclusionRule(0, false, "sku", "equals", "X", "r", 5)); // id 0 is a new rule too
        QVERIFY(!Json::parse(s.server.lastRequest().body).contains("id"));
        s.set(R"({"data":{"id":12,"pattern":"usluga"}})"); // no "item": the object itself
        QCOMPARE(await(api.saveExclusionRule(12, true, "opis", "contains", "usluga", "r", 1)).pattern,
                 QStringLiteral("usluga"));
        const Json body = Json::parse(s.server.lastRequest().body);
        // "active" sorts before "id", so this holds only if Json keeps insertion order and the id
        // is written first.
        QCOMPARE(body.begin().key(), "id");
        QVERIFY(body["id"].is_number_integer());
        QCOMPARE(body["id"].get<int>(), 12);
    }

    // A rule change the server refuses is a failure with its words; reads
    // keep ignoring "ok".
    void refusedRuleChangesFail_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("false with error") << R"({"ok":false,"error":"Pravilo već postoji"})"
                                          << "Pravilo već postoji";
        // A numeric 0 counts as a refusal like false does, and "message" supplies the words when
        // there is no "error".
        QTest::newRow("0 with message") << R"({"ok":0,"message":"Zabranjeno"})" << "Zabranjeno";
        QTest::newRow("text 0, no words") << R"({"ok":"0"})" << "API error";
    }
    void refusedRuleChangesFail()
    {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        WholesaleApi api(*client);
        s.set(answer.toStdString());
        // Saving and deleting must both fail with the same text, since both change rules.
        QCOMPARE(failureOf(api.saveExclusionRule(std::nullopt, true, "opis", "contains", "x", "r", 100)), text);
        QCOMPARE(failureOf(api.deleteExclusionRule(3)), text);
        // The very same refused answer gives a read an empty list instead of a failure.
        QVERIFY(await(api.fetchExclusionRules()).empty());
    }

    // With 4001 lines the upload needs two full chunks of 2000 and a last one of a single line,
    // which covers the remainder. It has its own server because each step needs a different
    // answer.
    void uploadsInChunksToTheWholesalePaths()
    {
        TestServer server;
        std::mutex m;
        server.post("/public/wholesale_import_start.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"import_id", 7}}}});
        });
        server.post("/public/wholesale_upsert_lines.php", [](const httplib::Request &req, httplib::Response &res) {
            // The server keeps one line less of each chunk (an exclusion rule).
            const Json body = TestServer::bodyJson(req);
            // The three chunks report 1999, 1999 and 0, so the total can only be right if it is
            // summed from the answers and not from the lines sent.
            TestServer::json(res, Json{{"ok", true}, {"data", {{"inserted", body["records"].size() - 1}}}});
        });
        // The closing answer has no "ok" and still counts as success. Its line count is text and
        // has to come out as a number.
        server.get("/public/wholesale_import_finalize.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"data",
                                        {{"stats",
                                          {{"period_from", "2025-03-01"},
                                           {"period_to", "2025-03-31"},
                                           {"line_count", "3998"},
                                           {"doc_count", 12}}}}}});
        });
        auto c = env.client(server.baseUrl());
        WholesaleApi api(*c);
        QList<double> progress;
        const UploadWholesaleResult result = await(api.uploadWholesaleBatched(
            QString(64, u'c'), QStringLiteral("otpremnice.csv"), [&](double f) { progress << f; }, lines(4001)));

        const auto reqs = server.requests();
        // One start, three chunks and one finalize, in that order.
        QCOMPARE(reqs.size(), size_t(5));
        QCOMPARE(reqs[0].path, "/public/wholesale_import_start.php");
        QCOMPARE(Json::parse(reqs[0].body),
                 (Json{{"filename", "otpremnice.csv"}, {"file_sha256", std::string(64, 'c')}}));
        const int sizes[] = {2000, 2000, 1};
        // Document number of the first line in the current chunk: 1, then 2001, then 4001. Minus
        // one, it is the chunk's offset in the list.
        int firstDoc = 1;
        // The uploaded list was a temporary, so an equal one is built here. The slices below only
        // point into it, so it has to outlive the loop.
        const std::vector<SaleRecord> sent = lines(4001);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(reqs[i + 1].path, "/public/wholesale_upsert_lines.php");
            // Byte for byte the dump of the chunk's JSON value, as it was always sent.
            const auto slice = std::span<const SaleRecord>(sent).subspan(size_t(firstDoc - 1), size_t(sizes[i]));
            QCOMPARE(QByteArray::fromStdString(reqs[i + 1].body),
                     tesmor::json::dump(sale_chunk::body(QStringLiteral("otpremnice.csv"), 7, firstDoc - 1, slice)));
            const Json body = Json::parse(reqs[i + 1].body);
            QCOMPARE(body["import_id"], Json(7));
            QCOMPARE(body["filename"], Json("otpremnice.csv"));
            QCOMPARE(int(body["records"].size()), sizes[i]);
            QCOMPARE(body["records"][0]["docNo"].get<int>(), firstDoc);
            QCOMPARE(body["records"][0].size(), size_t(21)); // every key, nulls included
            firstDoc += sizes[i];
        }
        QCOMPARE(reqs[4].target, "/public/wholesale_import_finalize.php?import_id=7");
        // Progress is reported once per chunk as lines sent so far over all lines, about 0.4999
        // and 0.9998 here, and ends on 1.
        QCOMPARE(progress, (QList<double>{2000.0 / 4001.0, 4000.0 / 4001.0, 1.0}));
        QCOMPARE(result.inserted, 1999 + 1999 + 0);
        QCOMPARE(result.periodFrom, QStringLiteral("2025-03-01"));
        QCOMPARE(result.periodTo, QStringLiteral("2025-03-31"));
        QCOMPARE(result.lineCount, 3998);
    }

    // Two ways for the start call to go wrong, then an empty upload. The request count after each
    // shows how far the upload got.
    void uploadStopsOnARefusalOrWithoutAnImport()
    {
        WholesaleApi api(*client);
        api.setRetryPause(chunked_upload::noPause());
        // The start answer is accepted but carries no import id, which is read as 0. No lines may
        // be sent under that id, so a single request is expected.
        s.set(R"({"data":{}})");
        QCOMPARE(failureOf(api.uploadWholesaleBatched(QString(64, u'a'), "a.csv", {}, lines(3))),
                 QStringLiteral("Ne mogu startati import (import_id=0)"));
        QCOMPARE(s.server.requestCount(), size_t(1));
        s.server.clearRequests();
        s.set(R"({"ok":false,"error":"Datoteka već postoji"})");
        // The server's own words are passed on, and the count of one shows that a refusal is not
        // tried again.
        QCOMPARE(failureOf(api.uploadWholesaleBatched(QString(64, u'a'), "a.csv", {}, lines(3))),
                 QStringLiteral("Datoteka već postoji"));
        QCOMPARE(s.server.requestCount(), size_t(1));
        // No lines: nothing is sent at all.
        s.server.clearRequests();
        // The progress callback may be left empty. The totals stay unset, not zero, because no
        // finalize call ever filled them.
        const UploadWholesaleResult none = await(api.uploadWholesaleBatched(QString(64, u'a'), "a.csv", {}, {}));
        QCOMPARE(none.inserted, 0);
        QVERIFY(!none.periodFrom && !none.lineCount);
        QCOMPARE(s.server.requestCount(), size_t(0));
    }
};

// Runs the tests with an event loop but no GUI. The moc include after it is needed because the
// Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(TstWholesaleApi)
#include "tst_wholesale_api.moc"
