#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

namespace tesmor {

// A span of calendar days; start is never after end once normalised. The
// time of day that a caller's values carry is kept as it is.
struct DateRange
{
    QDateTime start;
    QDateTime end;

    bool operator==(const DateRange &o) const = default;
};

// Holds both ends of `r` within [first, last] and puts them in order, so a
// range that lies wholly outside the bounds collapses onto the nearer bound.
DateRange normaliseDateRange(const DateRange &r, const QDateTime &first, const QDateTime &last);

// "dd.MM.yyyy", the one way dates are shown in the interface ("" for an invalid date).
QString formatDateHr(const QDate &d);
inline QString formatDateHr(const QDateTime &d) { return formatDateHr(d.date()); }

// The two ends as "dd.MM.yyyy  →  dd.MM.yyyy".
QString formatDateRangeHr(const DateRange &r);

} // namespace tesmor
