#pragma once
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class ApiClient;
class OneShotTimer;
class Preferences;

// What a sign-in came to: the user, or why there is none.
struct LoginResult
{
    // The "user" object of an accepted answer.
    std::optional<Json> user;
    // Why there is no user when it is not the credentials: no connection, no
    // answer in time, a server error, too many attempts, an unusable answer.
    // The text the user reads. None without a user: the server refused the
    // name or the password.
    std::optional<QString> failure;
    // How long the server makes the name's next try wait, when it says so
    // (after a wrong password, or a try before that wait was over).
    std::optional<std::chrono::milliseconds> wait;
};

// Signs a user in and out. Who is signed in lives only in four preferences
// ("user_id", "username", "ime_prezime", "role"), written and removed together;
// the server's own session travels in the cookie store, which stays untouched.
class AuthService
{
public:
    AuthService(ApiClient &api, Preferences &prefs);
    ~AuthService();

    // The timer of logoutWithin's limit (a precise real one by default); tests
    // move its time by hand.
    void setLimitTimer(std::unique_ptr<OneShotTimer> timer);

    // The session keys in the order they are written and removed.
    static QStringList sessionKeys();

    // The user of an accepted answer; otherwise whether the credentials were
    // refused or something else failed (see LoginResult). Never throws. Both
    // values arrive already trimmed.
    QCoro::Task<LoginResult> login(QString username, QString password);

    // Tells the server when a user id is stored (its failure is ignored), then
    // removes the session keys. Never throws because of the server.
    QCoro::Task<void> logout();

    // logout() bounded by `limit`: when the server has not answered in time the
    // session keys are removed locally at once and false is returned, so a
    // closing window never waits on a dead server and the next start still
    // shows the login screen.
    QCoro::Task<bool> logoutWithin(std::chrono::milliseconds limit);

    // The checks of a login answer; the user object when it is accepted.
    static std::optional<Json> acceptedUser(const Json &answer);
    // The wait a refused sign-in's answer names ("retry_after_ms" of its data).
    static std::optional<std::chrono::milliseconds> waitOf(const QString &refusalBody);

private:
    void clearSession();

    ApiClient &m_api;
    Preferences &m_prefs;
    std::unique_ptr<OneShotTimer> m_limitTimer;
};
