/*
 * Turns stored schedule and mail values into the short Croatian texts that the settings pages
 * show. Masks are first unpacked by daysOf into ascending day numbers, which the two label
 * functions then match or name. Stored times pass through parseDbUtc, which gives a UTC instant or
 * nothing, and from there to dottedStamp and formatIn. No state is kept: the current time is an
 * argument, though the local forms depend on the computer's time zone.
 */
#include "features/settings/utils/settings_texts.h"

#include "utils/text_utils.h"

#include <algorithm>
#include <array>

namespace settings_texts {

namespace {

// The index is the bit number of the mask, so the order has to stay Monday first in both tables.
const std::array<QString, 7> kShortDays = {QStringLiteral("Pon"), QStringLiteral("Uto"), QStringLiteral("Sri"),
                                           QStringLiteral("Čet"), QStringLiteral("Pet"), QStringLiteral("Sub"),
                                           QStringLiteral("Ned")};
const std::array<QString, 7> kFullDays = {QStringLiteral("Ponedjeljak"), QStringLiteral("Utorak"),
                                          QStringLiteral("Srijeda"),     QStringLiteral("Četvrtak"),
                                          QStringLiteral("Petak"),       QStringLiteral("Subota"),
                                          QStringLiteral("Nedjelja")};

// Ascending by construction, which the list comparisons in daysShortFromMask rely on. Mask 96 has
// bits 5 and 6 set and gives {5, 6}; bit 7 and above are not looked at.
QList<int> daysOf(qint64 mask)
{
    QList<int> days;
    for (int i = 0; i < 7; ++i)
        if (mask & (qint64(1) << i))
            days << i;
    return days;
}

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString dottedStamp(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    return two(d.day()) + u'.' + two(d.month()) + u'.' + QString::number(d.year()) + QStringLiteral(". ")
         + two(c.hour()) + u':' + two(c.minute());
}

} // namespace

QString daysShortFromMask(qint64 mask)
{
    const QList<int> days = daysOf(mask);
    if (days.isEmpty())
        return kDash;
    if (days.size() == 7)
        return QStringLiteral("Svaki dan");
    if (days == QList<int>{0, 1, 2, 3, 4})
        return QStringLiteral("Pon–Pet");
    if (days == QList<int>{5, 6})
        return QStringLiteral("Vikend");
    QStringList names;
    for (int d : days)
        names << kShortDays[size_t(d)];
    return names.join(QStringLiteral(", "));
}

QString selectedDaysLabel(qint64 mask)
{
    const QList<int> days = daysOf(mask);
    if (days.isEmpty())
        return QStringLiteral("Nijedan dan nije odabran");
    if (days.size() == 7)
        return QStringLiteral("Svaki dan");
    // Unlike the short form, Monday to Friday (mask 31) is spelled out here as five full names.
    QStringList names;
    for (int d : days)
        names << kFullDays[size_t(d)];
    return names.join(QStringLiteral(", "));
}

QString timesShort(const QStringList &times)
{
    if (times.isEmpty())
        return kDash;
    QStringList sorted = times;
    // Sorting as text gives clock order only for zero-padded times: "09:00" comes before "19:00",
    // but "9:00" would come after it.
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(QStringLiteral(" · "));
}

QString shortTpl(const std::optional<QString> &text)
{
    const QString t = text ? tesmor::trim(*text) : QString();
    if (t.isEmpty())
        return kDash;
    // 44 characters stay whole; 45 become the first 43 and the ellipsis, so the result is no
    // longer than 44.
    if (t.size() > 44)
        return t.left(43) + QStringLiteral("…");
    return t;
}

std::optional<QDateTime> parseDbUtc(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString t = tesmor::trim(*text);
    if (t.isEmpty())
        return std::nullopt;
    // The ISO parser gets a "T" between date and time, so "2024-03-05 08:30:00" becomes
    // "2024-03-05T08:30:00".
    if (!t.contains(u'T')) {
        const qsizetype blank = t.indexOf(u' ');
        if (blank >= 0)
            t[blank] = u'T';
    }
    // Without a zone the text is UTC; with one it is converted.
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    // Local time here means that the text named no zone, so its digits are kept and relabelled as
    // UTC. A text with "+02:00" is shifted instead: 10:00 becomes 08:00 UTC.
    QDateTime utc = dt.timeSpec() == Qt::LocalTime ? QDateTime(dt.date(), dt.time(), Qt::UTC) : dt.toUTC();
    const QTime c = utc.time();
    utc.setTime(QTime(c.hour(), c.minute(), c.second()));
    return utc;
}

QString formatHrLocal(const QDateTime &instant) { return dottedStamp(instant.toLocalTime()); }

QString formatUtc(const QDateTime &instant) { return dottedStamp(instant.toUTC()) + QStringLiteral(" UTC"); }

QString formatIn(const QDateTime &next, const QDateTime &now)
{
    // 59 seconds ahead cut to 0 minutes and show "sad", as does a time already past. 125 minutes
    // split into 2 and 5, "za 2h 5min".
    const qint64 m = now.msecsTo(next) / 60000; // cut towards zero
    if (m <= 0)
        return QStringLiteral("sad");
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    if (h == 0)
        return QStringLiteral("za %1min").arg(r);
    if (r == 0)
        return QStringLiteral("za %1h").arg(h);
    return QStringLiteral("za %1h %2min").arg(h).arg(r);
}

QString nextRunLabelLocal(bool active, const std::optional<QString> &nextRunAtUtc)
{
    // Pause is checked first, so a stored next run of a paused schedule is not shown.
    if (!active)
        return QStringLiteral("— (pauzirano)");
    const auto at = parseDbUtc(nextRunAtUtc);
    return at ? formatHrLocal(*at) : kDash;
}

QString nextRunLabelWithIn(bool active, const std::optional<QString> &nextRunAtUtc, const QDateTime &now)
{
    if (!active)
        return QStringLiteral("— (pauzirano)");
    const auto at = parseDbUtc(nextRunAtUtc);
    return at ? formatHrLocal(*at) + QStringLiteral(" · ") + formatIn(*at, now) : kDash;
}

} // namespace settings_texts
