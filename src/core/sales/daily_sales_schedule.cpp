/*
 * Reads the report schedule from JSON, makes edited copies of it and builds the update to send
 * back. Fields that yield no value on reading take the same defaults as a freshly made object. The
 * two lists come in as times_json and recipients_json but go out as times and recipients, so
 * fromJson cannot read an update payload back in full.
 */
#include "core/sales/daily_sales_schedule.h"

#include "utils/text_utils.h"

using namespace tesmor::json;

QStringList DailySalesSchedule::_parseJsonList(const Json &v)
{
    if (v.is_array())
        return textList(v);
    if (!v.is_string())
        return {};
    const QString raw = text(v);
    if (tesmor::isBlank(raw))
        return {};
    // The text ["08:00","16:00"] gives two entries; text that does not parse, or parses to
    // something other than an array, gives the same empty list as blank text.
    const auto decoded = parse(raw);
    return decoded && decoded->is_array() ? textList(*decoded) : QStringList();
}

DailySalesSchedule DailySalesSchedule::fromJson(const Json &j)
{
    DailySalesSchedule s;
    s.id = intFromText(at(j, "id")).value_or(0);
    s.name = text(at(j, "name"));
    const Json &active = at(j, "is_active");
    // A JSON boolean counts as it is; any other value switches the schedule on only when its
    // literal text is 1, so the text "true" leaves it off.
    s.isActive = (active.is_boolean() && active.get<bool>()) || (!active.is_boolean() && literalText(active) == u"1");
    s.timezone = textOpt(at(j, "timezone")).value_or(QStringLiteral("Europe/Zagreb"));
    // 127 is 1111111 in binary: bits 0 to 6 are set, one for each weekday.
    s.daysMask = intFromText(at(j, "days_mask")).value_or(127);
    s.graceMinutes = intFromText(at(j, "grace_minutes")).value_or(3);
    s.sendFor = textOpt(at(j, "send_for")).value_or(QStringLiteral("today"));
    s.times = _parseJsonList(at(j, "times_json"));
    s.recipients = _parseJsonList(at(j, "recipients_json"));
    s.nextRunAtUtc = textOpt(at(j, "next_run_at_utc"));
    s.createdAt = textOpt(at(j, "created_at"));
    s.updatedAt = textOpt(at(j, "updated_at"));
    return s;
}

// An argument left at nullopt keeps the field. An empty value still overwrites: QStringList()
// clears the times, while {} is nullopt and keeps them.
DailySalesSchedule DailySalesSchedule::copyWith(std::optional<QString> name, std::optional<bool> isActive,
                                                std::optional<qint64> daysMask, std::optional<qint64> graceMinutes,
                                                std::optional<QString> sendFor, std::optional<QStringList> times,
                                                std::optional<QStringList> recipients) const
{
    DailySalesSchedule s = *this;
    if (name)
        s.name = *name;
    if (isActive)
        s.isActive = *isActive;
    if (daysMask)
        s.daysMask = *daysMask;
    if (graceMinutes)
        s.graceMinutes = *graceMinutes;
    if (sendFor)
        s.sendFor = *sendFor;
    if (times)
        s.times = *times;
    if (recipients)
        s.recipients = *recipients;
    return s;
}

Json DailySalesSchedule::toUpdatePayload() const
{
    Json o = Json::object();
    o["id"] = id;
    o["name"] = s(name);
    o["is_active"] = isActive ? 1 : 0;
    o["timezone"] = s(timezone);
    o["days_mask"] = daysMask;
    o["grace_minutes"] = graceMinutes;
    o["send_for"] = s(sendFor);
    o["times"] = textArray(times);
    o["recipients"] = textArray(recipients);
    return o;
}
