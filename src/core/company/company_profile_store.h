#pragma once
#include "core/company/company_profile.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

class CompanyProfileApi;
class Preferences;

// The last company profile in the preferences, and the logo images in a file
// cache (one file per logo URL in the application-support folder).
//
// Logos are downloads of the server client (ApiClient::download): no token and
// no cookies (the logo may live on any host), https unless on this machine, at
// most 5 redirects without downgrading to http, and given up beyond a size or
// a time without data.
class CompanyProfileStore
{
public:
    static constexpr const char *kProfileKey = "company_profile_cache_v1";
    static constexpr const char *kLogoUrlKey = "company_logo_url_cache_v1";
    static constexpr qint64 kDefaultMaxLogoBytes = 5 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kDefaultLogoTimeLimit{30000};

    CompanyProfileStore(CompanyProfileApi &api, Preferences &prefs);

    CompanyProfileApi &api() const { return m_api; }

    // Throws when the stored text is not a JSON object.
    QCoro::Task<std::optional<CompanyProfile>> getCachedProfile();
    QCoro::Task<void> setCachedProfile(CompanyProfile profile);
    QCoro::Task<CompanyProfile> fetchAndCache();
    // The cached profile unless forced; the cached one also when the server fails.
    QCoro::Task<CompanyProfile> getOrFetchProfile(bool forceRefresh = false);
    // No URL given: the cached logo URL. Nothing for download problems; throws
    // only when an existing cache file cannot be read. A logo in a format
    // documents may not draw (pdf::isDocumentLogo) comes as the one
    // pdf::logoForDocuments makes of it, and is cached so.
    QCoro::Task<std::optional<QByteArray>> getLogoBytes(std::optional<QString> logoUrl = std::nullopt,
                                                        bool forceRefresh = false);

    // "company_logo_" + SHA-1 hex of the URL + ".bin" inside the cache folder.
    QString logoCachePath(const QString &url) const;
    QString cacheFolder() const;
    // Tests point the cache elsewhere and shorten the limits.
    void setCacheFolder(QString folder) { m_cacheFolder = std::move(folder); }
    void setLogoLimits(qint64 maxBytes, std::chrono::milliseconds timeLimit);

private:
    QCoro::Task<std::optional<QByteArray>> download(QUrl url);
    // False (logged) when the cache file could not be written.
    static bool writeCache(const QString &path, const QByteArray &bytes);

    CompanyProfileApi &m_api;
    Preferences &m_prefs;
    QString m_cacheFolder;
    qint64 m_maxLogoBytes = kDefaultMaxLogoBytes;
    std::chrono::milliseconds m_logoTimeLimit = kDefaultLogoTimeLimit;
};
