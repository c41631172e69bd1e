// The article details screen against the three article requests of the
// in-process server, used as a person would: headings, pager buttons and
// chips are clicked where they are seen. Screenshots go to $TESMOR_TEST_OUTPUT.
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_pill.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "features/sales/product_sales_fixture.h"
#include "features/sales/screens/product_details_screen.h"
#include "features/sales/vm/product_details_vm.h"
#include "features/sales/widgets/product_lines_table.h"
#include "features/sales/widgets/product_summary_card.h"
#include "features/sales/widgets/product_trend_card.h"
#include "app/widgets/charts/sales_line_chart.h"
#include "support/widgets/colour_checks.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {
// Both ends belong to the range, which runs to the last second of 31 March. The requests carry the
// dates alone, so the times of day never show up in a query.
tesmor::DateRange march()
{
    return {QDateTime(QDate(2025, 3, 1), QTime(0, 0)), QDateTime(QDate(2025, 3, 31), QTime(23, 59, 59))};
}

} // namespace

// Each test gets its own fixture from init(), sets the answers it needs, then builds the screen,
// usually through open(). The checks look from two sides: what the widgets show, and which
// requests the fixture's server recorded. Answers must be set before the screen is built, because
// it loads by itself.
class TstProductDetailsScreen : public QObject
{
    Q_OBJECT
    std::unique_ptr<ProductSalesFixture> f;
    // Declared after the fixture, so even plain member destruction takes the screen away before
    // the api it was built on.
    std::unique_ptr<ProductDetailsScreen> screen;

    // Shows the screen and comes back once the first load has ended, well or badly. An absent name
    // and an empty one are different inputs: the default passes a real name, periodWithoutSales()
    // an empty one, and the page stack test none at all.
    void open(QSize size = QSize(1000, 900), std::optional<QString> name = QStringLiteral("Kabel PP-Y 3x1,5 mm²"),
              std::optional<QString> jmj = std::nullopt)
    {
        screen = std::make_unique<ProductDetailsScreen>(*f->api, QStringLiteral("A-1"), name, jmj, march());
        screen->resize(size);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        // Waits for loading() to fall, which also happens after a failed load;
        // failedLoadShowsTheErrorAndEmptyForms() relies on that. The limit is 10 s in place of
        // QTest's usual 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->vm()->loading(), 10000);
        // Lets layout and paint events posted by the last answer run, so that positions are final
        // before a test clicks.
        QApplication::processEvents();
    }
    ProductLinesTable *lines() const { return screen->linesTable(); }
    // Clicks a control's face as a person would.
    static void click(QWidget *w) { userClickCentre(w, QRectF(w->rect())); }
    // Brings a control into the viewport with 80 px to spare above and below. Needed before
    // click() for anything further down the page, since the click goes to the middle of the widget
    // where it is seen.
    void scrollTo(QWidget *w)
    {
        screen->list()->ensureWidgetVisible(w, 0, 80);
        QApplication::processEvents();
    }

private slots:
    void initTestCase() { TesmorMaterialTheme::ensureFonts(); }
    void init()
    {
        f = std::make_unique<ProductSalesFixture>();
        // Eight days from 1 March: the quantities first, then the "MPC/jed" values. The null on
        // the third day stands for a day without a price, which summaryFollowsItsChips() depends
        // on.
        f->setDaily(productDays({3, 5, 2, 8, 4, 6, 1, 7}, {12.5, 12.5, Json(), 13, 13, 13, 13, 13}));
        // At 20 lines a page, 45 gives pages of 20, 20 and 5, so the first page is full and has a
        // next one.
        f->setTotal(45);
        // Back to light before each test: a dark screenshot run that stops at a failed check never
        // reaches its own reset.
        TesmorMaterialTheme::install(false);
    }
    void cleanup()
    {
        // The order matters: the screen holds on to the fixture's api and may still have requests
        // under way, so it goes first.
        screen.reset();
        f.reset();
    }

    void opensWithTheThreeRequestsAndShowsThem()
    {
        // Set before the screen exists, because its requests go out on their own. Holding one of
        // the three keeps the whole load unfinished, so the spinner can be checked without racing
        // the server.
        f->holdLines("date", "desc");
        // Built by hand, since open() waits for the end of loading and would time out while the
        // gate is shut.
        screen = std::make_unique<ProductDetailsScreen>(*f->api, QStringLiteral("A-1"), QStringLiteral("Kabel"),
                                                        std::nullopt, march());
        screen->resize(1000, 900);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        // While loading only the spinner shows.
        QVERIFY(screen->loadingSpinner()->isVisible());
        QVERIFY(!screen->list()->isVisible());
        f->openGate();
        QTRY_VERIFY(!screen->vm()->loading());
        QVERIFY(!screen->loadingSpinner()->isVisible());
        QVERIFY(screen->list()->isVisible());

        const std::string range = "sku=A-1&from=2025-03-01&to=2025-03-31";
        QCOMPARE(ProductSalesFixture::queryOf(f->requestsTo("sales_product_stats.php").at(0)), range);
        QCOMPARE(ProductSalesFixture::queryOf(f->requestsTo("sales_product_daily.php").at(0)), range);
        QCOMPARE(ProductSalesFixture::queryOf(f->requestsTo("sales_product_lines.php").at(0)),
                 range + "&page=1&pageSize=20&sortBy=date&sortDir=desc");
        // Exactly three in all, so nothing was asked for twice.
        QCOMPARE(f->server.requestCount(), size_t(3));

        QCOMPARE(screen->appBar()->params().title, QString("Kabel"));
        QCOMPARE(screen->appBar()->params().helpKey, QString("Detalji artikla"));
        QStringList pills;
        for (NeuPill *p : screen->headerPills())
            pills << p->text();
        // The caller gave no unit here, yet the pill has one.
        QCOMPARE(pills, (QStringList{"SKU: A-1", "JMJ: KOM", QString::fromUtf8("Period: 01.03.2025. – 31.03.2025.")}));
        QCOMPARE(screen->kpis()->tiles().size(), 4); // no averages in the answer
        QVERIFY(!screen->errorStrip()->isVisible());
        QVERIFY(screen->trendCard()->chart()->isVisible());
        QVERIFY(screen->summaryCard()->isVisible());
        QVERIFY(lines()->isVisible());
        // One page of the 45; the pill and the pager label below give the full count, not the rows
        // shown.
        QCOMPARE(lines()->rows().size(), 20);
        QCOMPARE(lines()->pill()->text(), QString::fromUtf8("Str. 1 • 45"));
        QCOMPARE(lines()->pagerLabel()->text(), QString::fromUtf8("Stranica 1 • 45 linija"));
        QCOMPARE(lines()->heading(0)->text(), QString::fromUtf8("Datum ↓"));
    }

    void clickingHeadingsReloadsOnlyTheLines()
    {
        open();
        // Forgets the three opening requests, so the counts below cover the clicks alone.
        f->server.clearRequests();
        scrollTo(lines()->heading(3));
        click(lines()->heading(3));
        QTRY_VERIFY(!screen->vm()->linesLoading());
        QCOMPARE(f->server.requestCount(), size_t(1));
        const RecordedRequest r = f->requestsTo("sales_product_lines.php").at(0);
        // A heading that was not the sort column starts ascending; a second click on it turns the
        // order round. The arrow moves along with it, which is why "Datum" loses its own.
        QCOMPARE(ProductSalesFixture::param(r, "sortBy"), std::string("revenue"));
        QCOMPARE(ProductSalesFixture::param(r, "sortDir"), std::string("asc"));
        QCOMPARE(lines()->heading(3)->text(), QString::fromUtf8("Prihod ↑"));
        QCOMPARE(lines()->heading(0)->text(), QString("Datum"));
        QCOMPARE(lines()->rows().first()->cellText(1), QString("1001")); // the ascending page
        click(lines()->heading(3));
        QTRY_VERIFY(!screen->vm()->linesLoading());
        QCOMPARE(lines()->heading(3)->text(), QString::fromUtf8("Prihod ↓"));
        // The fixture's pages differ in this cell: 1001 leads the ascending one and 2001 the
        // descending one, so the cell tells which answer is on screen.
        QCOMPARE(lines()->rows().first()->cellText(1), QString("2001"));
        QCOMPARE(f->server.requestCount(), size_t(2));
        QCOMPARE(f->requestsTo("sales_product_stats.php").size(), size_t(0));
        QCOMPARE(f->requestsTo("sales_product_daily.php").size(), size_t(0));
    }

    void anOlderSortAnswerArrivingLastIsDropped()
    {
        open();
        scrollTo(lines()->heading(3));
        // Only this sort order is held, so the descending request that follows can overtake it.
        f->holdLines("revenue", "asc");
        click(lines()->heading(3)); // "Prihod ↑", held back by the server
        // The second click must wait until the server really has the first request; otherwise the
        // two might not cross at all.
        QTRY_VERIFY(f->holding());
        QVERIFY(lines()->spinner()->isVisible());
        QVERIFY(lines()->progressBar()->isVisible());
        click(lines()->heading(3)); // "Prihod ↓", answered at once
        QTRY_COMPARE(screen->vm()->lines()->sortDir, QString("desc"));
        QTRY_VERIFY(!lines()->spinner()->isVisible());
        f->openGate();
        // The held answer arrives now; the newer page stays.
        QTRY_COMPARE(f->requestsTo("sales_product_lines.php").size(), size_t(3));
        // Without this wait the checks below could pass merely because the old answer had not come
        // in yet. It gives the stale page its chance to overwrite the newer one.
        QTRY_VERIFY(allAnswered(*f->client));
        QCOMPARE(screen->vm()->lines()->sortDir, QString("desc"));
        QCOMPARE(lines()->rows().first()->cellText(1), QString("2001"));
        QCOMPARE(lines()->heading(3)->text(), QString::fromUtf8("Prihod ↓"));
    }

    void pagerButtonsPageAndDisableWhileLoading()
    {
        // One more than a page holds, so page 2 is the last and has a single row. It must be set
        // before open(), which already loads page 1.
        f->setTotal(21);
        open();
        scrollTo(lines()->nextButton());
        QVERIFY(!lines()->previousButton()->isActive());
        QVERIFY(lines()->nextButton()->isActive());
        f->server.clearRequests();
        // Set only now: page 1 is asked for with the same sort, and holding that request would
        // keep open() waiting.
        f->holdLines("date", "desc");
        click(lines()->nextButton());
        QTRY_VERIFY(f->holding());
        // Busy: both buttons off, the progress bar shows, the chart stays.
        QVERIFY(!lines()->previousButton()->isActive());
        QVERIFY(!lines()->nextButton()->isActive());
        QVERIFY(lines()->progressBar()->isVisible());
        // Read while the page is still loading and compared afterwards: an equal revision means
        // that paging left the chart's data alone.
        const quint64 chartRevision = screen->vm()->dataRevision();
        f->openGate();
        QTRY_VERIFY(!screen->vm()->linesLoading());
        QCOMPARE(screen->vm()->dataRevision(), chartRevision);
        QCOMPARE(ProductSalesFixture::param(f->requestsTo("sales_product_lines.php").at(0), "page"), std::string("2"));
        QCOMPARE(lines()->rows().size(), 1);
        QCOMPARE(lines()->pagerLabel()->text(), QString::fromUtf8("Stranica 2 • 21 linija"));
        // On the last page the two buttons have swapped roles compared with page 1.
        QVERIFY(lines()->previousButton()->isActive());
        QVERIFY(!lines()->nextButton()->isActive());
        QCOMPARE(f->server.requestCount(), size_t(1));
        click(lines()->previousButton());
        QTRY_COMPARE(lines()->rows().size(), 20);
        QCOMPARE(lines()->pagerLabel()->text(), QString::fromUtf8("Stranica 1 • 21 linija"));
    }

    void trendChipsChooseTheLines()
    {
        open();
        ProductTrendCard *card = screen->trendCard();
        SalesLineChart *chart = card->chart();
        // Reads the series anew at each call, in the order the chart holds them.
        auto labels = [chart] {
            QStringList l;
            for (const SalesLineSeries &s : chart->data().series)
                l << s.label;
            return l;
        };
        QCOMPARE(labels(), (QStringList{"Zarada", "Prihod"}));
        QList<bool> selected;
        for (TesmorMetricChip *c : card->chips())
            selected << c->params().selected;
        // In chip order: Količina off, Zarada and Prihod on, the other three off.
        QCOMPARE(selected, (QList<bool>{false, true, true, false, false, false}));

        scrollTo(card->chips()[0]);
        click(card->chips()[0]); // Količina, added last
        // The order follows the clicks, not the chips: Količina is the first chip but the last
        // line.
        QCOMPARE(labels(), (QStringList{"Zarada", "Prihod", QString::fromUtf8("Količina")}));
        // Quantity and revenue share one colour.
        QCOMPARE(chart->data().series[1].color, chart->data().series[2].color);
        QCOMPARE(chart->data().series[0].color, TesmorTokens::profit(chart));
        click(card->chips()[1]); // Zarada off
        click(card->chips()[2]); // Prihod off
        QCOMPARE(labels(), (QStringList{QString::fromUtf8("Količina")}));
        // At least one line must remain, so a click on the only selected chip changes nothing.
        click(card->chips()[0]); // the last line stays
        QCOMPARE(labels(), (QStringList{QString::fromUtf8("Količina")}));
        QVERIFY(card->chips()[0]->params().selected);
        // Quantities 3, 5, 2, 8, 4, 6, 1, 7: lo 1, hi 8, 8 % of 7 around them.
        QCOMPARE(chart->data().minY, 1 - 0.56);
        QCOMPARE(chart->data().maxY, 8 + 0.56);
        // Eight days: a bottom label every second day.
        QStringList bottom;
        for (const ChartAxisLabel &l : chart->bottomAxisLabels())
            bottom << l.text;
        QCOMPARE(bottom, (QStringList{"01.03", "03.03", "05.03", "07.03"}));
        // Index 3 is the fourth day, 4 March, with quantity 8. The first tip line is the date;
        // each further line is split into label and value.
        const QList<ChartTipLine> tip = chart->tooltipFor(3);
        QCOMPARE(tip[0][0].text, QString("04.03.2025."));
        QCOMPARE(tip[1][0].text + tip[1][1].text, QString::fromUtf8("Količina: 8 KOM"));
        // The one daily request is from opening: chips only choose among figures already loaded.
        QCOMPARE(f->requestsTo("sales_product_daily.php").size(), size_t(1)); // no reload
    }

    void summaryFollowsItsChips()
    {
        open();
        ProductSummaryCard *card = screen->summaryCard();
        // Quantities 3, 5, 2, 8, 4, 6, 1, 7: sum 36 over 8 days.
        QCOMPARE(card->metricLabel(), QString::fromUtf8("Količina"));
        // Average, lowest and highest day: 36 / 8 = 4.5, then 1 from the seventh day and 8 from
        // the fourth.
        QCOMPARE(card->rowValues(), (QStringList{"4,5 KOM", "1 KOM", "8 KOM"}));
        scrollTo(card->chips()[4]);
        click(card->chips()[4]); // MPC/jed; day 3 has none and counts as 0
        QCOMPARE(card->metricLabel(), QString("MPC/jed"));
        // (12.5 + 12.5 + 0 + 13 × 5) / 8 = 90 / 8 = 11.25
        QStringList v = card->rowValues();
        // The amounts have a no-break space before the euro sign; it is swapped for a plain one so
        // that the literals below match.
        v.replaceInStrings(QChar(0x00A0), " ");
        // The day without a price also sets the lowest value, 0, while the highest stays 13.
        QCOMPARE(v, (QStringList{QString::fromUtf8("11,25 €"), QString::fromUtf8("0,00 €"), QString::fromUtf8("13,00 €")}));
    }

    void periodWithoutSales()
    {
        f->setDaily(Json::array());
        f->setTotal(0);
        f->setStats(Json{{"sku", "A-1"}, {"jmj", ""}, {"total_qty", 0}});
        // QString() makes an optional that holds an empty name, not an absent one. The title must
        // fall back to the article number in this case too.
        open(QSize(1000, 900), QString(), std::nullopt);
        QVERIFY(screen->trendCard()->emptyLabel()->isVisible());
        QVERIFY(!screen->trendCard()->chart()->isVisible());
        QVERIFY(!screen->summaryCard()->isVisible());
        QCOMPARE(screen->appBar()->params().title, QString("A-1")); // empty name
        // Neither the caller nor the answer names a unit, since "jmj" is empty there, so KOM is
        // the fallback.
        QCOMPARE(screen->headerPills()[1]->text(), QString("JMJ: KOM"));
        // The table shows its heading row alone; both buttons off.
        QVERIFY(lines()->isVisible());
        QCOMPARE(lines()->rows().size(), 0);
        QCOMPARE(lines()->pill()->text(), QString::fromUtf8("Str. 1 • 0"));
        QVERIFY(!lines()->previousButton()->isActive());
        QVERIFY(!lines()->nextButton()->isActive());
    }

    void failedLoadShowsTheErrorAndEmptyForms()
    {
        // One failing request of three is enough to fail the whole load: the lines card stays
        // hidden as well, although its own request was not set to fail.
        f->setFailing({"daily"});
        open();
        QVERIFY(screen->errorStrip()->isVisible());
        // Only the start is compared, as more text may follow the status.
        QVERIFY2(screen->errorText().startsWith("Greška na poslužitelju (HTTP 500)"), qPrintable(screen->errorText()));
        QCOMPARE(screen->kpis()->tiles().size(), 2); // "Šifra" and "Period"
        QVERIFY(screen->trendCard()->emptyLabel()->isVisible());
        QVERIFY(!screen->summaryCard()->isVisible());
        QVERIFY(!lines()->isVisible());
        click(screen->errorCloseButton());
        QVERIFY(!screen->errorStrip()->isVisible());

        // "Osvježi" loads again and clears the error on success.
        f->setFailing({});
        click(screen->refreshButton());
        // The chart was hidden after the failure, so its return marks the end of a good reload.
        QTRY_VERIFY(screen->trendCard()->chart()->isVisible());
        QVERIFY(!screen->errorStrip()->isVisible());
        QCOMPARE(screen->kpis()->tiles().size(), 4);
    }

    void headerActions()
    {
        open();
        click(screen->copyButton());
        // The bare number is copied, without the "SKU: " that the pill puts before it.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("A-1"));
        // Starts from the top, so that the last check of this test proves the button moved the
        // list.
        QCOMPARE(screen->list()->verticalScrollBar()->value(), 0);
        click(screen->toLinesButton());
        // Scrolled (350 ms) until the lines card sits just below the app bar,
        // or as far as the list goes.
        QScrollBar *bar = screen->list()->verticalScrollBar();
        const int below = screen->appBar()->height() + 12;
        // Polled, because the scroll is animated. In a short list the card cannot reach its place
        // under the bar, so the end of the scroll range counts as arrived too.
        QTRY_VERIFY2(lines()->mapTo(screen.get(), QPoint(0, 0)).y() == below || bar->value() == bar->maximum(),
                     qPrintable(QStringLiteral("top %1, bar %2 of %3")
                                    .arg(lines()->mapTo(screen.get(), QPoint(0, 0)).y())
                                    .arg(bar->value())
                                    .arg(bar->maximum())));
        // Rules out a list with nothing to scroll, where value and maximum are both 0 and the wait
        // above would pass at once.
        QVERIFY(bar->value() > 0);
    }

    void backAndEscapeLeaveThroughThePageStack()
    {
        // The root page counts in the depth: 1 with it alone, 2 once the details screen lies on
        // top.
        auto *root = new QWidget;
        PageStack stack(root);
        stack.resize(1000, 800);
        stack.show();
        auto *page = new ProductDetailsScreen(*f->api, QStringLiteral("A-1"), std::nullopt, std::nullopt, march());
        stack.push(page);
        QTRY_VERIFY(!page->vm()->loading());
        QCOMPARE(stack.depth(), 2);
        click(page->appBar()->backButton());
        QTRY_COMPARE(stack.depth(), 1);

        // A new page for the second way out, as the first one has already left the stack.
        auto *again = new ProductDetailsScreen(*f->api, QStringLiteral("A-1"), std::nullopt, std::nullopt, march());
        stack.push(again);
        QTRY_VERIFY(!again->vm()->loading());
        // The window is made active and the page focused first, so that Escape arrives as it would
        // from a keyboard.
        stack.activateWindow();
        again->setFocus();
        QTest::keyClick(again, Qt::Key_Escape);
        QTRY_COMPARE(stack.depth(), 1);
    }

    void shotsLightAndDark_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::newRow("1000 light") << 1000 << false;
        QTest::newRow("1000 dark") << 1000 << true;
        QTest::newRow("1400 light") << 1400 << false;
        QTest::newRow("1400 dark") << 1400 << true;
    }
    void shotsLightAndDark()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Installed before open(), so the widgets are created in the mode under test. init() runs
        // before every data row and has just set the light one.
        TesmorMaterialTheme::install(dark);
        // This answer includes both averages, which raises the tiles from four to six.
        f->setStats(Json{{"sku", "A-1"}, {"jmj", "M"}, {"total_qty", 1234.5}, {"revenue", 15234.5},
                         {"cost", 9100}, {"profit", 6134.5}, {"avg_mpc", 12.35}, {"avg_cost_unit", 7.37}});
        open(QSize(width, 2400));
        const QString name = QStringLiteral("product_details_%1_%2").arg(width).arg(dark ? "dark" : "light");
        saveTestShot(screen.get(), name);
        QCOMPARE(screen->kpis()->tiles().size(), 6);
        // Nothing runs past the window's right edge.
        for (QWidget *w : {static_cast<QWidget *>(screen->kpis()), static_cast<QWidget *>(screen->trendCard()),
                           static_cast<QWidget *>(lines())}) {
            // Measured in the screen's coordinates. QRect::right() is the last pixel inside, left
            // + width - 1, so "less than width" still allows a widget that touches the edge.
            const QRect r(w->mapTo(screen.get(), QPoint(0, 0)), w->size());
            QVERIFY2(r.right() < width && r.left() >= 0, qPrintable(w->objectName()));
        }
        // The table is never narrower than its columns; at 1000 px it fits.
        QVERIFY(lines()->rows().first()->width() >= 730);
        // The page is drawn in the mode asked for.
        const QImage img = screen->grab().toImage();
        // Taken 5 px above the bottom edge, in the middle. The two limits, 0.4 and 0.6, leave a
        // gap, so a mid grey fails in either mode.
        QColor bg = img.pixelColor(width / 2, img.height() - 5);
        QVERIFY2(dark ? bg.lightnessF() < 0.4 : bg.lightnessF() > 0.6, qPrintable(bg.name()));
        // The earnings of a line read on its bar, in the accent colour.
        ProductLinesRow *row = lines()->rows().first();
        QCOMPARE(row->cellColor(5), TesmorTokens::shift1(row));
        const QImage rowImg = row->grab().toImage();
        // Sampled 4 px from the left edge at mid height, to get the row's background rather than
        // its text. The 4.5 below is the WCAG AA contrast for normal text.
        const QColor rowBg = rowImg.pixelColor(4, rowImg.height() / 2);
        QVERIFY2(contrastRatio(row->cellColor(2), rowBg) >= 4.5, qPrintable(rowBg.name()));
        // The trend lines are drawn: the profit colour shows in the plot.
        SalesLineChart *chart = screen->trendCard()->chart();
        const QImage plot = chart->grab().toImage();
        const QColor profit = TesmorTokens::profit(chart);
        // Every second pixel in both directions is sampled, about a quarter of the plot. A channel
        // may be off by up to 11, which lets softened line edges count, and more than 20 hits are
        // needed so that a few stray pixels do not pass for a line.
        int hits = 0;
        for (int y = 0; y < plot.height(); y += 2)
            for (int x = 0; x < plot.width(); x += 2) {
                const QColor c = plot.pixelColor(x, y);
                if (std::abs(c.red() - profit.red()) < 12 && std::abs(c.green() - profit.green()) < 12 &&
                    std::abs(c.blue() - profit.blue()) < 12)
                    ++hits;
            }
        QVERIFY2(hits > 20, qPrintable(QString::number(hits)));
        TesmorMaterialTheme::install(false);
    }

    // Lines without a purchase price: the revenue of the lines with one
    // stands beside cost and earnings, and the lines without one are counted.
    void linesWithoutACostAreSaid()
    {
        // Of 100 in revenue, 40 comes from lines with a cost; 6 of the 10 lines have none. No
        // averages are given, so the two extra tiles can only come from these two figures.
        f->setStats(Json{{"sku", "A-1"}, {"jmj", "KOM"}, {"total_qty", 10}, {"revenue", 100},
                         {"costed_revenue", 40}, {"cost", 24}, {"profit", 8}, {"lines", 10},
                         {"lines_without_cost", 6}});
        open();
        QCOMPARE(screen->vm()->stats()->costedRevenue, 40.0);
        QCOMPARE(screen->vm()->stats()->linesWithoutCost, qint64(6));
        QCOMPARE(screen->kpis()->tiles().size(), 6); // the four, the costed revenue, the lines without a cost
    }

    void negativeAndZeroEarningsColours()
    {
        // The rows are built straight from records here, without a screen or a request, so each
        // holds just the one value under test.
        SaleRecord neg;
        neg.profitAmount = -3;
        SaleRecord zero;
        ProductLinesRow a(neg), b(zero);
        // The number is read as alpha, red, green, blue, with FF in front for fully opaque. Zero
        // is not a loss and takes the plain text colour, not the accent that earnings above zero
        // get in shotsLightAndDark().
        QCOMPARE(a.cellColor(5), QColor::fromRgba(0xFFFF5252));
        QCOMPARE(b.cellColor(5), TesmorTokens::text(&b));
        QCOMPARE(b.cellText(5).replace(QChar(0x00A0), ' '), QString::fromUtf8("0,00 €"));
        // Money right-aligned, date left-aligned, in their column widths.
        QCOMPARE(a.cellRect(0).width(), 110.0);
        // Columns 0 to 4 add up to 600, where the earnings column begins. Changing the width of an
        // earlier column moves this number.
        QCOMPARE(a.cellRect(5).left(), 110.0 + 120 + 110 + 130 + 130);
    }
};

// Supplies main() with a QApplication and runs the test slots. The .moc include after it is needed
// because a Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TstProductDetailsScreen)
#include "tst_product_details_screen.moc"
