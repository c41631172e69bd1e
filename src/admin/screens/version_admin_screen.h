#pragma once
#include "admin/widgets/admin_widgets.h"
#include "core/update/self_update.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class ListLoadFailure;
class AppInfoService;
class NeuField;
class Preferences;
class QStackedLayout;
class QVBoxLayout;
class UserActivityLogger;
class VersionsVM;
struct AppVersion;
struct VersionForm;

// The published application versions: a form that adds one, the list with
// edit and delete, and the installer upload that fills a link and checksum.
// Anyone but an administrator sees it under a restriction overlay.
class VersionAdminScreen : public QWidget
{
    Q_OBJECT
public:
    // The file chooser (title, extension) answers a path or "" when cancelled.
    using FileChooser = std::function<QString(const QString &title, const QString &extension)>;

    VersionAdminScreen(AppInfoService &service, Preferences &prefs, UserActivityLogger &logger, FileShareRules rules,
                       std::function<void()> onBack, FileChooser chooser = {}, QWidget *parent = nullptr);
    ~VersionAdminScreen() override;

    VersionsVM *vm() const { return m_vm; }
    QWidget *restrictedOverlay() const { return m_overlay; }
    // Chooses a file and uploads it into `target` (the form when none);
    // `dialog` gets the target's texts back afterwards.
    QCoro::Task<void> uploadInto(QString platform, std::shared_ptr<VersionForm> target = {},
                                 std::function<void()> afterwards = {});
    QCoro::Task<void> showEditDialog(AppVersion version);
    QCoro::Task<void> confirmDelete(qint64 id);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void formToFields();
    void fillList();
    QWidget *versionTile(const AppVersion &v);

    admin_ui::SnackUi m_snacks{this};
    VersionsVM *m_vm;
    std::function<void()> m_onBack;
    FileChooser m_chooser;
    QStackedLayout *m_pages = nullptr;
    QStackedLayout *m_list = nullptr;
    ListLoadFailure *m_failure = nullptr;
    QVBoxLayout *m_tiles = nullptr;
    QWidget *m_pillSlot = nullptr;
    QWidget *m_chip = nullptr;
    QWidget *m_headerSave = nullptr; // holds the header's save button
    QWidget *m_formAdd = nullptr;    // holds the form's "Dodaj"
    int m_buttonState = -1;
    QList<NeuField *> m_fields; // version, notes, instructions, link, apk link, win sha, apk sha
    QList<QWidget *> m_uploadButtons;
    QWidget *m_overlay = nullptr;
};
