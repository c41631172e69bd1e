#pragma once
// The edits of the report schedule editor as pure functions over the record:
// each returns the changed copy (id, zone and the server's time stamps pass
// through unchanged).
#include "core/sales/daily_sales_schedule.h"

#include <QTime>

namespace schedule_edits {

enum class Preset { daily19, monFri19, twiceDaily };

// Active, the preset's days, times, "today" and 3 minutes of grace; the
// name and the recipients stay.
DailySalesSchedule applyPreset(const DailySalesSchedule &s, Preset p);
DailySalesSchedule toggleDay(const DailySalesSchedule &s, int day); // 0 Monday … 6 Sunday
bool dayOn(const DailySalesSchedule &s, int day);

// "HH:mm" of a clock time.
QString fmtTime(const QTime &t);
// Adds a time to the set of times: no duplicates, sorted.
DailySalesSchedule addTime(const DailySalesSchedule &s, const QTime &t);
// Replaces `old` by `t` in the set of times (an existing time merges).
DailySalesSchedule editTime(const DailySalesSchedule &s, const QString &old, const QTime &t);
// Every entry equal to `slot` removed, the others in their order.
DailySalesSchedule removeTime(const DailySalesSchedule &s, const QString &slot);
// Where the time dialog starts for a stored slot: its hour and minute when
// they make a clock time, else 19:00.
QTime pickerStart(const QString &slot);

// The trimmed address added when not present with the same letters and
// case; sorted by character codes. The caller has checked the address.
DailySalesSchedule addRecipient(const DailySalesSchedule &s, const QString &address);
// Every recipient equal to `address` ignoring case removed.
DailySalesSchedule removeRecipient(const DailySalesSchedule &s, const QString &address);

// The slider's position for a stored grace: within 1 to 15.
int graceSliderPosition(qint64 grace);

} // namespace schedule_edits
