#pragma once
#include "utils/json_utils.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One user account of the administration.
struct User
{
    qint64 id = 0;
    QString username;
    QString imePrezime;
    QString role = QStringLiteral("user"); // "admin", "manager" or "user"
    std::optional<QDateTime> createdAt;

    static User fromJson(const Json &obj);
};

