#pragma once
// The short texts of the report schedule and the mail settings, shared by the
// settings hub and the schedule editor. Pure functions; the current time
// comes in where a text depends on it.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace settings_texts {

inline const QString kDash = QStringLiteral("—");

// Weekdays of a mask (bit 0 Monday … bit 6 Sunday, higher bits ignored):
// "—", "Svaki dan", "Pon–Pet", "Vikend" or the short names joined by ", ".
QString daysShortFromMask(qint64 mask);
// The full names of the days, Monday first: "Nijedan dan nije odabran",
// "Svaki dan" or the names joined by ", ".
QString selectedDaysLabel(qint64 mask);
// A sorted copy of the times joined by " · "; "—" for none.
QString timesShort(const QStringList &times);
// A subject trimmed and cut to 44 characters ("…" after 43); "—" when blank.
QString shortTpl(const std::optional<QString> &text);

// A stored UTC time ("yyyy-MM-dd HH:mm:ss", ISO with or without a zone) as a
// UTC instant; nothing for a blank or unreadable text.
std::optional<QDateTime> parseDbUtc(const std::optional<QString> &text);
// "dd.MM.yyyy. HH:mm" in the computer's time zone.
QString formatHrLocal(const QDateTime &instant);
// "dd.MM.yyyy. HH:mm UTC".
QString formatUtc(const QDateTime &instant);
// The time until `next` seen at `now`: "sad", "za 5min", "za 2h", "za 2h 5min".
QString formatIn(const QDateTime &next, const QDateTime &now);

// The next run as the hub shows it: "— (pauzirano)" for a paused schedule,
// "—" without a readable time, else the local form.
QString nextRunLabelLocal(bool active, const std::optional<QString> &nextRunAtUtc);
// The same with the distance, as the schedule editor shows it.
QString nextRunLabelWithIn(bool active, const std::optional<QString> &nextRunAtUtc, const QDateTime &now);

} // namespace settings_texts
