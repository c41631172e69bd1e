/*
 * Picks the folder a chooser opens in and stores the last one used per purpose in the preferences;
 * `remember` writes the key that `startFolder` reads back.
 */
#include "core/shell/chooser_folders.h"

#include "core/preferences.h"
#include "utils/text_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
bool isFolder(const QString &path) { return !tesmor::isBlank(path) && QFileInfo(path).isDir(); }
} // namespace

QString ChooserFolders::documentsFolder()
{
    // The location can be empty or a folder that does not exist yet; the home folder stands in
    // then.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return isFolder(docs) ? docs : QDir::homePath();
}

QString ChooserFolders::startFolder(const QString &purpose, const QString &preferred) const
{
    if (isFolder(preferred))
        return preferred;
    const QString last = m_prefs.getString(key(purpose)).value_or(QString());
    if (isFolder(last))
        return last;
    return documentsFolder();
}

void ChooserFolders::remember(const QString &purpose, const QString &chosen)
{
    if (tesmor::isBlank(chosen))
        return;
    const QFileInfo info(chosen);
    // A file that is still to be saved is no directory, so its parent folder is kept.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (m_prefs.getString(key(purpose)) != folder)
        m_prefs.setString(key(purpose), folder);
}
