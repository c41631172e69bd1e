/*
 * Reads the wholesale records from small JSON texts and checks what each becomes when a value is
 * missing, null, of the wrong type or written as text. Unusable numbers turn into a default or an
 * absent value, and unusable list entries are skipped, so one bad member does not lose the rest of
 * an answer. Records that can be written are also written and read again, and must come back
 * equal. No server or window takes part.
 */
#include "features/wholesale/models/wholesale_models.h"
#include "support/round_trip.h"

#include <QTest>

namespace {
Json parse(const char *s) { return Json::parse(s); }
} // namespace

class TstWholesaleModels : public QObject
{
    Q_OBJECT
private slots:
    // Whole numbers and decimals are accepted both as JSON numbers and as text, and anything that
    // does not read fully as one gives 0.
    void documentNumbers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("docNo");
        QTest::addColumn<double>("totalNet");
        QTest::newRow("number") << QByteArray(R"({"docNo":12,"totalNet":"1234.5"})") << qint64(12) << 1234.5;
        QTest::newRow("text") << QByteArray(R"({"docNo":"12","totalNet":1234.5})") << qint64(12) << 1234.5;
        // Here 12.0 is a real number and so no document number, and a total with Croatian
        // separators is not read: both become 0.
        QTest::newRow("real is no whole number") << QByteArray(R"({"docNo":12.0,"totalNet":"1.234,50"})") << qint64(0) << 0.0;
        QTest::newRow("text with letters") << QByteArray(R"({"docNo":"12a"})") << qint64(0) << 0.0;
    }
    void documentNumbers()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, docNo);
        QFETCH(double, totalNet);
        const auto d = WholesaleDoc::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(d.docNo, docNo);
        QCOMPARE(d.totalNet, totalNet);
    }

    void customersPayload()
    {
        // The bare 5 among the items is no record and is skipped, leaving one customer. An object
        // where a list belongs gives an empty list, and the risky customers after it are still
        // read.
        const auto p = WholesaleCustomersPayload::fromJson(parse(R"({"items":[{"customerCode":"K","docsCount":"3"},5],
            "topByDocs":{"a":1},"riskyCustomers":[{"riskScore":"0.5","riskReason":"x"}]})"));
        QCOMPARE(p.customers.size(), size_t(1));
        QCOMPARE(p.customers[0].docsCount, 3);
        QVERIFY(p.topCustomersByDocs.empty());
        QCOMPARE(p.riskyCustomers.at(0).riskScore, 0.5);
        // Both parts are absent from the answer and take their empty values instead of failing the
        // whole payload.
        QCOMPARE(p.overview, WholesaleCustomerOverview::empty());
        QCOMPARE(p.share, WholesaleShareStats::empty());
    }

    // Active is true only for true, the whole number 1, or their text forms in either case shown;
    // "yes" and 1.0 are not enough.
    void exclusionRules_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("active");
        QTest::addColumn<qint64>("priority");
        QTest::newRow("text 1") << QByteArray(R"({"active":"1","priority":"5"})") << true << qint64(5);
        QTest::newRow("number 1") << QByteArray(R"({"active":1,"priority":0})") << true << qint64(0);
        // Stored priorities are kept as they come, even 0 or below; only a missing or unreadable
        // one becomes 100.
        QTest::newRow("true") << QByteArray(R"({"active":true,"priority":-3})") << true << qint64(-3);
        QTest::newRow("TRUE text") << QByteArray(R"({"active":"TRUE"})") << true << qint64(100);
        QTest::newRow("yes") << QByteArray(R"({"active":"yes","priority":"x"})") << false << qint64(100);
        QTest::newRow("1.0") << QByteArray(R"({"active":1.0,"priority":2.5})") << false << qint64(100);
        QTest::newRow("missing") << QByteArray(R"({})") << false << qint64(100);
    }
    void exclusionRules()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, active);
        QFETCH(qint64, priority);
        const auto r = WholesaleExclusionRule::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(r.active, active);
        QCOMPARE(r.priority, priority);
        // Whatever loose form was read, the record writes a plain boolean, and reading that again
        // must change nothing.
        QCOMPARE(WholesaleExclusionRule::fromJson(r.toJson()), r);
        QVERIFY(r.toJson()["active"].is_boolean());
    }

    void documentLines()
    {
        // A unit of spaces alone becomes the default, but a real unit keeps its surrounding
        // spaces.
        const auto blank = WholesaleDocLine::fromJson(parse(R"({"jmj":"  ","netAmount":null})"));
        QCOMPARE(blank.jmj, QStringLiteral("KOM"));
        QVERIFY(!blank.netAmount);
        const auto kept = WholesaleDocLine::fromJson(parse(R"({"jmj":" m ","netAmount":"2.5","quantity":"x"})"));
        QCOMPARE(kept.jmj, QStringLiteral(" m "));
        QCOMPARE(kept.netAmount, std::optional<double>(2.5));
        QCOMPARE(kept.quantity, 0.0);
        // An unreadable amount stays absent, unlike the quantity above, which becomes 0, so an
        // unknown amount is not shown as a real zero.
        QVERIFY(!WholesaleDocLine::fromJson(parse(R"({"netAmount":"abc"})")).netAmount);
        // A summary that is a list counts as none, and the document's lines are read all the same.
        const auto details = WholesaleDocDetails::fromJson(parse(R"({"summary":[1],"items":[{"sku":"A"}]})"));
        QVERIFY(!details.summary);
        QCOMPARE(details.lines.size(), size_t(1));
        const auto customer = WholesaleCustomerDetails::fromJson(parse(R"({"summary":{"customerCode":"K"},"monthly":[{"month":"2024-01","docsCount":2}]})"));
        QCOMPARE(customer.summary->customerCode, QStringLiteral("K"));
        QCOMPARE(customer.monthly.at(0).docsCount, 2);
    }

    void nullSortTakesTheDefault()
    {
        // The direction is not in the answer at all, so null and missing are shown to end in the
        // same kind of default.
        const PagedWholesaleDocs p = PagedWholesaleDocs::fromJson(parse(R"({"sortBy":null})"));
        QCOMPARE(p.sortBy, QStringLiteral("date"));
        QCOMPARE(p.sortDir, QStringLiteral("desc"));
    }

    // Each record comes back equal from what it writes; the columns show how
    // it writes: its first key and one member's JSON text.
    void roundTrips_data()
    {
        addRoundTripColumns();

        PagedWholesaleDocs p;
        p.items.push_back(WholesaleDoc{QStringLiteral("2024-01-01"), 5, QStringLiteral("5/A"), QStringLiteral("K"),
                                       QStringLiteral("Kupac"), 3, 2.0, 10.5, 1.25});
        p.page = 2;
        QTest::newRow("PagedWholesaleDocs") << roundTripOf(p) << "items" << "page" << "2";
        const WholesaleCustomerOverview o{3, 2, 1.5, 2.5, 3.5, 4.5, 5.5};
        QTest::newRow("WholesaleCustomerOverview") << roundTripOf(o) << "docsCount" << "totalQty" << "1.5";
        WholesaleShareStats s;
        s.netWholesaleSharePct = 42.5;
        s.profitRetail = 3;
        // The whole value 3 is written as 3.0, which shows that the member is written as a real
        // number.
        QTest::newRow("WholesaleShareStats") << roundTripOf(s) << "qtyWholesale" << "profitRetail" << "3.0";
        WholesaleCustomerStat c;
        c.customerCode = QStringLiteral("K");
        c.marginPct = 12.5;
        QTest::newRow("WholesaleCustomerStat") << roundTripOf(c) << "customerCode" << "marginPct" << "12.5";
    }
    void roundTrips() { checkRoundTrip(); }
};

QTEST_GUILESS_MAIN(TstWholesaleModels)
#include "tst_wholesale_models.moc"
