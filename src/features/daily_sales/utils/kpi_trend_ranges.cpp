/*
 * Works out the date ranges that the trend figures compare. The steps lean on makeDate carrying a
 * month or day that is out of range into the neighbouring month or year, so no case needs its own
 * code for January or December. Where a day number is moved to another month it is clamped to that
 * month's length.
 */
#include "features/daily_sales/utils/kpi_trend_ranges.h"
#include "utils/hr_format.h"

#include <algorithm>

namespace daily_sales {

using tesmor::makeDate;

// Day 0 of the next month is the last day of this one; for December that is month 13, day 0, hence
// 31 December.
QDate endOfMonth(const QDate &d) { return makeDate(d.year(), d.month() + 1, 0); }

int clampDayToMonth(int year, int month, int day)
{
    // Day 31 in February 2023 becomes 28, in February 2024 it becomes 29.
    const int last = makeDate(year, month + 1, 0).day();
    return std::clamp(day, 1, last);
}

PeriodRange _previousFullMonth(const QDate &from)
{
    return {makeDate(from.year(), from.month() - 1, 1), makeDate(from.year(), from.month(), 0)};
}

PeriodRange _previousCompletedMonths(const QDate &from, int n)
{
    // For from = 1 May 2024 and n = 3 the end is 30 April and the start is month 4 - 2, so 1
    // February.
    const QDate end = makeDate(from.year(), from.month(), 0);
    return {makeDate(end.year(), end.month() - (n - 1), 1), end};
}

PeriodRange _previousMonthToComparableDay(const QDate &to)
{
    const QDate start = makeDate(to.year(), to.month() - 1, 1);
    return {start, makeDate(start.year(), start.month(), clampDayToMonth(start.year(), start.month(), to.day()))};
}

std::optional<PeriodRange> previousComparablePeriod(ReportPeriod period, const PeriodRange &range)
{
    const QDate from = range.from;
    const QDate to = range.to;
    switch (period) {
    case ReportPeriod::week:
        // Seven days back keeps the weekdays aligned.
        return PeriodRange{from.addDays(-7), to.addDays(-7)};
    case ReportPeriod::month:
        // Only `to` counts here: 31 March 2024 gives 1 to 29 February 2024.
        return _previousMonthToComparableDay(to);
    case ReportPeriod::threeMonths:
        return _previousCompletedMonths(from, 3);
    case ReportPeriod::sixMonths:
        return _previousCompletedMonths(from, 6);
    case ReportPeriod::twelveMonths:
        return _previousCompletedMonths(from, 12);
    case ReportPeriod::customMonth:
        return _previousFullMonth(from);
    case ReportPeriod::year:
        // The end is clamped for leap years: 29 February 2024 is compared up to 28 February 2023.
        return PeriodRange{makeDate(from.year() - 1, from.month(), from.day()),
                           makeDate(to.year() - 1, to.month(), clampDayToMonth(to.year() - 1, to.month(), to.day()))};
    case ReportPeriod::all:
        break;
    }
    return std::nullopt;
}

PeriodRange currentMonthToDate(const QDateTime &now)
{
    const QDate today = now.date();
    return {makeDate(today.year(), today.month(), 1), today};
}

PeriodRange previousMonthComparable(const QDateTime &now) { return _previousMonthToComparableDay(now.date()); }

PeriodRange currentYearToDate(const QDateTime &now)
{
    const QDate today = now.date();
    return {QDate(today.year(), 1, 1), today};
}

PeriodRange previousYearComparable(const QDateTime &now)
{
    const QDate today = now.date();
    const int y = today.year() - 1;
    return {makeDate(y, 1, 1), makeDate(y, today.month(), clampDayToMonth(y, today.month(), today.day()))};
}

} // namespace daily_sales
