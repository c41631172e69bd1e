// The stand-in server's stock endpoints as the stock overview uses them: the
// seeded figures, search, filters, sort and paging, the KPIs, and the
// re-computation job whose remaining count falls to zero.
#include "core/stock/stock_api.h"
#include "features/zaliha_i_narudzbe/utils/stock_palette.h"
#include "support/demo_server.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QHash>
#include <QSet>
#include <QTest>

class TstServerStock : public QObject
{
    Q_OBJECT
    DemoServer m_server;

    std::unique_ptr<ApiClient> signedIn(TestEnv &env)
    {
        // The bearer token alone does not open the stock endpoints: signInRequired sends the same
        // token without the login below and is answered 403.
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        await(client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", "manager"}, {"password", "demo-pass"}}));
        return client;
    }
    // Fetches one page and waits for it. The total it carries counts every matching row, not just
    // those on the page, so one call is enough to compare counts. With 200 rows a page the 3040
    // articles take 16 pages, the last holding 40.
    StockPage list(StockApi &api, StockListFilters f = {}, int page = 1, int size = 200, const QString &q = {},
                   const QString &sortBy = QStringLiteral("priority"), const QString &dir = QStringLiteral("asc"))
    {
        return await(api.fetchStockList(page, size, q, sortBy, dir, f));
    }

    // What a forced run may change about one article. A missing stock or suggestion is held as 0,
    // so an article without a stock figure compares as unchanged before and after.
    struct Figures
    {
        double stock;
        qint64 suggested;
    };
    // Reads the whole list into one map by SKU. It sorts by SKU because a run does not change that
    // key, unlike the priority. A repeated SKU overwrites its earlier entry, so a size of 3040
    // also shows that no row was repeated or skipped between pages.
    QHash<QString, Figures> allFigures(StockApi &api)
    {
        QHash<QString, Figures> out;
        for (int page = 1; page <= 16; ++page)
            for (const StockRow &r : list(api, {}, page, 200, {}, QStringLiteral("sku")).items)
                out.insert(r.sku, {r.wcStock.value_or(0), r.suggestedQty.value_or(0)});
        return out;
    }

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    void seededFiguresCoverEveryCase()
    {
        TestEnv env;
        auto client = signedIn(env);
        StockApi api(*client);
        const StockPage all = list(api);
        QCOMPARE(all.total, qint64(3040));
        QCOMPARE(all.pageSize, qint64(200));
        QCOMPARE(all.items.size(), 200);
        QSet<QString> classes, priorities;
        // Each flag turns true once a single row on any page shows its case, and stays true.
        bool negative = false, missing = false, noSupplier = false, noPrice = false;
        for (int page = 1; page <= 16; ++page)
            for (const StockRow &r : list(api, {}, page).items) {
                // A row without a class or priority adds an empty text to the set, which makes the
                // exact comparison below fail.
                classes << r.classAbc.value_or(QString());
                priorities << r.priority.value_or(QString());
                // A missing stock is a case apart from zero or negative stock, so the value is
                // read only after checking that there is one.
                negative |= r.wcStock && *r.wcStock < 0;
                missing |= !r.wcStock;
                noSupplier |= !r.supplierId && !r.supplierName;
                noPrice |= !r.lastNabavna && !r.lastMpc;
            }
        QCOMPARE(classes, (QSet<QString>{"A", "B", "C", "D", "E"}));
        QCOMPARE(priorities, (QSet<QString>{"CRITICAL", "HIGH", "MEDIUM", "LOW"}));
        QVERIFY(negative && missing && noSupplier && noPrice);
    }

    void searchFiltersSortAndPaging()
    {
        TestEnv env;
        auto client = signedIn(env);
        StockApi api(*client);
        // Search on SKU and on the name; a pattern character is no wildcard.
        const StockPage bySku = list(api, {}, 1, 25, QStringLiteral("0000"));
        QVERIFY(bySku.total >= 1);
        for (const StockRow &r : bySku.items)
            QVERIFY(r.sku.contains(QStringLiteral("0000")) || r.naziv.contains(QStringLiteral("0000")));
        QVERIFY(list(api, {}, 1, 25, QStringLiteral("Utičnica")).total > 0);
        // As an unescaped LIKE pattern this text would match all 3040 rows.
        QCOMPARE(list(api, {}, 1, 25, QStringLiteral("%")).total, qint64(0));

        StockListFilters a;
        // The filter is sent in lower case and the rows must still come back as "A". Both filters
        // are set together, so each row has to meet both.
        a.classAbc = QStringLiteral("a");
        a.onlySuggested = true;
        const StockPage classA = list(api, a);
        QVERIFY(classA.total > 0);
        for (const StockRow &r : classA.items) {
            QCOMPARE(r.classAbc, std::optional<QString>(QStringLiteral("A")));
            QVERIFY(r.suggestedQty.value_or(0) > 0);
        }
        StockListFilters out;
        out.onlyOutOfStock = true;
        // Missing and negative stock count as out of stock, the same as zero.
        for (const StockRow &r : list(api, out).items)
            QVERIFY(!r.wcStock || *r.wcStock <= 0);
        StockListFilters supplier;
        supplier.supplierId = 3;
        supplier.maxCoverDays = 5.0;
        for (const StockRow &r : list(api, supplier).items) {
            QCOMPARE(r.supplierId, std::optional<qint64>(3));
            QVERIFY(r.daysOfCover <= 5.0);
        }

        const StockPage bySkuDesc = list(api, {}, 1, 25, {}, QStringLiteral("sku"), QStringLiteral("desc"));
        // The comparison is strict because no two articles share a SKU.
        QVERIFY(bySkuDesc.items[0].sku > bySkuDesc.items[1].sku);
        // An unknown key or direction falls back to the fixed list, never into SQL.
        const StockPage odd = list(api, {}, 1, 25, {}, QStringLiteral("sku; DROP TABLE articles"), QStringLiteral("x"));
        QCOMPARE(odd.total, qint64(3040));
        QCOMPARE(list(api, {}, 2, 25).items.size(), 25);
        // 121 full pages of 25 hold 3025 rows, which leaves 15 for page 122. A page past the end
        // is answered with no rows rather than an error.
        QCOMPARE(list(api, {}, 122, 25).items.size(), 15);
        QVERIFY(list(api, {}, 500, 25).items.isEmpty());
    }

    // The KPIs and the list are asked for separately, so equal counts show that both apply the
    // same rule to suggested, reorder and out-of-stock articles.
    void kpisMatchTheList()
    {
        TestEnv env;
        auto client = signedIn(env);
        StockApi api(*client);
        const StockKpis k = await(api.fetchKpis());
        QCOMPARE(k.totalItems, qint64(3040));
        StockListFilters suggested;
        suggested.onlySuggested = true;
        QCOMPARE(k.suggestedLines, list(api, suggested).total);
        qint64 byClass = 0;
        // Every line to order belongs to exactly one class, so the counts by class must add up to
        // the total.
        for (const auto &[cls, n] : k.needByClass)
            byClass += n;
        QCOMPARE(byClass, k.needTotalLines);
        StockListFilters toOrder;
        toOrder.onlyReorder = true;
        QCOMPARE(k.needTotalLines, list(api, toOrder).total);
        StockListFilters out;
        out.onlyOutOfStock = true;
        QCOMPARE(k.outOfStockCount, list(api, out).total);
        QVERIFY(k.needTotalValue > 0);
        QVERIFY(!k.topSuppliers.isEmpty());
        // The check above ends the test on an empty list, so the first and last supplier exist
        // here. With a single supplier it is compared with itself.
        QVERIFY(k.topSuppliers[0].lines >= k.topSuppliers.last().lines);
    }

    // The priority filter takes the server's values, which the screens offer
    // under their Croatian names; sorted "desc" the most urgent come first.
    void prioritiesFilterAndSortByImportance()
    {
        TestEnv env;
        auto client = signedIn(env);
        StockApi api(*client);
        qint64 all = 0;
        for (const StockPalette::Priority &p : StockPalette::priorities()) {
            StockListFilters f;
            f.priority = p.value;
            const StockPage page = list(api, f);
            QVERIFY2(page.total > 0, qPrintable(p.value));
            for (const StockRow &r : page.items)
                QCOMPARE(r.priority, std::optional<QString>(p.value));
            // The totals add up to 3040 only if each article has exactly one of the offered
            // priorities. A value the server uses but the palette lacks would leave the sum short.
            all += page.total;
        }
        QCOMPARE(all, qint64(3040));
        QStringList order;
        for (const StockPalette::Priority &p : StockPalette::priorities())
            order << p.value;
        // The rank is the place in the palette, 0 for the most urgent and 3 for the least. A
        // priority the palette does not know ranks -1.
        const auto rank = [&order](const StockRow &r) { return order.indexOf(r.priority.value_or(QString())); };
        for (const QString &dir : {QStringLiteral("desc"), QStringLiteral("asc")}) {
            const StockPage first = list(api, {}, 1, 200, {}, QStringLiteral("priority"), dir);
            // Page 16 is the last one, so its last row closes the whole sorted list: rank 3 for
            // "desc", rank 0 for "asc".
            const StockPage last = list(api, {}, 16, 200, {}, QStringLiteral("priority"), dir);
            QCOMPARE(rank(first.items.first()), dir == u"desc" ? 0 : 3);
            QCOMPARE(rank(last.items.last()), dir == u"desc" ? 3 : 0);
            // Neighbours may share a rank but must not step back: for "desc" 0, 0, 1 passes and 0,
            // 1, 0 fails.
            for (int i = 1; i < first.items.size(); ++i)
                QVERIFY(dir == u"desc" ? rank(first.items[i - 1]) <= rank(first.items[i])
                                       : rank(first.items[i - 1]) >= rank(first.items[i]));
        }
    }

    // The stock screen shows what a run changed, so a run must change something:
    // the stand-in books some sales first.
    void forcedRunEndsOverSomeSeconds()
    {
        TestEnv env;
        auto client = signedIn(env);
        StockApi api(*client);
        // Taken before the run is forced, since forcing it is what books the sales.
        const QHash<QString, Figures> before = allFigures(api);
        QCOMPARE(before.size(), 3040);
        const RollupStatus idle = await(api.fetchRollupStatus(false));
        QVERIFY(!idle.running);
        QCOMPARE(idle.remainingDirty, qint64(0));
        const Json forced = await(api.forceSync());
        const qint64 queued = tesmor::json::wholeNumber(tesmor::json::at(forced, "queued"));
        QVERIFY2(queued > 1000, qPrintable(QString::number(queued)));
        const RollupStatus first = await(api.fetchRollupStatus(true));
        QVERIFY(first.running);
        QVERIFY(first.remainingDirty > 0);
        qint64 last = first.remainingDirty;
        // A job that stalls ends the loop after 30 seconds, and the comparison with 0 below then
        // fails instead of the test hanging.
        QDeadlineTimer limit(30000);
        while (last > 0 && !limit.hasExpired()) {
            QTest::qWait(500);
            const RollupStatus s = await(api.fetchRollupStatus(true));
            // The remaining count may stand still between two polls but must not rise.
            QVERIFY(s.remainingDirty <= last);
            last = s.remainingDirty;
        }
        QCOMPARE(last, qint64(0));
        QVERIFY(!await(api.fetchRollupStatus(true)).running);

        const QHash<QString, Figures> after = allFigures(api);
        QCOMPARE(after.size(), before.size());
        int sold = 0, resuggested = 0;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const Figures now = after.value(it.key());
            QVERIFY2(now.stock <= it->stock, qPrintable(it.key()));
            const double fell = it->stock - now.stock;
            // An article either keeps its stock or loses 1 to 3 pieces: 5 falling to 3 passes, 5
            // falling to 1 does not.
            QVERIFY2(fell == 0 || (fell >= 1 && fell <= 3), qPrintable(it.key()));
            // The comparison adds 1 for each article whose stock fell, and the next line does the
            // same for each changed suggestion.
            sold += fell > 0;
            resuggested += now.suggested != it->suggested;
        }
        QVERIFY2(sold > 100, qPrintable(QString::number(sold)));
        // Lower stock alone would only show the sales. A changed suggestion shows that the figures
        // were worked out again from them.
        QVERIFY2(resuggested > 0, qPrintable(QString::number(resuggested)));
    }

    // The sign-ins of the earlier tests do not carry over to this new client. The call is made
    // twice, once for the status code and once for the message.
    void signInRequired()
    {
        TestEnv env;
        auto client = env.client(m_server.base(), QStringLiteral("srv-token"));
        StockApi api(*client);
        QCOMPARE(apiFailureOf(api.fetchKpis()).statusCode(), std::optional<int>(403));
        QCOMPARE(failureOf(api.fetchKpis()), QStringLiteral("Niste prijavljeni"));
    }
};

// The event loop of a QCoreApplication is enough here, so the test needs no display.
QTEST_GUILESS_MAIN(TstServerStock)
#include "tst_server_stock.moc"
