#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class Preferences;

namespace update_prefs {
inline const QString pendingVersion = QStringLiteral("pending_update_version_v1");
inline const QString lastSeenVersion = QStringLiteral("last_seen_version_v1");
} // namespace update_prefs

// Hosts of the file-sharing service that may hold installers: its links get
// "dl=1" so they answer with the file instead of a preview page. Settings of
// the deployment (".env"); empty means no link is rewritten.
struct FileShareRules
{
    QString domain;        // a host containing this (lower-case) matches
    QString shortLinkHost; // a host equal to this matches

    // True when links on `host` get "dl=1"; never when both are empty.
    bool matches(const QString &host) const;
};

// The deployment's rules from ".env" (TESMOR_FILE_SHARE_DOMAIN,
// TESMOR_FILE_SHARE_SHORT_HOST); none when the file is missing.
FileShareRules fileShareRulesFromEnv();

// The link of a published installer made ready for download. The API token is
// added only for a link on the API server itself (same scheme, host and port);
// a link that cannot be parsed is returned unchanged, a blank one as "".
QString _normalizeDownloadUrl(const QString &link, const QString &token, const QString &apiBaseUrl,
                              const FileShareRules &rules = {});

// The URL without its "token" parameter, for logs and the audit trail.
QString urlWithoutToken(const QString &url);

// What of a published version the update needs.
struct UpdateSource
{
    QString version;
    QString link;                     // the Windows installer link as published
    std::optional<QString> winSha256; // the published digest
};

// Downloads a published installer (ApiClient::download, streamed to its file),
// checks the stored file's SHA-256 against the published digest and starts it
// detached with its silent-install switches. A file whose digest is missing
// or differs is never started.
class SelfUpdater
{
public:
    enum class Outcome {
        NoLink,           // nothing to download
        NoDigest,         // nothing to check against: blocked
        InstallerStarted, // the caller ends the application now
        DigestMismatch,   // downloaded, not started
        Failed,           // download, file or start error (see error)
    };
    struct Result
    {
        Outcome outcome = Outcome::Failed;
        QString error;    // the error's text for Failed
        QString url;      // the download URL (may carry the token: never show or log it)
        QString filePath; // the installer file, once known
        QString expected; // trimmed, lower-cased published digest
        QString computed; // digest of the downloaded file
    };
    // Progress of the download: a status text and a whole percentage, or none
    // while the total size is unknown.
    using StatusFn = std::function<void(const QString &status, std::optional<int> percent)>;
    // An audit event of the update ("action", "details").
    using AuditFn = std::function<void(const QString &action, const QString &details)>;
    // Starts the installer detached; answers whether it started.
    using LauncherFn = std::function<bool(const QString &file, const QStringList &args)>;

    // `downloadFolder` is a folder only this user can write (see privateDownloadFolder()).
    // `api` gives the token and the server's address, and downloads.
    SelfUpdater(Preferences &prefs, ApiClient &api, QString downloadFolder, FileShareRules rules = {});

    void setLauncher(LauncherFn launcher) { m_launcher = std::move(launcher); }
    // The longest the download may go without data.
    void setTransferTimeout(std::chrono::milliseconds t) { m_transferTimeout = t; }

    // The cheap checks before any dialog: the URL and the expected digest.
    // Outcome is NoLink, NoDigest, or InstallerStarted meaning "ready".
    QCoro::Task<Result> prepare(UpdateSource source) const;

    // Download, digest check and start, for a prepared source.
    QCoro::Task<Result> run(UpdateSource source, Result prepared, StatusFn status, AuditFn audit);

    // The switches of a silent install that restarts the application.
    static QStringList installerArguments();
    // The version text reduced to characters safe in a file name.
    static QString sanitizeVersionForFile(const QString &version);
    // "tesmor_update_<version>.exe" inside the folder.
    static QString installerPath(const QString &folder, const QString &version);
    // A folder under the application's data location, readable only by this user.
    static QString privateDownloadFolder();

private:
    Preferences &m_prefs;
    ApiClient &m_api;
    QString m_folder;
    FileShareRules m_rules;
    LauncherFn m_launcher;
    std::chrono::milliseconds m_transferTimeout{std::chrono::seconds(120)};
};

// The confirmation after an update: answers the text of the success message
// when the update started for the running version, and then forgets it
// (only when `stillShown`); remembers the running version as last seen.
std::optional<QString> postInstallConfirmation(Preferences &prefs, const QString &runningVersion, bool stillShown);
