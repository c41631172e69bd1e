#pragma once
#include "models/app_version.h"
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class ApiClient;

// The fields of a version that the administration creates or edits; absent
// values are sent as JSON null.
struct AppVersionFields
{
    QString version;
    std::optional<QString> releaseNotes;
    std::optional<QString> instructions;
    std::optional<QString> link;
    std::optional<QString> apkLink;
    std::optional<QString> winSha256;
    std::optional<QString> apkSha256;
};

// Client of the published application versions. No call tests the envelope's
// "ok"; the server client's errors reach the caller.
class AppInfoService
{
public:
    explicit AppInfoService(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    // Nothing when no version is published.
    QCoro::Task<std::optional<AppVersion>> fetchLatestVersion();
    QCoro::Task<QList<AppVersion>> fetchAllVersions();
    QCoro::Task<void> insertVersion(AppVersionFields fields);
    QCoro::Task<void> updateVersion(qint64 id, AppVersionFields fields);
    QCoro::Task<void> deleteVersion(qint64 id);
    // Answers the "data" object ("download_url", "sha256"); empty when missing.
    // `progress` hears the bytes sent and the whole request's size.
    QCoro::Task<Json> uploadInstaller(QString filePath, QString platform, QString version,
                                      std::function<void(qint64, qint64)> progress = {});

    static QString _normalizeInstallerPlatform(const QString &platform);
    static Json versionBody(const AppVersionFields &fields, std::optional<qint64> id = std::nullopt);

private:
    ApiClient &m_api;
};
