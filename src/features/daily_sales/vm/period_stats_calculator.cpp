/*
 * Turns daily sales records and two maps of daily system revenue into the figures of a report
 * period: totals, daily rows, the best day, a comparison with an earlier period, and month and
 * year trends. The constructor folds the input into an index by day with the employee filter
 * already applied, so the index holds for that one filter. compute() resolves the date ranges,
 * reads trends and comparison day by day through the index, and builds the daily rows from the raw
 * input, because they also need counts and per-employee sums. The data source decides on both
 * paths whether typed amounts or system revenue make up a day. A free function at the end gathers
 * the months and years that the data can offer for selection.
 */
#include "features/daily_sales/vm/period_stats_calculator.h"
#include "utils/hr_format.h"
#include "features/daily_sales/utils/kpi_trend_ranges.h"

#include <algorithm>
#include <map>
#include <set>

// Named one by one: a whole namespace taken in would meet its namesakes in
// the other sources a unity build compiles with this one.
using daily_sales::admits;
using daily_sales::currentMonthToDate;
using daily_sales::currentYearToDate;
using daily_sales::endOfMonth;
using daily_sales::kEmployees;
using daily_sales::previousComparablePeriod;
using daily_sales::previousMonthComparable;
using daily_sales::previousYearComparable;
using tesmor::makeDate;
using tesmor::parseYyyyMmDd;

namespace {
const QString kDash = QStringLiteral(" \u2013 ");

// The date of a key that yyyyMmDd writes exactly (four-digit year, no
// rollover); other texts never equal a date key.
std::optional<QDate> exactKeyDate(QStringView t)
{
    // The separators are checked by position and the digits one by one, so a sign, a blank or a
    // one-digit month is refused. "2024-03-05" gives 2024, 3 and 5; "2024-3-5" fails on its
    // length.
    if (t.size() != 10 || t.at(4) != u'-' || t.at(7) != u'-')
        return std::nullopt;
    int v[3] = {0, 0, 0};
    const int spans[3][2] = {{0, 4}, {5, 7}, {8, 10}};
    for (int p = 0; p < 3; ++p) {
        for (int i = spans[p][0]; i < spans[p][1]; ++i) {
            const char16_t c = t.at(i).unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            v[p] = v[p] * 10 + int(c - u'0');
        }
    }
    const QDate d(v[0], v[1], v[2]);
    // Digits alone do not make a date: "2024-02-30" gets this far and is dropped here.
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// Must admit the same employees as the constructor does for the index; otherwise the daily rows
// and the trends of one report would follow different filters.
double filteredMp(const DailySalesRecord &r, EmployeeFilter f)
{
    double mp = 0.0;
    for (Employee e : kEmployees)
        if (admits(f, e))
            mp += r.pair(e).mp;
    return mp;
}

double filteredVp(const DailySalesRecord &r, EmployeeFilter f)
{
    double vp = 0.0;
    for (Employee e : kEmployees)
        if (admits(f, e))
            vp += r.pair(e).vp;
    return vp;
}
} // namespace

PeriodStatsCalculator::PeriodStatsCalculator(const QList<DailySalesRecord> &records,
                                             const QMap<QString, QmrDay> &qmrByDate,
                                             const QMap<QString, QmrDay> &wholesaleByDate,
                                             EmployeeFilter employeeFilter, DataSource dataSource)
    : m_records(records), m_qmr(qmrByDate), m_wholesale(wholesaleByDate), m_filter(employeeFilter),
      m_source(dataSource)
{
    // Room for the case where no date is shared between records and system days; days found in
    // both make the index smaller.
    m_index.reserve(size_t(records.size() + qmrByDate.size()));
    for (const DailySalesRecord &r : records) {
        const auto d = exactKeyDate(r.date);
        // A record whose date is no exact key is left out of the index, and so out of trends and
        // comparison.
        if (!d)
            continue;
        // Amounts are added rather than assigned, so several records of one date count together.
        // Visitors are added outside the filter check because they belong to the day, not to an
        // employee.
        DayIndex &x = m_index[d->toJulianDay()];
        x.visitors += r.visitors.total();
        for (Employee e : kEmployees) {
            if (admits(m_filter, e)) {
                x.mp += r.pair(e).mp;
                x.vp += r.pair(e).vp;
            }
        }
    }
    // Map keys are unique, so revenue is assigned, not added. The subscript creates the entry when
    // no record exists for that day, which is how a day with system revenue alone gets into the
    // index.
    for (auto it = qmrByDate.cbegin(); it != qmrByDate.cend(); ++it)
        if (const auto d = exactKeyDate(it.key()))
            m_index[d->toJulianDay()].qmrRevenue = it.value().revenue;
    for (auto it = wholesaleByDate.cbegin(); it != wholesaleByDate.cend(); ++it)
        if (const auto d = exactKeyDate(it.key()))
            m_index[d->toJulianDay()].wholesaleRevenue = it.value().revenue;
}

// Returns null for a day without any input. The pointer refers into the index, so it holds only as
// long as the index is not changed.
const PeriodStatsCalculator::DayIndex *PeriodStatsCalculator::dayIndex(const QDate &d) const
{
    const auto it = m_index.find(d.toJulianDay());
    return it == m_index.end() ? nullptr : &it->second;
}

// Picks the figures of one day by data source. Manual takes the typed amounts and qmr the system
// revenue. Combined prefers the typed amounts and falls back to the system when they sum to zero:
// typed 0 with revenue 500 and wholesale 200 gives mp 500 and vp 200, while typed 300 stays 300.
// Visitors come from the records in every case.
DayAggregate PeriodStatsCalculator::_aggregateForDay(const QDate &date) const
{
    const DayIndex *x = dayIndex(date);
    if (!x)
        return {};
    if (m_source == DataSource::manual)
        return {x->mp, x->visitors, x->vp};
    if (m_source == DataSource::qmr || x->mp + x->vp == 0.0)
        return {x->qmrRevenue, x->visitors, x->wholesaleRevenue};
    return {x->mp, x->visitors, x->vp};
}

RangeAggregate PeriodStatsCalculator::_aggregateForRange(const QDate &start, const QDate &end) const
{
    RangeAggregate a;
    // An invalid date stays invalid under addDays, so without this check an invalid start would
    // never pass the end and the loop would not finish.
    if (!start.isValid() || !end.isValid())
        return a;
    // Both ends are included; a start after the end gives zeros.
    for (QDate d = start; d <= end; d = d.addDays(1)) {
        const DayAggregate day = _aggregateForDay(d);
        a.mp += day.mp;
        a.vp += day.vp;
        a.visitors += day.visitors;
    }
    a.total = a.mp + a.vp;
    return a;
}

// Percentage change against the earlier month and year ranges: 1200 after 1000 gives 20.0. Where
// the earlier figure is zero or negative the percentage keeps its default, as there is no base to
// divide by.
TrendMetrics PeriodStatsCalculator::_calcTrend(const QString &momLabel, const QString &yoyLabel, double currentMtd,
                                               double previousMtd, double currentYtd, double previousYtd)
{
    TrendMetrics t;
    if (previousMtd > 0)
        t.momPct = (currentMtd - previousMtd) / previousMtd * 100.0;
    if (previousYtd > 0)
        t.yoyPct = (currentYtd - previousYtd) / previousYtd * 100.0;
    t.momLabel = momLabel;
    t.yoyLabel = yoyLabel;
    return t;
}

QString PeriodStatsCalculator::dateLabel(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

// Needs a valid date: month() is 0 for an invalid one and would index before the table. March 2024
// gives "ožu 2024"; fromUtf8 is needed for the non-ASCII letter.
QString PeriodStatsCalculator::monthLabel(const QDate &d)
{
    static const char *const names[12] = {"sij", "velj", "ožu", "tra", "svi", "lip",
                                          "srp", "kol",  "ruj", "lis", "stu", "pro"};
    return QString::fromUtf8(names[d.month() - 1]) + QLatin1Char(' ') + QString::number(d.year());
}

QString PeriodStatsCalculator::_rangeLabel(const QDate &from, const QDate &to)
{
    if (from == to)
        return dateLabel(from);
    return dateLabel(from) + kDash + dateLabel(to);
}

QList<QDate> PeriodStatsCalculator::_monthsInRange(const PeriodRange &range)
{
    QList<QDate> out;
    if (!range.from.isValid() || !range.to.isValid())
        return out;
    // Stepping from the first of the month keeps addMonths exact; from the 31st it would be cut
    // back in shorter months and stay there.
    QDate m = makeDate(range.from.year(), range.from.month(), 1);
    const QDate last = makeDate(range.to.year(), range.to.month(), 1);
    for (; m <= last; m = m.addMonths(1))
        out.push_back(m);
    return out;
}

// Cuts a calendar month down to the part inside the range. For 15.01. to 10.03. the segments are
// 15.01. to 31.01., the whole of February, and 01.03. to 10.03.
PeriodRange PeriodStatsCalculator::_monthSegmentRange(const QDate &monthFirst, const PeriodRange &range)
{
    return {_maxDate(monthFirst, range.from), _minDate(endOfMonth(monthFirst), range.to)};
}

// Cuts both periods into blocks of size days, paired by their distance from the period's start.
// The size must be positive, or the loop would not advance.
QList<PeriodComparisonSegment> PeriodStatsCalculator::_buildFixedDaySegments(const PeriodRange &range,
                                                                             const PeriodRange &previous,
                                                                             int size) const
{
    QList<PeriodComparisonSegment> out;
    // The longer period sets the number of blocks, so no day of either is lost. With 31 days
    // against 28 and size 7 the offsets run 0, 7, 14, 21, 28; the last block is labelled "29-31.
    // dan" and has no previous side.
    const qint64 n = std::max(range.from.daysTo(range.to) + 1, previous.from.daysTo(previous.to) + 1);
    for (qint64 offset = 0; offset < n; offset += size) {
        PeriodComparisonSegment s;
        const QDate curStart = range.from.addDays(offset);
        const QDate curEnd = _minDate(curStart.addDays(size - 1), range.to);
        const QDate prevStart = previous.from.addDays(offset);
        const QDate prevEnd = _minDate(prevStart.addDays(size - 1), previous.to);
        if (size == 1)
            s.label = curStart.toString(QStringLiteral("dd.MM."));
        else
            s.label = QStringLiteral("%1-%2. dan").arg(offset + 1).arg(std::min<qint64>(offset + size, n));
        // Once a period has ended, its side of the block keeps its default figures and label; the
        // clamped end would lie before the start here.
        if (curStart <= range.to) {
            const RangeAggregate a = _aggregateForRange(curStart, curEnd);
            s.currentSales = a.total;
            s.currentVisitors = a.visitors;
            s.currentLabel = _rangeLabel(curStart, curEnd);
        }
        if (prevStart <= previous.to) {
            const RangeAggregate a = _aggregateForRange(prevStart, prevEnd);
            s.previousSales = a.total;
            s.previousVisitors = a.visitors;
            s.previousLabel = _rangeLabel(prevStart, prevEnd);
        }
        out.push_back(s);
    }
    return out;
}

// Pairs months by position in their period, not by name: the first month of one stands against the
// first of the other. Partial months at the edges count only their days inside the period.
QList<PeriodComparisonSegment> PeriodStatsCalculator::_buildMonthSegments(const PeriodRange &range,
                                                                          const PeriodRange &previous) const
{
    QList<PeriodComparisonSegment> out;
    const QList<QDate> cur = _monthsInRange(range);
    const QList<QDate> prev = _monthsInRange(previous);
    const qsizetype n = std::max(cur.size(), prev.size());
    for (qsizetype i = 0; i < n; ++i) {
        PeriodComparisonSegment s;
        // The current period names the segment; the previous one does so only when it spans more
        // months.
        s.label = monthLabel(i < cur.size() ? cur.at(i) : prev.at(i));
        if (i < cur.size()) {
            const PeriodRange r = _monthSegmentRange(cur.at(i), range);
            const RangeAggregate a = _aggregateForRange(r.from, r.to);
            s.currentSales = a.total;
            s.currentVisitors = a.visitors;
            s.currentLabel = _rangeLabel(r.from, r.to);
        }
        if (i < prev.size()) {
            const PeriodRange r = _monthSegmentRange(prev.at(i), previous);
            const RangeAggregate a = _aggregateForRange(r.from, r.to);
            s.previousSales = a.total;
            s.previousVisitors = a.visitors;
            s.previousLabel = _rangeLabel(r.from, r.to);
        }
        out.push_back(s);
    }
    return out;
}

QList<PeriodComparisonSegment> PeriodStatsCalculator::_buildPeriodComparisonSegments(ReportPeriod period,
                                                                                     const PeriodRange &range,
                                                                                     const PeriodRange &previous) const
{
    // The length of the period sets the grain: days for a week, blocks of seven days for a month,
    // calendar months for longer spans. The whole history has no segments.
    switch (period) {
    case ReportPeriod::week:
        return _buildFixedDaySegments(range, previous, 1);
    case ReportPeriod::month:
    case ReportPeriod::customMonth:
        return _buildFixedDaySegments(range, previous, 7);
    case ReportPeriod::threeMonths:
    case ReportPeriod::sixMonths:
    case ReportPeriod::twelveMonths:
    case ReportPeriod::year:
        return _buildMonthSegments(range, previous);
    case ReportPeriod::all:
        break;
    }
    return {};
}

PeriodComparisonStats PeriodStatsCalculator::_buildPeriodComparison(ReportPeriod period, const PeriodRange &range,
                                                                    const PeriodRange &previous) const
{
    PeriodComparisonStats c;
    // Each side is bounded by its own end below, so days that the longer period has beyond the
    // shorter one still count in its sum.
    const qint64 n = std::max(range.from.daysTo(range.to) + 1, previous.from.daysTo(previous.to) + 1);
    for (qint64 i = 0; i < n; ++i) {
        const QDate cur = range.from.addDays(i);
        const QDate prev = previous.from.addDays(i);
        if (cur <= range.to) {
            const DayAggregate a = _aggregateForDay(cur);
            c.currentSales += a.mp + a.vp;
            c.currentVisitors += a.visitors;
        }
        if (prev <= previous.to) {
            const DayAggregate a = _aggregateForDay(prev);
            c.previousSales += a.mp + a.vp;
            c.previousVisitors += a.visitors;
        }
    }
    if (c.previousSales > 0)
        c.salesChangePct = (c.currentSales - c.previousSales) / c.previousSales * 100.0;
    // The casts keep the fraction: 30 visitors after 40 gives -25 percent, where integer division
    // would give 0.
    if (c.previousVisitors >= 1)
        c.visitorsChangePct =
            double(c.currentVisitors - c.previousVisitors) / double(c.previousVisitors) * 100.0;
    c.currentLabel = dateLabel(range.from) + kDash + dateLabel(range.to);
    c.previousLabel = dateLabel(previous.from) + kDash + dateLabel(previous.to);
    c.segments = _buildPeriodComparisonSegments(period, range, previous);
    return c;
}

PeriodStats PeriodStatsCalculator::compute(ReportPeriod period, const QString &selectedMonth, int selectedYear,
                                           const QDateTime &now) const
{
    const PeriodRange range = PeriodRange::fromPeriod(period, selectedMonth, selectedYear, now);
    const QDate from = range.from;
    const QDate to = range.to; // the inclusive end of day compares as this date

    // These four ranges hang on the current time, not on the chosen period, so picking another
    // month changes the totals but leaves the trends as they are.
    const PeriodRange mtd = currentMonthToDate(now);
    const PeriodRange pmtd = previousMonthComparable(now);
    const PeriodRange ytd = currentYearToDate(now);
    const PeriodRange pytd = previousYearComparable(now);
    const std::optional<PeriodRange> previous = previousComparablePeriod(period, range);

    const RangeAggregate aMtd = _aggregateForRange(mtd.from, mtd.to);
    const RangeAggregate aPmtd = _aggregateForRange(pmtd.from, pmtd.to);
    const RangeAggregate aYtd = _aggregateForRange(ytd.from, ytd.to);
    const RangeAggregate aPytd = _aggregateForRange(pytd.from, pytd.to);

    const QString momLabel = dateLabel(mtd.from) + kDash + dateLabel(mtd.to) + QStringLiteral(" vs ") +
                             dateLabel(pmtd.from) + kDash + dateLabel(pmtd.to);
    const QString yoyLabel = dateLabel(ytd.from) + kDash + dateLabel(ytd.to) + QStringLiteral(" vs ") +
                             dateLabel(pytd.from) + kDash + dateLabel(pytd.to);

    PeriodStats s;
    // Without a comparable earlier period the comparison keeps its defaults.
    if (previous)
        s.comparison = _buildPeriodComparison(period, range, *previous);

    // Days of the period keyed by their date text; std::map keeps them sorted.
    std::map<QString, DailyAgg> days;
    // Finds or creates the row of a day. References into a std::map survive later insertions, so
    // callers may hold the returned row while others are added.
    auto dayFor = [&days](const QString &key) -> DailyAgg & {
        auto it = days.find(key);
        if (it == days.end()) {
            it = days.emplace(key, DailyAgg{}).first;
            it->second.date = key;
        }
        return it->second;
    };
    auto inRange = [&](const QString &text) {
        const auto d = parseYyyyMmDd(text);
        return d && *d >= from && *d <= to;
    };

    // With the manual source these rows are skipped altogether, so system revenue and transactions
    // of the period stay 0.
    if (m_source != DataSource::manual) {
        for (const QmrDay &q : m_qmr) {
            if (!inRange(q.date))
                continue;
            DailyAgg &a = dayFor(q.date);
            a.qmrRevenue = q.revenue;
            a.qmrCount = q.count;
        }
        for (const QmrDay &w : m_wholesale) {
            if (!inRange(w.date))
                continue;
            DailyAgg &a = dayFor(w.date);
            a.wholesaleRevenue = w.revenue;
            a.wholesaleCount = w.count;
        }
    }
    if (m_source != DataSource::qmr) {
        for (const DailySalesRecord &r : m_records) {
            if (!inRange(r.date))
                continue;
            DailyAgg &a = dayFor(r.date);
            const double mp = filteredMp(r, m_filter);
            const double vp = filteredVp(r, m_filter);
            a.mp += mp;
            a.vp += vp;
            a.total += mp + vp;
            a.visitors += r.visitors.total();
            // The per-employee sums take no notice of the employee filter, unlike mp, vp and total
            // above.
            a.rosvikaTotal += r.rosvika.total();
            a.melviraTotal += r.melvira.total();
            a.webTotal += r.web.total();
        }
    }

    double systemRevenue = 0.0;
    qint64 transactions = 0;
    int activeDays = 0;
    double bestValue = 0.0;
    const DailyAgg *best = nullptr;
    s.daily.reserve(qsizetype(days.size()));
    for (auto &[key, a] : days) {
        // Must run before the sums and toUi() below, which read the replaced amounts. A combined
        // day with typed amounts keeps them, yet its system revenue still goes into systemRevenue.
        if (m_source == DataSource::qmr ||
            (m_source == DataSource::combined && a.total == 0.0 && a.qmrRevenue + a.wholesaleRevenue > 0)) {
            a.mp = a.qmrRevenue;
            a.vp = a.wholesaleRevenue;
            a.total = a.mp + a.vp;
        }
        s.mp += a.mp;
        s.vp += a.vp;
        s.visitors += a.visitors;
        systemRevenue += a.qmrRevenue + a.wholesaleRevenue;
        transactions += a.qmrCount + a.wholesaleCount;
        if (a.total > 0 || a.qmrRevenue > 0)
            ++activeDays;
        const double value = a.total > 0 ? a.total : a.qmrRevenue;
        // Strictly greater, so the earliest of equal days wins, and a period without a positive
        // day has no best day.
        if (value > bestValue) {
            bestValue = value;
            best = &a;
        }
        s.employeeTotals.rosvika += a.rosvikaTotal;
        s.employeeTotals.melvira += a.melviraTotal;
        s.employeeTotals.web += a.webTotal;
        s.daily.push_back(a.toUi());
    }
    s.systemRevenue = systemRevenue;
    s.transactions = transactions;
    s.total = s.mp + s.vp;
    if (s.total == 0.0 && systemRevenue > 0)
        s.total = systemRevenue;
    // Divides by the days with sales, not by calendar days: 700 over two active days of a week
    // gives 350. No active day gives 0.
    s.averagePerActiveDay = activeDays > 0 ? s.total / activeDays : 0.0;
    // best points into the days map, so it must be read before that map goes out of scope.
    if (best)
        s.bestDay = best->toUiBestDay();

    s.mpTrend = _calcTrend(momLabel, yoyLabel, aMtd.mp, aPmtd.mp, aYtd.mp, aPytd.mp);
    s.vpTrend = _calcTrend(momLabel, yoyLabel, aMtd.vp, aPmtd.vp, aYtd.vp, aPytd.vp);
    s.totalTrend = _calcTrend(momLabel, yoyLabel, aMtd.total, aPmtd.total, aYtd.total, aPytd.total);
    s.visitorsTrend = _calcTrend(momLabel, yoyLabel, double(aMtd.visitors), double(aPmtd.visitors),
                                 double(aYtd.visitors), double(aPytd.visitors));

    s.fromLabel = dateLabel(from);
    s.toLabel = dateLabel(to);
    return s;
}

// Collects the distinct months and years found in any of the three inputs. The descending sets
// remove duplicates and put the newest first.
AvailableFilters computeAvailableFilters(const QList<DailySalesRecord> &records,
                                         const QMap<QString, QmrDay> &qmrByDate,
                                         const QMap<QString, QmrDay> &wholesaleByDate, int currentYear)
{
    std::set<QString, std::greater<>> months;
    std::set<int, std::greater<>> years;
    auto collect = [&](const QString &date) {
        const QList<QStringView> parts = QStringView(date).split(u'-');
        // A text without a dash, the empty one included, yields a single part and is skipped.
        // "2024-03-05" adds month "2024-03" and year 2024.
        if (parts.size() < 2)
            return;
        months.insert(parts.at(0).toString() + QLatin1Char('-') + parts.at(1).toString());
        bool ok = false;
        const int y = parts.at(0).toInt(&ok);
        // A year that is not a number counts as the current one, though its month text is listed
        // as it stands.
        years.insert(ok ? y : currentYear);
    };
    for (const DailySalesRecord &r : records)
        collect(r.date);
    for (auto it = qmrByDate.cbegin(); it != qmrByDate.cend(); ++it)
        collect(it.key());
    for (auto it = wholesaleByDate.cbegin(); it != wholesaleByDate.cend(); ++it)
        collect(it.key());
    AvailableFilters out;
    for (const QString &m : months)
        out.months.push_back(m);
    for (int y : years)
        out.years.push_back(y);
    return out;
}
