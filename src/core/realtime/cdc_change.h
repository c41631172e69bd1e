#pragma once
#include "utils/json_utils.h"

#include <QMetaType>
#include <QString>

// One change announced by the server's change feed.
struct CdcChange
{
    qint64 id = 0;  // the server's sequence number; grows along the feed
    QString topic;  // e.g. "daily_sales"
    QString key;    // which record changed, in the topic's own key format

    // Throws TesmorException when "id" or "changed_at" is missing or not a
    // number; the other members are read leniently.
    static CdcChange fromJson(const Json &obj);

    friend bool operator==(const CdcChange &, const CdcChange &) = default;
};

Q_DECLARE_METATYPE(CdcChange)
