/*
 * Derives the rights from the stored role and user id; a missing role sets neither flag.
 */
#include "db/user_rights.h"

#include "core/preferences.h"

#include <QString>

UserRights UserRights::of(const Preferences &prefs)
{
    const QString role = prefs.getString(QStringLiteral("role")).value_or(QString());
    return UserRights(role == u"admin", role == u"manager", prefs.getInt(QStringLiteral("user_id")));
}
