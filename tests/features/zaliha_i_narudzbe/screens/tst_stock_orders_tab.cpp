/*
 * Shows a real stock orders tab and drives it with key presses and focus changes. Its callbacks
 * only append a text to one list, which is the record of what the tab asked for. No callback
 * changes the draft, so the test plays the owner and hands over each new draft with setDraft
 * followed by rebuildNow. The steps build on each other and rely on the fields and texts left by
 * the earlier ones.
 */
#include "app/widgets/neu_snack_bar.h"
#include "core/preferences.h"
#include "features/zaliha_i_narudzbe/screens/stock_orders_tab.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

// The draft tab as the user meets it: cards in order, quantity fields that
// commit on Enter and on leaving them, and an unreadable quantity restored.
class TstStockOrdersTab : public QObject
{
    Q_OBJECT
private slots:
    void cardsAndQuantityCommit();
};

namespace {
OrderDraftLine line(const QString &sku, std::optional<qint64> id, const QString &supplier, qint64 qty)
{
    OrderDraftLine l;
    l.sku = sku;
    l.naziv = QStringLiteral("Artikl ") + sku;
    l.supplierId = id;
    l.supplierName = supplier;
    l.qty = qty;
    return l;
}
} // namespace

void TstStockOrdersTab::cardsAndQuantityCommit()
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.json")));
    QStringList calls;
    StockOrdersTab tab({.clearDraft = [&] { calls << QStringLiteral("clear"); },
                        .removeLine = [&](const QString &sku) { calls << QStringLiteral("remove ") + sku; },
                        .updateQty = [&](const QString &sku, qint64 q) { calls << QStringLiteral("qty %1 %2").arg(sku).arg(q); },
                        .submit = [&] { calls << QStringLiteral("submit"); }},
                       prefs);
    tab.resize(1200, 800);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QVERIFY(tab.showsEmptyView());
    // The suppliers go in out of order; the line with a blank name and no id gets the title "-"
    // and comes first.
    tab.setDraft({line("B1", 2, "beta", 1), line("A1", 1, "Alfa", 4), line("X1", std::nullopt, " ", 2)},
                 QStringLiteral("draft"));
    tab.rebuildNow();
    QVERIFY(!tab.showsEmptyView());
    QCOMPARE(tab.cardTitles(), (QStringList{"-", "Alfa", "beta"}));

    QLineEdit *a = tab.qtyField(QStringLiteral("A1"));
    QVERIFY(a);
    QCOMPARE(a->text(), QStringLiteral("4"));
    a->setFocus();
    // With the text selected, the typed 0 replaces the 4 instead of joining it. Zero is passed on
    // like any other quantity.
    a->selectAll();
    QTest::keyClicks(a, QStringLiteral("0"));
    QTest::keyClick(a, Qt::Key_Return);
    QCOMPARE(calls, QStringList{QStringLiteral("qty A1 0")});

    QLineEdit *b = tab.qtyField(QStringLiteral("B1"));
    b->setFocus();
    b->selectAll();
    QTest::keyClicks(b, QStringLiteral("2,5"));
    QTest::keyClick(b, Qt::Key_Return);
    QApplication::processEvents();
    // "2,5" must not reach the callback in any form, so the whole record is searched for B1.
    QVERIFY(calls.filter(QStringLiteral("B1")).isEmpty());
    QCOMPARE(b->text(), QStringLiteral("1"));

    // Leaving a changed field commits it.
    b->setFocus();
    b->selectAll();
    QTest::keyClicks(b, QStringLiteral("7"));
    tab.qtyField(QStringLiteral("X1"))->setFocus();
    QTRY_COMPARE(calls.last(), QStringLiteral("qty B1 7"));

    // The field outlives a rebuild and shows the new quantity.
    tab.setDraft({line("B1", 2, "beta", 7)}, QStringLiteral("submitted"));
    tab.rebuildNow();
    // Comparing pointers shows that the same widget was kept, not an equal one made anew.
    QCOMPARE(tab.qtyField(QStringLiteral("B1")), b);
    QCOMPARE(b->text(), QStringLiteral("7"));
}

QTEST_MAIN(TstStockOrdersTab)
#include "tst_stock_orders_tab.moc"
