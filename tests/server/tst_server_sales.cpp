// The stand-in server's retail-sales endpoints as the sales API uses them:
// the seeded year, an upload and its replacement, deletion, the fingerprint,
// safe sorting and searching, and the report schedule.
#include "core/sales/sales_api.h"
#include "support/demo_server.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QDate>
#include <QTest>
#include <QTimeZone>

// Runs the sales API client against a demo server started for this test, over one logged-in client
// that the slots share. Qt Test calls the slots in the order they are declared, and what one slot
// uploads stays on the server for the next. The fixtures therefore sit in separate past months of
// 2017, 2018 and 2019, outside the rolling year that the seeded-data checks read. Slots that
// compare totals take a baseline first instead of expecting a fixed count.
class TstServerSales : public QObject
{
    Q_OBJECT
    DemoServer m_server;
    TestEnv m_env;
    // Created in initTestCase once the server has a base address, and released before the server
    // stops.
    std::unique_ptr<ApiClient> m_client;

    // ISO text for today plus the offset in days, so day(-365) to day(0) is a window that moves
    // with the date of the run.
    static QString day(int offset) { return QDate::currentDate().addDays(offset).toString(Qt::ISODate); }

private slots:
    // Qt Test runs this before the other slots, and a failure here keeps them from running. The
    // server must be up first, because the client is built from its base address.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_client = m_env.client(m_server.base(), QStringLiteral("srv-token"));
        await(m_client->postJson(QStringLiteral("/auth/login.php"),
                                 Json{{"username", "manager"}, {"password", "demo-pass"}}));
    }
    // The client goes first, so it never outlives the server it talks to.
    void cleanupTestCase()
    {
        m_client.reset();
        m_server.stop();
    }

    // Seeded amounts are checked by lower bounds rather than exact values, except where one answer
    // can be compared with another.
    void seededYear()
    {
        SalesApi api(*m_client);
        const SalesMeta meta = await(api.fetchMeta());
        QVERIFY(!meta.fingerprint.isEmpty());
        QVERIFY2(meta.totalLines > 8000, qPrintable(QString::number(meta.totalLines)));
        const auto imports = await(api.fetchImports());
        QVERIFY(imports.size() >= 12);
        QVERIFY(imports.front().id > imports.back().id); // newest first
        QVERIFY(imports.front().lineCount > 0 && imports.front().periodFrom);

        const SalesStats stats = await(api.fetchStats(day(-365), day(0)));
        QVERIFY(stats.totalRevenue > 0 && stats.uniqueProducts > 200 && stats.dayCount > 250);
        const auto daily = await(api.fetchDaily(day(-30), day(0)));
        QVERIFY(daily.size() >= 20);
        QVERIFY(daily.front().date < daily.back().date);

        // No count is passed, so the ten rows are what the call gives by default.
        const auto top = await(api.fetchTop(day(-365), day(0), QStringLiteral("revenue")));
        QCOMPARE(top.size(), size_t(10));
        // Starts at 1 so that each row is compared with the one before it; equal values are
        // allowed.
        for (size_t i = 1; i < top.size(); ++i)
            QVERIFY(top[i - 1].value >= top[i].value);
        // Same article, same window: the article's own revenue must agree with the value it was
        // ranked by, which ties the two endpoints together.
        const ProductStats ps = await(api.fetchProductStats(top[0].sku, day(-365), day(0)));
        QCOMPARE(ps.revenue, top[0].value);
        QVERIFY(!await(api.fetchProductDaily(top[0].sku, day(-365), day(0))).empty());
        const PagedSales lines =
            await(api.fetchProductLines(top[0].sku, day(-365), day(0), 1, QStringLiteral("quantity"), "asc"));
        // The page size is not passed here either. Requiring a total above 20 shows that the full
        // page was cut from a longer list.
        QCOMPARE(lines.pageSize, 20);
        QVERIFY(lines.total > 20 && lines.items.size() == 20);
        for (const SaleRecord &r : lines.items)
            QCOMPARE(r.sku, top[0].sku);
        QVERIFY(lines.items.front().quantity <= lines.items.back().quantity);
    }

    void searchAndSortAreSafe()
    {
        SalesApi api(*m_client);
        // The search text has a non-ASCII letter, so it also has to survive the encoding of the
        // request. The found.total check keeps the loop below from passing on an empty page.
        const PagedSales found = await(api.fetchList(day(-365), day(0), QStringLiteral("šuko"), 1, 10, "date", "desc"));
        QVERIFY(found.total > 0);
        for (const SaleRecord &r : found.items)
            QVERIFY(r.productName.contains(QStringLiteral("šuko")));
        // "%" is a character to find, not a wildcard.
        QCOMPARE(await(api.fetchList(day(-365), day(0), "%", 1, 10, "date", "desc")).total, 0);
        // An unknown or hostile sort key sorts by date and changes nothing else.
        const PagedSales hostile = await(api.fetchList(day(-365), day(0), "", 1, 5,
                                                       "date; DROP TABLE sales_lines", "desc"));
        QCOMPARE(hostile.items.size(), size_t(5));
        // ISO dates order the same way as text and as days, so comparing first with last is enough
        // to see the descending direction.
        QVERIFY(hostile.items[0].date >= hostile.items[4].date);
        QVERIFY(await(api.fetchMeta()).totalLines > 8000);
    }

    // An article whose lines carry a purchase price only in some imports:
    // cost and earnings are counted over the lines with a cost, beside the
    // revenue of those same lines, and the lines without one are counted.
    void articleCostCountsOnlyTheLinesThatCarryOne()
    {
        // This import is not deleted afterwards; its lines stay on the server for the later slots.
        SalesApi api(*m_client);
        std::vector<SaleRecord> rows(10);
        for (int i = 0; i < 10; ++i) {
            rows[i].date = QStringLiteral("2018-05-07");
            rows[i].docNo = 1 + i;
            rows[i].sku = QStringLiteral("DIO-NAB");
            rows[i].productName = QStringLiteral("Artikl");
            rows[i].quantity = 1;
            rows[i].revenue = 10;
            // Rows 0 to 3 get a cost and a profit, rows 4 to 9 get neither. The profit of 2 is
            // deliberately not revenue minus cost (10 - 6 = 4), so a profit worked out by
            // subtraction would not pass.
            if (i < 4) {
                rows[i].costTotal = 6;
                rows[i].profitAmount = 2;
            }
        }
        await(api.uploadSalesBatched(QStringLiteral("cd").repeated(32), "dio.csv", {}, rows));
        const ProductStats ps = await(api.fetchProductStats(QStringLiteral("DIO-NAB"), "2018-05-01", "2018-05-31"));
        // All ten lines count for revenue: 10 x 10 = 100. Only the four costed ones count for the
        // rest: revenue 4 x 10 = 40, cost 4 x 6 = 24, profit 4 x 2 = 8, which leaves 6 lines
        // without a cost.
        QCOMPARE(ps.revenue, 100.0);
        QCOMPARE(ps.costedRevenue, 40.0);
        QCOMPARE(ps.cost, 24.0);
        QCOMPARE(ps.profit, 8.0);
        QCOMPARE(ps.lines, qint64(10));
        QCOMPARE(ps.linesWithoutCost, qint64(6));
    }

    // Pages sorted by date walk the period's seen lines by date and then by
    // the order they were stored, either way, with or without a search; a
    // line another file replaced and an unfinished import's lines are not
    // among them.
    void pagesByDateKeepTheStoredOrder()
    {
        SalesApi api(*m_client);
        // Lines of (day of June 2017, document), one each.
        const auto lines = [](QList<std::pair<int, int>> dayAndDoc) {
            std::vector<SaleRecord> rows;
            for (const auto &[day, doc] : dayAndDoc) {
                SaleRecord r;
                // Pads the day to two digits, so day 3 becomes 2017-06-03.
                r.date = QStringLiteral("2017-06-%1").arg(day, 2, 10, QLatin1Char('0'));
                r.docNo = doc;
                r.sku = QStringLiteral("PG-%1").arg(doc);
                // Odd documents get the red name and even ones the blue, so a search for one word
                // selects by parity.
                r.productName = doc % 2 ? QStringLiteral("Crvena žarulja") : QStringLiteral("Plava cijev");
                r.quantity = 1;
                r.revenue = 2;
                rows.push_back(r);
            }
            return rows;
        };
        await(api.uploadSalesBatched(
            QStringLiteral("e1").repeated(32), "stranice1.csv", {},
            lines({{3, 1}, {1, 2}, {2, 3}, {1, 4}, {3, 5}, {2, 6}, {1, 7}, {3, 8}, {2, 9}})));
        // Its document 1 of the 3rd replaces the first file's.
        await(api.uploadSalesBatched(QStringLiteral("e2").repeated(32), "stranice2.csv", {},
                                     lines({{2, 20}, {1, 21}, {3, 1}})));
        // Started and given one chunk but never finished, so documents 40 and 41 must stay out of
        // every page and total below.
        const qint64 unfinished = await(api.startImport(QStringLiteral("e3").repeated(32), "stranice3.csv"));
        QCOMPARE(await(api.uploadSalesChunk("stranice3.csv", unfinished, 0, lines({{2, 40}, {2, 41}}))), 2);

        // By day, then as stored (the first file's lines before the second's).
        const QList<int> ascending{2, 4, 7, 21, 3, 6, 9, 20, 5, 8, 1};
        // An exact reversal, so lines of the same day also come back last stored first: 1, 8, 5
        // for the 3rd, then 20, 9, 6, 3 for the 2nd.
        QList<int> descending(ascending.rbegin(), ascending.rend());
        // Collects document numbers page by page until an empty page, with 20 pages as the upper
        // limit. The total is taken from the last page read, so the empty page past the end must
        // still report it.
        const auto walk = [&](const QString &q, const QString &dir, qint64 pageSize) {
            QList<int> docs;
            qint64 total = -1;
            for (qint64 page = 1; page <= 20; ++page) {
                const PagedSales p = await(api.fetchList("2017-06-01", "2017-06-30", q, page, pageSize, "date", dir));
                total = p.total;
                for (const SaleRecord &r : p.items)
                    docs << int(r.docNo);
                if (p.items.empty())
                    break;
            }
            return std::make_pair(docs, total);
        };
        // Eleven lines are 9 + 3 less the one replaced. In pages of 5 the cuts fall inside a day
        // (3 | 6 and 8 | 1), so an unstable order among equal dates would repeat or lose a
        // document.
        QCOMPARE(walk("", "asc", 5), std::make_pair(ascending, qint64(11)));
        QCOMPARE(walk("", "desc", 5), std::make_pair(descending, qint64(11)));
        QCOMPARE(walk("", "desc", 500).first, descending);
        QList<int> red;
        for (int doc : descending)
            if (doc % 2)
                red << doc;
        // The odd documents in descending order are 1, 5, 9, 3, 21, 7: one page of four, one of
        // two. The lower-case query must match the capitalised name.
        QCOMPARE(walk(QStringLiteral("crvena"), "desc", 4), std::make_pair(red, qint64(red.size())));
        // Each line has quantity 1, so this sum counts lines and shows that the statistics leave
        // out the same ones as the pages.
        QCOMPARE(await(api.fetchStats("2017-06-01", "2017-06-30")).totalQuantity, 11.0);
        await(api.discardImport(unfinished));
    }

    void uploadReplaceAndDelete()
    {
        SalesApi api(*m_client);
        // Baseline for the totals below, since the seed and earlier slots have already stored
        // lines.
        const SalesMeta before = await(api.fetchMeta());
        std::vector<SaleRecord> rows(2500);
        for (int i = 0; i < 2500; ++i) {
            rows[i].date = i < 1000 ? QStringLiteral("2019-03-04") : QStringLiteral("2019-03-09");
            // Three consecutive rows share a document, and the article number cycles through
            // seven, so no document repeats an article.
            rows[i].docNo = 1 + i / 3;
            rows[i].sku = QStringLiteral("TEST-%1").arg(i % 7);
            rows[i].productName = QStringLiteral("Žica đ ć");
            rows[i].quantity = 2;
            rows[i].revenue = 1.5;
        }
        const QString sha = QStringLiteral("ab").repeated(32);
        QList<double> progress;
        const UploadSalesResult r =
            await(api.uploadSalesBatched(sha, "test.csv", [&](double f) { progress << f; }, rows));
        QCOMPARE(r.inserted, 2500);
        QCOMPARE(r.periodFrom, QStringLiteral("2019-03-04"));
        QCOMPARE(r.periodTo, QStringLiteral("2019-03-09"));
        QCOMPARE(r.lineCount, 2500);
        // 0.8 is 2000 of the 2500 rows and 1.0 is all of them, so the list depends on the row
        // count and the batch size. The extra parentheses keep the comma inside the braces from
        // splitting the macro's arguments.
        QCOMPARE(progress, (QList<double>{0.8, 1.0}));
        const SalesMeta afterOne = await(api.fetchMeta());
        QVERIFY(afterOne.fingerprint != before.fingerprint);
        QCOMPARE(afterOne.totalLines, before.totalLines + 2500);
        const SalesStats stats = await(api.fetchStats("2019-03-01", "2019-03-31"));
        // 2500 rows x 2 = 5000 pieces and 2500 x 1.5 = 3750 in revenue, over two dates and seven
        // articles.
        QCOMPARE(stats.totalQuantity, 5000.0);
        QCOMPARE(stats.totalRevenue, 3750.0);
        QCOMPARE(stats.dayCount, 2);
        QCOMPARE(stats.uniqueProducts, 7);

        // The same file again is already imported: nothing is stored twice.
        QCOMPARE(apiFailureOf(api.uploadSalesBatched(sha, "test.csv", {}, rows)).statusCode(), std::optional<int>(403));
        const SalesMeta afterTwo = await(api.fetchMeta());
        QCOMPARE(afterTwo.fingerprint, afterOne.fingerprint);
        QCOMPARE(afterTwo.totalLines, afterOne.totalLines);
        QCOMPARE(await(api.fetchStats("2019-03-01", "2019-03-31")).totalQuantity, 5000.0);
        const auto imports = await(api.fetchImports());
        QCOMPARE(imports.front().docName, QStringLiteral("test.csv"));
        QCOMPARE(imports.front().lineCount, 2500);
        // One entry only: the refused upload must not leave a second import in the list.
        QCOMPARE(std::count_if(imports.begin(), imports.end(), [](const SalesImport &i) {
                     return i.docName == QStringLiteral("test.csv");
                 }),
                 1);

        // Newest first makes front() the import uploaded above; its id is used again below, once
        // it no longer exists.
        await(api.deleteImport(imports.front().id));
        const SalesMeta afterDelete = await(api.fetchMeta());
        QVERIFY(afterDelete.fingerprint != afterTwo.fingerprint);
        QCOMPARE(afterDelete.totalLines, before.totalLines);
        QCOMPARE(await(api.fetchStats("2019-03-01", "2019-03-31")).totalQuantity, 0.0);
        QCOMPARE(apiFailureOf(api.deleteImport(imports.front().id)).statusCode(), std::optional<int>(404));
        // A chunk for an import that does not exist is refused, not counted.
        QCOMPARE(apiFailureOf(api.uploadSalesChunk("x.csv", imports.front().id, 0, rows)).statusCode(), std::optional<int>(404));
        QCOMPARE(apiFailureOf(api.startImport("not-a-digest", "x.csv")).statusCode(), std::optional<int>(400));
    }

    void reportSchedule()
    {
        SalesApi api(*m_client);
        // Read before anything is changed, because the updates below overwrite the stored schedule
        // and do not restore it.
        const DailySalesSchedule s = await(api.fetchDailySalesSchedule());
        QCOMPARE(s.id, 1);
        QCOMPARE(s.times, QStringList{"19:00"});
        // The server keeps the next send time: the next 19:00 in Zagreb, in UTC.
        const auto isNextZagrebClock = [](const std::optional<QString> &text, QList<int> weekdays, QTime clock) {
            if (!text)
                return false;
            // Keeps the date and time to the second and marks it as UTC: "2024-07-01 17:00:00"
            // becomes "2024-07-01T17:00:00Z", which is 19:00 in Zagreb in summer.
            const QDateTime utc = QDateTime::fromString(text->left(19).replace(u' ', u'T') + u'Z', Qt::ISODate);
            const QDateTime zagreb = utc.toTimeZone(QTimeZone("Europe/Zagreb"));
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // The clock is compared in Zagreb time, so the check holds in summer and winter alike.
            // Qt numbers weekdays from Monday = 1 to Sunday = 7.
            return utc > now && utc <= now.addDays(7) && zagreb.time() == clock &&
                   weekdays.contains(zagreb.date().dayOfWeek());
        };
        QVERIFY2(isNextZagrebClock(s.nextRunAtUtc, {1, 2, 3, 4, 5, 6, 7}, QTime(19, 0)),
                 qPrintable(s.nextRunAtUtc.value_or(QStringLiteral("none"))));
        // The mask 31 sets the five lowest bits, and the check below accepts Monday to Friday for
        // it. The schedule is also made inactive, yet a next send time is still expected.
        const DailySalesSchedule changed = s.copyWith(QStringLiteral("Večernji"), false, 31, 5, QStringLiteral("yesterday"),
                                                      QStringList{"07:30", "19:00"}, QStringList{"a@b.hr"});
        const DailySalesSchedule stored = await(api.updateDailySalesSchedule(changed));
        QCOMPARE(stored.name, QStringLiteral("Večernji"));
        QCOMPARE(stored.isActive, false);
        QCOMPARE(stored.daysMask, 31);
        QCOMPARE(stored.graceMinutes, 5);
        QCOMPARE(stored.sendFor, QStringLiteral("yesterday"));
        QCOMPARE(stored.times, (QStringList{"07:30", "19:00"}));
        QCOMPARE(stored.recipients, QStringList{"a@b.hr"});
        // Which of the two times comes next depends on when the test runs: 19:00 at midday on a
        // Tuesday, 07:30 late that evening.
        QVERIFY2(isNextZagrebClock(stored.nextRunAtUtc, {1, 2, 3, 4, 5}, QTime(7, 30)) ||
                     isNextZagrebClock(stored.nextRunAtUtc, {1, 2, 3, 4, 5}, QTime(19, 0)),
                 qPrintable(stored.nextRunAtUtc.value_or(QStringLiteral("none"))));
        // A fresh read must equal the update's reply, so the reply shows what was stored.
        QCOMPARE(await(api.fetchDailySalesSchedule()), stored);
        QVERIFY(!await(api.updateDailySalesSchedule(stored.copyWith({}, {}, 0))).nextRunAtUtc); // no day: no run
        // Built from the accepted schedule with a new time list, so the hour 25 is what earns the
        // 400.
        const DailySalesSchedule badTime = changed.copyWith({}, {}, {}, {}, {}, QStringList{"25:00"});
        QCOMPARE(apiFailureOf(api.updateDailySalesSchedule(badTime)).statusCode(), std::optional<int>(400));
    }
};

// Runs the slots under a QCoreApplication, which gives an event loop without a display. The moc
// output is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstServerSales)
#include "tst_server_sales.moc"
