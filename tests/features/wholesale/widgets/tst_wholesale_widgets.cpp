// The wholesale analysis's widgets offscreen: the customers panel's top
// cards at the width threshold, the documents table's pager and sorting, the
// screen's controls while busy, and the rules dialog while it saves.
#include "db/user_rights.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/neu_upload_overlay.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/analysis/analysis_widgets.h"
#include "app/widgets/analysis/sales_chart_card.h"
#include "app/widgets/analysis/top_card.h"
#include "features/wholesale/data/wholesale_api.h"
#include "features/wholesale/screens/wholesale_analysis_screen.h"
#include "features/wholesale/vm/wholesale_analysis_vm.h"
#include "features/wholesale/widgets/wholesale_customers_panel.h"
#include "features/wholesale/widgets/wholesale_docs_table.h"
#include "features/wholesale/widgets/wholesale_exclusion_rules_dialog.h"
#include "support/test_env.h"
#include "support/widgets/leave_question.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <mutex>
#include <atomic>

namespace {

// Busy as while a details dialog loads and is open; awaiting the task ends it.
QCoro::Task<std::optional<QString>> holdDetailsOpen(WholesaleAnalysisVM &vm)
{
    // A QCoro task starts running as soon as it is called, so the view model is already busy when
    // this returns. The callback stands for a dialog closed at once.
    return vm.openDocDetails(WholesaleDoc{}, [](WholesaleDoc, WholesaleDocDetails) -> QCoro::Task<void> { co_return; });
}

// Builds one page of a list with ten documents to a page, including the sort order that the table
// shows in its headings.
PagedWholesaleDocs docsPage(int page, int total, const char *sortBy = "date", const char *sortDir = "desc")
{
    PagedWholesaleDocs p;
    p.page = page;
    p.total = total;
    p.sortBy = sortBy;
    p.sortDir = sortDir;
    // The last page holds only what is left: page 4 of 37 gives min(10, 37 - 30) = 7. A total of 0
    // gives no rows.
    const int n = std::min(10, total - (page - 1) * 10);
    for (int i = 0; i < n; ++i) {
        WholesaleDoc d;
        d.date = "2025-03-05";
        d.docNoLabel = QStringLiteral("VP-%1").arg(i);
        d.customerName = "Kupac";
        d.lineCount = 2;
        d.totalNet = 1234.5;
        p.items.push_back(d);
    }
    return p;
}

// Searches the whole application, since a snack bar need not be a child of the widget under test,
// and leaves out those no longer shown.
QList<NeuSnackBar *> snackBars()
{
    QList<NeuSnackBar *> out;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *s = qobject_cast<NeuSnackBar *>(w); s && s->isVisible())
            out << s;
    return out;
}

// Every endpoint the screen and the rules dialog ask.
struct Backend
{
    // Declared before the latch because members are built in order and the latch is made from the
    // server.
    TestServer server;
    std::atomic<bool> holdSave{false}; // a save answers once `saveGate` opens
    std::atomic<bool> docsDown{false};  // the documents answer 503
    Latch saveGate = server.latch();
    // The save handler reads this without a lock, so a test sets it only while no save is on its
    // way.
    Json saveAnswer = Json{{"ok", true}, {"data", {{"item", {{"id", 1}}}}}};
    std::atomic<int> saves{0};
    Json lastSaved;
    // Guards the last saved body, which the handler writes while the test may read it from its own
    // thread.
    std::mutex m;
    Backend()
    {
        // Wraps data in the envelope shared by the successful answers. The handlers copy this
        // helper, since they run long after the constructor's locals are gone.
        auto ok = [](httplib::Response &res, Json data) { TestServer::json(res, Json{{"ok", true}, {"data", data}}); };
        server.get("/public/wholesale_meta.php", [ok](auto &, auto &res) { ok(res, Json{{"fingerprint", "f"}}); });
        server.get("/public/wholesale_stats.php", [ok](auto &, auto &res) { ok(res, Json{{"stats", {{"dayCount", 3}}}}); });
        server.get("/public/wholesale_daily.php", [ok](auto &, auto &res) {
            ok(res, Json::array({Json{{"date", "2025-03-03"}, {"quantity", 5}, {"revenue", 100}, {"profit", 20}},
                                 Json{{"date", "2025-03-04"}, {"quantity", 7}, {"revenue", 140}, {"profit", 30}}}));
        });
        server.get("/public/wholesale_top.php", [ok](auto &, auto &res) { ok(res, Json::array({Json{{"sku", "A1"}, {"name", "Kabel"}, {"quantity", 3}}})); });
        server.get("/public/wholesale_import_list.php", [ok](auto &, auto &res) { ok(res, Json::array()); });
        // Gives page 1 of 37 documents whatever page or order is asked for. While the documents
        // are down it returns a 503 with an error text instead, and the other endpoints go on
        // answering.
        server.get("/public/wholesale_docs.php", [ok, this](auto &, auto &res) {
            if (docsDown)
                return TestServer::json(res, Json{{"ok", false}, {"error", "Poslužitelj nije dostupan."}}, 503);
            ok(res, docsPage(1, 37).toJson());
        });
        // One customer is returned in all three lists, so a panel that shows each list has three
        // rows in total.
        server.get("/public/wholesale_customers.php", [ok](auto &, auto &res) {
            Json c = Json{{"customerCode", "K1"}, {"customerName", "Elektro"}, {"docsCount", 4}, {"totalNet", 100}};
            ok(res, Json{{"items", Json::array({c})}, {"topByDocs", Json::array({c})}, {"topByValue", Json::array({c})}});
        });
        server.get("/public/wholesale_exclusion_rules.php", [ok](auto &, auto &res) {
            ok(res, Json{{"items", Json::array({Json{{"id", 1}, {"active", 1}, {"field_name", "opis"},
                                                    {"match_type", "contains"}, {"pattern", "najam"}}})}});
        });
        server.post("/public/wholesale_exclusion_rules.php", [this](auto &req, auto &res) {
            {
                // The lock ends with this block, before any wait at the gate, so a test can read
                // the body while the answer is still held back.
                std::lock_guard l(m);
                lastSaved = TestServer::bodyJson(req);
            }
            // Counted only after the body is stored: a test that has seen the count rise can rely
            // on the body being there.
            ++saves;
            if (holdSave)
                saveGate.wait();
            TestServer::json(res, saveAnswer);
        });
    }
};

} // namespace

// Tests mostly run a real view model and screen against the local server above. Loads finish
// through the event loop, so what depends on an answer is awaited or polled with the QTRY macros,
// while a plain check means the state must hold at once. The temporary directory keeps the sales
// caches away from the user's own and is removed with this object.
class TstWholesaleWidgets : public QObject
{
    Q_OBJECT
    QTemporaryDir cacheDir;

private slots:
    // The two widths lie one pixel apart, on either side of the point where the layout changes.
    void topCustomerCardsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("899 stacked") << 899 << false;
        QTest::newRow("900 side by side") << 900 << true;
    }
    void topCustomerCardsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        Backend b;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        WholesaleAnalysisVM vm(api, SalesCacheManager(cacheDir.filePath("c1")));
        // The panel is given its state once and by hand, so the data must have arrived before
        // that.
        await(vm.refreshAll());
        WholesaleCustomersPanel panel({});
        panel.setState(vm);
        panel.resize(width, 900);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.topCardsSideBySide(), sideBySide);
        QCOMPARE(panel.customerRows().size(), 3); // by documents, by value, the list
    }

    // Shows the fourth and last page of 37 documents, where the page is short and there is nowhere
    // further to go.
    void pagerShowsTheLastPage()
    {
        WholesaleDocsTable table;
        int pageAsked = 0;
        bool nextCalled = false;
        table.setData(docsPage(4, 37), {.onPrev = [] {}, .onNext = [&] { nextCalled = true; },
                                        .onPage = [&](int n) { pageAsked = n; }, .onSort = {}, .onOpen = {}});
        table.resize(1000, 700);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // Three full pages come before this one, so it starts at 3 * 10 + 1 = 31 and stops at the
        // total instead of at 40.
        QCOMPARE(table.summary(), QStringLiteral("Prikazano 31 - 37 od 37 dokumenata"));
        QVERIFY(!table.nextButton()->active());
        QVERIFY(table.prevButton()->active());
        QStringList pills;
        for (QWidget *p : table.pagePills())
            pills << static_cast<NeuSoftButton *>(p)->params().label;
        QCOMPARE(pills, (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(table.rows().size(), 7);
        // A numbered pill asks for its page directly; the check that the next callback stayed
        // silent rules out a step by step move.
        userClickCentre(table.pagePills().at(1), static_cast<NeuSoftButton *>(table.pagePills().at(1))->faceRect());
        QCOMPARE(pageAsked, 2);
        QVERIFY(!nextCalled);
        // An empty list must start from 0, not from the 1 that the usual sum would give for a
        // first page.
        QCOMPARE(WholesaleDocsTable::summaryText(docsPage(1, 0), 10), QStringLiteral("Prikazano 0 - 0 od 0 dokumenata"));
    }

    void headingsAskForTheNextOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("dir");
        QTest::newRow("sorted column flips") << 4 << "totalNet" << "desc";
        QTest::newRow("another column ascends") << 2 << "customerName" << "asc";
    }
    // The table does not reorder its rows itself. It only reports the column and direction wanted,
    // so the test looks at what the callback received.
    void headingsAskForTheNextOrder()
    {
        QFETCH(int, column);
        QFETCH(QString, key);
        QFETCH(QString, dir);
        WholesaleDocsTable table;
        QString gotKey, gotDir;
        // The data comes sorted by total, ascending: pressing that column again must ask for
        // descending, while pressing another starts ascending.
        table.setData(docsPage(1, 5, "totalNet", "asc"),
                      {.onSort = [&](QString k, QString d) {
                          gotKey = k;
                          gotDir = d;
                      }});
        table.resize(1000, 700);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QWidget *h = table.headerCells().at(column);
        userClickCentre(h, QRectF(h->rect()));
        QCOMPARE(gotKey, key);
        QCOMPARE(gotDir, dir);
    }

    // The sort arrow stands after its heading; the figures' headings
    // ("Stavke", "Ukupno") stand right, over their right-aligned figures.
    void headingsReadLikeTheirColumns()
    {
        WholesaleDocsTable table;
        table.setData(docsPage(1, 5, "totalNet", "asc"), {.onSort = [](QString, QString) {}});
        table.resize(1000, 700);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // Positions mean little until the layout has come to rest, so nothing is measured before
        // that.
        QTRY_VERIFY(viewSettled(&table));
        const QList<QWidget *> cells = table.headerCells();
        QCOMPARE(cells.size(), 5);
        const QWidget *arrow = cells[4]->findChild<QWidget *>(QStringLiteral("sortArrow"));
        QVERIFY(arrow);
        // Gives a widget's rectangle in its cell's coordinates, so the heading and the arrow can
        // be compared however deeply each is nested.
        const auto box = [](const QWidget *w, const QWidget *cell) { return QRect(w->mapTo(cell, QPoint()), w->size()); };
        QVERIFY(box(arrow, cells[4]).left() > box(cells[4]->findChild<QWidget *>(QStringLiteral("heading")), cells[4]).right());
        for (int c = 0; c < 5; ++c) {
            const QRect heading = box(cells[c]->findChild<QWidget *>(QStringLiteral("heading")), cells[c]);
            const QRect end = c == 4 ? box(arrow, cells[c]) : heading;
            // The first three headings must start within 12 pixels of the left edge, the last two
            // end within 12 of the right. In the sorted column the arrow comes last, so its edge
            // is the one measured: in a cell 200 wide it must reach at least 188.
            QVERIFY2(c >= 3 ? end.right() >= cells[c]->width() - 12 : heading.left() <= 12, qPrintable(QString::number(c)));
            // Only the sorted column may carry an arrow, otherwise the table would seem sorted by
            // several columns.
            QCOMPARE(cells[c]->findChild<QWidget *>(QStringLiteral("sortArrow")) != nullptr, c == 4);
        }
    }

    // The per-day chart shows the loaded days; "Financije" (pressed where a
    // user presses) gives it its metric chips, and a chip changes the screen's
    // choice.
    void chartFollowsTheViewAndItsChips()
    {
        // The order of these locals matters: each one uses those before it, and C++ destroys them
        // in reverse, so the screen goes before the client and the server it talks to.
        Backend b;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        auto vm = std::make_unique<WholesaleAnalysisVM>(api, SalesCacheManager(cacheDir.filePath("c3")));
        // The screen takes over the view model below, so this plain pointer is kept to look at its
        // state. It is good only as long as the screen lives.
        WholesaleAnalysisVM *state = vm.get();
        WholesaleAnalysisScreen screen(api, std::move(vm));
        screen.resize(1200, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Nothing here asks for a load: showing the screen is enough to bring in the two days that
        // the server offers.
        QTRY_COMPARE(state->daily().size(), size_t(2));
        QTRY_VERIFY(!state->busy());
        QCOMPARE(screen.chartCard()->inputs().points.size(), size_t(2));
        QVERIFY(screen.chartCard()->chips().isEmpty());
        // The top articles stand beside the chart and open nothing.
        QVERIFY(screen.sideBySide());
        // The sizes have different integer types, and QCOMPARE needs both sides to be the same,
        // hence the conversion.
        QCOMPARE(screen.topCard()->rows().size(), qsizetype(state->top().size()));
        QVERIFY(!screen.topCard()->rows().isEmpty() && !screen.topCard()->rows().front()->opens());
        // Narrow and wide again: the cards must go back beside each other, not just stack once.
        screen.resize(800, 900);
        QTRY_VERIFY(!screen.sideBySide());
        screen.resize(1200, 900);
        QTRY_VERIFY(screen.sideBySide());

        auto *finance = static_cast<TesmorMetricChip *>(screen.viewChips().at(1));
        userClickCentre(finance, finance->rect());
        QTRY_VERIFY(state->viewMode() == SalesViewMode::finance && !state->busy());
        // Three chips are offered, but only revenue and profit are drawn until the user chooses
        // more.
        QCOMPARE(screen.chartCard()->chips().size(), 3);
        QCOMPARE(screen.chartCard()->drawnMetrics(), (QList<FinanceMetric>{FinanceMetric::revenue, FinanceMetric::profit}));
        TesmorMetricChip *cost = screen.chartCard()->chips().at(2);
        // Scrolled into view first, as a user would before pressing it.
        for (QWidget *p = cost->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p)) {
                // Only the nearest scroll area is moved. The chip may lie below the visible part,
                // where a press at its position would not reach it.
                area->ensureWidgetVisible(cost);
                break;
            }
        // Lets the scrolling take effect, so the position worked out next is the one the press
        // will use.
        QCoreApplication::processEvents();
        QVERIFY(screen.rect().contains(cost->mapTo(&screen, cost->rect().center())));
        userClickCentre(cost, cost->rect());
        QCoreApplication::processEvents();
        // The new metric joins the two already chosen, and they stay in their order.
        QCOMPARE(state->chartMetrics(),
                 (QList<FinanceMetric>{FinanceMetric::revenue, FinanceMetric::profit, FinanceMetric::cost}));
        QCOMPARE(screen.chartCard()->drawnMetrics().size(), 3);
    }

    // A top-list metric chip changes the list and leaves the page where the
    // user has scrolled it; so does a view switch.
    void topMetricChipsKeepThePagesPlace()
    {
        Backend b;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        auto vm = std::make_unique<WholesaleAnalysisVM>(api, SalesCacheManager(cacheDir.filePath("c4")));
        WholesaleAnalysisVM *state = vm.get();
        WholesaleAnalysisScreen screen(api, std::move(vm));
        // A low window, so that the page is taller than its view and there is something to scroll.
        screen.resize(1200, 640);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(state->docsPage().has_value() && !state->busy());
        // Every first load answered and its rows laid out: the page has its
        // full height before it is scrolled.
        QTRY_VERIFY(allAnswered(*client));
        // The page's scroll area is found by climbing from a card inside it, which does not depend
        // on how the screen names or nests it.
        QScrollArea *page = nullptr;
        for (QWidget *p = screen.topCard()->parentWidget(); p && !page; p = p->parentWidget())
            page = qobject_cast<QScrollArea *>(p);
        QVERIFY(page);
        QScrollBar *bar = page->verticalScrollBar();
        auto *finance = static_cast<TesmorMetricChip *>(screen.viewChips().at(1));
        QTRY_VERIFY(viewSettled(&screen));
        // The comma expression scrolls again at each poll, so an early try made before the page
        // has its full height does no harm.
        QTRY_VERIFY((page->ensureWidgetVisible(finance, 0, 120), bar->value() > 0));
        // Taken before the press, since the same value must be found after the view has changed
        // and its data has loaded.
        const int atTheView = bar->value();
        QVERIFY(finance->active());
        userClickCentre(finance, finance->rect());
        QTRY_VERIFY(state->viewMode() == SalesViewMode::finance);
        QTRY_VERIFY(allAnswered(*client));
        QTRY_COMPARE(screen.topCard()->chips().size(), 3);
        QCOMPARE(bar->value(), atTheView);
        for (const FinanceMetric metric : {FinanceMetric::profit, FinanceMetric::cost}) {
            // Looked up anew on each pass, after the earlier change has been rendered; the second
            // chip is profit and the third is cost.
            TesmorMetricChip *chip = screen.topCard()->chips().at(metric == FinanceMetric::profit ? 1 : 2);
            QTRY_VERIFY(viewSettled(&screen));
            // Puts the chip about halfway down the view: at 900 in the page with a view 600 high,
            // the bar goes to 600.
            bar->setValue(chip->mapTo(page->widget(), QPoint()).y() - page->viewport()->height() / 2);
            QCoreApplication::processEvents();
            // Read back instead of reusing the sum above, because a scroll bar limits what it is
            // given to its own range.
            const int place = bar->value();
            QVERIFY(place > 0);
            userClickCentre(chip, chip->rect());
            QTRY_COMPARE(state->topMetric(), metric);
            QTRY_VERIFY(allAnswered(*client));
            QCoreApplication::processEvents();
            // Widgets left to `deleteLater` may outlast `processEvents`, so they are removed here.
            // Their going could still shift the page, and the place is compared only after that.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(bar->value(), place);
        }
    }

    // An answer that re-renders the screen between a press and its release
    // (on a busy machine it happens) does not lose the click: the chips are
    // the same widgets before and after a render.
    void aPressSurvivesARenderBeforeItsRelease()
    {
        Backend b;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        auto vm = std::make_unique<WholesaleAnalysisVM>(api, SalesCacheManager(cacheDir.filePath("c5")));
        WholesaleAnalysisVM *state = vm.get();
        WholesaleAnalysisScreen screen(api, std::move(vm));
        screen.resize(1200, 1400);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(state->docsPage().has_value() && !state->busy());
        QTRY_VERIFY(allAnswered(*client));
        QTRY_VERIFY(viewSettled(&screen));
        // Presses a chip, makes the screen render, then releases at the same spot. A render that
        // replaced the chip would leave the press and the release on different widgets, and no
        // click would come of it.
        const auto pressRenderRelease = [&](QWidget *chip) {
            // Every scrollable area around the chip is moved, not just the nearest; those with
            // nothing to scroll are passed over.
            for (QWidget *p = chip->parentWidget(); p; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p); area && area->verticalScrollBar()->maximum() > 0)
                    area->ensureWidgetVisible(chip);
            QTRY_VERIFY(viewSettled(&screen));
            // Events go to the window and not to the chip, so Qt itself decides which widget lies
            // under the pointer, as with a real mouse.
            QWindow *window = screen.windowHandle();
            const QPoint at = chip->mapTo(&screen, chip->rect().center());
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
            // Emitting the view model's signal by hand stands for an answer that arrives at the
            // worst moment, without having to time one.
            emit state->changed();
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        };
        QWidget *finance = screen.viewChips().at(1);
        pressRenderRelease(finance);
        QTRY_VERIFY(state->viewMode() == SalesViewMode::finance);
        // Compares pointers: it must be the very same widget, not a new one that looks alike.
        QCOMPARE(screen.viewChips().at(1), finance);
        QTRY_VERIFY(allAnswered(*client));
        QTRY_COMPARE(screen.topCard()->chips().size(), 3);
        QTRY_VERIFY(viewSettled(&screen));
        // The metric chips appear with the finance view, so they can be fetched only after the
        // first press has taken effect.
        pressRenderRelease(screen.topCard()->chips().at(2));
        QTRY_COMPARE(state->topMetric(), FinanceMetric::cost);
        QTRY_VERIFY(allAnswered(*client));
    }

    // Takes the screen through two kinds of busy state, an open details dialog and an import, and
    // checks which controls each one holds back and gives back.
    void busyScreenRefusesItsControls()
    {
        Backend b;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        auto vm = std::make_unique<WholesaleAnalysisVM>(api, SalesCacheManager(cacheDir.filePath("c2")));
        WholesaleAnalysisVM *state = vm.get();
        WholesaleAnalysisScreen screen(api, std::move(vm));
        screen.resize(1200, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(state->docsPage().has_value());
        QVERIFY(screen.exportButton()->active());
        QVERIFY(static_cast<NeuTapSurface *>(screen.docsTable()->rows().front())->active());

        // No event loop runs between this line and the await below, so the task cannot finish
        // early and the screen stays busy throughout the checks.
        QCoro::Task<std::optional<QString>> details = holdDetailsOpen(*state);
        QVERIFY(state->loading());
        QVERIFY(!screen.exportButton()->active());
        QVERIFY(!screen.clearCacheButton()->active());
        QVERIFY(screen.rulesButton()->active()); // only an import holds the rules back
        for (QWidget *chip : screen.periodChips() + screen.viewChips())
            QVERIFY(!static_cast<TesmorMetricChip *>(chip)->active());
        QVERIFY(!screen.searchField()->isEnabled());
        for (QWidget *row : screen.docsTable()->rows())
            QVERIFY(!static_cast<NeuTapSurface *>(row)->active());
        QVERIFY(!screen.docsTable()->nextButton()->active());
        (void)await(std::move(details));
        // Once the task has ended the controls must come back by themselves, with no new load.
        QVERIFY(screen.exportButton()->active());

        // The import steps are set directly on the view model, without a file. The checks do not
        // wait, so the screen has to follow each change at once.
        state->importBegin(QStringLiteral("Učitavam datoteku..."));
        // Unlike an open dialog, an import also holds back the rules, and it covers the screen
        // with an overlay showing its message and progress.
        QVERIFY(!screen.rulesButton()->active());
        QVERIFY(!screen.exportButton()->active());
        QVERIFY(screen.busyOverlay()->overlayVisible());
        QCOMPARE(screen.busyOverlay()->message(), QStringLiteral("Učitavam datoteku..."));
        state->importSetPrep(0.92, QStringLiteral("Čitam XLSX..."));
        QCOMPARE(NeuUploadOverlay::percentText(screen.busyOverlay()->progress()), QStringLiteral("92\u00A0%"));
        // Reporting upload progress also replaces the message of the reading step, without a
        // separate call for the text.
        state->importSetUploadProgress(0.5);
        QCOMPARE(screen.busyOverlay()->message(), QStringLiteral("Upload na server..."));
        // No drag is taken while an import runs.
        state->setDragging(true);
        QVERIFY(!screen.dragOverlay()->isVisible());
        state->importEnd();
        QVERIFY(!screen.busyOverlay()->overlayVisible());
        QVERIFY(screen.rulesButton()->active());
    }

    // F5 loads the whole screen again from the server, as on the retail
    // analysis; the search's clear button shows only over text.
    void f5RefreshesTheScreen()
    {
        Backend b;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        auto vm = std::make_unique<WholesaleAnalysisVM>(api, SalesCacheManager(cacheDir.filePath("c3")));
        WholesaleAnalysisVM *state = vm.get();
        WholesaleAnalysisScreen screen(api, std::move(vm));
        screen.resize(1200, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(state->docsPage().has_value() && !state->loading());
        QTRY_VERIFY(allAnswered(*client));
        // The KPI tiles take the columns the content's width gives (three at
        // this width), all of them on the first row, none past the edge.
        QTRY_VERIFY(viewSettled(&screen));
        const QList<TesmorKpiTileView *> tiles = screen.kpis()->tiles();
        QCOMPARE(tiles.size(), 4);
        // Tiles on the first row share the first tile's vertical position. With three columns the
        // count is 3, and the fourth tile has moved to the next row.
        int firstRow = 0;
        for (const TesmorKpiTileView *t : tiles) {
            firstRow += t->y() == tiles.first()->y() ? 1 : 0;
            QVERIFY(t->geometry().right() < screen.kpis()->width());
        }
        QCOMPARE(firstRow, screen.kpis()->columnCount());
        // The search's × shows only while there is text to clear.
        auto *clear = screen.findChild<QWidget *>(QStringLiteral("clearSearch"));
        QVERIFY(clear);
        QVERIFY(!clear->isVisible());
        // The button follows the text at once, so there is no wait between setting it and looking.
        screen.searchField()->setText(QStringLiteral("kabel"));
        QVERIFY(clear->isVisible());
        screen.searchField()->setText(QString());
        QVERIFY(!clear->isVisible());

        // Forgets the requests of the first load; otherwise they would satisfy the checks below
        // even if the key did nothing.
        b.server.clearRequests();
        // A key press acts only where the focus is, so the window is activated and the screen
        // focused first.
        screen.activateWindow();
        screen.setFocus();
        QTest::keyClick(&screen, Qt::Key_F5);
        // Right after the key nothing may have been sent yet, and then everything counts as
        // answered. The number of requests keeps the wait from ending too early.
        QTRY_VERIFY(allAnswered(*client) && b.server.requestCount() >= 6);
        QStringList paths;
        for (const auto &r : b.server.requests())
            paths << QString::fromStdString(r.path);
        // The order of the requests does not matter. A missing one is named in the failure
        // message.
        for (const char *p : {"stats", "daily", "top", "docs", "customers"})
            QVERIFY2(paths.contains(QStringLiteral("/public/wholesale_%1.php").arg(QLatin1String(p))), p);
    }

    // A failed load is said above the first card (the period chips), where
    // the user looks; F5 after the server answers again takes it away.
    void aFailedLoadIsSaidAtTheTopUntilARefresh()
    {
        Backend b;
        // Set before the screen exists, so that its very first load of the documents already
        // fails.
        b.docsDown = true;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        auto vm = std::make_unique<WholesaleAnalysisVM>(api, SalesCacheManager(cacheDir.filePath("c-error")));
        WholesaleAnalysisVM *state = vm.get();
        WholesaleAnalysisScreen screen(api, std::move(vm));
        screen.resize(1200, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(state->error().has_value() && !state->loading());
        QTRY_VERIFY(screen.errorCard()->isVisible());
        QTRY_VERIFY(viewSettled(&screen));
        QVERIFY(!screen.periodChips().isEmpty());
        // The card and the chips have different parents, so their tops are compared in the
        // coordinates of the screen.
        const auto top = [&](const QWidget *w) { return w->mapTo(&screen, QPoint()).y(); };
        // The lower edge of the card may touch the chips but not pass them, and in a window 900
        // high its top must lie above 300.
        QVERIFY(top(screen.errorCard()) + screen.errorCard()->height() <= top(screen.periodChips().first()));
        QVERIFY(top(screen.errorCard()) < screen.height() / 3);
        saveTestShot(&screen, QStringLiteral("wholesale_analysis_error_at_top"));

        // The server's thread reads this flag while the test changes it, which is why it is
        // atomic.
        b.docsDown = false;
        screen.activateWindow();
        screen.setFocus();
        QTest::keyClick(&screen, Qt::Key_F5);
        QTRY_VERIFY(!screen.errorCard()->isVisible());
        QTRY_VERIFY(allAnswered(*client));
    }

    // The rule editor shows each drop-down's label, and a pick hands the
    // server the code ("sku", "starts_with"), never the Croatian label.
    void ruleEditorSendsTheChosenCodes()
    {
        // No server is needed here: the editor only returns a draft to its caller, and saving that
        // is a separate step.
        QWidget host;
        host.resize(1100, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        WholesaleExclusionRule stored;
        stored.id = 4;
        stored.fieldName = QStringLiteral("opis");
        stored.matchType = QStringLiteral("contains");
        stored.pattern = QStringLiteral("usluga");
        stored.priority = 100;
        // The editor opens now, but the task gives its draft only when the user confirms, so it is
        // awaited at the end.
        auto editing = WholesaleExclusionRulesDialog::openEditor(&host, stored);
        QList<NeuDropdown *> drops;
        // The search is repeated until both drop-downs exist. The field comes first and the kind
        // of match second.
        QTRY_VERIFY((drops = host.window()->findChildren<NeuDropdown *>()).size() == 2);
        QCOMPARE(drops[0]->shownLabel(), QStringLiteral("Opis stavke"));
        QCOMPARE(drops[1]->shownLabel(), QStringLiteral("Sadrži"));
        // Chooses an entry as a user would, by opening the list and pressing the row with the
        // given label. Setting the index in code would skip the signals that a real choice sends.
        auto pick = [](NeuDropdown *d, const QString &label) {
            QComboBox *c = d->combo();
            c->showPopup();
            QAbstractItemView *view = c->view();
            QTRY_VERIFY(view->isVisible());
            const int row = c->findText(label);
            QVERIFY(row >= 0);
            // The row's rectangle is given in the coordinates of the view's viewport, so the click
            // goes to the viewport and not to the view.
            const QRect r = view->visualRect(view->model()->index(row, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
            // The list has to be gone before the next press, or it would take that press itself.
            QTRY_VERIFY(!view->isVisible());
            QCOMPARE(d->shownLabel(), label);
        };
        pick(drops[0], QStringLiteral("Šifra artikla"));
        pick(drops[1], QStringLiteral("Pocinje sa"));
        NeuPrimaryButton *save = nullptr;
        for (auto *b : host.window()->findChildren<NeuPrimaryButton *>())
            if (b->params().label == QStringLiteral("Spremi"))
                save = b;
        QVERIFY(save);
        userClickCentre(save, QRectF(save->rect()));
        const std::optional<wholesale::RuleDraft> draft = await(std::move(editing));
        QVERIFY(draft);
        QCOMPARE(draft->fieldName, QStringLiteral("sku"));
        QCOMPARE(draft->matchType, QStringLiteral("starts_with"));
        QCOMPARE(draft->pattern, QStringLiteral("usluga"));
        // The id has to survive the editing: without it the draft would stand for a new rule
        // instead of a change to this one.
        QCOMPARE(draft->id, std::optional<qint64>(4));
    }

    // The exclusion rules are shared settings: a manager or an administrator
    // is offered to add, edit and delete them; anyone else sees the list
    // only, never a button whose change the server then refuses.
    void rulesOfferedToChangeByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("mayChange");
        QTest::newRow("manager") << QStringLiteral("manager") << true;
        QTest::newRow("administrator") << QStringLiteral("admin") << true;
        QTest::newRow("plain user") << QStringLiteral("user") << false;
        // An empty role is not written to the preferences at all, so this row covers a user whose
        // role is unknown.
        QTest::newRow("no role") << QString() << false;
    }
    void rulesOfferedToChangeByRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, mayChange);
        Backend b;
        TestEnv env;
        // The rights are read from these preferences when the dialog opens, so the role must be in
        // place by then.
        if (!role.isEmpty())
            env.prefs->setString(QStringLiteral("role"), role);
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        QWidget host;
        host.resize(1366, 768);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto opening = WholesaleExclusionRulesDialog::open(&host, api, UserRights::of(*env.prefs));
        WholesaleExclusionRulesDialog *rules = nullptr;
        QTRY_VERIFY((rules = host.findChild<WholesaleExclusionRulesDialog *>()));
        QTRY_COMPARE(rules->rules().size(), size_t(1));
        // The single rule has its two buttons for every role; what the rights change is whether
        // they are visible.
        QTRY_COMPARE(rules->rowButtons().size(), 2);
        // A row built anew shows once the event loop runs.
        QTRY_COMPARE(rules->addButton()->isVisible(), mayChange);
        for (NeuIconAction *b : rules->rowButtons())
            QTRY_COMPARE(b->isVisible(), mayChange);
        userKey(&host, Qt::Key_Escape);
        QTRY_VERIFY(!NeuModalOverlay::topmost(&host));
        // The task works with the locals above and has to end before they are destroyed.
        await(std::move(opening));
    }

    // A rule the server refuses leaves its editor open over the list, with
    // what was typed and the server's reason; Escape then closes only the
    // editor, and the list stays.
    void refusedRuleKeepsTheEditor()
    {
        Backend b;
        // The refusal comes as an ordinary answer whose `ok` is false, so this is a rule turned
        // down and not a lost connection.
        b.saveAnswer = Json{{"ok", false}, {"error", "Uzorak već postoji"}};
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        QWidget host;
        host.resize(1366, 768);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto opening = WholesaleExclusionRulesDialog::open(&host, api, UserRights(false, true, 1));
        WholesaleExclusionRulesDialog *rules = nullptr;
        QTRY_VERIFY((rules = host.findChild<WholesaleExclusionRulesDialog *>()));
        QTRY_VERIFY(rules->addButton()->isActive());
        // A QPointer becomes null when its widget is deleted. The later checks therefore accept an
        // overlay that is gone as well as one that is finished but still there.
        QPointer<NeuModalOverlay> list = NeuModalOverlay::topmost(&host);
        userClickCentre(rules->addButton(), QRectF(rules->addButton()->rect()));
        QPointer<NeuModalOverlay> editor;
        // Until the editor opens, the topmost overlay is still the list, so finding one is not
        // enough: it must be a different one.
        QTRY_VERIFY((editor = NeuModalOverlay::topmost(&host)) && editor != list);
        // The first field ("Polje") has the focus.
        QTRY_VERIFY(viewSettled(&host));
        QTRY_VERIFY(qobject_cast<QComboBox *>(QApplication::focusWidget()));
        QVERIFY(editor->isAncestorOf(QApplication::focusWidget()));
        NeuField *pattern = nullptr;
        // Fields are told apart by their visible label, so renaming a label on the form means
        // changing it here too.
        for (NeuField *f : editor->findChildren<NeuField *>())
            if (f->params().label == QStringLiteral("Uzorak"))
                pattern = f;
        QVERIFY(pattern);
        pattern->setText(QStringLiteral("usluga"));
        NeuPrimaryButton *save = editor->findChild<NeuPrimaryButton *>(QStringLiteral("formConfirm"));
        QVERIFY(save);
        userClickCentre(save, QRectF(save->rect()));
        auto *error = editor->findChild<DsText *>(QStringLiteral("formDialogError"));
        QVERIFY(error);
        // The refusal has to travel back from the server, so the error line shows only after a
        // while.
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Ne mogu spremiti pravilo: Uzorak već postoji"));
        QVERIFY(editor && !editor->isFinished());
        // What was typed must still be there, so the user can correct the rule without entering it
        // again.
        QCOMPARE(pattern->text(), QStringLiteral("usluga"));

        // Escape closes only the editor, after asking about the typed rule.
        userKey(&host, Qt::Key_Escape);
        // Unsaved text makes the first Escape ask before it closes anything; the answer here is to
        // discard it.
        answerLeaveQuestion(QStringLiteral("leaveDiscard"));
        QTRY_VERIFY(!editor || editor->isFinished());
        QVERIFY(list && !list->isFinished());
        // Focus goes back to the button that opened the editor, so someone using the keyboard
        // carries on from the same place.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rules->addButton()));
        userKey(&host, Qt::Key_Escape);
        QTRY_VERIFY(!list || list->isFinished());
        await(std::move(opening));
    }

    // A pattern pasted past its limit stops at 200 characters and says so
    // below the field; the rule then saves with what the field holds.
    void aLongPatternStopsAtItsLimit()
    {
        Backend b;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        QWidget host;
        host.resize(1366, 768);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto opening = WholesaleExclusionRulesDialog::open(&host, api, UserRights(false, true, 1));
        WholesaleExclusionRulesDialog *rules = nullptr;
        QTRY_VERIFY((rules = host.findChild<WholesaleExclusionRulesDialog *>()));
        QTRY_VERIFY(rules->addButton()->isActive());
        QPointer<NeuModalOverlay> list = NeuModalOverlay::topmost(&host);
        userClickCentre(rules->addButton(), QRectF(rules->addButton()->rect()));
        QPointer<NeuModalOverlay> editor;
        QTRY_VERIFY((editor = NeuModalOverlay::topmost(&host)) && editor != list);
        QTRY_VERIFY(viewSettled(&host));
        QMap<QString, NeuField *> fields;
        for (NeuField *f : editor->findChildren<NeuField *>())
            fields.insert(f->params().label, f);
        // Both fields get the same treatment with their own limits: 300 characters into 200 and
        // 600 into 500, so in each case 100 are left out and the note says so.
        const struct
        {
            QString label;
            int limit;
            QString note;
        } cases[] = {{QStringLiteral("Uzorak"), 200,
                      QString::fromUtf8("100 znakova nije uneseno u polje „Uzorak“: najviše 200 znakova.")},
                     {QStringLiteral("Razlog"), 500,
                      QString::fromUtf8("100 znakova nije uneseno u polje „Razlog“: najviše 500 znakova.")}};
        for (const auto &c : cases) {
            NeuField *f = fields.value(c.label);
            QVERIFY2(f, qPrintable(c.label));
            // No note may show before the paste, otherwise the one found later would prove
            // nothing.
            QCOMPARE(f->limitText(), QString());
            // Pasting goes through the line edit as it would for a user, so the limit of the input
            // itself is tested and not only a check on saving.
            userPaste(f->lineEdit(), QString(c.limit + 100, QChar(u'ž')));
            QCOMPARE(f->text(), QString(c.limit, QChar(u'ž')));
            QCOMPARE(f->limitText(), c.note);
        }
        // Only the rise in the count matters, so the check does not depend on any saves made
        // earlier.
        const int savesBefore = b.saves.load();
        NeuPrimaryButton *save = editor->findChild<NeuPrimaryButton *>(QStringLiteral("formConfirm"));
        QVERIFY(save);
        userClickCentre(save, QRectF(save->rect()));
        QTRY_COMPARE(b.saves.load(), savesBefore + 1);
        {
            // The server's thread writes this body under the same lock.
            std::lock_guard l(b.m);
            // Both sides are compared as UTF-8, in which the 200 letters take 400 bytes; a cut
            // made by bytes would show up here.
            QCOMPARE(b.lastSaved.value("pattern", std::string()), QString(200, QChar(u'ž')).toStdString());
        }
        // An accepted rule closes its editor without a question, while the list below stays until
        // Escape.
        QTRY_VERIFY(!editor || editor->isFinished());
        userKey(&host, Qt::Key_Escape);
        QTRY_VERIFY(!list || list->isFinished());
        await(std::move(opening));
    }

    // Builds the dialog directly, without its overlay, so that each save can be started and
    // followed from here.
    void rulesDialogHoldsItsButtonsWhileSaving()
    {
        Backend b;
        // Holds the answer at the gate, which makes the short time of saving long enough to look
        // at.
        b.holdSave = true;
        TestEnv env;
        auto client = env.client(b.server.baseUrl());
        WholesaleApi api(*client);
        QWidget host;
        host.resize(1100, 800);
        // The host owns the dialog and deletes it, and it is destroyed before the client and
        // server declared above it.
        auto *dialog = new WholesaleExclusionRulesDialog(api, &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        await(dialog->loadRules());
        QCOMPARE(dialog->rules().size(), size_t(1));
        QVERIFY(dialog->addButton()->isActive());
        QCOMPARE(dialog->rowButtons().size(), 2);

        wholesale::RuleDraft draft{std::nullopt, true, "opis", "contains", "usluga", "Usluge", 100};
        // The save runs as far as its first wait before this returns, so the buttons must be off
        // with no turn of the event loop. A second press then has no gap to slip through.
        auto saving = dialog->saveDraft(draft);
        QVERIFY(dialog->saving());
        QVERIFY(!dialog->addButton()->isActive());
        QVERIFY(!dialog->refreshButton()->active());
        for (NeuIconAction *a : dialog->rowButtons())
            QVERIFY(!a->active());
        // The checks above could pass before the request has left. One held request proves that it
        // has reached the server and is waiting there.
        QTRY_COMPARE(b.saveGate.held(), 1);
        QVERIFY(dialog->saving()); // still, while the server holds the answer
        QVERIFY(!dialog->addButton()->isActive());
        // The gate must open before the await, which would otherwise wait for an answer that
        // cannot come.
        b.saveGate.open();
        await(std::move(saving));
        QVERIFY(!dialog->saving());
        QVERIFY(dialog->addButton()->isActive());
        QVERIFY(!snackBars().isEmpty());
        QCOMPARE(snackBars().last()->message(), QStringLiteral("Pravilo je spremljeno."));

        // Refused: the server's words, no success.
        b.saveAnswer = Json{{"ok", false}, {"error", "Uzorak već postoji"}};
        // Answers are still set to wait at the gate, so this save gets through only because the
        // gate stays open once opened.
        await(dialog->saveDraft(draft));
        QCOMPARE(snackBars().last()->message(), QStringLiteral("Ne mogu spremiti pravilo: Uzorak već postoji"));
        // The dialog keeps the server's bare words; the sentence before them belongs to the snack
        // bar alone.
        QCOMPARE(dialog->error(), QStringLiteral("Uzorak već postoji"));
    }
};

// Widgets need a full application object, so this program uses the GUI main, unlike a test that
// only handles values.
QTEST_MAIN(TstWholesaleWidgets)
#include "tst_wholesale_widgets.moc"
