#pragma once
// The application versions without their widgets: the published versions,
// the form that adds one, the edit and delete of one, and the installer
// upload that fills a form's link and checksum. Only an administrator
// changes anything; for anyone else every change does nothing.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/update/self_update.h"
#include "models/app_version.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class AdminUi;
class AppInfoService;
class Preferences;
class UserActivityLogger;

// The seven texts of the add form or the edit dialog.
struct VersionForm
{
    QString version;
    QString releaseNotes;
    QString instructions;
    QString link;
    QString apkLink;
    QString winSha;
    QString apkSha;

    static VersionForm of(const AppVersion &v);
    bool operator==(const VersionForm &) const = default;
};

class VersionsVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    VersionsVM(AppInfoService &service, Preferences &prefs, UserActivityLogger *logger, FileShareRules rules,
               AdminUi *ui, QObject *parent = nullptr);

    // Reads the role, logs the opening and fetches.
    QCoro::Task<void> start();

    bool roleLoaded() const { return m_roleLoaded; }
    bool isAdmin() const { return m_isAdmin; }
    bool loading() const { return !m_settled || m_loads.busy(); }
    // Why the newest load failed, until the next one starts.
    const std::optional<QString> &loadError() const { return m_loads.error(); }
    // A save or an upload runs.
    bool busy() const { return m_busy.busy(); }
    const QList<AppVersion> &versions() const { return m_versions; }
    // The running version, "1.0.4+7".
    QString runningVersion() const { return m_running; }

    // The add form, which the screen's fields edit.
    const std::shared_ptr<VersionForm> &form() const { return m_form; }
    void clearForm();

    // A failed fetch keeps the versions and shows why.
    QCoro::Task<void> fetch();
    // Adds the form's version; after a failure the form keeps its texts,
    // the links in their normalised form.
    QCoro::Task<void> save();
    // Saves an edit dialog's texts (links normalised in `form`); true after a success.
    QCoro::Task<bool> saveEdit(qint64 id, std::shared_ptr<VersionForm> form);
    QCoro::Task<void> deleteVersion(qint64 id);

    bool canUpload() const { return m_isAdmin && !busy(); }
    // How much of the running upload's file has gone out, 0 to 100; none
    // while no upload runs.
    std::optional<int> uploadPercent() const { return m_uploadPercent; }
    // Uploads the chosen file and fills the platform's link and checksum of
    // `target` (the add form when none); the other fields stay as they are.
    QCoro::Task<void> upload(QString platform, QString path, std::shared_ptr<VersionForm> target = {});

    static bool validId(const AppVersion &v) { return v.id.value_or(0) != 0; }

private:
    void snack(const QString &message, bool error);

    AppInfoService &m_service;
    Preferences &m_prefs;
    UserActivityLogger *m_logger;
    FileShareRules m_rules;
    AdminUi *m_ui;
    VmOperations m_loads{*this};
    VmOperations m_busy{*this};
    VmOperations m_edits{*this};
    bool m_roleLoaded = false;
    bool m_isAdmin = false;
    bool m_settled = false;
    QList<AppVersion> m_versions;
    std::optional<int> m_uploadPercent;
    QString m_running;
    std::shared_ptr<VersionForm> m_form = std::make_shared<VersionForm>();
};
