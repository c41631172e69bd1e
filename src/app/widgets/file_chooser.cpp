/*
 * Runs the file and folder dialogs around one shared folder store. Each call asks startFolder
 * where to open, blocks until the dialog closes, then hands the choice to the store under the same
 * purpose, so the next chooser of that purpose can start from it.
 */
#include "app/widgets/file_chooser.h"

#include "app/widgets/focus_keeper.h"
#include "core/shell/chooser_folders.h"
#include "utils/text_utils.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {
// Not owned: nothing here deletes it, so it must outlive every chooser call or be set back to null
// first.
ChooserFolders *g_chooserFolders = nullptr;

void rememberChoice(const QString &purpose, const QString &chosen)
{
    if (g_chooserFolders)
        g_chooserFolders->remember(purpose, chosen);
}

} // namespace

namespace tesmor::chooser {

void setFolders(ChooserFolders *folders) { g_chooserFolders = folders; }

QString startFolder(const QString &purpose, const QString &preferred)
{
    if (g_chooserFolders)
        return g_chooserFolders->startFolder(purpose, preferred);
    // Without a store, `preferred` counts only if it is an existing directory; a blank one or a
    // file's path falls back to documents.
    return !tesmor::isBlank(preferred) && QFileInfo(preferred).isDir() ? preferred : ChooserFolders::documentsFolder();
}

QString openFile(QWidget *parent, const QString &purpose, const QString &title, const QString &filter,
                 const QString &preferred)
{
    const KeyboardBack back(parent);
    const QString path = QFileDialog::getOpenFileName(parent, title, startFolder(purpose, preferred), filter);
    rememberChoice(purpose, path);
    return path;
}

QStringList openFiles(QWidget *parent, const QString &purpose, const QString &title, const QString &filter,
                      const QString &preferred)
{
    const KeyboardBack back(parent);
    const QStringList paths = QFileDialog::getOpenFileNames(parent, title, startFolder(purpose, preferred), filter);
    // A cancelled dialog gives an empty list, on which first() must not be called.
    if (!paths.isEmpty())
        rememberChoice(purpose, paths.first());
    return paths;
}

QString existingFolder(QWidget *parent, const QString &purpose, const QString &title, const QString &preferred)
{
    const KeyboardBack back(parent);
    const QString dir = QFileDialog::getExistingDirectory(parent, title, startFolder(purpose, preferred));
    rememberChoice(purpose, dir);
    return dir;
}

FolderChooser folderChooser(QWidget *owner, const QString &purpose)
{
    // The chooser may be kept longer than its owner; the guarded pointer turns null when the
    // widget is destroyed.
    QPointer<QWidget> parent(owner);
    // The body never suspends, so the captures are read while the lambda is still being called. A
    // co_await put before their last use could leave them dangling if the chooser were destroyed
    // meanwhile.
    return [parent, purpose](QString title) -> QCoro::Task<std::optional<QString>> {
        const QString dir = existingFolder(parent ? parent.data() : QApplication::activeWindow(), purpose, title);
        co_return dir.isEmpty() ? std::nullopt : std::optional<QString>(dir);
    };
}

} // namespace tesmor::chooser
