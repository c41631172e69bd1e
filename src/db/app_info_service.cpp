/*
 * Turns calls about published versions into requests to the server's "/versions/" scripts, and the
 * JSON answers into AppVersion values. The two fetches check the shape of the answer and throw
 * BadFormatException when it is wrong. Create, update and delete ignore the answer's content, so a
 * failure reaches the caller only as an exception from the request.
 */
#include "db/app_info_service.h"
#include "core/api/api_client.h"
#include "utils/text_utils.h"

QString AppInfoService::_normalizeInstallerPlatform(const QString &platform)
{
    const QString p = tesmor::trim(platform).toLower();
    if (p == u"win" || p == u"windows" || p == u"exe")
        return QStringLiteral("win");
    if (p == u"apk" || p == u"android")
        return QStringLiteral("apk");
    // An unknown platform is passed on trimmed and lower-cased: "iOS" becomes "ios".
    return p;
}

Json AppInfoService::versionBody(const AppVersionFields &f, std::optional<qint64> id)
{
    Json body = Json::object();
    // Only an update carries an id. The optional fields below are written every time, so one left
    // unset is sent as null rather than left out of the body.
    if (id)
        body["id"] = *id;
    body["version"] = tesmor::json::s(f.version);
    body["release_notes"] = tesmor::json::textOrNull(f.releaseNotes);
    body["instructions"] = tesmor::json::textOrNull(f.instructions);
    body["link"] = tesmor::json::textOrNull(f.link);
    body["apk_link"] = tesmor::json::textOrNull(f.apkLink);
    body["win_sha256"] = tesmor::json::textOrNull(f.winSha256);
    body["apk_sha256"] = tesmor::json::textOrNull(f.apkSha256);
    return body;
}

QCoro::Task<std::optional<AppVersion>> AppInfoService::fetchLatestVersion()
{
    const Json answer = co_await m_api.getJson(QStringLiteral("/versions/latest.php"));
    const Json &data = tesmor::json::at(answer, "data");
    // A null "data" is the normal answer when nothing is published; any other non-object is a
    // format error, not an empty result.
    if (data.is_null())
        co_return std::nullopt;
    if (!data.is_object())
        throw BadFormatException(QStringLiteral("Neočekivan format odgovora: \"data\" nije objekt."));
    co_return AppVersion::fromJson(data);
}

QCoro::Task<QList<AppVersion>> AppInfoService::fetchAllVersions()
{
    const Json answer = co_await m_api.getJson(QStringLiteral("/versions/list.php"));
    const Json &rows = tesmor::json::at(tesmor::json::at(answer, "data"), "rows");
    QList<AppVersion> out;
    if (rows.is_null())
        co_return out;
    if (!rows.is_array())
        throw BadFormatException(QStringLiteral("Neočekivan format odgovora: \"rows\" nije lista."));
    for (const Json &row : rows) {
        // One bad row fails the whole call, so the caller does not get a list with rows silently
        // missing.
        if (!row.is_object())
            throw BadFormatException(QStringLiteral("Neočekivan format odgovora: redak nije objekt."));
        out << AppVersion::fromJson(row);
    }
    co_return out;
}

QCoro::Task<void> AppInfoService::insertVersion(AppVersionFields fields)
{
    co_await m_api.postJson(QStringLiteral("/versions/create.php"), versionBody(fields));
}

QCoro::Task<void> AppInfoService::updateVersion(qint64 id, AppVersionFields fields)
{
    co_await m_api.postJson(QStringLiteral("/versions/update.php"), versionBody(fields, id));
}

QCoro::Task<void> AppInfoService::deleteVersion(qint64 id)
{
    Json body = Json::object();
    body["id"] = id;
    co_await m_api.postJson(QStringLiteral("/versions/delete.php"), std::move(body));
}

QCoro::Task<Json> AppInfoService::uploadInstaller(QString filePath, QString platform, QString version,
                                                  std::function<void(qint64, qint64)> progress)
{
    // Arguments as named locals: g++ 12 mishandles braced lists inside co_await.
    TextPairs fields;
    fields.emplace_back(QStringLiteral("platform"), _normalizeInstallerPlatform(platform));
    const QString v = tesmor::trim(version);
    // A blank version is left out of the form instead of being sent as an empty field.
    if (!v.isEmpty())
        fields.emplace_back(QStringLiteral("version"), v);
    TextPairs files;
    files.emplace_back(QStringLiteral("file"), filePath);
    const Json answer =
        co_await m_api.postMultipart(QStringLiteral("/versions/upload_installer.php"), fields, files, fields,
                                     std::move(progress));
    const Json &data = tesmor::json::at(answer, "data");
    // The object is copied because `data` refers into `answer`, which ends with the coroutine.
    // Anything but an object gives an empty one, so callers must check for the keys they need.
    co_return data.is_object() ? Json(data) : Json::object();
}
