/*
 * Makes each edit of a report schedule as a new copy and leaves the given one untouched. The
 * functions hand copyWith() the changed fields by position and nullopt for the others, so the
 * argument's place decides what changes. Additions to the times and recipients go through one
 * helper that keeps the list sorted and without repeats.
 */
#include "features/settings/utils/schedule_edits.h"

#include "utils/text_utils.h"

#include <algorithm>

namespace schedule_edits {

namespace {

QStringList sortedSet(QStringList list)
{
    // unique() drops only equal neighbours, hence the sort first: 19:05, 07:10, 19:05 becomes
    // 07:10, 19:05.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

} // namespace

// Bit 0 of the mask is Monday: 127 sets all seven days, 31 the first five.
DailySalesSchedule applyPreset(const DailySalesSchedule &s, Preset p)
{
    const QString today = QStringLiteral("today");
    switch (p) {
    case Preset::daily19:
        return s.copyWith(std::nullopt, true, 127, 3, today, QStringList{QStringLiteral("19:00")});
    case Preset::monFri19:
        return s.copyWith(std::nullopt, true, 31, 3, today, QStringList{QStringLiteral("19:00")});
    case Preset::twiceDaily:
        return s.copyWith(std::nullopt, true, 127, 3, today,
                          QStringList{QStringLiteral("07:10"), QStringLiteral("19:05")});
    }
    return s;
}

bool dayOn(const DailySalesSchedule &s, int day) { return (s.daysMask & (qint64(1) << day)) != 0; }

DailySalesSchedule toggleDay(const DailySalesSchedule &s, int day)
{
    // XOR flips one bit: 31 with day 5 gives 63, and again gives 31.
    return s.copyWith(std::nullopt, std::nullopt, s.daysMask ^ (qint64(1) << day));
}

// The leading zero makes text order the same as time order.
QString fmtTime(const QTime &t) { return t.toString(QStringLiteral("HH:mm")); }

DailySalesSchedule addTime(const DailySalesSchedule &s, const QTime &t)
{
    QStringList times = s.times;
    times << fmtTime(t);
    return s.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, sortedSet(times));
}

DailySalesSchedule editTime(const DailySalesSchedule &s, const QString &old, const QTime &t)
{
    QStringList times = s.times;
    // If the new time is already listed, the two merge into one.
    times.removeAll(old);
    times << fmtTime(t);
    return s.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, sortedSet(times));
}

DailySalesSchedule removeTime(const DailySalesSchedule &s, const QString &slot)
{
    QStringList times = s.times;
    times.removeAll(slot);
    return s.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, times);
}

QTime pickerStart(const QString &slot)
{
    const QStringList parts = slot.split(u':');
    if (parts.size() != 2)
        return QTime(19, 0);
    bool hourOk = false;
    bool minuteOk = false;
    const int h = parts[0].toInt(&hourOk);
    const int m = parts[1].toInt(&minuteOk);
    // A bad part falls back alone, "ab:15" giving 19:15; an impossible time such as "25:10" gives
    // 19:00.
    const QTime t(hourOk ? h : 19, minuteOk ? m : 0);
    return t.isValid() ? t : QTime(19, 0);
}

DailySalesSchedule addRecipient(const DailySalesSchedule &s, const QString &address)
{
    QStringList list = s.recipients;
    list << tesmor::trim(address);
    return s.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      sortedSet(list));
}

DailySalesSchedule removeRecipient(const DailySalesSchedule &s, const QString &address)
{
    QStringList list;
    // Removes every spelling that differs only in case.
    for (const QString &r : s.recipients)
        if (r.compare(address, Qt::CaseInsensitive) != 0)
            list << r;
    return s.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, list);
}

// 0 shows as 1 and 40 as 15; the schedule keeps its value.
int graceSliderPosition(qint64 grace) { return int(std::clamp<qint64>(grace, 1, 15)); }

} // namespace schedule_edits
