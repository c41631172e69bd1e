// The report of period "all" over five years of daily records, QMR days and
// wholesale days, as the reports tab recomputes it on every filter change.
#include "features/daily_sales/vm/period_stats_calculator.h"
#include "utils/hr_format.h"

#include <benchmark/benchmark.h>

namespace {
struct Data
{
    QList<DailySalesRecord> records;
    QMap<QString, QmrDay> qmr;
    QMap<QString, QmrDay> wholesale;
    // A fixed moment instead of the clock, so every run computes over the same days.
    QDateTime now;
};

Data fiveYears()
{
    Data d;
    d.now = QDateTime(QDate(2025, 6, 15), QTime(12, 0));
    const QDate first = d.now.date().addYears(-5);
    int i = 0;
    // Both ends count: 2020-06-15 to 2025-06-15 is 1827 days.
    for (QDate day = first; day <= d.now.date(); day = day.addDays(1), ++i) {
        const QString key = tesmor::yyyyMmDd(day);
        // Sundays get no manual record but do get a QMR day, so the sources cover different dates:
        // 1566 records against 1827 QMR days.
        if (day.dayOfWeek() != 7) {
            DailySalesRecord r;
            r.date = key;
            // The remainders vary the amounts from day to day without random numbers, so the data
            // is identical in every run.
            r.rosvika = {800.0 + i % 97, 120.0 + i % 13};
            r.melvira = {650.0 + i % 89, 90.0 + i % 11};
            r.web = {210.0 + i % 31, 0.0};
            r.visitors = {40 + i % 9, 55 + i % 7};
            d.records.push_back(r);
        }
        d.qmr.insert(key, {key, 1700.0 + i % 101, 60 + i % 17});
        // Every third day counted from the first, Sundays included, which makes 609 wholesale
        // days.
        if (i % 3 == 0)
            d.wholesale.insert(key, {key, 400.0 + i % 53, 3});
    }
    return d;
}
} // namespace

static void BM_RecomputeAllFiveYears(benchmark::State &state)
{
    const Data d = fiveYears();
    const auto source = DataSource(state.range(0));
    for (auto _ : state) {
        // Built inside the loop, so the calculator's construction is timed along with compute().
        const PeriodStatsCalculator calc(d.records, d.qmr, d.wholesale, EmployeeFilter::all, source);
        PeriodStats s = calc.compute(ReportPeriod::all, QStringLiteral("2025-06"), 2025, d.now);
        benchmark::DoNotOptimize(s);
    }
    // Counts the manual records only, so the label is the same for all three sources.
    state.SetLabel(QStringLiteral("%1 records").arg(d.records.size()).toStdString());
}
BENCHMARK(BM_RecomputeAllFiveYears)
    ->Arg(int(DataSource::combined))
    ->Arg(int(DataSource::manual))
    ->Arg(int(DataSource::qmr))
    ->Unit(benchmark::kMillisecond);

static void BM_RecomputeYearFiveYears(benchmark::State &state)
{
    const Data d = fiveYears();
    for (auto _ : state) {
        const PeriodStatsCalculator calc(d.records, d.qmr, d.wholesale, EmployeeFilter::all, DataSource::combined);
        // 2024 lies wholly inside the data, whereas 2020 and 2025 are covered only in part.
        PeriodStats s = calc.compute(ReportPeriod::year, QStringLiteral("2025-06"), 2024, d.now);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_RecomputeYearFiveYears)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
