/*
 * Keeps one file per key, named from a readable namespace and a SHA-1 of the whole key, and does
 * the reading, writing and deleting on worker threads while the calling coroutine waits. Saving
 * and both ways of clearing hand back an error text that is raised after the wait; loading turns
 * every failure into an empty result. Clearing by prefix matches on the file names that saving
 * builds, so the two must change together.
 */
#include "core/files/sales_cache_manager.h"

#include "core/api/api_exception.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <unistd.h>

namespace {

// A worker's failure travels back as text and is raised on the caller's thread.
QCoro::Task<void> runFileWork(std::function<QString()> work)
{
    QFuture<QString> future = QtConcurrent::run(std::move(work));
    // An empty text means success, so `work` has to answer a failure with a text that is not
    // empty.
    const QString error = co_await qCoro(future).waitForFinished();
    if (!error.isEmpty())
        throw TesmorException(error);
}

bool ensureDir(const QString &folder) { return QDir().mkpath(folder); }

} // namespace

SalesCacheManager::SalesCacheManager(QString folder) : m_folder(folder.isEmpty() ? defaultFolder() : folder) {}

QString SalesCacheManager::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("tesmor_sales_cache_v1"));
}

QString SalesCacheManager::_namespaceFromKey(const QString &key)
{
    // "a|b|c" gives "a", a key without a bar is its own namespace, and "|x" or an empty key gives
    // "cache".
    const qsizetype bar = key.indexOf(u'|');
    const QString ns = bar < 0 ? key : key.left(bar);
    return _safeNs(ns.isEmpty() ? QStringLiteral("cache") : ns);
}

QString SalesCacheManager::_safeNs(const QString &ns)
{
    QString out = ns;
    // Goes by UTF-16 unit, so a letter such as "č" becomes one "_" and an emoji outside the basic
    // plane two.
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool safe = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                          u == '-' || u == '.';
        if (!safe)
            c = u'_';
    }
    return out;
}

QString SalesCacheManager::_hash(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString SalesCacheManager::_fileForKey(const QString &key) const
{
    // The hash covers the untouched key, so "a b|1" and "a_b|1", which share the namespace "a_b",
    // still get different files.
    return QDir(m_folder).filePath(_namespaceFromKey(key) + u'-' + _hash(key) + QStringLiteral(".json"));
}

QCoro::Task<void> SalesCacheManager::save(QString key, Json entry)
{
    // The worker gets its own copies and never reads this object from another thread.
    const QString folder = m_folder;
    const QString path = _fileForKey(key);
    auto work = runFileWork([folder, path, key, entry = std::move(entry)]() -> QString {
        // "key" leads; an entry's own "key" keeps that place with its value.
        Json stored = Json::object();
        stored["key"] = tesmor::json::s(key);
        // An entry that is not an object adds nothing: the file then holds only "key", and load
        // accepts it.
        if (entry.is_object())
            for (const auto &member : entry.items())
                stored[member.key()] = member.value();
        if (!ensureDir(folder))
            return QStringLiteral("Ne mogu stvoriti mapu %1").arg(folder);
        // The bytes go to a temporary file until commit() renames it, so each early return below
        // leaves the key's earlier file as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        // On disk before the caller goes on, not only in the page cache.
        if (file.write(tesmor::json::dump(stored)) < 0 || !file.flush() || ::fsync(file.handle()) != 0)
            return file.errorString();
        if (!file.commit())
            return file.errorString();
        return QString();
    });
    co_await std::move(work);
}

QCoro::Task<std::optional<Json>> SalesCacheManager::load(QString key)
{
    const QString folder = m_folder;
    const QString path = _fileForKey(key);
    QFuture<std::optional<Json>> future = QtConcurrent::run([folder, path]() -> std::optional<Json> {
        try {
            if (!ensureDir(folder))
                return std::nullopt;
            QFile file(path);
            if (!file.exists() || !file.open(QIODevice::ReadOnly))
                return std::nullopt;
            auto parsed = tesmor::json::parse(file.readAll());
            if (!parsed || !parsed->is_object())
                return std::nullopt;
            // The object goes back whole, including the "key" member that save put into it.
            return parsed;
        } catch (...) {
            return std::nullopt;
        }
    });
    std::optional<Json> result = co_await qCoro(future).waitForFinished();
    co_return result;
}

QCoro::Task<void> SalesCacheManager::clearAll()
{
    const QString folder = m_folder;
    auto work = runFileWork([folder]() -> QString {
        if (!ensureDir(folder))
            return QStringLiteral("Ne mogu stvoriti mapu %1").arg(folder);
        // The folder itself goes too; save and load create it again through ensureDir.
        if (!QDir(folder).removeRecursively())
            return QStringLiteral("Ne mogu obrisati mapu %1").arg(folder);
        return QString();
    });
    co_await std::move(work);
}

QCoro::Task<void> SalesCacheManager::clearByPrefix(QString prefix)
{
    const QString folder = m_folder;
    // The dash closes the namespace: clearing "ab" looks for "ab-" and leaves "abc-….json" alone.
    const QString start = _safeNs(prefix) + u'-';
    auto work = runFileWork([folder, start]() -> QString {
        QDir dir(folder);
        // With no folder there is nothing to clear, which counts as success; unlike clearAll, this
        // does not create it.
        if (!dir.exists())
            return QString();
        if (!dir.isReadable())
            return QStringLiteral("Ne mogu čitati mapu %1").arg(folder);
        // _safeNs keeps dots, so a namespace may start with one and its files are hidden on Unix;
        // without the Hidden flag they would be missed.
        const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &f : files)
            if (f.fileName().startsWith(start) && f.fileName().endsWith(QStringLiteral(".json")))
                QFile::remove(f.absoluteFilePath()); // a failed one is skipped
        return QString();
    });
    co_await std::move(work);
}
