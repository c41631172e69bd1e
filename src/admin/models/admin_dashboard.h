#pragma once
// The admin dashboard's figures as the screen reads them, from the maps the
// user service answers.
#include "utils/json_utils.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <array>

namespace admin {

// One document type's counts per user, in the answer's order.
struct TypeCounts
{
    QString type;
    QList<QPair<QString, qint64>> users;
};

struct DashboardStats
{
    qint64 users = 0;
    qint64 logins = 0;
    qint64 logouts = 0;
    std::array<qint64, 7> loginsDay{}; // [0] six days ago .. [6] today
    QString mostUsedModule = QStringLiteral("-");
    QString mostActiveUser = QStringLiteral("-");
    QList<TypeCounts> segmented;

    // From UserService::fetchDashboardStats's map (every key present).
    static DashboardStats fromJson(const Json &stats);
};

// One recent sign-in, sign-out or module opening.
struct RecentActivity
{
    QString timestamp;              // as the server wrote it
    std::optional<QDateTime> moment; // when the text reads as one
    QString user = QStringLiteral("Nepoznato");
    QString type;

    static RecentActivity fromJson(const Json &row);
};

} // namespace admin
