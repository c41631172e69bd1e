// DailySalesApi: the envelope rule, the lenient readers and what each call
// sends, over real HTTP to the in-process server.
#include "core/daily_sales/daily_sales_api.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QTest>
#include <map>
#include <mutex>

namespace {
// Checks an API client on two levels. Its readers get small JSON texts directly, partly from
// tables of rows, so that odd types, nulls and missing keys are pinned down one at a time. The
// calls themselves run against a local HTTP server. In the main HTTP test the handlers copy the
// request into one shared Seen object before they answer, and the checks compare that copy with
// the expected target, body or form parts. Seen holds just the latest request, so the checks for a
// call must come before the next call is awaited.
Json parse(const char *text) { return Json::parse(text); }

// What a handler saw: the request as the server parsed it.
struct Seen
{
    // Held while take() writes. The checks read without it once await() has returned: the handler
    // records the request before it fills in the answer, so a finished call means a finished copy.
    std::mutex m;
    std::string method, target, body;
    std::map<std::string, std::string> fields; // multipart text fields
    std::string fileName, fileContent;

    // Replaces the whole previous copy. The second upload below depends on this: it must be seen
    // without attachment_name, which the first upload did send.
    void take(const httplib::Request &req)
    {
        std::lock_guard l(m);
        method = req.method;
        target = req.target;
        body = req.body;
        fields.clear();
        fileName.clear();
        fileContent.clear();
        // A part with a file name is the uploaded file; a part without one is a text field. If a
        // field name were repeated, the last part would win.
        for (const auto &[name, f] : req.files) {
            if (f.filename.empty()) {
                fields[name] = f.content;
            } else {
                fileName = f.filename;
                fileContent = f.content;
            }
        }
    }
};
} // namespace

// The slots share no members, so a new test can be added without regard to the order they run in.
class TstDailySalesApi : public QObject
{
    Q_OBJECT
private slots:
    // QTest pairs this with envelope() by the _data suffix and runs that slot once per row.
    void envelope_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error"); // empty: success
        QTest::newRow("true") << R"({"ok":true})" << QString();
        QTest::newRow("number 1") << R"({"ok":1})" << QString();
        // The text "1" counts as success, while the text "true" in the next row is a failure with
        // the fallback message.
        QTest::newRow("text 1") << R"({"ok":"1"})" << QString();
        QTest::newRow("text true") << R"({"ok":"true"})" << "API error";
        QTest::newRow("number 0") << R"({"ok":0,"error":"Baza nedostupna"})" << "Baza nedostupna";
        QTest::newRow("missing ok") << R"({"data":[]})" << "API error";
        // A null error gives the fallback text; the message key does not take its place.
        QTest::newRow("false, null error") << R"({"ok":false,"error":null,"message":"x"})" << "API error";
        // An error that is a number is turned into its text instead of being dropped.
        QTest::newRow("false, numeric error") << R"({"ok":false,"error":42})" << "42";
    }
    void envelope()
    {
        QFETCH(QString, answer);
        QFETCH(QString, error);
        // Both wrong outcomes are caught: a missing exception stops at QVERIFY2, and an unexpected
        // one is compared with the empty text of a success row.
        try {
            DailySalesApi::_checkEnvelope(Json::parse(answer.toStdString()));
            QVERIFY2(error.isEmpty(), "expected a failure");
        } catch (const DailySalesApiException &e) {
            QCOMPARE(exceptionText(e), error);
        }
    }

    void recordReading_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<double>("rosvikaMp");
        QTest::addColumn<qint64>("jutro");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QString>("savedAt");
        // Amounts may arrive as text, but only with a decimal point. The comma in the next row
        // makes the whole text unreadable, so it gives 0 and not 12.
        QTest::newRow("text amount with point") << R"({"rosvika_mp":"12.5","shift":"druga"})" << 12.5 << qint64(0)
                                                << int(Shift::druga) << QString();
        QTest::newRow("text amount with comma") << R"({"rosvika_mp":"12,5"})" << 0.0 << qint64(0) << int(Shift::prva)
                                                << QString();
        // A JSON number is cut, not rounded: 3.9 becomes 3. The shift is matched by exact case, so
        // "DRUGA" falls back to prva.
        QTest::newRow("real visitors cut") << R"({"visitors_jutro":3.9,"shift":"DRUGA"})" << 0.0 << qint64(3)
                                           << int(Shift::prva) << QString();
        // As text, a count must be a whole number: "3.9" gives 0, although the number 3.9 gives 3.
        QTest::newRow("text real visitors") << R"({"visitors_jutro":"3.9"})" << 0.0 << qint64(0) << int(Shift::prva)
                                            << QString();
        QTest::newRow("text integer visitors") << R"({"visitors_jutro":"17","saved_at_utc":"2025-03-07T08:05:09Z"})"
                                               << 0.0 << qint64(17) << int(Shift::prva)
                                               << QStringLiteral("2025-03-07T08:05:09Z");
        // A JSON true is not taken as 1, and a null gives the same defaults as a missing key.
        QTest::newRow("nulls and booleans") << R"({"rosvika_mp":null,"visitors_jutro":true,"shift":null,"saved_at_utc":null})"
                                            << 0.0 << qint64(0) << int(Shift::prva) << QString();
        // "inf" would parse as a floating-point value, so this row pins that non-finite amounts
        // are turned into 0.
        QTest::newRow("non-finite text") << R"({"rosvika_mp":"inf"})" << 0.0 << qint64(0) << int(Shift::prva)
                                         << QString();
    }
    void recordReading()
    {
        QFETCH(QString, object);
        QFETCH(double, rosvikaMp);
        QFETCH(qint64, jutro);
        QFETCH(int, shift);
        QFETCH(QString, savedAt);
        const DailySalesRecord r = DailySalesRecord::fromJson(Json::parse(object.toStdString()));
        QCOMPARE(r.rosvika.mp, rosvikaMp);
        QCOMPARE(r.visitors.jutro, jutro);
        // The shift passes through the data table as an int, so both sides are compared as ints.
        QCOMPARE(int(r.shift), shift);
        QCOMPARE(r.savedAtUtc, savedAt);
    }

    void listsAndEmptyData()
    {
        // Of the five elements only the two objects survive; 5, null and "x" are skipped without
        // an error. The numeric date 20250308 is kept as its text.
        const Json mixed = parse(R"([{"date":"2025-03-07","web_vp":"4.25"}, 5, null, "x", {"date":20250308}])");
        const auto recs = DailySalesApi::_readRecords(mixed);
        QCOMPARE(recs.size(), 2);
        QCOMPARE(recs.at(0).web.vp, 4.25);
        QCOMPARE(recs.at(1).date, QStringLiteral("20250308"));
        // Anything that is not a list, here an object and then null, reads as an empty list.
        QVERIFY(DailySalesApi::_readRecords(parse(R"({"a":1})")).isEmpty());
        QVERIFY(DailySalesApi::_readRecords(Json()).isEmpty());

        // The two day readers fill the same fields from different keys: ukupno and
        // broj_transakcija here, revenue and count for the wholesale days below.
        const auto qmr = DailySalesApi::_readQmrDays(parse(R"([{"date":"2025-03-07","ukupno":"1500.5","broj_transakcija":42}])"));
        QCOMPARE(qmr.size(), 1);
        QCOMPARE(qmr.first().revenue, 1500.5);
        QCOMPARE(qmr.first().count, qint64(42));
        const auto vp = DailySalesApi::_readWholesaleDays(parse(R"([{"date":"2025-03-07","revenue":99,"count":"3"}])"));
        QCOMPARE(vp.first().revenue, 99.0);
        QCOMPARE(vp.first().count, qint64(3));

        QCOMPARE(DailySalesApi::_readVisitors(Json()), (Visitors{0, 0}));
        // Visitor counts follow the same rule as in records: the text "12" is read as 12 and the
        // number 7.8 is cut to 7.
        QCOMPARE(DailySalesApi::_readVisitors(parse(R"({"jutro":"12","poslijepodne":7.8})")), (Visitors{12, 7}));

        // Even a null answer yields all five counters, set to 0, so callers can use fixed
        // positions.
        const auto none = DailySalesApi::_readClearCounts(Json());
        QCOMPARE(none.size(), size_t(5));
        for (const auto &[k, v] : none)
            QCOMPARE(v, qint64(0));
        // The result order is fixed and does not follow the JSON: qmr_daily_deleted comes first in
        // the text but last in the result. 12.7 is cut to 12, and the unknown key extra adds no
        // entry.
        const auto counts = DailySalesApi::_readClearCounts(
            parse(R"({"qmr_daily_deleted":"4","records_deleted":12.7,"visitors_deleted":"x","extra":1})"));
        QCOMPARE(counts.at(0), (std::pair<QString, qint64>{"records_deleted", 12}));
        QCOMPARE(counts.at(1).second, qint64(0));
        QCOMPARE(counts.at(3).first, QStringLiteral("schedule_runs_deleted"));
        QCOMPARE(counts.at(4), (std::pair<QString, qint64>{"qmr_daily_deleted", 4}));
    }

    void requestsOverHttp()
    {
        // Locals are destroyed in reverse order, so the client goes before the server it talks to.
        TestServer server;
        TestEnv env;
        auto client = env.client(server.baseUrl());
        DailySalesApi api(*client);
        Seen seen;
        // Makes a handler that records the request and wraps the given text as data, so "[]" is
        // sent as {"ok":true,"data":[]}. The inner lambda must own its copy d, because it runs
        // long after this outer call has returned.
        auto answer = [&seen](const char *data) {
            const std::string d = data;
            return [&seen, d](const httplib::Request &req, httplib::Response &res) {
                seen.take(req);
                TestServer::json(res, Json::parse(R"({"ok":true,"data":)" + d + "}"));
            };
        };
        server.get("/public/daily_sales_list.php", answer(R"([{"date":"2025-03-07","rosvika_mp":10}])"));
        server.get("/public/daily_sales_day.php", answer("[]"));
        server.get("/public/daily_sales_qmr_daily.php", answer("[]"));
        server.get("/public/wholesale_daily.php", answer("[]"));
        server.get("/public/daily_sales_visitors.php", answer(R"({"jutro":5,"poslijepodne":6})"));
        // One path can have several handlers, told apart by method: GET reads the visitors and
        // POST stores them. The recipients path adds DELETE.
        server.post("/public/daily_sales_visitors.php", answer("null"));
        server.post("/public/daily_sales_upsert.php", answer("null"));
        server.get("/public/daily_sales_recipients.php", answer(R"(["a@b.hr", 5])"));
        server.post("/public/daily_sales_recipients.php", answer("null"));
        server.del("/public/daily_sales_recipients.php", answer("null"));
        server.post("/public/daily_sales_clear.php", answer(R"({"records_deleted":3})"));
        server.post("/public/daily_sales_send_report_upload.php", answer("null"));

        auto recs = await(api.listDailySales(QStringLiteral("2023-01-01"), QStringLiteral("2025-03-12")));
        QCOMPARE(recs.size(), 1);
        // The target includes the query, so parameter names and their order are part of the check.
        QCOMPARE(seen.target, "/public/daily_sales_list.php?from=2023-01-01&to=2025-03-12");
        await(api.getDailySalesDay(QStringLiteral("2025-03-07")));
        QCOMPARE(seen.target, "/public/daily_sales_day.php?date=2025-03-07");
        // The client passes the range on as given; "a" and "b" would not get through if it checked
        // for dates.
        await(api.listQmrDaily(QStringLiteral("a"), QStringLiteral("b")));
        QCOMPARE(seen.target, "/public/daily_sales_qmr_daily.php?from=a&to=b");
        await(api.listWholesaleDaily(QStringLiteral("a"), QStringLiteral("b")));
        // include_excluded=0 is added by the client; the caller does not pass it.
        QCOMPARE(seen.target, "/public/wholesale_daily.php?from=a&to=b&include_excluded=0");
        QCOMPARE(await(api.getVisitors(QStringLiteral("2025-03-07"))), (Visitors{5, 6}));
        QCOMPARE(seen.target, "/public/daily_sales_visitors.php?date=2025-03-07");

        await(api.setVisitors(QStringLiteral("2025-03-07"), Visitors{3, 4}));
        QCOMPARE(seen.body, R"({"date":"2025-03-07","jutro":3,"poslijepodne":4})");

        DailySalesRecord r;
        r.date = QStringLiteral("2025-03-07");
        r.shift = Shift::druga;
        r.rosvika = {12, 0.5};
        r.melvira = {0, 0};
        r.web = {3.25, 1};
        r.visitors = {7, 8};
        r.savedAtUtc = QStringLiteral("2025-03-07T08:05:09Z");
        await(api.upsertDailySales(r));
        QCOMPARE(seen.method, "POST");
        // Compared as text, so key order and number form count: the amount 12 is sent as 12.0,
        // while the count 7 stays an integer. Writing nests the amounts under maloprodaja and
        // veleprodaja, whereas reading takes flat keys such as rosvika_mp.
        QCOMPARE(seen.body,
                 R"({"date":"2025-03-07","shift":"druga","rosvika":{"maloprodaja":12.0,"veleprodaja":0.5},)"
                 R"("melvira":{"maloprodaja":0.0,"veleprodaja":0.0},"web":{"maloprodaja":3.25,"veleprodaja":1.0},)"
                 R"("visitors":{"jutro":7,"poslijepodne":8},"saved_at_utc":"2025-03-07T08:05:09Z"})");

        // The number 5 in the list is not skipped but becomes the text "5".
        QCOMPARE(await(api.getEmailRecipients()), (QStringList{"a@b.hr", "5"}));
        await(api.addEmailRecipient(QStringLiteral("novi@tesmor.hr")));
        QCOMPARE(seen.method, "POST");
        QCOMPARE(seen.body, R"({"email":"novi@tesmor.hr"})");
        await(api.removeEmailRecipient(QStringLiteral("stari@tesmor.hr")));
        // The address to remove travels in a JSON body, not in the query.
        QCOMPARE(seen.method, "DELETE");
        QCOMPARE(seen.body, R"({"email":"stari@tesmor.hr"})");

        const auto counts = await(api.clearDailySalesData(true));
        QCOMPARE(seen.body, R"({"include_qmr":true})");
        // Holds because records_deleted has the first position in the fixed order of counters.
        QCOMPARE(counts.front().second, qint64(3));

        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("izvjestaj.xlsx"));
        {
            // The inner scope closes the file, which flushes the bytes to disk before the upload
            // reads them.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("PK-bytes");
        }
        await(api.sendDailySalesEmailWithAttachment(file, QStringLiteral("  dnevna.xlsx "), QStringLiteral("2025-03-07"),
                                                    {QStringLiteral("a@b.hr"), QStringLiteral("č@d.hr")}));
        QCOMPARE(seen.fields.size(), size_t(3));
        QCOMPARE(seen.fields["date"], "2025-03-07");
        QCOMPARE(seen.fields["recipients_json"], std::string(R"(["a@b.hr","č@d.hr"])"));
        QCOMPARE(seen.fields["attachment_name"], "dnevna.xlsx");
        QCOMPARE(seen.fileName, "izvjestaj.xlsx");
        QCOMPARE(seen.fileContent, "PK-bytes");

        // The no-break space counts as blank too. An empty recipient list is still sent, as "[]",
        // which leaves two fields.
        await(api.sendDailySalesEmailWithAttachment(file, QStringLiteral(" \u00A0 "), QStringLiteral("2025-03-07"), {}));
        QCOMPARE(seen.fields.size(), size_t(2)); // a blank name is not sent
        QVERIFY(!seen.fields.count("attachment_name"));
        QCOMPARE(seen.fields["recipients_json"], "[]");
    }

    // Shows that the envelope rule also applies to a real call: the server's error text must come
    // out as the failure of the awaited result.
    void refusedAnswerRaisesEnvelopeError()
    {
        TestServer server;
        TestEnv env;
        auto client = env.client(server.baseUrl());
        DailySalesApi api(*client);
        server.get("/public/daily_sales_visitors.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json::parse(R"({"ok":false,"error":"Neispravan datum"})"));
        });
        QCOMPARE(failureOf(api.getVisitors(QStringLiteral("x"))), QStringLiteral("Neispravan datum"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include that follows
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstDailySalesApi)
#include "tst_daily_sales_api.moc"
