// The retail analysis screen against the in-process sales server: its
// arrangement at the three widths, what a load or an import disables, and
// an article opened on the entry's page stack.
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_upload_overlay.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_primary_button.h"
#include "core/imports/import_file_keys.h"
#include "core/sales/sales_api.h"
#include "features/sales/fake_sales_server.h"
#include "features/sales/screens/product_details_screen.h"
#include "features/sales/screens/sales_analysis_screen.h"
#include "features/sales/vm/sales_analysis_vm.h"
#include "app/widgets/analysis/analysis_widgets.h"
#include "app/widgets/analysis/sales_chart_card.h"
#include "app/widgets/analysis/sales_import_card.h"
#include "app/widgets/charts/sales_line_chart.h"
#include "features/sales/widgets/sales_table.h"
#include "app/widgets/analysis/top_card.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

class TstSalesAnalysisScreen : public QObject
{
    Q_OBJECT
    TestEnv env;
    std::unique_ptr<FakeSalesServer> fake;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<SalesApi> api;
    std::unique_ptr<QTemporaryDir> cacheDir;

    // The screen at the bottom of a page stack, its page area `width` wide.
    std::unique_ptr<PageStack> open(int width, SalesAnalysisScreen **out)
    {
        auto *screen = new SalesAnalysisScreen(*api, env.prefs.get(), cacheDir->path(), false);
        auto stack = std::make_unique<PageStack>(screen);
        stack->resize(width, 1100);
        stack->show();
        if (!QTest::qWaitForWindowExposed(stack.get()))
            qFatal("window not shown");
        // Make the page area, not the window, the asked width.
        const int extra = screen->width() - screen->body()->width();
        stack->resize(width + extra, 1100);
        QCoreApplication::processEvents();
        *out = screen;
        return stack;
    }

private slots:
    void init()
    {
        fake = std::make_unique<FakeSalesServer>();
        client = env.client(fake->server.baseUrl());
        api = std::make_unique<SalesApi>(*client);
        cacheDir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        api.reset();
        client.reset();
        fake.reset();
    }

    void arrangementFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<int>("topWidth"); // 0: the full width
        QTest::newRow("899") << 899 << false << 0;
        QTest::newRow("900") << 900 << true << 460;
        QTest::newRow("1200") << 1200 << true << 520;
    }
    void arrangementFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        QFETCH(int, topWidth);
        SalesAnalysisScreen *screen = nullptr;
        auto stack = open(width, &screen);
        QCOMPARE(screen->body()->width(), width);
        // Before the first answer: zeros, no banner, no count pill.
        QVERIFY(!screen->bannerSection()->isVisible());
        QVERIFY(!screen->errorCard()->isVisible());
        QCOMPARE(screen->kpis()->tiles().size(), 4);
        await(screen->viewModel()->refreshAllWithCache(false));
        QCoreApplication::processEvents();
        QCOMPARE(screen->sideBySide(), sideBySide);
        const QRect chart = screen->chartSection()->geometry();
        const QRect top = screen->topSection()->geometry();
        if (sideBySide) {
            QCOMPARE(top.width(), topWidth);
            QVERIFY(top.left() > chart.right());
            QCOMPARE(top.top(), chart.top());
        } else {
            QVERIFY(top.top() > chart.bottom());
            QCOMPARE(top.width(), chart.width());
        }
        QVERIFY(screen->bannerSection()->isVisible());
        QVERIFY(screen->content()->width() <= (width >= 1200 ? 1700 : 1400));
        // From 1200 the four KPI tiles share one row, inside the content.
        if (width >= 1200) {
            const QList<TesmorKpiTileView *> tiles = screen->kpis()->tiles();
            QCOMPARE(tiles.size(), 4);
            for (const TesmorKpiTileView *t : tiles)
                QCOMPARE(t->y(), tiles.first()->y());
            QVERIFY(tiles.last()->geometry().right() < screen->kpis()->width());
        }
        saveTestShot(stack.get(), QStringLiteral("sales_analysis_%1").arg(width));
    }

    // A failed load is said above the first card (the period chips), where
    // the user looks, with the figures from the cache below it; F5 after the
    // server answers again takes it away.
    void aFailedLoadIsSaidAtTheTopUntilARefresh()
    {
        SalesAnalysisScreen *screen = nullptr;
        auto stack = open(1200, &screen);
        await(screen->viewModel()->refreshAllWithCache(false));
        fake->with([&] {
            fake->listError = "Poslužitelj nije dostupan.";
            fake->fingerprint = "fp-2"; // the cache is not current
        });
        await(screen->viewModel()->refreshAllWithCache(false));
        QTRY_VERIFY(screen->errorCard()->isVisible());
        QTRY_VERIFY(viewSettled(stack.get()));
        // Below it, the first card: the period chips.
        QVERIFY(!screen->rangeChips().isEmpty());
        const auto topIn = [&](const QWidget *w) { return w->mapTo(screen->content(), QPoint()).y(); };
        QVERIFY(topIn(screen->errorCard()) + screen->errorCard()->height() <= topIn(screen->rangeChips().first()));
        QVERIFY(screen->errorCard()->mapTo(screen->window(), QPoint()).y() < screen->window()->height() / 3);
        saveTestShot(stack.get(), QStringLiteral("sales_analysis_error_at_top"));

        fake->with([&] { fake->listError.clear(); });
        screen->setFocus();
        QTest::keyClick(screen, Qt::Key_F5);
        QTRY_VERIFY(!screen->errorCard()->isVisible());
        QTRY_VERIFY(allAnswered(*client));
    }

    // The chart section holds the per-day chart of the loaded series; in the
    // money view its chips choose the lines, and a chip tap changes the
    // screen's choice (the card keeps none of its own).
    void theChartShowsTheLoadedDays()
    {
        SalesAnalysisScreen *screen = nullptr;
        auto stack = open(1200, &screen);
        await(screen->viewModel()->refreshAllWithCache(false));
        QCoreApplication::processEvents();
        auto *card = screen->chartSection()->findChild<sales::ChartCard *>();
        QVERIFY(card);
        QVERIFY(!screen->viewModel()->daily().empty());
        QCOMPARE(card->inputs().points.size(), screen->viewModel()->daily().size());
        QVERIFY(card->chart());
        QVERIFY(card->chips().isEmpty()); // the quantity view has no chips

        await(screen->viewModel()->setViewMode(SalesViewMode::finance));
        QTRY_VERIFY(!screen->viewModel()->loading());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        card = screen->chartSection()->findChild<sales::ChartCard *>();
        QVERIFY(card);
        QCOMPARE(card->drawnMetrics(), (QList<FinanceMetric>{FinanceMetric::revenue, FinanceMetric::profit}));
        QCOMPARE(card->chips().size(), 3);
        // The chips follow the allowed order: revenue, profit, cost.
        // Clicked where a person aims once the page lies still and the chip
        // takes presses (a slow build may still be laying it out).
        QPointer<TesmorMetricChip> cost = card->chips().at(2);
        QTRY_VERIFY(viewSettled(stack.get()) && cost && cost->active());
        userClickCentre(cost, cost->rect());
        QTRY_COMPARE(screen->viewModel()->chartMetrics(),
                     (QList<FinanceMetric>{FinanceMetric::revenue, FinanceMetric::profit, FinanceMetric::cost}));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        card = screen->chartSection()->findChild<sales::ChartCard *>();
        QVERIFY(card);
        QCOMPARE(card->drawnMetrics().size(), 3);
    }

    // A top-list metric chip changes the list and leaves the page where the
    // user has scrolled it (as on the wholesale twin).
    void topMetricChipsKeepThePagesPlace()
    {
        SalesAnalysisScreen *screen = nullptr;
        auto stack = open(1200, &screen);
        stack->resize(stack->width(), 640);
        await(screen->viewModel()->refreshAllWithCache(false));
        await(screen->viewModel()->setViewMode(SalesViewMode::finance));
        QTRY_VERIFY(allAnswered(*client));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(screen->topCard()->chips().size(), 3);
        QScrollArea *page = nullptr;
        for (QWidget *p = screen->topCard()->parentWidget(); p && !page; p = p->parentWidget())
            page = qobject_cast<QScrollArea *>(p);
        QVERIFY(page);
        QScrollBar *bar = page->verticalScrollBar();
        for (const FinanceMetric metric : {FinanceMetric::profit, FinanceMetric::cost}) {
            TesmorMetricChip *chip = screen->topCard()->chips().at(metric == FinanceMetric::profit ? 1 : 2);
            QTRY_VERIFY(viewSettled(stack.get()));
            bar->setValue(chip->mapTo(page->widget(), QPoint()).y() - page->viewport()->height() / 2);
            QCoreApplication::processEvents();
            const int place = bar->value();
            QVERIFY(place > 0);
            userClickCentre(chip, chip->rect());
            QTRY_COMPARE(screen->viewModel()->topMetric(), metric);
            QTRY_VERIFY(allAnswered(*client));
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(bar->value(), place);
        }
    }

    // While a load runs, exactly the listed controls are off; the file
    // chooser stays usable. Afterwards all are back.
    void aLoadDisablesWhatItLists()
    {
        SalesAnalysisScreen *screen = nullptr;
        auto stack = open(1200, &screen);
        await(screen->viewModel()->refreshAll());
        fake->with([&] { fake->holdQuery = ""; });
        QCoro::Task<void> loading = screen->viewModel()->refreshAll();
        QTRY_VERIFY(screen->viewModel()->loading());
        QCoreApplication::processEvents();
        for (TesmorMetricChip *c : screen->rangeChips())
            QVERIFY2(!c->active(), qPrintable(c->params().label));
        for (TesmorMetricChip *c : screen->viewChips())
            QVERIFY(!c->active());
        QVERIFY(!screen->exportButton()->active());
        QVERIFY(!screen->clearCacheButton()->active());
        QVERIFY(!screen->searchField()->editor()->isEnabled());
        QVERIFY(!screen->importCard()->refreshButton()->active());
        QVERIFY(!screen->importCard()->quickButton());
        QVERIFY(screen->importCard()->pickButton()->_enabled());
        QVERIFY(!screen->topCard()); // placeholders instead
        QVERIFY(screen->kpis()->tiles().at(0)->isSkeleton());
        QVERIFY(!screen->busyOverlay()->overlayVisible());
        saveTestShot(stack.get(), QStringLiteral("sales_analysis_loading"));
        fake->releaseHeld();
        await(std::move(loading));
        QCoreApplication::processEvents();
        for (TesmorMetricChip *c : screen->rangeChips())
            QVERIFY(c->active());
        QVERIFY(screen->exportButton()->active());
        QVERIFY(screen->searchField()->editor()->isEnabled());
        QVERIFY(screen->importCard()->quickButton());
        QVERIFY(screen->table()->nextButton()->active());
        QVERIFY(screen->topCard()->rows().at(0)->active());
    }

    // An import covers the screen with the progress card.
    void anImportShowsTheOverlay()
    {
        SalesAnalysisScreen *screen = nullptr;
        auto stack = open(1000, &screen);
        QTemporaryDir files;
        const QString csv = files.filePath(QStringLiteral("promet.csv"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("BROJ;DATUM;SIFRA;NAZIV;KOLICINA\n1;03.02.2025;A1;Kabel;2\n");
        f.close();
        QStringList messages;
        QList<bool> pickActive;
        connect(screen->viewModel(), &SafeChangeNotifier::changed, this, [&] {
            if (screen->busyOverlay()->overlayVisible()) {
                messages << screen->busyOverlay()->message();
                pickActive << screen->importCard()->pickButton()->_enabled();
            }
        });
        await(screen->viewModel()->importFlow().uploadDroppedPaths({csv}));
        QVERIFY(messages.contains(QString::fromUtf8("Upload na server…")));
        QVERIFY(!pickActive.contains(true));
        QVERIFY(!screen->busyOverlay()->overlayVisible());
        QCOMPARE(screen->viewModel()->range().start.date(), QDate(2025, 2, 3));
    }

    // An import moves the period to the file's dates: the period chip shown
    // is then "Ručni odabir", never the quick range that no longer holds.
    void anImportShowsTheChipOfItsPeriod()
    {
        QTemporaryDir files;
        QFile f(files.filePath(QStringLiteral("promet.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("BROJ;DATUM;SIFRA;NAZIV;KOLICINA\n1;03.02.2025;A1;Kabel;2\n");
        f.close();
        env.prefs->setString(imports::kSalesFileKeys.folder, files.path());
        env.prefs->setString(imports::kSalesFileKeys.filename, QStringLiteral("promet.csv"));
        SalesAnalysisScreen *screen = nullptr;
        auto stack = open(1200, &screen);
        const auto chipSelected = [screen](const QString &label) -> std::optional<bool> {
            for (TesmorMetricChip *chip : screen->findChildren<TesmorMetricChip *>())
                if (chip->params().label == label && chip->isVisible())
                    return chip->params().selected;
            return std::nullopt;
        };
        QTRY_COMPARE(chipSelected(QStringLiteral("Ova godina")), std::optional<bool>(true));
        QTRY_VERIFY(allAnswered(*client) && !screen->viewModel()->loading());
        TesmorPrimaryButton *quick = nullptr;
        QTRY_VERIFY([&] {
            for (TesmorPrimaryButton *b : screen->importCard()->findChildren<TesmorPrimaryButton *>())
                if (b->params().label == QStringLiteral("Direktno učitavanje") && b->isVisible())
                    quick = b;
            return quick != nullptr;
        }());
        QTRY_VERIFY(viewSettled(stack.get()));
        userClickCentre(quick, quick->rect());
        // "Potvrda uvoza": Enter imports.
        QTRY_VERIFY(neuCurrentDialog() && QApplication::focusWidget());
        userKey(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(screen->viewModel()->range().start.date(), QDate(2025, 2, 3));
        QTRY_VERIFY(!screen->viewModel()->uploading() && !screen->viewModel()->loading());
        QTRY_COMPARE(chipSelected(QStringLiteral("Ručni odabir")), std::optional<bool>(true));
        QCOMPARE(chipSelected(QStringLiteral("Ova godina")), std::optional<bool>(false));
    }

    void rowsOpenTheArticleOnThePageStack()
    {
        SalesAnalysisScreen *screen = nullptr;
        auto stack = open(1200, &screen);
        await(screen->viewModel()->refreshAll());
        // The rows are laid out (and may be made anew) after the load: wait
        // until the second one is really on screen where the click goes.
        const auto secondRowShown = [screen] {
            const auto rows = screen->topCard()->rows();
            if (rows.size() < 2)
                return false;
            const auto *r = rows.at(1);
            return r->visibleRegion().boundingRect().contains(r->faceRect().center().toPoint());
        };
        QTRY_VERIFY(secondRowShown());
        auto *row = screen->topCard()->rows().at(1);
        userClickCentre(row, row->faceRect());
        QTRY_COMPARE(stack->depth(), 2);
        auto *page = qobject_cast<ProductDetailsScreen *>(stack->top());
        QVERIFY(page);
        QCOMPARE(page->sku(), QStringLiteral("T2"));
    }
};

QTEST_MAIN(TstSalesAnalysisScreen)
#include "tst_sales_analysis_screen.moc"
