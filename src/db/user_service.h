#pragma once
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "models/user.h"
#include "models/user_log.h"
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class ApiClient;

// A new user refused because a deleted user holds the name: that user's id,
// whom UserService::restoreUser brings back.
class DeletedUserNameException : public ApiException
{
public:
    DeletedUserNameException(QString message, qint64 deletedUserId)
        : ApiException(message, 409, std::nullopt, message), m_id(deletedUserId)
    {
    }
    qint64 deletedUserId() const { return m_id; }

private:
    qint64 m_id;
};

// A user refused because another user holds the name (as names compare).
class UserNameTakenException : public ApiException
{
public:
    explicit UserNameTakenException(QString message) : ApiException(message, 409, std::nullopt, message) {}
};

// Filters of one activity-log page; blank texts are not sent.
struct UserLogQuery
{
    QString action;
    QString actionType;
    qint64 offset = 0;
    QString q;
    QString user;
};

// Client of the user administration and the activity-log queries. No call
// tests the envelope's "ok"; the server client's errors reach the caller.
class UserService
{
public:
    static constexpr int kLogPageSize = 50;

    explicit UserService(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    // Always all fifteen keys (see dashboardStatsFromJson).
    QCoro::Task<Json> fetchDashboardStats();
    QCoro::Task<QList<Json>> fetchRecentLogins();
    QCoro::Task<UserLogPage> fetchUserLogsPage(UserLogQuery query);
    QCoro::Task<QList<User>> fetchUsers();
    // Throws DeletedUserNameException when a deleted user holds the name,
    // UserNameTakenException when another user does (updateUser too).
    QCoro::Task<void> addUser(QString username, QString password, QString imePrezime, QString role);
    // A deleted user back, with this name, role and (unless empty) password.
    QCoro::Task<void> restoreUser(qint64 id, QString imePrezime, QString password, QString role);
    QCoro::Task<void> updateUser(qint64 id, QString username, QString imePrezime, QString password, QString role);
    QCoro::Task<void> deleteUser(qint64 id);

    // ---- The readers, public for tests.
    static Json dashboardStatsFromJson(const Json &answer);
    static UserLogPage logPageFromJson(const Json &answer);
    static QList<User> usersFromJson(const Json &answer);
    static QList<Json> recentLoginsFromJson(const Json &answer);
    static TextPairs logQuery(const UserLogQuery &query);
    // The deleted user a refused creation names, from the refusal's body.
    static std::optional<qint64> deletedUserOf(const QString &refusalBody);
    // Whether a refusal's body says another user holds the name.
    static bool nameTakenIn(const QString &refusalBody);

private:
    ApiClient &m_api;
};
