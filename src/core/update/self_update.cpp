/*
 * Turns a published installer link into a downloaded, digest-checked and started installer, and
 * confirms the update after the restart. prepare() builds the URL and the expected digest, and its
 * Result must be passed to run(), which goes no further with one that is not ready. run() stores
 * the pending version, streams the download to disk, hashes the stored file and reaches the
 * launcher only when the digests agree. The two halves meet across the restart through
 * Preferences, where postInstallConfirmation() compares the pending version with the running one.
 * The URL helpers edit the query in encoded form, so parameters they do not touch keep their
 * encoding.
 */
#include "core/update/self_update.h"

#include "app/bootstrap.h"
#include "core/api/api_client.h"
#include "core/preferences.h"
#include "core/update/version_text.h"
#include "utils/text_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Splits an encoded query into encoded "name=value" items and finds names in
// decoded form, so that values keep their exact encoding ("+" stays "%2B").
struct EncodedQuery
{
    QStringList items;

    explicit EncodedQuery(const QString &encoded)
    {
        if (!encoded.isEmpty())
            items = encoded.split(QLatin1Char('&'));
    }
    // The first "=" ends the name, and an item without one is all name. Decoding makes "%74oken=x"
    // count as "token", so has() and removeAll() find a token however its name was written.
    static QString nameOf(const QString &item)
    {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        return QUrl::fromPercentEncoding((eq < 0 ? item : item.left(eq)).toUtf8());
    }
    bool has(const QString &name) const
    {
        for (const QString &i : items)
            if (nameOf(i) == name)
                return true;
        return false;
    }
    void set(const QString &name, const QString &value) // replaces in place, or appends
    {
        const QString item = QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=')
            + QString::fromLatin1(QUrl::toPercentEncoding(value));
        bool done = false;
        for (int i = 0; i < items.size(); ++i) {
            if (nameOf(items[i]) != name)
                continue;
            // A later duplicate goes, so the name ends up in the query once; "i--" makes the loop
            // look at the item that moved into the gap. Setting dl to 1 in "dl=0&a=1&dl=2" gives
            // "dl=1&a=1".
            if (done) {
                items.removeAt(i--);
            } else {
                items[i] = item;
                done = true;
            }
        }
        if (!done)
            items << item;
    }
    void removeAll(const QString &name)
    {
        items.erase(std::remove_if(items.begin(), items.end(), [&](const QString &i) { return nameOf(i) == name; }),
                    items.end());
    }
    QString text() const { return items.join(QLatin1Char('&')); }
};

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // A port left out counts as the scheme's default: https without a port equals https on 443,
    // while http on the same host is another origin.
    const auto port = [](const QUrl &u) {
        return u.port(u.scheme() == QLatin1String("https") ? 443 : u.scheme() == QLatin1String("http") ? 80 : -1);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

} // namespace

QString _normalizeDownloadUrl(const QString &link, const QString &token, const QString &apiBaseUrl,
                              const FileShareRules &rules)
{
    const QString trimmed = tesmor::trim(link);
    if (trimmed.isEmpty())
        return QString();
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return link;
    EncodedQuery query(url.query(QUrl::FullyEncoded));
    const QString tok = tesmor::trim(token);
    // The token goes only back to the server it belongs to, never to a
    // file host or any other site the link may point at.
    if (!tok.isEmpty() && sameOrigin(url, QUrl(apiBaseUrl)) && !query.has(QStringLiteral("token")))
        query.set(QStringLiteral("token"), tok);
    if (rules.matches(url.host()))
        query.set(QStringLiteral("dl"), QStringLiteral("1"));
    // A null string removes the query altogether; an empty one would leave a lone "?" at the end
    // of the URL.
    url.setQuery(query.text().isEmpty() ? QString() : query.text(), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

bool FileShareRules::matches(const QString &host) const
{
    const QString h = host.toLower();
    const QString d = tesmor::trim(domain).toLower();
    const QString s = tesmor::trim(shortLinkHost).toLower();
    // The empty tests matter: every host contains the empty text, so an unset domain would
    // otherwise match all of them.
    return (!d.isEmpty() && h.contains(d)) || (!s.isEmpty() && h == s);
}

FileShareRules fileShareRulesFromEnv()
{
    try {
        const QHash<QString, QString> env = readEnvFile(findEnvFile());
        return {env.value(QStringLiteral("TESMOR_FILE_SHARE_DOMAIN")),
                env.value(QStringLiteral("TESMOR_FILE_SHARE_SHORT_HOST"))};
    } catch (const std::exception &) {
        return {};
    }
}

QString urlWithoutToken(const QString &url)
{
    QUrl u(url);
    if (!u.isValid())
        return url;
    EncodedQuery query(u.query(QUrl::FullyEncoded));
    if (!query.has(QStringLiteral("token")))
        return url;
    query.removeAll(QStringLiteral("token"));
    u.setQuery(query.text().isEmpty() ? QString() : query.text(), QUrl::StrictMode);
    return u.toString(QUrl::FullyEncoded);
}

SelfUpdater::SelfUpdater(Preferences &prefs, ApiClient &api, QString downloadFolder, FileShareRules rules)
    : m_prefs(prefs), m_api(api), m_folder(std::move(downloadFolder)), m_rules(std::move(rules)),
      m_launcher([](const QString &file, const QStringList &args) { return QProcess::startDetached(file, args); })
{
}

QStringList SelfUpdater::installerArguments()
{
    return {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
            QStringLiteral("/SP-"),        QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/RESTARTAPPLICATIONS")};
}

QString SelfUpdater::sanitizeVersionForFile(const QString &version)
{
    // The version comes from the server: it must not choose the folder or
    // make a hidden or special name.
    QString s = tesmor::trim(version);
    // The order counts: separators become "_" first, then runs of dots shrink to one, then leading
    // dots and dashes go. "../../1.4.2+37" becomes ".._.._1.4.2+37", then "._._1.4.2+37", and ends
    // as "_._1.4.2+37".
    s.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._+-]")), QStringLiteral("_"));
    s.replace(QRegularExpression(QStringLiteral("\\.{2,}")), QStringLiteral("."));
    while (s.startsWith(QLatin1Char('.')) || s.startsWith(QLatin1Char('-')))
        s.remove(0, 1);
    s = s.left(64);
    return s.isEmpty() ? QStringLiteral("nepoznata") : s;
}

QString SelfUpdater::installerPath(const QString &folder, const QString &version)
{
    return QDir(folder).filePath(QStringLiteral("tesmor_update_") + sanitizeVersionForFile(version)
                                 + QStringLiteral(".exe"));
}

QString SelfUpdater::privateDownloadFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("updates"));
}

QCoro::Task<SelfUpdater::Result> SelfUpdater::prepare(UpdateSource source) const
{
    Result r;
    std::optional<QString> token;
    if (m_api.tokenStore())
        token = co_await m_api.tokenStore()->getToken();
    r.url = _normalizeDownloadUrl(tesmor::trim(source.link), token.value_or(QString()), m_api.baseUrl(), m_rules);
    // Lower-cased because run() compares it as text with toHex(), which writes lower-case digits.
    // A missing digest becomes empty and ends as NoDigest below.
    r.expected = tesmor::trim(source.winSha256.value_or(QString())).toLower();
    if (r.url.isEmpty())
        r.outcome = Outcome::NoLink;
    else if (r.expected.isEmpty())
        r.outcome = Outcome::NoDigest;
    else
        r.outcome = Outcome::InstallerStarted;
    co_return r;
}

// The arguments are taken by value so they stay alive across the co_await; the updater itself,
// with its Preferences and ApiClient, must outlive the task.
QCoro::Task<SelfUpdater::Result> SelfUpdater::run(UpdateSource source, Result prepared, StatusFn status, AuditFn audit)
{
    Result r = prepared;
    if (r.outcome != Outcome::InstallerStarted)
        co_return r; // nothing to download, or nothing to check it against
    // Calling an empty std::function throws, so missing callbacks are replaced by ones that do
    // nothing.
    if (!status)
        status = [](const QString &, std::optional<int>) {};
    if (!audit)
        audit = [](const QString &, const QString &) {};
    const QString version = source.version;
    const auto fail = [&](const QString &error) {
        r.outcome = Outcome::Failed;
        r.error = error;
        return r;
    };

    status(QStringLiteral("Preuzimam ažuriranje…"), std::nullopt);
    audit(QStringLiteral("Start update"),
          QStringLiteral("Verzija: ") + version + QStringLiteral(", URL: ") + urlWithoutToken(r.url));
    // Stored before the installer starts, since the restarted application is the one that reads
    // it. A failed attempt leaves it behind, and postInstallConfirmation() gives no message until
    // the running version matches.
    m_prefs.setString(update_prefs::pendingVersion, version);

    const QUrl url(r.url, QUrl::StrictMode);
    if (!QDir().mkpath(m_folder))
        co_return fail(QStringLiteral("Ne mogu stvoriti mapu za preuzimanje: ") + m_folder);
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    r.filePath = installerPath(m_folder, version);

    // QSaveFile writes to a temporary file and takes the final name only at commit(), so a broken
    // download leaves no partial installer under r.filePath.
    QSaveFile file(r.filePath);
    if (!file.open(QIODevice::WriteOnly))
        co_return fail(file.errorString());
    DownloadOptions options;
    options.silenceLimit = m_transferTimeout;
    options.progress = [status](qint64 received, qint64 total) {
        // With 3000 of 8000 bytes received the percentage is 37, as the division drops the
        // remainder. More bytes than announced are capped at 100, and a total below 1 counts as
        // unknown.
        if (total < 1)
            status(QStringLiteral("Preuzimam ažuriranje…"), std::nullopt);
        else
            status(QStringLiteral("Preuzimam ažuriranje…"), int(std::min<qint64>(100, received * 100 / total)));
    };
    try {
        co_await m_api.download(url, &file, options);
    } catch (const ApiException &e) {
        file.cancelWriting();
        // The text never holds the link itself: it may carry the token.
        if (e.statusCode().value_or(0) > 0)
            co_return fail(QStringLiteral("HTTP %1").arg(*e.statusCode()));
        co_return fail(exceptionText(e));
    } catch (const TesmorException &e) {
        file.cancelWriting();
        co_return fail(e.message());
    }
    if (!file.commit())
        co_return fail(file.errorString());

    // The digest of the file as stored: what is checked is what will run.
    QFile stored(r.filePath);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData() reads the device to its end and answers false on a read error; a digest over part
    // of the file must not be compared.
    if (!stored.open(QIODevice::ReadOnly) || !hash.addData(&stored))
        co_return fail(stored.errorString());
    stored.close();

    status(QStringLiteral("Preuzimanje završeno."), 100);
    r.computed = QString::fromLatin1(hash.result().toHex());
    // Both sides are lower-case hex by now, so a plain text comparison is enough. On a mismatch
    // the method returns before the file is made executable or handed to the launcher.
    if (r.computed != r.expected) {
        status(QStringLiteral("Provjera integriteta nije uspjela."), 100);
        audit(QStringLiteral("SHA mismatch"), QStringLiteral("Verzija: ") + version + QStringLiteral(", očekivano: ")
                                                    + r.expected + QStringLiteral(", dobiveno: ") + r.computed);
        r.outcome = Outcome::DigestMismatch;
        co_return r;
    }

    audit(QStringLiteral("Download uspješan"), QStringLiteral("Verzija: ") + version + QStringLiteral(", File: ") + r.filePath);
    status(QStringLiteral("Pokrećem instalaciju…"), 100);
    audit(QStringLiteral("Pokretanje instalacije"), QStringLiteral("Verzija: ") + version);
    QFile::setPermissions(r.filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The default launcher answers once the process has started, not when the installation ends,
    // so success here says nothing about the installed version; that is left to
    // postInstallConfirmation().
    if (!m_launcher(r.filePath, installerArguments()))
        co_return fail(QStringLiteral("Ne mogu pokrenuti instalaciju: ") + r.filePath);
    r.outcome = Outcome::InstallerStarted;
    co_return r;
}

std::optional<QString> postInstallConfirmation(Preferences &prefs, const QString &runningVersion, bool stillShown)
{
    std::optional<QString> message;
    const std::optional<QString> pending = prefs.getString(update_prefs::pendingVersion);
    const std::optional<QString> lastSeen = prefs.getString(update_prefs::lastSeenVersion);
    if (pending && _isSameVersion(*pending, runningVersion)) {
        // Returns before either preference is touched, so a later call can still show the message.
        if (!stillShown)
            return std::nullopt;
        message = QStringLiteral("Ažuriranje uspješno! (v") + runningVersion + QStringLiteral(")");
        prefs.remove(update_prefs::pendingVersion);
    }
    // The second test matters only for an empty running version: a missing key then compares equal
    // to it, yet must still be written.
    if (lastSeen.value_or(QString()) != runningVersion || !lastSeen)
        prefs.setString(update_prefs::lastSeenVersion, runningVersion);
    return message;
}
