/*
 * Turns server values into what the dashboard shows: gap-free day series, dates, amounts, badge
 * letters and the synchronisation state. Date texts pass a strict check first: isoDateOf adds
 * date-times to parseIsoStrict, fmtIsoHr and fmtRangeHr build on isoDateOf, and fmtUtcToHr checks
 * the date part before it converts between zones. A date text that does not parse is shown as it
 * came (fmtUtcToHr trims it) instead of being dropped. The functions keep no state between calls.
 */
#include "features/dashboard/utils/dashboard_format.h"

#include "utils/hr_format.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"

#include <QDateTime>
#include <QHash>
#include <cmath>

namespace dashboard {

namespace {

const QString kIso = QStringLiteral("yyyy-MM-dd");

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Day by day with QDate::addDays: a day is a calendar day, so the change to
// or from summer time neither drops nor repeats one.
template <typename Point>
QList<Point> fillDays(const QString &fromText, const QList<Point> &points, const QString &toText)
{
    // daysTo leaves out the first day: a distance of 365 gives 366 points and is still filled, 366
    // is not. A reversed range has a negative distance, passes this test and ends as an empty list
    // because the loop below never runs.
    const std::optional<QDate> from = parseIsoStrict(fromText);
    const std::optional<QDate> to = parseIsoStrict(toText);
    if (!from || !to || from->daysTo(*to) >= kMaxFilledDays)
        return points;
    // Keyed by the date text, so a point is found only if its date is written exactly as kIso
    // writes it. Points outside the range are never looked up and drop out.
    QHash<QString, Point> byDate;
    for (const Point &p : points)
        byDate.insert(p.date, p);
    QList<Point> out;
    for (QDate d = *from; d <= *to; d = d.addDays(1)) {
        const QString key = d.toString(kIso);
        out.push_back(byDate.value(key, Point::empty(key)));
    }
    return out;
}

} // namespace

std::optional<QDate> parseIsoStrict(const QString &iso)
{
    // The length test comes first because the indexing here and below relies on ten characters.
    if (iso.size() != 10 || iso[4] != u'-' || iso[7] != u'-')
        return std::nullopt;
    // toInt also takes signs and blanks, so without this loop "2024-+1-05" would read as 5
    // January.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isAsciiDigit(iso[i]))
            return std::nullopt;
    const QDate d(iso.left(4).toInt(), iso.mid(5, 2).toInt(), iso.mid(8, 2).toInt());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

WeekSalesSeries fillDailySalesSeries(const QString &from, const WeekSalesSeries &points, const QString &to)
{
    return fillDays(from, points, to);
}

VisitorsWeekSeries fillDailyVisitorsSeries(const QString &from, const VisitorsWeekSeries &points, const QString &to)
{
    return fillDays(from, points, to);
}

std::optional<QDate> isoDateOf(const QString &text)
{
    // left(10) of a shorter text is that text, which fails the strict check; past the next test
    // there is thus a character at index 10.
    const std::optional<QDate> day = parseIsoStrict(text.left(10));
    if (!day || text.size() == 10)
        return day;
    // A date-time: the rest must read as one, but the date is the one written.
    QString t = text;
    if (t[10] == u' ')
        t[10] = u'T';
    if (t[10] != u'T' || !QDateTime::fromString(t, Qt::ISODateWithMs).isValid())
        return std::nullopt;
    // "2024-03-01T23:30:00Z" stays 1 March even where the local clock already shows 2 March.
    return day;
}

QString fmtIsoHr(const QString &text)
{
    const std::optional<QDate> day = isoDateOf(text);
    return day ? day->toString(QStringLiteral("dd.MM.yyyy.")) : text;
}

QString fmtRangeHr(const QString &from, const QString &to)
{
    return fmtIsoHr(from) + QStringLiteral(" \u2192 ") + fmtIsoHr(to);
}

QString fmtUtcToHr(const QString &text)
{
    const QString trimmed = tesmor::trim(text);
    if (trimmed.isEmpty())
        return QStringLiteral("\u2014");
    QString iso = trimmed;
    if (!iso.contains(u'T')) {
        const qsizetype blank = iso.indexOf(u' ');
        if (blank >= 0)
            iso[blank] = u'T';
    }
    if (!parseIsoStrict(iso.left(10)))
        return trimmed;
    // A text without a zone parses as local time, so toLocalTime leaves it alone;
    // "2024-07-01T10:00:00Z" becomes 12:00 in a zone two hours ahead.
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!at.isValid())
        return trimmed;
    return at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy. HH:mm"));
}

QString moneyWhole(double euro)
{
    // NaN, infinity and a value the rounding gives no result for all show as 0.
    const qint64 whole = std::isfinite(euro) ? tesmor::roundHalfAway(euro).value_or(0) : 0;
    return tesmor::formatIntHr(whole) + QStringLiteral("\u00A0\u20AC");
}

QString count(qint64 n) { return tesmor::formatIntHr(n); }

SyncDot syncDot(const std::optional<DashboardOverview> &overview)
{
    if (!overview)
        return SyncDot::grey;
    // The order decides: ok gives teal even without a time stamp, amber means not ok but with an
    // earlier time on record.
    if (overview->wcSync.ok)
        return SyncDot::teal;
    if (!tesmor::isBlank(overview->wcSync.lastSyncUtc.value_or(QString())))
        return SyncDot::amber;
    return SyncDot::grey;
}

QString syncText(const WcSyncState &sync)
{
    const QString last = sync.lastSyncUtc.value_or(QString());
    return QStringLiteral("Sinkronizirano: ") + (tesmor::isBlank(last) ? QStringLiteral("\u2014") : fmtUtcToHr(last));
}

bool isClassA(const std::optional<QString> &classAbc) { return classAbc.value_or(QString()).toUpper() == u"A"; }

QString badgeLetter(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("A");
    // A character outside the basic plane takes two UTF-16 units; cutting after one would leave
    // half a character.
    const int len = name.size() > 1 && name[0].isHighSurrogate() && name[1].isLowSurrogate() ? 2 : 1;
    return name.left(len).toUpper();
}

} // namespace dashboard
