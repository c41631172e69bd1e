/*
 * Checks how the sales records are read from uneven JSON and written back. The reading tests feed
 * small texts and fix which of several key names wins, how texts and numbers are converted and
 * what replaces a missing or unreadable value. The rules differ between record types, so an
 * expectation proved for one must not be carried over to another. The round trips take filled
 * records, build rows through the helpers of round_trip.h and have them checked there.
 */
#include "core/sales/sale_models.h"
#include "support/round_trip.h"

#include <QTest>

namespace {
Json parse(const char *s) { return Json::parse(s); }
// Lists the keys in iteration order, so comparing the list also checks the order of writing. That
// needs a Json type that keeps insertion order instead of sorting its keys.
QStringList keysOf(const Json &j)
{
    QStringList k;
    for (auto it = j.begin(); it != j.end(); ++it)
        k << QString::fromStdString(it.key());
    return k;
}
} // namespace

class TstSaleModels : public QObject
{
    Q_OBJECT
private slots:
    void saleRecordFromEmptyObject()
    {
        // An empty object is valid input: texts become empty, numbers 0, the optional members stay
        // unset and the unit falls back to KOM.
        const SaleRecord r = SaleRecord::fromJson(Json::object());
        QVERIFY(r.date.isEmpty() && r.sku.isEmpty() && r.productName.isEmpty());
        QCOMPARE(r.docNo, 0);
        QCOMPARE(r.jmj, QStringLiteral("KOM"));
        QCOMPARE(r.quantity, 0.0);
        QVERIFY(!r.mpc && !r.revenue && !r.vatRate && !r.docNoLabel && !r.discountAmount);
        const Json j = r.toJson();
        // A record with nothing set still writes all its keys, in this fixed order; an unset
        // member such as mpc appears as null.
        QCOMPARE(keysOf(j), (QStringList{"date", "docNo", "docNoLabel", "sku", "productName", "customerCode", "customerName",
                                        "opis", "jmj", "quantity", "mpc", "revenue", "costUnit", "costTotal", "baseAmount",
                                        "vatAmount", "vatRate", "marginAmount", "profitAmount", "discountPercent",
                                        "discountAmount"}));
        QVERIFY(j["mpc"].is_null());
        // the quantity stays a real even when whole
        QCOMPARE(j["quantity"].dump(), std::string("0.0"));
    }

    void lenientReaders_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("docNo");
        // docNo is not optional, so an unreadable one shows as 0, while the other two can show
        // that they are unset.
        QTest::addColumn<QString>("vatRate"); // "null" or the number
        QTest::addColumn<QString>("costUnit");
        // Numbers written as text are accepted, with blanks around them ignored for costUnit.
        QTest::newRow("texts") << QByteArray(R"({"docNo":"12","vatRate":"25","costUnit":" 1.5 "})") << qint64(12) << "25" << "1.5";
        // 12.7 becomes 12 and -7.9 becomes -7; rounding down would have given -8.
        QTest::newRow("real cut toward zero") << QByteArray(R"({"docNo":12.7,"vatRate":-7.9})") << qint64(12) << "-7" << "null";
        // A number with a fraction is cut, but a text must be a whole number as it stands, so
        // "12.0" gives 0.
        QTest::newRow("text with fraction is no integer") << QByteArray(R"({"docNo":"12.0","vatRate":"x"})") << qint64(0) << "null" << "null";
        QTest::newRow("empty text") << QByteArray(R"({"vatRate":"","costUnit":""})") << qint64(0) << "null" << "null";
        // The comma is not understood here, unlike in ProductStats, which reads Croatian number
        // texts.
        QTest::newRow("decimal comma fails") << QByteArray(R"({"costUnit":"12,5"})") << qint64(0) << "null" << "null";
        QTest::newRow("camelCase first") << QByteArray(R"({"costUnit":1,"cost_unit":2,"vat_rate":5})") << qint64(0) << "5" << "1";
        // A null counts as missing, so the search goes on to cost_unit.
        QTest::newRow("null moves to the next key") << QByteArray(R"({"costUnit":null,"cost_unit":2})") << qint64(0) << "null" << "2";
        // A boolean is not taken as 1.
        QTest::newRow("boolean") << QByteArray(R"({"docNo":true,"costUnit":true})") << qint64(0) << "null" << "null";
    }
    void lenientReaders()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, docNo);
        QFETCH(QString, vatRate);
        QFETCH(QString, costUnit);
        const SaleRecord r = SaleRecord::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(r.docNo, docNo);
        QCOMPARE(r.vatRate ? QString::number(*r.vatRate) : QStringLiteral("null"), vatRate);
        QCOMPARE(r.costUnit ? QString::number(*r.costUnit) : QStringLiteral("null"), costUnit);
    }

    void salesImportPrefersSnakeCaseAndWholeTexts()
    {
        // Here the snake_case name wins, the reverse of SaleRecord: doc_name gives "a" although
        // docName is present.
        const auto a = SalesImport::fromJson(parse(R"({"id":"7","doc_name":"a","docName":"b","line_count":3.0,"working_days":"3",
            "uploadedAt":"u3","total_qty":"2.5","unique_skus":4})"));
        QCOMPARE(a.id, 7);
        QCOMPARE(a.docName, QStringLiteral("a"));
        // The real 3.0 is not accepted as a whole number and leaves 0, while the text "3" for
        // working_days is read.
        QCOMPARE(a.lineCount, 0);
        QCOMPARE(a.workingDays, 3);
        QCOMPARE(a.uniqueSkus, 4);
        QCOMPARE(a.uploadedAtUtc, QStringLiteral("u3"));
        QCOMPARE(a.totalQty, 2.5);
        // uploadedAtUtc goes before uploadedAt, which served above because it stood alone.
        QCOMPARE(SalesImport::fromJson(parse(R"({"uploadedAtUtc":"u2","uploadedAt":"u3"})")).uploadedAtUtc, QStringLiteral("u2"));
        QCOMPARE(SalesImport::fromJson(Json::object()).uploadedAtUtc, QString());
    }

    void dailyPointFallsThroughUnreadableValues()
    {
        const auto p = DailyPoint::fromJson(parse(R"({"revenue":"abc","total_revenue":5,"count":"3","quantity":"1.5"})"));
        // "abc" cannot be read as a number, so the reader moves on to total_revenue instead of
        // leaving the value unset.
        QCOMPARE(p.revenue, std::optional<double>(5));
        QVERIFY(!p.profit);
        QCOMPARE(p.count, 3);
        QCOMPARE(p.quantity, 1.5);
        QCOMPARE(DailyPoint::fromJson(parse(R"({"vat_amount":2,"total_vat":3})")).vat, std::optional<double>(2));
    }

    void pagedSales()
    {
        // An object in place of the list gives no items and raises nothing.
        QVERIFY(PagedSales::fromJson(parse(R"({"items":{"a":1}})")).items.empty());
        const auto p = PagedSales::fromJson(parse(R"({"items":[1,"x",{"sku":"A"}],"page":2.0,"pageSize":"20","total":"5"})"));
        // The entries 1 and "x" are not objects and are skipped; the rest of the list is kept.
        QCOMPARE(p.items.size(), size_t(1));
        QCOMPARE(p.items[0].sku, QStringLiteral("A"));
        // The real 2.0 is refused as a page number, leaving the default 1, whereas the text "20"
        // is accepted for the page size.
        QCOMPARE(p.page, 1);
        QCOMPARE(p.pageSize, 20);
        QCOMPARE(p.total, 5);
        QCOMPARE(p.sortBy, QStringLiteral("date"));
        QCOMPARE(p.sortDir, QStringLiteral("desc"));
    }

    void productStatsReadsCroatianTexts()
    {
        const auto s = ProductStats::fromJson(parse(R"({"revenue":"1.234,50","cost":"12.5","profit":12.5,"qty":"3","unit":"m"})"));
        QCOMPARE(s.revenue, 1234.5);
        // In a text the dot separates thousands and the comma the decimals: "1.234,50" is 1234.5,
        // and so "12.5" reads as 125. The JSON number 12.5 for the profit is left alone.
        QCOMPARE(s.cost, 125.0);
        QCOMPARE(s.profit, 12.5);
        QCOMPARE(s.totalQty, 3.0);
        QCOMPARE(s.jmj, std::optional<QString>(QStringLiteral("m")));
        QVERIFY(!s.avgMpc);
        const auto d = ProductDailyPoint::fromJson(parse(R"({"quantity":"2","cost_unit":"x","mpc_unit":"3.5"})"));
        QCOMPARE(d.qty, 2.0);
        QVERIFY(!d.costUnit);
        // ProductDailyPoint takes the dot as the decimal sign, so "3.5" stays 3.5.
        QCOMPARE(d.mpcUnit, std::optional<double>(3.5));
    }

    void topProductDefaults()
    {
        const auto t = TopProduct::fromJson(parse(R"({"sku":"A"})"));
        QCOMPARE(t.metric, QStringLiteral("quantity"));
        QCOMPARE(t.jmj, QStringLiteral("KOM"));
    }

    // Each record comes back equal from what it writes; the columns show how
    // it writes: its first key and one member's JSON text.
    void roundTrips_data()
    {
        // The columns must exist before the first newRow().
        addRoundTripColumns();

        SaleRecord r;
        r.date = QStringLiteral("2024-03-05");
        r.docNo = 17;
        r.docNoLabel = QStringLiteral("17/A");
        r.sku = QStringLiteral("AB");
        r.productName = QStringLiteral("Kabel \"PP\"");
        r.customerCode = QStringLiteral("K1");
        r.quantity = 3;
        r.mpc = 1.25;
        r.vatRate = 25;
        r.discountAmount = -0.5;
        // The whole quantity 3 is written as 3.0, so it reads back as a real.
        QTest::newRow("SaleRecord") << roundTripOf(r) << "date" << "quantity" << "3.0";

        SalesStats s;
        s.totalQuantity = 3;
        s.uniqueProducts = 2;
        s.dateFrom = QStringLiteral("2024-01-01");
        s.totalDiscountAmount = 1.5;
        QTest::newRow("SalesStats") << roundTripOf(s) << "totalQuantity" << "totalRevenue" << "0.0";

        SalesImport i;
        i.id = 4;
        i.docName = QStringLiteral("a.csv");
        i.docSha256 = QStringLiteral("ff");
        i.totalQty = 2;
        i.note = QStringLiteral("n");
        QTest::newRow("SalesImport") << roundTripOf(i) << "id" << "periodFrom" << "null";

        // Filled by position, so reordering the members of SalesMeta would shift these values.
        const SalesMeta m{9, QStringLiteral("a"), QStringLiteral("b"), 100, QStringLiteral("fp")};
        QTest::newRow("SalesMeta") << roundTripOf(m) << "max_import_id" << "total_lines" << "100";

        const TopProduct t{QStringLiteral("A"), QStringLiteral("n"), 2.5, QStringLiteral("M"), 3, QStringLiteral("revenue")};
        QTest::newRow("TopProduct") << roundTripOf(t) << "sku" << "qty" << "3.0";

        // Mixes unset members with a real 0.0, which must stay different after the round trip; the
        // unset profit is written as null.
        const DailyPoint d{QStringLiteral("2024-01-01"), 2, 3, 1.5, std::nullopt, 0.0, 2.0, std::nullopt, 4.0};
        QTest::newRow("DailyPoint") << roundTripOf(d) << "date" << "profit" << "null";

        PagedSales p;
        // A filled and an empty record together, so the nested list is checked with set and unset
        // members.
        p.items = {r, SaleRecord{}};
        p.page = 3;
        p.total = 40;
        p.sortBy = QStringLiteral("revenue");
        // The expected value is JSON text, hence the quotes around the word.
        QTest::newRow("PagedSales") << roundTripOf(p) << "items" << "sortBy" << "\"revenue\"";
    }
    void roundTrips() { checkRoundTrip(); }
};

QTEST_GUILESS_MAIN(TstSaleModels)
#include "tst_sale_models.moc"
