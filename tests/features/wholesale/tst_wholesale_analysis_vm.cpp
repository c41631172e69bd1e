// The wholesale analysis state over real HTTP: the cache and its
// fingerprint, how an entry is applied, the debounced search, the period,
// paging and sorting, overlapping loads and the export.
#include "features/wholesale/data/wholesale_api.h"
#include "features/wholesale/vm/wholesale_analysis_vm.h"
#include "support/private_home.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"
#include "support/wholesale_fixtures.h"
#include "support/xlsx_test_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <mutex>

namespace {

// Busy as while a details dialog loads and is open; awaiting the task ends it.
QCoro::Task<std::optional<QString>> holdDetailsOpen(WholesaleAnalysisVM &vm)
{
    // The dialog callback returns at once, so the busy state lasts only until the details request
    // ends. The call has already run up to its first wait when it returns, which lets a caller
    // check busy() straight away. Keep the returned task and await it, or the view model stays
    // busy for the steps that follow.
    return vm.openDocDetails(WholesaleDoc{}, [](WholesaleDoc, WholesaleDocDetails) -> QCoro::Task<void> { co_return; });
}

// Fixed clock for every view model made here. Several expected values derive from it: the
// to=2025-03-14 in the cache key, last week as 3 to 9 March, the picker's last day in 2026 and the
// 20250314_1030 in the export's file name. Moving it means changing all of those.
const QDateTime kNow(QDate(2025, 3, 14), QTime(10, 30)); // a Friday

// Answers every wholesale endpoint; the documents page echoes the page asked.
struct Backend
{
    // Declared before slowGate, whose initialiser calls server.latch(); members are initialised in
    // declaration order.
    TestServer server;
    // Held by the handlers that touch fingerprint, metaStatus, uploadedLines or period, because
    // httplib runs handlers away from the test's thread. The documents handler does not take it:
    // waiting at slowGate with the lock held would also block the meta answer.
    std::mutex m;
    std::string fingerprint = "fp1";
    // Any value but 200 makes the fingerprint request answer an error with that status.
    int metaStatus = 200;
    // The default 0 holds nothing back, since the page numbers asked start at 1.
    std::atomic<int> slowPage{0}; // this documents page answers once `slowGate` opens
    Latch slowGate = server.latch();
    std::atomic<int> docsFail{0};
    // Sum of the records over all chunks of an upload, so it does not depend on how the lines were
    // split.
    int uploadedLines = 0;
    // Sent back as the stats of a finished import. An empty object stands for a server that
    // reports no period.
    Json period = Json{{"period_from", "2025-02-03"}, {"period_to", "2025-02-07"}};

    Backend()
    {
        // Wraps the data in the envelope that the endpoints share. The handlers capture it by copy
        // because it is a local of this constructor and they run long after it has returned.
        auto ok = [](httplib::Response &res, Json data) { TestServer::json(res, Json{{"ok", true}, {"data", data}}); };
        server.get("/public/wholesale_meta.php", [this, ok](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            if (metaStatus != 200)
                return TestServer::json(res, Json{{"error", "down"}}, metaStatus);
            ok(res, Json{{"fingerprint", fingerprint}});
        });
        // The total of 12 tells the server's figures apart from the 0 of a fresh view model and
        // from the 99 that one test plants in the cache.
        server.get("/public/wholesale_stats.php", [ok](const httplib::Request &, httplib::Response &res) {
            ok(res, Json{{"stats", {{"totalQuantity", 12}, {"dateFrom", "2025-01-02"}, {"dateTo", "2025-03-13"}}}});
        });
        server.get("/public/wholesale_daily.php", [ok](const httplib::Request &, httplib::Response &res) {
            ok(res, Json::array({Json{{"date", "2025-03-13"}, {"revenue", 10.5}}}));
        });
        // The metric asked for comes back in the row, so a test can read from the list itself
        // which measure the request named.
        server.get("/public/wholesale_top.php", [ok](const httplib::Request &req, httplib::Response &res) {
            ok(res, Json::array({Json{{"sku", "A1"}, {"metric", req.get_param_value("metric")}}}));
        });
        server.get("/public/wholesale_docs.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            // std::stoi throws on a missing or non-numeric page, so a documents request must
            // always carry a number.
            const int page = std::stoi(req.get_param_value("page"));
            // Holds every request for this page, not just the first: a search during the first
            // load also asks page 1 and waits here too. The failure flag is read after the wait,
            // so it can still be changed while a request is held.
            if (page == slowPage)
                slowGate.wait();
            if (docsFail)
                return TestServer::json(res, Json{{"error", "x"}}, 500);
            // The total is the same for every page. With 37 documents and 10 to a page the last
            // page is 4, which makes page 9 a request beyond the end.
            ok(res, Json{{"items", Json::array({Json{{"docNoLabel", "VP-" + std::to_string(page)}}})},
                         {"page", page},
                         {"total", 37}});
        });
        // The query becomes part of the customer code: no search gives K, a search for kabel gives
        // Kkabel. That shows which request the customers on screen came from.
        server.get("/public/wholesale_customers.php", [ok](const httplib::Request &req, httplib::Response &res) {
            ok(res, Json{{"items", Json::array({Json{{"customerCode", "K" + req.get_param_value("q")}}})},
                         {"overview", {{"docsCount", 5}}},
                         {"share", {{"netWholesaleSharePct", 12.5}}}});
        });
        server.get("/public/wholesale_import_list.php", [ok](const httplib::Request &, httplib::Response &res) {
            ok(res, Json{{"items", Json::array({Json{{"id", 3}}})}});
        });
        // The import protocol: every chunk is kept, the finalize reports `period`.
        server.post("/public/wholesale_import_start.php", [ok](const httplib::Request &, httplib::Response &res) {
            ok(res, Json{{"import_id", 9}});
        });
        server.post("/public/wholesale_upsert_lines.php", [this, ok](const httplib::Request &req, httplib::Response &res) {
            const Json body = TestServer::bodyJson(req);
            std::lock_guard l(m);
            uploadedLines += int(body["records"].size());
            ok(res, Json{{"inserted", body["records"].size()}});
        });
        // Reads period at the time of the request, so a test can change it between two imports.
        server.get("/public/wholesale_import_finalize.php", [this, ok](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            ok(res, Json{{"stats", period}});
        });
        // Source of the export's lines. The query prazno gives an empty list; anything else gives
        // one line whose revenue of 50 over a quantity of 4 is the 12.5 expected in the exported
        // Neto CIJ column.
        server.get("/public/wholesale_list.php", [ok](const httplib::Request &req, httplib::Response &res) {
            Json items = Json::array();
            if (req.get_param_value("q") != "prazno")
                items.push_back(Json{{"date", "2025-03-05"}, {"docNoLabel", "VP-9"}, {"sku", "A1"},
                                     {"productName", "Kabel"}, {"quantity", 4}, {"revenue", 50}, {"profitAmount", 8}});
            ok(res, Json{{"items", items}, {"total", items.size()}});
        });
    }
    // The paths asked since the last clear, in order.
    QStringList paths() const
    {
        // Built anew from the server's record at each call. The path carries no query string, so a
        // test that checks parameters reads the request's target instead.
        QStringList out;
        for (const auto &r : server.requests())
            out << QString::fromStdString(r.path).remove(QStringLiteral("/public/"));
        return out;
    }
    int count(const char *path) const { return int(paths().count(QString::fromLatin1(path))); }
};

} // namespace

// Each test gets a fresh server, client and API from init() and builds its view models with
// makeVm(). View models made within one test share the cache directory, so a second one finds what
// the first has saved. Requests are real, hence await() for tasks the test holds and QTRY_ checks
// for work started by the timer.
class TstWholesaleAnalysisVM : public QObject
{
    Q_OBJECT
    std::unique_ptr<Backend> backend;
    // Supplies both the preferences handed to the view model and the client that talks to the
    // backend.
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<WholesaleApi> api;
    // Lives as long as the test object. init() deletes the cache folder inside it, so entries pass
    // between view models of one test but not from one test to the next.
    QTemporaryDir cacheDir;
    // Not owned: it points into the view model made last and dangles once that one is destroyed. A
    // second makeVm() call redirects it to the newer timer.
    ManualOneShotTimer *timer = nullptr;

    std::unique_ptr<WholesaleAnalysisVM> makeVm()
    {
        // The raw pointer has to be taken before the move below, which hands the timer to the view
        // model.
        auto t = std::make_unique<ManualOneShotTimer>();
        timer = t.get();
        return std::make_unique<WholesaleAnalysisVM>(*api, SalesCacheManager(cacheDir.filePath("cache")),
                                                     std::move(t), [] { return kNow; }, env->prefs.get());
    }

    // An import's dialogs and snack bars, as text.
    struct Shown
    {
        // One entry per message, prefixed with its kind, so a single list comparison checks the
        // texts, their order and that nothing else was said.
        QStringList said;
        // Runs of the same text are stored once, because the view model can signal several changes
        // while the overlay's text stays the same.
        QStringList busyTexts;
    };
    // Connects the import flow's dialogs and the view model's change signal to the record. Both
    // capture it by reference, so it must be alive whenever an import runs. Call this before
    // starting the import, or its first texts are missed.
    static void listen(WholesaleAnalysisVM &vm, Shown &shown)
    {
        imports::ImportUi ui;
        ui.snack = [&shown](QString text, bool isError, int) {
            shown.said << (isError ? QStringLiteral("error: ") : QStringLiteral("ok: ")) + text;
        };
        // Finishes at once, as if the user had closed the dialog immediately, so the flow never
        // waits for input.
        ui.info = [&shown](QString title, QString message, imports::ImportUi::Kind) -> QCoro::Task<void> {
            shown.said << QStringLiteral("info: ") + title + QStringLiteral(" | ") + message;
            co_return;
        };
        // Records the question and always declines. A flow that asks first therefore stops here
        // and uploads nothing.
        ui.confirm = [&shown](QString title, QString message, QString label, imports::ImportUi::Yes) -> QCoro::Task<bool> {
            shown.said << QStringLiteral("confirm: ") + title + QStringLiteral(" | ") + message +
                              QStringLiteral(" | ") + label;
            co_return false;
        };
        vm.importFlow().setUi(ui);
        QObject::connect(&vm, &SafeChangeNotifier::changed, &vm, [&vm, &shown] {
            // The text is sampled when a change is signalled, and only during an upload. A text
            // set without a signal would not show up here.
            if (vm.uploading() && (shown.busyTexts.isEmpty() || shown.busyTexts.back() != vm.busyText()))
                shown.busyTexts << vm.busyText();
        });
    }
    static QByteArray deliveryNotes(int lines) { return fixtures::deliveryNotesCsv(lines); }
    static QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        // A short write counts as a failure too. qFatal ends the run, since checks against a
        // broken fixture would say nothing about the import.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture");
        return f.fileName();
    }

private slots:
    // Qt Test calls this before every test function and again before every data row, so rows do
    // not see each other's requests, settings or cache. The backend comes first because the client
    // needs its address, and the API is built on the client.
    void init()
    {
        backend = std::make_unique<Backend>();
        env = std::make_unique<TestEnv>();
        client = env->client(backend->server.baseUrl());
        api = std::make_unique<WholesaleApi>(*client);
        QDir(cacheDir.filePath("cache")).removeRecursively();
    }
    // The client goes first, so the server does not wait for its open connections.
    void cleanup()
    {
        // The API refers to the client and so must go before it.
        api.reset();
        client.reset();
        backend.reset();
    }

    void customerDetailsHoldTheLoadingState_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shownName"); // empty: no dialog

        QTest::newRow("the server's summary") << 200 << "Elektro d.o.o.";
        // The 204 is only a label for this row. The handler sends that status nowhere; it merely
        // leaves out the summary, and the dialog must then fall back on the row that was clicked.
        QTest::newRow("no summary: the row's own") << 204 << "Elektro";
        QTest::newRow("failed") << 500 << "";
    }
    // The details load and their dialog keep the loading state, so nothing
    // behind starts another request; a failure comes back for the snack and
    // leaves the screen's error alone.
    void customerDetailsHoldTheLoadingState()
    {
        QFETCH(int, status);
        QFETCH(QString, shownName);
        // This endpoint is not among the backend's own, so it is added here, before the view model
        // sends its first request.
        backend->server.get("/public/wholesale_customer_details.php", [status](const httplib::Request &,
                                                                               httplib::Response &res) {
            if (status == 500)
                return TestServer::json(res, Json{{"error", "x"}}, 500);
            Json data = Json{{"monthly", Json::array()}};
            if (status == 200)
                data["summary"] = Json{{"customerCode", "K1"}, {"customerName", "Elektro d.o.o."}};
            TestServer::json(res, Json{{"ok", true}, {"data", data}});
        });
        auto vm = makeVm();
        WholesaleCustomerStat row;
        row.customerCode = QStringLiteral("K1");
        row.customerName = QStringLiteral("Elektro");
        // Stays empty when the dialog callback is never called, which is what the failed row
        // expects.
        QString shown;
        bool busyWhileShown = false;
        // Not awaited yet: the call runs up to its first wait and returns, leaving the test free
        // to look at the state while the request is under way.
        QCoro::Task<std::optional<QString>> opening =
            vm->openCustomerDetails(row, [&](WholesaleCustomerStat summary, WholesaleCustomerDetails) -> QCoro::Task<void> {
                shown = summary.customerName;
                busyWhileShown = vm->busy();
                co_return;
            });
        QVERIFY(vm->loading());
        // Busy: a second one starts nothing.
        QCOMPARE(await(vm->openDocDetails(WholesaleDoc{}, {})), std::optional<QString>());
        const std::optional<QString> failure = await(std::move(opening));
        QVERIFY(!vm->loading());
        QCOMPARE(shown, shownName);
        // The dialog must see the view model busy. On failure there is no dialog, the flag keeps
        // its initial false, and the comparison still holds.
        QCOMPARE(busyWhileShown, !shownName.isEmpty());
        // Exactly one of the two happens: either the dialog was shown or a failure text came back.
        QCOMPARE(failure.has_value(), shownName.isEmpty());
        if (failure)
            QVERIFY2(failure->startsWith(QStringLiteral("Greška kod učitavanja detalja kupca: ")), qPrintable(*failure));
        QVERIFY(!vm->error());
        // Proves that the second call, made while the first was running, was dropped and not
        // merely delayed.
        QCOMPARE(backend->count("wholesale_doc_details.php"), 0);
    }

    void startsWithThisYearAndEmptyPanels()
    {
        // No request is needed for these values; they are set when the view model is constructed.
        auto vm = makeVm();
        QCOMPARE(vm->range().start, QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        QCOMPARE(vm->range().end, kNow);
        QCOMPARE(vm->rangeFilter(), ActiveRangeFilter::thisYear);
        QVERIFY(!vm->docsPage());
        // The key names everything that shapes the content: period, search, page, sort, view and
        // metric. The period enters as days, so the 10:30 of the clock is lost and view models
        // opened at different times of one day share an entry. Changing the format orphans the
        // entries already saved.
        QCOMPARE(vm->cacheKey(vm->fromText(), vm->toText()),
                 QStringLiteral("wholesale|v1|from=2025-01-01|to=2025-03-14|q=|page=1|ps=10|sortBy=date"
                                "|sortDir=desc|viewMode=SalesViewMode.qty|topMetric=FinanceMetric.revenue"));
    }

    void aFullLoadFillsEverythingAndIsCached()
    {
        auto vm = makeVm();
        await(vm->start());
        QVERIFY(!vm->loading()); // the first load shows no loading state
        QCOMPARE(vm->stats().totalQuantity, 12.0);
        QCOMPARE(vm->daily().size(), size_t(1));
        // The view starts in quantity mode, so the first top list is asked by quantity.
        QCOMPARE(vm->top().front().metric, QStringLiteral("quantity"));
        QCOMPARE(vm->docsPage()->total, 37);
        QCOMPARE(vm->customers().front().customerCode, QStringLiteral("K"));
        QCOMPARE(vm->customerOverview().docsCount, 5);
        QCOMPARE(vm->wholesaleShare().netWholesaleSharePct, 12.5);
        QCOMPARE(vm->imports().front().id, 3);
        QCOMPARE(backend->paths().size(), 7); // meta and the six

        // Same fingerprint: the entry is shown, only the fingerprint is asked.
        backend->server.clearRequests();
        // It has the same clock and defaults, hence the same cache key, and reads the entry the
        // first one saved.
        auto second = makeVm();
        await(second->start());
        QCOMPARE(backend->paths(), QStringList{"wholesale_meta.php"});
        QCOMPARE(second->docsPage()->items.front().docNoLabel, QStringLiteral("VP-1"));
        QCOMPARE(second->customerOverview().docsCount, 5);
        QCOMPARE(second->wholesaleShare().netWholesaleSharePct, 12.5);
        // These values can only come from the entry, because no endpoint but the fingerprint was
        // asked.
        QCOMPARE(second->stats().dateTo, QStringLiteral("2025-03-13"));

        // A new fingerprint: everything again.
        backend->server.clearRequests();
        backend->fingerprint = "fp2";
        // The temporary view model lives until the end of the full expression, so it outlasts the
        // awaited load.
        await(makeVm()->start());
        QCOMPARE(backend->paths().size(), 7);
    }

    void anEmptyFingerprintMatchesToo()
    {
        backend->fingerprint = "";
        // This run only fills the cache; the next view model is the one under test.
        await(makeVm()->start());
        backend->server.clearRequests();
        await(makeVm()->start());
        QCOMPARE(backend->paths(), QStringList{"wholesale_meta.php"});
    }

    void anEntrySavedWithoutAFingerprintIsReplaced()
    {
        backend->metaStatus = 500;
        auto vm = makeVm();
        await(vm->start());
        QVERIFY(!vm->error()); // a failed fingerprint read is no error
        const auto saved = await(vm->cache().load(vm->cacheKey(vm->fromText(), vm->toText())));
        // The member must be present and null: at() throws on a missing key. The null is what sets
        // an unknown fingerprint apart from one the server really gave.
        QVERIFY(saved && saved->at("serverFingerprint").is_null());
        backend->metaStatus = 200;
        backend->server.clearRequests();
        // A null never counts as a match, so the entry is not shown and all seven requests go out,
        // just as with no entry.
        await(makeVm()->start());
        QCOMPARE(backend->paths().size(), 7);
        // The first view model's cache reads the entry the second one wrote, since both use the
        // same directory and key.
        const auto replaced = await(vm->cache().load(vm->cacheKey(vm->fromText(), vm->toText())));
        QCOMPARE(replaced->at("serverFingerprint"), Json("fp1"));
    }

    void aFailedLoadAppliesNothingAndShowsItsError()
    {
        // Only the documents request fails; the other endpoints answer normally, so a partial
        // result would be visible in the checks below.
        backend->docsFail = 1;
        auto vm = makeVm();
        await(vm->refreshAllWithCache(true));
        QVERIFY(vm->error() && vm->error()->contains("500"));
        QVERIFY(!vm->loading());
        QCOMPARE(vm->stats().totalQuantity, 0.0); // the stats that did arrive are not applied
        QVERIFY(vm->customers().empty());
        // Nothing is saved either, so a later start cannot show half a load from the cache.
        QVERIFY(!await(vm->cache().load(vm->cacheKey(vm->fromText(), vm->toText()))));
    }

    // An entry is applied member by member; a member of the wrong type stops it there.
    void applyingAnEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<int>("daily");
        // An empty text here means that no documents page was applied at all.
        QTest::addColumn<QString>("doc");
        QTest::addColumn<int>("overviewDocs");
        // Shared start of several entries. Its 7 shows that the statistics were applied before the
        // entry went wrong further on.
        const QString stats = R"("stats":{"totalQuantity":7})";
        QTest::newRow("paged when no pagedDocs")
            << "{" + stats + R"(,"paged":{"items":[{"docNoLabel":"P-1"}],"total":1},"customerOverview":{"docsCount":2}})"
            << 7.0 << 0 << "P-1" << 2;
        QTest::newRow("pagedDocs wins") << R"({"pagedDocs":{"items":[{"docNoLabel":"D-1"}]},"paged":{"items":[{"docNoLabel":"P-1"}]}})"
                                        << 0.0 << 0 << "D-1" << 0;
        // The order of application is statistics, daily, documents, then the overview. The text in
        // daily stops it after the statistics: 7 stays, while the valid documents and overview
        // behind it are not reached.
        QTest::newRow("text for daily keeps stats")
            << "{" + stats + R"(,"daily":"x","pagedDocs":{"items":[{"docNoLabel":"D-1"}]},"customerOverview":{"docsCount":2}})"
            << 7.0 << 0 << "" << 0;
        // The number 4 inside the daily list is skipped without stopping anything, so one day
        // remains. The text for the documents is what ends the application, and the overview keeps
        // its 0.
        QTest::newRow("text for pagedDocs keeps lists")
            << "{" + stats + R"(,"daily":[{"date":"2025-03-01"},4],"pagedDocs":"x","customerOverview":{"docsCount":2}})"
            << 7.0 << 1 << "" << 0;
        // Statistics come first, so a null there leaves the valid daily list behind it unapplied.
        QTest::newRow("stats null stops at once") << R"({"stats":null,"daily":[{"date":"2025-03-01"}]})" << 0.0 << 0
                                                  << "" << 0;
    }
    void applyingAnEntry()
    {
        QFETCH(QString, entry);
        QFETCH(double, quantity);
        QFETCH(int, daily);
        QFETCH(QString, doc);
        QFETCH(int, overviewDocs);
        auto vm = makeVm();
        // Called directly, without server or cache file, so the entry's shape is the only thing
        // that varies.
        vm->_applyEntry(WholesaleCacheEntry::fromJson(Json::parse(entry.toStdString())));
        QCOMPARE(vm->stats().totalQuantity, quantity);
        QCOMPARE(int(vm->daily().size()), daily);
        QCOMPARE(vm->docsPage() ? vm->docsPage()->items.front().docNoLabel : QString(), doc);
        QCOMPARE(vm->customerOverview().docsCount, overviewDocs);
    }

    void searchIsDebouncedAndReloadsDocumentsAndCustomers()
    {
        auto vm = makeVm();
        // Every change restarts the 350 ms wait. The three texts come at 0, 100 and 200 ms, so
        // nothing may be sent at 549 ms and the request is due at 550. The timer is advanced by
        // hand, so no real time passes.
        vm->onSearchTextChanged("kabel");
        timer->advance(100);
        vm->onSearchTextChanged("kabel ");
        timer->advance(100);
        vm->onSearchTextChanged("kabel");
        timer->advance(349);
        QCOMPARE(backend->paths().size(), 0);
        timer->advance(1);
        // The load is started by the timer and leaves no task to await, so the test polls until
        // both requests have arrived.
        QTRY_COMPARE(backend->paths().size(), 2);
        // A recorded request is not yet an applied answer; this waits until the customers on
        // screen are those of the search.
        QTRY_VERIFY(vm->customers().size() == 1 && vm->customers().front().customerCode == "Kkabel");
        QCOMPARE(backend->count("wholesale_docs.php"), 1);
        QCOMPARE(backend->count("wholesale_customers.php"), 1);
        QCOMPARE(vm->query(), QStringLiteral("kabel"));
        QCOMPARE(vm->page(), 1);

        // A text whose trimmed form is the query changes nothing.
        backend->server.clearRequests();
        vm->onSearchTextChanged("  kabel ");
        timer->advance(350);
        // Gives a wrongly sent request the time to reach the server before the count is checked.
        QTRY_VERIFY(allAnswered(*client));
        QCOMPARE(backend->paths().size(), 0);
        // Clearing applies at once.
        await(vm->clearSearch());
        QCOMPARE(vm->query(), QString());
        QCOMPARE(backend->paths().size(), 2);
        // While busy the field's changes are ignored.
        QCoro::Task<std::optional<QString>> details = holdDetailsOpen(*vm);
        QVERIFY(vm->busy());
        vm->onSearchTextChanged("x");
        // The ignored change must not even start the timer, or the search would run once the
        // dialog is closed.
        QVERIFY(!timer->isActive());
        (void)await(std::move(details));
        QVERIFY(!vm->busy());
    }

    void showAllAlwaysAsksTheServer()
    {
        auto vm = makeVm();
        await(vm->showAll());
        QCOMPARE(vm->range().start, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        QCOMPARE(vm->rangeFilter(), ActiveRangeFilter::all);
        const QString key = vm->cacheKey(vm->fromText(), vm->toText());
        // A load of everything leaves no entry behind under its own key.
        QVERIFY(!await(vm->cache().load(key)));
        // Even with an entry for that period whose fingerprint matches.
        await(vm->cache().save(key, Json{{"serverFingerprint", "fp1"}, {"stats", {{"totalQuantity", 99}}}}));
        backend->server.clearRequests();
        await(vm->showAll());
        // The usual seven less the fingerprint, which need not be asked when the cache is not
        // consulted.
        QCOMPARE(backend->paths().size(), 6);
        QVERIFY(!backend->paths().contains("wholesale_meta.php"));
        // The server's 12 and not the 99 from the planted entry.
        QCOMPARE(vm->stats().totalQuantity, 12.0);
    }

    void periodsPagesAndSorts()
    {
        auto vm = makeVm();
        // From Friday 14 March the previous full week runs from Monday the 3rd to Sunday the 9th.
        // Both ends are midnight, unlike a picked range, whose last day runs to 23:59:59.
        await(vm->chooseQuickRange(QuickRange::lastWeek));
        QCOMPARE(vm->range(), (wholesale::DateRange{QDateTime(QDate(2025, 3, 3), QTime(0, 0)),
                                                    QDateTime(QDate(2025, 3, 9), QTime(0, 0))}));
        QCOMPARE(vm->rangeFilter(), ActiveRangeFilter::lastWeek);
        // The fingerprint and the import history do not depend on the period, so these two
        // requests are left out of the check.
        for (const auto &r : backend->server.requests())
            if (r.path != "/public/wholesale_meta.php" && r.path != "/public/wholesale_import_list.php")
                QVERIFY2(r.target.find("from=2025-03-03&to=2025-03-09") != std::string::npos, r.target.c_str());

        backend->server.clearRequests();
        // Pages start at 1; a lower number is ignored without a request.
        await(vm->goPage(0));
        QCOMPARE(backend->paths().size(), 0);
        await(vm->goPage(9)); // beyond the last: asked as it is
        QCOMPARE(backend->paths(), QStringList{"wholesale_docs.php"});
        QCOMPARE(vm->docsPage()->page, 9);
        // A new order makes the old page number meaningless, so the view returns from page 9 to
        // page 1 and asks for that.
        await(vm->sortChanged("totalNet", "asc"));
        QCOMPARE(vm->page(), 1);
        const std::string t = backend->server.lastRequest().target;
        QVERIFY(t.find("page=1&pageSize=10&sortBy=totalNet&sortDir=asc") != std::string::npos);

        await(vm->pickedRange(QDate(2024, 12, 1), QDate(2024, 12, 31)));
        QCOMPARE(vm->range().end, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
        QCOMPARE(vm->rangeFilter(), ActiveRangeFilter::custom);
        // The picker's starting range stays inside its bounds.
        QCOMPARE(vm->pickerLast().date(), QDate(2026, 3, 14));
    }

    // A view switch asks only for the top list of the measure it shows; until
    // it comes the list is blank, never the last figures in the other unit.
    // The chart's metrics are drawn from what is loaded and ask nothing.
    void aViewSwitchReloadsOnlyTheTopListOfItsMeasure()
    {
        auto vm = makeVm();
        await(vm->start());
        QCOMPARE(vm->top().front().metric, QStringLiteral("quantity"));
        backend->server.clearRequests();
        // The task is kept so that the list can be checked between the switch and the answer.
        // Awaiting it directly would hide whether the old quantities were cleared.
        auto switching = vm->setViewMode(SalesViewMode::finance);
        QVERIFY(vm->top().empty());
        await(std::move(switching));
        QCOMPARE(backend->paths(), QStringList{"wholesale_top.php"});
        QCOMPARE(vm->top().front().metric, QStringLiteral("revenue"));
        await(vm->setViewMode(SalesViewMode::finance)); // the same measure: nothing asked
        QCOMPARE(backend->paths().size(), 1);

        // Finance mode starts with two metrics drawn. The vat toggle leaves that pair as it is,
        // the next one removes profit, and revenue, now alone, cannot be removed. Had vat been
        // added, the toggles would have ended with vat alone. With one metric left, cost is
        // accepted as the second.
        QCOMPARE(vm->chartSelection(), (QList<FinanceMetric>{FinanceMetric::revenue, FinanceMetric::profit}));
        vm->toggleChartMetric(FinanceMetric::vat);
        vm->toggleChartMetric(FinanceMetric::profit);
        vm->toggleChartMetric(FinanceMetric::revenue); // the only one stays
        QCOMPARE(vm->chartSelection(), QList<FinanceMetric>{FinanceMetric::revenue});
        vm->toggleChartMetric(FinanceMetric::cost);
        QCOMPARE(vm->chartSelection(), (QList<FinanceMetric>{FinanceMetric::revenue, FinanceMetric::cost}));
        QCOMPARE(backend->paths().size(), 1);

        // In finance mode the top list follows this metric, so a change costs one request for that
        // list and nothing else.
        await(vm->setTopMetric(FinanceMetric::profit));
        QCOMPARE(backend->paths().size(), 2);
        QCOMPARE(vm->top().front().metric, QStringLiteral("profit"));
        auto back = vm->setViewMode(SalesViewMode::qty);
        QVERIFY(vm->top().empty());
        await(std::move(back));
        QCOMPARE(backend->paths().size(), 3);
        QCOMPARE(vm->top().front().metric, QStringLiteral("quantity"));
        // The chart has no finance metrics to choose from in quantity mode.
        QVERIFY(vm->chartSelection().isEmpty());
        // The measure sent is quantity even though profit is still the last top metric chosen; the
        // view mode decides first.
        QCOMPARE(vm->serverMetric(), QStringLiteral("quantity"));
    }

    // Two document pages asked one after the other: the later one is shown
    // even when the earlier answer comes last.
    void onlyTheNewestDocumentsLoadIsApplied()
    {
        backend->slowPage = 2;
        auto vm = makeVm();
        auto slow = vm->goPage(2);
        // Waits until the server really holds page 2. Without this, page 3 might be sent first and
        // the test would no longer check an overtaken answer.
        QTRY_COMPARE(backend->slowGate.held(), 1);
        // Page 3 is not held and completes while page 2 is still waiting.
        await(vm->goPage(3));
        backend->slowGate.open();
        // The late answer has to be fully handled before the checks, or they would pass without it
        // ever having arrived.
        await(std::move(slow));
        QCOMPARE(vm->docsPage()->page, 3);
        QCOMPARE(vm->page(), 3);
    }

    // A search typed while the screen's first load is under way keeps its
    // documents and customers when that load ends later.
    void searchDuringTheFirstLoadStays()
    {
        // Both the first load and the search ask for page 1, so both documents requests wait at
        // the gate while the customers' answers pass.
        backend->slowPage = 1;
        auto vm = makeVm();
        auto first = vm->refreshAllWithCache(false);
        QTRY_COMPARE(backend->slowGate.held(), 1);
        vm->onSearchTextChanged("kabel");
        timer->advance(350);
        QTRY_VERIFY(vm->customers().size() == 1 && vm->customers().front().customerCode == "Kkabel");
        // Confirms that the search sent a documents request of its own before either one is
        // released.
        QTRY_COMPARE(backend->slowGate.held(), 2);
        backend->slowGate.open();
        await(std::move(first));
        // The first load can end before the search's documents have come, so the remaining answers
        // are waited for as well.
        QTRY_VERIFY(allAnswered(*client));
        QCOMPARE(vm->query(), QStringLiteral("kabel"));
        QCOMPARE(vm->customers().front().customerCode, QStringLiteral("Kkabel"));
        QVERIFY(vm->docsPage());
        QCOMPARE(vm->stats().dateFrom, std::optional<QString>(QStringLiteral("2025-01-02"))); // the rest is shown
    }

    void clearingTheCacheRemovesEveryScreensEntries()
    {
        auto vm = makeVm();
        await(vm->start());
        // A second manager on the same directory, with a key of another prefix, plays the part of
        // a different screen.
        SalesCacheManager retail(cacheDir.filePath("cache"));
        await(retail.save("sales|v1|from=x", Json{{"stats", Json::object()}}));
        // Makes sure the entry is there to begin with; otherwise its absence after the clearing
        // would prove nothing.
        QVERIFY(await(retail.load("sales|v1|from=x")));
        backend->server.clearRequests();
        QVERIFY(await(vm->clearCacheAndRefresh()));
        QVERIFY(!await(retail.load("sales|v1|from=x")));
        QCOMPARE(backend->paths().size(), 7); // no entry any more: a whole load
        QVERIFY(!vm->loading());
        QCOMPARE(vm->customers().size(), size_t(1));
    }

    void exportWritesTenColumns()
    {
        // Kept for the whole test: the exported files are counted in its documents folder at the
        // end.
        const PrivateHome home;
        auto vm = makeVm();
        QStringList shown;
        // Stands in for opening the file: it records the path and reports success, so no program
        // is launched.
        const FileOpener opener = [&](QString path) -> QCoro::Task<bool> {
            shown << path;
            co_return true;
        };
        bool sawLoading = false;
        // The loading state is over by the time the export returns, so it has to be caught at a
        // change signal. The flag accumulates and stays set once loading was seen.
        connect(vm.get(), &SafeChangeNotifier::changed, this, [&] { sawLoading |= vm->loading(); });
        auto outcome = await(vm->exportToExcel(opener));
        QCOMPARE(outcome.result, WholesaleAnalysisVM::ExportResult::Ended);
        QCOMPARE(int(outcome.end.kind), int(table_export::End::Kind::saved));
        QVERIFY(sawLoading && !vm->loading());
        QCOMPARE(shown, QStringList{outcome.end.file.path});
        QCOMPARE(QFileInfo(outcome.end.file.path).fileName(), QStringLiteral("Analiza_VP_20250314_1030.xlsx"));
        // The export asks for the lines itself, in one large page with the current period, search
        // and sort, and takes nothing from the page on screen.
        const std::string t = backend->server.lastRequest().target;
        QVERIFY(t.find("wholesale_list.php?from=2025-01-01&to=2025-03-14&q=&page=1&pageSize=50000&sortBy=date"
                       "&sortDir=desc&export=1") != std::string::npos);
        const XlsxTestBook book = readXlsxForTest(outcome.end.file.path);
        QVERIFY(book.error.isEmpty());
        const XlsxTestSheet &sheet = book.sheets.front();
        // Rows and columns count from 0: row 0 holds the headings and column 7 is the eighth.
        QCOMPARE(sheet.at(0, 7)->text, QStringLiteral("Neto CIJ"));
        QCOMPARE(sheet.at(1, 1)->text, QStringLiteral("VP-9"));
        QCOMPARE(sheet.at(1, 7)->number, 12.5);
        // One line from the server gives one data row, so row 2 must not exist.
        QVERIFY(!sheet.at(2, 0));

        // The search narrows the export; no lines: nothing is written.
        vm->onSearchTextChanged("prazno");
        timer->advance(350);
        // The query changes only when the timer has fired, and the export reads the query, so it
        // must not start before this.
        QTRY_COMPARE(vm->query(), QStringLiteral("prazno"));
        QTRY_VERIFY(!vm->docsPage() || backend->count("wholesale_customers.php") >= 1);
        outcome = await(vm->exportToExcel(opener));
        QCOMPARE(outcome.result, WholesaleAnalysisVM::ExportResult::Ended);
        QCOMPARE(int(outcome.end.kind), int(table_export::End::Kind::noData));
        // Still the one path from the first export: with no lines the opener is not called.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(home.documents().entryList(QDir::Files).size(), 1);
        // Busy: nothing starts.
        QCoro::Task<std::optional<QString>> details = holdDetailsOpen(*vm);
        QCOMPARE(await(vm->exportToExcel()).result, WholesaleAnalysisVM::ExportResult::NotStarted);
        (void)await(std::move(details));
    }

    void aDroppedExportGoesToTheWholesaleImportAndShowsItsPeriod()
    {
        QTemporaryDir files;
        // Dropped ahead of the real file, to show that an unsuitable one is passed over without a
        // message.
        const QString txt = write(files, QStringLiteral("napomena.txt"), "x");
        // The extension is in capitals on purpose; it must be recognised regardless of case.
        const QString csv = write(files, QStringLiteral("OTPREMNICE.CSV"), deliveryNotes(5));
        auto vm = makeVm();
        Shown shown;
        listen(*vm, shown);
        // Leaves page 1 first, so that the return to it after the import can be seen.
        await(vm->goPage(3));
        backend->server.clearRequests();

        await(vm->importFlow().uploadDroppedPaths({txt, csv}));
        QCOMPARE(shown.said, QStringList{QStringLiteral("ok: Uspješno učitano: 5 zapisa (linije: 5)")});
        QCOMPARE(backend->uploadedLines, 5);
        QCOMPARE(backend->count("wholesale_import_start.php"), 1);
        QCOMPARE(vm->range().start.date(), QDate(2025, 2, 3));
        QCOMPARE(vm->range().end.date(), QDate(2025, 2, 7));
        // The file's dates are no quick range: the chip of the period is the custom one.
        QCOMPARE(vm->rangeFilter(), ActiveRangeFilter::custom);
        QCOMPARE(vm->page(), 1);
        QVERIFY(!vm->uploading() && !vm->prepText() && !vm->uploadProgress());
        // The wholesale texts end in three dots, and the overlay turns to the upload.
        QCOMPARE(shown.busyTexts.front(), QStringLiteral("Učitavam datoteku..."));
        // Only presence is checked, as other progress texts may come in between.
        QVERIFY(shown.busyTexts.contains(QStringLiteral("Upload na server...")));
        // A dropped file reloads through the cache, then the import history.
        const QStringList paths = backend->paths();
        // The fingerprint must be asked after the import is finished; one read earlier would
        // describe the data before it.
        QVERIFY(paths.indexOf("wholesale_meta.php") > paths.indexOf("wholesale_import_finalize.php"));
        QCOMPARE(paths.back(), QStringLiteral("wholesale_import_list.php"));

        // Without a period from the server the period stays, the page goes to 1.
        backend->period = Json::object();
        // The view is on page 1 already, so it is moved away again to make the second reset
        // visible.
        await(vm->goPage(2));
        await(vm->importFlow().uploadDroppedPaths({csv}));
        QCOMPARE(vm->range().start.date(), QDate(2025, 2, 3));
        QCOMPARE(vm->page(), 1);
    }

    void anExportWithoutLinesUploadsNothing()
    {
        QTemporaryDir files;
        // A heading row without data. The columns found are listed in the error, so the user can
        // see why the file was not recognised.
        const QString csv = write(files, QStringLiteral("prazno.csv"), "Sifra;Naziv\r\n");
        auto vm = makeVm();
        Shown shown;
        listen(*vm, shown);
        await(vm->importFlow().uploadDroppedPaths({csv}));
        // The file is parsed before the server is contacted, so no empty import is left in the
        // history.
        QCOMPARE(backend->count("wholesale_import_start.php"), 0);
        QCOMPARE(vm->error(),
                 std::optional<QString>(QStringLiteral(
                     "Greška pri učitavanju: Datoteka je prazna ili format nije prepoznat. Pronađeni stupci: Sifra, "
                     "Naziv.")));
        // The same failure is reported twice with different wording: in full as the screen's error
        // and once as a snack bar.
        QCOMPARE(shown.said.size(), 1);
        QVERIFY(shown.said.front().startsWith(QStringLiteral("error: Greška: ")));
    }

    // A deletion the server refuses (a user whose role may not delete) is
    // said, not only logged, and nothing is reloaded.
    void aRefusedDeletionIsSaid()
    {
        // The refusal carries its own text, which must reach the user and not be replaced by a
        // general one.
        backend->server.del("/public/wholesale_import_delete.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", false}, {"error", "Nemate ovlasti za ovu radnju"}}, 403);
        });
        auto vm = makeVm();
        Shown shown;
        listen(*vm, shown);
        backend->server.clearRequests();
        await(vm->importFlow().deleteImport(42));
        QCOMPARE(shown.said, QStringList{"error: Brisanje uvoza nije uspjelo: Nemate ovlasti za ovu radnju"});
        // The deletion is the only request: after a refusal the import history is not asked again.
        QCOMPARE(backend->paths(), QStringList{"wholesale_import_delete.php"});
    }

    void importSettingsFallBack_data()
    {
        QTest::addColumn<QString>("wholesale"); // "<none>" when missing
        QTest::addColumn<QString>("retail");
        QTest::addColumn<QString>("expected"); // "<none>" when absent
        QTest::newRow("wholesale wins") << "/vp" << "/mp" << "/vp";
        QTest::newRow("blank falls back") << "   " << "/mp" << "/mp";
        // The fallback value is trimmed as well, not only tested for being blank.
        QTest::newRow("missing falls back") << "<none>" << " /mp " << "/mp";
        // A non-breaking space counts as blank too, and with both settings blank the result is
        // absent, not an empty text.
        QTest::newRow("both blank") << "" << "\u00a0" << "<none>";
        QTest::newRow("only wholesale") << "/vp" << "<none>" << "/vp";
    }
    void importSettingsFallBack()
    {
        QFETCH(QString, wholesale);
        QFETCH(QString, retail);
        QFETCH(QString, expected);
        Preferences &prefs = *env->prefs;
        prefs.clear();
        // The marker leaves the key unset, a different case from storing a blank text under it.
        if (wholesale != "<none>") {
            prefs.setString("wholesale_import_folder", wholesale);
            // The folder and the file name follow the same rule, so one value serves for both.
            prefs.setString("wholesale_import_filename", wholesale);
        }
        if (retail != "<none>") {
            prefs.setString("sales_import_folder", retail);
            prefs.setString("sales_import_filename", retail);
        }
        auto vm = makeVm();
        QCOMPARE(vm->importFlow().folderSetting().value_or("<none>"), expected);
        QCOMPARE(vm->importFlow().filenameSetting().value_or("<none>"), expected);
    }

    void quickImportReadsTheWholesaleSettingsFirst_data()
    {
        // An @ in a row stands for the temporary folder, whose path is not known until the test
        // itself runs.
        QTest::addColumn<QStringList>("settings"); // key=value pairs
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing set")
            << QStringList{} << QStringLiteral("info: Nema foldera | Nije odabran folder za uvoz veleprodaje. "
                                               "Postavi u Postavkama.");
        QTest::newRow("no file name")
            << QStringList{"sales_import_folder=@"}
            << QStringLiteral("info: Nema naziva datoteke | Nije upisan naziv datoteke za uvoz veleprodaje. "
                              "Postavi u Postavkama.");
        // Each setting falls back on its own: the blank wholesale folder gives way to the retail
        // one, while the wholesale file name is still preferred over mp.csv.
        QTest::newRow("retail folder, both names")
            << QStringList{"wholesale_import_folder=  ", "sales_import_folder=@", "wholesale_import_filename=vp.csv",
                           "sales_import_filename=mp.csv"}
            << QStringLiteral("confirm: Potvrda uvoza | Učitat ću datoteku:\nvp.csv\n\nFolder:\n@ | Uvezi");
        // Here the fallback runs the other way, with the wholesale folder and the retail name.
        // Only vp.csv exists in the folder, so nema.csv is reported with its full path.
        QTest::newRow("missing file")
            << QStringList{"wholesale_import_folder=@", "sales_import_filename=nema.csv"}
            << QStringLiteral("info: Datoteka nije pronađena | Ne postoji datoteka:\n@/nema.csv");
    }
    void quickImportReadsTheWholesaleSettingsFirst()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, said);
        QTemporaryDir folder;
        write(folder, QStringLiteral("vp.csv"), deliveryNotes(1));
        env->prefs->clear();
        for (const QString &kv : settings) {
            const QString key = kv.section(QLatin1Char('='), 0, 0);
            // Takes everything after the first equals sign, so a value may contain further ones.
            QString value = kv.section(QLatin1Char('='), 1);
            value.replace(QLatin1Char('@'), folder.path());
            env->prefs->setString(key, value);
        }
        auto vm = makeVm();
        Shown shown;
        listen(*vm, shown);
        await(vm->importFlow().quickImportFromDefault());
        // The same replacement is applied to the expected text, because the messages show the real
        // folder.
        QCOMPARE(shown.said, QStringList{QString(said).replace(QLatin1Char('@'), folder.path())});
        QCOMPARE(backend->count("wholesale_import_start.php"), 0); // the confirmation was declined
        QVERIFY(!vm->uploading());
    }

    void nothingIsAppliedAfterDispose()
    {
        auto vm = makeVm();
        // The load is under way when this returns, which lets dispose() fall between the requests
        // and their answers.
        auto running = vm->refreshAll();
        vm->dispose();
        // The task must still come to an end after dispose(); the object itself stays alive here,
        // so its state can be read afterwards.
        await(std::move(running));
        QVERIFY(vm->customers().empty());
        QVERIFY(vm->loading()); // the screen is gone: its state is left as it was
    }
};

// Runs on a QCoreApplication: no window system is needed, but there is an event loop for the
// network and the awaited tasks. The include below is required because a class with Q_OBJECT is
// defined in this source file.
QTEST_GUILESS_MAIN(TstWholesaleAnalysisVM)
#include "tst_wholesale_analysis_vm.moc"
