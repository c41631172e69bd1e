/*
 * Finds and reads the ".env" file and turns it into the start-up configuration. findEnvFile picks
 * the path, readEnvFile parses it into a table, and bootstrapConfigSync takes the base URL and the
 * token from that table; bootstrapConfig wraps the same work as a coroutine. Failures leave as a
 * TesmorException whose message names the problem.
 */
#include "app/bootstrap.h"
#include "core/api/api_exception.h"
#include "core/preferences.h"
#include "utils/text_utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString defaultApiBaseUrl() { return QStringLiteral("https://api.tesmor.local/public"); }

QString findEnvFile()
{
    QStringList candidates;
    candidates << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(".env"));
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::AppDataLocation))
        candidates << QDir(dir).filePath(QStringLiteral(".env"));
    for (const QString &c : candidates)
        if (QFileInfo(c).isFile())
            return c;
    // This path does not exist either; readEnvFile then fails on it and names it in its message.
    return candidates.first();
}

QHash<QString, QString> readEnvFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw TesmorException(QStringLiteral("Nije pronađena datoteka .env (%1)").arg(path));
    const QString text = QString::fromUtf8(f.readAll());
    if (tesmor::isBlank(text))
        throw TesmorException(QStringLiteral("Datoteka .env je prazna (%1)").arg(path));
    QHash<QString, QString> out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = tesmor::trim(line);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Seven characters are the word and its blank; trimming again allows for further blanks
        // before the key.
        if (line.startsWith(QLatin1String("export ")))
            line = tesmor::trim(line.mid(7));
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" (-1) and lines with nothing before it (0). Only the first "="
        // splits, so "A=b=c" gives A the value "b=c".
        if (eq <= 0)
            continue;
        const QString key = tesmor::trim(line.left(eq));
        QString value = line.mid(eq + 1);
        const QString t = tesmor::trim(value);
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one. Without matching quotes the value is kept as written after "=".
        if (t.size() >= 2 && (t.front() == u'"' || t.front() == u'\'') && t.back() == t.front())
            value = t.mid(1, t.size() - 2);
        // When a key is repeated, the last line wins.
        out.insert(key, value);
    }
    return out;
}

namespace {

// The file holds the API token. Start-up goes on (the deployment owns the
// file), but says where the token lies open; the token itself never goes
// into the log.
void warnIfReadableByOthers(const QString &path)
{
    if (QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        qWarning().noquote() << QStringLiteral("%1 holds the API token and is readable by other users: "
                                               "make it private (chmod 600).")
                                    .arg(QDir::toNativeSeparators(path));
}

} // namespace

AppBootstrapConfig bootstrapConfigSync(const QString &envPath)
{
    const auto env = readEnvFile(envPath);
    warnIfReadableByOthers(envPath);
    AppBootstrapConfig cfg;
    // Presence decides, not content: a key with an empty value gives an empty base URL, not the
    // default.
    cfg.baseUrl = env.contains(QStringLiteral("TESMOR_API_BASE_URL")) ? env.value(QStringLiteral("TESMOR_API_BASE_URL"))
                                                                      : defaultApiBaseUrl();
    const QString token = env.value(QStringLiteral("TESMOR_API_TOKEN"));
    if (tesmor::isBlank(token))
        throw TesmorException(QStringLiteral("Nedostaje TESMOR_API_TOKEN u .env"));
    cfg.apiToken = token;
    return cfg;
}

// The path is taken by value so that the coroutine owns its copy. Nothing is awaited inside; the
// file is read in one go.
QCoro::Task<AppBootstrapConfig> bootstrapConfig(QString envPath)
{
    co_return bootstrapConfigSync(envPath);
}

QCoro::Task<bool> _isLoggedInLocal(Preferences &prefs)
{
    co_return prefs.contains(QStringLiteral("user_id"));
}
