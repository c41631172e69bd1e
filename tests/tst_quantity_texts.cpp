// Every place that shows a sold, stocked or received quantity shows it with
// its decimals, through the one formatter (tesmor::formatQtyHr): cable sold
// by the metre reads 24,8 m, not 25. One row a place; a new place that shows
// quantities gets its row here.
#include "app/widgets/analysis/top_card.h"
#include "core/sales/sale_models.h"
#include "features/sales/vm/product_details_vm.h"
#include "features/sales/widgets/sales_table.h"
#include "features/wholesale/utils/wholesale_format.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"

#include <QTest>
#include <functional>
#include <map>

// Checks six ways of showing a quantity against texts written out by hand. The data function makes
// two rows a place, one for 24.8 and one for 18005.25. The test function builds a sale line and a
// top-list entry from that number, looks the place up by name and runs just that formatter. The
// name is the link between the two lists, so it must be spelled alike in both.
class TstQuantityTexts : public QObject
{
    Q_OBJECT
private slots:
    void everyPlaceKeepsTheDecimals_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("shown");
        const struct
        {
            const char *place;
            // The trailing underscore keeps the name apart from the keyword long. Its figures also
            // show the grouping: 18005.25 reads 18.005,25.
            QString metres, long_;
        } places[] = {
            {"retail lines table", "24,8", "18.005,25"},
            {"top list quantity", "24,8 m", "18.005,25 m"},
            {"top list ranked by quantity", "24,8 m", "18.005,25 m"},
            {"article details lines", "24,8", "18.005,25"},
            {"wholesale document lines", "24,8 m", "18.005,25 m"},
            {"stock figures", "24,8", "18.005,25"},
        };
        for (const auto &p : places) {
            QTest::addRow("%s, metres", p.place) << QString::fromLatin1(p.place) << 24.8 << p.metres;
            QTest::addRow("%s, a long cable", p.place) << QString::fromLatin1(p.place) << 18005.25 << p.long_;
        }
    }
    void everyPlaceKeepsTheDecimals()
    {
        QFETCH(QString, place);
        QFETCH(double, quantity);
        QFETCH(QString, shown);
        SaleRecord line;
        line.quantity = quantity;
        line.jmj = QStringLiteral("m");
        TopProduct top;
        top.qty = quantity;
        // Set to the same number as qty, so both top-list rows expect one text although they go
        // through different functions.
        top.value = quantity;
        top.jmj = QStringLiteral("m");
        const std::map<QString, std::function<QString()>> texts{
            {"retail lines table", [&] { return SalesTable({}).cellTexts(line).at(4); }},
            {"top list quantity", [&] { return TopCard::fmtQty(top); }},
            {"top list ranked by quantity", [&] { return TopCard::fmtValue(top, SalesViewMode::qty); }},
            {"article details lines", [&] { return ProductDetailsVM::cellText(line, 2); }},
            {"wholesale document lines", [&] { return wholesale::lineQuantity(quantity, QStringLiteral("m")); }},
            {"stock figures", [&] { return stock_format::qty(quantity); }},
        };
        // Asked before at(), which would throw for a place with no formatter; this way the failure
        // names the place.
        QVERIFY2(texts.count(place), qPrintable(place));
        QCOMPARE(texts.at(place)(), shown);
    }
};

QTEST_MAIN(TstQuantityTexts)
#include "tst_quantity_texts.moc"
