// The article details state over real HTTP: what the full load and the lines
// loads ask for, what they keep on failure, sorting and paging, and that an
// answer overtaken by a newer one of its kind is never applied.
#include "features/sales/product_sales_fixture.h"
#include "features/sales/vm/product_details_vm.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The range that makeVm gives the view model. It ends at 23:59:59, yet the queries checked below
// carry plain dates, from=2025-03-01&to=2025-03-31, so the time of day must not reach the server.
tesmor::DateRange march()
{
    return {QDateTime(QDate(2025, 3, 1), QTime(0, 0)), QDateTime(QDate(2025, 3, 31), QTime(23, 59, 59))};
}
} // namespace

// Each test and each data row gets a new fixture with its own server and a new view model. The
// pattern is to set the answers, await a load, then check the recorded requests as well as the
// state. Tests about overlapping loads hold one lines answer with holdLines, keep the task
// unawaited, and let it go with openGate.
class TstProductDetailsVm : public QObject
{
    Q_OBJECT
    std::unique_ptr<ProductSalesFixture> f;
    // Declared after f because it is built on f->api: members are destroyed in reverse order, so
    // the view model goes before the fixture.
    std::unique_ptr<ProductDetailsVM> vm;

    // A test may call this again to start from an unloaded view model while the fixture keeps its
    // answers and failures. Leaving out jmj means the caller gave no unit.
    void makeVm(std::optional<QString> name = QStringLiteral("Kabel PP-Y 3x1,5"),
                std::optional<QString> jmj = std::nullopt)
    {
        vm = std::make_unique<ProductDetailsVM>(*f->api, QStringLiteral("A-1"), name, jmj, march());
    }

private slots:
    void init()
    {
        f = std::make_unique<ProductSalesFixture>();
        makeVm();
    }
    void cleanup()
    {
        // The view model goes first because it was built on the fixture's api.
        vm.reset();
        f.reset();
    }

    void fullLoadAsksForAllThreeAndAppliesThem()
    {
        f->setDaily(productDays({1, 2, 6}));
        // 25 lines are more than one page of 20, so the item count (20) and the total (25) checked
        // below cannot be mixed up.
        f->setTotal(25);
        // A new view model already reports loading before loadAll is called, so the screen does
        // not start out looking empty.
        QVERIFY(vm->loading());
        // The spy is attached before the load so that it also counts the change that turns busy
        // on.
        QSignalSpy changes(vm.get(), &SafeChangeNotifier::changed);
        await(vm->loadAll());

        const auto stats = f->requestsTo("sales_product_stats.php");
        const auto daily = f->requestsTo("sales_product_daily.php");
        const auto lines = f->requestsTo("sales_product_lines.php");
        QCOMPARE(stats.size(), size_t(1));
        QCOMPARE(daily.size(), size_t(1));
        QCOMPARE(lines.size(), size_t(1));
        QCOMPARE(ProductSalesFixture::queryOf(stats[0]), std::string("sku=A-1&from=2025-03-01&to=2025-03-31"));
        QCOMPARE(ProductSalesFixture::queryOf(daily[0]), std::string("sku=A-1&from=2025-03-01&to=2025-03-31"));
        // The first view sorts by date, newest first, 20 lines to a page. The whole string is
        // compared, so the order of the parameters matters too.
        QCOMPARE(ProductSalesFixture::queryOf(lines[0]),
                 std::string("sku=A-1&from=2025-03-01&to=2025-03-31&page=1&pageSize=20&sortBy=date&sortDir=desc"));

        QVERIFY(!vm->loading());
        QVERIFY(!vm->error());
        QVERIFY(vm->stats());
        QCOMPARE(vm->stats()->revenue, 120.5);
        QCOMPARE(vm->daily().size(), size_t(3));
        QVERIFY(vm->lines());
        QCOMPARE(vm->lines()->items.size(), size_t(20));
        QCOMPARE(vm->lines()->total, qint64(25));
        // Busy on, then everything in one change.
        QCOMPARE(changes.count(), 2);
    }

    // The unit comes from the stats answer, then from the caller, then is "KOM"; an empty text
    // counts as missing. The title is the given name, or else the article number. In the second
    // row the stats unit is empty, so the caller's "m" is used, and with no name the title is
    // "A-1".
    void unitAndTitleFallBack_data()
    {
        QTest::addColumn<QString>("statsJmj"); // "-": none in the answer
        QTest::addColumn<QString>("inputJmj"); // "-": none given
        QTest::addColumn<QString>("name");     // "-": none given
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("title");
        QTest::newRow("stats unit wins") << "L" << "m" << "Kabel" << "L" << "Kabel";
        QTest::newRow("empty stats unit, caller's") << "" << "m" << "-" << "m" << "A-1";
        QTest::newRow("empty stats unit, none given") << "" << "-" << "" << "KOM" << "A-1";
        QTest::newRow("no stats unit, none given") << "-" << "-" << "Kabel" << "KOM" << "Kabel";
    }
    void unitAndTitleFallBack()
    {
        QFETCH(QString, statsJmj);
        QFETCH(QString, inputJmj);
        QFETCH(QString, name);
        QFETCH(QString, unit);
        QFETCH(QString, title);
        // Only "-" becomes nullopt. An empty text stays a present but empty value, which is a
        // separate case from a missing one.
        auto opt = [](const QString &s) { return s == "-" ? std::nullopt : std::optional<QString>(s); };
        // The quantity is sent as text in local notation, with a dot for thousands and a comma for
        // decimals. It must be read as 1234.5 for the formatted check below to give "1.234,5"
        // again.
        Json s{{"sku", "A-1"}, {"total_qty", "1.234,5"}};
        if (statsJmj != "-")
            s["jmj"] = statsJmj.toStdString();
        f->setStats(s);
        // Name and unit are constructor arguments, so the view model from init() cannot be used
        // here.
        makeVm(opt(name), opt(inputJmj));
        await(vm->loadAll());
        QCOMPARE(vm->unit(), unit);
        QCOMPARE(vm->title(), title);
        // A quantity is shown with the unit chosen above, while revenue ignores it and gets two
        // decimals, a no-break space and the euro sign.
        QCOMPARE(vm->fmt(ProductChartMetric::qty, vm->stats()->totalQty), "1.234,5 " + unit);
        QCOMPARE(vm->fmt(ProductChartMetric::revenue, 1234.5), QString::fromUtf8("1.234,50\u00a0€"));
    }

    // A full load is all or nothing: whichever of the three requests fails, the other two answers
    // must not be applied either. Hence one row for each request.
    void failedFullLoadKeepsTheLastData_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("stats") << "stats";
        QTest::newRow("day series") << "daily";
        QTest::newRow("lines") << "lines";
    }
    void failedFullLoadKeepsTheLastData()
    {
        QFETCH(QString, failing);
        f->setDaily(productDays({1, 2}));
        f->setTotal(3);
        await(vm->loadAll());
        f->setFailing({failing.toStdString()});
        // The day series changes from two days to one along with the failure, so a partly applied
        // load would show up as a size of 1 instead of 2.
        f->setDaily(productDays({5}));
        await(vm->loadAll());
        QVERIFY(!vm->loading());
        QVERIFY(vm->error());
        // The message is made of the HTTP status and the server's own text. qPrintable puts the
        // actual message in the test log on a mismatch.
        QVERIFY2(vm->error()->startsWith("Greška na poslužitelju (HTTP 500)"), qPrintable(*vm->error()));
        QVERIFY(vm->error()->contains("Baza nedostupna"));
        QCOMPARE(vm->daily().size(), size_t(2)); // nothing of the failed load applied
        QCOMPARE(vm->lines()->total, qint64(3));

        // A first load that fails leaves the empty forms.
        makeVm();
        await(vm->loadAll());
        QVERIFY(vm->error());
        QVERIFY(!vm->stats());
        QVERIFY(vm->daily().empty());
        QVERIFY(!vm->lines());

        // The next load starts by clearing the error.
        f->setFailing({});
        await(vm->loadAll());
        QVERIFY(!vm->error());
        // The single day set before the failures is applied only now, by the first load that
        // succeeds.
        QCOMPARE(vm->daily().size(), size_t(1));
    }

    // The first view is date descending. A tap on the current sort column flips its direction, and
    // a tap on another column starts ascending. So {0} gives date asc, {0, 0} gives desc again,
    // and {5, 1, 5} ends on profit asc because the direction of an earlier visit to a column is
    // not remembered.
    void sortTapsAskForTheRightOrder_data()
    {
        // Column indexes: 0 date, 1 docNo, 2 qty, 3 revenue, 4 cost, 5 profit.
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QString>("sortDir");
        QTest::addColumn<QString>("heading"); // of the last tapped column
        QTest::newRow("Datum once") << QList<int>{0} << "date" << "asc" << QString::fromUtf8("Datum ↑");
        QTest::newRow("Datum twice") << QList<int>{0, 0} << "date" << "desc" << QString::fromUtf8("Datum ↓");
        QTest::newRow("Prihod after Datum") << QList<int>{0, 3} << "revenue" << "asc" << QString::fromUtf8("Prihod ↑");
        QTest::newRow("Prihod twice") << QList<int>{3, 3} << "revenue" << "desc" << QString::fromUtf8("Prihod ↓");
        QTest::newRow("Zarada, Dok., Zarada") << QList<int>{5, 1, 5} << "profit" << "asc"
                                              << QString::fromUtf8("Zarada ↑");
        QTest::newRow("Dok. three times") << QList<int>{1, 1, 1} << "docNo" << "asc" << QString::fromUtf8("Dok. ↑");
        QTest::newRow("Količina") << QList<int>{2} << "qty" << "asc" << QString::fromUtf8("Količina ↑");
        QTest::newRow("Nabava") << QList<int>{4} << "cost" << "asc" << QString::fromUtf8("Nabava ↑");
    }
    void sortTapsAskForTheRightOrder()
    {
        QFETCH(QList<int>, taps);
        QFETCH(QString, sortBy);
        QFETCH(QString, sortDir);
        QFETCH(QString, heading);
        // 45 lines make three pages, so the view can move to page 2 first and the return to page 1
        // after a sort can be seen.
        f->setTotal(45);
        await(vm->loadAll());
        QCOMPARE(vm->headingText(0), QString::fromUtf8("Datum ↓")); // the first view
        await(vm->nextPage());
        QCOMPARE(vm->page(), 2);
        // Forgets the requests of the full load and the page change, so the counts below cover the
        // taps alone.
        f->server.clearRequests();

        // Each tap is awaited before the next, so the requests arrive in tap order and the last
        // one recorded belongs to the last tap.
        for (int c : taps)
            await(vm->sortByColumn(c));
        // Only the lines were asked for, once per tap, back on page 1.
        QCOMPARE(f->server.requestCount(), size_t(taps.size()));
        const auto lines = f->requestsTo("sales_product_lines.php");
        QCOMPARE(lines.size(), size_t(taps.size()));
        const RecordedRequest &last = lines.back();
        QCOMPARE(QString::fromStdString(ProductSalesFixture::param(last, "sortBy")), sortBy);
        QCOMPARE(QString::fromStdString(ProductSalesFixture::param(last, "sortDir")), sortDir);
        QCOMPARE(ProductSalesFixture::param(last, "page"), std::string("1"));
        QCOMPARE(vm->page(), 1);
        QCOMPARE(vm->sortColumn(), taps.back());
        QCOMPARE(vm->headingText(taps.back()), heading);
        // Only the sorted column has an arrow; the others show their plain heading.
        for (int c = 0; c < 6; ++c)
            if (c != taps.back())
                QCOMPARE(vm->headingText(c), ProductDetailsVM::columns()[size_t(c)].heading);
    }

    // The totals lie around the page size of 20. With 41 lines the pages hold 20, 20 and 1; with
    // none there is still a page 1, just an empty one.
    void paging_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("nextOnFirst");
        QTest::addColumn<int>("itemsOnLast");
        QTest::newRow("no lines") << 0 << false << 0;
        QTest::newRow("exactly one page") << 20 << false << 20;
        QTest::newRow("one more than a page") << 21 << true << 1;
        QTest::newRow("three pages") << 41 << true << 1;
    }
    void paging()
    {
        QFETCH(int, total);
        QFETCH(bool, nextOnFirst);
        QFETCH(int, itemsOnLast);
        f->setTotal(total);
        await(vm->loadAll());
        QVERIFY(!vm->canPreviousPage());
        QCOMPARE(vm->canNextPage(), nextOnFirst);
        QCOMPARE(vm->pillText(), QString::fromUtf8("Str. 1 • %1").arg(total));
        QCOMPARE(vm->pagerText(), QString::fromUtf8("Stranica 1 • %1 linija").arg(total));
        // Walks on until the view model itself says there is no next page, so a wrong limit shows
        // up as a wrong last page below.
        while (vm->canNextPage())
            await(vm->nextPage());
        // Rounds up: 20 gives 39 / 20 = 1, 21 gives 40 / 20 = 2, 41 gives 60 / 20 = 3. A total of
        // 0 gives 19 / 20 = 0, which max raises to 1.
        const int lastPage = std::max(1, (total + 19) / 20);
        QCOMPARE(vm->page(), lastPage);
        // page() is the page asked for and lines()->page the one in the answer; after a successful
        // load they must agree.
        QCOMPARE(vm->lines()->page, qint64(lastPage));
        QCOMPARE(int(vm->lines()->items.size()), itemsOnLast);
        QCOMPARE(vm->canPreviousPage(), lastPage > 1);
        if (lastPage > 1) {
            f->server.clearRequests();
            await(vm->previousPage());
            QCOMPARE(vm->page(), lastPage - 1);
            QCOMPARE(ProductSalesFixture::param(f->requestsTo("sales_product_lines.php").back(), "page"),
                     std::to_string(lastPage - 1));
            QCOMPARE(f->server.requestCount(), size_t(1));
        }
    }

    // After a failure the requested page and the shown page differ: page() is already 2 while the
    // lines and the pager text still belong to page 1. The paging buttons follow the requested
    // page, so the user can step back from it.
    void failedPageLoadKeepsTheShownPage()
    {
        f->setTotal(50);
        await(vm->loadAll());
        f->setFailing({"lines"});
        await(vm->nextPage());
        QCOMPARE(vm->page(), 2); // judged from the requested page
        QCOMPARE(vm->lines()->page, qint64(1));
        QVERIFY(vm->error());
        QVERIFY(!vm->linesLoading());
        QVERIFY(vm->canPreviousPage());
        QCOMPARE(vm->pagerText(), QString::fromUtf8("Stranica 1 • 50 linija"));

        // A failed sort keeps the new sort marked, on page 1.
        await(vm->sortByColumn(3));
        QCOMPARE(vm->page(), 1);
        QCOMPARE(vm->headingText(3), QString::fromUtf8("Prihod ↑"));
        // The rows on screen are still those of the first load, sorted by date, although the
        // heading already marks revenue.
        QCOMPARE(vm->lines()->sortBy, QString("date"));
    }

    void linesLoadShowsBusyAndDisablesPaging()
    {
        f->setTotal(50);
        await(vm->loadAll());
        // The gate picks the answer to hold by its sort, and nextPage keeps the sort of the first
        // view, date descending.
        f->holdLines("date", "desc");
        // A QCoro task starts running when it is called and goes on until it first has to wait.
        // The busy state is therefore already set on the next line, although nothing has been
        // awaited.
        QCoro::Task<void> next = vm->nextPage();
        QVERIFY(vm->linesLoading());
        QVERIFY(!vm->canNextPage());
        // Page 2 is already asked for, so going back is blocked here by the running load and not
        // by the page number; it is possible again once the load ends.
        QVERIFY(!vm->canPreviousPage());
        QVERIFY(!vm->loading());
        // The gate has to open before the await, or the held answer would never arrive and the
        // await could not finish.
        f->openGate();
        await(std::move(next));
        QVERIFY(!vm->linesLoading());
        QVERIFY(vm->canPreviousPage());
    }

    void anOlderSortAnswerIsDropped()
    {
        f->setTotal(30);
        await(vm->loadAll());
        // "Prihod ↑" is held back, then "Prihod ↓" answers first.
        f->holdLines("revenue", "asc");
        QCoro::Task<void> first = vm->sortByColumn(3);
        QCoro::Task<void> second = vm->sortByColumn(3);
        await(std::move(second));
        QCOMPARE(vm->lines()->sortDir, QString("desc"));
        // Busy follows the newest request: it is already off although the first answer is still
        // held back.
        QVERIFY(!vm->linesLoading());
        f->openGate();
        // Only now does the overtaken answer come in. It must change neither the lines nor the
        // busy state.
        await(std::move(first));
        QCOMPARE(vm->lines()->sortBy, QString("revenue"));
        QCOMPARE(vm->lines()->sortDir, QString("desc"));
        QCOMPARE(vm->lines()->items.front().docNo, qint64(2001));
        QCOMPARE(vm->headingText(3), QString::fromUtf8("Prihod ↓"));
        QVERIFY(!vm->linesLoading());
    }

    // Lines answers are ranked across both kinds of load. The sort starts after the full load and
    // so is newer, which means the full load must drop its own lines but still apply its stats and
    // finish its busy state.
    void aFullLoadsLinesDoNotReplaceANewerSort()
    {
        f->setTotal(30);
        f->holdLines("date", "desc");
        QCoro::Task<void> full = vm->loadAll();
        QCoro::Task<void> sort = vm->sortByColumn(3);
        await(std::move(sort));
        f->openGate();
        await(std::move(full));
        QVERIFY(!vm->loading());
        QVERIFY(vm->stats()); // the full load's own results are kept
        QCOMPARE(vm->lines()->sortBy, QString("revenue"));
        QCOMPARE(vm->lines()->sortDir, QString("asc"));
    }

    void anOlderFullLoadIsDropped()
    {
        f->setTotal(30);
        f->holdLines("date", "desc");
        QCoro::Task<void> older = vm->loadAll();
        QTRY_VERIFY(f->holding()); // its lines answer (total 30) waits
        f->setTotal(45);
        // This load asks for the same sort as the held one and still finishes while the gate is
        // shut, so the test depends on the gate holding only the first such answer.
        await(vm->loadAll());
        QCOMPARE(vm->lines()->total, qint64(45));
        f->openGate();
        await(std::move(older));
        QCOMPARE(vm->lines()->total, qint64(45));
        QVERIFY(!vm->loading());
        QVERIFY(!vm->error());
    }

    // A tap removes a metric that is on and appends one that is off, so the list keeps the order
    // in which metrics were added. The last one left cannot be removed: after profit goes, the tap
    // on revenue changes nothing.
    void chartMetricsToggle_data()
    {
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QList<int>>("metrics");
        using M = ProductChartMetric;
        QTest::newRow("first view") << QList<int>{} << QList<int>{int(M::profit), int(M::revenue)};
        QTest::newRow("add quantity at the end")
            << QList<int>{int(M::qty)} << QList<int>{int(M::profit), int(M::revenue), int(M::qty)};
        QTest::newRow("remove profit") << QList<int>{int(M::profit)} << QList<int>{int(M::revenue)};
        QTest::newRow("the last one stays")
            << QList<int>{int(M::profit), int(M::revenue)} << QList<int>{int(M::revenue)};
        QTest::newRow("removed and added again goes last")
            << QList<int>{int(M::profit), int(M::profit)} << QList<int>{int(M::revenue), int(M::profit)};
    }
    void chartMetricsToggle()
    {
        QFETCH(QList<int>, taps);
        QFETCH(QList<int>, metrics);
        for (int t : taps)
            vm->toggleChartMetric(ProductChartMetric(t));
        QList<int> got;
        for (ProductChartMetric m : vm->chartMetrics())
            got << int(m);
        QCOMPARE(got, metrics);
        // Neither a chip tap nor the summary choice asks the server.
        vm->setSummaryMetric(ProductChartMetric::mpcUnit);
        QCOMPARE(vm->summaryMetric(), ProductChartMetric::mpcUnit);
        // No load was started in this test, so a count of zero also shows that building a view
        // model sends nothing.
        QCOMPARE(f->server.requestCount(), size_t(0));
    }

    // The profit cell uses profitAmount first, then marginAmount, then 0: the first row has both 4
    // and 9 and shows 4. A date that cannot be read is shown as it came, a missing number counts
    // as 0, and docNo may be text or a number.
    void lineCells_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<double>("profit");
        QTest::newRow("profit")
            << R"({"date":"2025-03-07","docNo":"4711","quantity":1234.5,"revenue":10,"costTotal":6,"profitAmount":4,"marginAmount":9})"
            << QStringList{"07.03.2025.", "4711", "1.234,5", "10,00 €", "6,00 €", "4,00 €"} << 4.0;
        QTest::newRow("margin when no profit")
            << R"({"date":"2025-03-07","docNo":1,"quantity":-2,"marginAmount":-3.5})"
            << QStringList{"07.03.2025.", "1", "-2", "0,00 €", "0,00 €", "-3,50 €"} << -3.5;
        QTest::newRow("neither, odd date") << R"({"date":"7.3.","quantity":0.125})"
                                           << QStringList{"7.3.", "0", "0,125", "0,00 €", "0,00 €", "0,00 €"} << 0.0;
    }
    void lineCells()
    {
        QFETCH(QString, json);
        QFETCH(QStringList, cells);
        QFETCH(double, profit);
        // The record is read from JSON as a server answer would be, so the reader and the cell
        // formatting are checked together. Both helpers are static and need no load.
        const SaleRecord r = SaleRecord::fromJson(Json::parse(json.toStdString()));
        QStringList got;
        for (int c = 0; c < 6; ++c)
            got << ProductDetailsVM::cellText(r, c);
        // Amounts contain a no-break space; it is swapped for a plain one so that the expected
        // cells can be typed normally.
        got.replaceInStrings(QChar(0x00A0), QStringLiteral(" "));
        QCOMPARE(got, cells);
        QCOMPARE(ProductDetailsVM::lineProfit(r), profit);
    }

    void closedScreenIgnoresLateAnswers()
    {
        f->holdLines("date", "desc");
        QCoro::Task<void> load = vm->loadAll();
        // Closes the view model while its load is still waiting. The object itself lives on until
        // cleanup(), so the resumed load does not touch freed memory.
        vm->dispose();
        // Attached after dispose so that the change that turned busy on is not counted; from here
        // on no change may be signalled.
        QSignalSpy changes(vm.get(), &SafeChangeNotifier::changed);
        f->openGate();
        await(std::move(load));
        QCOMPARE(changes.count(), 0);
        QVERIFY(!vm->stats());
    }
};

// Starts a QCoreApplication without a GUI; its event loop drives the network replies and the
// awaits. The moc file is included below because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same file.
QTEST_GUILESS_MAIN(TstProductDetailsVm)
#include "tst_product_details_vm.moc"
