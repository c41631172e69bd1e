/*
 * Finds the folder to write a document into, trying the stored preference, then the user's choice,
 * then the documents folder. resolve() builds on resolveOrCancel() and adds only that last
 * fallback. Both are coroutines that use members after waiting for the chooser, so the resolver
 * and its preferences must outlive the task.
 */
#include "core/files/folder_resolver.h"
#include "core/preferences.h"
#include "utils/text_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

FolderResolver::FolderResolver(Preferences &prefs, FolderChooser chooser, QString documentsFolder)
    : m_prefs(prefs), m_chooser(std::move(chooser)), m_documents(std::move(documentsFolder))
{
    if (m_documents.isEmpty())
        m_documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

std::optional<QString> FolderResolver::storedFolder(const QString &preferenceKey) const
{
    const QString stored = tesmor::trim(m_prefs.getString(preferenceKey).value_or(QString()));
    // A stored folder that has since been removed counts as unset, so the user is asked again.
    if (stored.isEmpty() || !QFileInfo(stored).isDir())
        return std::nullopt;
    return stored;
}

QCoro::Task<std::optional<QString>> FolderResolver::resolveOrCancel(QString preferenceKey, QString chooserTitle)
{
    if (auto stored = storedFolder(preferenceKey))
        co_return stored;
    std::optional<QString> chosen;
    if (m_chooser)
        chosen = co_await m_chooser(chooserTitle);
    // A cancelled choice and one of spaces only both end up empty here, and the preference is left
    // untouched.
    const QString folder = chosen ? tesmor::trim(*chosen) : QString();
    if (folder.isEmpty())
        co_return std::nullopt;
    m_prefs.setString(preferenceKey, folder);
    co_return std::optional<QString>(folder);
}

QCoro::Task<QString> FolderResolver::resolve(QString preferenceKey, QString chooserTitle)
{
    QCoro::Task<std::optional<QString>> resolving = resolveOrCancel(preferenceKey, chooserTitle);
    if (const std::optional<QString> folder = co_await std::move(resolving))
        co_return *folder;
    // mkpath() also succeeds when the folder already exists, so this throws only when there is no
    // documents path or it cannot be created.
    if (m_documents.isEmpty() || !QDir().mkpath(m_documents))
        throw std::runtime_error("Mapa dokumenata nije dostupna.");
    co_return QString(m_documents);
}
