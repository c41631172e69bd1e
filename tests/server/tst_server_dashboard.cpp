// The stand-in server's dashboard endpoints as the dashboard reads them: this
// week's figures from the daily takings, stock counts that match the quick
// order screen's filters, lists that honour "limit", and bad ranges refused.
#include "core/daily_sales/daily_sales_api.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "features/dashboard/data/dashboard_api.h"
#include "utils/hr_format.h"
#include "features/dashboard/utils/dashboard_format.h"
#include "core/stock/stock_api.h"
#include "core/stock/stock_to_order.h"
#include "core/offers/ponuda_api.h"
#include "features/dashboard/vm/dashboard_vm.h"
#include "features/zaliha_i_narudzbe/vm/stock_lite_order_vm.h"
#include "features/zaliha_i_narudzbe/vm/stock_overview_vm.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QTest>

class TstServerDashboard : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    std::unique_ptr<ApiClient> signedIn(TestEnv &env)
    {
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        await(client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", "korisnik"}, {"password", "demo-pass"}}));
        return client;
    }

    QString one(const std::string &sql, const std::vector<std::string> &args = {})
    {
        DemoDb db(m_server.dbPath().toStdString());
        const auto col = db.column(sql, args);
        return col.empty() || !col[0] ? QString() : QString::fromStdString(*col[0]);
    }

    // The dashboard, the stock overview and the quick order over one client,
    // each loaded as its screen loads it.
    struct StockScreens
    {
        DashboardApi api;
        StockApi stock;
        PonudaApi ponude;
        DashboardVM dashboard;
        StockOverviewVM overview;
        StockLiteOrderVM quickOrder;

        StockScreens(ApiClient &client, Preferences &prefs)
            : api(client), stock(client), ponude(client, prefs), dashboard(api, ponude), overview(stock, prefs),
              quickOrder(stock, prefs, false, false)
        {
            await(dashboard.load());
            await(overview.refreshAll());
            await(quickOrder.fetch());
        }
        bool loaded() const
        {
            return dashboard.overview() && !dashboard.error() && overview.kpis() && !overview.error() &&
                   !quickOrder.error();
        }
    };

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    void overviewIsThisWeekFromTheDemoTables()
    {
        TestEnv env;
        auto client = signedIn(env);
        DashboardApi api(*client);
        const DashboardOverview o = await(api.fetchOverview());
        const QDate today = QDate::currentDate();
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        QCOMPARE(o.sales.weekFrom, monday.toString(Qt::ISODate));
        QCOMPARE(o.sales.weekTo, monday.addDays(6).toString(Qt::ISODate));
        const std::vector<std::string> week{o.sales.weekFrom.toStdString(), o.sales.weekTo.toStdString()};
        QCOMPARE(o.sales.weekTotal, std::round((o.sales.weekMp + o.sales.weekVp) * 100) / 100);
        QCOMPARE(o.sales.visitorsWeekJutro,
                 one("SELECT COALESCE(SUM(jutro), 0) FROM daily_sales_visitors WHERE date BETWEEN ? AND ?", week).toLongLong());
        QCOMPARE(o.stock.itemsTotal, one("SELECT COUNT(*) FROM stock_figures").toLongLong());
        QCOMPARE(o.stock.suppliersTotal, qint64(40));
        QVERIFY(o.stock.needTotalLines > o.stock.criticalA);
        QVERIFY(o.stock.criticalA > 0);
        QVERIFY(o.wcSync.ok);
        QVERIFY(dashboard::fmtUtcToHr(*o.wcSync.lastSyncUtc) != *o.wcSync.lastSyncUtc); // a time stamp that reads

        // The week's series hold the days with figures, each inside the week.
        const WeekSalesSeries sales = await(api.fetchWeekSeries(o.sales.weekFrom, o.sales.weekTo));
        double mp = 0;
        for (const WeekSalesPoint &p : sales) {
            QVERIFY(p.date >= o.sales.weekFrom && p.date <= o.sales.weekTo);
            QCOMPARE(p.total, std::round((p.mp + p.vp) * 100) / 100);
            mp += p.mp;
        }
        QVERIFY(qAbs(mp - o.sales.weekMp) < 0.01);
        const WeekSalesSeries longer = await(api.fetchWeekSeries("2020-01-01", today.toString(Qt::ISODate)));
        QVERIFY(longer.size() > 200);
        const VisitorsWeekSeries visitors = await(api.fetchVisitorsWeekSeries("2020-01-01", today.toString(Qt::ISODate)));
        QVERIFY(visitors.size() > 200);
        for (const VisitorsWeekPoint &v : visitors)
            QCOMPARE(v.total, v.jutro + v.poslijepodne);
    }

    // A week's takings are one figure on the dashboard and in "Dnevna
    // prodaja" ("Kombinirano"): a day typed by hand counts as typed, a day
    // left untyped by the till's and the wholesale documents' totals. The
    // typed takings are wiped first, so that most days are left to the totals.
    void aWeeksTakingsAreOneFigureOnBothScreens()
    {
        DemoServer server;
        QVERIFY(server.start());
        TestEnv env;
        auto client = env.client(server.base(), QStringLiteral("srv-token"));
        await(client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", "admin"}, {"password", "demo-pass"}}));
        DailySalesApi daily(*client);
        await(daily.clearDailySalesData(false));
        const QDate today = QDate::currentDate();
        const QDate month = QDate(today.year(), today.month(), 1).addMonths(-1);
        for (const QDate &d : {month.addDays(2), month.addDays(9), today}) {
            DailySalesRecord r;
            r.date = tesmor::yyyyMmDd(d);
            r.rosvika = {100.25, 20};
            r.web = {30, 0};
            await(daily.upsertDailySales(r));
        }

        DashboardApi api(*client);
        const DashboardOverview o = await(api.fetchOverview());
        DailySalesVM vm(daily);
        await(vm.refresh());
        QVERIFY2(!vm.error(), qPrintable(vm.error().value_or(QString())));
        vm.setDataSource(DataSource::combined);
        vm.setReportPeriod(ReportPeriod::week);
        const PeriodStats &week = vm.periodStats();
        QVERIFY(qAbs(o.sales.weekMp - week.mp) < 0.01);
        QVERIFY(qAbs(o.sales.weekVp - week.vp) < 0.01);
        QVERIFY(qAbs(o.sales.weekTotal - week.total) < 0.01);
        QCOMPARE(o.sales.todayTotal, 150.25);

        // Day by day over a month holding typed and untyped days.
        vm.setReportPeriod(ReportPeriod::customMonth);
        vm.setSelectedMonth(month.toString(QStringLiteral("yyyy-MM")));
        const WeekSalesSeries series = await(api.fetchWeekSeries(tesmor::yyyyMmDd(month),
                                                                 tesmor::yyyyMmDd(month.addMonths(1).addDays(-1))));
        const QList<DailyUi> &days = vm.periodStats().daily;
        QVERIFY(days.size() > 20);
        QCOMPARE(series.size(), days.size());
        for (qsizetype i = 0; i < days.size(); ++i) {
            QCOMPARE(series[i].date, days[i].date);
            QVERIFY2(qAbs(series[i].mp - days[i].mp) < 0.006 && qAbs(series[i].vp - days[i].vp) < 0.006,
                     qPrintable(days[i].date));
        }
        vm.dispose();
    }

    // Each stock tile counts what the quick order screen lists when the tile
    // opens it: "Za naručiti" the need-to-reorder preset, "Kritično (A)" the
    // critical-A preset.
    void stockTilesCountWhatTheirScreenLists()
    {
        TestEnv env;
        auto client = signedIn(env);
        DashboardApi api(*client);
        StockApi stock(*client);
        const DashboardOverview o = await(api.fetchOverview());
        const struct
        {
            const char *tile;
            bool onlyCriticalA, onlyNeedReorder;
            qint64 count;
        } rows[] = {{"Za naručiti", false, true, o.stock.needTotalLines}, {"Kritično (A)", true, false, o.stock.criticalA}};
        for (const auto &row : rows) {
            StockLiteOrderVM screen(stock, *env.prefs, row.onlyCriticalA, row.onlyNeedReorder);
            await(screen.fetch());
            QVERIFY2(!screen.error(), row.tile);
            QVERIFY2(screen.stockPage().has_value(), row.tile);
            QVERIFY2(row.count > 0, row.tile);
            QCOMPARE(screen.stockPage()->total, row.count);
        }
    }

    // "Za naručiti" is one figure: the dashboard's tile, the stock overview's
    // strip and the quick order's summary show the same count, and it is the
    // number of rows the "Za naručiti" filter lists.
    void toOrderIsOneFigure()
    {
        TestEnv env;
        auto client = signedIn(env);
        StockScreens screens(*client, *env.prefs);
        QVERIFY(screens.loaded());
        StockApi &stock = screens.stock;
        const DashboardVM &dashboard = screens.dashboard;
        const StockOverviewVM &overview = screens.overview;
        const StockLiteOrderVM &quickOrder = screens.quickOrder;
        StockListFilters toOrder;
        toOrder.onlyReorder = true;
        const qint64 listed = await(stock.fetchStockList(1, 1, {}, QStringLiteral("sku"), QStringLiteral("asc"), toOrder)).total;
        QVERIFY(listed > 0);
        QCOMPARE(dashboard.toOrderCount(), listed);
        QCOMPARE(overview.toOrderCount(), std::optional<qint64>(listed));
        QCOMPARE(quickOrder.toOrderCount(), std::optional<qint64>(listed));
        // The overview's need cards count the same articles, by class.
        qint64 byClass = 0;
        for (const auto &[cls, n] : overview.kpis()->needByClass)
            byClass += n;
        QCOMPARE(byClass, listed);
    }

    // Figures that read alike count the same articles, on the demo's stock:
    // the quick order's "Hitno" is every article marked "HITNO"; the
    // overview's "Predložene količine" sums the suggestions of the articles
    // its "Ukupno artikala za naručiti" counts; its "Treba dopunu" class A is
    // the class A rows of the "Za naručiti" list, and the dashboard's
    // critical A ("... hitnih artikala razreda A ...") the urgent ones of them.
    void alikeFiguresCountTheSameArticles()
    {
        TestEnv env;
        auto client = signedIn(env);
        StockScreens screens(*client, *env.prefs);
        QVERIFY(screens.loaded());
        StockApi &stock = screens.stock;
        const DashboardVM &dashboard = screens.dashboard;
        const StockOverviewVM &overview = screens.overview;
        const StockLiteOrderVM &quickOrder = screens.quickOrder;

        const auto every = [&](const StockListFilters &filters) {
            QList<StockRow> rows;
            for (qint64 page = 1;; ++page) {
                const StockPage p = await(stock.fetchStockList(page, 200, {}, QStringLiteral("sku"), QStringLiteral("asc"), filters));
                rows += p.items;
                if (p.items.isEmpty() || rows.size() >= p.total)
                    return rows;
            }
        };
        StockListFilters toOrderFilter;
        toOrderFilter.onlyReorder = true;
        const QList<StockRow> toOrder = every(toOrderFilter);
        qint64 suggested = 0, classA = 0, urgentA = 0;
        for (const StockRow &r : toOrder) {
            QVERIFY(stock_to_order::isToOrder(r));
            suggested += std::max<qint64>(r.suggestedQty.value_or(0), 0);
            const bool a = r.classAbc == QStringLiteral("A");
            classA += a;
            urgentA += a && stock_to_order::isUrgent(r);
        }
        const StockKpis &kpis = *overview.kpis();
        QCOMPARE(stock_to_order::count(kpis), qint64(toOrder.size()));
        QCOMPARE(stock_to_order::quantity(kpis), suggested);
        // The demo also suggests quantities for articles not to order.
        QVERIFY(kpis.suggestedTotalQty > suggested);
        QCOMPARE(kpis.needOf(QStringLiteral("A")), classA);
        QCOMPARE(dashboard.overview()->stock.criticalA, urgentA);
        QVERIFY(urgentA > 0 && urgentA < classA);

        StockListFilters urgentFilter;
        urgentFilter.onlyUrgent = true;
        const QList<StockRow> urgent = every(urgentFilter);
        for (const StockRow &r : urgent)
            QVERIFY(stock_to_order::isUrgent(r));
        // More than one page of the quick order, which counted its page.
        QVERIFY(urgent.size() > 30);
        QCOMPARE(quickOrder.urgentCount(), std::optional<qint64>(urgent.size()));
    }

    void listsHonourTheLimit()
    {
        TestEnv env;
        auto client = signedIn(env);
        DashboardApi api(*client);
        const QList<TopItem> top = await(api.fetchTopItems());
        QCOMPARE(top.size(), 6);
        for (int i = 1; i < top.size(); ++i)
            QVERIFY(top[i - 1].value >= top[i].value);
        QVERIFY(!top[0].naziv.isEmpty());
        const QList<SuggestionPreview> sug = await(api.fetchSuggestionsPreview());
        QCOMPARE(sug.size(), 6);
        for (const SuggestionPreview &s : sug)
            QVERIFY(s.suggestedQty > 0);
        QVERIFY(sug[0].urgentFlag); // the critical ones first

        auto http = m_server.http("korisnik");
        QVERIFY(http);
        for (const auto &[limit, count] : std::vector<std::pair<std::string, size_t>>{{"2", 2}, {"0", 1}, {"500", 50}, {"x", 6}}) {
            auto res = http->Get("/public/top_items.php?limit=" + limit);
            QVERIFY(res);
            QCOMPARE(res->status, 200);
            QCOMPARE(Json::parse(res->body)["data"]["items"].size(), count);
        }
        auto res = http->Get("/public/order_suggestions_preview.php?limit=3");
        QCOMPARE(Json::parse(res->body)["data"]["items"].size(), size_t(3));
        QVERIFY(Json::parse(res->body)["data"]["items"][0]["urgent_flag"].is_boolean());
    }

    void badRangesAndStrangersAreRefused()
    {
        auto http = m_server.http("korisnik");
        for (const char *path : {"/public/sales_week_series.php?from=2025-02-30&to=2025-03-09",
                                 "/public/visitors_week_series.php?from=&to=2025-03-09",
                                 "/public/sales_week_series.php?from=2025-03-03'--&to=2025-03-09"}) {
            auto res = http->Get(path);
            QVERIFY(res);
            QCOMPARE(res->status, 400);
            QCOMPARE(Json::parse(res->body)["ok"], Json(false));
        }
        // Without the login cookie, nothing.
        auto anonymous = m_server.http();
        auto res = anonymous->Get("/public/overview.php");
        QVERIFY(res);
        QCOMPARE(res->status, 403);
    }
};

QTEST_GUILESS_MAIN(TstServerDashboard)
#include "tst_server_dashboard.moc"
