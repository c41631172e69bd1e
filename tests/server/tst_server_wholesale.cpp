// The stand-in server's wholesale endpoints as the wholesale API uses them:
// the seeded year with its customers, documents and rules, an import and
// its replacement feeding the daily takings' wholesale days, rules applied at
// import, and requests that must not change what the SQL does.
#include "core/daily_sales/daily_sales_api.h"
#include "features/wholesale/data/wholesale_api.h"
#include "features/wholesale/vm/wholesale_exclusion_rules_vm.h"
#include "support/demo_server.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QDate>
#include <QTest>

namespace {

// Runs the wholesale and daily takings clients against one server and checks that their figures
// agree. initTestCase starts the server and logs a manager in; that client serves every slot, so
// what one slot leaves behind is seen by the next. Qt Test runs the slots in the order they are
// declared. Seeded data is asked for by dates counted back from today and checked with bounds and
// cross-checks, while the import uses fixed days so that its totals can be exact. The import slot
// removes its rule and its import again before it ends.
SaleRecord line(const char *date, const char *doc, const char *sku, double qty, double net, const char *opis = nullptr)
{
    SaleRecord r;
    r.date = QString::fromLatin1(date);
    // toLongLong gives 0 for text that is not a number, so the labels passed here must be plain
    // digits.
    r.docNo = QString::fromLatin1(doc).toLongLong();
    r.docNoLabel = QString::fromLatin1(doc);
    r.sku = QString::fromLatin1(sku);
    r.productName = QStringLiteral("Artikl ") + r.sku;
    r.customerCode = QStringLiteral("T01");
    r.customerName = QStringLiteral("Test kupac d.o.o.");
    // Without this argument opis keeps its default, so of the test lines just the rental can match
    // a rule on opis.
    if (opis)
        r.opis = QString::fromUtf8(opis);
    r.quantity = qty;
    // net is the amount of the whole line, not a unit price: quantity 4 with net 100 adds 100 to
    // the totals, not 400.
    r.revenue = net;
    r.baseAmount = net;
    r.discountAmount = 0.0;
    return r;
}

// Two days of 2020, before the seeded year: 100 + 50 (a rental) on one day, 30 on the next.
std::vector<SaleRecord> testFile()
{
    // The rental shares document 901 with an ordinary line, so leaving it out shortens that
    // document without removing it: still two documents, but two lines instead of three.
    return {line("2020-02-03", "901", "TST-1", 4, 100), line("2020-02-03", "901", "NAJAM", 1, 50, "najam skele"),
            line("2020-02-04", "902", "TST-2", 3, 30)};
}

// A day without revenue counts as 0, and an empty series gives 0.
double sum(const std::vector<DailyPoint> &points)
{
    double s = 0;
    for (const auto &p : points)
        s += p.revenue.value_or(0);
    return s;
}
// The same total for the daily takings' type, so that the two series can be compared although
// their elements differ.
double sum(const QList<QmrDay> &days)
{
    double s = 0;
    for (const auto &d : days)
        s += d.revenue;
    return s;
}

} // namespace

class TstServerWholesale : public QObject
{
    Q_OBJECT
    DemoServer m_server;
    // Members are destroyed in reverse order, so the client goes before the environment that made
    // it and the server it talks to.
    TestEnv m_env;
    std::unique_ptr<ApiClient> m_client;

    // A negative offset goes back in time: day(-365) to day(0) is the past year up to today.
    static QString day(int offset) { return QDate::currentDate().addDays(offset).toString(Qt::ISODate); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_client = m_env.client(m_server.base(), QStringLiteral("srv-token"));
        // Later calls pass no user of their own; they rely on this login being held by the client.
        await(m_client->postJson(QStringLiteral("/auth/login.php"),
                                 Json{{"username", "manager"}, {"password", "demo-pass"}}));
    }
    void cleanupTestCase()
    {
        // The client goes first, so nothing can call the server once it is stopped.
        m_client.reset();
        m_server.stop();
    }

    void seededYear()
    {
        WholesaleApi api(*m_client);
        QVERIFY(!await(api.fetchMeta()).fingerprint.isEmpty());
        const auto imports = await(api.fetchImports());
        QVERIFY(imports.size() >= 12);
        // front() needs the size check above it: a failed QVERIFY leaves the slot at once.
        QVERIFY(imports.front().lineCount > 0 && imports.front().periodFrom);

        const SalesStats stats = await(api.fetchStats(day(-365), day(0)));
        QVERIFY(stats.totalRevenue > 0 && stats.transactionCount > 500 && stats.dayCount > 200);
        QVERIFY(stats.totalProfit > 0);

        const WholesaleCustomersPayload c = await(api.fetchCustomers(day(-365), day(0), ""));
        QVERIFY2(c.customers.size() >= 35 && c.customers.size() <= 40, qPrintable(QString::number(c.customers.size())));
        QCOMPARE(c.topCustomersByDocs.size(), size_t(10));
        QCOMPARE(c.topCustomersByValue.size(), size_t(10));
        // Neighbours are compared, nine pairs for ten entries, and ties are allowed. The two size
        // checks keep index 9 within both lists.
        for (size_t i = 1; i < 10; ++i) {
            QVERIFY(c.topCustomersByDocs[i - 1].docsCount >= c.topCustomersByDocs[i].docsCount);
            QVERIFY(c.topCustomersByValue[i - 1].totalNet >= c.topCustomersByValue[i].totalNet);
        }
        // An empty list would let the loop below pass without checking anything.
        QVERIFY(!c.riskyCustomers.empty());
        for (const auto &r : c.riskyCustomers)
            QVERIFY(r.marginPct <= 8.0 || r.totalProfit <= 0);
        // Two endpoints count over the same range, so transactionCount must be a number of
        // documents, not of lines.
        QCOMPARE(c.overview.docsCount, stats.transactionCount);
        // Strictly between 0 and 100 holds only if the range has both retail and wholesale sales.
        QVERIFY(c.share.netWholesaleSharePct > 0 && c.share.netWholesaleSharePct < 100);
        QVERIFY(c.share.netRetail > 0);

        const auto rules = await(api.fetchExclusionRules());
        // Later slots expect this same count, so a slot that adds a rule has to delete it again.
        QCOMPARE(rules.size(), size_t(2));

        // The day series is the daily takings' wholesale series.
        DailySalesApi daily(*m_client);
        const auto points = await(api.fetchDaily(day(-60), day(0)));
        QVERIFY(points.size() > 30);
        QVERIFY(points.front().quantity > 0 && points.front().count > 0);
        // Totals are compared, not single days. QCOMPARE allows a tiny relative difference between
        // doubles, so the order of adding does not matter.
        QCOMPARE(sum(await(daily.listWholesaleDaily(day(-60), day(0)))), sum(points));
    }

    void documentsAndDetails()
    {
        WholesaleApi api(*m_client);
        const PagedWholesaleDocs byNet = await(api.fetchDocs(day(-365), day(0), "", 1, "totalNet", "desc"));
        // A page holds ten documents, while total counts all that match.
        QCOMPARE(byNet.items.size(), size_t(10));
        QVERIFY(byNet.total > 500);
        for (size_t i = 1; i < byNet.items.size(); ++i)
            QVERIFY(byNet.items[i - 1].totalNet >= byNet.items[i].totalNet);
        // A reference into byNet, which therefore has to stay alive and unchanged to the end of
        // the slot.
        const WholesaleDoc &doc = byNet.items.front();
        QVERIFY(!doc.customerName.isEmpty() && doc.lineCount > 0);

        const WholesaleDocDetails details = await(api.fetchDocDetails(doc.date, doc.docNoLabel));
        QCOMPARE(qint64(details.lines.size()), doc.lineCount);
        double net = 0;
        for (const auto &l : details.lines)
            net += l.netAmount.value_or(0);
        // Adding doubles can leave a tiny remainder, so anything under a cent passes.
        QVERIFY(qAbs(net - doc.totalNet) < 0.01);
        QVERIFY(details.summary);

        // Searching by customer narrows documents and customers alike.
        const PagedWholesaleDocs found = await(api.fetchDocs(day(-365), day(0), doc.customerName, 1, "date", "asc"));
        QVERIFY(found.total > 0 && found.total < byNet.total);
        for (const auto &d : found.items)
            QCOMPARE(d.customerName, doc.customerName);
        // Only the ends of the first page are compared, which is enough to tell ascending from
        // descending unless both fall on one day.
        QVERIFY(found.items.front().date <= found.items.back().date);
        const auto customers = await(api.fetchCustomers(day(-365), day(0), doc.customerName));
        // The name has to match a single customer, or the comparison with that customer's details
        // below would not hold.
        QCOMPARE(customers.customers.size(), size_t(1));

        const WholesaleCustomerDetails cd =
            await(api.fetchCustomerDetails(doc.customerCode, doc.customerName, day(-365), day(0)));
        QVERIFY(cd.summary);
        // The same documents reached in two ways, by name search and by customer code with name,
        // must give one count.
        QCOMPARE(cd.summary->docsCount, found.total);
        // A range of a year touches twelve or thirteen calendar months, so ten leaves some room
        // for months without sales.
        QVERIFY(cd.monthly.size() >= 10);
        QVERIFY(cd.monthly.front().month < cd.monthly.back().month);
        QVERIFY(!cd.topProducts.empty() && cd.recentDocs.size() <= 20);

        const PagedSales all = await(api.fetchList(day(-30), day(0), "", "date", "asc"));
        // Unlike the documents, this list comes whole: the items are as many as the total.
        QVERIFY(all.total > 0 && qint64(all.items.size()) == all.total);
        QVERIFY(all.items.front().profitAmount && all.items.front().customerName);
    }

    void hostileInputChangesNoSql()
    {
        WholesaleApi api(*m_client);
        const PagedWholesaleDocs hostile =
            await(api.fetchDocs(day(-365), day(0), "", 1, "date; DROP TABLE wholesale_lines", "desc"));
        // The unknown sort field does not fail the request; a full page still comes back.
        QCOMPARE(hostile.items.size(), size_t(10));
        // The percent sign is searched for as a plain character. Taken as an SQL wildcard it would
        // match every document instead of none.
        QCOMPARE(await(api.fetchDocs(day(-365), day(0), "%", 1, "date", "desc")).total, 0);
        // A rule on a field outside the fixed list is refused.
        const QString refused =
            failureOf(api.saveExclusionRule(std::nullopt, true, "sku) OR 1=1 --", "contains", "x", "r", 1));
        QCOMPARE(refused, QStringLiteral("Neispravno pravilo: nepoznato polje"));
        // The match type is checked as well as the field; just the fact of a failure matters here,
        // not its text.
        QVERIFY(!failureOf(api.saveExclusionRule(std::nullopt, true, "opis", "regex", "x", "r", 1)).isEmpty());
        QCOMPARE(await(api.fetchExclusionRules()).size(), size_t(2));
    }

    // The rules are shared settings: a plain user who adds or deletes one in
    // the rules dialog is told why not, and the rules stay as they were.
    void aPlainUserCannotChangeTheRules()
    {
        TestEnv env;
        // The token is the same as the manager's, so the difference in rights comes from the login
        // alone. A separate client leaves m_client logged in as manager.
        auto korisnik = env.client(m_server.base(), QStringLiteral("srv-token"));
        await(korisnik->postJson(QStringLiteral("/auth/login.php"), Json{{"username", "korisnik"}, {"password", "demo-pass"}}));
        WholesaleApi api(*korisnik);
        WholesaleExclusionRulesVM vm(api);
        await(vm.loadRules());
        QVERIFY2(!vm.error(), qPrintable(vm.error().value_or(QString())));
        // A copy, taken before the two attempts, so that it keeps the first state whatever the
        // view model does with its own list.
        const std::vector<WholesaleExclusionRule> before = vm.rules();
        QVERIFY(!before.empty());
        wholesale::RuleDraft draft;
        draft.fieldName = QStringLiteral("customer_name");
        draft.matchType = QStringLiteral("contains");
        draft.pattern = QStringLiteral("a");
        draft.reason = QStringLiteral("Sve");
        QVERIFY(!await(vm.saveDraft(draft)));
        QVERIFY2(vm.error() && vm.error()->contains(QStringLiteral("Nemate ovlasti")), qPrintable(vm.error().value_or(QString())));
        QVERIFY(!await(vm.deleteRule(before.front())));
        QVERIFY2(vm.error() && vm.error()->contains(QStringLiteral("Nemate ovlasti")), qPrintable(vm.error().value_or(QString())));
        // Read through the manager's client, so the comparison is with what the server holds and
        // not with the view model's list.
        const auto after = await(WholesaleApi(*m_client).fetchExclusionRules());
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
            QVERIFY(after[i].id == before[i].id && after[i].pattern == before[i].pattern && after[i].active == before[i].active);
    }

    // An import moves the wholesale days of the daily takings; a rule added
    // later leaves its lines out once the file is imported again.
    void importAndRuleMoveTheDailyTotals()
    {
        WholesaleApi api(*m_client);
        DailySalesApi daily(*m_client);
        const QString from = "2020-02-01", to = "2020-02-29";
        // The month has to start empty, since the exact totals below, 180, then 130, then 0, count
        // nothing but this import.
        QCOMPARE(sum(await(daily.listWholesaleDaily(from, to))), 0.0);

        const QString sha(64, u'e');
        UploadWholesaleResult r = await(api.uploadWholesaleBatched(sha, "vp.csv", {}, testFile()));
        // inserted counts lines, not documents: three lines in two documents.
        QCOMPARE(r.inserted, 3);
        QCOMPARE(r.periodFrom, QStringLiteral("2020-02-03"));
        QCOMPARE(r.periodTo, QStringLiteral("2020-02-04"));
        QCOMPARE(sum(await(daily.listWholesaleDaily(from, to))), 180.0);
        QCOMPARE(sum(await(api.fetchDaily(from, to))), 180.0);
        const QString fingerprint = await(api.fetchMeta()).fingerprint;

        const WholesaleExclusionRule rule =
            await(api.saveExclusionRule(std::nullopt, true, "opis", "contains", "NAJAM", "Najam", 100));
        QVERIFY(rule.id > 0 && rule.active);
        // Rules act at the next import only.
        QCOMPARE(sum(await(daily.listWholesaleDaily(from, to))), 180.0);

        // The same export taken again (another file: the very bytes again
        // are already imported) replaces its documents.
        const QString again(64, u'f');
        r = await(api.uploadWholesaleBatched(again, "vp.csv", {}, testFile()));
        // The rental line is dropped on the way in: 100 + 30 = 130 remain of the 180.
        QCOMPARE(r.inserted, 2);
        QCOMPARE(r.lineCount, 2);
        QCOMPARE(sum(await(daily.listWholesaleDaily(from, to))), 130.0);
        QVERIFY(await(api.fetchMeta()).fingerprint != fingerprint);
        // The replaced import is gone: one import of this file, 130 € of documents.
        int same = 0;
        for (const SalesImport &i : await(api.fetchImports()))
            same += i.docSha256 == sha || i.docSha256 == again;
        QCOMPARE(same, 1);
        QCOMPARE(await(api.fetchStats(from, to)).totalRevenue, 130.0);
        const auto docs = await(api.fetchDocs(from, to, "", 1, "date", "asc"));
        QCOMPARE(docs.total, 2);
        // Sorted by date, the first document is 901 of 3 February, which has kept one of its two
        // lines.
        QCOMPARE(docs.items[0].lineCount, 1);

        // Off again, deleted, and the import gone: the days go with it.
        await(api.saveExclusionRule(rule.id, false, "opis", "contains", "NAJAM", "Najam", 100));
        await(api.deleteExclusionRule(rule.id));
        QCOMPARE(await(api.fetchExclusionRules()).size(), size_t(2));
        // Deleting a rule that is already gone has to fail, not pass in silence.
        QVERIFY(!failureOf(api.deleteExclusionRule(rule.id)).isEmpty());
        // This relies on the latest upload standing first, although its period is the oldest. If
        // another import were deleted, the 130 would remain and the last check would fail.
        await(api.deleteImport(await(api.fetchImports()).front().id));
        QCOMPARE(sum(await(daily.listWholesaleDaily(from, to))), 0.0);
    }
};

// The main made here starts a core application without a GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TstServerWholesale)
#include "tst_server_wholesale.moc"
