// The report of the reports tab: sources, employee filter, best day, averages,
// trends and comparison segments, computed from a small fixed data set.
#include "features/daily_sales/vm/period_stats_calculator.h"

#include <QCoreApplication>
#include <QTest>
#include <ctime>

namespace {
// Each sales pair holds the mp amount first and the vp amount second: Monday's three pairs add up
// to mp 100 + 50 + 20 = 170 and vp 10 + 5 + 2 = 17. Both numbers of the visitors pair count
// towards the visitor total.
DailySalesRecord rec(const char *date, SalesPair r, SalesPair m, SalesPair w, Visitors v = {})
{
    DailySalesRecord x;
    x.date = QString::fromLatin1(date);
    x.rosvika = r;
    x.melvira = m;
    x.web = w;
    x.visitors = v;
    return x;
}
QmrDay day(const char *date, double revenue, qint64 count)
{
    return {QString::fromLatin1(date), revenue, count};
}
// Keys are ISO date strings, so the map's text order is also date order. A date that occurs twice
// keeps only the last entry, because insert() replaces the value.
QMap<QString, QmrDay> byDate(const QList<QmrDay> &days)
{
    QMap<QString, QmrDay> m;
    for (const QmrDay &d : days)
        m.insert(d.date, d);
    return m;
}
// A fixed "now" keeps the expected values independent of the day the tests run. It puts the
// current week at Monday 10 March and makes 13 March a future day.
const QDateTime kWednesday(QDate(2025, 3, 12), QTime(12, 0));

// Mon 10 March: every seller sold; Tue 11: a record of zeros (only visitors);
// Wed 12: only the web shop. The system totals cover all three days.
struct Fixture
{
    // Tuesday's record exists but holds no sales, which is the case where the combined source has
    // to fall back to the system total. Visitors over the three days are 7 + 2 + 2 = 11. Changing
    // any number here shifts the expected values of nearly every test below.
    QList<DailySalesRecord> records{
        rec("2025-03-10", {100, 10}, {50, 5}, {20, 2}, {3, 4}),
        rec("2025-03-11", {}, {}, {}, {1, 1}),
        rec("2025-03-12", {}, {}, {30, 0}, {0, 2}),
        rec("2025-03-xx", {999, 0}, {}, {}),   // unreadable date
        rec("2025-02-28", {999, 0}, {}, {}),   // before the week
    };
    // 13 March lies after kWednesday. Its 1000 is large enough to show at once if the calculator
    // stopped cutting the period at today: the week must give 500 + 120 + 80 = 700.
    QMap<QString, QmrDay> qmr = byDate({day("2025-03-10", 500, 10), day("2025-03-11", 120, 4),
                                        day("2025-03-12", 80, 3), day("2025-03-13", 1000, 1)});
    // Wholesale is reported as vp next to the system revenue as mp. This one entry lifts Tuesday
    // to 120 + 30 = 150 and the transactions from 17 to 18.
    QMap<QString, QmrDay> wholesale = byDate({day("2025-03-11", 30, 1)});

    // The defaults describe the week of kWednesday, so a test names only what it varies. The
    // collections are public and are read at the call, so a test may change them first and compute
    // again.
    PeriodStats compute(EmployeeFilter f, DataSource s, ReportPeriod p = ReportPeriod::week,
                        const QDateTime &now = kWednesday, const QString &month = QStringLiteral("2025-03"),
                        int year = 2025) const
    {
        return PeriodStatsCalculator(records, qmr, wholesale, f, s).compute(p, month, year, now);
    }
};
} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which supply the rows
// for the slot of the same name. The one object serves all tests, so each builds its own Fixture
// instead of keeping state in members. Q_OBJECT in a .cpp file is why the .moc include at the end
// is needed.
class TstPeriodStats : public QObject
{
    Q_OBJECT
private slots:
    void sourcesAndFilters_data()
    {
        // Rows must stream their values in this column order and with these exact types, hence
        // qint64(11) and 200.0 instead of plain ints further down. Plain string literals are
        // accepted for QString columns.
        QTest::addColumn<DataSource>("source");
        QTest::addColumn<EmployeeFilter>("filter");
        QTest::addColumn<double>("mp");
        QTest::addColumn<double>("vp");
        QTest::addColumn<double>("total");
        QTest::addColumn<qint64>("visitors");
        QTest::addColumn<double>("systemRevenue");
        QTest::addColumn<qint64>("transactions");
        QTest::addColumn<double>("average");
        QTest::addColumn<QString>("bestDate");
        QTest::addColumn<double>("bestAmount");
        QTest::addColumn<QStringList>("dayTotals"); // "date=total" per row

        using S = DataSource;
        using F = EmployeeFilter;
        auto rows = [](std::initializer_list<const char *> l) {
            QStringList out;
            for (const char *s : l)
                out << QString::fromLatin1(s);
            return out;
        };
        // The average divides by days with sales, not by calendar days: Monday 187 and Wednesday
        // 30 give 217 / 2 = 108.5. Tuesday stays in the day list with 0.
        QTest::newRow("manual, all") << S::manual << F::all << 200.0 << 17.0 << 217.0 << qint64(11) << 0.0 << qint64(0)
                                     << 108.5 << "2025-03-10" << 187.0
                                     << rows({"2025-03-10=187", "2025-03-11=0", "2025-03-12=30"});
        // The filter narrows the sales but not the visitors, which stay at 11. Only Monday has
        // sales for this seller, so the average equals that day's 110.
        QTest::newRow("manual, rosvika") << S::manual << F::rosvika << 100.0 << 10.0 << 110.0 << qint64(11) << 0.0
                                         << qint64(0) << 110.0 << "2025-03-10" << 110.0
                                         << rows({"2025-03-10=110", "2025-03-11=0", "2025-03-12=0"});
        QTest::newRow("manual, melvira") << S::manual << F::melvira << 50.0 << 5.0 << 55.0 << qint64(11) << 0.0
                                         << qint64(0) << 55.0 << "2025-03-10" << 55.0
                                         << rows({"2025-03-10=55", "2025-03-11=0", "2025-03-12=0"});
        // Here the best day moves to Wednesday, since web sold 30 then against 20 + 2 = 22 on
        // Monday.
        QTest::newRow("manual, web") << S::manual << F::web << 50.0 << 2.0 << 52.0 << qint64(11) << 0.0 << qint64(0)
                                     << 26.0 << "2025-03-12" << 30.0
                                     << rows({"2025-03-10=22", "2025-03-11=0", "2025-03-12=30"});
        // System figures carry no seller, so all four filters must give the same result: 700 + 30
        // = 730 over three active days, and no visitors.
        for (F f : {F::all, F::rosvika, F::melvira, F::web}) {
            QTest::addRow("qmr, filter %d", int(f))
                << S::qmr << f << 700.0 << 30.0 << 730.0 << qint64(0) << 730.0 << qint64(18) << 730.0 / 3
                << "2025-03-10" << 500.0 << rows({"2025-03-10=500", "2025-03-11=150", "2025-03-12=80"});
        }
        // The source is chosen day by day: manual 187 on Monday, system 150 on Tuesday, where the
        // record is zero, and manual 30 on Wednesday, together 367. systemRevenue still reports
        // the full 730, whichever source each day used.
        QTest::newRow("combined, all") << S::combined << F::all << 320.0 << 47.0 << 367.0 << qint64(11) << 730.0
                                       << qint64(18) << 367.0 / 3 << "2025-03-10" << 187.0
                                       << rows({"2025-03-10=187", "2025-03-11=150", "2025-03-12=30"});
        // The fallback looks at the filtered amount. This seller has nothing on Wednesday, so the
        // system's 80 is used although web sold 30 that day: 110 + 150 + 80 = 340. Tuesday's 150
        // then becomes the best day.
        QTest::newRow("combined, rosvika") << S::combined << F::rosvika << 300.0 << 40.0 << 340.0 << qint64(11)
                                           << 730.0 << qint64(18) << 340.0 / 3 << "2025-03-11" << 150.0
                                           << rows({"2025-03-10=110", "2025-03-11=150", "2025-03-12=80"});
        QTest::newRow("combined, melvira") << S::combined << F::melvira << 250.0 << 35.0 << 285.0 << qint64(11)
                                           << 730.0 << qint64(18) << 95.0 << "2025-03-11" << 150.0
                                           << rows({"2025-03-10=55", "2025-03-11=150", "2025-03-12=80"});
        // Wednesday keeps its manual 30 because the filtered seller did sell, so the total is 22 +
        // 150 + 30 = 202.
        QTest::newRow("combined, web") << S::combined << F::web << 170.0 << 32.0 << 202.0 << qint64(11) << 730.0
                                       << qint64(18) << 202.0 / 3 << "2025-03-11" << 150.0
                                       << rows({"2025-03-10=22", "2025-03-11=150", "2025-03-12=30"});
    }
    void sourcesAndFilters()
    {
        // QFETCH looks a column up by the variable's name, so these names and types must match the
        // addColumn calls.
        QFETCH(DataSource, source);
        QFETCH(EmployeeFilter, filter);
        QFETCH(double, mp);
        QFETCH(double, vp);
        QFETCH(double, total);
        QFETCH(qint64, visitors);
        QFETCH(double, systemRevenue);
        QFETCH(qint64, transactions);
        QFETCH(double, average);
        QFETCH(QString, bestDate);
        QFETCH(double, bestAmount);
        QFETCH(QStringList, dayTotals);

        const PeriodStats s = Fixture().compute(filter, source);
        QCOMPARE(s.fromLabel, QStringLiteral("10.03.2025"));
        QCOMPARE(s.toLabel, QStringLiteral("12.03.2025"));
        QCOMPARE(s.mp, mp);
        QCOMPARE(s.vp, vp);
        QCOMPARE(s.total, total);
        QCOMPARE(s.visitors, visitors);
        QCOMPARE(s.systemRevenue, systemRevenue);
        QCOMPARE(s.transactions, transactions);
        // QCOMPARE allows a tiny relative difference between doubles, which lets expected values
        // such as 730.0 / 3 match a computed quotient.
        QCOMPARE(s.averagePerActiveDay, average);
        QVERIFY(s.bestDay.has_value());
        QCOMPARE(s.bestDay->date, bestDate);
        QCOMPARE(s.bestDay->amount, bestAmount);
        QStringList got;
        // Joining date and amount checks the number of rows, their order and their totals in one
        // comparison. QString::number prints 187.0 as "187", but keeps only six significant
        // digits, so larger or finer amounts would come out rounded.
        for (const DailyUi &d : s.daily)
            got << d.date + QLatin1Char('=') + QString::number(d.total);
        QCOMPARE(got, dayTotals);

        // Employee totals ignore the filter; the system source has no manual rows.
        if (source == DataSource::qmr) {
            QCOMPARE(s.employeeTotals.rosvika + s.employeeTotals.melvira + s.employeeTotals.web, 0.0);
            for (const DailyUi &d : s.daily)
                QCOMPARE(d.visitors, qint64(0));
        } else {
            QCOMPARE(s.employeeTotals.rosvika, 110.0);
            QCOMPARE(s.employeeTotals.melvira, 55.0);
            QCOMPARE(s.employeeTotals.web, 52.0);
            // The daily rows also keep the seller's own total under every filter: 110 is expected
            // even when the row filters by melvira.
            QCOMPARE(s.daily.first().rosvikaTotal, 110.0);
        }
    }

    void manualTotalBeatsSystemInCombined()
    {
        Fixture f;
        // Both sources have an amount for the same day. The result must be 50, neither the larger
        // 120 nor the sum 170.
        f.records = {rec("2025-03-10", {50, 0}, {}, {})};
        f.qmr = byDate({day("2025-03-10", 120, 1)});
        f.wholesale.clear();
        const PeriodStats s = f.compute(EmployeeFilter::all, DataSource::combined);
        QCOMPARE(s.daily.size(), 1);
        QCOMPARE(s.daily.first().mp, 50.0);
        QCOMPARE(s.total, 50.0);
        QCOMPARE(s.systemRevenue, 120.0);
    }

    void bestDayAndAverageEdges()
    {
        Fixture f;
        f.qmr.clear();
        f.wholesale.clear();
        // The later date comes first in the list, so a tie settled by input order would pick the
        // wrong day. The average is 80 / 2 = 40.
        f.records = {rec("2025-03-11", {40, 0}, {}, {}), rec("2025-03-10", {40, 0}, {}, {}),
                     rec("2025-03-12", {}, {}, {})};
        PeriodStats s = f.compute(EmployeeFilter::all, DataSource::manual);
        QCOMPARE(s.bestDay->date, QStringLiteral("2025-03-10")); // equal totals: the earlier wins
        QCOMPARE(s.averagePerActiveDay, 40.0);                   // the empty day is not active

        // Visitors alone do not make a day active. With no active day there is no best day, and
        // the average is 0 instead of a division by zero, while the 5 + 5 visitors still count.
        f.records = {rec("2025-03-10", {}, {}, {}, {5, 5})};
        s = f.compute(EmployeeFilter::all, DataSource::manual);
        QVERIFY(!s.bestDay);
        QCOMPARE(s.averagePerActiveDay, 0.0);
        QCOMPARE(s.visitors, qint64(10));
    }

    void trends()
    {
        Fixture f;
        // These records are appended after the March ones, so the list is not in date order. The
        // first falls into the previous month's window, the second into the previous year's.
        f.records << rec("2025-02-05", {100, 0}, {}, {}, {5, 0}) << rec("2024-02-01", {50, 0}, {}, {});
        // The requested period is the week, yet the trends use their own windows: month to date
        // and year to date, each ending at "now" and set against the same stretch one month or one
        // year earlier.
        const PeriodStats s = f.compute(EmployeeFilter::all, DataSource::combined);
        const QString mom = QStringLiteral("01.03.2025 – 12.03.2025 vs 01.02.2025 – 12.02.2025");
        const QString yoy = QStringLiteral("01.01.2025 – 12.03.2025 vs 01.01.2024 – 12.03.2024");
        QCOMPARE(s.totalTrend.momLabel, mom);
        QCOMPARE(s.totalTrend.yoyLabel, yoy);
        // Month to date 367 against 100; year to date 367 + 100 + 999 against 50.
        QCOMPARE(*s.totalTrend.momPct, 267.0);
        // (1466 - 50) / 50 = 28.32, thus 2832 percent. The 999 of 28 February counts here but not
        // in the monthly trend, whose February window ends on the 12th.
        QCOMPARE(*s.totalTrend.yoyPct, 2832.0);
        // mp is 320 against 100, a rise of 220 percent.
        QCOMPARE(*s.mpTrend.momPct, 220.0);
        QVERIFY(!s.vpTrend.momPct); // no wholesale amount in February
        QCOMPARE(*s.visitorsTrend.momPct, 120.0);
        // The 2024 record has no visitors. A base of zero yields no percentage at all, not 0 or
        // infinity.
        QVERIFY(!s.visitorsTrend.yoyPct);
    }

    void segments_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("lastCurrent");
        QTest::addColumn<QString>("lastPrevious");
        const QString m = QStringLiteral("2025-03");
        // A week is split into days up to today, each set against the day seven days earlier.
        QTest::newRow("week on Wednesday") << int(ReportPeriod::week) << m << 2025 << kWednesday
                                           << QStringList{"10.03.", "11.03.", "12.03."} << QStringLiteral("12.03.2025")
                                           << QStringLiteral("05.03.2025");
        // A month is split into blocks of seven days, the last one cut off at today. The previous
        // month is cut at the same day numbers.
        QTest::newRow("month on the 12th") << int(ReportPeriod::month) << m << 2025 << kWednesday
                                           << QStringList{"1-7. dan", "8-12. dan"}
                                           << QStringLiteral("08.03.2025 – 12.03.2025")
                                           << QStringLiteral("08.02.2025 – 12.02.2025");
        // "Now" lies in April, so March is complete and gets a fifth block. February 2025 has 28
        // days and nothing to set against days 29 to 31, hence the empty previous label.
        QTest::newRow("March against February")
            << int(ReportPeriod::customMonth) << m << 2025 << QDateTime(QDate(2025, 4, 10), QTime(9, 0))
            << QStringList{"1-7. dan", "8-14. dan", "15-21. dan", "22-28. dan", "29-31. dan"}
            << QStringLiteral("29.03.2025 – 31.03.2025") << QString();
        QTest::newRow("year on 12 March") << int(ReportPeriod::year) << m << 2025 << kWednesday
                                          << QStringList{"sij 2025", "velj 2025", "ožu 2025"}
                                          << QStringLiteral("01.03.2025 – 12.03.2025")
                                          << QStringLiteral("01.03.2024 – 12.03.2024");
        // The running month is left out: the segments are the three full months before March, and
        // each is compared with the month three months earlier, so February meets November.
        QTest::newRow("3 months") << int(ReportPeriod::threeMonths) << m << 2025 << kWednesday
                                  << QStringList{"pro 2024", "sij 2025", "velj 2025"}
                                  << QStringLiteral("01.02.2025 – 28.02.2025")
                                  << QStringLiteral("01.11.2024 – 30.11.2024");
        // On the 8th the second block holds one day. Its segment label still reads as a range,
        // while the date labels shrink to a single date.
        QTest::newRow("month, single last day") << int(ReportPeriod::month) << m << 2025
                                                << QDateTime(QDate(2025, 3, 8), QTime(9, 0))
                                                << QStringList{"1-7. dan", "8-8. dan"} << QStringLiteral("08.03.2025")
                                                << QStringLiteral("08.02.2025");
    }
    void segments()
    {
        QFETCH(int, period);
        QFETCH(QString, month);
        QFETCH(int, year);
        QFETCH(QDateTime, now);
        QFETCH(QStringList, labels);
        QFETCH(QString, lastCurrent);
        QFETCH(QString, lastPrevious);
        const PeriodStats s = Fixture().compute(EmployeeFilter::all, DataSource::combined, ReportPeriod(period), now,
                                                month, year);
        QVERIFY(s.comparison.has_value());
        QStringList got;
        for (const PeriodComparisonSegment &seg : s.comparison->segments)
            got << seg.label;
        QCOMPARE(got, labels);
        // The last segment is the one that today or a short month cuts off, so its date labels are
        // checked in full.
        QCOMPARE(s.comparison->segments.last().currentLabel, lastCurrent);
        QCOMPARE(s.comparison->segments.last().previousLabel, lastPrevious);
        // A segment without a counterpart must also carry zero figures, not those of some
        // neighbouring days.
        if (lastPrevious.isEmpty()) {
            QCOMPARE(s.comparison->segments.last().previousSales, 0.0);
            QCOMPARE(s.comparison->segments.last().previousVisitors, qint64(0));
        }
    }

    void weekComparisonValues()
    {
        Fixture f;
        // Monday of the previous week, the only day in that window with any data.
        f.records << rec("2025-03-03", {40, 0}, {}, {}, {2, 0});
        const PeriodStats s = f.compute(EmployeeFilter::all, DataSource::combined);
        const PeriodComparisonStats &c = *s.comparison;
        QCOMPARE(c.currentLabel, QStringLiteral("10.03.2025 – 12.03.2025"));
        QCOMPARE(c.previousLabel, QStringLiteral("03.03.2025 – 05.03.2025"));
        QCOMPARE(c.currentSales, 367.0);
        QCOMPARE(c.previousSales, 40.0);
        QCOMPARE(c.currentVisitors, qint64(11));
        QCOMPARE(c.previousVisitors, qint64(2));
        // (11 - 2) / 2 = 4.5, thus 450 percent.
        QCOMPARE(*c.visitorsChangePct, 450.0);
        QCOMPARE(c.segments.first().currentSales, 187.0);
        QCOMPARE(c.segments.first().previousSales, 40.0);
        QCOMPARE(c.segments.at(1).currentSales, 150.0); // the system total stands in for the zero record

        // The unchanged fixture has nothing from 3 to 5 March. The comparison still exists, but
        // without percentages, as the base is zero.
        Fixture empty;
        const PeriodStats s2 = empty.compute(EmployeeFilter::all, DataSource::combined);
        QVERIFY(!s2.comparison->salesChangePct);
        QVERIFY(!s2.comparison->visitorsChangePct);
    }

    void allHasNoComparisonButTrends()
    {
        Fixture f;
        const PeriodStats s = f.compute(EmployeeFilter::all, DataSource::combined, ReportPeriod::all);
        QVERIFY(!s.comparison);
        QCOMPARE(s.fromLabel, QStringLiteral("01.01.2020"));
        QCOMPARE(s.daily.size(), 4); // 28 February (record) and 10-12 March; 13 March is after today
        QVERIFY(!s.totalTrend.momLabel.isEmpty());
    }

    void availableFilters()
    {
        Fixture f;
        // "bad" has no year or month part and must add nothing to either list. The 2023 record has
        // no sales but still makes its month selectable.
        f.records << rec("2023-11-30", {}, {}, {}) << rec("bad", {}, {}, {});
        // Only wholesale knows 2024, which proves that this map is read too. The month is cut from
        // the text without checking that it is a real date, so "2024-x" is kept.
        f.wholesale = byDate({day("2024-x-01", 1, 1)});
        const AvailableFilters a = computeAvailableFilters(f.records, f.qmr, f.wholesale, 2025);
        // Newest first, and each month once, although March 2025 occurs in both the records and
        // the system totals.
        QCOMPARE(a.months, (QStringList{"2025-03", "2025-02", "2024-x", "2023-11"}));
        QCOMPARE(a.years, (QList<int>{2025, 2024, 2023}));
    }
};

int main(int argc, char **argv)
{
    // The zone is set before the application object and the tests, so local times do not depend on
    // the machine. tzset() makes the C library take over the changed variable.
    qputenv("TZ", "Europe/Zagreb");
    tzset();
    QCoreApplication app(argc, argv);
    TstPeriodStats t;
    // qExec returns the number of failed tests, so the process exits with 0 only when all pass.
    return QTest::qExec(&t, argc, argv);
}
#include "tst_period_stats.moc"
