#include "app/widgets/file_chooser.h"

#include "app/widgets/focus_keeper.h"
#include "core/shell/chooser_folders.h"
#include "utils/text_utils.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {
ChooserFolders *g_chooserFolders = nullptr;

void rememberChoice(const QString &purpose, const QString &chosen)
{
    if (g_chooserFolders)
        g_chooserFolders->remember(purpose, chosen);
}

// The window that opened a chooser takes the keyboard back when the chooser
// closes, with the focus on the control the user left: a window manager does
// that for a closed dialog, but without one (a kiosk session, a bare X
// server) the keyboard stayed with the gone chooser and no key reached the
// window.
class KeyboardBack
{
public:
    explicit KeyboardBack(QWidget *parent)
        : m_window(parent ? parent->window() : QApplication::activeWindow()), m_focus(FocusPlace::opener())
    {
    }
    KeyboardBack(const KeyboardBack &) = delete;
    KeyboardBack &operator=(const KeyboardBack &) = delete;
    ~KeyboardBack()
    {
        if (!m_window || !m_window->isVisible())
            return;
        m_window->raise();
        m_window->activateWindow();
        m_focus.restore(m_window, Qt::ActiveWindowFocusReason);
    }

private:
    QPointer<QWidget> m_window;
    FocusPlace m_focus;
};
} // namespace

namespace tesmor::chooser {

void setFolders(ChooserFolders *folders) { g_chooserFolders = folders; }

QString startFolder(const QString &purpose, const QString &preferred)
{
    if (g_chooserFolders)
        return g_chooserFolders->startFolder(purpose, preferred);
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
    QPointer<QWidget> parent(owner);
    return [parent, purpose](QString title) -> QCoro::Task<std::optional<QString>> {
        const QString dir = existingFolder(parent ? parent.data() : QApplication::activeWindow(), purpose, title);
        co_return dir.isEmpty() ? std::nullopt : std::optional<QString>(dir);
    };
}

} // namespace tesmor::chooser
