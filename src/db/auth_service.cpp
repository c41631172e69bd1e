#include "db/auth_service.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/preferences.h"
#include "utils/log_utils.h"
#include "utils/qt_one_shot_timer.h"

#include <QDebug>
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroSignal>
#include <memory>

namespace {

// The platform the server records with each sign-in and sign-out.
const char *const kPlatform = "windows";

// Request bodies are built outside the coroutines: g++ 12 rejects braced
// JSON initialisers inside a coroutine body.
Json loginBody(const QString &username, const QString &password)
{
    return Json{{"username", tesmor::json::s(username)},
                {"password", tesmor::json::s(password)},
                {"platform", kPlatform}};
}

Json logoutBody(const Json &id) { return Json{{"user_id", id}, {"platform", kPlatform}}; }

// Fires once, when the first of two racing events arrives.
class RaceSignal : public QObject
{
    Q_OBJECT
signals:
    void decided();
};

} // namespace

QStringList AuthService::sessionKeys()
{
    return {QStringLiteral("user_id"), QStringLiteral("username"), QStringLiteral("ime_prezime"),
            QStringLiteral("role")};
}

std::optional<Json> AuthService::acceptedUser(const Json &answer)
{
    if (!answer.is_object())
        return std::nullopt;
    if (!tesmor::json::okTrue(answer))
        return std::nullopt;
    const Json &data = tesmor::json::at(answer, "data");
    if (!data.is_null() && !data.is_object())
        return std::nullopt;
    const Json &user = tesmor::json::at(data, "user");
    if (!user.is_object())
        return std::nullopt;
    const Json &id = tesmor::json::at(user, "id");
    if (!id.is_number() || !tesmor::json::intOpt(id).has_value())
        return std::nullopt;
    return user;
}

std::optional<std::chrono::milliseconds> AuthService::waitOf(const QString &refusalBody)
{
    const Json answer = Json::parse(refusalBody.toStdString(), nullptr, false);
    if (!answer.is_object())
        return std::nullopt;
    const std::optional<qint64> ms =
        tesmor::json::wholeNumberOpt(tesmor::json::at(tesmor::json::at(answer, "data"), "retry_after_ms"));
    if (!ms || *ms <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(*ms);
}

QCoro::Task<LoginResult> AuthService::login(QString username, QString password)
{
    Json answer;
    try {
        answer = co_await m_api.postJson(QString::fromUtf8("/auth/login.php"), loginBody(username, password));
    } catch (const std::exception &e) {
        qDebug().noquote() << "login failed:" << exceptionText(e);
        // Only the server's "no" to the name or the password is a refusal of
        // the credentials; a server that cannot be reached, a time-out or an
        // error of the server says so, or the user would go and reset a
        // password that is right.
        const auto *api = dynamic_cast<const ApiException *>(&e);
        const std::optional<std::chrono::milliseconds> wait =
            api ? waitOf(api->body().value_or(QString())) : std::nullopt;
        if (api && api->statusCode() == 401)
            co_return LoginResult{std::nullopt, std::nullopt, wait};
        // Tried before the name's wait was over: the password was not looked at.
        if (api && api->statusCode() == 429 && wait)
            co_return LoginResult{std::nullopt, QStringLiteral("Prijava za ovo korisničko ime još nije moguća."), wait};
        co_return LoginResult{std::nullopt, exceptionText(e)};
    } catch (...) {
        tesmor::logCaught("login failed");
        co_return LoginResult{std::nullopt, QStringLiteral("Prijava nije uspjela. Pokušajte ponovno.")};
    }

    if (!tesmor::json::okTrue(answer))
        co_return LoginResult{};
    auto user = acceptedUser(answer);
    if (!user)
        co_return LoginResult{std::nullopt, QStringLiteral("Poslužitelj je poslao neispravan odgovor na prijavu. "
                                                          "Pokušajte ponovno.")};

    const Json &u = *user;
    const qint64 id = *tesmor::json::intOpt(u["id"]);
    const Json &name = tesmor::json::at(u, "username");
    const Json &full = tesmor::json::at(u, "ime_prezime");
    const Json &role = tesmor::json::at(u, "role");
    m_prefs.setInt(QString::fromUtf8("user_id"), id);
    m_prefs.setString(QString::fromUtf8("username"), tesmor::json::recordText(name));
    m_prefs.setString(QString::fromUtf8("ime_prezime"), tesmor::json::recordText(full));
    m_prefs.setString(QString::fromUtf8("role"), tesmor::json::recordText(role, QString::fromUtf8("user")));
    co_return LoginResult{user, std::nullopt};
}

QCoro::Task<void> AuthService::logout()
{
    if (m_prefs.contains(QString::fromUtf8("user_id"))) {
        Json id;
        if (auto i = m_prefs.getInt(QString::fromUtf8("user_id")))
            id = *i;
        else if (auto d = m_prefs.getDouble(QString::fromUtf8("user_id")))
            id = tesmor::json::finiteOr(*d);
        else if (auto s = m_prefs.getString(QString::fromUtf8("user_id")))
            id = tesmor::json::s(*s);
        try {
            co_await m_api.postJson(QString::fromUtf8("/auth/logout.php"), logoutBody(id));
        } catch (...) {
            tesmor::logCaught("logout request failed");
        }
    }
    clearSession();
}

AuthService::AuthService(ApiClient &api, Preferences &prefs)
    : m_api(api), m_prefs(prefs), m_limitTimer(std::make_unique<QtOneShotTimer>())
{
}

AuthService::~AuthService() = default;

void AuthService::setLimitTimer(std::unique_ptr<OneShotTimer> timer) { m_limitTimer = std::move(timer); }

QCoro::Task<bool> AuthService::logoutWithin(std::chrono::milliseconds limit)
{
    auto race = std::make_shared<RaceSignal>();
    auto finished = std::make_shared<bool>(false);
    QCoro::connect(logout(), race.get(), [race, finished] {
        *finished = true;
        emit race->decided();
    });
    if (!*finished) {
        // Precise: a coarse timer (Qt's choice from 2 s up) may fire 5 % early.
        m_limitTimer->onTimeout([weak = std::weak_ptr<RaceSignal>(race)] {
            if (auto r = weak.lock())
                emit r->decided();
        });
        m_limitTimer->start(int(limit.count()));
        co_await qCoro(race.get(), &RaceSignal::decided);
    }
    if (*finished)
        co_return true;
    // The request may still answer later; it only removes keys that are gone.
    clearSession();
    co_return false;
}

void AuthService::clearSession()
{
    for (const QString &key : sessionKeys())
        m_prefs.remove(key);
}

#include "auth_service.moc"
