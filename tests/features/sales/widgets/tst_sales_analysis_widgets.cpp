// The analysis cards on their own: the import card's history strip, the
// sales table's pager and sort requests, the top list's chips and texts and
// the period banner. Each shot is written to $TESMOR_TEST_OUTPUT.
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_primary_button.h"
#include "app/widgets/analysis/analysis_widgets.h"
#include "app/widgets/analysis/period_banner.h"
#include "app/widgets/analysis/sales_import_card.h"
#include "features/sales/widgets/sales_table.h"
#include "app/widgets/analysis/top_card.h"
#include "core/sales/sale_models.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QCoro/QCoroSignal>
#include <QAction>
#include <QPointer>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Returns real + 2 entries: two that the card must skip, then real ones with the ids 1 to real.
// tiles(3) therefore holds five entries while the card is expected to count three, which is how
// the tests see that the skipped ones enter neither the tiles nor the total.
QList<SalesImportCard::Tile> tiles(int real)
{
    QList<SalesImportCard::Tile> out;
    out.append({0, QStringLiteral("bez id.csv"), {}, {}, 1, 1, 1});          // not real: no id
    out.append({99, QStringLiteral("   "), {}, {}, 1, 1, 1});                // not real: blank name
    // Ids and names both run from 1, so the first real tile is id 1 with QMR_promet_1.csv; the
    // deletion tests depend on that pair. 1 + i % 9 stays within 1 to 9 (i = 8 gives 9, i = 9
    // gives 1), so one digit after the fixed 0 still makes a valid month. The second real tile
    // leaves its optional date empty.
    for (int i = 1; i <= real; ++i)
        out.append({i, QStringLiteral("QMR_promet_%1.csv").arg(i), QStringLiteral("2025-0%1-01").arg(1 + i % 9),
                    i == 2 ? std::optional<QString>() : std::optional<QString>(QStringLiteral("2025-09-30")), 20 + i,
                    1000 + i, 300 + i});
    return out;
}

// Total, page number and item count are set independently, so a caller can build a page that
// contradicts itself, such as page(0, 1, 2) with two items under a total of 0, or a page past the
// end with no items.
PagedSales page(qint64 total, qint64 p, int items, QString sortBy = QStringLiteral("date"),
                QString sortDir = QStringLiteral("desc"))
{
    PagedSales out;
    out.total = total;
    out.page = p;
    out.sortBy = sortBy;
    out.sortDir = sortDir;
    for (int i = 0; i < items; ++i) {
        SaleRecord r;
        // The rows differ by index and tableCellsAndStates reads them by position: row 0 has text
        // that is no date, row 1 a unit in lower case with blanks round it, row 2 a negative
        // quantity. Moving one of these cases to another index breaks the cell checks there.
        r.date = i == 0 ? QStringLiteral("nije datum") : QStringLiteral("2025-03-07");
        r.sku = QStringLiteral("KAB-%1").arg(i);
        r.productName = QString::fromUtf8("Kabel PP-Y 3x1,5 mm² čelični %1").arg(i);
        r.jmj = i == 1 ? QStringLiteral(" kom ") : QString();
        r.quantity = i == 2 ? -3 : 12.0;
        out.items.push_back(r);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots one by one; a slot with a partner named with _data runs once per
// row of that partner. The slots share no members, since each builds its own widgets and
// parameters, so they can be run singly or reordered.
class TstSalesAnalysisWidgets : public QObject
{
    Q_OBJECT

private slots:
    // A reload that shortens the page for a moment lets the scroll bar
    // drop; when the page is long again the user is back where they were.
    // A move of their own (or the screen's) is the new place.
    void pageKeepsTheUsersPlace()
    {
        QScrollArea area;
        area.resize(600, 400);
        area.setWidgetResizable(true);
        auto *content = new QWidget;
        content->setMinimumHeight(3000);
        // The scroll area takes ownership of content here, so the raw pointer needs no delete and
        // is valid as long as the area is. Because the area resizes its widget, the minimum height
        // set on content decides the scroll range.
        area.setWidget(content);
        // Attached before the area is shown and before the first move, so the place the user
        // scrolls to below is one it has seen.
        analysis_ui::keepScrollPlace(&area);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar *bar = area.verticalScrollBar();
        // The range is known once the layout has run: 3000 px of content in a viewport of just
        // under 400 px leaves about 2600. Scrolling before that would be clamped to a range still
        // too short.
        QTRY_VERIFY(bar->maximum() > 2000);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd); // as the keys and the wheel do
        // A page step is about one viewport high, so two steps land near 800. That is well over
        // the 500 asked for below and beyond the range of about 200 that the shortened page
        // leaves.
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        const int place = bar->value();
        QVERIFY(place > 500);
        content->setMinimumHeight(600); // the list replaced by its placeholder
        // At 600 px of content the maximum is about 200, so the bar is forced down from about 800.
        // This wait proves the drop took place; without it the comparison after the regrowth could
        // pass on a value that had not moved.
        QTRY_VERIFY(bar->value() < place);
        content->setMinimumHeight(3000);
        QTRY_COMPARE(bar->value(), place);
        // A search leaves the page shorter than the place: it ends at the
        // page's end (the list), not where it had dropped to meanwhile.
        content->setMinimumHeight(450);
        // 450 px of content leaves a range of about 50, so the value has to fall below 100 before
        // the next height is set.
        QTRY_VERIFY(bar->value() < 100);
        // This height makes the maximum exactly place - 100, so the remembered place is out of
        // reach by 100 px. With a place of 800 the bar should stop at 700, the end of the page.
        content->setMinimumHeight(place - 100 + area.viewport()->height());
        QTRY_COMPARE(bar->value(), bar->maximum());
        // Rules out a pass on the earlier short range, where value and maximum would also agree at
        // about 50.
        QVERIFY(bar->maximum() > 200);
        content->setMinimumHeight(3000);
        // The stop at the page's end was forced by the range, so it must not replace the
        // remembered place: the bar returns to place, not to place - 100.
        QTRY_COMPARE(bar->value(), place);
        // Back at the top on purpose: it stays there through the next reload.
        bar->setValue(0);
        // The events are processed after each height, so that the page really shortens and grows
        // again; set back to back, the two heights could end in a single layout at 3000 and test
        // nothing.
        content->setMinimumHeight(600);
        QApplication::processEvents();
        content->setMinimumHeight(3000);
        QApplication::processEvents();
        // A value of 0 would also be found while the range is still short, so the long range is
        // awaited first; from then on a restored old place could show.
        QTRY_VERIFY(bar->maximum() > 2000);
        QCOMPARE(bar->value(), 0);
    }

    // The counter reads shown/real: 23 real imports give "8/23", as the strip stops at eight. The
    // two entries that are not real would make it "8/25" if they were counted. With no real import
    // the counter is empty, not "0/0".
    void importCardShowsAtMostEightTiles_data()
    {
        QTest::addColumn<int>("real");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("counter");
        QTest::newRow("8 imports") << 8 << 8 << "8/8";
        QTest::newRow("23 imports") << 23 << 8 << "8/23";
        QTest::newRow("3 imports") << 3 << 3 << "3/3";
        QTest::newRow("none real") << 0 << 0 << "";
    }
    // Runs once per count, each time with the two unreal entries in the list as well. The tile
    // count, the counter and the number of delete buttons have to agree with one another.
    void importCardShowsAtMostEightTiles()
    {
        QFETCH(int, real);
        QFETCH(int, shown);
        QFETCH(QString, counter);
        SalesImportCard::Params p;
        p.items = tiles(real);
        p.title = QStringLiteral("Uvoz prometa");
        p.hint = QString::fromUtf8("QMR_promet.xls / CSV • Šifra, Naziv, Količina, Datum");
        p.quickImportLabel = QStringLiteral("Direktno učitavanje");
        p.onPickFile = [] {};
        p.onQuickImport = [] {};
        p.onRefresh = [] {};
        // A role that may not delete is offered no delete button.
        {
            // onDelete has not been set in p yet, which is how a missing right reaches the card.
            // The assignment below must stay after this block, or the first card would get its
            // buttons too.
            SalesImportCard withoutDeletion(p);
            QCOMPARE(withoutDeletion.deleteButtons().size(), 0);
        }
        p.onDelete = [](qint64) -> QCoro::Task<void> { co_return; };
        SalesImportCard card(p);
        card.resize(1000, 320);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.tileCount(), shown);
        QCOMPARE(card.counterText(), counter);
        QCOMPARE(card.deleteButtons().size(), shown);
        saveTestShot(&card, QStringLiteral("sales_import_card_%1").arg(real));
        // What the shot shows: the counter text and the first tile's name.
        bool counterShown = counter.isEmpty(), nameShown = real == 0;
        // Both flags start out true in the row without real imports, where neither text is
        // expected. In the other rows a label with the right text counts when it is visible too,
        // so a hidden one does not satisfy the check.
        for (DsText *t : card.findChildren<DsText *>()) {
            counterShown |= !counter.isEmpty() && t->text() == counter && t->isVisible();
            nameShown |= t->text() == QStringLiteral("QMR_promet_1.csv") && t->isVisible();
        }
        QVERIFY(counterShown);
        QVERIFY(nameShown);
    }

    // The upload row's hint names the file's columns: beside the two buttons
    // at the widths the analyses' card has in a 1100 to 1920 px window it is
    // shown whole, wrapped (the wholesale one lost its end).
    void importHintShownWhole_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("width");
        const QString wholesale = QString::fromUtf8("Otpremnice (.xls/.xlsx/.csv) • Kupac, SKU, Količina, Cijena, Rabat, Neto");
        const QString retail = QString::fromUtf8("QMR_promet.xls / CSV • Šifra, Naziv, Količina, Datum");
        // Four widths times two hints make eight rows. The width is part of the row's name, so a
        // failure tells at which size the text was cut.
        for (int width : {560, 760, 1000, 1600}) {
            QTest::newRow(qPrintable(QStringLiteral("wholesale, %1 px").arg(width))) << wholesale << width;
            QTest::newRow(qPrintable(QStringLiteral("retail, %1 px").arg(width))) << retail << width;
        }
    }
    // Checks the hint in two ways, since text can be lost in two: shortened with an ellipsis
    // within its lines, or wrapped whole into a label too low to show the last line.
    void importHintShownWhole()
    {
        QFETCH(QString, hint);
        QFETCH(int, width);
        SalesImportCard::Params p;
        p.title = QStringLiteral("Uvoz veleprodaje");
        p.hint = hint;
        p.quickImportLabel = QString::fromUtf8("Direktno učitavanje");
        p.onPickFile = [] {};
        p.onQuickImport = [] {};
        p.onRefresh = [] {};
        SalesImportCard card(p);
        card.resize(width, 400);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        DsText *shown = nullptr;
        for (DsText *t : card.findChildren<DsText *>())
            if (t->text() == hint && t->isVisible())
                shown = t;
        QVERIFY(shown);
        // The label has no usable width until the layout has run, and the lines are worked out
        // from that width.
        QTRY_VERIFY(shown->width() > 0);
        // The lines as broken at the label's present width. U+2026 in one of them means the text
        // was cut short; the failure message joins the lines with a bar to show where they broke.
        const QStringList lines = shown->shownLines(shown->width());
        QVERIFY2(!lines.join(u' ').contains(QChar(0x2026)), qPrintable(lines.join(u'|')));
        // Lines without an ellipsis can still be clipped at the bottom. The label must be at least
        // as high as its own wrapped text needs, and the wait gives the layout time to grant that
        // height.
        QTRY_VERIFY2(shown->height() >= shown->heightForWidth(shown->width()),
                     qPrintable(QStringLiteral("%1 px high for %2").arg(shown->height()).arg(shown->heightForWidth(shown->width()))));
    }

    // Busy (a load) keeps the chooser, withdraws refresh and quick import;
    // an upload disables the chooser too.
    void importCardWhileBusy_data()
    {
        // The three true or false columns after uploading are what is expected of refresh, quick
        // import and chooser. Busy without uploading is the case that tells the two flags apart:
        // it stops the first two and leaves the chooser usable.
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("uploading");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<bool>("quick");
        QTest::addColumn<bool>("pick");
        QTest::newRow("idle") << false << false << true << true << true;
        QTest::newRow("loading") << true << false << false << false << true;
        QTest::newRow("uploading") << true << true << false << false << false;
    }
    // The card is not shown here; the accessors give the state straight after construction. The
    // callbacks are set in each row, so a control that is off is off because of the flags and not
    // for want of a handler.
    void importCardWhileBusy()
    {
        QFETCH(bool, busy);
        QFETCH(bool, uploading);
        QFETCH(bool, refresh);
        QFETCH(bool, quick);
        QFETCH(bool, pick);
        SalesImportCard::Params p;
        p.busy = busy;
        p.uploading = uploading;
        p.onPickFile = [] {};
        p.onQuickImport = [] {};
        p.onRefresh = [] {};
        SalesImportCard card(p);
        QCOMPARE(card.refreshButton()->active(), refresh);
        // Quick import is taken out altogether and its accessor gives null, while refresh stays in
        // place and is merely inactive. Code that uses quickButton() during a load has to expect
        // the null.
        QCOMPARE(card.quickButton() != nullptr, quick);
        QCOMPARE(card.pickButton()->_enabled(), pick);
        // The caption follows uploading, not busy: the loading row still reads "Odaberi datoteku".
        QCOMPARE(card.pickButton()->params().label,
                 uploading ? QString::fromUtf8("Učitavam…") : QStringLiteral("Odaberi datoteku"));
    }

    // A render that changes nothing the card shows (a tick of an import's
    // progress) keeps its controls, so a press is never split by a new one;
    // a change it shows builds them anew.
    void importCardKeepsItsControlsOverARenderWithNothingNew()
    {
        SalesImportCard::Params p;
        p.items = tiles(2);
        p.onPickFile = [] {};
        p.onQuickImport = [] {};
        p.onRefresh = [] {};
        p.onDelete = [](qint64) -> QCoro::Task<void> { co_return; };
        p.confirmDelete = [](QString, QString) -> QCoro::Task<bool> { co_return false; };
        SalesImportCard card(p);
        // A QPointer turns null when its widget is destroyed, so these three tell a control that
        // was kept from one that was built again, even if a new one looks the same.
        const QPointer<QWidget> pick = card.pickButton();
        const QPointer<QWidget> quick = card.quickButton();
        const QPointer<QWidget> del = card.deleteButtons().at(0);
        int picked = 0;
        p.onPickFile = [&picked] { ++picked; }; // a new callback, as each render makes
        card.setParams(p);
        // Widgets given to deleteLater stay alive until their deferred delete event is delivered.
        // Without this flush the pointers would still be set after a rebuild and the check below
        // would prove nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(pick && quick && del);
        // The pointers being alive is not enough, as the card could hold new controls beside the
        // old ones; the accessors must hand out the same objects as before.
        QCOMPARE(static_cast<QWidget *>(card.pickButton()), pick.data());
        QCOMPARE(card.deleteButtons().at(0), del.data());
        // Uploading changes the chooser's caption, so this is a difference the card shows; the old
        // button must be gone after the flush and the new one carry the new text.
        p.uploading = true;
        card.setParams(p);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!pick);
        QCOMPARE(card.pickButton()->params().label, QString::fromUtf8("Učitavam…"));
    }

    void deletingAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("Obriši") << true;
        QTest::newRow("Odustani") << false;
    }
    // Runs the flow from the press to the callback with both answers. The question's text is the
    // same in either case; what the answer decides is whether the id reaches onDelete.
    void deletingAsksFirst()
    {
        QFETCH(bool, answer);
        QList<qint64> deleted;
        QString asked;
        SalesImportCard::Params p;
        p.items = tiles(1);
        p.onDelete = [&](qint64 id) -> QCoro::Task<void> {
            deleted << id;
            co_return;
        };
        // Title and message are joined with a bar so that one comparison covers both and their
        // order. Neither callback suspends, so the result can be read right after the question was
        // seen.
        p.confirmDelete = [&](QString title, QString message) -> QCoro::Task<bool> {
            asked = title + QLatin1Char('|') + message;
            co_return bool(answer);
        };
        SalesImportCard card(p);
        card.resize(800, 300);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *del = static_cast<NeuIconAction *>(card.deleteButtons().at(0));
        // The button has its whole size inside its tile, not a sliver of it.
        QTRY_COMPARE(del->size(), del->sizeHint());
        // The size hint above could itself be too small, so the face that takes the press is also
        // held to at least 30 by 30 px.
        QVERIFY(del->faceRect().width() >= 30 && del->faceRect().height() >= 30);
        // A destructive action: its icon takes the error colour, not the secondary one.
        QCOMPARE(del->iconColor(), errorColor()(del));
        // If the theme gave both roles the same colour, the comparison above would pass for the
        // wrong icon too; this line makes sure that the two differ.
        QVERIFY(del->iconColor() != tesmor::ui::secondary(del));
        // The tile's frame is taken as the button's grandparent, so a further layout widget
        // between the two would make the next check measure the wrong one.
        QWidget *tileFrame = del->parentWidget()->parentWidget();
        // The button's corner is mapped into the frame's coordinates, so its position counts as
        // well as its size: a full-size button pushed past the tile's edge fails.
        QVERIFY(QRect(QPoint(0, 0), tileFrame->size()).contains(QRect(del->mapTo(tileFrame, QPoint(0, 0)), del->size())));
        userClickCentre(del, del->faceRect());
        QTRY_VERIFY(!asked.isEmpty());
        QCOMPARE(asked, QString::fromUtf8("Brisanje importa|Želite li izbrisati import:\nQMR_promet_1.csv\n\n"
                                          "Ovo briše i sve stavke iz tog importa."));
        // The one real tile has id 1, so agreeing gives a list of exactly that id, and declining
        // gives an empty list.
        QCOMPARE(deleted, answer ? QList<qint64>{1} : QList<qint64>{});
    }

    // An import that took over documents of earlier imports (the server
    // keeps a document once) takes them along when it is deleted: the
    // question names how many of which import, counted as Croatian counts.
    void deletingNamesTheDocumentsTakenOver()
    {
        SalesImport taker;
        taker.id = 7;
        taker.docName = QStringLiteral("maloprodaja_zapisi_broja.csv");
        // One entry has a time of import and one has none: the first adds "(uvezen ...)" with the
        // day alone, the second leaves the bracket out. The counts cover two noun forms: 802 ends
        // in 2 and takes "dokumenta", 1 takes "dokument".
        taker.replacedFrom = {{QStringLiteral("maloprodaja_dvije_godine.csv"), QStringLiteral("2026-12-17 09:30:00"), 802},
                              {QStringLiteral("blagajna_1.csv"), QString(), 1}};
        QString asked;
        SalesImportCard::Params p;
        // The tile is made from the model by importTiles rather than by hand, so the taken-over
        // documents are followed all the way from the import record to the text of the question.
        p.items = analysis_ui::importTiles({taker});
        p.onDelete = [](qint64) -> QCoro::Task<void> { co_return; };
        p.confirmDelete = [&](QString title, QString message) -> QCoro::Task<bool> {
            asked = title + QLatin1Char('|') + message;
            co_return false;
        };
        SalesImportCard card(p);
        card.resize(800, 300);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *del = static_cast<NeuIconAction *>(card.deleteButtons().at(0));
        QTRY_COMPARE(del->size(), del->sizeHint());
        userClickCentre(del, del->faceRect());
        QTRY_VERIFY(!asked.isEmpty());
        QCOMPARE(asked, QString::fromUtf8("Brisanje importa|Želite li izbrisati import:\nmaloprodaja_zapisi_broja.csv\n\n"
                                          "Ovo briše i sve stavke iz tog importa.\n\n"
                                          "Ovaj import je zamijenio dokumente ranijih importa; brisanjem nestaju i oni:\n"
                                          "• 802 dokumenta iz importa „maloprodaja_dvije_godine.csv“ (uvezen 17.12.2026.)\n"
                                          "• 1 dokument iz importa „blagajna_1.csv“"));
    }

    // One deletion at a time: while one runs, the list reloads and the card
    // is built anew with another import's button where the first one was; a
    // press there asks nothing and deletes nothing until the first has ended.
    void oneDeletionAtATime()
    {
        // Serves as a bare signal source: the first deletion waits on triggered, and the test
        // decides when that happens.
        QAction gate; // triggered when the first deletion's answer comes
        QList<qint64> deleted;
        int asked = 0;
        SalesImportCard::Params p;
        p.title = QStringLiteral("Uvoz prometa");
        p.items = tiles(3);
        p.onDelete = [&](qint64 id) -> QCoro::Task<void> {
            deleted << id;
            // Just the first deletion is held open; a later one finishes at once. The id is noted
            // before the wait, so the test can see that the deletion has begun while it is still
            // unfinished.
            if (deleted.size() == 1)
                co_await qCoro(&gate, &QAction::triggered);
        };
        p.confirmDelete = [&](QString, QString) -> QCoro::Task<bool> {
            ++asked;
            co_return true;
        };
        SalesImportCard card(p);
        card.resize(1000, 320);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // Looks the button up at each call, because setParams may have replaced it since the last
        // press. It also waits for the final size, so the click's point lies on the button as laid
        // out.
        auto pressFirstDelete = [&card] {
            auto *del = static_cast<NeuIconAction *>(card.deleteButtons().at(0));
            QTRY_COMPARE(del->size(), del->sizeHint());
            userClickCentre(del, del->faceRect());
        };
        pressFirstDelete();
        QTRY_COMPARE(deleted.size(), 1);
        const qint64 first = deleted.first();
        SalesImportCard::Params reloaded = p;
        // The list as a reload would bring it: the import being deleted is gone and the next one
        // has moved into its place, under a button that a hasty second press would hit.
        reloaded.items.removeIf([first](const SalesImportCard::Tile &t) { return t.id == first; });
        card.setParams(reloaded);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // From the keys: a click at once on the same point would be the
        // second half of a double click, which no control takes as a press.
        QWidget *now = card.deleteButtons().at(0);
        now->setFocus();
        QTest::keyClick(now, Qt::Key_Space);
        QCoreApplication::processEvents();
        // Still the one question from the first press: the guard has to hold across the rebuild,
        // although the button pressed now is a new one for another import.
        QCOMPARE(asked, 1);
        QCOMPARE(deleted, QList<qint64>{first});

        gate.trigger();
        // Triggering the gate lets the first deletion finish. The button turning active again
        // shows that the card has let go of it, and a press before that would be ignored.
        QTRY_VERIFY(static_cast<NeuIconAction *>(card.deleteButtons().at(0))->active());
        pressFirstDelete();
        QTRY_COMPARE(deleted.size(), 2);
        QCOMPARE(asked, 2);
        // The first import is no longer in the reloaded list, so the second deletion must carry
        // another id.
        QVERIFY(deleted.at(1) != first);
    }

    // Pages hold ten lines. Page 3 of 25 lines starts at (3 - 1) * 10 + 1 = 21 and ends at 20 + 5
    // = 25, the end coming from the items present. The number pills form a window of at most five
    // pages round the current one.
    void tableShowsTheWindowOfPages_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QList<int>>("pills");
        QTest::addColumn<bool>("prev");
        QTest::addColumn<bool>("next");
        QTest::newRow("25 lines, page 3") << qint64(25) << qint64(3) << 5 << "Prikazano 21 - 25 od 25"
                                          << QList<int>{1, 2, 3} << true << false;
        // 80 lines make 8 pages, and page 4 sits in the middle of its window with two pages on
        // either side: 2 to 6.
        QTest::newRow("80 lines, page 4") << qint64(80) << qint64(4) << 10 << "Prikazano 31 - 40 od 80"
                                          << QList<int>{2, 3, 4, 5, 6} << true << true;
        QTest::newRow("one page") << qint64(7) << qint64(1) << 7 << "Prikazano 1 - 7 od 7" << QList<int>{1} << false
                                  << false;
        // Page 11 of 8 has no items, so the line runs from 101 to 100. The window is held to the
        // last five pages, 4 to 8; going back is possible, going on is not.
        QTest::newRow("page beyond the count") << qint64(80) << qint64(11) << 0 << "Prikazano 101 - 100 od 80"
                                               << QList<int>{4, 5, 6, 7, 8} << true << false;
        // 515070 lines make 51507 pages. At page 1 there is nothing to the left, so the window
        // starts at 1 and still shows five numbers; the total is written with a point between the
        // thousands.
        QTest::newRow("half a million lines, grouped") << qint64(515070) << qint64(1) << 10 << "Prikazano 1 - 10 od 515.070"
                                                       << QList<int>{1, 2, 3, 4, 5} << false << true;
    }
    // The handlers for paging are set in each row, because a table without them is inert. An
    // inactive arrow here thus comes from the page's position alone.
    void tableShowsTheWindowOfPages()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, current);
        QFETCH(int, items);
        QFETCH(QString, summary);
        QFETCH(QList<int>, pills);
        QFETCH(bool, prev);
        QFETCH(bool, next);
        SalesTable::Params p;
        p.pageData = page(total, current, items);
        p.onPrev = [] {};
        p.onNext = [] {};
        p.onPage = [](int) {};
        p.onOpen = [](const QString &) {};
        SalesTable table(p);
        QCOMPARE(table.summaryText(), summary);
        QCOMPARE(table.pageNumbers(), pills);
        QCOMPARE(table.prevButton()->active(), prev);
        QCOMPARE(table.nextButton()->active(), next);
        QCOMPARE(table.rows().size(), items);
    }

    void tableCellsAndStates()
    {
        SalesTable::Params p;
        // Turns the one valid date of the sample rows into the local form and hands back other
        // text as it came, so the row without a date keeps its text in the cell.
        p.formatDate = [](const QString &s) { return s == QStringLiteral("2025-03-07") ? QStringLiteral("07.03.2025.") : s; };
        // No page data at all means the table is still waiting, which is a different state from a
        // page whose total is 0.
        SalesTable loading(p);
        QCOMPARE(loading.stateText(), QStringLiteral("Učitavanje..."));
        p.pageData = page(0, 1, 2); // items are ignored when the total is 0
        SalesTable empty(p);
        QCOMPARE(empty.stateText(), QStringLiteral("Nema rezultata za odabrani filter."));
        QVERIFY(empty.rows().isEmpty());
        p.pageData = page(3, 1, 3);
        SalesTable table(p);
        // A reference into p, used by the checks below; giving p.pageData a new value while it is
        // in use would invalidate it.
        const auto &rows = p.pageData->items;
        QCOMPARE(table.cellTexts(rows[0]).at(0), QStringLiteral("nije datum"));
        QCOMPARE(table.cellTexts(rows[1]).at(0), QStringLiteral("07.03.2025."));
        // Column 3 is the unit: an empty one becomes KOM, and " kom " is trimmed and put in
        // capitals, so both rows read the same.
        QCOMPARE(table.cellTexts(rows[0]).at(3), QStringLiteral("KOM"));
        QCOMPARE(table.cellTexts(rows[1]).at(3), QStringLiteral("KOM"));
        // Column 4 is the quantity: 12.0 is written without decimals, and the next row keeps its
        // minus sign.
        QCOMPARE(table.cellTexts(rows[1]).at(4), QStringLiteral("12"));
        QCOMPARE(table.cellTexts(rows[2]).at(4), QStringLiteral("-3"));
    }

    // Taps on the headings, where a person clicks, ask for the next order.
    void headingsAskForTheNextOrder_data()
    {
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QString>("sortDir");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("sent");
        // The direction is read without regard to case: "ASC" counts as ascending, so the next
        // order is descending.
        QTest::newRow("quantity ascending in capitals") << "quantity" << "ASC" << 4 << "quantity desc";
        QTest::newRow("quantity descending") << "quantity" << "desc" << 4 << "quantity asc";
        // The key, unlike the direction, must match exactly. "Date" marks no column, so the
        // heading starts afresh with ascending; had it matched, the request would have been "date
        // desc".
        QTest::newRow("key in other case: no column") << "Date" << "asc" << 0 << "date asc";
        QTest::newRow("another column") << "date" << "asc" << 2 << "productName asc";
    }
    // Clicks a heading and then a row of the same shown table, so that sorting and opening are
    // seen to be separate: the heading reports key and direction, the row its SKU.
    void headingsAskForTheNextOrder()
    {
        QFETCH(QString, sortBy);
        QFETCH(QString, sortDir);
        QFETCH(int, column);
        QFETCH(QString, sent);
        QString got;
        QString opened;
        SalesTable::Params p;
        // The present order travels with the page data, not as a parameter of its own, so the
        // table works out the next order from what the page says.
        p.pageData = page(3, 1, 3, sortBy, sortDir);
        p.onSort = [&](const QString &k, const QString &d) { got = k + QLatin1Char(' ') + d; };
        p.onOpen = [&](const QString &sku) { opened = sku; };
        SalesTable table(p);
        table.resize(1100, 700);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        auto *head = table.headCells().at(column);
        userClickCentre(head, QRectF(head->rect()));
        QCOMPARE(got, sent);
        auto *row = table.rows().at(1);
        userClickCentre(row, row->faceRect());
        QCOMPARE(opened, QStringLiteral("KAB-1"));
        saveTestShot(&table, QStringLiteral("sales_table_") + QString(QTest::currentDataTag()).replace(' ', '_'));
    }

    void busyTableIsInertButRowsOpen()
    {
        QString opened;
        SalesTable::Params p;
        // Page 4 of 8 would have both arrows active, as the pager test shows. Here the handlers
        // for paging and sorting are left out, and that alone makes the arrows, pills and headings
        // inert; onOpen is set, so the rows still answer.
        p.pageData = page(80, 4, 10);
        p.onOpen = [&](const QString &sku) { opened = sku; };
        SalesTable table(p);
        table.resize(1100, 700);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QVERIFY(!table.prevButton()->active());
        QVERIFY(!table.nextButton()->active());
        for (NeuTapSurface *pill : table.pagePills())
            QVERIFY(!pill->active());
        for (NeuTapSurface *head : table.headCells())
            QVERIFY(!head->active());
        auto *row = table.rows().at(0);
        userClickCentre(row, row->faceRect());
        QCOMPARE(opened, QStringLiteral("KAB-0"));
    }

    // One card goes through three sets of parameters: money with chosen metrics, money with the
    // full set and no opening, and quantities. The last two come through setParams, so chips and
    // rows are fetched again after each.
    void topCardTextsAndChips()
    {
        TopProduct a;
        a.sku = QStringLiteral("K1");
        a.name = QString::fromUtf8("Kabel š");
        a.value = 1234.5;
        a.qty = 12.0;
        a.jmj = QString();
        QList<FinanceMetric> picked;
        QString opened;
        TopCard::Params p;
        p.items = {a};
        p.viewMode = SalesViewMode::finance;
        p.topMetric = FinanceMetric::revenue;
        p.allowedMetrics = {FinanceMetric::revenue, FinanceMetric::profit, FinanceMetric::cost};
        p.onMetricChanged = [&](FinanceMetric m) { picked << m; };
        p.onOpen = [&](const QString &sku) { opened = sku; };
        TopCard card(p);
        card.resize(520, 520);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QStringList labels;
        for (TesmorMetricChip *c : card.chips())
            labels << c->params().label;
        QCOMPARE(labels, (QStringList{"Prihod", "Zarada", "Nabava"}));
        userClickCentre(card.chips().at(0), card.chips().at(0)->faceRect()); // selected: nothing
        userClickCentre(card.chips().at(1), card.chips().at(1)->faceRect());
        // The list has one entry after two clicks: pressing the chip already selected reports
        // nothing, so a listener does not reload for an unchanged metric.
        QCOMPARE(picked, QList<FinanceMetric>{FinanceMetric::profit});
        QCOMPARE(TopCard::fmtQty(a), QStringLiteral("12 KOM"));
        // The same 1234.5 is written by mode: as a quantity it keeps its one decimal and takes the
        // unit, KOM when the product has none; as money it gets two decimals and a no-break space
        // before the euro sign.
        QCOMPARE(TopCard::fmtValue(a, SalesViewMode::qty), QStringLiteral("1.234,5 KOM"));
        QCOMPARE(TopCard::fmtValue(a, SalesViewMode::finance), QString::fromUtf8("1.234,50\u00A0€"));
        QVERIFY(card.hintShown());
        userClickCentre(card.rows().at(0), card.rows().at(0)->faceRect());
        QCOMPARE(opened, QStringLiteral("K1"));
        saveTestShot(&card, QStringLiteral("sales_top_card_finance"));

        p.topMetric = FinanceMetric::vat;
        // An empty list of allowed metrics means no restriction: five chips appear instead of
        // none.
        p.allowedMetrics.clear();
        // Without a handler for opening there is nothing a row could do, so the hint disappears
        // and the row stops taking presses.
        p.onOpen = {};
        card.setParams(p);
        QCOMPARE(card.title(), QStringLiteral("Top 10 artikala (PDV)"));
        QCOMPARE(card.chips().size(), 5);
        QVERIFY(!card.hintShown());
        QVERIFY(!card.rows().at(0)->active());
        // In quantity mode the metric plays no part: it is still set to vat, yet the title does
        // not name it and the chips are gone.
        p.viewMode = SalesViewMode::qty;
        p.items.clear();
        card.setParams(p);
        QCOMPARE(card.title(), QStringLiteral("Top 10 najprodavanijih artikala"));
        QVERIFY(card.chips().isEmpty());
    }

    void periodBannerLines()
    {
        PeriodBanner banner(QStringLiteral("01.01.2025."), QStringLiteral("31.12.2025."), 250);
        QCOMPARE(banner.periodText(), QString::fromUtf8("Razdoblje: 01.01.2025. – 31.12.2025."));
        QCOMPARE(banner.daysText(), QStringLiteral("Ukupno 250 radnih dana s prodajom"));
        // The noun agrees with the count as Croatian counts.
        const std::pair<qint64, const char *> days[] = {
            {0, "0 radnih dana"},    {1, "1 radni dan"},       {2, "2 radna dana"},    {4, "4 radna dana"},
            {5, "5 radnih dana"},    {11, "11 radnih dana"},   {12, "12 radnih dana"}, {14, "14 radnih dana"},
            {21, "21 radni dan"},    {22, "22 radna dana"},    {101, "101 radni dan"}, {111, "111 radnih dana"},
            {112, "112 radnih dana"}, {1234, "1.234 radna dana"},
        };
        // The last digit decides, except after a 1 in the tens: 1, 21 and 101 take the singular,
        // 2, 4 and 22 the "radna dana" form, but 11, 12, 14, 111 and 112 take "radnih dana". 1234
        // ends in 34 and so goes with 4, and is grouped with a point.
        for (const auto &[count, said] : days) {
            banner.set(QStringLiteral("a"), QStringLiteral("b"), count);
            QCOMPARE(banner.daysText(), QStringLiteral("Ukupno ") + QString::fromUtf8(said) + QStringLiteral(" s prodajom"));
        }
    }
};

// Provides main() with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TstSalesAnalysisWidgets)
#include "tst_sales_analysis_widgets.moc"
