#pragma once
#include "utils/json_utils.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One entry of the activity log.
struct UserLog
{
    QString imePrezime = QStringLiteral("Nepoznat korisnik");
    QString platform = QStringLiteral("-");
    QString module = QStringLiteral("-");
    QString documentType = QStringLiteral("-");
    QString action = QStringLiteral("-");
    QString actionType = QStringLiteral("other");
    QDateTime timestamp; // the time of reading when missing or unparsable
    QString details;

    static UserLog fromJson(const Json &obj);
};

// One page of the activity log: its rows and the number of matching entries.
struct UserLogPage
{
    QList<UserLog> rows;
    qint64 total = 0;
};
