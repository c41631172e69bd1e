// The retail analysis state over real HTTP: the cache and the server's data
// stamp, overlapping reloads, the debounced search, the period presets
// around clock changes, and the export.
#include "core/files/file_shown.h"
#include "core/sales/sales_api.h"
#include "features/sales/fake_sales_server.h"
#include "features/sales/vm/sales_analysis_vm.h"
#include "support/private_home.h"
#include "support/manual_one_shot_timer.h"
#include "support/xlsx_test_reader.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <ctime>

namespace {

// No zone is passed, so Qt takes local time. The result is Zagreb's only once initTestCase has set
// TZ.
QDateTime zagreb(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

} // namespace

// Qt Test runs the private slots as tests and pairs a slot ending in _data with the test of the
// same name, which then runs once per row. makeVm stands outside the slots so that it isn't taken
// for a test.
class TstSalesAnalysisVM : public QObject
{
    Q_OBJECT
    TestEnv env;
    // Declared in order of dependence: the client is built from the server's address and the api
    // from the client. Destruction runs backwards, so a user goes before what it uses.
    std::unique_ptr<FakeSalesServer> fake;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<SalesApi> api;
    std::unique_ptr<QTemporaryDir> cacheDir;

    // The clock is fixed at 12 March 2025, 10:00, which settles the default range, the cache key
    // and the export's file name. View models made within one test share cacheDir, so a second one
    // finds what the first one saved.
    std::unique_ptr<SalesAnalysisVM> makeVm()
    {
        return std::make_unique<SalesAnalysisVM>(*api, env.prefs.get(), cacheDir->path(),
                                                 [] { return zagreb(2025, 3, 12, 10, 0); });
    }

private slots:
    void initTestCase()
    {
        // Local time is Zagreb's, with its clock changes.
        qputenv("TZ", "Europe/Zagreb");
        // The C library may already have read the zone, so it is told to read TZ again. This has
        // to come before the first local time is worked out.
        tzset();
    }
    // Runs before each test and before each data row, so request counts start at zero and the
    // cache folder is empty.
    void init()
    {
        fake = std::make_unique<FakeSalesServer>();
        client = env.client(fake->server.baseUrl());
        api = std::make_unique<SalesApi>(*client);
        cacheDir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // Taken down in the reverse of init's order, while what each one uses still exists. The
        // cache folder stays until the next init replaces it or the test object goes.
        api.reset();
        client.reset();
        fake.reset();
    }

    void theKeyNamesEverythingALoadDependsOn()
    {
        auto vm = makeVm();
        // Compared as one whole string, so a changed order, spelling or default fails here. A
        // saved entry is looked up by this key, and a different key would miss entries already on
        // disk. The range runs from 1 January to the fixed clock's day.
        QCOMPARE(vm->cacheKey(), QStringLiteral("sales|v1|from=2025-01-01|to=2025-03-12|q=|page=1|ps=10|sortBy=date|"
                                                "sortDir=desc|viewMode=SalesViewMode.qty|topMetric=FinanceMetric.revenue"));
    }

    // A second opening with an unchanged stamp shows the saved entry and asks
    // only for the stamp; an empty stamp is a stamp like any other.
    void anEqualFingerprintAsksOnlyForTheStamp_data()
    {
        QTest::addColumn<QString>("fingerprint");
        QTest::newRow("a stamp") << "fp-7";
        QTest::newRow("empty stamp") << "";
    }
    void anEqualFingerprintAsksOnlyForTheStamp()
    {
        QFETCH(QString, fingerprint);
        fake->with([&] { fake->fingerprint = fingerprint.toStdString(); });
        {
            // The inner block destroys the first view model, so the second can know the figures
            // only from the cache folder.
            auto first = makeVm();
            await(first->refreshAllWithCache(false));
            QCOMPARE(first->stats().totalQuantity, 5.0);
            // With nothing saved, a load takes six requests. The second opening below takes one.
            QCOMPARE(fake->server.requestCount(), size_t(6));
        }
        fake->server.clearRequests();
        // Makes a needless reload visible: the quantity would turn from 5 into 99.
        fake->with([&] { fake->totalQuantity = 99; }); // the server would answer differently now
        auto second = makeVm();
        await(second->refreshAllWithCache(false));
        QCOMPARE(fake->paths(), std::vector<std::string>{"/public/sales_meta.php"});
        QCOMPARE(second->stats().totalQuantity, 5.0);
        QVERIFY(second->paged());
        QCOMPARE(second->top().size(), size_t(2));
        QVERIFY(!second->loading());
    }

    // The server not reachable: the cache's figures stay and the error says,
    // in Croatian first, that they are the cache's.
    void anUnreachableServerLeavesTheCacheAndSaysSo()
    {
        {
            auto first = makeVm();
            await(first->refreshAllWithCache(false));
        }
        // Stopped only after the first view model has loaded and saved, so there is an entry to
        // fall back on.
        fake->server.stop();
        auto second = makeVm();
        await(second->refreshAllWithCache(false));
        QCOMPARE(second->stats().totalQuantity, 5.0);
        QVERIFY(second->error());
        // The start and the end of the message are checked apart, which leaves room for other text
        // between them.
        QVERIFY2(second->error()->startsWith(QStringLiteral("Poslužitelj nije dostupan.")), qPrintable(*second->error()));
        QVERIFY2(second->error()->endsWith(QStringLiteral("Prikazani su podaci iz predmemorije.")),
                 qPrintable(*second->error()));
    }

    void aChangedFingerprintLoadsAgain()
    {
        {
            auto first = makeVm();
            await(first->refreshAllWithCache(true));
        }
        fake->with([&] {
            fake->fingerprint = "fp-2";
            fake->totalQuantity = 8;
        });
        fake->server.clearRequests();
        auto second = makeVm();
        await(second->refreshAllWithCache(true));
        // A different stamp costs the same six requests as a load with no entry at all, and the 8
        // below shows that the saved 5 was replaced.
        QCOMPARE(fake->server.requestCount(), size_t(6));
        QCOMPARE(second->stats().totalQuantity, 8.0);
        QVERIFY(!second->loading());
    }

    // Without a stamp the entry is shown first, then replaced, and saved
    // with no stamp so that the next load does not trust it either.
    void aFailingStampShowsTheEntryThenReplacesIt()
    {
        fake->with([&] { fake->metaFails = true; });
        {
            auto first = makeVm();
            await(first->refreshAllWithCache(false));
            QCOMPARE(first->stats().totalQuantity, 5.0);
            // A stamp that can't be had is not an error to the user as long as the figures
            // themselves arrive.
            QVERIFY(!first->error());
        }
        fake->with([&] { fake->totalQuantity = 7; });
        auto second = makeVm();
        QList<double> shown;
        // Records the quantity at every change signal, because the final state alone can't tell
        // whether the saved entry was ever shown. A 5 somewhere in the list with 7 as the last
        // value means that 5 came first.
        connect(second.get(), &SafeChangeNotifier::changed, this,
                [&] { shown << second->stats().totalQuantity; });
        await(second->refreshAllWithCache(false));
        QVERIFY2(shown.contains(5.0), "the saved entry was not shown first");
        QCOMPARE(shown.last(), 7.0);
        const std::optional<Json> saved = await(second->cache().load(second->cacheKey()));
        QVERIFY(saved);
        QCOMPARE(saved->begin().key(), std::string("key"));
        // The missing stamp is stored as null, which is not the same as an empty one: an empty
        // stamp that matches lets the entry stand.
        QVERIFY((*saved)["serverFingerprint"].is_null());
        QCOMPARE((*saved)["stats"]["totalQuantity"].get<double>(), 7.0);
    }

    // Typing within the pause sends one request, with the last text, trimmed.
    void typingWithinThePauseSendsOneSearch()
    {
        auto vm = makeVm();
        // The view model takes ownership of the timer. The raw pointer is kept to move time by
        // hand and is good only while the view model holds that timer.
        auto *timer = new ManualOneShotTimer;
        vm->setSearchTimer(std::unique_ptr<OneShotTimer>(timer));
        vm->onSearchTextChanged(QStringLiteral("k"));
        // The pause is 350 ms and each keystroke starts it anew. The keys come at 0, 200 and 549
        // ms. A timer that was not restarted would have fired at 350, but here nothing is sent by
        // 898, and the last millisecond, 899, sends the search.
        timer->advance(200);
        vm->onSearchTextChanged(QStringLiteral("ka"));
        timer->advance(349);
        vm->onSearchTextChanged(QStringLiteral("kab "));
        timer->advance(349);
        QCOMPARE(fake->requestsTo("/public/sales_list.php").size(), size_t(0));
        timer->advance(1);
        // Nobody holds the task the timer started, so the test runs the event loop until the page
        // is there.
        QTRY_VERIFY(vm->paged().has_value());
        const auto lists = fake->requestsTo("/public/sales_list.php");
        QCOMPARE(lists.size(), size_t(1));
        QCOMPARE(lists[0].params.find("q")->second, std::string("kab"));
        QCOMPARE(vm->query(), QStringLiteral("kab"));
        QCOMPARE(vm->page(), qint64(1));
    }

    void anOlderListAnswerArrivingLastIsNotShown()
    {
        auto vm = makeVm();
        fake->with([&] { fake->holdQuery = "old"; });
        // A QCoro task starts running when it is called, so the request goes out without an await.
        // The task is kept in order to wait for its end later.
        QCoro::Task<void> older = vm->applyQuery(QStringLiteral("old"));
        // The older request must have reached the server before the newer one is sent, or the two
        // would not overlap in the intended order.
        QTRY_COMPARE(fake->requestsTo("/public/sales_list.php").size(), size_t(1));
        await(vm->applyQuery(QStringLiteral("new")));
        QCOMPARE(vm->paged()->items.at(0).productName, QStringLiteral("q:new"));
        fake->releaseHeld();
        // Waits until the late answer has been dealt with. Without this the check below could pass
        // simply because the answer had not come yet.
        await(std::move(older));
        QCOMPARE(vm->paged()->items.at(0).productName, QStringLiteral("q:new"));
        QCOMPARE(vm->query(), QStringLiteral("new"));
    }

    // A full load still under way does not replace a newer search's page.
    void aSlowFullLoadKeepsANewerSearchPage()
    {
        auto vm = makeVm();
        fake->with([&] { fake->holdQuery = ""; });
        QCoro::Task<void> full = vm->refreshAll();
        QTRY_COMPARE(fake->requestsTo("/public/sales_list.php").size(), size_t(1));
        // Points the hold at a text no one searches for, so the search for "kabel" is answered at
        // once while the full load's list request stays held.
        fake->with([&] { fake->holdQuery = "held-only-the-first"; });
        await(vm->applyQuery(QStringLiteral("kabel")));
        fake->releaseHeld();
        await(std::move(full));
        QCOMPARE(vm->paged()->items.at(0).productName, QStringLiteral("q:kabel"));
        // Only the list of the full load is dropped. Its other results still count, so the
        // quantity of 5 arrives and the loading state ends.
        QCOMPARE(vm->stats().totalQuantity, 5.0);
        QVERIFY(!vm->loading());
    }

    void presetsCountCalendarDays_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("preset");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to"); // invalid: up to now
        // The presets travel through the table as int, which Qt's test data can carry without
        // registering the enum. The test casts them back.
        const int thisWeek = int(QuickRange::thisWeek), lastWeek = int(QuickRange::lastWeek);
        QTest::newRow("last month in January")
            << zagreb(2025, 1, 15, 9, 0) << int(QuickRange::lastMonth) << QDate(2024, 12, 1) << QDate(2024, 12, 31);
        // This week's Monday is 31 March, and the week before is 24 to 30 March. The clocks went
        // forward on the 30th, so taking 7 times 24 hours from midnight on the 31st would give
        // 23:00 on the 23rd, a day too early.
        QTest::newRow("last week from a Wednesday after the spring change")
            << zagreb(2025, 4, 2, 12, 0) << lastWeek << QDate(2025, 3, 24) << QDate(2025, 3, 30);
        // This Sunday has 25 hours. Going back 6 times 24 hours from 23:30 would give 00:30 on
        // Tuesday the 22nd instead of Monday the 21st.
        QTest::newRow("this week late on the autumn change's Sunday")
            << zagreb(2024, 10, 27, 23, 30) << thisWeek << QDate(2024, 10, 21) << QDate();
        // A Monday opens its own week, even ten minutes after midnight, so the range starts on the
        // same day.
        QTest::newRow("this week on a Monday") << zagreb(2025, 3, 31, 0, 10) << thisWeek << QDate(2025, 3, 31) << QDate();
        // Here counting in hours would hit the right day but the wrong time: 168 hours before
        // midnight on Monday the 28th is 01:00 on the 21st. The check for midnight catches that.
        QTest::newRow("last week over the autumn change")
            << zagreb(2024, 10, 29, 8, 0) << lastWeek << QDate(2024, 10, 21) << QDate(2024, 10, 27);
        QTest::newRow("last month in March (leap year)")
            << zagreb(2024, 3, 1, 0, 0) << int(QuickRange::lastMonth) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("this month") << zagreb(2025, 3, 30, 23, 59) << int(QuickRange::thisMonth) << QDate(2025, 3, 1)
                                    << QDate();
        // At the first moment of 2025 the last year is already the whole of 2024.
        QTest::newRow("last year") << zagreb(2025, 1, 1, 0, 0) << int(QuickRange::lastYear) << QDate(2024, 1, 1)
                                   << QDate(2024, 12, 31);
        QTest::newRow("this year") << zagreb(2025, 6, 1, 12, 0) << int(QuickRange::thisYear) << QDate(2025, 1, 1)
                                   << QDate();
    }
    void presetsCountCalendarDays()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, preset);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const tesmor::DateRange r = SalesAnalysisVM::makeQuick(QuickRange(preset), now);
        QCOMPARE(r.start.date(), from);
        QCOMPARE(r.start.time(), QTime(0, 0));
        // A finished period ends at midnight opening its last day, so its end names a day. A
        // period still running ends at the exact moment passed in.
        if (to.isValid()) {
            QCOMPARE(r.end.date(), to);
            QCOMPARE(r.end.time(), QTime(0, 0));
        } else {
            QCOMPARE(r.end, now);
        }
    }

    // Switching the view asks only for the top list of the measure it shows;
    // until it comes the list is blank, never the last measure in another unit.
    void viewSwitchesReloadOnlyTheTopList()
    {
        auto vm = makeVm();
        await(vm->refreshAll());
        QCOMPARE(vm->top().at(0).name, QStringLiteral("Top quantity"));
        const size_t before = fake->server.requestCount();
        // The call returns at its first wait, with the request under way. The old list has to be
        // gone by then, not only when the answer comes.
        auto switching = vm->setViewMode(SalesViewMode::finance);
        QVERIFY(vm->top().empty());
        await(std::move(switching));
        QCOMPARE(fake->server.requestCount(), before + 1);
        QCOMPARE(fake->requestsTo("/public/sales_top.php").back().params.find("metric")->second, std::string("revenue"));
        QCOMPARE(vm->top().at(0).name, QStringLiteral("Top revenue"));
        await(vm->setViewMode(SalesViewMode::finance)); // the same measure: nothing asked
        QCOMPARE(fake->server.requestCount(), before + 1);
        // Going back to quantities asks again: the list fetched at the start is not kept for
        // reuse.
        await(vm->setViewMode(SalesViewMode::qty));
        QCOMPARE(vm->top().at(0).name, QStringLiteral("Top quantity"));
        QCOMPARE(fake->server.requestCount(), before + 2);
    }

    void chartKeepsASeries()
    {
        auto vm = makeVm();
        await(vm->setViewMode(SalesViewMode::finance));
        fake->server.clearRequests();
        // The chart starts with revenue and profit. Revenue goes out, profit can't because it is
        // alone, vat is ignored and cost is added at the end, which leaves profit and cost in that
        // order.
        vm->toggleChartMetric(FinanceMetric::revenue);
        vm->toggleChartMetric(FinanceMetric::profit); // the last one stays
        vm->toggleChartMetric(FinanceMetric::vat);    // not offered
        vm->toggleChartMetric(FinanceMetric::cost);
        QCOMPARE(vm->chartMetrics(), (QList<FinanceMetric>{FinanceMetric::profit, FinanceMetric::cost}));
        QCOMPARE(fake->server.requestCount(), size_t(0));
        await(vm->setTopMetric(FinanceMetric::profit));
        QCOMPARE(fake->requestsTo("/public/sales_top.php").at(0).params.find("metric")->second, std::string("profit"));
        QCOMPARE(vm->top().at(0).name, QStringLiteral("Top profit"));
        await(vm->setViewMode(SalesViewMode::qty));
        // In the quantity view the request asks for quantity, although profit was chosen just
        // before. The chosen measure counts only in the finance view.
        QCOMPARE(vm->topMetricForRequest(), QStringLiteral("quantity"));
    }

    void pagingAndSortingReloadOnlyTheList()
    {
        auto vm = makeVm();
        // Pages count from 1, so page 0 is refused before anything is sent.
        await(vm->goPage(0));
        QCOMPARE(fake->server.requestCount(), size_t(0));
        await(vm->goPage(3));
        QCOMPARE(vm->paged()->page, qint64(3));
        await(vm->changeSort(QStringLiteral("quantity"), QStringLiteral("asc")));
        const auto lists = fake->requestsTo("/public/sales_list.php");
        QCOMPARE(lists.size(), size_t(2));
        // A new sort order goes back to page 1 from page 3, since the old page number means
        // nothing in the new order.
        QCOMPARE(lists[1].params.find("page")->second, std::string("1"));
        QCOMPARE(lists[1].params.find("sortBy")->second, std::string("quantity"));
        QCOMPARE(lists[1].params.find("sortDir")->second, std::string("asc"));
        QCOMPARE(fake->server.requestCount(), size_t(2));
    }

    void aFailedListKeepsThePageAndShowsTheError()
    {
        auto vm = makeVm();
        await(vm->goPage(2));
        fake->with([&] { fake->listError = "baza ne radi"; });
        await(vm->goPage(3));
        QVERIFY(vm->error());
        QVERIFY2(vm->error()->contains(QStringLiteral("baza ne radi")), qPrintable(*vm->error()));
        // This reads the page still held, not the one asked for: page 2 stays in view after page 3
        // fails.
        QCOMPARE(vm->paged()->page, qint64(2));
    }

    void articlesTakeTheirNameFromWhereTheyWereOpened()
    {
        auto vm = makeVm();
        await(vm->refreshAll());
        QCOMPARE(vm->articleFromTop(QStringLiteral("T2")).name, std::optional<QString>(QStringLiteral("Drugi")));
        QCOMPARE(vm->articleFromTop(QStringLiteral("T2")).jmj, std::optional<QString>(QStringLiteral("M")));
        // An unknown article opened from the top list takes the first row's name. From the sales
        // list, below, it gets no name and no unit.
        QCOMPARE(vm->articleFromTop(QStringLiteral("nema")).name, std::optional<QString>(QStringLiteral("Top quantity")));
        QCOMPARE(vm->articleFromList(QStringLiteral("S1")).name, std::optional<QString>(QStringLiteral("q:")));
        QVERIFY(!vm->articleFromList(QStringLiteral("nema")).name);
        QVERIFY(!vm->articleFromList(QStringLiteral("nema")).jmj);
    }

    void exportWritesTheTenColumns_data()
    {
        QTest::addColumn<bool>("withLines");
        QTest::newRow("two lines") << true;
        QTest::newRow("no lines") << false;
    }
    void exportWritesTheTenColumns()
    {
        QFETCH(bool, withLines);
        // Made before the export and kept to the end of the test, since the folder checked for
        // leftover files is the one it gives.
        const PrivateHome home;
        if (withLines)
            fake->with([&] {
                // The first line is complete. The second has gaps on purpose: a date that can't be
                // read, a label beside the number, a negative quantity, and no unit, price or
                // amounts.
                fake->exportItems = Json::array(
                    {{{"date", "2025-03-07"}, {"docNo", 12}, {"sku", "K1"}, {"productName", "Kabel PP-Y 3x1,5"},
                      {"jmj", "M"}, {"quantity", 2.5}, {"mpc", 1.2}, {"revenue", 3.0}, {"costUnit", 0.8},
                      {"profitAmount", 1.0}},
                     {{"date", "nije datum"}, {"docNo", 13}, {"docNoLabel", "MP-13"}, {"sku", "S2"},
                      {"productName", "Sklopka"}, {"quantity", -1}}});
            });
        auto vm = makeVm();
        bool opened = false;
        // The callback stands for opening the finished file, and its answer says whether that
        // worked. A false leaves the export saved, but the outcome then carries the text for a
        // file that was not shown.
        const SalesAnalysisVM::ExportOutcome out = await(vm->exportToExcel([&](QString) -> QCoro::Task<bool> {
            opened = true;
            co_return false; // no viewer on this machine
        }));
        QVERIFY(!vm->loading());
        const auto req = fake->requestsTo("/public/sales_list.php").at(0);
        QCOMPARE(req.params.find("pageSize")->second, std::string("50000"));
        QCOMPARE(req.params.find("export")->second, std::string("1"));
        const QDir docs = home.documents();
        QCOMPARE(int(out.kind), int(SalesAnalysisVM::ExportOutcome::Kind::ended));
        if (!withLines) {
            QCOMPARE(int(out.end.kind), int(table_export::End::Kind::noData));
            QCOMPARE(table_export::endText(out.end), QStringLiteral("Nema podataka za export."));
            QVERIFY(!opened);
            // The documents folder may not exist at all. Either way, an export without lines must
            // leave no file.
            QVERIFY(!docs.exists() || docs.entryList(QDir::Files).isEmpty());
            return;
        }
        QCOMPARE(int(out.end.kind), int(table_export::End::Kind::saved));
        QVERIFY(opened);
        QCOMPARE(out.end.rows, qint64(2));
        QVERIFY(!out.end.file.shown);
        QCOMPARE(out.end.file.said, fileNotShownText(out.end.file.path));
        QCOMPARE(QFileInfo(out.end.file.path).fileName(), QStringLiteral("Analiza_MP_20250312_1000.xlsx"));
        const XlsxTestBook book = readXlsxForTest(out.end.file.path);
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        const XlsxTestSheet &sheet = book.sheets.at(0);
        const QStringList headers{"Datum", "Dokument", QString::fromUtf8("Šifra"), "Naziv artikla", "JMJ",
                                  QString::fromUtf8("Količina"), "MPC", "Iznos", "Nabavna", "Zarada"};
        for (int c = 0; c < headers.size(); ++c)
            QCOMPARE(sheet.at(0, c)->text, headers[c]);
        // A cell that is not there tests as false, so this proves that the header ends after the
        // tenth column.
        QVERIFY(!sheet.at(0, 10));
        QCOMPARE(sheet.at(1, 0)->text, QStringLiteral("07.03.2025."));
        // The document column holds text even for a plain number, because a label such as MP-13
        // can stand in its place.
        QCOMPARE(sheet.at(1, 1)->text, QStringLiteral("12"));
        QCOMPARE(sheet.at(1, 3)->text, QStringLiteral("Kabel PP-Y 3x1,5"));
        QCOMPARE(sheet.at(1, 5)->number, 2.5);
        QCOMPARE(sheet.at(1, 9)->number, 1.0);
        // A date that can't be read is written as it came, so the line is not lost.
        QCOMPARE(sheet.at(2, 0)->text, QStringLiteral("nije datum"));
        QCOMPARE(sheet.at(2, 1)->text, QStringLiteral("MP-13"));
        QCOMPARE(sheet.at(2, 5)->number, -1.0);
        // The second line has no price. It still gets a number cell holding 0, not an empty one.
        QCOMPARE(sheet.at(2, 6)->kind, XlsxTestCell::Number);
        QCOMPARE(sheet.at(2, 6)->number, 0.0);
        QCOMPARE(sheet.at(1, 6)->numFormat, QStringLiteral("#,##0.00")); // money
    }

    // More lines than the server hands out at once: the export asks page
    // after page and writes every line (it once wrote the first page alone),
    // telling its progress; "Odustani" between two pages writes nothing.
    void exportWritesEveryPage_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("every page") << false;
        QTest::newRow("cancelled after the first page") << true;
    }
    void exportWritesEveryPage()
    {
        QFETCH(bool, cancelled);
        const PrivateHome home;
        fake->with([&] {
            // The server hands out two lines at a time, so five lines take three pages: 2, 2 and
            // 1. Holding the second page stops the export halfway, where its progress can be
            // looked at.
            fake->exportPageCap = 2;
            fake->holdExportPage = 2;
            for (int i = 1; i <= 5; ++i)
                fake->exportItems.push_back({{"date", "2025-03-07"}, {"docNo", i}, {"sku", "K" + std::to_string(i)},
                                             {"productName", "Kabel"}, {"quantity", i}, {"revenue", i * 1.1}});
        });
        auto vm = makeVm();
        QList<table_export::Progress> seen;
        connect(vm.get(), &SafeChangeNotifier::changed, this, [&] {
            // Keeps a progress only when its row count is new, as a change signal can come without
            // one. The list is tested for being empty first, because last() needs an element.
            if (const auto p = vm->exportProgress(); p && (seen.isEmpty() || p->rows != seen.last().rows))
                seen << *p;
        });
        QCoro::Task<SalesAnalysisVM::ExportOutcome> exporting =
            vm->exportToExcel([](QString) -> QCoro::Task<bool> { co_return true; });
        // Once the second page's request is held, the first page has been counted, so the figures
        // below are steady: 2 rows of 5.
        QTRY_COMPARE(fake->listGate.held(), 1);
        QVERIFY(vm->exportProgress());
        QCOMPARE(vm->exportProgress()->rows, qint64(2));
        QCOMPARE(vm->exportProgress()->total, std::optional<qint64>(5));
        QCOMPARE(table_export::progressText(*vm->exportProgress()), QStringLiteral("Exportiram… 2 / 5 redaka"));
        // Cancelled while the second request is already out. That request still has to be answered
        // before the export can end, and the third page is then never asked for.
        if (cancelled)
            vm->cancelExport();
        fake->releaseHeld();
        const SalesAnalysisVM::ExportOutcome out = await(std::move(exporting));
        QVERIFY(!vm->exportProgress());
        QVERIFY(!vm->loading());
        const QDir docs = home.documents();
        QStringList pages;
        // The list on screen uses the same address, so only requests carrying the export parameter
        // are counted.
        for (const auto &r : fake->requestsTo("/public/sales_list.php"))
            if (r.params.find("export") != r.params.end())
                pages << QString::fromStdString(r.params.find("page")->second);
        if (cancelled) {
            QCOMPARE(int(out.end.kind), int(table_export::End::Kind::cancelled));
            QCOMPARE(pages, (QStringList{"1", "2"}));
            QVERIFY(!docs.exists() || docs.entryList(QDir::Files).isEmpty());
            return;
        }
        QCOMPARE(int(out.end.kind), int(table_export::End::Kind::saved));
        QCOMPARE(pages, (QStringList{"1", "2", "3"}));
        QCOMPARE(out.end.rows, qint64(5));
        QCOMPARE(seen.last().rows, qint64(5));
        QVERIFY(out.end.file.shown);
        QCOMPARE(table_export::endText(out.end),
                 QStringLiteral("Exportirano redaka: 5. ") + writtenFileText(out.end.file.path, true));
        const XlsxTestBook book = readXlsxForTest(out.end.file.path);
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        const XlsxTestSheet &sheet = book.sheets.at(0);
        for (int row = 1; row <= 5; ++row) {
            QCOMPARE(sheet.at(row, 2)->text, QStringLiteral("K%1").arg(row));
            QCOMPARE(sheet.at(row, 7)->number, std::round(row * 110.0) / 100.0);
        }
        QVERIFY(!sheet.at(6, 0));
    }

    void clearingTheCacheLoadsAfresh()
    {
        {
            auto first = makeVm();
            await(first->refreshAllWithCache(false));
        }
        fake->server.clearRequests();
        auto vm = makeVm();
        QVERIFY(await(vm->clearCacheAndRefresh()));
        // The first view model left an entry with a matching stamp, which alone would have cut the
        // load to one request. Six show that the entry was gone.
        QCOMPARE(fake->server.requestCount(), size_t(6));
        QVERIFY(!vm->loading());
    }

    // A cache that cannot be deleted ends the clearing: nothing is loaded
    // and it is not reported as cleared.
    void aCacheThatCannotBeDeletedIsNotReportedCleared()
    {
        // A plain file stands where the cache folder should be, so deleting the folder fails.
        QFile blocker(cacheDir->filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Built by hand, because makeVm passes the real cache folder.
        SalesAnalysisVM vm(*api, env.prefs.get(), blocker.fileName(), [] { return zagreb(2025, 3, 12, 10, 0); });
        QVERIFY(!await(vm.clearCacheAndRefresh()));
        QCOMPARE(fake->server.requestCount(), size_t(0));
        // The early end must also clear the loading state, or the view would stay busy with no
        // request under way.
        QVERIFY(!vm.loading());
    }
};

// Runs the tests with an event loop but no display. The moc file is included after it because a
// class with Q_OBJECT is defined in this source file itself.
QTEST_GUILESS_MAIN(TstSalesAnalysisVM)
#include "tst_sales_analysis_vm.moc"
