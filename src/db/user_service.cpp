/*
 * Turns user administration and activity-log calls into server requests and their answers into
 * models or plain JSON. Each fetch awaits the client and hands the whole answer to a static
 * reader, which needs no connection. The calls that change users post a JSON body; addUser and
 * updateUser also read the body of a 409 to throw a more exact exception. The service holds just a
 * reference to the client, which must outlive it and its running calls.
 */
#include "db/user_service.h"
#include "core/api/api_client.h"
#include "utils/text_utils.h"

namespace {

using tesmor::json::at;
using tesmor::json::recordInt;

// Anything but an object gives an empty object, so the caller can iterate the result without a
// check. Entries with an empty key are skipped.
Json intMap(const Json &v)
{
    Json out = Json::object();
    if (!v.is_object())
        return out;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (!it.key().empty())
            out[it.key()] = recordInt(it.value());
    return out;
}

// An inner value that is not an object keeps its key: {"x": 5} becomes {"x": {}}, because intMap
// turns the 5 into an empty object.
Json mapOfIntMaps(const Json &v)
{
    Json out = Json::object();
    if (!v.is_object())
        return out;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (!it.key().empty())
            out[it.key()] = intMap(it.value());
    return out;
}

using tesmor::json::objectOrEmpty;
using tesmor::json::strictObjectsOf;

void addIfNotBlank(TextPairs &q, const char *name, const QString &value)
{
    const QString t = tesmor::trim(value);
    if (!t.isEmpty())
        q.emplace_back(QLatin1String(name), t);
}

} // namespace

// Every key is set whatever the answer holds: three counts, seven days, two names and three maps
// make the fifteen. Screens can therefore read them without testing for presence.
Json UserService::dashboardStatsFromJson(const Json &answer)
{
    const Json &data = at(answer, "data");
    Json out = Json::object();
    out["users"] = recordInt(at(data, "users"));
    out["logins"] = recordInt(at(data, "logins"));
    out["logouts"] = recordInt(at(data, "logouts"));
    for (int n = 1; n <= 7; ++n) {
        const std::string key = "logins_day" + std::to_string(n);
        out[key] = recordInt(at(data, key.c_str()));
    }
    out["most_used_module"] = tesmor::json::s(tesmor::json::recordText(at(data, "most_used_module"), "-"));
    out["most_active_user"] = tesmor::json::s(tesmor::json::recordText(at(data, "most_active_user"), "-"));
    out["most_docs_by_type"] = intMap(at(data, "most_docs_by_type"));
    out["most_docs_by_user"] = intMap(at(data, "most_docs_by_user"));
    out["most_docs_by_type_segmented"] = mapOfIntMaps(at(data, "most_docs_by_type_segmented"));
    return out;
}

// The rows are passed on as they came, without a model, so their fields are still unchecked for
// the caller.
QList<Json> UserService::recentLoginsFromJson(const Json &answer)
{
    return strictObjectsOf<QList<Json>, BadFormatException>(objectOrEmpty<BadFormatException>(answer, "data"), "rows",
                                                            [](const Json &row) { return row; });
}

TextPairs UserService::logQuery(const UserLogQuery &query)
{
    // Limit and offset go out even without a filter; the offset counts rows, not pages, so 100
    // asks for the third page of 50.
    TextPairs q{{QStringLiteral("limit"), kLogPageSize},
                {QStringLiteral("offset"), query.offset}};
    addIfNotBlank(q, "q", query.q);
    addIfNotBlank(q, "action", query.action);
    addIfNotBlank(q, "action_type", query.actionType);
    // One filter text is sent under two names: "ana" gives both user=ana and ime_prezime=ana.
    addIfNotBlank(q, "user", query.user);
    addIfNotBlank(q, "ime_prezime", query.user);
    return q;
}

UserLogPage UserService::logPageFromJson(const Json &answer)
{
    UserLogPage page;
    const Json &data = at(answer, "data");
    const auto read = &UserLog::fromJson;
    using Rows = decltype(page.rows);
    // Three answer shapes are read: rows inside a "data" object, "data" being the list itself, and
    // "rows" beside it at the top. An empty "data" list takes the last branch, so top-level rows
    // are still looked for.
    if (data.is_object())
        page.rows = strictObjectsOf<Rows, BadFormatException>(data, "rows", read);
    else if (data.is_array() && !data.empty())
        page.rows = strictObjectsOf<Rows, BadFormatException>(answer, "data", read);
    else
        page.rows = strictObjectsOf<Rows, BadFormatException>(answer, "rows", read);
    // Only a "data" object can name a total beyond this page, with the row count as fallback. A
    // bare list of 50 rows gives 50 even if the server has more.
    page.total = data.is_object() ? recordInt(at(data, "total"), page.rows.size()) : page.rows.size();
    return page;
}

QList<User> UserService::usersFromJson(const Json &answer)
{
    return strictObjectsOf<QList<User>, BadFormatException>(objectOrEmpty<BadFormatException>(answer, "data"), "rows",
                                                            &User::fromJson);
}

QCoro::Task<Json> UserService::fetchDashboardStats()
{
    co_return dashboardStatsFromJson(co_await m_api.getJson(QStringLiteral("/logs/stats.php")));
}

QCoro::Task<QList<Json>> UserService::fetchRecentLogins()
{
    co_return recentLoginsFromJson(co_await m_api.getJson(QStringLiteral("/logs/recent_logins.php")));
}

QCoro::Task<UserLogPage> UserService::fetchUserLogsPage(UserLogQuery query)
{
    co_return logPageFromJson(co_await m_api.getJson(QStringLiteral("/logs/list.php"), logQuery(query)));
}

QCoro::Task<QList<User>> UserService::fetchUsers()
{
    co_return usersFromJson(co_await m_api.getJson(QStringLiteral("/users/list.php")));
}

QCoro::Task<void> UserService::addUser(QString username, QString password, QString imePrezime, QString role)
{
    Json body = Json::object();
    body["username"] = tesmor::json::s(username);
    body["password"] = tesmor::json::s(password);
    body["ime_prezime"] = tesmor::json::s(imePrezime);
    body["role"] = tesmor::json::s(role);
    // The exact exception is kept here and thrown once the handler has ended; other errors are
    // rethrown from inside it unchanged.
    std::optional<DeletedUserNameException> deleted;
    std::optional<UserNameTakenException> taken;
    try {
        co_await m_api.postJson(QStringLiteral("/users/create.php"), std::move(body));
    } catch (const ApiException &e) {
        // For a status other than 409 the body is not looked at, so neither check below matches
        // and the error goes on as it is.
        const QString refusal = e.statusCode() == 409 ? e.body().value_or(QString()) : QString();
        const std::optional<qint64> id = deletedUserOf(refusal);
        if (id)
            deleted.emplace(exceptionText(e), *id);
        else if (nameTakenIn(refusal))
            taken.emplace(exceptionText(e));
        else
            throw;
    }
    // Both types derive from ApiException, so a caller must catch them before the general type to
    // tell them apart.
    if (deleted)
        throw DeletedUserNameException(*deleted);
    if (taken)
        throw UserNameTakenException(*taken);
}

bool UserService::nameTakenIn(const QString &refusalBody)
{
    // With exceptions switched off, text that is not JSON parses to a discarded value, which is no
    // object, and the result is false.
    const Json answer = Json::parse(refusalBody.toStdString(), nullptr, false);
    return answer.is_object() &&
           tesmor::json::text(tesmor::json::at(answer, "code")) == QLatin1String("USERNAME_TAKEN");
}

QCoro::Task<void> UserService::restoreUser(qint64 id, QString imePrezime, QString password, QString role)
{
    Json body = Json::object();
    body["id"] = id;
    body["ime_prezime"] = tesmor::json::s(imePrezime);
    body["role"] = tesmor::json::s(role);
    // Without a new password the key is left out, whereas updateUser sends it even when empty.
    if (!password.isEmpty())
        body["password"] = tesmor::json::s(password);
    co_await m_api.postJson(QStringLiteral("/users/restore.php"), std::move(body));
}

std::optional<qint64> UserService::deletedUserOf(const QString &refusalBody)
{
    const Json answer = Json::parse(refusalBody.toStdString(), nullptr, false);
    if (!answer.is_object() || tesmor::json::text(tesmor::json::at(answer, "code")) != QLatin1String("USER_DELETED"))
        return std::nullopt;
    const std::optional<qint64> id =
        tesmor::json::wholeNumberOpt(tesmor::json::at(tesmor::json::at(answer, "data"), "deleted_user_id"));
    // A body with code USER_DELETED and deleted_user_id 17 gives 17. An id of 0 or below counts as
    // none, and addUser then rethrows the original error, since there is nobody to restore.
    return id && *id > 0 ? id : std::nullopt;
}

QCoro::Task<void> UserService::updateUser(qint64 id, QString username, QString imePrezime, QString password,
                                          QString role)
{
    Json body = Json::object();
    body["id"] = id;
    body["username"] = tesmor::json::s(username);
    body["ime_prezime"] = tesmor::json::s(imePrezime);
    body["password"] = tesmor::json::s(password);
    body["role"] = tesmor::json::s(role);
    std::optional<UserNameTakenException> taken;
    try {
        co_await m_api.postJson(QStringLiteral("/users/update.php"), std::move(body));
    } catch (const ApiException &e) {
        // A 409 with any other code, USER_DELETED included, stays a plain ApiException here.
        if (e.statusCode() != 409 || !nameTakenIn(e.body().value_or(QString())))
            throw;
        taken.emplace(exceptionText(e));
    }
    if (taken)
        throw UserNameTakenException(*taken);
}

QCoro::Task<void> UserService::deleteUser(qint64 id)
{
    Json body = Json::object();
    body["id"] = id;
    co_await m_api.postJson(QStringLiteral("/users/delete.php"), std::move(body));
}
