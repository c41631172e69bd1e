#pragma once
// The dashboard's texts and per-day series, without widgets.
#include "features/dashboard/models/dashboard_models.h"

#include <QDate>
#include <QString>
#include <optional>

namespace dashboard {

// A "yyyy-MM-dd" text naming a real calendar date, nothing else (no blanks,
// no time part); none otherwise.
std::optional<QDate> parseIsoStrict(const QString &iso);

// The date an ISO 8601 date or date-time names, as written (no conversion
// between zones); none for any other text.
std::optional<QDate> isoDateOf(const QString &text);

// One point per calendar day from `from` to `to`: the server's point of that
// date (the later one when a date repeats) or a zero day. The server's list
// as it came when either end is no strict date or the range is longer than
// kMaxFilledDays; an empty list when from is after to.
WeekSalesSeries fillDailySalesSeries(const QString &from, const WeekSalesSeries &points, const QString &to);
VisitorsWeekSeries fillDailyVisitorsSeries(const QString &from, const VisitorsWeekSeries &points, const QString &to);
constexpr int kMaxFilledDays = 366;

// An ISO 8601 date or date-time shown as "dd.MM.yyyy." (its own date, no
// conversion); any other text unchanged.
QString fmtIsoHr(const QString &text);
// fmtIsoHr(from) + " → " + fmtIsoHr(to).
QString fmtRangeHr(const QString &from, const QString &to);
// A time stamp shown as "dd.MM.yyyy. HH:mm" in local time: with a zone (Z or
// an offset) converted from it, without one read as local time. Blank gives
// "—"; a text that does not read comes back trimmed.
QString fmtUtcToHr(const QString &text);

// Whole euros, halves away from zero: "1.235 €" (a no-break space before €).
QString moneyWhole(double euro);
// Whole numbers with "." between thousands.
QString count(qint64 n);

// The text of the synchronisation card and the colour of its dot.
enum class SyncDot { grey, teal, amber };
SyncDot syncDot(const std::optional<DashboardOverview> &overview);
QString syncText(const WcSyncState &sync);

// Class A (in any case; blanks count) is shown in red, others in the accent.
bool isClassA(const std::optional<QString> &classAbc);
// The first character of the name, upper-cased; "A" for an empty name.
QString badgeLetter(const QString &name);

} // namespace dashboard

namespace dashboard {

// The page's two-card rows: side by side from 980 wide, else stacked.
constexpr double kResponsiveBreak = 980;
inline int responsiveColumns(double width) { return width >= kResponsiveBreak ? 2 : 1; }
// The KPI block: rows of 4 from 1200, of 2 from 820, else of 1.
inline int wrapGridColumns(double width) { return width >= 1200 ? 4 : width >= 820 ? 2 : 1; }

} // namespace dashboard
