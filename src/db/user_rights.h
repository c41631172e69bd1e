#pragma once
// What the signed-in user may do, as the server decides it: its role and user
// id, stored at sign-in. Screens offer only what is allowed here, so that a
// user is not shown a menu entry or asked a question the server then refuses;
// the server still checks every request.
#include "core/preferences.h"

#include <QString>
#include <QtGlobal>
#include <optional>

class UserRights
{
public:
    // The signed-in user's, read from the stored session.
    static UserRights of(const Preferences &prefs)
    {
        const QString role = prefs.getString(QStringLiteral("role")).value_or(QString());
        return UserRights(role == u"admin", role == u"manager", prefs.getInt(QStringLiteral("user_id")));
    }
    UserRights() = default;
    UserRights(bool admin, bool manager, std::optional<qint64> userId)
        : m_admin(admin), m_manager(manager), m_userId(userId)
    {
    }

    bool isAdmin() const { return m_admin; }
    // An administrator or a manager: shared settings, catalogue and import
    // deletions, the orders' administration.
    bool isManager() const { return m_admin || m_manager; }
    std::optional<qint64> userId() const { return m_userId; }
    // A record kept per author (an offer's acceptance and deletion, a service
    // document): its author, an administrator or a manager. A record without
    // a known author is a manager's to change.
    bool mayChangeOwnedBy(std::optional<qint64> authorId) const
    {
        return isManager() || (m_userId && authorId && *m_userId == *authorId);
    }

private:
    bool m_admin = false;
    bool m_manager = false;
    std::optional<qint64> m_userId;
};
