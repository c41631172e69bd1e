// DashboardApi over real HTTP: where the lists are found, how the records
// read their values, which answers fail the call, and what each call sends.
#include "features/dashboard/data/dashboard_api.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QTest>
#include <mutex>

namespace {

// One canned answer (a JSON text, or an empty body) for every path.
struct CannedServer
{
    TestServer server;
    // The test thread replaces the body while the server's threads read it, so both sides take
    // this lock.
    std::mutex m;
    std::string body = "{}";

    CannedServer()
    {
        // Every path under /public/ gets the same text with a good status, whatever was asked.
        // That the right endpoint was called is therefore checked separately, through the target
        // of the last request.
        server.http().Get(R"(/public/.*)", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            res.set_content(body, "application/json");
        });
    }
    void set(const QString &text)
    {
        std::lock_guard l(m);
        body = text.toStdString();
    }
};

} // namespace

// One server, client and API object serve all tests, and only the canned text changes between
// them. The server is declared before the client and the API, so it is destroyed after them.
class TstDashboardApi : public QObject
{
    Q_OBJECT
    CannedServer s;
    TestEnv env;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<DashboardApi> api;

    QStringList topSkus()
    {
        QStringList out;
        for (const TopItem &t : await(api->fetchTopItems()))
            out << t.sku;
        return out;
    }

private slots:
    void initTestCase()
    {
        client = env.client(s.server.baseUrl());
        api = std::make_unique<DashboardApi>(*client);
    }
    // Forgets earlier requests, so lastRequest() can't return one left by the test before.
    void init() { s.server.clearRequests(); }

    // The rows fix the order of the search: "items", then a list named "data" inside "data", then
    // the first member that is a list. A member of the right name but the wrong kind is passed
    // over, as the row with a text for "items" shows.
    void listsAreFoundWhereverTheServerPutsThem_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("skus");
        QTest::newRow("items under data") << R"({"ok":true,"data":{"items":[{"sku":"a"},{"sku":"b"}]}})"
                                          << QStringList{"a", "b"};
        QTest::newRow("items beside ok") << R"({"ok":true,"items":[{"sku":"c"}]})" << QStringList{"c"};
        QTest::newRow("data is the list, non-objects skipped")
            << R"({"data":[{"sku":"d"},7,"x",null,{"sku":"e"}]})" << QStringList{"d", "e"};
        // "rows" stands first in the text and still loses, because the name "data" has precedence
        // over mere position.
        QTest::newRow("nested data list before other lists")
            << R"({"data":{"rows":[{"sku":"x"}],"data":[{"sku":"f"}]}})" << QStringList{"f"};
        // The number is passed over and "rows" wins over "more". That is the order of the text and
        // not of the alphabet, so the parser has to keep the members in the order they were sent.
        QTest::newRow("first list member") << R"({"data":{"n":2,"rows":[{"sku":"g"}],"more":[{"sku":"x"}]}})"
                                           << QStringList{"g"};
        QTest::newRow("items a text") << R"({"data":{"items":"none","rows":[{"sku":"h"}]}})" << QStringList{"h"};
        // A "data" that is present but null ends the search with an empty list. The "items" beside
        // it is not used as a substitute.
        QTest::newRow("data null") << R"({"ok":true,"data":null,"items":[{"sku":"x"}]})" << QStringList{};
        QTest::newRow("data a text") << R"({"data":"abc"})" << QStringList{};
        QTest::newRow("blank body") << "" << QStringList{};
        QTest::newRow("ok missing") << R"({"items":[{"sku":"i"}]})" << QStringList{"i"};
        // Only a real false in "ok" refuses an answer. A zero, like a missing "ok", leaves the
        // list readable.
        QTest::newRow("ok zero is no refusal") << R"({"ok":0,"items":[{"sku":"j"}]})" << QStringList{"j"};
    }
    void listsAreFoundWhereverTheServerPutsThem()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, skus);
        s.set(answer);
        QCOMPARE(topSkus(), skus);
        // The suggestions go through the same answers, which holds both calls to one rule for
        // finding the list.
        QStringList sug;
        for (const SuggestionPreview &p : await(api->fetchSuggestionsPreview()))
            sug << p.sku;
        QCOMPARE(sug, skus);
    }

    void overviewReadsEveryFigure()
    {
        // Mixes numbers, numeric texts and wrong kinds on purpose. For whole figures the number
        // 2.9 is cut to 2 and the text " 12 " gives 12, but the text "12.5" and the value true
        // both give 0. A date sent as a number becomes its digits, and a negative count stays
        // negative.
        s.set(QString::fromUtf8(Json{{"ok", true},
                                     {"data",
                                      {{"as_of_utc", "2025-03-05T10:00:00Z"},
                                       {"wc_sync", {{"last_sync_utc", " 2025-03-05 09:00:00"}, {"age_sec", "60"}, {"ok", "OK "}}},
                                       {"sales",
                                        {{"today_date", "2025-03-05"},
                                         {"today_total", "1234.5"},
                                         {"week_mp", 10},
                                         {"week_vp", "2,5"},
                                         {"week_total", 12.75},
                                         {"week_from", 20250303},
                                         {"week_to", "2025-03-09"},
                                         {"visitors_today_jutro", "7"},
                                         {"visitors_today_poslijepodne", 2.9},
                                         {"visitors_week_jutro", " 12 "},
                                         {"visitors_week_poslijepodne", "12.5"}}},
                                       {"stock",
                                        {{"items_total", 1234},
                                         {"suppliers_total", "56"},
                                         {"need_total_lines", true},
                                         {"need_by_class", {{"A", 1}}},
                                         {"critical_a", -3}}},
                                       {"rollup", nullptr}}}}
                                    .dump()
                                    .c_str()));
        const DashboardOverview o = await(api->fetchOverview());
        QCOMPARE(o.wcSync.lastSyncUtc, std::optional<QString>(" 2025-03-05 09:00:00")); // not trimmed
        QVERIFY(o.wcSync.ok);
        QCOMPARE(o.sales.todayTotal, 1234.5);
        QCOMPARE(o.sales.weekMp, 10.0);
        QCOMPARE(o.sales.weekVp, 0.0); // a decimal comma is no number
        QCOMPARE(o.sales.weekTotal, 12.75);
        QCOMPARE(o.sales.weekFrom, QStringLiteral("20250303"));
        QCOMPARE(o.sales.weekTo, QStringLiteral("2025-03-09"));
        QCOMPARE(o.sales.visitorsTodayJutro, qint64(7));
        QCOMPARE(o.sales.visitorsTodayPoslijepodne, qint64(2));
        QCOMPARE(o.sales.visitorsWeekJutro, qint64(12));
        QCOMPARE(o.sales.visitorsWeekPoslijepodne, qint64(0));
        QCOMPARE(o.stock.itemsTotal, qint64(1234));
        QCOMPARE(o.stock.suppliersTotal, qint64(56));
        QCOMPARE(o.stock.needTotalLines, qint64(0));
        QCOMPARE(o.stock.criticalA, qint64(-3));
        QCOMPARE(s.server.lastRequest().target, "/public/overview.php");
    }

    // Null sections, a null "data" and an empty body are not errors: the overview equals a default
    // one and the series are empty. A section of another wrong kind fails the call instead.
    void emptyAnswersGiveDefaults_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("data null") << R"({"ok":true,"data":null})";
        QTest::newRow("blank body") << "";
        QTest::newRow("sections null") << R"({"wc_sync":null,"sales":null,"stock":null,"rollup":null})";
    }
    void emptyAnswersGiveDefaults()
    {
        QFETCH(QString, answer);
        s.set(answer);
        const DashboardOverview o = await(api->fetchOverview());
        QCOMPARE(o, DashboardOverview{});
        QVERIFY(!o.wcSync.lastSyncUtc);
        QVERIFY(await(api->fetchWeekSeries("2025-03-03", "2025-03-09")).isEmpty());
        QVERIFY(await(api->fetchVisitorsWeekSeries("2025-03-03", "2025-03-09")).isEmpty());
    }

    // The column holds raw JSON, so a text brings its own quotes. Letter case and outer blanks
    // don't matter for a text. For numbers, 2 is true but 0.4 is not, so being different from zero
    // is not enough.
    void syncFlagReadsTrueOneAndOk_data()
    {
        QTest::addColumn<QString>("ok");
        QTest::addColumn<bool>("flag");
        QTest::newRow("OK and a blank") << R"("OK ")" << true;
        QTest::newRow("true text") << R"("True")" << true;
        QTest::newRow("yes") << R"("yes")" << false;
        QTest::newRow("0.4") << "0.4" << false;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("true") << "true" << true;
    }
    void syncFlagReadsTrueOneAndOk()
    {
        QFETCH(QString, ok);
        QFETCH(bool, flag);
        s.set(QStringLiteral(R"({"data":{"wc_sync":{"ok":%1}}})").arg(ok));
        QCOMPARE(await(api->fetchOverview()).wcSync.ok, flag);
    }

    void seriesPointsAndTheirTotals()
    {
        // The total is summed only when it is missing or null: 12.5 + 3 = 15.5 and 1 + 2 = 3. One
        // that is present but unreadable gives 0, not the sum, and "5e1" is taken as 50 although
        // the parts would give 99.5. Entries that are not objects are dropped, which leaves four
        // points.
        s.set(R"({"data":{"points":[{"date":"2025-03-03","mp":"12.5","vp":3},7,"x",
                  {"date":"2025-03-04","mp":1,"vp":2,"total":null},
                  {"date":"2025-03-05","mp":1,"vp":2,"total":"abc"},
                  {"date":"2025-03-06","mp":" 99.5 ","vp":"1.234,50","total":"5e1"}]}})");
        const WeekSalesSeries sales = await(api->fetchWeekSeries("2025-03-03", "2025-03-09"));
        QCOMPARE(sales.size(), 4);
        QCOMPARE(sales[0], (WeekSalesPoint{"2025-03-03", 12.5, 3, 15.5}));
        QCOMPARE(sales[1].total, 3.0);
        QCOMPARE(sales[2].total, 0.0);
        QCOMPARE(sales[3], (WeekSalesPoint{"2025-03-06", 99.5, 0, 50}));
        QCOMPARE(s.server.lastRequest().target, "/public/sales_week_series.php?from=2025-03-03&to=2025-03-09");

        // Visitors are whole numbers and are cut before they are added: 7 and 2.9 give 7 + 2 = 9.
        // In the second point the sent total of 12 wins over 1 + 1.
        s.set(R"({"points":[{"date":"2025-03-03","jutro":"7","poslijepodne":2.9},
                  {"date":"2025-03-04","jutro":1,"poslijepodne":1,"total":"12"}]})");
        const VisitorsWeekSeries visitors = await(api->fetchVisitorsWeekSeries("", ""));
        QCOMPARE(visitors.size(), 2);
        QCOMPARE(visitors[0], (VisitorsWeekPoint{"2025-03-03", 7, 2, 9}));
        QCOMPARE(visitors[1].total, qint64(12));
        // Empty texts are sent as they are.
        QCOMPARE(s.server.lastRequest().target, "/public/visitors_week_series.php?from=&to=");

        // "points" is looked for in one place only.
        s.set(R"({"data":{"rows":[{"date":"2025-03-03"}]}})");
        // Unlike the item lists, a series does not fall back to another list, so "rows" is left
        // unread and the result is empty.
        QVERIFY(await(api->fetchWeekSeries("a", "b")).isEmpty());
    }

    void listRecordsReadLeniently()
    {
        // A numeric sku becomes a text and a null name an empty one. An amount with a decimal
        // comma gives 0 and does not fail the call, while blanks around a plain number are
        // ignored.
        s.set(R"({"items":[{"sku":1234,"naziv":"Kabel","value":"1.234,50"},{"sku":"b","naziv":null,"value":" 99.5 "}]})");
        const QList<TopItem> top = await(api->fetchTopItems());
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0], (TopItem{"1234", "Kabel", 0}));
        QCOMPARE(top[1], (TopItem{"b", "", 99.5}));
        QCOMPARE(s.server.lastRequest().target, "/public/top_items.php?limit=6");

        // The urgent flag is stricter than the synchronisation flag: only a JSON true sets it, and
        // neither 1 nor the text "true" does. The class is passed on as sent, with its small
        // letter or leading blank, so whoever compares it has to allow for that.
        s.set(R"({"items":[{"sku":"a","class_abc":"a","suggested_qty":"4","urgent_flag":1,"priority":"HIGH"},
                  {"sku":"b","class_abc":null,"urgent_flag":"true"},
                  {"sku":"c","class_abc":" B","urgent_flag":true}]})");
        const QList<SuggestionPreview> sug = await(api->fetchSuggestionsPreview());
        QCOMPARE(sug.size(), 3);
        QCOMPARE(sug[0].classAbc, std::optional<QString>("a"));
        QCOMPARE(sug[0].suggestedQty, qint64(4));
        QVERIFY(!sug[0].urgentFlag);
        QVERIFY(!sug[1].classAbc);
        QVERIFY(!sug[1].urgentFlag);
        QCOMPARE(sug[2].classAbc, std::optional<QString>(" B"));
        QVERIFY(sug[2].urgentFlag);
        QCOMPARE(s.server.lastRequest().target, "/public/order_suggestions_preview.php?limit=6");
    }

    // A section or text of the wrong kind fails the whole call; so does a
    // refusal ("ok" false), with the server's own words.
    void wrongShapesAndRefusalsFail_data()
    {
        QTest::addColumn<int>("call"); // 0 overview, 1 suggestions, 2 week series
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error");
        // Nothing else in these tests reads "rollup", "last_error" or "priority", but their kind
        // is still checked. One wrong optional field costs the caller the whole answer, and the
        // message names the field.
        QTest::newRow("rollup a list") << 0 << R"({"data":{"rollup":[]}})"
                                       << QString::fromUtf8("Neispravan odgovor poslužitelja: \"rollup\" nije objekt.");
        QTest::newRow("sales a text") << 0 << R"({"data":{"sales":"x"}})"
                                      << QString::fromUtf8("Neispravan odgovor poslužitelja: \"sales\" nije objekt.");
        QTest::newRow("need_by_class a number") << 0 << R"({"data":{"stock":{"need_by_class":3}}})"
                                                << QString::fromUtf8("Neispravan odgovor poslužitelja: \"need_by_class\" nije objekt.");
        QTest::newRow("last_sync_utc a number") << 0 << R"({"data":{"wc_sync":{"last_sync_utc":5}}})"
                                                << QString::fromUtf8("Neispravan odgovor poslužitelja: \"last_sync_utc\" nije tekst.");
        QTest::newRow("last_error a number") << 0 << R"({"data":{"rollup":{"last_error":1}}})"
                                             << QString::fromUtf8("Neispravan odgovor poslužitelja: \"last_error\" nije tekst.");
        QTest::newRow("class_abc a number") << 1 << R"({"items":[{"sku":"a","class_abc":1}]})"
                                            << QString::fromUtf8("Neispravan odgovor poslužitelja: \"class_abc\" nije tekst.");
        QTest::newRow("priority an object") << 1 << R"({"items":[{"sku":"a","priority":{}}]})"
                                            << QString::fromUtf8("Neispravan odgovor poslužitelja: \"priority\" nije tekst.");
        // The words of a refusal come from "error", with the detail from "extra" joined on by a
        // dot. The next rows show "message" used when there is no "error", and a fixed sentence
        // when the server gives no words at all.
        QTest::newRow("refused with detail")
            << 0 << R"({"ok":false,"error":"Baza nije dostupna","extra":{"detail":"timeout"},"data":null})"
            << QString::fromUtf8("Baza nije dostupna • timeout");
        QTest::newRow("refused with message") << 2 << R"({"ok":false,"message":"Nema podataka"})"
                                              << QStringLiteral("Nema podataka");
        QTest::newRow("refused without words") << 1 << R"({"ok":false,"items":[]})"
                                               << QString::fromUtf8("Poslužitelj je odbio zahtjev.");
    }
    void wrongShapesAndRefusalsFail()
    {
        QFETCH(int, call);
        QFETCH(QString, answer);
        QFETCH(QString, error);
        s.set(answer);
        QString got;
        // The number from the row selects the call, since the three return different types and
        // can't share one column. failureOf() turns each into its error text, which makes them
        // comparable.
        if (call == 0)
            got = failureOf(api->fetchOverview());
        else if (call == 1)
            got = failureOf(api->fetchSuggestionsPreview());
        else
            got = failureOf(api->fetchWeekSeries("2025-03-03", "2025-03-09"));
        QCOMPARE(got, error);
    }

    void httpFailuresReachTheCaller()
    {
        // Lies outside the pattern of the canned handler, which would answer with a good status.
        // It therefore needs a client of its own with another base address.
        s.server.http().Get("/public2/overview.php", [](const httplib::Request &, httplib::Response &res) {
            res.status = 503;
            res.set_content("down", "text/plain");
        });
        // Declared before the API object that uses it, so it is also destroyed after it.
        auto other = env.client(s.server.baseUrl(QStringLiteral("/public2")));
        DashboardApi failing(*other);
        // The status and the body of the answer both end up in the message, so the caller sees the
        // server's own text.
        QCOMPARE(failureOf(failing.fetchOverview()), QStringLiteral("Greška na poslužitelju (HTTP 503): down"));
    }
};

// No widgets are used here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TstDashboardApi)
#include "tst_dashboard_api.moc"
