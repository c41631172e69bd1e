#include "core/company/company_profile_store.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/company/company_profile_api.h"
#include "core/pdf/company_header.h"
#include "core/preferences.h"
#include "utils/log_utils.h"
#include "utils/text_utils.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

CompanyProfileStore::CompanyProfileStore(CompanyProfileApi &api, Preferences &prefs) : m_api(api), m_prefs(prefs) {}

void CompanyProfileStore::setLogoLimits(qint64 maxBytes, std::chrono::milliseconds timeLimit)
{
    m_maxLogoBytes = maxBytes;
    m_logoTimeLimit = timeLimit;
}

QCoro::Task<std::optional<CompanyProfile>> CompanyProfileStore::getCachedProfile()
{
    const QString text = m_prefs.getString(QLatin1String(kProfileKey)).value_or(QString());
    if (tesmor::isBlank(text))
        co_return std::nullopt;
    const std::optional<Json> doc = tesmor::json::parse(text);
    if (!doc || !doc->is_object())
        throw TesmorException(QStringLiteral("Spremljeni profil tvrtke nije ispravan JSON objekt."));
    co_return CompanyProfile::fromJson(*doc);
}

QCoro::Task<void> CompanyProfileStore::setCachedProfile(CompanyProfile profile)
{
    m_prefs.setString(QLatin1String(kProfileKey), tesmor::json::dumpText(profile.toJson()));
    const QString logo = tesmor::trim(profile.logoUrl.value_or(QString()));
    if (!logo.isEmpty())
        m_prefs.setString(QLatin1String(kLogoUrlKey), logo);
    co_return;
}

QCoro::Task<CompanyProfile> CompanyProfileStore::fetchAndCache()
{
    const Json raw = co_await m_api.fetchProfileRaw();
    const CompanyProfile profile = CompanyProfile::fromJson(raw);
    co_await setCachedProfile(profile);
    co_return profile;
}

QCoro::Task<CompanyProfile> CompanyProfileStore::getOrFetchProfile(bool forceRefresh)
{
    const std::optional<CompanyProfile> cached = co_await getCachedProfile();
    if (cached && !forceRefresh)
        co_return *cached;
    std::exception_ptr error;
    try {
        co_return co_await fetchAndCache();
    } catch (...) {
        error = std::current_exception();
    }
    if (cached)
        co_return *cached;
    std::rethrow_exception(error);
}

QString CompanyProfileStore::cacheFolder() const
{
    if (!m_cacheFolder.isEmpty())
        return m_cacheFolder;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        throw TesmorException(QStringLiteral("Mapa podataka aplikacije nije pronađena."));
    return folder;
}

QString CompanyProfileStore::logoCachePath(const QString &url) const
{
    const QByteArray sha1 = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(cacheFolder()).filePath(QStringLiteral("company_logo_") + QString::fromLatin1(sha1) +
                                        QStringLiteral(".bin"));
}

QCoro::Task<std::optional<QByteArray>> CompanyProfileStore::getLogoBytes(std::optional<QString> logoUrl,
                                                                         bool forceRefresh)
{
    const QString url = tesmor::trim(logoUrl ? *logoUrl
                                             : m_prefs.getString(QLatin1String(kLogoUrlKey)).value_or(QString()));
    if (url.isEmpty())
        co_return std::nullopt;
    const QString path = logoCachePath(url);

    if (forceRefresh && QFileInfo::exists(path))
        QFile::remove(path); // a failure here is left to the download
    const QFileInfo info(path);
    if (info.exists() && info.size() > 0) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw TesmorException(QStringLiteral("Ne mogu pročitati logo iz predmemorije: ") + f.errorString());
        const QByteArray cached = f.readAll();
        f.close();
        if (pdf::isDocumentLogo(cached))
            co_return cached;
        // Cached before logos were converted: converted now, once.
        const std::optional<QByteArray> drawable = pdf::logoForDocuments(cached);
        if (!drawable)
            co_return cached;
        writeCache(path, *drawable);
        co_return drawable;
    }

    std::optional<QByteArray> bytes = co_await download(QUrl(url, QUrl::StrictMode));
    if (!bytes)
        co_return std::nullopt;
    // A logo stored in a format documents may not draw (a WebP uploaded
    // before uploads were converted) is kept as one they draw, so no offer
    // or return PDF fails on it.
    if (!pdf::isDocumentLogo(*bytes))
        if (std::optional<QByteArray> drawable = pdf::logoForDocuments(*bytes))
            bytes = std::move(drawable);
    if (!writeCache(path, *bytes))
        co_return std::nullopt;
    co_return bytes;
}

bool CompanyProfileStore::writeCache(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qDebug() << "CompanyProfileStore: cannot create the logo cache folder";
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        qDebug() << "CompanyProfileStore: cannot write the logo cache:" << out.errorString();
        return false;
    }
    return true;
}

QCoro::Task<std::optional<QByteArray>> CompanyProfileStore::download(QUrl url)
{
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    DownloadOptions options;
    options.accept = "image/*";
    options.userAgent = "TesmorApp/1.0";
    options.maxRedirects = 5;
    options.maxBytes = m_maxLogoBytes;
    options.silenceLimit = m_logoTimeLimit;
    try {
        co_await m_api.api().download(url, &buffer, options);
    } catch (...) {
        tesmor::logCaught("company logo download");
        co_return std::nullopt;
    }
    if (body.isEmpty())
        co_return std::nullopt;
    co_return body;
}
