/*
 * Checks how server JSON becomes stock and order records, and which texts and colours are derived
 * from them, with no server or window involved. Most cases are tables: a slot ending in `_data`
 * fills the rows, and Qt Test runs its partner once per row, which fetches the columns by name.
 * The reader tests build a small JSON object, pass it through `fromJson` or `fromApi` and compare
 * fields. The reason and value tests also start from `StockRow::fromJson`, so a changed reader can
 * fail them too. The slots share no state and do not depend on their order.
 */
#include "core/api/api_exception.h"
#include "core/stock/stock_models.h"
#include "features/zaliha_i_narudzbe/utils/stock_calc.h"
#include "features/zaliha_i_narudzbe/utils/stock_palette.h"
#include "support/round_trip.h"

#include <QtTest>

namespace {
// The overloads turn optional fields of different types into text, so one expected-text column
// serves them all. None becomes "-". Reals are written with six significant digits at most, so
// expected values in the tables have to stay short.
QString opt(const std::optional<double> &v) { return v ? QString::number(*v) : QStringLiteral("-"); }
QString opt(const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("-"); }
QString opt(const std::optional<QString> &v) { return v ? *v : QStringLiteral("-"); }
} // namespace

// The stock records' readers, the draft line's round trip, the derived texts
// and the palette.
class TstStockModels : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds a table by the slot's name plus `_data`, so the two must be renamed together.
    void stockRowReaders_data();
    void stockRowReaders();
    void flags_data();
    void flags();
    void wrongTypeFails_data();
    void wrongTypeFails();
    void kpis();
    void draftLineRoundTrip_data();
    void draftLineRoundTrip();
    void draftLineReadsLeniently();
    void orderRecords();
    void reason_data();
    void reason();
    void suggestedValue_data();
    void suggestedValue();
    void hrDate_data();
    void hrDate();
    void palette();
};

void TstStockModels::stockRowReaders_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("read"); // the field as text, "-" for none

    QTest::newRow("sku number as text") << "sku" << Json(123) << "123";
    // The test body leaves a null value out of the object, so this row and the null `priority` row
    // cover an absent key, not an explicit null.
    QTest::newRow("sku missing") << "sku" << Json() << "";
    // A comma counts as the decimal sign, so "4,5" gives 4.5. A text with a grouping point as
    // well, "1.234,5", gives none instead of a guessed number.
    QTest::newRow("_asDoubleN comma") << "wc_stock" << Json("4,5") << "4.5";
    QTest::newRow("_asDoubleN grouped comma") << "wc_stock" << Json("1.234,5") << "-";
    QTest::newRow("_asDoubleN blank") << "wc_stock" << Json(" ") << "-";
    QTest::newRow("_asDoubleN negative number") << "wc_stock" << Json(-2.5) << "-2.5";
    QTest::newRow("_asDoubleN flag") << "wc_stock" << Json(true) << "-";
    QTest::newRow("_asDoubleN nan text") << "wc_stock" << Json("nan") << "-";
    QTest::newRow("_asIntN empty text") << "suggested_qty" << Json("") << "-";
    // The whole-number reader is stricter with text than with numbers: the text "12.0" gives none,
    // while the JSON number 12.0 gives 12.
    QTest::newRow("_asIntN text 12.0") << "suggested_qty" << Json("12.0") << "-";
    QTest::newRow("_asIntN number 12.0") << "suggested_qty" << Json(12.0) << "12";
    QTest::newRow("_asIntN text with blanks") << "suggested_qty" << Json(" 7 ") << "7";
    // 1e30 is far above the 64-bit limit of about 9.2e18, so it must give none and not an
    // overflowed value.
    QTest::newRow("_asIntN beyond 64 bits") << "suggested_qty" << Json(1e30) << "-";
    // This reader has no none: what it cannot read becomes 0. A real is cut towards zero, so -3.7
    // gives -3 and not -4.
    QTest::newRow("_asInt0 text 12.0") << "reorder_days" << Json("12.0") << "0";
    QTest::newRow("_asInt0 real") << "reorder_days" << Json(-3.7) << "-3";
    QTest::newRow("_asInt0 hex") << "reorder_days" << Json("0x10") << "0";
    QTest::newRow("_asDouble0 comma") << "sold_qty_30d" << Json("12,5") << "12.5";
    QTest::newRow("_asDouble0 inf") << "sold_qty_30d" << Json("inf") << "0";
    QTest::newRow("_asDouble0 exponent") << "sold_qty_30d" << Json("1e2") << "100";
    QTest::newRow("must be text: null") << "priority" << Json() << "-";
    QTest::newRow("must be text: text") << "priority" << Json("HIGH") << "HIGH";
}

void TstStockModels::stockRowReaders()
{
    QFETCH(QString, key);
    QFETCH(Json, value);
    QFETCH(QString, read);
    Json j = Json::object();
    if (!value.is_null())
        j[key.toStdString()] = value;
    const StockRow r = StockRow::fromJson(j);
    QString got;
    // A key without a branch leaves `got` empty, so a new key in the table also needs a branch
    // here.
    if (key == u"sku")
        got = r.sku;
    else if (key == u"wc_stock")
        got = opt(r.wcStock);
    else if (key == u"suggested_qty")
        got = opt(r.suggestedQty);
    else if (key == u"reorder_days")
        got = QString::number(r.reorderDays);
    else if (key == u"sold_qty_30d")
        got = QString::number(r.soldQty30d);
    else if (key == u"priority")
        got = opt(r.priority);
    QCOMPARE(got, read);
}

void TstStockModels::flags_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<bool>("reorder"); // _asBool01
    QTest::addColumn<bool>("running"); // RollupStatus::_asBool
    QTest::newRow("1") << Json(1) << true << true;
    // The two readers differ here: the reorder flag accepts 1 only, the running flag also accepts
    // 2. Fractions act as if cut to whole numbers first, so 1.7 counts as 1 and 0.4 as 0 for both.
    QTest::newRow("2") << Json(2) << false << true;
    QTest::newRow("1.7") << Json(1.7) << true << true;
    QTest::newRow("0.4") << Json(0.4) << false << false;
    QTest::newRow("text 0") << Json("0") << false << false;
    QTest::newRow("text Yes and blank") << Json("Yes ") << true << true;
    QTest::newRow("text no") << Json("no") << false << false;
    QTest::newRow("true") << Json(true) << true << true;
    QTest::newRow("null") << Json() << false << false;
}

void TstStockModels::flags()
{
    QFETCH(Json, value);
    QFETCH(bool, reorder);
    QFETCH(bool, running);
    // Both flags get the value first, then `urgent_flag` stands alone, which shows that the urgent
    // flag does not need the reorder key to be present.
    QCOMPARE(StockRow::fromJson(Json{{"reorder_flag", value}, {"urgent_flag", value}}).reorderFlag, reorder);
    QCOMPARE(StockRow::fromJson(Json{{"urgent_flag", value}}).urgentFlag, reorder);
    QCOMPARE(RollupStatus::fromJson(Json{{"running", value}}).running, running);
}

void TstStockModels::wrongTypeFails_data()
{
    QTest::addColumn<Json>("page");
    // Each page carries one value of the wrong type. Unlike the lenient number readers above, the
    // page refuses to convert: a `page_size` of "25" as text throws, and so does a numeric
    // `supplier_name`.
    QTest::newRow("supplier_name number") << Json{{"items", Json::array({Json{{"supplier_name", 17}}})}};
    QTest::newRow("jmj flag") << Json{{"items", Json::array({Json{{"jmj", true}}})}};
    QTest::newRow("page_size text") << Json{{"page_size", "25"}};
    QTest::newRow("total flag") << Json{{"total", true}};
    QTest::newRow("items object") << Json{{"items", Json::object()}};
    QTest::newRow("item not an object") << Json{{"items", Json::array({Json::array()})}};
}

void TstStockModels::wrongTypeFails()
{
    QFETCH(Json, page);
    QVERIFY_THROWS_EXCEPTION(TesmorException, StockPage::fromJson(page));
}

void TstStockModels::kpis()
{
    const StockKpis k = StockKpis::fromJson(
        Json{{"total_items", "1234"},
             {"need_by_class", {{"X", 9}, {"C", 2.9}, {"A", "3"}}},
             {"need_total_value", "1234,5"},
             {"top_suppliers", Json::array({Json{{"supplier_id", "4"}, {"lines", 12}}})}});
    QCOMPARE(k.totalItems, qint64(1234));
    QCOMPARE(k.needByClass.size(), 5);
    // The classes come out as a fixed A to E list whatever the server sends: X is dropped, the
    // missing B, D and E are 0, 2.9 is cut to 2 and the text "3" is read as 3.
    const QList<std::pair<QString, qint64>> want{{"A", 3}, {"B", 0}, {"C", 2}, {"D", 0}, {"E", 0}};
    QCOMPARE(k.needByClass, want);
    QCOMPARE(k.needTotalValue, 1234.5);
    QCOMPARE(k.topSuppliers.size(), 1);
    QCOMPARE(k.topSuppliers[0].supplierId, qint64(4));
    QCOMPARE(k.topSuppliers[0].supplierName, QStringLiteral("Nepoznato"));
    QCOMPARE(k.topSuppliers[0].lines, qint64(12));
    // An array in place of the class object throws, while an explicit null below reads like an
    // absent key and gives zeros.
    QVERIFY_THROWS_EXCEPTION(TesmorException, StockKpis::fromJson(Json{{"need_by_class", Json::array()}}));
    QVERIFY_THROWS_EXCEPTION(TesmorException, StockKpis::fromJson(Json{{"top_suppliers", "x"}}));
    QCOMPARE(StockKpis::fromJson(Json{{"need_by_class", nullptr}}).needOf(QStringLiteral("E")), qint64(0));
}

void TstStockModels::draftLineRoundTrip_data()
{
    addRoundTripColumns();
    // "0101" would lose its leading zero if it were treated as a number, and " 01 " in the full
    // line would lose its blanks if it were trimmed. Either change would show in the round trip.
    OrderDraftLine bare;
    bare.sku = QStringLiteral("0101");
    OrderDraftLine full;
    full.sku = QStringLiteral(" 01 ");
    full.naziv = QStringLiteral("Kabel PP-Y 3×1,5");
    full.jmj = QStringLiteral("M");
    full.supplierId = 4;
    full.supplierName = QStringLiteral("Alfa");
    full.unitCost = 12.0;
    full.qty = 7;
    full.currentStock = -2.5;
    full.sold30d = 3;
    full.sold365d = 40.25;
    full.lastPrimkaDate = QStringLiteral("2025-02-01");
    full.lastSaleDate = QStringLiteral("2026-01-02 10:00:00");
    QTest::newRow("no optional values") << roundTripOf(bare) << "sku" << "unit_cost" << "null";
    QTest::newRow("every value") << roundTripOf(full) << "sku" << "unit_cost" << "12.0";
    // A whole `sold30d` of 3 is expected as "3.0" and `qty` as "7", so reals keep their point in
    // the JSON and integers have none.
    QTest::newRow("sold stays real") << roundTripOf(full) << "sku" << "sold_30d" << "3.0";
    QTest::newRow("qty integer") << roundTripOf(full) << "sku" << "qty" << "7";
}

void TstStockModels::draftLineRoundTrip()
{
    checkRoundTrip();
    QFETCH(RoundTrip, trip);
    // The bare line must write twelve keys as well, so missing values are written as null and not
    // left out. A field added to the line changes this count.
    QCOMPARE(trip.written.size(), size_t(12));
}

void TstStockModels::draftLineReadsLeniently()
{
    // The draft reader converts where the stock page throws: the number 17 becomes the supplier
    // name "17".
    const OrderDraftLine l = OrderDraftLine::fromJson(Json{{"sku", "5"}, {"supplier_name", 17}, {"qty", "3"}});
    QCOMPARE(l.supplierName, QStringLiteral("17"));
    QVERIFY(!l.supplierId && !l.unitCost);
    QCOMPARE(l.qty, qint64(3));
    const Json written = l.toJson();
    QVERIFY(written.at("supplier_id").is_null() && written.at("unit_cost").is_null());
    // An absent value stays none, but one that is present and unreadable becomes 0. The comma is
    // not accepted here, so "1,5" gives 0, unlike in the stock row.
    QCOMPARE(OrderDraftLine::fromJson(Json{{"supplier_id", "x"}, {"unit_cost", "1,5"}}).supplierId,
             std::optional<qint64>(0));
    QCOMPARE(OrderDraftLine::fromJson(Json{{"unit_cost", "1,5"}}).unitCost, std::optional<double>(0));
    QCOMPARE(l.copyWith(9).qty, qint64(9));
    QCOMPARE(l.copyWith(9).sku, l.sku);
}

void TstStockModels::orderRecords()
{
    // A note of blanks only becomes none, while a note with content keeps its outer blanks.
    QCOMPARE(OrderAdminListItem::fromJson(Json{{"note", "  "}}).note, std::nullopt);
    QCOMPARE(OrderAdminListItem::fromJson(Json{{"note", " a "}}).note, std::optional<QString>(QStringLiteral(" a ")));
    const OrderAdminDetail d = OrderAdminDetail::fromApi(Json{{"lines", Json::array({Json{{"id", "3"}, {"qty", 2}}})}});
    // Without an "order" object the header falls back to id 0 and an empty status, and the lines
    // are still read.
    QCOMPARE(d.order.id, qint64(0));
    QCOMPARE(d.order.status, QString());
    QCOMPARE(d.lines.size(), 1);
    QCOMPARE(d.lines[0].id, qint64(3));
    QVERIFY(!d.lines[0].unitCost);
    QCOMPARE(OrderAdminList::fromApi(Json{{"items", nullptr}}).items.size(), 0);
    QVERIFY_THROWS_EXCEPTION(TesmorException, OrderAdminList::fromApi(Json{{"items", Json::array({"x"})}}));
}

void TstStockModels::reason_data()
{
    QTest::addColumn<Json>("row");
    QTest::addColumn<QString>("reason");
    // The rows fix the precedence. Stock 3 is also below the target of 10, but reaching the
    // threshold of 3 wins; with a threshold of 2 the target decides.
    QTest::newRow("low at threshold") << Json{{"wc_stock", 3}, {"wc_low_stock_amount", 3}, {"target_stock", 10}}
                                      << "NISKO";
    QTest::newRow("under target") << Json{{"wc_stock", 3}, {"wc_low_stock_amount", 2}, {"target_stock", 10}}
                                  << "ISPOD CILJA";
    // Cover is stock divided by daily sales. 5 / 1 gives 5 days, which is fast; 7 / 1 gives 7,
    // which is not, so the suggested quantity decides.
    QTest::newRow("fast mover") << Json{{"wc_stock", 5}, {"avg_daily_sales", 1}} << "BRZO SE TROŠI";
    QTest::newRow("cover of exactly 7") << Json{{"wc_stock", 7}, {"avg_daily_sales", 1}, {"suggested_qty", 2}}
                                        << "PREDLOŽENO";
    QTest::newRow("negative stock") << Json{{"wc_stock", -1}, {"suggested_qty", 4}} << "NEMA ZALIHE";
    QTest::newRow("no stock value") << Json{{"suggested_qty", 4}} << "NEMA ZALIHE";
    // With no daily sales there is no cover to work out, so even a stock of 1 is not called fast.
    QTest::newRow("no sales never fast") << Json{{"wc_stock", 1}, {"avg_daily_sales", 0}} << "—";
}

void TstStockModels::reason()
{
    QFETCH(Json, row);
    QFETCH(QString, reason);
    QCOMPARE(StockCalc::reason(StockRow::fromJson(row)), reason);
}

void TstStockModels::suggestedValue_data()
{
    QTest::addColumn<Json>("row");
    QTest::addColumn<QString>("text");
    // 4 × 2.5 gives 10,00. In the next row the purchase price wins over the retail price of 9:
    // 1000 × 1.5 gives 1.500,00. The blank before the euro sign is a no-break space and must match
    // exactly.
    QTest::newRow("retail price when no purchase price") << Json{{"suggested_qty", 4}, {"last_mpc", 2.5}}
                                                         << QStringLiteral("10,00\u00A0€");
    QTest::newRow("purchase price first") << Json{{"suggested_qty", 1000}, {"last_nabavna", 1.5}, {"last_mpc", 9}}
                                          << QStringLiteral("1.500,00\u00A0€");
    QTest::newRow("negative quantity") << Json{{"suggested_qty", -3}, {"last_mpc", 2.5}} << "-";
    QTest::newRow("no price") << Json{{"suggested_qty", 3}} << "-";
}

void TstStockModels::suggestedValue()
{
    QFETCH(Json, row);
    QFETCH(QString, text);
    QCOMPARE(StockCalc::suggestedValueText(StockRow::fromJson(row)), text);
}

void TstStockModels::hrDate_data()
{
    QTest::addColumn<QString>("in"); // "<none>" for none
    QTest::addColumn<QString>("out");
    QTest::newRow("date") << "2025-03-07" << "07.03.2025.";
    QTest::newRow("date and time with a blank") << " 2025-03-07 13:45:00 " << "07.03.2025.";
    QTest::newRow("iso date-time") << "2025-12-31T23:59:59" << "31.12.2025.";
    // Text that is not a date is shown trimmed instead of being replaced by "-", which is kept for
    // blank or missing input.
    QTest::newRow("unreadable") << "  jučer " << "jučer";
    QTest::newRow("blank") << "   " << "-";
    QTest::newRow("none") << "<none>" << "-";
}

void TstStockModels::hrDate()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    const std::optional<QString> arg = in == u"<none>" ? std::nullopt : std::optional<QString>(in);
    QCOMPARE(StockCalc::hrDateFromIso(arg), out);
}

void TstStockModels::palette()
{
    // Classes and priorities are accepted in either case, and an empty class and a missing
    // priority share the same grey.
    QCOMPARE(StockPalette::classColor(QStringLiteral("a")), QColor(0xFF5252));
    QCOMPARE(StockPalette::classColor(QStringLiteral("C")), QColor(0x64B5F6));
    QCOMPARE(StockPalette::classColor(QStringLiteral("e")), QColor(0xB388FF));
    QCOMPARE(StockPalette::classColor(QString()), QColor(0xBDBDBD));
    QCOMPARE(StockPalette::priorityColor(QStringLiteral("low")), QColor(0x1DE9B6));
    QCOMPARE(StockPalette::priorityColor(std::nullopt), QColor(0xBDBDBD));
    QCOMPARE(StockPalette::priorityHr(QStringLiteral("critical")), QStringLiteral("Kritično"));
    QCOMPARE(StockPalette::priorityHr(QStringLiteral("HIGH")), QStringLiteral("Visoko"));
    QCOMPARE(StockPalette::priorityHr(std::nullopt), QStringLiteral("-"));
}

// The class is defined in a .cpp file, so its generated .moc has to be included after it.
QTEST_GUILESS_MAIN(TstStockModels)
#include "tst_stock_models.moc"
