/*
 * Builds the stock table, its banner, selection bar, KPI tiles and filter panel from small JSON
 * rows and figures, then checks their texts, colours, geometry and reactions to clicks and keys.
 * Most table tests share a fixture that shows the card and writes its callbacks into a list of
 * strings, so state goes in through setState and the user's actions come out as text. Table-driven
 * tests take their cases from the function of the same name ending in _data. The filter panel runs
 * on a real view model with a local server behind it. Geometry is read only after the window is
 * exposed and pending events are handled, because positions are not settled before that.
 */
#include "app/widgets/ds_text.h"
#include "app/widgets/focus_ring.h"
#include <QVBoxLayout>
#include <QScrollArea>
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_primary_button.h"
#include "core/preferences.h"
#include "core/stock/stock_api.h"
#include "features/zaliha_i_narudzbe/vm/stock_overview_vm.h"
#include "features/zaliha_i_narudzbe/widgets/rollup_banner.h"
#include "features/zaliha_i_narudzbe/widgets/selection_sticky_bar.h"
#include "features/zaliha_i_narudzbe/widgets/stock_filters_panel.h"
#include "features/zaliha_i_narudzbe/widgets/stock_kpi_strip.h"
#include "features/zaliha_i_narudzbe/widgets/stock_need_cards.h"
#include "features/zaliha_i_narudzbe/widgets/stock_table_card.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

namespace {

// Row i has SKU "S" + i and a suggested quantity of i, so a recorded call names the row it came
// from. Row 0 thus has a suggestion of 0.
QList<StockRow> rows(int n)
{
    QList<StockRow> out;
    for (int i = 0; i < n; ++i)
        out << StockRow::fromJson(Json{{"sku", "S" + std::to_string(i)}, {"naziv", "Artikl"}, {"suggested_qty", i}});
    return out;
}

// The callbacks capture this, so the fixture must not be copied or moved. The list is declared
// before the card and so outlives it.
struct TableFixture
{
    QStringList calls;
    // The bool is written as 1 or 0, so switching on row S2 records "select S2 1".
    StockTableCard card{{.onToggleSelect = [this](const StockRow &r, bool on) {
                             calls << QStringLiteral("select %1 %2").arg(r.sku).arg(on);
                         },
                         .onSort = [this](const QString &k) { calls << QStringLiteral("sort ") + k; },
                         .onAddSuggested = [this](const StockRow &r) { calls << QStringLiteral("suggested ") + r.sku; },
                         .onAddToTarget = [this](const StockRow &r) { calls << QStringLiteral("target ") + r.sku; },
                         .onClearFilters = [this] { calls << QStringLiteral("clear"); }}};
    TableFixture()
    {
        // 1000 px is far less than the 2375 px of all columns together, so the table has to scroll
        // sideways in the tests that use this fixture.
        card.resize(1000, 700);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
    }
    // Clicks the centre of a cell, or a point measured from its top left corner when an offset is
    // given. QPoint(0, 0) counts as null and so means the centre too.
    void clickCell(int row, int col, QPoint offset = {})
    {
        StockTableView *v = card.view();
        // The scroll comes before the rectangle is read: visualRect is in viewport coordinates and
        // would be out of date after a later scroll.
        v->scrollTo(v->model()->index(row, col));
        const QRect r = v->visualRect(v->model()->index(row, col));
        userClick(v->viewport(), offset.isNull() ? QPointF(r.center()) : QPointF(r.topLeft() + offset));
    }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. Those ending in _data are not
// tests; they fill the table for the slot without that ending, which then runs once per row.
class TstStockWidgets : public QObject
{
    Q_OBJECT
private slots:
    void columnsAddUpAndHeaderAligns();
    void sortArrowAndHeaderTaps();
    void columnsPastTheEdgeAreReachedFromTheTop();
    void loadingDisablesAllButTop();
    void rowsAndRowButtonsByKeys();
    void refreshedFiguresReachCellsAndButtons();
    void emptyState_data();
    void emptyState();
    void trendChips_data();
    void trendChips();
    void coverage_data();
    void coverage();
    void cellTexts();
    void banner_data();
    void banner();
    void selectionBar();
    void kpiTiles();
    void kpiTilesShareTheWidth_data();
    void kpiTilesShareTheWidth();
    void maxCoverParse_data();
    void maxCoverParse();
    void filtersPanelFollowsTheState();
    void focusedFilterShowsItsLabel_data();
    void focusedFilterShowsItsLabel();
};

void TstStockWidgets::columnsAddUpAndHeaderAligns()
{
    // Other tests address columns by number, such as 18 for the row's buttons, and loop over 19 of
    // them. Adding or moving a column means going through those numbers as well.
    QCOMPARE(stock_table::totalWidth(), 2375);
    QCOMPARE(stock_table::columns().size(), 19);
    // Every heading is read whole ("Razred" was cut to "Razr…").
    const QFontMetricsF heading(stock_table::headerFont());
    QStringList cut;
    // A heading needs its text width plus 16 px. Those that do not fit are collected with the
    // width they would need, so one failure names them all: a text of 50.3 px is reported as 51 +
    // 16 = 67.
    for (const stock_table::Column &c : stock_table::columns())
        if (heading.horizontalAdvance(c.label) > c.width - 16)
            cut << c.label + QLatin1Char(' ') + QString::number(std::ceil(heading.horizontalAdvance(c.label)) + 16);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    TableFixture f;
    // The arguments are the rows, loading, the sort key, ascending, a function telling whether a
    // SKU is selected, and whether a filter is active. The other table tests use the same order.
    f.card.setState(rows(30), false, QStringLiteral("priority"), true, {}, false);
    QApplication::processEvents();
    StockTableView *v = f.card.view();
    QScrollBar *h = v->horizontalScrollBar();
    QVERIFY(h->maximum() > 0);
    // Both ends, the middle and one odd value are tried, because header and cells scroll
    // separately and could drift apart at just some of them.
    for (int value : {0, 137, h->maximum() / 2, h->maximum()}) {
        h->setValue(value);
        QApplication::processEvents();
        for (int c = 0; c < 19; ++c)
            QCOMPARE(v->horizontalHeader()->sectionViewportPosition(c), v->columnViewportPosition(c));
    }
}

// In a narrow window the last columns (Zaliha, Predloženo, the buttons) lie
// past the right edge and the table's own bar lies under its last row: the
// bar above the first row moves the table sideways, and follows it.
void TstStockWidgets::columnsPastTheEdgeAreReachedFromTheTop()
{
    TableFixture f;
    f.card.setState(rows(40), false, QStringLiteral("priority"), true, {}, false);
    QApplication::processEvents();
    StockTableView *v = f.card.view();
    QScrollBar *top = f.card.topScrollBar();
    QTRY_VERIFY(top->isVisible());
    // Both positions are mapped to the card so that they share one origin; the smaller y is the
    // higher one.
    QVERIFY(top->mapTo(&f.card, QPoint(0, 0)).y() < v->mapTo(&f.card, QPoint(0, 0)).y());
    // With equal ranges a value on one bar means the same place on the other, so they can be kept
    // in step by copying the value.
    QCOMPARE(top->maximum(), v->horizontalScrollBar()->maximum());
    const int last = v->model()->columnCount() - 1;
    // Checked before any scrolling: the last column starts at or beyond the right edge, so
    // reaching it later proves that the bar moved the table.
    QVERIFY(v->columnViewportPosition(last) >= v->viewport()->width());
    // Clicks on the bar's track near its right end page the table over.
    for (int i = 0; i < 10 && v->horizontalScrollBar()->value() < v->horizontalScrollBar()->maximum(); ++i)
        userClick(top, QPointF(top->width() - 30, top->height() / 2.0));
    // The clicks above stop after ten at most, so a bar that does not move the table fails here
    // instead of looping for good.
    QTRY_COMPARE(v->horizontalScrollBar()->value(), v->horizontalScrollBar()->maximum());
    QVERIFY(v->columnViewportPosition(last) + v->columnWidth(last) <= v->viewport()->width());
    // The table's own bar moves the top one too.
    v->horizontalScrollBar()->setValue(0);
    QCOMPARE(top->value(), 0);
    // No rows, no bar.
    f.card.setState({}, false, QStringLiteral("priority"), true, {}, false);
    QTRY_VERIFY(!top->isVisible());
}

// The sorted column carries an arrow, up for ascending and down for descending, and a tap on a
// sortable heading reports its key.
void TstStockWidgets::sortArrowAndHeaderTaps()
{
    TableFixture f;
    f.card.setState(rows(3), false, QStringLiteral("priority"), true, {}, false);
    auto *m = f.card.model();
    QCOMPARE(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Prioritet ↑"));
    f.card.setState(rows(3), false, QStringLiteral("wc_stock"), false, {}, false);
    QCOMPARE(m->headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Zaliha ↓"));
    // This key belongs to no column, so no heading may show the arrow. Looking for "↑" is enough,
    // as the order passed is ascending.
    f.card.setState(rows(3), false, QStringLiteral("nepoznato"), true, {}, false);
    for (int c = 0; c < 19; ++c)
        QVERIFY(!m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().contains(u'↑'));
    QHeaderView *h = f.card.view()->horizontalHeader();
    for (int c : {8, 9, 13, 17, 18, 5}) { // JMJ, Nisko, Vrijednost, Razlog, Akcije do nothing
        // Brings the heading to the left edge, or as near as the end of the bar allows. The click
        // therefore asks for the section's position afterwards instead of assuming 0.
        f.card.view()->horizontalScrollBar()->setValue(h->sectionPosition(c));
        QApplication::processEvents();
        userClick(h->viewport(), QPointF(h->sectionViewportPosition(c) + 10, h->height() / 2));
    }
    // Column 5 is tapped last and is the one that reports; an entry from any of the five before it
    // would make the list longer.
    QCOMPARE(f.calls, QStringList{QStringLiteral("sort naziv")});
}

void TstStockWidgets::loadingDisablesAllButTop()
{
    TableFixture f;
    bool selected = false;
    // Loading is on while forty rows are already there, so the indicator shows over the old rows
    // and the sort arrow is gone.
    f.card.setState(rows(40), true, QStringLiteral("priority"), true, [&](const QString &) { return selected; },
                    true);
    QVERIFY(f.card.loadingIndicatorShown());
    QVERIFY(!f.card.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().contains(u'↑'));
    f.clickCell(2, 4);
    f.clickCell(2, 18, QPoint(20, 27));
    QHeaderView *h = f.card.view()->horizontalHeader();
    // The click on the button column moved the table to the right, so it goes back to the start
    // before the heading of column 4 is clicked.
    f.card.view()->horizontalScrollBar()->setValue(0);
    userClick(h->viewport(), QPointF(h->sectionViewportPosition(4) + 10, h->height() / 2));
    QVERIFY(f.calls.isEmpty());
    // "Na vrh" still works.
    f.card.view()->verticalScrollBar()->setValue(400);
    auto *top = static_cast<TesmorPrimaryButton *>(f.card.topButton());
    QVERIFY(top->isActive());
    top->click();
    // The scroll may still be under way when click() returns, so the value is waited for.
    QTRY_COMPARE(f.card.view()->verticalScrollBar()->value(), 0);

    // The same cells are clicked with loading off. Now they answer, which shows that the silence
    // above came from loading and not from clicks that missed.
    f.card.setState(rows(40), false, QStringLiteral("priority"), true, [&](const QString &) { return selected; }, true);
    f.clickCell(2, 4);
    f.clickCell(3, 18, QPoint(28, 27));                       // first button
    // 10 + 36 + 8 + 18 = 72 px from the left of the cell: the inset, the first button, the gap and
    // half of the second button. The first button's centre is at 10 + 18 = 28, as used above.
    f.clickCell(4, 18, QPoint(10 + 36 + 8 + 18, 27));        // second button
    // The selection function returned false for S2, so the click asks for it to be switched on,
    // hence the 1.
    QCOMPARE(f.calls, (QStringList{"select S2 1", "suggested S3", "target S4"}));
    QCOMPARE(f.card.footerText(), QStringLiteral("Redaka: 40"));
}

// The table is a stop of the Tab order: the arrows move between rows and,
// sideways, to the row's two buttons, which Enter and Space press; the
// buttons' column comes into view; Tab goes on.
void TstStockWidgets::rowsAndRowButtonsByKeys()
{
    TableFixture f;
    auto *before = new QLineEdit(&f.card);
    before->lower();
    f.card.setState(rows(40), false, QStringLiteral("priority"), true, {}, false);
    f.card.activateWindow();
    // Key presses and focus need the active window, and activation comes from the window system
    // with a delay, so the test waits for it.
    QTRY_VERIFY(f.card.isActiveWindow());
    StockTableView *v = f.card.view();
    before->setFocus(Qt::TabFocusReason);
    // Tab from the control before the table lands on it (or passes the
    // card's own buttons first).
    for (int i = 0; i < 10 && QApplication::focusWidget() != v; ++i)
        userKey(&f.card, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), v);
    QCOMPARE(v->currentRow(), 0);
    // -1 means that the row itself is current; 0 is its first button.
    QCOMPARE(v->currentButton(), -1);
    // Space on row 0 selects S0. Two steps down lead to S2, and Right goes on to its first button,
    // which Return presses below.
    userKey(&f.card, Qt::Key_Space);
    userKey(&f.card, Qt::Key_Down);
    userKey(&f.card, Qt::Key_Down);
    userKey(&f.card, Qt::Key_Right);
    QCOMPARE(v->currentButton(), 0);
    // The buttons lie far to the right: the view went there.
    QVERIFY(v->viewport()->rect().intersects(v->visualRect(v->model()->index(2, 18))));
    userKey(&f.card, Qt::Key_Return);
    // The first press reaches the second button. The next finds no further button and stays, so
    // Space presses "target" for S2.
    userKey(&f.card, Qt::Key_Right);
    userKey(&f.card, Qt::Key_Right);
    userKey(&f.card, Qt::Key_Space);
    // End goes to the last of the forty rows, S39. Two steps to the left are enough to leave the
    // buttons, so the Enter that follows selects the row itself.
    userKey(&f.card, Qt::Key_End);
    userKey(&f.card, Qt::Key_Left);
    userKey(&f.card, Qt::Key_Left);
    QCOMPARE(v->currentButton(), -1);
    // Key_Enter is the key of the number pad and Key_Return the main one; both have to work, and
    // each is used once.
    userKey(&f.card, Qt::Key_Enter);
    QCOMPARE(f.calls, (QStringList{"select S0 1", "suggested S2", "target S2", "select S39 1"}));
    userKey(&f.card, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != v);
}

void TstStockWidgets::refreshedFiguresReachCellsAndButtons()
{
    // A refresh that returns the same SKUs with new figures: the cells and
    // the row's buttons take the new figures, and the list keeps its place.
    auto page = [](int stock, int suggested, double cost) {
        QList<StockRow> out;
        for (int i = 0; i < 40; ++i)
            out << StockRow::fromJson(Json{{"sku", "S" + std::to_string(i)}, {"naziv", "Artikl"},
                                           {"wc_stock", stock}, {"suggested_qty", suggested},
                                           {"last_nabavna", cost}});
        return out;
    };
    // The shared fixture records only the SKU. This test needs the figures of the row handed to
    // the callback, so it builds its own card and keeps them in pairs.
    QList<std::pair<qint64, double>> added;
    StockTableCard card{{.onAddSuggested = [&](const StockRow &r) {
        // A missing figure becomes -1, which neither page contains, so it cannot pass for a real
        // one.
        added << std::pair{r.suggestedQty.value_or(-1), r.lastNabavna.value_or(-1)};
    }}};
    card.resize(1000, 700);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    card.setState(page(5, 2, 1.25), false, QStringLiteral("priority"), true, {}, false);
    QApplication::processEvents();
    StockTableView *v = card.view();
    v->verticalScrollBar()->setValue(200);
    // The value is read back because the bar may not take exactly 200. It must be above 0, or the
    // comparison after the refresh would also hold for a table that jumped to the top.
    const int scrolled = v->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    card.setState(page(9, 7, 2.5), false, QStringLiteral("priority"), true, {}, false);
    QApplication::processEvents();
    QCOMPARE(v->verticalScrollBar()->value(), scrolled);
    StockTableModel *m = card.model();
    QCOMPARE(m->cellText(10, 7), QStringLiteral("9"));
    QCOMPARE(m->cellText(10, 12), QStringLiteral("7"));
    // The text is also read through look, so that an old value kept there would be noticed beside
    // the right one from cellText.
    QCOMPARE(m->look(10).text[12], QStringLiteral("7"));
    // This scroll comes after the position was compared, since bringing the button column into
    // view may move the table.
    v->scrollTo(m->index(10, 18));
    const QRect cell = v->visualRect(m->index(10, 18));
    userClick(v->viewport(), QPointF(cell.topLeft() + QPoint(28, 27)));
    // 7 and 2.5 are the second page's figures. A button still holding the first page's row would
    // report 2 and 1.25.
    QCOMPARE(added, (QList<std::pair<qint64, double>>{{7, 2.5}}));

    // Other SKUs are a new page.
    QList<StockRow> other = page(9, 7, 2.5);
    // One SKU changes while the number of rows and the figures stay, so the card has to compare
    // the SKUs to notice the new page.
    other[0].sku = QStringLiteral("X");
    card.setState(other, false, QStringLiteral("priority"), true, {}, false);
    QApplication::processEvents();
    QCOMPARE(m->rowAt(0).sku, QStringLiteral("X"));
}

void TstStockWidgets::emptyState_data()
{
    QTest::addColumn<bool>("filter");
    QTest::addColumn<bool>("loading");
    QTest::newRow("no filter") << false << false;
    QTest::newRow("filter") << true << false;
    QTest::newRow("filter while loading") << true << true;
}

// The button that clears the filters is visible whenever a filter is set, but it can be pressed
// only when nothing is loading. With no rows there is nothing to scroll, so the button to the top
// is off in every case.
void TstStockWidgets::emptyState()
{
    QFETCH(bool, filter);
    QFETCH(bool, loading);
    TableFixture f;
    f.card.setState({}, loading, QStringLiteral("priority"), true, {}, filter);
    QVERIFY(f.card.emptyState());
    QVERIFY(!f.card.loadingIndicatorShown()); // the first load shows the empty state only
    auto *clear = static_cast<TesmorPrimaryButton *>(f.card.clearFiltersButton());
    QCOMPARE(clear->isVisible(), filter);
    QCOMPARE(clear->isActive(), filter && !loading);
    QVERIFY(!static_cast<TesmorPrimaryButton *>(f.card.topButton())->isActive());
}

// The change is (sold - base) / base. A base of 0 allows no percentage and equal figures show no
// change, so neither gives a chip.
void TstStockWidgets::trendChips_data()
{
    QTest::addColumn<double>("sold");
    QTest::addColumn<double>("base");
    QTest::addColumn<bool>("yearAgo");
    QTest::addColumn<QString>("chip"); // "" none
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("no base") << 15.0 << 0.0 << false << "" << "";
    QTest::newRow("no change") << 10.0 << 10.0 << false << "" << "";
    QTest::newRow("up 50") << 15.0 << 10.0 << false << "mj.↑50%" << "U odnosu na prethodni mjesec: +50,0\u00A0%";
    QTest::newRow("down 50") << 5.0 << 10.0 << false << "mj.↓50%" << "U odnosu na prethodni mjesec: -50,0\u00A0%";
    // (9 - 8) / 8 = 12.5 %: the chip rounds it to 13, while the tooltip keeps one decimal, written
    // with a comma and a no-break space before the sign.
    QTest::newRow("year 12.5") << 9.0 << 8.0 << true << "god.↑13%" << "U odnosu na prošlu godinu: +12,5\u00A0%";
}

void TstStockWidgets::trendChips()
{
    QFETCH(double, sold);
    QFETCH(double, base);
    QFETCH(bool, yearAgo);
    QFETCH(QString, chip);
    QFETCH(QString, tooltip);
    const auto t = stock_table::trend(sold, base, yearAgo);
    QCOMPARE(t.has_value(), !chip.isEmpty());
    if (!t)
        return;
    // Puts the chip together as text so that one comparison covers its label, direction and
    // number. The percentage has no sign, because the arrow gives the direction: a fall from 10 to
    // 5 is "↓50%".
    QCOMPARE(t->label + (t->up ? u'↑' : u'↓') + QString::number(t->percent) + u'%', chip);
    QCOMPARE(t->tooltip, tooltip);
    QCOMPARE(stock_table::trendColor(true, false), QColor(0x2E7D32));
    QCOMPARE(stock_table::trendColor(false, true), QColor(0xFF1744));
}

// The cases go from most to least pressing. 0.4 days is red even without thresholds, and the
// urgent flag makes 50 days red too. 2.0 is under the reorder limit of 3; 5.0 is past that but
// under the target of 14. 1.0 without thresholds has no colour.
void TstStockWidgets::coverage_data()
{
    QTest::addColumn<Json>("row");
    QTest::addColumn<QString>("colour"); // "" muted
    QTest::newRow("0.4 no flags") << Json{{"days_of_cover", 0.4}} << "#ff5252";
    QTest::newRow("urgent") << Json{{"days_of_cover", 50}, {"urgent_flag", 1}} << "#ff5252";
    QTest::newRow("2.0 under reorder 3") << Json{{"days_of_cover", 2.0}, {"reorder_days", 3}} << "#ffb74d";
    QTest::newRow("5.0 under target 14") << Json{{"days_of_cover", 5.0}, {"reorder_days", 3}, {"target_cover_days", 14}}
                                         << "#64b5f6";
    QTest::newRow("no thresholds") << Json{{"days_of_cover", 1.0}} << "";
}

void TstStockWidgets::coverage()
{
    QFETCH(Json, row);
    QFETCH(QString, colour);
    const auto c = stock_table::coverageColor(StockRow::fromJson(row));
    // No colour is turned into an empty string to match the table; name() gives the others as
    // "#rrggbb" in lower case.
    QCOMPARE(c ? c->name() : QString(), colour);
}

void TstStockWidgets::cellTexts()
{
    StockTableModel m;
    // The class is trimmed and put in upper case, so " b " becomes "B". In the second row a unit
    // made of blanks counts as missing, like the fields that are not there at all, and shows "-".
    m.setRows({StockRow::fromJson(Json{{"sku", "1"}, {"class_abc", " b "}, {"days_of_cover", 3.5}, {"suggested_qty", 0}}),
               StockRow::fromJson(Json{{"sku", "2"}, {"jmj", "  "}})});
    QCOMPARE(m.cellText(0, 1), QStringLiteral("B"));
    QCOMPARE(m.cellText(1, 1), QStringLiteral("-"));
    QCOMPARE(m.cellText(0, 14), QStringLiteral("3,5 d"));
    QCOMPARE(m.cellText(0, 13), QStringLiteral("-"));
    for (int c : {6, 7, 8, 11, 16})
        QCOMPARE(m.cellText(1, c), QStringLiteral("-"));
    QCOMPARE(m.cellText(0, 17), QStringLiteral("NEMA ZALIHE"));
    QCOMPARE(stock_table::reasonColor(QStringLiteral("—")), QColor(0x9E9E9E));
}

void TstStockWidgets::banner_data()
{
    QTest::addColumn<Json>("status");
    QTest::addColumn<int>("initial"); // -1 none
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<double>("bar");
    const QString running = QStringLiteral("Osvježavanje podataka u tijeku");
    QTest::newRow("idle shows nothing") << Json{{"remaining_dirty", 0}} << -1 << "" << "" << 0.0;
    QTest::newRow("blank error is no error") << Json{{"last_error", "  "}} << -1 << "" << "" << 0.0;
    // The error wins although the status also says running. Its text is trimmed, so the subtitle
    // is "SQL".
    QTest::newRow("failed") << Json{{"running", true}, {"last_error", " SQL "}} << 400
                            << "Ne mogu provjeriti status osvježavanja" << "" << 0.0;
    // 400 rows at the start and 100 left make (400 - 100) / 400 = 0.75. In the next case 500 are
    // left, which would be -0.25 and is held at 0.
    QTest::newRow("three quarters") << Json{{"remaining_dirty", 100}} << 400 << running << "75\u00A0%" << 0.75;
    QTest::newRow("more than at the start") << Json{{"remaining_dirty", 500}} << 400 << running << "0\u00A0%" << 0.0;
    // Without a starting count no share can be worked out, so the progress is still shown, but
    // with "…" and an empty bar.
    QTest::newRow("no start") << Json{{"running", true}, {"remaining_dirty", 5}} << -1 << running << "…" << 0.0;
}

void TstStockWidgets::banner()
{
    QFETCH(Json, status);
    QFETCH(int, initial);
    QFETCH(QString, title);
    QFETCH(QString, percent);
    QFETCH(double, bar);
    int checks = 0;
    RollupBanner b([&] { ++checks; }, [] {});
    // The table column is a plain int, so -1 stands for a missing start and is turned into an
    // empty optional here.
    const std::optional<qint64> init = initial < 0 ? std::nullopt : std::optional<qint64>(initial);
    b.setState(RollupStatus::fromJson(status), false, init, false);
    QCOMPARE(b.title(), title);
    // Cases without a title show no banner, so there is no progress, subtitle or button state to
    // compare.
    if (title.isEmpty())
        return;
    QCOMPARE(b.progressShown(), !percent.isEmpty());
    if (!percent.isEmpty()) {
        QCOMPARE(b.percentText(), percent);
        QCOMPARE(b.barValue(), bar);
    } else {
        QCOMPARE(b.subtitle(), QStringLiteral("SQL"));
    }
    // The second argument set to true empties the title for the same status; the last one set to
    // true, below, leaves the check button inactive.
    b.setState(RollupStatus::fromJson(status), true, init, false);
    QCOMPARE(b.title(), QString());
    b.setState(RollupStatus::fromJson(status), false, init, true);
    QVERIFY(!static_cast<TesmorPrimaryButton *>(b.checkButton())->isActive());
}

// The first three numbers are all selected rows, those with a suggestion and those without: 3 = 2
// + 1. The last argument switches the buttons off while the bar stays, and a selection of 0 hides
// the bar.
void TstStockWidgets::selectionBar()
{
    SelectionStickyBar bar({.onAddSuggested = [] {}, .onAddToTarget = [] {}, .onClearSelection = [] {}});
    bar.setState(3, 2, 1, false);
    QVERIFY(!bar.isHidden());
    QCOMPARE(bar.countText(), QStringLiteral("3 stavke"));
    QCOMPARE(bar.withText(), QStringLiteral("S prijedlogom: 2"));
    QCOMPARE(bar.withoutText(), QStringLiteral("Bez prijedloga: 1"));
    for (auto *b : bar.buttons())
        QVERIFY(b->isActive());
    bar.setState(3, 2, 1, true);
    for (auto *b : bar.buttons())
        QVERIFY(!b->isActive());
    bar.setState(0, 0, 0, false);
    QVERIFY(bar.isHidden());
}

void TstStockWidgets::kpiTiles()
{
    // The lines needed (449) and the lines suggested (1044) differ on purpose: a tile reading the
    // wrong field shows the wrong number.
    const StockKpis k = StockKpis::fromJson(Json{{"total_items", 1234},
                                                 {"need_by_class", {{"A", 1234}}},
                                                 {"need_total_lines", 449},
                                                 {"suggested_lines", 1044},
                                                 {"need_total_value", 1234.5}});
    const auto strip = StockKpiStrip::items(k);
    QCOMPARE(strip.size(), 5);
    QCOMPARE(strip[0].value, QStringLiteral("1.234"));
    // "Za naručiti" is the articles to order, as on the dashboard and the
    // quick order, not every article with a suggestion.
    QCOMPARE(strip[3].title, QStringLiteral("Ukupno artikala za naručiti"));
    QCOMPARE(strip[3].value, QStringLiteral("449"));
    const auto need = StockNeedCards::items(k);
    QCOMPARE(need.size(), 6);
    // The same 1234 has no thousands dot here, unlike in the strip, where it reads "1.234".
    QCOMPARE(need[0].value, QStringLiteral("1234"));
    QCOMPARE(need[3].title, QStringLiteral("Razred D"));
    // need_by_class names only A, so the card for class D must still be there, with 0.
    QCOMPARE(need[3].value, QStringLiteral("0"));
    QCOMPARE(need[5].value, QStringLiteral("1.234,50\u00A0€"));
    QCOMPARE(need[0].color, QColor(0xFF5252));
}

// Both KPI sections fill the width they are given where four tiles fit,
// shadows included: the first row ends within the shadow room of the right
// edge and no tile crosses it (at their fixed 250 px they left a band).
void TstStockWidgets::kpiTilesShareTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("1100 px window") << 770;
    QTest::newRow("1500 px window") << 1190;
    QTest::newRow("1600 px window") << 1290;
}
void TstStockWidgets::kpiTilesShareTheWidth()
{
    QFETCH(int, width);
    const StockKpis k = StockKpis::fromJson(Json{{"total_items", 1234}, {"need_total_value", 1234.5}});
    QWidget window;
    window.resize(1900, 900); // wider than the column, as beside the rail
    auto *strip = new StockKpiStrip(&window);
    auto *need = new StockNeedCards(&window);
    strip->setKpis(k);
    need->setKpis(k);
    need->move(0, 300);
    // No layout is used: the sizes are set by hand so that each section gets exactly the width
    // under test. The second one starts at 300, below the 280 px of the first.
    strip->resize(width, 280);
    need->resize(width, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (TesmorKpiWrap *wrap : {strip->wrap(), need->wrap()}) {
        const auto tiles = wrap->tiles();
        QVERIFY(!tiles.isEmpty());
        // Finds the right end of the first row: tiles with the same y as the first one belong to
        // it, and the furthest right edge among them counts.
        int rowEnd = 0;
        for (const TesmorKpiTileView *t : tiles) {
            QVERIFY2(t->geometry().right() < wrap->width(), qPrintable(QString::number(t->geometry().right())));
            if (t->y() == tiles.first()->y())
                rowEnd = std::max(rowEnd, t->geometry().right());
        }
        // right() is the last pixel inside a widget, so the last one of the wrap is width - 1. At
        // a width of 770 and a row ending at 765 the band is 769 - 765 = 4 px.
        const int band = wrap->width() - 1 - rowEnd;
        QVERIFY2(band <= 2 * TesmorKpiTileView::shadowMargin(), qPrintable(QStringLiteral("band %1").arg(band)));
    }
}

// Blanks are cut and a decimal comma is read as a point, so " 7,5 " gives 7.5. A negative number
// becomes 0 instead of being refused, while letters and an empty text give no value.
void TstStockWidgets::maxCoverParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value"); // "-" none
    QTest::newRow("7") << "7" << "7";
    QTest::newRow("7,5") << " 7,5 " << "7.5";
    QTest::newRow("-3") << "-3" << "0";
    QTest::newRow("letters") << "abc" << "-";
    QTest::newRow("empty") << "" << "-";
    // Qt's own number parsing accepts "inf" and "nan", so these two cases need a check for a
    // finite result. 1e999 lies beyond the range of a double and must give no value either.
    QTest::newRow("infinity") << "inf" << "-";
    QTest::newRow("nan") << "NaN" << "-";
    QTest::newRow("overflow") << "1e999" << "-";
}

void TstStockWidgets::maxCoverParse()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    const auto v = StockFiltersPanel::parseDouble(text);
    QCOMPARE(v ? QString::number(*v) : QStringLiteral("-"), value);
}

void TstStockWidgets::filtersPanelFollowsTheState()
{
    TestServer server;
    server.get("/public/stock_list.php", [](const httplib::Request &, httplib::Response &res) {
        TestServer::json(res, Json{{"ok", true}, {"data", {{"items", Json::array()}, {"total", 0}}}});
    });
    TestEnv env;
    auto client = env.client(server.baseUrl());
    StockApi api(*client);
    StockOverviewVM vm(api, *env.prefs);
    StockFiltersPanel panel(vm);
    // The panel is redrawn only through this connection in the test; without it the checks below
    // would read the state from before each change.
    QObject::connect(&vm, &SafeChangeNotifier::changed, &panel, [&] { panel.refresh(); });
    panel.resize(1000, 600);
    QCOMPARE(panel.summaryText(), QStringLiteral("Nema aktivnih filtera"));
    QVERIFY(!panel.resetButton()->isActive());
    QVERIFY(panel.advancedSection()->isHidden());
    // A filter hidden in the closed advanced section still enables "Reset".
    vm.setOnlyUrgent(true);
    QVERIFY(panel.resetButton()->isActive());
    QCOMPARE(panel.summaryText(), QStringLiteral("Filteri aktivni • reset za povrat na sve stavke"));
    // Calls the chip's action directly, so the panel need not be shown. Choosing "Kritično" also
    // takes back the urgent filter set above.
    panel.chip(QStringLiteral("Kritično"))->params().onTap();
    QVERIFY(panel.chip(QStringLiteral("Kritično"))->params().selected);
    QVERIFY(!vm.onlyUrgent());
    // Choosing "Predloženo" takes the mark from "Kritično", leaves "Nisko" unmarked and ends with
    // "Niska zaliha" marked.
    panel.chip(QStringLiteral("Predloženo"))->params().onTap();
    QVERIFY(!panel.chip(QStringLiteral("Kritično"))->params().selected);
    QVERIFY(!panel.chip(QStringLiteral("Nisko"))->params().selected);
    QVERIFY(panel.chip(QStringLiteral("Niska zaliha"))->params().selected);
    panel.chip(QStringLiteral("Napredno"))->params().onTap();
    // The panel is never shown, so isVisible would be false for its children in any case; isHidden
    // tells the section's own state.
    QVERIFY(!panel.advancedSection()->isHidden());
    // Chips are looked up by their present label, and this one changes it when the section opens.
    QVERIFY(panel.chip(QStringLiteral("Napredno: ON")));
    // The supplier drop-down without KPI suppliers offers only "Svi dobavljači".
    QCOMPARE(panel.supplierDropdown()->combo()->count(), 1);
    QCOMPARE(panel.pageSizeDropdown()->combo()->count(), 4);

    // While a load runs nothing in the panel reacts.
    const Latch kpis = server.latch();
    server.get("/public/stock_kpis.php", [kpis](const httplib::Request &, httplib::Response &res) {
        // Holds the answer back until the latch opens, which keeps the load running for as long as
        // the checks need.
        kpis.wait();
        TestServer::json(res, Json{{"ok", true}, {"data", Json::object()}});
    });
    // The task starts running at once and is kept, not awaited: awaiting it here would block, as
    // the latch is still closed.
    QCoro::Task<void> refresh = vm.refreshAll();
    QVERIFY(vm.loading());
    // Waits until the request has really reached the handler, so the checks run in the middle of a
    // load.
    QTRY_COMPARE(kpis.held(), 1);
    // An empty onTap is how a chip is switched off; calling it in this state would throw.
    for (auto *c : panel.chips())
        QVERIFY(!c->params().onTap);
    QVERIFY(!panel.searchButton()->isActive());
    QVERIFY(!panel.resetButton()->isActive());
    QVERIFY(!panel.priorityDropdown()->isChoosable());
    QVERIFY(!panel.supplierDropdown()->isChoosable());
    QVERIFY(!panel.searchField()->params().enabled);
    QVERIFY(!panel.maxCoverField()->params().enabled);
    // The latch must open before the await, or the load could never finish. Afterwards the search
    // button is active again, so the panel also follows the end of a load.
    kpis.open();
    await(std::move(refresh));
    QVERIFY(panel.searchButton()->isActive());
}

// This main creates the QApplication that widgets need. The methods defined after it belong to the
// class all the same, since they are declared in it above.
QTEST_MAIN(TstStockWidgets)
#include "tst_stock_widgets.moc"

// A drop-down of the filters that takes the focus from the keyboard comes
// into view with its label above it, from below and from above the view
// (the label of "Razred" stayed under the top edge, beneath the tab bar).
void TstStockWidgets::focusedFilterShowsItsLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("fromBelow");
    QTest::newRow("Razred, scrolled past") << QStringLiteral("Razred") << false;
    QTest::newRow("Prioritet, scrolled past") << QStringLiteral("Prioritet") << false;
    QTest::newRow("Razred, below the view") << QStringLiteral("Razred") << true;
}

void TstStockWidgets::focusedFilterShowsItsLabel()
{
    QFETCH(QString, label);
    QFETCH(bool, fromBelow);
    TestServer server;
    TestEnv env;
    auto client = env.client(server.baseUrl());
    StockApi api(*client);
    StockOverviewVM vm(api, *env.prefs);
    installKeyboardFocusRules();
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    auto *panel = new StockFiltersPanel(vm);
    // 600 px above and 900 px below the panel make the page much taller than the 300 px view, so
    // the panel can lie on either side of it.
    col->addSpacing(600);
    col->addWidget(panel);
    col->addSpacing(900);
    area.setWidget(page);
    area.resize(900, 300);
    area.show();
    area.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&area));
    // The label is a separate widget, found below by its text; if several match, the last one
    // found is used.
    NeuDropdown *drop = label == QLatin1String("Razred") ? panel->classDropdown() : panel->priorityDropdown();
    DsText *caption = nullptr;
    for (DsText *t : panel->findChildren<DsText *>())
        if (t->text() == label)
            caption = t;
    QVERIFY(caption);
    // The drop-down just in view at the top (its label above the edge), or
    // below the view.
    QTRY_VERIFY(viewSettled(&area));
    // Measured on the page and not in the viewport, so the value does not depend on the scroll
    // position and can be used to set the bar.
    const int dropTop = drop->mapTo(page, QPoint(0, 0)).y();
    // With the drop-down at 700 the bar goes to 698: the field starts 2 px below the top edge and
    // its label is out of sight. At 0 the panel, which starts after 600 px, lies below the view.
    area.verticalScrollBar()->setValue(fromBelow ? 0 : dropTop - 2);
    QTRY_VERIFY(viewSettled(&area));
    // The reason says that the focus came by Tab, which makes this count as keyboard focus without
    // a key being pressed.
    drop->combo()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(drop->combo()->hasFocus());
    QTRY_VERIFY(viewSettled(&area));
    // The view, the label and the field are all taken in viewport coordinates once scrolling has
    // settled. contains() asks for the whole rectangle, so a label cut by a single pixel fails,
    // and the message gives its top.
    const QRect seen(QPoint(0, 0), area.viewport()->size());
    const QRect captionRect(caption->mapTo(area.viewport(), QPoint(0, 0)), caption->size());
    const QRect dropRect(drop->mapTo(area.viewport(), QPoint(0, 0)), drop->size());
    QVERIFY2(seen.contains(captionRect), qPrintable(QStringLiteral("label at %1").arg(captionRect.top())));
    QVERIFY2(seen.contains(dropRect), qPrintable(QStringLiteral("field at %1").arg(dropRect.top())));
}
