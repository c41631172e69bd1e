// SalesApi over real HTTP: how answers are unwrapped, what each call sends
// and in which order, and the report schedule record.
#include "core/sales/sales_api.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QTest>
#include <mutex>

namespace {

// One canned answer for every path; the test changes it between calls.
struct CannedServer
{
    TestServer server;
    // Guards answer, which the server's handler threads read while the test thread replaces it.
    std::mutex m;
    Json answer = Json::object();

    CannedServer()
    {
        // The handler ignores the request, so a wrong path or method under /public/ still gets the
        // canned answer. Tests must check these on the recorded request.
        auto reply = [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            TestServer::json(res, answer);
        };
        server.http().Get(R"(/public/.*)", reply);
        server.http().Post(R"(/public/.*)", reply);
        server.http().Delete(R"(/public/.*)", reply);
    }
    void set(const char *text)
    {
        std::lock_guard l(m);
        answer = Json::parse(text);
    }
};

} // namespace

// One server and one client serve all tests. init() clears the recorded requests but not the
// canned answer, so a test has to set its own answer before its first call.
class TstSalesApi : public QObject
{
    Q_OBJECT
    CannedServer s;
    TestEnv env;
    std::unique_ptr<ApiClient> client;

private slots:
    // The client is made here because it needs the base URL of the server. Each test then builds
    // its own SalesApi on it.
    void initTestCase() { client = env.client(s.server.baseUrl()); }
    void init() { s.server.clearRequests(); }

    // The reader takes the value under "data" if that key exists, otherwise the whole answer. An
    // array is used directly; in a map an inner "data" array goes first, then the first member
    // that is an array. Elements that are not objects, such as the 5, are skipped. Anything else
    // gives an empty list, not an error.
    void listsAreUnwrapped_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("dates");
        QTest::newRow("data array") << R"({"ok":true,"data":[{"date":"a"},5,{"date":"b"}]})" << QStringList{"a", "b"};
        // "more" would come before "rows" in alphabetical order, so this row also needs Json to
        // keep members in the order they were written.
        QTest::newRow("first array member") << R"({"data":{"n":1,"rows":[{"date":"a"}],"more":[{"date":"x"}]}})"
                                            << QStringList{"a"};
        QTest::newRow("inner data before others")
            << R"({"data":{"rows":[{"date":"x"}],"data":[{"date":"b"}]}})" << QStringList{"b"};
        // A "data" key that is null still counts as present, so the rows beside it are not used.
        QTest::newRow("data null") << R"({"data":null,"rows":[{"date":"x"}]})" << QStringList{};
        QTest::newRow("no data key") << R"({"ok":true,"rows":[{"date":"c"}]})" << QStringList{"c"};
        QTest::newRow("data text") << R"({"data":"nope"})" << QStringList{};
        // A refusal sent with a success status is not raised as a failure here; it just yields no
        // rows.
        QTest::newRow("refused") << R"({"ok":false,"error":"x"})" << QStringList{};
    }
    void listsAreUnwrapped()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, dates);
        SalesApi api(*client);
        s.set(answer.toUtf8().constData());
        QStringList got;
        // The dates sent do not matter, since the server gives the same answer to any range.
        for (const DailyPoint &p : await(api.fetchDaily("2025-01-01", "2025-01-31")))
            got << p.date;
        QCOMPARE(got, dates);
    }

    void mapsAndStatsAreUnwrapped()
    {
        SalesApi api(*client);
        // The figures may sit one level deeper, under "stats" inside "data".
        s.set(R"({"data":{"stats":{"totalQuantity":12.5,"dayCount":3}}})");
        auto stats = await(api.fetchStats("2025-01-01", "2025-01-31"));
        QCOMPARE(stats.totalQuantity, 12.5);
        QCOMPARE(stats.dayCount, 3);
        // A "stats" that is not a map is passed over and the figures are read from "data" itself,
        // giving 2.
        s.set(R"({"data":{"totalQuantity":2,"stats":"x"}})");
        QCOMPARE(await(api.fetchStats("a", "b")).totalQuantity, 2.0);

        // Without a "data" key the whole answer is taken as the map.
        s.set(R"({"fingerprint":"f1","total_lines":5})");
        auto meta = await(api.fetchMeta());
        QCOMPARE(meta.fingerprint, QStringLiteral("f1"));
        QCOMPARE(meta.totalLines, 5);
        // With "data" null the result is an empty record, and the fingerprint next to it must not
        // leak in.
        s.set(R"({"data":null,"fingerprint":"f1"})");
        QCOMPARE(await(api.fetchMeta()), SalesMeta{});
        QCOMPARE(s.server.lastRequest().target, "/public/sales_meta.php");

        // The first array member is taken, so "other" is left out. The next answer shows that the
        // array may have another name, here "list".
        s.set(R"({"data":{"items":[{"id":4,"doc_name":"a.csv"}],"other":[{"id":9}]}})");
        auto imports = await(api.fetchImports());
        QCOMPARE(imports.size(), size_t(1));
        QCOMPARE(imports[0].id, 4);
        s.set(R"({"data":{"list":[{"id":9},{"id":10}]}})");
        QCOMPARE(await(api.fetchImports()).size(), size_t(2));
        QCOMPARE(s.server.lastRequest().target, "/public/sales_import_list.php?limit=50");
    }

    void queriesKeepTheirOrderAndDefaults()
    {
        SalesApi api(*client);
        // An empty answer is enough, because these checks are about the request; missing fields
        // fall back to defaults.
        s.set("{}");
        await(api.fetchTop("2025-01-01", "2025-01-31"));
        // The full target is compared as text, so the parameter order and the defaults limit=10
        // and metric=quantity are fixed along with the values.
        QCOMPARE(s.server.lastRequest().target,
                 "/public/sales_top.php?from=2025-01-01&to=2025-01-31&limit=10&metric=quantity");
        await(api.fetchTop("2025-01-01", "2025-01-31", "revenue"));
        QVERIFY(s.server.lastRequest().target.ends_with("limit=10&metric=revenue"));

        // No items and no paging members: what was asked comes back.
        PagedSales p = await(api.fetchList("2025-01-01", "2025-01-31", "3+1 kabel", 2, 50, "qty", "asc"));
        RecordedRequest r = s.server.lastRequest();
        // In the query a typed plus becomes %2B and a space becomes a plus. Without the first step
        // "3+1 kabel" would reach the server as "3 1 kabel".
        QCOMPARE(r.target, "/public/sales_list.php?from=2025-01-01&to=2025-01-31&q=3%2B1+kabel&page=2&pageSize=50"
                           "&sortBy=qty&sortDir=asc");
        QCOMPARE(r.params.find("q")->second, "3+1 kabel"); // arrives as typed
        QCOMPARE(p.page, 2);
        QCOMPARE(p.pageSize, 50);
        QCOMPARE(p.total, 0);
        QCOMPARE(p.sortBy, QStringLiteral("qty"));
        await(api.fetchList("a", "b", "", 1, 50000, "date", "desc", true));
        // The export flag is sent only when asked for, as the last parameter; the call above
        // without it ends at sortDir.
        QVERIFY(s.server.lastRequest().target.ends_with("&sortDir=desc&export=1"));

        // Values in the answer win over the ones asked for: page 3 replaces 1 and revenue replaces
        // date, while the missing pageSize and sortDir stay 20 and desc. A total sent as text is
        // read as 41, and the item 7 is dropped because it is not an object.
        s.set(R"({"data":{"items":[{"sku":"K1"},7],"page":3,"total":"41","sortBy":"revenue"}})");
        p = await(api.fetchProductLines("K1", "2025-01-01", "2025-01-31", 1, "date", "desc"));
        QCOMPARE(s.server.lastRequest().target, "/public/sales_product_lines.php?sku=K1&from=2025-01-01&to=2025-01-31"
                                                "&page=1&pageSize=20&sortBy=date&sortDir=desc");
        QCOMPARE(p.items.size(), size_t(1));
        QCOMPARE(p.page, 3);
        QCOMPARE(p.pageSize, 20);
        QCOMPARE(p.total, 41);
        QCOMPARE(p.sortBy, QStringLiteral("revenue"));
        QCOMPARE(p.sortDir, QStringLiteral("desc"));
        s.set(R"({"data":{"pageSize":3.0,"page":"x","sortBy":null}})"); // no whole numbers: the asked values
        p = await(api.fetchList("a", "b", "", 4, 25, "date", "desc"));
        // "x" is no number, 3.0 is not an integer in JSON and a null sort is no text, so the asked
        // values 4, 25 and date come back.
        QCOMPARE(p.page, 4);
        QCOMPARE(p.pageSize, 25);
        QCOMPARE(p.sortBy, QStringLiteral("date"));

        s.set("{}");
        // An article number with a letter outside ASCII has to survive the encoding and be decoded
        // by the server to the same text.
        await(api.fetchProductStats("Ž-1", "2025-01-01", "2025-01-31"));
        QCOMPARE(s.server.lastRequest().params.find("sku")->second, "Ž-1");
        QVERIFY(s.server.lastRequest().target.starts_with("/public/sales_product_stats.php?sku="));
        await(api.fetchProductDaily("K1", "2025-01-01", "2025-01-31"));
        QCOMPARE(s.server.lastRequest().target,
                 "/public/sales_product_daily.php?sku=K1&from=2025-01-01&to=2025-01-31");
    }

    // The same import id has two forms on the wire: text "7" in the body of a delete, the number 7
    // in a chunk upload.
    void importIdIsTextInADeleteAndANumberInAChunk()
    {
        SalesApi api(*client);
        s.set(R"({"ok":true})");
        await(api.deleteImport(7));
        RecordedRequest r = s.server.lastRequest();
        QCOMPARE(r.method, "DELETE");
        QCOMPARE(r.path, "/public/sales_import_delete.php");
        QCOMPARE(Json::parse(r.body), (Json{{"import_id", "7"}}));

        // The inserted count may come as text: "2" is read as 2. The answer further down sends
        // 2.0, which is not accepted as an integer and counts as 0.
        s.set(R"({"data":{"inserted":"2"}})");
        std::vector<SaleRecord> rows(2);
        QCOMPARE(await(api.uploadSalesChunk("f.csv", 7, 4000, rows)), 2);
        const Json body = Json::parse(s.server.lastRequest().body);
        QVERIFY(body["import_id"].is_number_integer());
        QCOMPARE(body["import_id"].get<int>(), 7);
        QCOMPARE(body["offset"], Json(4000));
        // Each row is sent as its own toJson(), in the order given.
        QCOMPARE(body["records"][1], rows[1].toJson());
        s.set(R"({"data":{"inserted":2.0}})");
        QCOMPARE(await(api.uploadSalesChunk("f.csv", 7, 0, rows)), 0);
    }

    // Missing or unusable fields fall back to defaults: not active, mask 127 (the seven low bits
    // set), 3 minutes of grace, no times. Only 1, "1" and true make a schedule active; the text
    // "true" does not.
    void scheduleReader_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("active");
        QTest::addColumn<qint64>("daysMask");
        QTest::addColumn<qint64>("grace");
        QTest::addColumn<QStringList>("times");
        const QStringList two{"07:30", "19:00"};
        QTest::newRow("defaults") << "{}" << false << qint64(127) << qint64(3) << QStringList{};
        // The times may arrive as text that itself holds a JSON list. The row is built with dump()
        // so that the inner quotes get escaped properly. The mask 31, the five low bits, comes as
        // text too.
        QTest::newRow("active 1, list text") << QString::fromStdString(Json{{"is_active", 1}, {"days_mask", "31"}, {"times_json", "[\"07:30\", \"19:00\"]"}}.dump())
                                              << true << qint64(31) << qint64(3) << two;
        QTest::newRow("active text 1, array") << R"({"is_active":"1","grace_minutes":10,"times_json":["07:30","19:00"]})"
                                               << true << qint64(127) << qint64(10) << two;
        QTest::newRow("active true") << R"({"is_active":true,"times_json":""})" << true << qint64(127) << qint64(3)
                                     << QStringList{};
        QTest::newRow("text true is not") << R"({"is_active":"true","times_json":"   "})" << false << qint64(127)
                                          << qint64(3) << QStringList{};
        // 19:00 without quotes and brackets is not valid JSON; the reader must give an empty list
        // here and not throw.
        QTest::newRow("0 and no JSON") << R"({"is_active":0,"times_json":"19:00"})" << false << qint64(127)
                                       << qint64(3) << QStringList{};
        // Two unusable values at once: times_json is a number and not a list, and 3.0 is not an
        // integer, so the mask stays 127.
        QTest::newRow("text 0, number list") << R"({"is_active":"0","times_json":5,"days_mask":3.0})" << false
                                             << qint64(127) << qint64(3) << QStringList{};
        // This text is valid JSON but holds an object, so it gives no times either.
        QTest::newRow("false, text object") << QString::fromStdString(Json{{"is_active", false}, {"times_json", "{\"a\": 1}"}}.dump()) << false
                                            << qint64(127) << qint64(3) << QStringList{};
    }
    void scheduleReader()
    {
        QFETCH(QString, json);
        QFETCH(bool, active);
        QFETCH(qint64, daysMask);
        QFETCH(qint64, grace);
        QFETCH(QStringList, times);
        const auto sch = DailySalesSchedule::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(sch.isActive, active);
        QCOMPARE(sch.daysMask, daysMask);
        QCOMPARE(sch.graceMinutes, grace);
        QCOMPARE(sch.times, times);
        // No row sets the time zone or the day to send for, so these two checks cover their
        // defaults.
        QCOMPARE(sch.timezone, QStringLiteral("Europe/Zagreb"));
        QCOMPARE(sch.sendFor, QStringLiteral("today"));
    }

    void scheduleRoundTrip()
    {
        SalesApi api(*client);
        {
            // The handler takes the same mutex to answer, so the lock must end with this block,
            // before the fetch; otherwise the request would wait for a reply that cannot be
            // written.
            std::lock_guard l(s.m);
            s.answer = Json{{"ok", true},
                            {"data",
                             {{"schedule",
                               {{"id", "4"},
                                {"name", "Dnevni"},
                                {"is_active", "1"},
                                {"timezone", "Europe/Zagreb"},
                                {"send_for", "yesterday"},
                                {"times_json", "[\"19:00\"]"},
                                {"recipients_json", {"a@b.hr"}},
                                {"next_run_at_utc", "2025-04-02 17:00:00"},
                                {"updated_at", "x"}}}}}};
        }
        const DailySalesSchedule got = await(api.fetchDailySalesSchedule());
        QCOMPARE(s.server.lastRequest().target, "/public/daily_sales_schedule_get.php");
        // The id was sent as the text "4" and is read as a number.
        QCOMPARE(got.id, 4);
        QCOMPARE(got.recipients, QStringList{"a@b.hr"});
        QCOMPARE(got.nextRunAtUtc, QStringLiteral("2025-04-02 17:00:00"));
        // The answer has no created_at, which must stay distinguishable from an empty text.
        QCOMPARE(got.createdAt, std::nullopt);

        // Arguments left as nullopt keep the current value, so only the mask changes, from the
        // default 127 to 31. Comparing whole records then shows that no other field was lost in
        // the copy.
        const DailySalesSchedule changed = got.copyWith(std::nullopt, std::nullopt, 31);
        DailySalesSchedule expected = got;
        expected.daysMask = 31;
        QCOMPARE(changed, expected);
        // The canned answer still holds a schedule, which the update needs as well: it fails
        // without one, as the loop below checks.
        await(api.updateDailySalesSchedule(changed));
        const RecordedRequest r = s.server.lastRequest();
        QCOMPARE(r.path, "/public/daily_sales_schedule_update.php");
        // The update differs from what was read: is_active goes out as a number, and times and
        // recipients are real arrays under names without "_json". The next run and the timestamps
        // are left out. Comparing the dumped text also fixes the order of the members.
        QCOMPARE(Json::parse(r.body).dump(),
                 R"({"id":4,"name":"Dnevni","is_active":1,"timezone":"Europe/Zagreb","days_mask":31,)"
                 R"("grace_minutes":3,"send_for":"yesterday","times":["19:00"],"recipients":["a@b.hr"]})");
        // Switching off must send the number 0: the field is neither left out nor sent as false.
        QCOMPARE(DailySalesSchedule::fromJson(Json{{"is_active", 1}}).copyWith({}, false).toUpdatePayload()["is_active"],
                 Json(0));

        // Three ways to lack a usable schedule: the key is missing, it is not a map, or "data" is
        // null. Unlike the lists, which turn into empty ones, a missing schedule is an error for
        // both the fetch and the update.
        for (const char *answer : {R"({"ok":true,"data":{}})", R"({"schedule":"x"})", R"({"data":null})"}) {
            s.set(answer);
            QCOMPARE(failureOf(api.fetchDailySalesSchedule()),
                     QStringLiteral("Neispravan odgovor backend-a (schedule missing)"));
            QCOMPARE(failureOf(api.updateDailySalesSchedule(got)),
                     QStringLiteral("Neispravan odgovor backend-a (schedule missing)"));
        }
    }
};

// Supplies the event loop that the client's replies need, without a GUI.
QTEST_GUILESS_MAIN(TstSalesApi)
#include "tst_sales_api.moc"
