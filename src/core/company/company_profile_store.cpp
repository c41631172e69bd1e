#include "core/company/company_profile_store.h"
#include "core/api/api_exception.h"
#include "core/company/company_profile_api.h"
#include "core/preferences.h"
#include "utils/text_utils.h"

#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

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
        co_return f.readAll();
    }

    const std::optional<QByteArray> bytes = co_await download(QUrl(url, QUrl::StrictMode));
    if (!bytes)
        co_return std::nullopt;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qDebug() << "CompanyProfileStore: cannot create the logo cache folder";
        co_return std::nullopt;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit()) {
        qDebug() << "CompanyProfileStore: cannot write the logo cache:" << out.errorString();
        co_return std::nullopt;
    }
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> CompanyProfileStore::download(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        co_return std::nullopt;

    // A client of its own: its cookie jar is empty and no Authorization is set.
    // Deleted later, with its reply, so no queued signal reaches a dead object.
    auto *nam = new QNetworkAccessManager;
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> namGuard(
        nam, [](QNetworkAccessManager *n) { n->deleteLater(); });
    QNetworkRequest req(url);
    req.setRawHeader("user-agent", "TesmorApp/1.0");
    req.setRawHeader("accept", "image/*");
    req.setRawHeader("Connection", "close"); // a one-off client keeps no connection open
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setMaximumRedirectsAllowed(5);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QNetworkReply *reply = nam->get(req);
    bool tooLarge = false;
    const qint64 cap = m_maxLogoBytes;
    auto checkSize = [reply, cap, &tooLarge](qint64 received) {
        if (received > cap && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, checkSize] {
        const QVariant len = reply->header(QNetworkRequest::ContentLengthHeader);
        if (len.isValid())
            checkSize(len.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [checkSize](qint64 received, qint64) { checkSize(received); });
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    timer.start(m_logoTimeLimit);
    if (!reply->isFinished())
        co_await reply;
    timer.stop();
    QObject::disconnect(reply, nullptr, nullptr, nullptr); // the handlers hold references to this frame

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut || tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        qDebug() << "CompanyProfileStore: logo download failed:" << status << reply->errorString()
                 << (timedOut ? "(time limit)" : "") << (tooLarge ? "(too large)" : "");
        co_return std::nullopt;
    }
    const QByteArray body = reply->readAll();
    if (body.isEmpty() || body.size() > cap)
        co_return std::nullopt;
    co_return body;
}
