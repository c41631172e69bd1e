// DailySalesVM against a small daily-sales backend in the in-process server:
// loading, realtime reloads, tabs, dates, the entry form, saving, visitors,
// recipients, the report e-mail and disposal.
#include "core/realtime/cdc_realtime_client.h"
#include "features/daily_sales/utils/daily_report_workbook.h"
#include "utils/hr_format.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <zip.h>

using namespace std::chrono_literals;
using tesmor::yyyyMmDd;

namespace {

// The daily-sales endpoints over in-memory tables.
class FakeBackend
{
public:
    // The handlers registered here capture `this` and run on the server's threads, so the backend
    // must outlive the server and shared tables are touched under `m`. The gates come from the
    // server, which therefore has to exist first.
    explicit FakeBackend(TestServer &server)
        : listGate(server.latch()), dayGate(server.latch()), upsertGate(server.latch()), m_server(server)
    {
        // The success envelope. The handlers copy this lambda because it is a local of the
        // constructor and they run long after the constructor has returned.
        auto ok = [](httplib::Response &res, const Json &data) {
            TestServer::json(res, Json{{"ok", true}, {"data", data}});
        };
        server.get("/public/daily_sales_recipients.php", [this, ok](const httplib::Request &, httplib::Response &res) {
            // `failing` takes `m` itself, and std::mutex is not recursive, so it has to run before
            // the guard below. With the lock already held, the thread would deadlock.
            if (failing("recipients"))
                return TestServer::json(res, Json{{"error", "pao"}}, 500);
            std::lock_guard l(m);
            Json a = Json::array();
            for (const auto &r : recipients)
                a.push_back(r);
            ok(res, a);
        });
        server.post("/public/daily_sales_recipients.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            // A refusal inside the envelope, not a status of 500. The difference reaches the user:
            // this text shows up in the view model's error, while a 500 reads as a general server
            // error with its code.
            if (failing("add_recipient"))
                return TestServer::json(res, Json{{"ok", false}, {"error", "Neispravna adresa"}});
            std::lock_guard l(m);
            recipients.push_back(TestServer::bodyJson(req).value("email", ""));
            ok(res, nullptr);
        });
        server.del("/public/daily_sales_recipients.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard l(m);
            const std::string e = TestServer::bodyJson(req).value("email", "");
            // Removes each equal entry. The POST handler appends without looking for duplicates,
            // so one address can be stored more than once.
            std::erase(recipients, e);
            ok(res, nullptr);
        });
        server.get("/public/daily_sales_visitors.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard l(m);
            // The subscript inserts a zero pair for an unknown date, so a day nobody has counted
            // answers 0 and 0. It also means that this GET writes to the map and needs the lock.
            const auto v = visitors[req.get_param_value("date")];
            ok(res, Json{{"jutro", v.first}, {"poslijepodne", v.second}});
        });
        server.post("/public/daily_sales_visitors.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            if (failing("set_visitors"))
                return TestServer::json(res, Json{{"ok", false}, {"error", "zaključano"}});
            const Json b = TestServer::bodyJson(req);
            std::lock_guard l(m);
            // Both counters are replaced together, and a missing one becomes 0. A caller that
            // changes one part of the day must send the other with it.
            visitors[b.value("date", "")] = {b.value("jutro", 0LL), b.value("poslijepodne", 0LL)};
            ok(res, nullptr);
        });
        server.get("/public/daily_sales_list.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            Json a = Json::array();
            bool hold = false;
            {
                std::lock_guard l(m);
                lastListQuery = req.target;
                // The keys are yyyy-MM-dd, so comparing strings orders them by date. Both ends of
                // the range are included.
                for (const auto &[date, rows] : records)
                    if (date >= req.get_param_value("from") && date <= req.get_param_value("to"))
                        for (const Json &r : rows)
                            a.push_back(r);
                // Counting down under the lock holds exactly the next requests. With `listsToHold`
                // at 1, the first list waits and a second one sent meanwhile passes, which lets a
                // test deliver an older answer after a newer one.
                if (listsToHold > 0) {
                    --listsToHold;
                    hold = true;
                }
            }
            ++listCalls; // counted once the answer's data is taken
            // The wait lies outside the locked block. Waiting with `m` held would block
            // `putRecord` and the other endpoints, and the rows in `a` are already a snapshot that
            // later changes cannot reach.
            if (hold)
                listGate.wait();
            ok(res, a);
        });
        server.get("/public/daily_sales_day.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            // Counted on arrival, before the gate and before the rows are read. A held day answer
            // therefore carries the records as they are once the gate opens, unlike a held list.
            ++dayCalls;
            if (holdDay)
                dayGate.wait();
            std::lock_guard l(m);
            Json a = Json::array();
            for (const Json &r : records[req.get_param_value("date")])
                a.push_back(r);
            ok(res, a);
        });
        server.get("/public/daily_sales_qmr_daily.php", [this, ok](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            ok(res, qmr);
        });
        server.get("/public/wholesale_daily.php", [this, ok](const httplib::Request &, httplib::Response &res) {
            if (failing("wholesale"))
                return TestServer::json(res, Json{{"error", "nema"}}, 500);
            std::lock_guard l(m);
            ok(res, wholesale);
        });
        server.post("/public/daily_sales_upsert.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            // The gate comes before the failure check and before the request is stored, so while a
            // save is held `upserts` does not contain it yet.
            if (holdUpsert)
                upsertGate.wait();
            if (failing("upsert"))
                return TestServer::json(res, Json{{"ok", false}, {"error", "Zapis je zaključan"}});
            const Json b = TestServer::bodyJson(req);
            std::lock_guard l(m);
            // The request is kept for inspection but not written to `records`. A refresh after a
            // save still brings the old record, so a test that expects the saved amounts must look
            // at the view model before reloading.
            upserts.push_back(b);
            ok(res, nullptr);
        });
        server.post("/public/daily_sales_send_report_upload.php",
                    [this, ok](const httplib::Request &req, httplib::Response &res) {
                        std::lock_guard l(m);
                        // The upload is stored before the failure check, so a refused one is
                        // counted in `uploads` too.
                        uploads.push_back({});
                        // Parts are kept by field name. One with a file name is stored as the
                        // name, a newline and the content, which a reader splits at the first
                        // newline.
                        for (const auto &[name, f] : req.files)
                            uploads.back()[name] = f.filename.empty() ? f.content : f.filename + "\n" + f.content;
                        // The lock is already held here, hence the variant that does not take it.
                        if (failingLocked("upload"))
                            return TestServer::json(res, Json{{"ok", false}, {"error", "SMTP"}});
                        ok(res, nullptr);
                    });
        // The change feed: an event stream of whatever the test pushes.
        server.get("/public/realtime_changes.php", [this](const httplib::Request &, httplib::Response &res) {
            ++feedConnections;
            // The library calls this provider again and again for as long as it returns true.
            // Returning false ends the stream.
            res.set_chunked_content_provider("text/event-stream", [this](size_t, httplib::DataSink &sink) {
                // Checked on each round, so a stream left open ends soon after `cleanup` sets the
                // flag instead of running on while the server is taken down.
                if (stopping)
                    return false;
                std::string out;
                {
                    std::lock_guard l(m);
                    // Events are taken out as they are sent, so with two open streams one event
                    // reaches just one of them. The text is collected under the lock and written
                    // after it is released, so a slow socket does not hold up `pushChange`.
                    while (!feed.empty()) {
                        out += feed.front();
                        feed.pop_front();
                    }
                }
                if (!out.empty() && !sink.write(out.data(), out.size()))
                    return false;
                // Keeps the loop from spinning, and a pushed event waits about 20 ms at most for
                // the next round.
                std::this_thread::sleep_for(20ms);
                return sink.is_writable();
            });
        });
    }

    // One first-shift record in which just two amounts vary; the others are 0. record(d, 1234.5,
    // 10) has 1234.5 in mp and 10 in vp, a day's total of 1244.5.
    static Json record(const std::string &date, double rosvikaMp, double webVp = 0, int jutro = 0)
    {
        return Json{{"date", date},      {"shift", "prva"},      {"rosvika_mp", rosvikaMp}, {"rosvika_vp", 0},
                    {"melvira_mp", 0},   {"melvira_vp", 0},      {"web_mp", 0},             {"web_vp", webVp},
                    {"visitors_jutro", jutro}, {"visitors_poslijepodne", 0}, {"saved_at_utc", "2025-01-01T00:00:00Z"}};
    }
    // Replaces whatever the day had with this single record. A test that needs two records on one
    // day appends to `records` itself, under `m`.
    void putRecord(const std::string &date, const Json &r)
    {
        std::lock_guard l(m);
        records[date] = {r};
    }
    // Queues one server-sent event. The empty line at the end closes the event; without it the
    // client would go on waiting for more fields.
    void pushChange(long long id, const std::string &key)
    {
        const Json data{{"id", id}, {"topic", "daily_sales"}, {"key", key}, {"changed_at", 1}};
        std::lock_guard l(m);
        feed.push_back("event: change\ndata: " + data.dump() + "\n\n");
    }
    // A failure stays on until it is turned off with `on` false. The name must match the string a
    // handler asks for; an unknown name has no effect.
    void fail(const std::string &what, bool on = true)
    {
        std::lock_guard l(m);
        if (on)
            failures.insert(what);
        else
            failures.erase(what);
    }

    // Guards the tables, `feed`, `failures`, `lastListQuery` and `listsToHold`. The counters and
    // switches that are read while a request is held are atomics instead.
    std::mutex m;
    std::map<std::string, std::vector<Json>> records;
    std::map<std::string, std::pair<long long, long long>> visitors;
    std::vector<std::string> recipients;
    Json qmr = Json::array();
    Json wholesale = Json::array();
    std::vector<Json> upserts;
    std::vector<std::map<std::string, std::string>> uploads;
    std::deque<std::string> feed;
    // The next `listsToHold` list answers wait for `listGate`; while `holdDay` /
    // `holdUpsert` are set, those answers wait for their gates.
    int listsToHold = 0; // under `m`
    // A gate for each endpoint, so that a test can hold a save while lists and days still answer.
    Latch listGate, dayGate, upsertGate;
    std::string lastListQuery;
    std::atomic<int> listCalls{0}, dayCalls{0}, feedConnections{0};
    std::atomic<bool> holdDay{false}, holdUpsert{false};
    std::atomic<bool> stopping{false};

private:
    // For handlers that do not hold `m` yet; calling it with the lock held would deadlock. Where
    // the lock is held, `failingLocked` is the one to use.
    bool failing(const std::string &what)
    {
        std::lock_guard l(m);
        return failingLocked(what);
    }
    bool failingLocked(const std::string &what) const { return failures.count(what) > 0; }
    std::set<std::string> failures;
    TestServer &m_server;
};

QString today() { return yyyyMmDd(QDate::currentDate()); }
std::string todayS() { return today().toStdString(); }

// Lists the entry names of a zip file and, if `workbookXml` is given, fills it with the content of
// the workbook part. A file that cannot be opened gives an empty list, so callers should first
// check for a name that has to be there.
QStringList zipNames(const QString &path, QByteArray *workbookXml)
{
    QStringList names;
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        const QString n = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        names << n;
        if (n == QLatin1String("xl/workbook.xml") && workbookXml) {
            zip_stat_t st;
            zip_stat_index(z, zip_uint64_t(i), 0, &st);
            zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
            // The buffer must have the uncompressed size before the read, since zip_fread writes
            // straight into it.
            workbookXml->resize(qsizetype(st.size));
            zip_fread(f, workbookXml->data(), st.size);
            zip_fclose(f);
        }
    }
    zip_close(z);
    return names;
}

} // namespace

class TstDailySalesVm : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    // Each of these is built on earlier ones: the backend on the server, the client on the
    // environment, the API on the client.
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<DailySalesApi> api;

    // The view model keeps using `api`, so it has to end before the fixture does; as a local of
    // the test it does. The fixed pause bounds how long awaiting `saveCurrent` takes, because that
    // task includes the pause.
    std::unique_ptr<DailySalesVM> makeVm()
    {
        auto vm = std::make_unique<DailySalesVM>(*api);
        vm->setSaveIdleDelay(300ms);
        return vm;
    }

private slots:
    // Qt Test runs this before each test function and each data row, so no table, failure or gate
    // carries over from one to the next.
    void init()
    {
        server = std::make_unique<TestServer>();
        backend = std::make_unique<FakeBackend>(*server);
        env = std::make_unique<TestEnv>();
        client = env->client(server->baseUrl());
        // Also the limit for a held request: a gate has to be opened within this time, or the
        // client gives up first.
        client->setTimeout(5s);
        api = std::make_unique<DailySalesApi>(*client);
        const QDate t = QDate::currentDate();
        backend->recipients = {"sef@tesmor.hr"};
        // The seeded amounts are chosen so that sums tell their sources apart: today 1234.5 + 10 =
        // 1244.5, with yesterday's 200 it is 1444.5, and the other source gives 120 + 30 = 150.
        // The record says 3 morning visitors but the visitors table says 5, which shows where the
        // counters come from.
        backend->putRecord(todayS(), FakeBackend::record(todayS(), 1234.5, 10, 3));
        backend->putRecord(yyyyMmDd(t.addDays(-1)).toStdString(),
                           FakeBackend::record(yyyyMmDd(t.addDays(-1)).toStdString(), 200));
        backend->visitors[todayS()] = {5, 6};
        backend->qmr = Json::array({Json{{"date", yyyyMmDd(t.addDays(-2)).toStdString()}, {"ukupno", 120}, {"broj_transakcija", 4}}});
        backend->wholesale = Json::array({Json{{"date", todayS()}, {"revenue", 30}, {"count", 1}}});
    }
    void cleanup()
    {
        // Comes first so that an open change stream can end. After that the order follows use: the
        // API before its client, and the server before the backend whose members its handlers
        // touch.
        backend->stopping = true;
        api.reset();
        client.reset();
        server.reset();
        backend.reset();
        env.reset();
    }

    void initialLoad()
    {
        auto vm = makeVm();
        // True from construction on, before any request has been made, so a view shows the loading
        // state at once.
        QVERIFY(vm->loading());
        await(vm->init());
        QVERIFY(!vm->loading());
        QVERIFY(!vm->busy());
        QVERIFY(!vm->error());
        QCOMPARE(vm->recipients(), QStringList{"sef@tesmor.hr"});
        QCOMPARE(vm->visitors(), (Visitors{5, 6}));
        QCOMPARE(vm->records().size(), 2);
        QCOMPARE(vm->qmrByDate().size(), 1);
        QCOMPARE(vm->wholesaleByDate().size(), 1);
        const QDate t = QDate::currentDate();
        // Pins the loaded window: from 800 days ago up to and including today. Other tests rely on
        // it when they pick a day inside or outside.
        QCOMPARE(QString::fromStdString(backend->lastListQuery),
                 QStringLiteral("/public/daily_sales_list.php?from=%1&to=%2").arg(yyyyMmDd(t.addDays(-800)), today()));
        QCOMPARE(vm->form().get(Employee::rosvika, SalesType::maloprodaja), QStringLiteral("1234.50"));
        QCOMPARE(vm->form().get(Employee::web, SalesType::veleprodaja), QStringLiteral("10.00"));
        // An amount of zero is shown as 0.00, not left empty.
        QCOMPARE(vm->form().get(Employee::melvira, SalesType::maloprodaja), QStringLiteral("0.00"));
        QCOMPARE(vm->dailyTotals().day.total, 1244.5);
        // The seeded record belongs to the first shift, so nothing of the 1244.5 may appear here.
        QCOMPARE(vm->dailyTotals().secondShift.total, 0.0);
        QCOMPARE(vm->formTotals().total, 1244.5);
        QVERIFY(vm->availableMonths().contains(tesmor::yyyyMm(t)));
        QCOMPARE(vm->availableYears().first(), t.year());
        QVERIFY(!vm->periodStats().fromLabel.isEmpty());
        QVERIFY(vm->_realtime() != nullptr);
        vm->dispose();
        QVERIFY(vm->_realtime() == nullptr);
    }

    void failedFirstLoadStillEnds()
    {
        backend->fail("recipients");
        auto vm = makeVm();
        // Attached after construction, so it counts just what `init` emits.
        QSignalSpy spy(vm.get(), &SafeChangeNotifier::changed);
        await(vm->init());
        QVERIFY(!vm->loading());
        QVERIFY(!vm->busy());
        QVERIFY(vm->error());
        // Only the beginning is compared, up to the status code; what may follow it is left open.
        QVERIFY2(vm->error()->startsWith(QStringLiteral("Greška pri učitavanju: Greška na poslužitelju (HTTP 500)")), qPrintable(*vm->error()));
        QVERIFY(vm->_realtime() != nullptr); // the feed starts all the same
        // An exact count for the whole failed load including the start of the feed. A notification
        // added to any step on this path changes it.
        QCOMPARE(spy.count(), 2);
    }

    // The wholesale list is optional: when it fails, the rest of the load stands and no error is
    // shown. The first refresh fills the list, so the test can tell that the old entries were
    // dropped and not kept as if they were current.
    void failedWholesaleListIsEmptied()
    {
        auto vm = makeVm();
        await(vm->refresh());
        QCOMPARE(vm->wholesaleByDate().size(), 1);
        backend->fail("wholesale");
        await(vm->refresh());
        QVERIFY(!vm->error());
        QVERIFY(vm->wholesaleByDate().isEmpty());
        QCOMPARE(vm->records().size(), 2);
    }

    void realtimeReloadsAreThrottled()
    {
        auto vm = makeVm(); // the production throttle of 800 ms
        // A clock the test moves by hand. The 799 and 800 ms cases can then be told apart without
        // depending on the speed of the machine.
        std::chrono::steady_clock::time_point clock{};
        vm->setMonotonicClock([&clock] { return clock; });
        await(vm->refresh());
        QSignalSpy done(vm.get(), &DailySalesVM::realtimeReloadFinished);
        const int before = backend->dayCalls;
        auto changeAt = [&](std::chrono::milliseconds t, const QString &topic = QStringLiteral("daily_sales")) {
            // The first change lies 10 s past the clock's zero, so nothing noted during the
            // refresh at zero can throttle it.
            clock = std::chrono::steady_clock::time_point{} + 10s + t;
            vm->_onChange(topic, today() + QStringLiteral("|prva"));
        };
        changeAt(0ms);
        // The reload starts inside `_onChange`, before the event loop runs. That is why the
        // dropped changes below can be checked straight after the call.
        QVERIFY(vm->_reloadInFlight());
        QVERIFY(done.wait(3000));
        QCOMPARE(backend->dayCalls - before, 1);
        changeAt(500ms); // within 800 ms of the last start: dropped
        QVERIFY(!vm->_reloadInFlight());
        changeAt(799ms); // still within
        QVERIFY(!vm->_reloadInFlight());
        // The limit itself counts as passed. The time runs from the last reload that started, at 0
        // ms, and not from the dropped change at 799 ms, so a steady stream of changes cannot put
        // off reloading for good.
        changeAt(800ms); // 800 whole milliseconds later: reloads
        QVERIFY(vm->_reloadInFlight());
        QVERIFY(done.wait(3000));
        QCOMPARE(backend->dayCalls - before, 2);
        // The window now starts at 800 ms: 1300 - 800 = 500, which is below 800.
        changeAt(1300ms); // 500 ms after the second start: dropped
        QVERIFY(!vm->_reloadInFlight());
        // The throttle ran out long ago at this time, so the topic alone is the reason for
        // ignoring the change.
        changeAt(5000ms, QStringLiteral("other_topic"));
        QVERIFY(!vm->_reloadInFlight());
        QCOMPARE(done.count(), 2);
    }

    void lateAnswerOfOlderLoadIsDropped()
    {
        auto vm = makeVm();
        await(vm->refresh());
        const int lists = backend->listCalls;
        {
            std::lock_guard l(backend->m);
            backend->listsToHold = 1;
        }
        auto older = vm->refresh();
        // Waiting for the held request proves that the backend has taken its snapshot. Changing
        // the record earlier could let the older load see the new amount, and the test would prove
        // nothing.
        QTRY_COMPARE(backend->listGate.held(), 1); // its answer is on the way, with today at 1234.50
        QCOMPARE(backend->listCalls.load(), lists + 1);
        backend->putRecord(todayS(), FakeBackend::record(todayS(), 99));
        // The single hold is used up, so this load passes and finishes before the older one.
        await(vm->refresh());
        QCOMPARE(vm->form().get(Employee::rosvika, SalesType::maloprodaja), QStringLiteral("99.00"));
        backend->listGate.open();
        await(std::move(older)); // the older answer arrives last
        // The older answer still carries 1234.50. Applying answers in order of arrival would bring
        // that amount back here.
        QCOMPARE(vm->form().get(Employee::rosvika, SalesType::maloprodaja), QStringLiteral("99.00"));
        QCOMPARE(vm->dailyTotals().day.mp, 99.0);
        QCOMPARE(vm->records().size(), 2);
        // The overtaken load must not leave the busy state hanging, although its data is thrown
        // away.
        QVERIFY(!vm->busy());
        QVERIFY(!vm->error());
    }

    void realtimeReloadsRunOneAtATime()
    {
        auto vm = makeVm();
        vm->setReloadThrottle(50ms);
        await(vm->refresh());
        backend->holdDay = true;
        QSignalSpy done(vm.get(), &DailySalesVM::realtimeReloadFinished);
        const int before = backend->dayCalls;
        // Each reading moves the clock on by a second, far beyond the 50 ms throttle. The second
        // change can then be dropped only because a reload is running.
        vm->setMonotonicClock([t = std::chrono::steady_clock::time_point{}]() mutable { return t += 1s; });
        vm->_onChange(QStringLiteral("daily_sales"), today());
        // The first reload must be waiting at its gate before the second change comes, or it might
        // already have finished.
        QTRY_COMPARE(backend->dayGate.held(), 1);
        vm->_onChange(QStringLiteral("daily_sales"), today()); // a reload is running: dropped, not queued
        backend->dayGate.open();
        QTRY_COMPARE(done.count(), 1);
        // A queued reload would start as this one ends and still be on its way.
        QTRY_VERIFY(allAnswered(*client));
        // The same count as before the wait; a reload started at the end of the first one would
        // have raised it or left `_reloadInFlight` set.
        QCOMPARE(done.count(), 1);
        QCOMPARE(backend->dayCalls - before, 1);
        QVERIFY(!vm->_reloadInFlight());
    }

    void realtimeChangeReplacesTyping()
    {
        auto vm = makeVm();
        await(vm->refresh());
        // Typed but not saved. The reload below replaces it: a change from the server wins over an
        // open draft.
        vm->onChangeDraft(Employee::rosvika, SalesType::maloprodaja, QStringLiteral("99"));
        backend->putRecord(todayS(), FakeBackend::record(todayS(), 555.25, 0, 9));
        backend->visitors[todayS()] = {9, 1};
        QSignalSpy done(vm.get(), &DailySalesVM::realtimeReloadFinished);
        // Comes right after a full refresh and is still not throttled, because the throttle counts
        // from realtime reloads and not from refreshes.
        vm->_onChange(QStringLiteral("daily_sales"), today());
        QVERIFY(done.wait(3000));
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(vm->form().get(Employee::rosvika, SalesType::maloprodaja), QStringLiteral("555.25"));
        QCOMPARE(vm->visitors(), (Visitors{9, 1}));
        QCOMPARE(vm->dailyTotals().day.mp, 555.25);
        // The reloaded day takes the place of the earlier record. Appending it would count the day
        // twice in the period figures.
        QCOMPARE(std::count_if(vm->records().begin(), vm->records().end(),
                               [](const DailySalesRecord &r) { return r.date == today(); }),
                 1);
    }

    void changeFeedEndToEnd()
    {
        auto vm = makeVm();
        await(vm->init());
        QTRY_VERIFY_WITH_TIMEOUT(vm->_realtime()->isConnected(), 5000);
        // The record changes before the event goes out, since the event carries just a key and the
        // reload reads the amounts from the day endpoint.
        backend->putRecord(todayS(), FakeBackend::record(todayS(), 77));
        // Attached before the push, so that a fast reload cannot finish unseen.
        QSignalSpy done(vm.get(), &DailySalesVM::realtimeReloadFinished);
        backend->pushChange(1, todayS() + "|prva");
        QVERIFY(done.wait(5000));
        QCOMPARE(vm->form().get(Employee::rosvika, SalesType::maloprodaja), QStringLiteral("77.00"));
        vm->dispose();
    }

    void staleDataRefreshesOnTabSwitch()
    {
        auto vm = makeVm();
        await(vm->refresh());
        // The baseline for this test; the list counter tells full refreshes from reloads of a
        // single day, which use another endpoint.
        const int lists = backend->listCalls;
        vm->_onChange(QStringLiteral("daily_sales"), QString()); // a key without a date: stale as well
        QVERIFY(vm->_stale());
        // Every reading of the throttle's clock lies a second later: nothing is throttled here.
        vm->setMonotonicClock([t = std::chrono::steady_clock::time_point{}]() mutable { return t += 1s; });
        QSignalSpy cleared(vm.get(), &DailySalesVM::realtimeReloadFinished);
        vm->_onChange(QStringLiteral("daily_sales"), today()); // a reload of the day clears it
        QVERIFY(cleared.wait(3000));
        QVERIFY(!vm->_stale());
        // A change to a day other than the selected one marks the data stale and leaves the
        // selected day as it is.
        vm->_onChange(QStringLiteral("daily_sales"), QStringLiteral("2020-01-01|prva"));
        QVERIFY(vm->_stale());
        vm->setTab(DailySalesTab::dnevno);
        QTRY_COMPARE(backend->listCalls.load(), lists + 1);
        // The counter goes up before the answer is sent, so the test also has to wait for the load
        // to end before it switches again.
        QTRY_VERIFY(!vm->busy());
        // Going back to this tab loads nothing, even with stale data; the total of two further
        // lists below covers both switches.
        vm->setTab(DailySalesTab::unos);
        vm->setTab(DailySalesTab::dnevno); // still stale: a full refresh again
        QTRY_COMPARE(backend->listCalls.load(), lists + 2);
        QTRY_VERIFY(!vm->busy());
        QVERIFY(vm->_stale()); // a refresh does not clear it

        QSignalSpy done(vm.get(), &DailySalesVM::realtimeReloadFinished);
        vm->_onChange(QStringLiteral("daily_sales"), today());
        QVERIFY(done.wait(3000));
        QVERIFY(!vm->_stale());
        vm->setTab(DailySalesTab::unos);
        vm->setReportPeriod(ReportPeriod::month);
        vm->setTab(DailySalesTab::dnevno);
        // A request sent by mistake might not have been counted yet. Once nothing is outstanding,
        // the unchanged count shows that neither the tabs nor the new report period asked the
        // server.
        QTRY_VERIFY(allAnswered(*client));
        QCOMPARE(backend->listCalls.load(), lists + 2);
        vm->setTab(DailySalesTab::dnevno); // the tab already shown: nothing
    }

    void saveStateReturnsToIdle()
    {
        auto vm = makeVm();
        await(vm->refresh());
        { // two records of today on the server side
            std::lock_guard l(backend->m);
            backend->records[todayS()].push_back(FakeBackend::record(todayS(), 1));
        }
        await(vm->refresh());
        // Two records of today and one of yesterday: the load keeps several records of a day as
        // they come.
        QCOMPARE(vm->records().size(), 3);
        // The dot groups thousands and the comma marks decimals, so this is 1234.5.
        vm->onCommitValue(Employee::melvira, SalesType::veleprodaja, QStringLiteral("1.234,5"));
        backend->holdUpsert = true;
        // Long enough that "success" is seen before the pause can have run out.
        vm->setSaveIdleDelay(1s);
        // The task runs up to its first wait inside this call, so the saving state is already
        // visible in the next line.
        auto task = vm->saveCurrent();
        QCOMPARE(vm->saveState(), SaveState::saving);
        QVERIFY(vm->busy());
        QTRY_COMPARE(backend->upsertGate.held(), 1);
        QCOMPARE(vm->saveState(), SaveState::saving);
        backend->upsertGate.open();
        QTRY_COMPARE(vm->saveState(), SaveState::success);
        // Success is published before the task ends, since the pause is part of the task. Code
        // that awaits `saveCurrent` therefore sees idle, not success.
        QVERIFY(!task.isReady()); // the pause before going back to idle runs
        QVERIFY(!vm->busy());
        QCOMPARE(vm->records().size(), 2); // every earlier record of the day replaced by the saved one
        // The saved record is built from the form and placed at the end of the list.
        QCOMPARE(vm->records().last().melvira.vp, 1234.5);
        // Of today's two records the form had taken the one with 1234.5 and not the one with 1, so
        // that amount is what gets saved.
        QCOMPARE(vm->records().last().rosvika.mp, 1234.5);
        // The committed 1234.5 and the loaded 10 together.
        QCOMPARE(vm->dailyTotals().day.vp, 1244.5);
        {
            std::lock_guard l(backend->m);
            QCOMPARE(backend->upserts.size(), size_t(1));
            QCOMPARE(backend->upserts[0]["date"].get<std::string>(), todayS());
            // The save sends the current counters along with the amounts; 6 comes from the
            // visitors table, while the record itself has 0.
            QCOMPARE(backend->upserts[0]["visitors"]["poslijepodne"].get<int>(), 6);
            // The time of saving goes out in UTC with whole seconds and a closing Z, without a
            // fraction or an offset.
            QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                        .match(QString::fromStdString(backend->upserts[0]["saved_at_utc"].get<std::string>()))
                        .hasMatch());
        }
        QTRY_COMPARE(vm->saveState(), SaveState::idle);
        await(std::move(task));
    }

    // Leaving the day would lose what was typed and not saved: a changed
    // amount counts, the same amount written otherwise does not; a save under
    // way holds them; a finished save ends it, a failed one does not.
    void unsavedTakings()
    {
        auto vm = makeVm();
        await(vm->refresh());
        QVERIFY(!vm->hasUnsavedWork());
        // The loaded amount is shown as 1234.50. Comparing texts would report a change here;
        // comparing amounts does not.
        vm->onChangeDraft(Employee::rosvika, SalesType::maloprodaja, QStringLiteral("1234,5"));
        QVERIFY(!vm->hasUnsavedWork());
        vm->onChangeDraft(Employee::rosvika, SalesType::maloprodaja, QStringLiteral("99"));
        QVERIFY(vm->hasUnsavedWork());
        backend->holdUpsert = true;
        QCoro::Task<bool> storing = vm->storeCurrent();
        QTRY_COMPARE(backend->upsertGate.held(), 1);
        // The typed amount has already been handed to the running save, so it does not count as
        // unsaved while that save waits for its answer.
        QVERIFY(!vm->hasUnsavedWork());
        backend->upsertGate.open();
        QVERIFY(await(std::move(storing)));
        QVERIFY(!vm->hasUnsavedWork());

        backend->fail("upsert");
        // Loaded as 10, so 5 is a real change. `holdUpsert` is still set, but the gate was opened
        // above and lets this save through.
        vm->onCommitValue(Employee::web, SalesType::veleprodaja, QStringLiteral("5"));
        QVERIFY(vm->hasUnsavedWork());
        // `storeCurrent` reports through its result whether the save went through; the refused one
        // gives false and the amount counts as unsaved again.
        QVERIFY(!await(vm->storeCurrent()));
        QVERIFY(vm->hasUnsavedWork());
    }

    void failedSave()
    {
        auto vm = makeVm();
        await(vm->refresh());
        backend->fail("upsert");
        const auto before = vm->records();
        await(vm->saveCurrent());
        QCOMPARE(vm->saveState(), SaveState::idle); // the pause has passed inside the awaited task
        QCOMPARE(vm->error().value_or(QString()), QStringLiteral("Greška pri spremanju: Zapis je zaključan"));
        // The list is changed on success and not in advance, so a refused save has nothing to
        // undo.
        QCOMPARE(vm->records(), before);
    }

    void disposedNeverNotifies()
    {
        auto vm = makeVm();
        await(vm->refresh());
        const auto before = vm->records();
        backend->holdUpsert = true;
        QSignalSpy spy(vm.get(), &SafeChangeNotifier::changed);
        auto save = vm->saveCurrent();
        auto load = vm->refresh();
        // A change before the dispose, so that both running tasks and a draft are pending at that
        // point.
        vm->onChangeDraft(Employee::web, SalesType::maloprodaja, QStringLiteral("5"));
        // Taken after the last permitted notification; from here on the count must stand still.
        const int atDispose = spy.count();
        vm->dispose();
        // The save answers after the dispose; both tasks end and whatever
        // they queued is delivered.
        backend->upsertGate.open();
        await(std::move(save));
        await(std::move(load));
        QTRY_VERIFY(allAnswered(*client));
        // Delivers what is still queued. A late notification would otherwise arrive after the
        // check and go unseen.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(spy.count(), atDispose);
        QCOMPARE(vm->records().size(), before.size());
        // The state stays where the dispose found it: the save's answer no longer changes it to
        // success or idle.
        QCOMPARE(vm->saveState(), SaveState::saving);
        // Setters called after the dispose have to stay silent as well, not just the tasks that
        // were under way.
        vm->setReportPeriod(ReportPeriod::all);
        vm->onCommitValue(Employee::web, SalesType::maloprodaja, QStringLiteral("5"));
        QCOMPARE(spy.count(), atDispose);
    }

    void deletedDuringRequestIsHarmless()
    {
        auto vm = makeVm();
        auto load = vm->refresh();
        auto reload = vm->prevDay();
        vm->dispose();
        // The tasks belong to the test and outlive the object they were started on. When they
        // resume they must notice that it is gone before touching a member.
        vm.reset();
        // No answer can arrive before the view model is gone (the event loop
        // has not run): both steps end quietly once their answers come.
        QTRY_VERIFY_WITH_TIMEOUT(load.isReady() && reload.isReady(), 5000);
    }

    void draftAndCommit()
    {
        auto vm = makeVm();
        await(vm->refresh());
        vm->onChangeDraft(Employee::rosvika, SalesType::maloprodaja, QStringLiteral("12.5"));
        // The total follows the draft at once, while the cell keeps the text exactly as typed;
        // reformatting during typing would move the text under the user's cursor.
        QCOMPARE(vm->formTotals().mp, 12.5);
        QCOMPARE(vm->form().get(Employee::rosvika, SalesType::maloprodaja), QStringLiteral("12.5"));
        vm->onCommitValue(Employee::rosvika, SalesType::maloprodaja, QStringLiteral("12.5"));
        // The committed cell keeps the amount the live total showed.
        QCOMPARE(vm->form().get(Employee::rosvika, SalesType::maloprodaja), QStringLiteral("12.50"));
        QCOMPARE(vm->formTotals().mp, 12.5);
        // A text that is no amount stays as typed and refuses the form: a
        // save sends nothing and names the cell.
        vm->onCommitValue(Employee::web, SalesType::veleprodaja, QStringLiteral("abc"));
        QCOMPARE(vm->form().get(Employee::web, SalesType::veleprodaja), QStringLiteral("abc"));
        // The refused text counts as 0 in the sums, so the total is the 12.5 of the other cell.
        QCOMPARE(vm->formTotals().vp, 0.0);
        QCOMPARE(vm->formTotals().total, 12.5);
        const QString refusal = QStringLiteral("Web, veleprodaja: „abc“ nije iznos. Upišite iznos, npr. 1.234,50.");
        QCOMPARE(vm->form().refusal(), std::optional<QString>(refusal));
        // The refusal is found before a request is made, so the result is false although the
        // server would have accepted the save.
        QVERIFY(!await(vm->storeCurrent()));
        QCOMPARE(vm->error(), std::optional<QString>(refusal));
        // Mended, the refusal goes.
        vm->onCommitValue(Employee::web, SalesType::veleprodaja, QStringLiteral("3"));
        QVERIFY(!vm->form().refusal());
        QVERIFY(!vm->error());
    }

    void dayStepsAreCalendarDays_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("steps"); // negative: back
        QTest::addColumn<QDate>("expected");
        // The day of the change has 23 hours. Going back 24 hours from 00:30 on 31 March would
        // land at 23:30 on 29 March and skip a day, so a step has to change the date and not
        // subtract hours.
        QTest::newRow("back over spring change, after midnight")
            << QDateTime(QDate(2025, 3, 31), QTime(0, 30)) << -1 << QDate(2025, 3, 30);
        QTest::newRow("back twice over spring change") << QDateTime(QDate(2025, 3, 31), QTime(0, 30)) << -2
                                                       << QDate(2025, 3, 29);
        QTest::newRow("forward over autumn change, late evening")
            << QDateTime(QDate(2025, 10, 25), QTime(23, 30)) << 1 << QDate(2025, 10, 26);
        QTest::newRow("forward twice over autumn change") << QDateTime(QDate(2025, 10, 25), QTime(23, 30)) << 2
                                                          << QDate(2025, 10, 27);
        // On 30 March 2025 the clock goes from 02:00 to 03:00, so 02:30 does not exist there. The
        // date is what counts; the time it ends up with is not checked.
        QTest::newRow("into the missing hour") << QDateTime(QDate(2025, 3, 29), QTime(2, 30)) << 1
                                               << QDate(2025, 3, 30);
        QTest::newRow("back from midnight over autumn change")
            << QDateTime(QDate(2025, 10, 27), QTime(0, 0)) << -1 << QDate(2025, 10, 26);
        // 2024 is a leap year: the first step reaches 29 February, the second 1 March.
        QTest::newRow("over 29 February") << QDateTime(QDate(2024, 2, 28), QTime(12, 0)) << 2 << QDate(2024, 3, 1);
    }
    void dayStepsAreCalendarDays()
    {
        QFETCH(QDateTime, start);
        QFETCH(int, steps);
        QFETCH(QDate, expected);
        auto vm = makeVm();
        vm->setSelectedDate(start);
        // The steps are awaited one after the other, so the second starts from the date the first
        // has set.
        for (int i = 0; i < std::abs(steps); ++i)
            await(steps > 0 ? vm->nextDay() : vm->prevDay());
        QCOMPARE(vm->selectedDate().date(), expected);
        QCOMPARE(vm->dateKey(), yyyyMmDd(expected));
    }

    void dayOutsideWindowShowsServerRecord()
    {
        auto vm = makeVm();
        await(vm->refresh());
        // 900 days back lies outside the 800 days that a refresh loads, so the day's record has to
        // be fetched by itself.
        const QDate old = QDate::currentDate().addDays(-900);
        const std::string oldKey = yyyyMmDd(old).toStdString();
        backend->putRecord(oldKey, FakeBackend::record(oldKey, 812.4, 0, 4));
        backend->visitors[oldKey] = {4, 2};
        const int days = backend->dayCalls;
        // Stands in for the date dialog. With limits other than 1 January 2020 and a year from
        // today it acts as if dismissed, so a wrong range shows up in the date check below.
        const auto picker = [old](QDate first, QDate initial, QDate last) -> QCoro::Task<std::optional<QDate>> {
            Q_UNUSED(initial);
            if (first != QDate(2020, 1, 1) || last != QDate::currentDate().addDays(365))
                co_return std::nullopt;
            co_return old;
        };
        await(vm->pickDate(picker));
        QCOMPARE(vm->selectedDate(), QDateTime(old, QTime(0, 0)));
        // One day request for one jump outside the window; a second would mean that the day is
        // loaded twice.
        QCOMPARE(backend->dayCalls - days, 1);
        QCOMPARE(vm->form().get(Employee::rosvika, SalesType::maloprodaja), QStringLiteral("812.40"));
        QCOMPARE(vm->visitors(), (Visitors{4, 2}));
        QVERIFY(vm->record().has_value());

        // Inside the window the loaded records serve; no extra request.
        await(vm->nextDay());
        // The step above ended 899 days back, still outside. This moves to yesterday, and the
        // counter is read afterwards so that it covers the step to today alone.
        vm->setSelectedDate(QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)));
        const int inside = backend->dayCalls;
        await(vm->nextDay());
        QCOMPARE(backend->dayCalls.load(), inside);
        QCOMPARE(vm->form().get(Employee::rosvika, SalesType::maloprodaja), QStringLiteral("1234.50"));

        // A dismissed picker changes nothing.
        const QDateTime kept = vm->selectedDate();
        await(vm->pickDate([](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> { co_return std::nullopt; }));
        QCOMPARE(vm->selectedDate(), kept);
    }

    void visitorsAndRecipients()
    {
        auto vm = makeVm();
        await(vm->refresh());
        QSignalSpy spy(vm.get(), &SafeChangeNotifier::changed);
        await(vm->incVisitor(VisitorPart::jutro));
        await(vm->decVisitor(VisitorPart::poslijepodne));
        QCOMPARE(vm->visitors(), (Visitors{6, 5}));
        QCOMPARE(backend->visitors[todayS()], (std::pair<long long, long long>{6, 5}));
        // Two notifications for each of the two counter changes.
        QCOMPARE(spy.count(), 4);

        backend->fail("set_visitors");
        await(vm->incVisitor(VisitorPart::jutro));
        QCOMPARE(vm->visitors(), (Visitors{7, 5})); // the local count stays changed
        QCOMPARE(vm->error().value_or(QString()), QStringLiteral("Greška (posjetitelji): zaključano"));
        backend->fail("set_visitors", false);

        int asked = 0;
        // Makes a dialog with a fixed reply that also checks its texts. A wrong title, question or
        // button label turns a yes into a no, and the reset further down then fails to happen.
        auto answer = [&asked](bool yes) {
            return [&asked, yes](QString title, QString text, QString no, QString ok) -> QCoro::Task<bool> {
                ++asked;
                co_return yes && title == QStringLiteral("Reset") && text == QStringLiteral("Resetirati oba brojača na 0?") &&
                    no == QStringLiteral("Odustani") && ok == QStringLiteral("Resetiraj");
            };
        };
        // The dialog object lives until the end of this statement, which includes the wait. Its
        // coroutine uses the captures, so it must not be kept beyond that.
        await(vm->resetVisitors(answer(false)));
        QCOMPARE(vm->visitors(), (Visitors{7, 5}));
        QVERIFY(vm->error()); // a cancelled reset touches nothing, not even the error
        await(vm->resetVisitors(answer(true)));
        QCOMPARE(asked, 2);
        QCOMPARE(vm->visitors(), (Visitors{0, 0}));
        QVERIFY(!vm->error());
        QCOMPARE(backend->visitors[todayS()], (std::pair<long long, long long>{0, 0}));

        vm->setRecipientText(QStringLiteral("  bez-majmuna "));
        await(vm->addRecipient());
        QCOMPARE(vm->recipients().size(), 1);
        // The blanks around the address are cut off before it is sent and listed.
        vm->setRecipientText(QStringLiteral(" novi@tesmor.hr "));
        await(vm->addRecipient());
        QCOMPARE(vm->recipients(), (QStringList{"sef@tesmor.hr", "novi@tesmor.hr"}));
        QVERIFY(vm->recipientText().isEmpty());
        backend->fail("add_recipient");
        // Passes the local check that stopped the text without an at sign, so the refusal comes
        // from the server. The text stays in the field to be corrected.
        vm->setRecipientText(QStringLiteral("los@x"));
        await(vm->addRecipient());
        QCOMPARE(vm->error().value_or(QString()), QStringLiteral("Greška (email): Neispravna adresa"));
        QCOMPARE(vm->recipientText(), QStringLiteral("los@x"));
        // A later action that succeeds also clears the error left by the failed one.
        await(vm->removeRecipient(QStringLiteral("sef@tesmor.hr")));
        QCOMPARE(vm->recipients(), (QStringList{"novi@tesmor.hr"}));
        QVERIFY(!vm->error());
        QVERIFY(!vm->busy());
    }

    void filtersRecomputeAndCorrect()
    {
        auto vm = makeVm();
        // Neither the month nor the year occurs in the data. The refresh has to replace a choice
        // that is not on offer, or the view would show a filter with nothing behind it.
        vm->setSelectedMonth(QStringLiteral("2099-01"));
        vm->setSelectedYear(2099);
        await(vm->refresh());
        QCOMPARE(vm->selectedMonth(), tesmor::yyyyMm(QDate::currentDate()));
        QCOMPARE(vm->selectedYear(), QDate::currentDate().year());
        QSignalSpy spy(vm.get(), &SafeChangeNotifier::changed);
        vm->setDataSource(DataSource::manual);
        vm->setEmployeeFilter(EmployeeFilter::web);
        vm->setReportPeriod(ReportPeriod::all);
        // One notification for each filter changed, with the figures already recomputed.
        QCOMPARE(spy.count(), 3);
        // Only the web shop's amounts: 10 of today's record.
        QCOMPARE(vm->periodStats().total, 10.0);
        vm->setEmployeeFilter(EmployeeFilter::all);
        // With no employee filter: 1244.5 of today and 200 of yesterday.
        QCOMPARE(vm->periodStats().total, 1444.5);
        // This source adds the wholesale list to its own figures: 120 + 30.
        vm->setDataSource(DataSource::qmr);
        QCOMPARE(vm->periodStats().total, 150.0);
    }

    void reportWorkbookLocalFailureIsNoServerRefusal()
    {
        DailySalesRecord r;
        r.date = QStringLiteral("2025-03-07");
        r.rosvika = {100, 50};
        QTemporaryDir dir;
        const QString good = QDir(dir.path()).filePath(QStringLiteral("ok.part"));
        // The workbook is staged in the given file, read back as bytes and the file removed. PK is
        // how a zip file, and so an XLSX, begins.
        const QByteArray bytes = daily_sales::encodeDailyReportWorkbook(r, good);
        QVERIFY(bytes.startsWith("PK"));
        QVERIFY(!QFileInfo::exists(good)); // the staging file goes

        // The folders in this path do not exist and are not created, so opening the staging file
        // has to fail.
        const QString unwritable = QDir(dir.path()).filePath(QStringLiteral("nema/mape/x.part"));
        try {
            daily_sales::encodeDailyReportWorkbook(r, unwritable);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test as well.
            QFAIL("an unwritable staging file must fail");
        } catch (const DailyReportFileError &e) {
            // Told as what it is, not as the server's "..." answer.
            QCOMPARE(exceptionText(e), QStringLiteral("Ne mogu generirati XLSX datoteku."));
        }
        QVERIFY(!QFileInfo::exists(unwritable));
    }

    void emailReport()
    {
        auto vm = makeVm();
        await(vm->refresh());
        {
            std::lock_guard l(backend->m);
            backend->recipients.clear();
        }
        // The view model sends to the list it has loaded, so emptying the backend's list has no
        // effect before this refresh.
        await(vm->refresh());
        await(vm->sendEmailReport());
        QCOMPARE(vm->error().value_or(QString()), QStringLiteral("Nema email adresa za slanje."));
        // The empty list is noticed before a workbook is sent, so no request reaches the server.
        QVERIFY(backend->uploads.empty());
        QVERIFY(!vm->busy());

        {
            std::lock_guard l(backend->m);
            backend->recipients = {"sef@tesmor.hr"};
        }
        await(vm->refresh());
        vm->onCommitValue(Employee::rosvika, SalesType::maloprodaja, QStringLiteral("1")); // unsaved: not reported
        await(vm->sendEmailReport());
        QVERIFY2(!vm->error(), qPrintable(vm->error().value_or(QString())));
        QCOMPARE(backend->uploads.size(), size_t(1));
        auto up = backend->uploads.front();
        QCOMPARE(up["date"], todayS());
        QCOMPARE(up["attachment_name"], "dnevna_prodaja_" + todayS() + ".xlsx");
        QCOMPARE(up["recipients_json"], std::string(R"(["sef@tesmor.hr"])"));
        const std::string file = up["attachment"];
        // The uploaded file's own name has a further part after the date, while the
        // `attachment_name` checked above is the plain one that the recipient sees.
        QVERIFY(QString::fromStdString(file).startsWith(QStringLiteral("dnevna_prodaja_%1_").arg(today())));
        const QDir privateDir(vm->_tempDirPath());
        QVERIFY(privateDir.exists());
        QVERIFY(!privateDir.absolutePath().isEmpty());
        // The private folder outlives the sending and just the workbook in it is removed.
        QCOMPARE(privateDir.entryList(QDir::Files), QStringList()); // sent and deleted

        // The workbook as the server got it: one sheet, "Dnevna prodaja", the loaded amounts.
        QTemporaryDir dir;
        const QString copy = QDir(dir.path()).filePath(QStringLiteral("r.xlsx"));
        {
            QFile f(copy);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Splits at the first newline, which ends the file name. The zip data after it may
            // contain newlines of its own and must stay whole.
            const std::string content = file.substr(file.find('\n') + 1);
            f.write(content.data(), qint64(content.size()));
        }
        QByteArray workbook;
        const QStringList names = zipNames(copy, &workbook);
        QVERIFY(names.contains(QStringLiteral("xl/worksheets/sheet1.xml")));
        QVERIFY(!names.contains(QStringLiteral("xl/worksheets/sheet2.xml")));
        QVERIFY(workbook.contains("name=\"Dnevna prodaja\""));
        // The blank after the word keeps the enclosing sheets element from being counted.
        QCOMPARE(workbook.count("<sheet "), 1);

        // A day without a record reports the form and the current visitors.
        vm->setSelectedDate(QDateTime(QDate::currentDate().addDays(-5), QTime(0, 0)));
        // From 5 days back to 4 days back, which is inside the loaded window but has no record.
        await(vm->nextDay()); // 4 days back, no record there
        vm->onCommitValue(Employee::web, SalesType::maloprodaja, QStringLiteral("42,5"));
        const DailySalesRecord r = vm->_reportRecord();
        QCOMPARE(r.date, yyyyMmDd(QDate::currentDate().addDays(-4)));
        QCOMPARE(r.web.mp, 42.5);
        // A record from another day left in the form would show up here as an amount other than
        // zero.
        QCOMPARE(r.rosvika.mp, 0.0);

        backend->fail("upload");
        await(vm->sendEmailReport());
        QCOMPARE(vm->error().value_or(QString()), QStringLiteral("Greška pri slanju: SMTP"));
        QVERIFY(!vm->busy());
        // A failed upload leaves its file; it goes with the private folder.
        const QStringList left = privateDir.entryList(QDir::Files);
        QCOMPARE(left.size(), 1);
        QVERIFY(left.first().startsWith(QStringLiteral("dnevna_prodaja_%1_").arg(r.date)));
        QVERIFY(left.first().endsWith(QStringLiteral(".xlsx")));
        // The path is copied out before the view model goes, since the check after it needs the
        // place and not the object.
        const QString folder = privateDir.absolutePath();
        vm.reset();
        QVERIFY(!QDir(folder).exists());
    }
};

int main(int argc, char **argv)
{
    // Set before Qt or the C library works with local time. The day-step rows depend on the clock
    // changes of this zone and would prove little in a zone without them.
    qputenv("TZ", "Europe/Zagreb");
    tzset();
    // The view model, the timers and the signal spies need an event loop; no window is opened, so
    // the core application is enough.
    QCoreApplication app(argc, argv);
    TstDailySalesVm t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_daily_sales_vm.moc"
