// The dashboard against an in-process server: its six requests strictly in
// turn, the page they fill, the error card that keeps nothing of a failed
// load, the ways into the quick order screen, the charts' hover, and the
// arrangement at narrow and wide widths in both themes.
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "features/dashboard/data/dashboard_api.h"
#include "features/dashboard/screens/sales_stock_dashboard_screen.h"
#include "features/dashboard/utils/dashboard_chart_geometry.h"
#include "features/dashboard/vm/dashboard_vm.h"
#include "features/dashboard/widgets/dashboard_chart_legend.h"
#include "features/dashboard/widgets/dashboard_chart_tip.h"
#include "features/dashboard/widgets/dashboard_grid.h"
#include "features/dashboard/widgets/visitors_dual_line_chart.h"
#include "features/dashboard/widgets/week_sales_chart.h"
#include "core/stock/stock_api.h"
#include "core/offers/ponuda_api.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVariantAnimation>
#include <mutex>

namespace {

// One answered request as the server saw it. Both times are milliseconds on DashServer's clock, so
// the times of different requests can be compared. The start is read on entering the handler,
// before the gate and the pause.
struct Call
{
    std::string path, query;
    qint64 start, end;
};

// The six endpoints of a dashboard load, each answering after a short pause
// so that overlapping requests would show.
struct DashServer
{
    TestServer server;
    // Guards the list of calls, which the server's handler threads append to while the test thread
    // takes it.
    std::mutex m;
    std::vector<Call> calls;
    QElapsedTimer clock;
    // Only the offers request obeys this status. It is the last of the six, so an error here comes
    // after five good answers. The handler reads it without the mutex, so the tests change it only
    // between loads.
    int offersStatus = 200;
    int pauseMs = 15;
    // While set, every answer waits for `gate` first.
    std::atomic<bool> holding{false};
    // Made from the server, so it has to be declared after it. Tests poll held() until it is 1 to
    // know that the first request has arrived and is waiting.
    Latch gate = server.latch();
    // Kept as a member because its handler returns a copy of it as it is at each request. A figure
    // changed between two loads therefore shows up in the second one.
    Json overview;

    // The figures are picked for their edge cases: 1234.5 and 800.4 have to be rounded, 1234 needs
    // a thousands dot, no critical article must still leave a banner, and a past synchronisation
    // with "ok" false asks for its own dot colour.
    DashServer()
    {
        clock.start();
        overview = Json{{"ok", true},
                        {"data",
                         {{"wc_sync", {{"last_sync_utc", "2025-03-05 10:15:00"}, {"ok", false}}},
                          {"sales",
                           {{"today_total", 1234.5},
                            {"week_mp", 5000},
                            {"week_vp", 800.4},
                            {"week_total", 5800.4},
                            {"week_from", "2025-03-03"},
                            {"week_to", "2025-03-09"},
                            {"visitors_today_jutro", 31},
                            {"visitors_today_poslijepodne", 44},
                            {"visitors_week_jutro", 1200},
                            {"visitors_week_poslijepodne", 1460}}},
                          {"stock", {{"items_total", 1234}, {"suppliers_total", 56}, {"need_total_lines", 87}, {"critical_a", 0}}}}}};
        answer("/public/overview.php", [this] { return overview; });
        // Three of the seven days and no totals: the screen has to add the missing days and the
        // sums itself. The zero for one of the two figures on the 5th and the 6th is a real value,
        // not a missing day.
        answer("/public/sales_week_series.php", [] {
            return Json{{"data",
                         {{"points",
                           {{{"date", "2025-03-03"}, {"mp", 900}, {"vp", 300}},
                            {{"date", "2025-03-05"}, {"mp", 1500}, {"vp", 0}},
                            {{"date", "2025-03-06"}, {"mp", 0}, {"vp", 400}}}}}}};
        });
        answer("/public/visitors_week_series.php", [] {
            return Json{{"data",
                         {{"points",
                           {{{"date", "2025-03-03"}, {"jutro", 40}, {"poslijepodne", 55}},
                            {{"date", "2025-03-04"}, {"jutro", 35}, {"poslijepodne", 60}}}}}}};
        });
        answer("/public/top_items.php", [] {
            return Json{{"data",
                         {{"items",
                           {{{"sku", "1"}, {"naziv", "Kabel PP-Y 3x1,5"}, {"value", 812.4}},
                            {{"sku", "2"}, {"naziv", "Sklopka FID"}, {"value", 402}}}}}}};
        });
        // This list lies beside "data" instead of under it, and its records have gaps: no urgent
        // flag on two of them, an empty name, a null class. All three must still become chips.
        answer("/public/order_suggestions_preview.php", [] {
            return Json{{"items",
                         {{{"sku", "1"}, {"naziv", "Utičnica"}, {"class_abc", "a"}, {"suggested_qty", 12}, {"urgent_flag", true}},
                          {{"sku", "2"}, {"naziv", ""}, {"class_abc", "B"}, {"suggested_qty", 1234}},
                          {{"sku", "3"}, {"naziv", "Žarulja"}, {"class_abc", nullptr}, {"suggested_qty", 3}}}}};
        });
        // Registered apart from answer() because this endpoint can also refuse with a status and a
        // plain text, which the error card then has to quote.
        server.http().Get("/public/ponude_month_accepted_summary.php",
                          [this](const httplib::Request &req, httplib::Response &res) {
                              const qint64 start = clock.elapsed();
                              if (holding)
                                  gate.wait();
                              server.sleepFor(std::chrono::milliseconds(pauseMs));
                              if (offersStatus != 200) {
                                  res.status = offersStatus;
                                  res.set_content("Ponude nisu dostupne", "text/plain");
                              } else {
                                  TestServer::json(res, Json{{"ok", true},
                                                             {"data", {{"total_count", 12}, {"accepted_count", 5}}}});
                              }
                              // Recorded before the handler returns, so the end time is taken
                              // before the answer leaves. A client that waits for its answer can't
                              // start the next request earlier than that, which is what the check
                              // of the order relies on.
                              record(req, start);
                          });
    }
    // Takes a function instead of a finished value, so the body is built anew for each request.
    // The wait at the gate comes before the pause, and both lie between the recorded start and
    // end.
    void answer(const std::string &path, std::function<Json()> body)
    {
        server.http().Get(path, [this, body](const httplib::Request &req, httplib::Response &res) {
            const qint64 start = clock.elapsed();
            if (holding)
                gate.wait();
            server.sleepFor(std::chrono::milliseconds(pauseMs));
            TestServer::json(res, body());
            record(req, start);
        });
    }
    // The query is cut from the raw target, which keeps the order and the encoding the client
    // sent: "/public/top_items.php?limit=6" is stored with the query "limit=6". A target without a
    // question mark gets an empty query.
    void record(const httplib::Request &req, qint64 start)
    {
        std::lock_guard l(m);
        const auto q = req.target.find('?');
        calls.push_back({req.path, q == std::string::npos ? "" : req.target.substr(q + 1), start, clock.elapsed()});
    }
    // Hands over the calls and leaves the list empty under the same lock, so the next take counts
    // only what was answered since this one.
    std::vector<Call> takeCalls()
    {
        std::lock_guard l(m);
        return std::exchange(calls, {});
    }
};

} // namespace

// Every test function and every data row gets its own server, client and API objects from init().
// The page stacks are locals of the tests, so they are gone before cleanup() takes down what the
// screen was built on, also when a check fails half way.
class TstSalesStockDashboardScreen : public QObject
{
    Q_OBJECT
    TestEnv env;
    std::unique_ptr<DashServer> fake;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<DashboardApi> api;
    std::unique_ptr<StockApi> stock;
    std::unique_ptr<PonudaApi> ponude;
    QList<std::pair<bool, bool>> opened; // the flags the quick order pages were made with

    // The dashboard at the bottom of a page stack, `width` wide, loaded.
    std::unique_ptr<PageStack> open(int width, SalesStockDashboardScreen **out, bool waitLoaded = true)
    {
        // Stands in for the factory of the quick order page. It notes the two flags and returns a
        // bare widget whose object name is how a test recognises it on top of the stack.
        auto *screen = new SalesStockDashboardScreen(*api, *stock, *ponude, [this](bool a, bool r) -> QWidget * {
            opened.push_back({a, r});
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("QuickOrderPage"));
            return page;
        });
        // The screen lives in the stack, so the pointer given out through "out" is good only as
        // long as the returned stack is.
        auto stack = std::make_unique<PageStack>(screen);
        stack->resize(width, 1000);
        stack->show();
        // QVERIFY can't be used here: it leaves with a plain return, and this function has to
        // return a value.
        if (!QTest::qWaitForWindowExposed(stack.get()))
            qFatal("window not shown");
        *out = screen;
        if (waitLoaded) {
            // The six pauses of 15 ms alone take at least 90 ms, so the limit of ten seconds is
            // only for slow machines. A timeout just warns, and the checks of the calling test
            // then report what is missing.
            if (!QTest::qWaitFor([screen] { return !screen->vm().loading(); }, 10000))
                qWarning("the dashboard's load did not end");
            // Lets events posted at the end of the load, such as layout requests, be handled
            // before the caller measures or clicks.
            QCoreApplication::processEvents();
        }
        return stack;
    }

private slots:
    // Runs before each data row too, so calls and opened pages never carry over. The light theme
    // is set again because a row that failed early may have left the dark one installed.
    void init()
    {
        fake = std::make_unique<DashServer>();
        client = env.client(fake->server.baseUrl());
        api = std::make_unique<DashboardApi>(*client);
        stock = std::make_unique<StockApi>(*client);
        ponude = std::make_unique<PonudaApi>(*client, *env.prefs);
        opened.clear();
        TesmorMaterialTheme::install(false);
    }
    // Takes things down in the reverse order of init(): the APIs were built on the client, and the
    // client talks to the server.
    void cleanup()
    {
        ponude.reset();
        stock.reset();
        api.reset();
        client.reset();
        fake.reset();
    }

    void sixRequestsInTurnFillThePage()
    {
        SalesStockDashboardScreen *screen = nullptr;
        auto stack = open(1300, &screen);
        const std::vector<Call> calls = fake->takeCalls();
        QStringList order;
        for (const Call &c : calls)
            order << QString::fromStdString(c.path + (c.query.empty() ? "" : "?" + c.query));
        // The two week series carry the dates from the overview's answer, so the overview has to
        // be asked first. The offers take the current calendar month instead: its last day is the
        // first plus one month less a day, in February 2025 from 1 February over 1 March back to
        // 28 February.
        QCOMPARE(order, (QStringList{"/public/overview.php",
                                     "/public/sales_week_series.php?from=2025-03-03&to=2025-03-09",
                                     "/public/visitors_week_series.php?from=2025-03-03&to=2025-03-09",
                                     "/public/top_items.php?limit=6",
                                     "/public/order_suggestions_preview.php?limit=6",
                                     "/public/ponude_month_accepted_summary.php?from=" +
                                         QDate::currentDate().toString("yyyy-MM-01") + "&to=" +
                                         QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1)
                                             .addMonths(1)
                                             .addDays(-1)
                                             .toString(Qt::ISODate)}));
        // Comparing neighbours is enough: if each request starts no earlier than the end of the
        // one before it, no two of the six overlap.
        for (size_t i = 1; i < calls.size(); ++i)
            QVERIFY2(calls[i].start >= calls[i - 1].end, "a request started before the previous one was answered");

        QCOMPARE(screen->shownBody(), screen->page());
        QVERIFY(screen->refreshAction()->active());
        const QList<std::pair<QString, QString>> kpis = screen->kpiTexts();
        QCOMPARE(kpis.size(), 8);
        // Amounts are shown in whole euros with a dot between thousands and a no-break space
        // before the sign, so 1234.5 reads 1.235 and the 800.4 below reads 800.
        QCOMPARE(kpis[0], std::pair(QStringLiteral("Danas"), QString::fromUtf8("1.235\u00A0€")));
        QCOMPARE(kpis[2].second, QString::fromUtf8("800\u00A0€"));
        // One tile holds two figures, items_total 1234 and suppliers_total 56. The offers tile
        // does the same with 12 and 5.
        QCOMPARE(kpis[4], std::pair(QStringLiteral("Artikala"), QStringLiteral("1.234 / 56")));
        QCOMPARE(kpis[5], std::pair(QString::fromUtf8("Za naručiti"), QStringLiteral("87")));
        QCOMPARE(kpis[6], std::pair(QString::fromUtf8("Kritično (A)"), QStringLiteral("0")));
        QCOMPARE(kpis[7], std::pair(QString::fromUtf8("Ponude / Prihvaćene (mjesec)"), QStringLiteral("12/5")));
        QCOMPARE(screen->kpis()->tiles().size(), 8);

        // The charts get the week day by day; the server's days keep their figures.
        const WeekSalesSeries sales = screen->salesChart()->points();
        QCOMPARE(sales.size(), 7);
        // The server sent no total for this day, so it is the sum 900 + 300 = 1200. The next day
        // is not in the answer at all and gets an empty point, which keeps the series at seven
        // entries.
        QCOMPARE(sales[0], (WeekSalesPoint{"2025-03-03", 900, 300, 1200}));
        QCOMPARE(sales[1], WeekSalesPoint::empty("2025-03-04"));
        QCOMPARE(screen->visitorsChart()->points().size(), 7);
        QCOMPARE(screen->salesRangeText(), QString::fromUtf8("03.03.2025. → 09.03.2025."));
        QCOMPARE(screen->visitorsWeekText(), QStringLiteral("J:1.200  P:1.460"));

        // The banner stands also for no critical articles.
        QVERIFY(screen->banner()->isVisible());
        QCOMPARE(screen->bannerLine(), QStringLiteral("0 hitnih artikala razreda A treba dopunu"));
        QCOMPARE(screen->syncText(), QStringLiteral("Sinkronizirano: 05.03.2025. 10:15"));
        QCOMPARE(screen->syncDotColor(), QColor(0xFF, 0xB7, 0x4D)); // not ok, but synchronised once
        QCOMPARE(screen->topRows().size(), 2);
        QCOMPARE(screen->suggestionChips().size(), 3);
    }

    // A load counts as a whole: one failed request out of six discards the other five answers. The
    // test fails the last request, checks that the old figures stand, then lets a second refresh
    // succeed.
    void aFailedLoadShowsTheErrorAndKeepsTheLastGoodValues()
    {
        SalesStockDashboardScreen *screen = nullptr;
        auto stack = open(1300, &screen);
        fake->takeCalls();
        fake->offersStatus = 500;
        // This new figure arrives with the overview, before the offers fail. It must not reach the
        // view model now, where 1234 stays, and it must appear after the later good load.
        fake->overview["data"]["stock"]["items_total"] = 99;
        userClickCentre(screen->refreshAction(), screen->refreshAction()->faceRect());
        QTRY_VERIFY(!screen->vm().loading());
        QCOMPARE(fake->takeCalls().size(), size_t(6)); // the dashboard's own five succeeded
        QCOMPARE(screen->shownBody(), screen->errorCard());
        QVERIFY(screen->errorCard()->isVisible());
        QCOMPARE(screen->errorText(),
                 QStringLiteral("Greška na poslužitelju (HTTP 500): Ponude nisu dostupne"));
        // The message is shown whole (once the panel is laid out, which a
        // busy machine may do a moment later), with a way to load again.
        QLabel *label = nullptr;
        // The card has several labels, so the one with the message is found by its text.
        for (QLabel *l : screen->errorCard()->findChildren<QLabel *>())
            if (l->text() == screen->errorText())
                label = l;
        QVERIFY(label);
        // A wrapped label lower than its heightForWidth would cut off lines, so its height is
        // compared with what the text needs at its present width.
        QTRY_VERIFY(label->isVisible() && label->height() >= label->heightForWidth(label->width()));
        auto *failure = qobject_cast<ListLoadFailure *>(screen->errorCard());
        QVERIFY(failure && failure->retryButton() && failure->retryButton()->isVisible());
        // Nothing of the failed load was stored.
        QCOMPARE(screen->vm().overview()->stock.itemsTotal, qint64(1234));
        saveTestShot(stack.get(), QStringLiteral("dashboard_error"));

        fake->offersStatus = 200;
        userClickCentre(screen->refreshAction(), screen->refreshAction()->faceRect());
        QTRY_VERIFY(!screen->vm().loading());
        QCOMPARE(screen->shownBody(), screen->page());
        QVERIFY(!screen->vm().error());
        // 99 shows that the page was filled from the second refresh and is not merely the old page
        // shown again.
        QCOMPARE(screen->kpiTexts()[4].second, QStringLiteral("99 / 56"));
    }

    void refreshWaitsForTheRunningLoad()
    {
        // Set before the screen exists. Otherwise the first request could pass the gate before the
        // test looks.
        fake->holding = true;
        SalesStockDashboardScreen *screen = nullptr;
        auto stack = open(1300, &screen, false);
        // From here the load is surely under way: its first request stands at the gate and the
        // other five have not been sent.
        QTRY_COMPARE(fake->gate.held(), 1);
        QCOMPARE(screen->shownBody(), screen->loadingBox());
        QVERIFY(!screen->refreshAction()->active());
        userClickCentre(screen->refreshAction(), screen->refreshAction()->faceRect());
        // "holding" stays set, so the later requests also go to the gate. Once open, it lets them
        // through.
        fake->gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->vm().loading(), 10000);
        // Counting waits until the client has no request outstanding. A second load started by the
        // click would otherwise be missed, and the count would look right too early.
        QTRY_VERIFY(allAnswered(*client));
        QCOMPARE(fake->takeCalls().size(), size_t(6)); // one load, not two
        QVERIFY(screen->refreshAction()->active());
    }

    // Destroying the screen in the middle of a load must end the chain of requests. The held
    // request is still answered and recorded, but its answer must not touch the dead screen or
    // start the next one.
    void aClosedScreenTakesNoAnswer()
    {
        fake->holding = true;
        SalesStockDashboardScreen *screen = nullptr;
        auto stack = open(1300, &screen, false);
        QTRY_COMPARE(fake->gate.held(), 1);
        stack.reset(); // the screen goes while its load waits
        fake->gate.open();
        QTRY_VERIFY(allAnswered(*client));
        QCOMPARE(fake->takeCalls().size(), size_t(1)); // no request after the screen went
    }

    // Each row names a place to tap and the pair of flags the quick order page must be made with.
    // No row sets both flags, and the header of the top items sets neither.
    void tapsOpenTheQuickOrderScreen_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("onlyCriticalA");
        QTest::addColumn<bool>("onlyNeedReorder");
        QTest::newRow("Za naručiti") << "need" << false << true;
        QTest::newRow("Kritično (A)") << "critical" << true << false;
        QTest::newRow("banner") << "banner" << true << false;
        QTest::newRow("top items header") << "top" << false << false;
        QTest::newRow("suggestions Sve") << "suggestions" << false << true;
    }
    void tapsOpenTheQuickOrderScreen()
    {
        QFETCH(QString, target);
        QFETCH(bool, onlyCriticalA);
        QFETCH(bool, onlyNeedReorder);
        SalesStockDashboardScreen *screen = nullptr;
        auto stack = open(1300, &screen);
        fake->takeCalls();
        QWidget *w = nullptr;
        QRectF face;
        // The tiles stand in the order of kpiTexts(): 5 is the figure to order and 6 the critical
        // articles. Moving a tile means changing these two indexes.
        if (target == u"need" || target == u"critical") {
            auto *tile = screen->kpis()->tiles()[target == u"need" ? 5 : 6];
            QVERIFY(tile->tappable());
            w = tile;
            face = tile->faceRect();
        } else {
            // Tiles and tap surfaces are different types, so each branch reduces its target to
            // what the click needs, a widget and the rectangle of its face.
            NeuTapSurface *t = target == u"banner" ? screen->banner()
                               : target == u"top"  ? screen->topHeader()
                                                   : screen->suggestionsAll();
            w = t;
            face = t->faceRect();
        }
        // The page scrolls, and a target outside the viewport would not get the click. Events are
        // handled afterwards so that the position is settled when the point is worked out.
        screen->page()->ensureWidgetVisible(w);
        QCoreApplication::processEvents();
        userClickCentre(w, face);
        // The whole list is compared, so a tap that opened two pages would fail as well as one
        // with wrong flags.
        QCOMPARE(opened, (QList<std::pair<bool, bool>>{{onlyCriticalA, onlyNeedReorder}}));
        QCOMPARE(stack->depth(), 2);
        QCOMPARE(stack->top()->objectName(), QStringLiteral("QuickOrderPage"));
        // Back on the dashboard it shows what it showed; it does not reload.
        stack->popNow();
        QCOMPARE(stack->top(), screen);
        // Gives a reload that was wrongly started on return the chance to begin before the calls
        // are counted.
        QCoreApplication::processEvents();
        QVERIFY(fake->takeCalls().empty());
        QCOMPARE(screen->shownBody(), screen->page());
    }

    void chartsShowTheDayUnderThePointer()
    {
        SalesStockDashboardScreen *screen = nullptr;
        auto stack = open(1300, &screen);
        WeekSalesChart *chart = screen->salesChart();
        screen->page()->ensureWidgetVisible(chart);
        QTRY_COMPARE(chart->revealProgress(), 1.0);
        // Plot and slots are asked from the geometry helpers with the chart's real size, so the
        // pointer positions follow the layout and are not fixed pixels.
        const QSizeF size = chart->size();
        const QRectF plot = dashboard_chart::salesPlotRect(size);
        const double cx = dashboard_chart::salesSlots(plot, 7).centre(0);
        QWidget *top = chart->window();
        // The move goes to the native window in window coordinates, hence mapTo(). Qt then finds
        // the widget under the pointer itself, so leaving one chart for the other works as it does
        // for a user.
        auto moveTo = [&](QWidget *w, QPointF p) {
            QTest::mouseMove(top->windowHandle(), w->mapTo(top, p.toPoint()));
            QCoreApplication::processEvents();
        };
        // Low on the first bar: the card goes above the pointer.
        moveTo(chart, QPointF(cx, plot.bottom() - 10));
        QCOMPARE(chart->hoverIndex(), 0);
        QVERIFY(chart->tooltip());
        QVERIFY(chart->tooltip()->cardGeometry().bottom() < plot.bottom() - 10);
        QCOMPARE(chart->tooltip()->content().day, QStringLiteral("03.03."));
        QCOMPARE(chart->tooltip()->content().total, QString::fromUtf8("1.200\u00A0€"));
        // High on it: below the pointer, following it.
        const double y = plot.top() + plot.height() * 0.45;
        moveTo(chart, QPointF(cx, y));
        QVERIFY(chart->tooltip()->cardGeometry().top() >= y);
        // A day with nothing: no card.
        moveTo(chart, QPointF(dashboard_chart::salesSlots(plot, 7).centre(1), plot.bottom() - 5));
        QVERIFY(!chart->tooltip());
        QCOMPARE(chart->hoverIndex(), -1);

        VisitorsDualLineChart *visitors = screen->visitorsChart();
        const QRectF vplot = dashboard_chart::visitorsPlotRect(visitors->size());
        // The seven days stand on a line from edge to edge with six gaps, so a sixth of the width
        // leads to the second day, index 1. The 2 px beside it show that the nearest day is taken.
        // Its total is 35 + 60 = 95.
        moveTo(visitors, QPointF(vplot.left() + vplot.width() / 6 + 2, vplot.top() + 5));
        QCOMPARE(visitors->hoverIndex(), 1);
        QVERIFY(visitors->tooltip());
        QCOMPARE(visitors->tooltip()->content().total, QStringLiteral("95"));
        QCOMPARE(visitors->legend()->opacity(), 1.0);
        // A new series drops the visitors' pointed day; the sales one keeps its.
        moveTo(chart, QPointF(cx, plot.bottom() - 10));
        chart->setPoints(chart->points());
        QCOMPARE(chart->hoverIndex(), 0);
        visitors->setPoints(visitors->points());
        QCOMPARE(visitors->hoverIndex(), -1);
        QVERIFY(!visitors->tooltip());
    }

    // The charts alone: the day names' title beside them, a long press shows
    // the day only while held, a day beyond a shorter new series shows no
    // card, and the visitors' legend fades out with its series and back in
    // with the next.
    void chartsOnTheirOwn()
    {
        WeekSalesChart sales([](double v) { return QString::number(v); });
        sales.resize(600, 220);
        sales.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sales));
        WeekSalesSeries week;
        // Each day gets another total, 100 to 106, and none is zero, since a day with nothing
        // would show no card.
        for (int i = 0; i < 7; ++i)
            week << WeekSalesPoint{QDate(2025, 3, 3).addDays(i).toString(Qt::ISODate), 100.0 + i, 0, 100.0 + i};
        sales.setPoints(week);
        {
            // The title of the day names stands left of them on their line:
            // under the middle day ("Čet" of seven) it read as part of its name.
            QTRY_VERIFY(viewSettled(&sales));
            const QImage shot = sales.grab().toImage();
            const QRectF plot = dashboard_chart::salesPlotRect(sales.size());
            // A pixel near the lower right corner serves as the background. A point counts as ink
            // when its lightness differs from it by more than 40, so the check needs no colour of
            // the theme and passes over faint traces.
            const QColor ground = shot.pixelColor(shot.width() - 3, shot.height() - 2);
            const auto inked = [&](int left, int right, int y) {
                for (int x = left; x <= right; ++x)
                    if (std::abs(shot.pixelColor(x, y).lightness() - ground.lightness()) > 40)
                        return true;
                return false;
            };
            // Under the plot, in the middle day's column: one run of ink, its name.
            const int middle = int(dashboard_chart::salesSlots(plot, 7).centre(3));
            int runs = 0;
            bool before = false;
            // Scans downwards and counts the changes from an empty line to an inked one: empty,
            // ink, ink, empty, ink would give 2. A title under the day name would be such a second
            // run.
            for (int y = int(plot.bottom()) + 2; y < shot.height(); ++y) {
                const bool now = inked(middle - 18, middle + 18, y);
                runs += now && !before;
                before = now;
            }
            QCOMPARE(runs, 1);
            // The title is drawn left of the plot, level with the day names.
            bool titled = false;
            for (int y = int(plot.bottom()) + 8; y < int(plot.bottom()) + 22 && !titled; ++y)
                titled = inked(int(plot.left()) - 40, int(plot.left()) - 9, y);
            QVERIFY(titled);
        }
        const dashboard_chart::Slots slots7 = dashboard_chart::salesSlots(dashboard_chart::salesPlotRect(sales.size()), 7);
        // The centre of the seventh day. There the card would reach past the right edge, so the
        // same point also tests how it is held inside.
        const QPoint onLast(int(slots7.centre(6)), 150);
        QTest::mousePress(&sales, Qt::LeftButton, Qt::NoModifier, onLast);
        QCOMPARE(sales.hoverIndex(), 6);
        QVERIFY(sales.tooltip());
        // The card ends at 600 - 8 = 592, so a left edge of 382 means that it is 210 px wide.
        // Another card width changes this number.
        QCOMPARE(sales.tooltip()->cardGeometry().left(), 382.0); // held 8 px inside the right edge
        // The last argument waits 600 ms before the release, which makes this a long press. The
        // click further down has no such wait and counts as a tap.
        QTest::mouseRelease(&sales, Qt::LeftButton, Qt::NoModifier, onLast, 600);
        QCOMPARE(sales.hoverIndex(), -1);
        QVERIFY(!sales.tooltip());
        // A short tap keeps the day; a shorter series hides its card.
        QTest::mouseClick(&sales, Qt::LeftButton, Qt::NoModifier, onLast);
        QCOMPARE(sales.hoverIndex(), 6);
        // Only the days 0 to 2 remain while the hover index stays 6. The index is not cut to the
        // new length, so code that reads a point through it has to check the range first.
        sales.setPoints(week.mid(0, 3));
        QCOMPARE(sales.hoverIndex(), 6);
        QVERIFY(!sales.tooltip());

        VisitorsDualLineChart visitors;
        visitors.resize(600, 180);
        visitors.show();
        QVERIFY(QTest::qWaitForWindowExposed(&visitors));
        QCOMPARE(visitors.legend()->opacity(), 0.0); // no series yet
        visitors.setPoints({{"2025-03-03", 1, 2, 3}});
        QCOMPARE(visitors.legend()->opacity(), 1.0); // the first series shows it at once
        visitors.setPoints({});
        QTRY_COMPARE(visitors.legend()->opacity(), 0.0);
        // Called directly, without a mouse event, because the point of interest is how a position
        // is turned into a day when there are no points.
        visitors._setHover(visitors.size(), QPointF(300, 60));
        QCOMPARE(visitors.hoverIndex(), 0); // any point of the plot selects a day...
        QVERIFY(!visitors.tooltip());        // ...but an empty series shows none
        visitors.setPoints({{"2025-03-03", 1, 2, 3}, {"2025-03-04", 4, 5, 9}});
        // Has to follow setPoints() without handling events in between, or the fade could already
        // have ended. Unlike the very first series, one that comes after an empty series fades in.
        QVERIFY(visitors.legend()->opacity() < 1.0); // fading in
        QTRY_COMPARE(visitors.legend()->opacity(), 1.0);
    }

    // Beside the rail the key figures share the page's width: the first row
    // of tiles ends within the shadow room of its right edge (laid out for the
    // whole window, four tiles did not fit and three left a band).
    void kpiTilesFillTheRowBesideTheRail()
    {
        QWidget window; // before the stack, which goes first
        window.resize(1560, 1000); // a rail's 260 px on the left
        SalesStockDashboardScreen *screen = nullptr;
        auto stack = open(1300, &screen);
        // The window now counts the stack among its children, while the unique_ptr still owns it.
        // Since the stack is destroyed first, it leaves the window's list, and the window does not
        // delete it a second time.
        stack->setParent(&window);
        stack->setGeometry(260, 0, 1300, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(viewSettled(&window));
        const TesmorKpiWrap *kpis = screen->kpis();
        QVERIFY(!kpis->tiles().isEmpty());
        int rowEnd = 0;
        for (const TesmorKpiTileView *t : kpis->tiles()) {
            QVERIFY(t->geometry().right() < kpis->width());
            // Tiles at the height of the first one form the first row, and the greatest right edge
            // among them is its end.
            if (t->y() == kpis->tiles().first()->y())
                rowEnd = std::max(rowEnd, t->geometry().right());
        }
        // QRect::right() is the last pixel inside, so the last column of the wrap is its width
        // less one. In a wrap 1000 px wide, a row ending at 979 would leave a gap of 20.
        QVERIFY2(kpis->width() - 1 - rowEnd <= 2 * TesmorKpiTileView::shadowMargin(),
                 qPrintable(QStringLiteral("%1 of %2").arg(rowEnd).arg(kpis->width())));
    }

    void arrangementAndThemes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // The widths lie on both sides of the switch at 980: 820 leaves at most 796 for the page
        // after the 24 px taken off below, and 1400 leaves at most 1376.
        QTest::newRow("narrow light") << 820 << false;
        QTest::newRow("narrow dark") << 820 << true;
        QTest::newRow("wide light") << 1400 << false;
        QTest::newRow("wide dark") << 1400 << true;
    }
    void arrangementAndThemes()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        TesmorMaterialTheme::install(dark);
        // The answers wait until the chart's reveal is watched: a slow machine
        // may end the reveal before the test looks, but not before it was seen
        // to start.
        fake->holding = true;
        SalesStockDashboardScreen *screen = nullptr;
        auto stack = open(width, &screen, false);
        QTRY_COMPARE(fake->gate.held(), 1);
        WeekSalesChart *chart = screen->salesChart();
        // Only direct children are searched, so an animation belonging to a widget inside the
        // chart can't be taken for the reveal.
        auto *reveal = chart->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(reveal);
        QList<double> startedAt; // the chart's progress whenever the reveal starts
        const QMetaObject::Connection watch = connect(
            reveal, &QAbstractAnimation::stateChanged, this, [&startedAt, chart](QAbstractAnimation::State now) {
                if (now == QAbstractAnimation::Running)
                    startedAt << chart->revealProgress();
            });
        // Cleared before the gate opens, so the waiting request is released and the following ones
        // do not stop at the gate at all.
        fake->holding = false;
        fake->gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->vm().loading(), 10000);
        QTRY_COMPARE(chart->revealProgress(), 1.0);
        disconnect(watch);
        QCOMPARE(startedAt, QList<double>{0.0}); // the bars grew in, once
        QTRY_VERIFY(viewSettled(stack.get()));
        const int pageWidth = screen->page()->viewport()->width() - 24;
        const bool wide = pageWidth >= 980;
        QCOMPARE(screen->chartsRow()->columnsNow(), wide ? 2 : 1);
        // geometry() is relative to a widget's own parent. Comparing the two boxes therefore needs
        // both to lie in the same parent, two levels above each chart.
        const QRect sales = screen->salesChart()->parentWidget()->parentWidget()->geometry();
        const QRect visitors = screen->visitorsChart()->parentWidget()->parentWidget()->geometry();
        if (wide) {
            QCOMPARE(visitors.top(), sales.top());
            // Twice the sales width over the visitors' width is 3 at an exact split, for example
            // 816 and 544. The tolerance leaves room for whole pixels: 817 and 544 give about
            // 3.004.
            QVERIFY(visitors.left() > sales.right());
            // 3 : 2
            QVERIFY(qAbs(sales.width() * 2.0 / visitors.width() - 3.0) < 0.05);
        } else {
            QVERIFY(visitors.top() > sales.bottom());
            QCOMPARE(visitors.width(), sales.width());
        }
        // A theme switch recolours at once and does not start the reveal again.
        TesmorMaterialTheme::install(!dark);
        QCoreApplication::processEvents();
        QCOMPARE(screen->salesChart()->revealProgress(), 1.0);
        // The other theme is installed at this point, so a row marked dark expects the light
        // theme's colour here and the other way round.
        QCOMPARE(screen->visitorsChart()->morningColor(), QColor::fromRgba(dark ? 0xFF0A6E78 : 0xFF49F3FF));
        // Back to the row's own theme, so that the picture matches the name it is saved under.
        TesmorMaterialTheme::install(dark);
        QCoreApplication::processEvents();
        saveTestShot(stack.get(), QStringLiteral("dashboard_%1_%2").arg(width).arg(dark ? "dark" : "light"));
        TesmorMaterialTheme::install(false);
    }
};

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TstSalesStockDashboardScreen)
#include "tst_sales_stock_dashboard_screen.moc"
