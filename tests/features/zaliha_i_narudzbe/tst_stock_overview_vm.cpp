/*
 * Drives the stock overview's view model against a local HTTP server and checks what it shows,
 * what it sends and what it stores. Each test builds a Fixture, which joins the scripted server,
 * preferences, an API client and the view model, and records the callbacks a screen would receive.
 * Time passes only through two hand-advanced timers, one for the search delay and one for the
 * rollup polling. Handlers answer outside the test's own flow, so tests await a task or settle on
 * a request count before they look at the state. Gates in the server hold chosen answers back,
 * which makes the order of overlapping requests certain.
 */
#include "core/files/file_shown.h"
#include "core/stock/stock_api.h"
#include "features/zaliha_i_narudzbe/vm/stock_overview_vm.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"
#include "support/xlsx_test_reader.h"

#include <QDir>
#include <QStandardPaths>
#include <QtTest>
#include <deque>
#include <atomic>
#include <mutex>

using VmAction = std::function<void(StockOverviewVM &)>;

namespace {

Json rowJson(const QString &sku, Json extra = Json::object())
{
    Json r{{"sku", sku.toStdString()}, {"naziv", "Artikl " + sku.toStdString()}};
    // The extra fields are written last, so they can also replace the default name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r[it.key()] = it.value();
    return r;
}

// The priorities the rows carry in turn, one left out.
Json priorityOf(int i)
{
    // The test for a remainder of 5 keeps the index within the five names. Position 6 gives
    // CRITICAL again, and position 11 gives an object without a priority.
    const char *const priorities[] = {"CRITICAL", "HIGH", "MEDIUM", "LOW", "SOMEDAY"};
    return i % 6 == 5 ? Json::object() : Json{{"priority", priorities[i % 6]}};
}

// A stand-in stock server: `total` rows named by their position, paged as
// asked; rollup statuses taken from a queue (the last one repeats).
struct StockServer
{
    // Declared first because both latches below are made from it in their initialisers, and
    // members are initialised in the order of declaration.
    TestServer server;
    // Held while the status handler reads and pops the queue, so two polls answered at once cannot
    // take the same entry.
    std::mutex mutex;
    int total = 63;
    // A value below total makes a server that promises more rows than it delivers.
    int realRows = -1; // rows the server really has (-1: total)
    // When set, the first list / every rollup status answers once its gate opens.
    bool holdFirstList = false;
    bool holdStatus = false;
    Latch listGate = server.latch();
    Latch statusGate = server.latch();
    // Has an effect only together with holdFirstList: the held answer then arrives as an error
    // instead of rows.
    bool failSlowList = false;
    // Must hold at least one entry, as the handler reads the front without checking. A text in
    // place of an object makes the server refuse the request.
    std::deque<Json> statuses{Json{{"running", false}, {"remaining_dirty", 0}}};
    Json forceAnswer = Json{{"queued", 0}};
    // The supplier with id 4 is the one whose name the view model can look up; other ids have none
    // here.
    Json kpis = Json{{"total_items", 63}, {"top_suppliers", Json::array({Json{{"supplier_id", 4}, {"supplier_name", "Alfa"}, {"lines", 12}}})}};
    // Atomic because handlers may run on different server threads. It stands still while
    // listHandler is set, since that path returns before the count.
    std::atomic<int> listCalls{0};
    // Answers the list instead of the rows by position when set.
    std::function<void(const httplib::Request &, httplib::Response &)> listHandler;

    StockServer()
    {
        server.get("/public/stock_list.php", [this](const httplib::Request &req, httplib::Response &res) {
            if (listHandler) {
                listHandler(req, res);
                return;
            }
            // The call number becomes part of every SKU, as in "S1-c2" for the first row of the
            // second answer, so a test can tell which request its rows came from.
            const int call = ++listCalls;
            // Only the first list request waits; later ones pass it and can be answered earlier.
            if (call == 1 && holdFirstList) {
                listGate.wait();
                if (failSlowList) {
                    TestServer::json(res, Json{{"ok", false}, {"error", "stari odgovor"}});
                    return;
                }
            }
            const int page = std::stoi(req.get_param_value("page"));
            const int size = std::stoi(req.get_param_value("page_size"));
            // The rows are cut at realRows while the answer still claims total. With 250 real rows
            // and pages of 200, page 2 runs from 200 to 250 and page 3 starts past the end and
            // stays empty.
            const int have = realRows < 0 ? total : realRows;
            Json items = Json::array();
            for (int i = (page - 1) * size; i < std::min(have, page * size); ++i)
                items.push_back(rowJson(QStringLiteral("S%1-c%2").arg(i + 1).arg(call), priorityOf(i)));
            TestServer::json(res, Json{{"ok", true},
                                       {"data", {{"items", items}, {"page", page}, {"page_size", size}, {"total", total}}}});
        });
        server.get("/public/stock_kpis.php", [this](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", kpis}});
        });
        server.get("/public/rollup_status.php", [this](const httplib::Request &, httplib::Response &res) {
            // The wait comes before the lock is taken; holding the lock here would block every
            // other status request as well.
            if (holdStatus)
                statusGate.wait();
            Json s;
            {
                std::lock_guard lock(mutex);
                s = statuses.front();
                // The last entry is kept, so polling can go on for any number of rounds with the
                // same answer.
                if (statuses.size() > 1)
                    statuses.pop_front();
            }
            if (s.is_string()) {
                TestServer::json(res, Json{{"ok", false}, {"error", s}});
                return;
            }
            TestServer::json(res, Json{{"ok", true}, {"data", s}});
        });
        server.get("/public/rollup_force.php", [this](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", forceAnswer}});
        });
    }
    size_t count(const std::string &path) const
    {
        size_t n = 0;
        // Each comparison adds 1 or 0. The path must match in full, so the name is given with its
        // .php ending.
        for (const auto &r : server.requests())
            n += r.path == "/public/" + path;
        return n;
    }
};

struct Fixture
{
    // The order of the members matters: the client needs the server's address, the API needs the
    // client, and the view model is built on the API and the preferences. Being declared after
    // them, the view model is destroyed before them.
    StockServer stock;
    TestEnv env;
    std::unique_ptr<ApiClient> client;
    StockApi api;
    // Both timer pointers are borrowed. The view model owns the timers, and makeVm() points them
    // at the new pair, so they are valid only as long as the current view model lives.
    ManualOneShotTimer *debounce;
    ManualOneShotTimer *poll;
    std::unique_ptr<StockOverviewVM> vm;
    int scrolledTop = 0;
    int draftTabShown = 0;
    QStringList snacks;
    // What the confirmation dialog will answer; left empty it stands for a dialog closed without a
    // choice.
    std::optional<StockOverviewVM::ForceAnswer> dialogAnswer;
    int dialogsShown = 0;

    Fixture() : client(env.client(stock.server.baseUrl())), api(*client) { makeVm(); }
    void makeVm()
    {
        auto d = std::make_unique<ManualOneShotTimer>();
        auto p = std::make_unique<ManualOneShotTimer>();
        // The raw pointers are taken before the move, since afterwards d and p are empty.
        debounce = d.get();
        poll = p.get();
        vm = std::make_unique<StockOverviewVM>(api, *env.prefs, std::move(d), std::move(p));
        vm->setScrollTableTopHandler([this] { ++scrolledTop; });
        vm->setShowDraftTabHandler([this] { ++draftTabShown; });
        // Only the text of a message is recorded; its kind and the number passed with it are
        // ignored.
        vm->setSnackHandler([this](const QString &m, StockSnackKind, int) { snacks << m; });
        vm->setConfirmForceHandler([this]() -> QCoro::Task<std::optional<StockOverviewVM::ForceAnswer>> {
            ++dialogsShown;
            co_return dialogAnswer;
        });
        vm->setExcelOpener([](QString) -> QCoro::Task<bool> { co_return true; });
    }
    // Waits until every request sent so far has been answered and applied.
    void settle(size_t requests)
    {
        // The argument is the total since the server's list was last cleared, not the number of
        // new requests. Waiting for the count first matters: with a request not yet sent, the
        // check that all are answered could pass too early.
        QTRY_COMPARE(stock.server.requestCount(), requests);
        QTRY_VERIFY(allAnswered(*client));
    }
    StockRow row(Json j) { return StockRow::fromJson(j); }
};

} // namespace

class TstStockOverviewVM : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void staleRefreshLeavesTheNewerPage_data();
    void staleRefreshLeavesTheNewerPage();
    void searchIsDebounced();
    void queryChangesReturnToPageOne_data();
    void queryChangesReturnToPageOne();
    void presetsAndResetKeep();
    void pagingOf63Rows();
    void supplierPillFallsBackToId();
    void selectionAcrossPages();
    void rollupPill_data();
    void rollupPill();
    void pollingEndsAtZeroRemaining();
    void checkTwiceLeavesOneTimer();
    void forceConfirmation();
    void forceQueuedText_data();
    void forceQueuedText();
    void badStoredDraftGivesEmpty_data();
    void badStoredDraftGivesEmpty();
    void storedDraftDropsBlankAndMergesDuplicates();
    void quantityRules_data();
    void quantityRules();
    void draftEditsAndRestart();
    void bulkAdd();
    void exportCollectsPages_data();
    void exportCollectsPages();
};

void TstStockOverviewVM::initTestCase()
{
    // Static, so the directory outlives this function; a local one would be deleted on return
    // while the variables still pointed to it. On Linux, QStandardPaths derives the documents
    // folder from these variables, which keeps the exported workbooks out of the real home.
    static QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
}

void TstStockOverviewVM::staleRefreshLeavesTheNewerPage_data()
{
    // A late success must not replace the newer rows, and a late failure must not put up an error
    // over them.
    QTest::addColumn<bool>("slowFails");
    QTest::newRow("slow answer succeeds") << false;
    QTest::newRow("slow answer fails") << true;
}

void TstStockOverviewVM::staleRefreshLeavesTheNewerPage()
{
    QFETCH(bool, slowFails);
    Fixture f;
    f.stock.holdFirstList = true;
    f.stock.failSlowList = slowFails;
    // The task is kept and not awaited yet. It runs up to its first wait, so the busy flag is
    // already up on the next line.
    QCoro::Task<void> slow = f.vm->refreshAll();
    QVERIFY(f.vm->loading());
    // The refresh's list request is the held one: it reaches the server first.
    QTRY_COMPARE(f.stock.listGate.held(), 1);
    QCoro::Task<void> newer = f.vm->fetchList();
    await(std::move(newer));
    // Opened only after the newer list has been applied, which makes the refresh's answer surely
    // the later one.
    f.stock.listGate.open();
    await(std::move(slow));
    QCOMPARE(f.vm->error(), std::nullopt);
    QCOMPARE(f.vm->rows().size(), 25);
    // The suffix c2 marks the second list answer. Had the held first one been applied, the SKU
    // would be S1-c1.
    QCOMPARE(f.vm->rows().first().sku, QStringLiteral("S1-c2"));
    // The superseded refresh still lowers the busy flag it raised.
    QVERIFY(!f.vm->loading());
    QVERIFY(f.vm->canNext());
}

void TstStockOverviewVM::searchIsDebounced()
{
    Fixture f;
    f.vm->setSearchText(QStringLiteral("kab"));
    f.debounce->advance(200);
    // Typing restarts the delay: 200 ms have passed for "kab", but the field is emptied before
    // 350. When the delay does run out, the text equals the one already applied, so nothing is
    // sent.
    f.vm->setSearchText(QString());
    f.debounce->advance(350);
    QCOMPARE(f.stock.server.requestCount(), size_t(0));

    f.vm->setSearchText(QStringLiteral("  kabel "));
    // One step short of the delay and then the last millisecond fix the limit at exactly 350 ms.
    f.debounce->advance(349);
    QCOMPARE(f.stock.server.requestCount(), size_t(0));
    f.debounce->advance(1);
    f.settle(1);
    QCOMPARE(f.vm->q(), QStringLiteral("kabel"));
    // The blanks around the typed word are trimmed before it is sent.
    QCOMPARE(f.stock.server.lastRequest().params.find("q")->second, std::string("kabel"));
    QCOMPARE(f.scrolledTop, 1);
    // Restoring the applied text sends nothing.
    f.vm->setSearchText(QStringLiteral("kabe"));
    f.vm->setSearchText(QStringLiteral("kabel"));
    f.debounce->advance(350);
    QCOMPARE(f.stock.server.requestCount(), size_t(1));
}

void TstStockOverviewVM::queryChangesReturnToPageOne_data()
{
    QTest::addColumn<VmAction>("action");
    // The page expected after the action, which starts from page 2 each time.
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("scrolled");
    QTest::newRow("filter") << VmAction([](StockOverviewVM &vm) { vm.setOnlyUrgent(true); }) << 1 << true;
    QTest::newRow("class") << VmAction([](StockOverviewVM &vm) { vm.setClassAbc(QStringLiteral("B")); }) << 1 << true;
    QTest::newRow("page size") << VmAction([](StockOverviewVM &vm) { vm.setPageSize(50); }) << 1 << true;
    QTest::newRow("preset") << VmAction([](StockOverviewVM &vm) { vm.applyPreset(QStringLiteral("out")); }) << 1
                            << true;
    QTest::newRow("sort") << VmAction([](StockOverviewVM &vm) { vm.setSort(QStringLiteral("sku")); }) << 1 << true;
    // A plain search repeats the query where the user stands, so page 2 stays and the table does
    // not scroll.
    QTest::newRow("Traži") << VmAction([](StockOverviewVM &vm) { vm.search(); }) << 2 << false;
    // nextPage() returns a task, while the action returns nothing; the task is let go here and
    // settle() waits for its request.
    QTest::newRow("pager") << VmAction([](StockOverviewVM &vm) { tesmor::fireAndForget(vm.nextPage(), "test"); }) << 3
                           << false;
}

void TstStockOverviewVM::queryChangesReturnToPageOne()
{
    QFETCH(VmAction, action);
    QFETCH(int, page);
    QFETCH(bool, scrolled);
    Fixture f;
    await(f.vm->refreshAll());
    // From page 1 a return to the first page could not be seen, so the test moves on to page 2
    // first.
    await(f.vm->nextPage());
    QCOMPARE(f.vm->page(), 2);
    const size_t before = f.stock.server.requestCount();
    action(*f.vm);
    // Each action must send exactly one request; the wait is for an equal count, not for at least
    // that many.
    f.settle(before + 1);
    QCOMPARE(f.vm->page(), page);
    QCOMPARE(f.scrolledTop, scrolled ? 1 : 0);
    QCOMPARE(f.stock.server.lastRequest().params.find("page")->second, std::to_string(page));
}

void TstStockOverviewVM::presetsAndResetKeep()
{
    Fixture f;
    f.vm->setSearchText(QStringLiteral("kabel"));
    f.debounce->advance(350);
    f.vm->setOnlyManageStock(true);
    f.vm->setPageSize(50);
    // Choosing the same column twice turns the direction round, which is why the sort is expected
    // to be descending further down.
    f.vm->setSort(QStringLiteral("sku"));
    f.vm->setSort(QStringLiteral("sku"));
    f.vm->setClassAbc(QStringLiteral("A"));
    f.vm->setMaxCoverDays(7.5);
    f.vm->setOnlySuggested(true);
    f.vm->toggleAdvanced();
    // Eight requests: one from the delayed search and seven from the setters, with both sort calls
    // counted. Opening the advanced filters sends none.
    f.settle(8);
    f.vm->applyPreset(QStringLiteral("critical"));
    QCOMPARE(f.vm->q(), QStringLiteral("kabel"));
    QVERIFY(f.vm->onlyManageStock());
    QCOMPARE(f.vm->pageSize(), 50);
    QCOMPARE(f.vm->sortBy(), QStringLiteral("sku"));
    QVERIFY(!f.vm->sortAsc());
    // A preset drops the other filters and closes the advanced part, while search text, stock
    // management, page size and sort stay.
    QVERIFY(!f.vm->classAbc() && !f.vm->maxCoverDays() && !f.vm->onlySuggested() && !f.vm->showAdvanced());
    QVERIFY(f.vm->presetCriticalActive());
    QVERIFY(!f.vm->presetLowActive());
    // A preset counts as active only while the filters are exactly its own, so one added filter is
    // enough to switch it off.
    f.vm->setOnlySuggested(true);
    QVERIFY(!f.vm->presetCriticalActive());
    QVERIFY(!f.vm->presetLowActive()); // the priority is still CRITICAL
    f.vm->applyPreset(QStringLiteral("low"));
    f.vm->applyPreset(QStringLiteral("out"));
    QVERIFY(f.vm->presetOutActive() && !f.vm->presetLowActive());
    QVERIFY(f.vm->hasAnyFilter());

    // Opened again because the presets closed it. Clearing the filters leaves it open, unlike
    // applying a preset.
    f.vm->toggleAdvanced();
    f.vm->clearFilters();
    QVERIFY(f.vm->showAdvanced());
    QCOMPARE(f.vm->pageSize(), 50);
    QCOMPARE(f.vm->sortBy(), QStringLiteral("sku"));
    QCOMPARE(f.vm->q(), QString());
    QCOMPARE(f.vm->searchText(), QString());
    QVERIFY(!f.vm->hasAnyFilter());
    // The eight from above, then critical, suggested, low, out and the clearing: 8 + 5 = 13.
    const size_t sent = 13;
    f.settle(sent);
    f.debounce->advance(350); // the emptied field finds nothing new
    QTRY_VERIFY(allAnswered(*f.client));
    QCOMPARE(f.stock.server.requestCount(), sent);
}

void TstStockOverviewVM::pagingOf63Rows()
{
    Fixture f;
    await(f.vm->refreshAll());
    QCOMPARE(f.vm->pagerTitle(), QStringLiteral("Stranica 1 / 3"));
    QCOMPARE(f.vm->pagerSubtitle(), QStringLiteral("1–25  •  Ukupno: 63"));
    QVERIFY(!f.vm->canPrev());
    await(f.vm->nextPage());
    await(f.vm->nextPage());
    await(f.vm->nextPage()); // no page 4
    QCOMPARE(f.vm->page(), 3);
    // With 25 rows a page, 63 rows make three pages, and the last holds 63 - 50 = 13.
    QCOMPARE(f.vm->rows().size(), 13);
    QCOMPARE(f.vm->pagerTitle(), QStringLiteral("Stranica 3 / 3"));
    QCOMPARE(f.vm->rangeText(), QStringLiteral("51–63"));
    QCOMPARE(f.vm->pagerSubtitle(), QStringLiteral("51–63  •  Ukupno: 63"));
    QVERIFY(!f.vm->canNext());
    QVERIFY(f.vm->canPrev());
    // The server's total shrank: the page past the end shows no rows and no range.
    f.stock.total = 20;
    // The view model stays on page 3, whose first position, 50, lies beyond the 20 rows left. The
    // answer is an empty list with a valid total.
    await(f.vm->fetchList());
    QVERIFY(f.vm->rows().isEmpty());
    QCOMPARE(f.vm->pagerSubtitle(), QStringLiteral("Ukupno: 20"));
}

void TstStockOverviewVM::supplierPillFallsBackToId()
{
    Fixture f;
    await(f.vm->refreshAll());
    // The name comes from the top suppliers in the KPIs, so the refresh has to be finished first.
    // Supplier 9 is not among them and is shown by its id, and 0 removes the filter.
    f.vm->setSupplier(4);
    QCOMPARE(f.vm->supplierPillText(), QStringLiteral("Dobavljač: Alfa"));
    f.vm->setSupplier(9);
    QCOMPARE(f.vm->supplierPillText(), QStringLiteral("Dobavljač: 9"));
    f.vm->setSupplier(0);
    QCOMPARE(f.vm->supplierPillText(), QString());
    QVERIFY(!f.vm->hasAnyFilter());
}

void TstStockOverviewVM::selectionAcrossPages()
{
    Fixture f;
    // The answer states a page size of 2 and a total of 3, which makes a second page; with the
    // usual 25 rows there would be only one.
    f.stock.listHandler = [](const httplib::Request &req, httplib::Response &res) {
        const bool first = req.get_param_value("page") == "1";
        Json items = first ? Json::array({rowJson("A", {{"suggested_qty", 3}}), rowJson("B")})
                           : Json::array({rowJson("C", {{"suggested_qty", 1}})});
        TestServer::json(res, Json{{"ok", true}, {"data", {{"items", items}, {"page_size", 2}, {"total", 3}}}});
    };
    await(f.vm->refreshAll());
    // Kept as a copy, since rows() holds the next page after nextPage().
    const QList<StockRow> page1 = f.vm->rows();
    f.vm->toggleSelect(page1[0], true);
    f.vm->toggleSelect(page1[1], true);
    await(f.vm->nextPage());
    f.vm->toggleSelect(f.vm->rows()[0], true);
    QCOMPARE(f.vm->selectedCount(), 3);
    QCOMPARE(f.vm->selectedWithSuggestion(), 1);    // only C is on this page
    QCOMPARE(f.vm->selectedWithoutSuggestion(), 2); // A and B of page 1 count here
    // Taking C out again leaves the selection from the other page untouched.
    f.vm->toggleSelect(f.vm->rows()[0], false);
    QVERIFY(!f.vm->isSelected(QStringLiteral("C")));
    QVERIFY(f.vm->isSelected(QStringLiteral("A")));
    f.vm->clearSelection();
    QCOMPARE(f.vm->selectedCount(), 0);
}

void TstStockOverviewVM::rollupPill_data()
{
    // The server's answer is passed as JSON, so that missing fields, blank texts and refusals can
    // all be given as rows.
    QTest::addColumn<Json>("status"); // a text: the server refuses
    QTest::addColumn<QString>("pill");
    QTest::addColumn<bool>("polling");
    QTest::newRow("idle") << Json{{"running", false}, {"remaining_dirty", 0}} << "Rollup: OK" << false;
    QTest::newRow("error") << Json{{"running", false}, {"remaining_dirty", 0}, {"last_error", "SQL pao"}}
                           << "Rollup: greška" << false;
    // An error text of blanks counts as no error, and the missing fields are read as an idle
    // rollup.
    QTest::newRow("blank error") << Json{{"last_error", "  "}} << "Rollup: OK" << false;
    QTest::newRow("running") << Json{{"running", true}, {"remaining_dirty", 5}} << "Rollup: u tijeku" << true;
    QTest::newRow("refused") << Json("ne") << "Rollup: —" << false;
}

void TstStockOverviewVM::rollupPill()
{
    QFETCH(Json, status);
    QFETCH(QString, pill);
    QFETCH(bool, polling);
    Fixture f;
    f.stock.statuses = {status};
    await(f.vm->checkRollupOnEnter());
    QCOMPARE(f.vm->rollupPillText(), pill);
    QCOMPARE(f.vm->isPolling(), polling);
    // The check on entry is the first request and must not carry "live". In the running case a
    // poll follows it, so the last request would be the wrong one to look at.
    QCOMPARE(f.stock.server.requests().front().params.count("live"), size_t(0));
}

void TstStockOverviewVM::pollingEndsAtZeroRemaining()
{
    Fixture f;
    // The entry check takes 400, which becomes the start of the run, the first poll takes 300, and
    // the poll after 2000 ms takes 0. All three say "running", so it is the zero that ends the
    // polling.
    f.stock.statuses = {Json{{"running", true}, {"remaining_dirty", 400}}, Json{{"running", true}, {"remaining_dirty", 300}},
                        Json{{"running", true}, {"remaining_dirty", 0}}};
    await(f.vm->checkRollupOnEnter());
    QCOMPARE(f.vm->rollupStartRemaining(), std::optional<qint64>(400));
    QCOMPARE(f.vm->rollup()->remainingDirty, qint64(300));
    QVERIFY(f.vm->isPolling());
    f.vm->hideRollupBanner();
    f.poll->advance(2000);
    f.settle(5); // entry, first poll, the tick's poll, KPIs and list
    QVERIFY(!f.vm->isPolling());
    // The end of a run reloads the KPIs and the list, so the screen shows the refreshed figures.
    QCOMPARE(f.stock.count("stock_kpis.php"), size_t(1));
    QCOMPARE(f.vm->rollupPillText(), QStringLiteral("Rollup: u tijeku")); // still "running"
    QVERIFY(f.vm->rollupHidden());
    // Twice the interval passes without a fourth status request, so the timer is really stopped.
    f.poll->advance(4000);
    QTRY_VERIFY(allAnswered(*f.client));
    QCOMPARE(f.stock.count("rollup_status.php"), size_t(3));
    // "Provjeri" shows the banner again and keeps the run's start.
    await(f.vm->startRollupPolling());
    QVERIFY(!f.vm->rollupHidden());
    // The server now answers 0 remaining, yet the start stays at 400; a restart of the polling
    // does not begin a new run.
    QCOMPARE(f.vm->rollupStartRemaining(), std::optional<qint64>(400));
}

void TstStockOverviewVM::checkTwiceLeavesOneTimer()
{
    Fixture f;
    f.stock.statuses = {Json{{"running", true}, {"remaining_dirty", 9}}};
    f.stock.holdStatus = true;
    // Not awaited, because its request is held at the gate; the second call has to come while this
    // one is still in flight.
    QCoro::Task<void> first = f.vm->startRollupPolling();
    QTRY_COMPARE(f.stock.statusGate.held(), 1);
    QCoro::Task<void> second = f.vm->startRollupPolling(); // skipped: a poll is in flight
    await(std::move(second));
    f.stock.statusGate.open();
    await(std::move(first));
    QCOMPARE(f.stock.count("rollup_status.php"), size_t(1));
    // One tick must bring exactly one request. Had the skipped call left a timer of its own, there
    // would be two.
    f.poll->advance(2000);
    f.settle(2);
    QCOMPARE(f.stock.count("rollup_status.php"), size_t(2));
    // After dispose() the view model still exists, so the timer can be advanced, but the tick must
    // send nothing.
    f.vm->dispose();
    f.poll->advance(2000);
    QTRY_VERIFY(allAnswered(*f.client));
    QCOMPARE(f.stock.count("rollup_status.php"), size_t(2));
}

void TstStockOverviewVM::forceConfirmation()
{
    Fixture f;
    // The first value is the confirmation and the second the wish not to be asked again. That wish
    // is stored only together with a confirmation; otherwise a cancel would silence every later
    // warning.
    f.dialogAnswer = StockOverviewVM::ForceAnswer{false, true}; // "Ne prikazuj više", then "Odustani"
    await(f.vm->forceRollup());
    QCOMPARE(f.dialogsShown, 1);
    QVERIFY(!f.env.prefs->contains(StockOverviewVM::kSkipForceWarnKey));
    QCOMPARE(f.stock.count("rollup_force.php"), size_t(0));
    f.dialogAnswer = std::nullopt; // dismissed
    await(f.vm->forceRollup());
    QCOMPARE(f.stock.count("rollup_force.php"), size_t(0));

    f.dialogAnswer = StockOverviewVM::ForceAnswer{true, true};
    await(f.vm->forceRollup());
    QCOMPARE(f.stock.count("rollup_force.php"), size_t(1));
    QCOMPARE(f.env.prefs->getBool(StockOverviewVM::kSkipForceWarnKey), std::optional<bool>(true));
    QVERIFY(!f.vm->loading());
    // Remembered: no dialog any more.
    await(f.vm->forceRollup());
    // Three dialogs were shown, for the cancelled, the dismissed and the confirmed attempt. The
    // fourth attempt skips the dialog but still sends its request.
    QCOMPARE(f.dialogsShown, 3);
    QCOMPARE(f.stock.count("rollup_force.php"), size_t(2));
}

void TstStockOverviewVM::forceQueuedText_data()
{
    QTest::addColumn<Json>("queued");
    QTest::addColumn<QString>("snack");
    const QString none = QStringLiteral("Nema artikala za osvježavanje.");
    QTest::newRow("0") << Json(0) << none;
    QTest::newRow("x") << Json("x") << none;
    // A null stands for the missing field and is turned into an empty object further down.
    QTest::newRow("missing") << Json() << none;
    // A number sent as text counts like a number, while "x" above falls back to nothing queued.
    QTest::newRow("text 15") << Json("15") << "Označeno 15 artikala za osvježavanje (rollup).";
    // The fraction is cut off, not rounded: 1500.7 gives 1500, written with a point for thousands.
    QTest::newRow("1500.7") << Json(1500.7) << "Označeno 1.500 artikala za osvježavanje (rollup).";
}

void TstStockOverviewVM::forceQueuedText()
{
    QFETCH(Json, queued);
    QFETCH(QString, snack);
    Fixture f;
    // The warning is skipped by preference. The fixture's dialog answer is empty, which would
    // otherwise end the run before any request.
    f.env.prefs->setBool(StockOverviewVM::kSkipForceWarnKey, true);
    f.stock.forceAnswer = queued.is_null() ? Json::object() : Json{{"queued", queued}};
    f.stock.statuses = {Json{{"remaining_dirty", 0}}};
    await(f.vm->forceRollup());
    QCOMPARE(f.snacks, QStringList{snack});
    // Polling is on after every one of these answers, also when nothing was queued, and the busy
    // flag is down again.
    QVERIFY(f.vm->isPolling());
    QVERIFY(!f.vm->loading());
}

void TstStockOverviewVM::badStoredDraftGivesEmpty_data()
{
    QTest::addColumn<QString>("stored");
    // Each stored text fails at another step: parsing, the type of the whole, the type of "lines",
    // and a text of blanks only.
    QTest::newRow("not JSON") << "{lines";
    QTest::newRow("not an object") << "[1,2]";
    QTest::newRow("no lines array") << R"({"lines":{"sku":"1"}})";
    QTest::newRow("blank") << "  ";
}

void TstStockOverviewVM::badStoredDraftGivesEmpty()
{
    QFETCH(QString, stored);
    Fixture f;
    f.env.prefs->setString(StockOverviewVM::kDraftKey, stored);
    f.vm->loadLocalDraft();
    QVERIFY(f.vm->draft().isEmpty());
    // A draft that cannot be read is passed over silently; the user gets no message.
    QVERIFY(f.snacks.isEmpty());
}

void TstStockOverviewVM::storedDraftDropsBlankAndMergesDuplicates()
{
    Fixture f;
    // Five entries go in: A with 1, a blank SKU, an entry that is no object, B with 2, and A again
    // with 5. Only A and B may remain.
    f.env.prefs->setString(StockOverviewVM::kDraftKey,
                           QString::fromStdString(
                               Json{{"lines", Json::array({Json{{"sku", "A"}, {"qty", 1}}, Json{{"sku", " "}, {"qty", 9}},
                                                           "x", Json{{"sku", "B"}, {"qty", 2}},
                                                           Json{{"sku", "A"}, {"qty", 5}}})}}
                                   .dump()));
    f.vm->loadLocalDraft();
    QCOMPARE(f.vm->draft().size(), 2);
    QCOMPARE(f.vm->draft()[0].sku, QStringLiteral("A"));
    // For a repeated SKU the later quantity wins and the first position is kept. The quantities
    // are not summed, which would give 6; adding to a draft by hand does sum them.
    QCOMPARE(f.vm->draft()[0].qty, qint64(5));
    QCOMPARE(f.vm->draft()[1].sku, QStringLiteral("B"));
}

void TstStockOverviewVM::quantityRules_data()
{
    QTest::addColumn<Json>("row");
    QTest::addColumn<bool>("toTarget");
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("warning");
    const QString noTarget = QStringLiteral("Nema manjka do cilja — dodano s količinom 1.");
    // The gap of 2.4 pieces becomes 3, as only whole pieces are ordered and 2 would miss the
    // target. A negative stock widens the gap: from -2.5 to 4 it is 6.5, so 7.
    QTest::newRow("7.6 to 10") << Json{{"wc_stock", 7.6}, {"target_stock", 10}} << true << 3 << "";
    QTest::newRow("-2.5 to 4") << Json{{"wc_stock", -2.5}, {"target_stock", 4}} << true << 7 << "";
    // Without a gap the row is still added, with quantity 1 and a warning, instead of being left
    // out.
    QTest::newRow("12 over 10") << Json{{"wc_stock", 12}, {"target_stock", 10}} << true << 1 << noTarget;
    QTest::newRow("nothing known") << Json::object() << true << 1 << noTarget;
    QTest::newRow("suggested 4") << Json{{"suggested_qty", 4}} << false << 4 << "";
    // A negative suggestion is handled like none at all.
    QTest::newRow("suggested -2") << Json{{"suggested_qty", -2}} << false << 1
                                  << "Nema prijedloga — dodano s količinom 1.";
}

void TstStockOverviewVM::quantityRules()
{
    QFETCH(Json, row);
    QFETCH(bool, toTarget);
    QFETCH(int, added);
    QFETCH(QString, warning);
    Fixture f;
    Json j = row;
    // The data rows hold only the figures that matter, so the SKU is added here.
    j["sku"] = "K1";
    const StockRow r = f.row(j);
    toTarget ? f.vm->addToTarget(r) : f.vm->addSuggested(r);
    QCOMPARE(f.vm->draft().size(), 1);
    QCOMPARE(f.vm->draft()[0].qty, qint64(added));
    // The draft tab is shown once, whether or not the quantity had to be replaced.
    QCOMPARE(f.draftTabShown, 1);
    QCOMPARE(f.snacks, warning.isEmpty() ? QStringList() : QStringList{warning});
}

void TstStockOverviewVM::draftEditsAndRestart()
{
    Fixture f;
    const StockRow a = f.row(Json{{"sku", "A"}, {"naziv", "Kabel"}, {"last_mpc", 2.5}, {"supplier_id", 3}});
    const StockRow b = f.row(Json{{"sku", "B"}, {"naziv", "Sklopka"}});
    f.vm->addToDraft(a, 2);
    f.vm->addToDraft(b, 1);
    // Adding A again raises its line from 2 to 5 and keeps it in first place, so no second line
    // appears.
    f.vm->addToDraft(a, 3);
    QCOMPARE(f.vm->draft().size(), 2);
    QCOMPARE(f.vm->draft()[0].qty, qint64(5));
    QCOMPARE(f.vm->draft()[0].unitCost, std::optional<double>(2.5));
    // The row carries a supplier id but no name, and the line then shows "-".
    QCOMPARE(f.vm->draft()[0].supplierName, QStringLiteral("-"));
    // A row without a price gives a line without a cost, not one with a cost of zero.
    QVERIFY(!f.vm->draft()[1].unitCost);
    f.vm->addToDraft(b, 0); // nothing
    f.vm->updateDraftQty(QStringLiteral("B"), 4);
    f.vm->updateDraftQty(QStringLiteral("Z"), 4); // no such line

    // A restart: a new store over the same file and a new screen.
    f.vm.reset();
    f.env.restartPrefs();
    f.makeVm();
    f.vm->loadLocalDraft();
    QCOMPARE(f.vm->draft().size(), 2);
    QCOMPARE(f.vm->draft()[1].qty, qint64(4));
    QCOMPARE(f.vm->draft()[0].naziv, QStringLiteral("Kabel"));
    const Json stored = *tesmor::json::parse(*f.env.prefs->getString(StockOverviewVM::kDraftKey));
    // The time stamp is the first key, so the stored object keeps the order of writing; sorted by
    // name, "lines" would come first.
    QCOMPARE(QString::fromStdString(stored.begin().key()), QStringLiteral("updated_at"));
    QVERIFY(QDateTime::fromString(QString::fromStdString(stored.at("updated_at").get<std::string>()),
                                  QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                .isValid());

    // Setting a quantity to 0 removes the line.
    f.vm->updateDraftQty(QStringLiteral("A"), 0);
    QCOMPARE(f.vm->draft().size(), 1);
    f.vm->removeDraftLine(QStringLiteral("B"));
    // When the last line goes, the stored key is removed too, so no empty draft stays behind.
    // Clearing the draft does the same.
    QVERIFY(!f.env.prefs->contains(StockOverviewVM::kDraftKey));
    f.vm->addToDraft(a, 1);
    f.vm->clearDraft();
    QVERIFY(!f.env.prefs->contains(StockOverviewVM::kDraftKey));
    QCOMPARE(f.vm->draftStatus(), QStringLiteral("draft"));
}

void TstStockOverviewVM::bulkAdd()
{
    Fixture f;
    f.stock.listHandler = [](const httplib::Request &req, httplib::Response &res) {
        const bool first = req.get_param_value("page") == "1";
        Json items = first ? Json::array({rowJson("A", {{"suggested_qty", 3}}), rowJson("B")})
                           : Json::array({rowJson("C", {{"suggested_qty", 1}})});
        TestServer::json(res, Json{{"ok", true}, {"data", {{"items", items}, {"page_size", 2}, {"total", 3}}}});
    };
    await(f.vm->refreshAll());
    const QList<StockRow> page1 = f.vm->rows();
    // B is selected before A, against the order of the table, to show later which order the draft
    // follows.
    f.vm->toggleSelect(page1[1], true);
    f.vm->toggleSelect(page1[0], true);
    await(f.vm->nextPage());
    // Only the selected rows of the page on view are added. A and B lie on page 1, so nothing is
    // found here and the tab is not shown.
    f.vm->addSelectedToDraftMode(DraftQtyMode::suggested);
    QCOMPARE(f.snacks, QStringList{QStringLiteral("Nema odabranih stavki.")});
    QCOMPARE(f.draftTabShown, 0);
    await(f.vm->prevPage());
    f.vm->addSelectedToDraftMode(DraftQtyMode::suggested);
    // Two lines are added: A with its suggested 3, and B, which has no suggestion, with 1. The
    // bracket counts the lines that fell back to 1.
    QCOMPARE(f.snacks.last(), QStringLiteral("Dodano u skicu narudžbe: 2 stavke (1 s količinom 1)."));
    QCOMPARE(f.draftTabShown, 1);
    QCOMPARE(f.vm->draft()[0].sku, QStringLiteral("B")); // selection order
    QCOMPARE(f.vm->draft()[1].qty, qint64(3));
    // The selection is kept after adding, so the same rows can be used again.
    QCOMPARE(f.vm->selectedCount(), 2);
}

void TstStockOverviewVM::exportCollectsPages_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("realRows");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("rows");
    // Pages of 200 bring 200, 200 and 50 rows, so three requests are enough.
    QTest::newRow("450 rows") << 450 << -1 << 3 << 450;
    // The pages bring 200, 50 and 0 rows. The export must end with the 250 it received although
    // the server claims 450.
    QTest::newRow("server short of its total") << 450 << 250 << 3 << 250;
    QTest::newRow("nothing") << 0 << -1 << 1 << 0;
}

void TstStockOverviewVM::exportCollectsPages()
{
    QFETCH(int, total);
    QFETCH(int, realRows);
    QFETCH(int, requests);
    QFETCH(int, rows);
    Fixture f;
    f.stock.total = total;
    f.stock.realRows = realRows;
    QString opened;
    f.vm->setExcelOpener([&](QString path) -> QCoro::Task<bool> {
        opened = path;
        co_return true;
    });
    f.vm->setOnlyReorder(true);
    f.vm->setMaxCoverDays(3);
    f.vm->setClassAbc(QStringLiteral("A"));
    // The three filter changes each send a list request. They must be finished before the count is
    // cleared, or they would be taken for pages of the export.
    f.settle(3);
    f.stock.server.clearRequests();
    // The progress as the screen hears of it: the rows written so far.
    QList<qint64> progress;
    connect(f.vm.get(), &SafeChangeNotifier::changed, this, [&] {
        // The signal also reports other changes, so a value is noted only when it differs from the
        // last one.
        if (const auto p = f.vm->exportProgress(); p && (progress.isEmpty() || progress.last() != p->rows))
            progress << p->rows;
    });
    await(f.vm->exportToExcel());
    QVERIFY(!f.vm->loading());
    QVERIFY(!f.vm->exportProgress());
    // The default of -1 makes an empty list fail here instead of reading past its end.
    QCOMPARE(progress.value(0, -1), qint64(0));
    QCOMPARE(progress.last(), qint64(rows));
    // Progress must rise at every step and by no more than one page of 200 rows.
    for (qsizetype i = 1; i < progress.size(); ++i)
        QVERIFY(progress[i] > progress[i - 1] && progress[i] - progress[i - 1] <= 200);
    QCOMPARE(f.stock.count("stock_list.php"), size_t(requests));
    const auto sent = f.stock.server.requests();
    for (size_t i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent[i].params.find("page")->second, std::to_string(i + 1));
        QCOMPARE(sent[i].params.find("page_size")->second, std::string("200"));
        // The export leaves out these two filters although both are set, and keeps the class.
        // Adding the two counts checks both in one comparison.
        QCOMPARE(sent[i].params.count("only_reorder") + sent[i].params.count("max_cover_days"), size_t(0));
        QCOMPARE(sent[i].params.find("class")->second, std::string("A"));
    }
    // Without rows no file is opened, and the message is the only sign that the export has ended.
    if (rows == 0) {
        QCOMPARE(f.snacks, QStringList{QStringLiteral("Nema podataka za export.")});
        QVERIFY(opened.isEmpty());
        return;
    }
    // This documents folder lies in the temporary home set up in initTestCase().
    QVERIFY(opened.startsWith(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    QVERIFY(QFileInfo(opened).fileName().startsWith(QStringLiteral("Zalihe_")));
    // Its end is said, also when a viewer shows the file.
    QCOMPARE(f.snacks, QStringList{QStringLiteral("Exportirano redaka: %1. ").arg(rows) + writtenFileText(opened, true)});
    const XlsxTestBook book = readXlsxForTest(opened);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const XlsxTestSheet &sheet = book.sheets.front();
    QCOMPARE(sheet.at(0, 2)->text, QStringLiteral("Dobavljač"));
    // Row 0 holds the headings, so the last data row has the index rows and the one after it must
    // not exist.
    QVERIFY(sheet.at(rows, 0));
    QVERIFY(!sheet.at(rows + 1, 0));
    QCOMPARE(sheet.at(1, 3)->text, QStringLiteral("KOM"));    // no unit
    QCOMPARE(sheet.at(1, 4)->kind, XlsxTestCell::Number);    // no stock: 0
    QCOMPARE(sheet.at(1, 4)->number, 0.0);
    // Priorities are written under the names the screen shows them by; one
    // the client does not know as the server wrote it, none as nothing.
    const char *const priorityNames[] = {"Kritično", "Visoko", "Srednje", "Nisko", "SOMEDAY", ""};
    QCOMPARE(sheet.at(0, 12)->text, QStringLiteral("Prioritet"));
    // The first six data rows cover one full round of priorityOf(), including the position without
    // a priority.
    for (int i = 0; i < 6; ++i) {
        // A row without a priority may have no cell at all, so the null pointer is read as an
        // empty text.
        const XlsxTestCell *cell = sheet.at(i + 1, 12);
        QCOMPARE(cell ? cell->text : QString(), QString::fromUtf8(priorityNames[i]));
    }
    QFile::remove(opened);
}

// The requests and coroutines need a running event loop but no GUI, and the include below brings
// in the meta-object code for the class defined in this .cpp file.
QTEST_GUILESS_MAIN(TstStockOverviewVM)
#include "tst_stock_overview_vm.moc"
