#pragma once
// The comparable range before a report period and the month-to-date and
// year-to-date ranges of the trend figures. Every step is a calendar step.
#include "features/daily_sales/models/period_range.h"

#include <optional>

namespace daily_sales {

// The last day of d's month.
QDate endOfMonth(const QDate &d);
// day limited to 1 .. the length of that month.
int clampDayToMonth(int year, int month, int day);

// The comparable range right before `range`; none for ReportPeriod::all.
std::optional<PeriodRange> previousComparablePeriod(ReportPeriod period, const PeriodRange &range);

PeriodRange currentMonthToDate(const QDateTime &now);
PeriodRange previousMonthComparable(const QDateTime &now);
PeriodRange currentYearToDate(const QDateTime &now);
PeriodRange previousYearComparable(const QDateTime &now);

// The whole month before from's month.
PeriodRange _previousFullMonth(const QDate &from);
// The n whole months right before from's month.
PeriodRange _previousCompletedMonths(const QDate &from, int n);
// The month before to's month, up to to's day number (clamped).
PeriodRange _previousMonthToComparableDay(const QDate &to);

} // namespace daily_sales
