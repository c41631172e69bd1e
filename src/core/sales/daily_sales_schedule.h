#pragma once
#include "utils/json_utils.h"

#include <QString>
#include <QStringList>
#include <optional>

// The server's one schedule of the daily report e-mail. Immutable: the
// editors change it through copyWith and send it back whole.
class DailySalesSchedule
{
public:
    qint64 id = 0;
    QString name;
    bool isActive = false;
    QString timezone = QStringLiteral("Europe/Zagreb");
    qint64 daysMask = 127; // bit 0 Monday … bit 6 Sunday
    qint64 graceMinutes = 3;
    QString sendFor = QStringLiteral("today"); // "today" or "yesterday"
    QStringList times;                         // "HH:mm"
    QStringList recipients;
    std::optional<QString> nextRunAtUtc;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static DailySalesSchedule fromJson(const Json &j);
    // id, timezone and the server's time stamps are never changed here.
    DailySalesSchedule copyWith(std::optional<QString> name = std::nullopt, std::optional<bool> isActive = std::nullopt,
                                std::optional<qint64> daysMask = std::nullopt,
                                std::optional<qint64> graceMinutes = std::nullopt,
                                std::optional<QString> sendFor = std::nullopt,
                                std::optional<QStringList> times = std::nullopt,
                                std::optional<QStringList> recipients = std::nullopt) const;
    Json toUpdatePayload() const;
    bool operator==(const DailySalesSchedule &) const = default;

    // "times_json" / "recipients_json": an array, or a text holding one.
    static QStringList _parseJsonList(const Json &v);
};
