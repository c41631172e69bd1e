/*
 * Clamps the two ends of a range into bounds and puts them in order, and renders dates as text, an
 * invalid one as an empty string.
 */
#include "utils/date_range.h"

namespace tesmor {

namespace {
QDateTime clampTo(const QDateTime &v, const QDateTime &first, const QDateTime &last)
{
    if (v < first)
        return first;
    if (v > last)
        return last;
    return v;
}
} // namespace

DateRange normaliseDateRange(const DateRange &r, const QDateTime &first, const QDateTime &last)
{
    DateRange out{clampTo(r.start, first, last), clampTo(r.end, first, last)};
    // With first not after last, clamping keeps the order of the ends, so the swap acts only on
    // reversed input.
    if (out.start > out.end)
        std::swap(out.start, out.end);
    return out;
}

QString formatDateHr(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString formatDateRangeHr(const DateRange &r)
{
    return formatDateHr(r.start) + QStringLiteral("  \u2192  ") + formatDateHr(r.end);
}

} // namespace tesmor
