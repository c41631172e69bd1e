#pragma once
// The user administration without its widgets: the users as the server last
// gave them, the search, the signed-in user's rights, and adding, editing and
// deleting through the user service, each written to the audit trail.
#include "admin/utils/admin_rules.h"
#include "core/api/state/field_refusal.h"
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "models/user.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class AdminUi;
class Preferences;
class UserActivityLogger;
class UserService;

class UsersVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    UsersVM(UserService &service, Preferences &prefs, UserActivityLogger *logger, AdminUi *ui,
            QObject *parent = nullptr);

    // Reads the role and id, logs the opening and fetches.
    QCoro::Task<void> start();

    bool prefsLoaded() const { return m_prefsLoaded; }
    bool loading() const { return !m_settled || m_loads.busy(); }
    // Why the newest load failed, until the next one starts.
    const std::optional<QString> &loadError() const { return m_loads.error(); }
    const admin::Viewer &viewer() const { return m_viewer; }
    const QList<User> &users() const { return m_users; }
    QList<User> filteredUsers() const { return admin::filterUsers(m_users, m_query); }
    QString query() const { return m_query; }
    void setSearchText(const QString &text);

    // A failed fetch keeps the users and shows why.
    QCoro::Task<void> fetch();
    // Adds (no id) or edits the draft's user; a refused draft sends nothing.
    // No value once stored, else why not (also shown as a snack) and the
    // field the form points at ("username" for a name another user holds).
    QCoro::Task<std::optional<tesmor::FieldRefusal>> save(admin::UserDraft draft);
    // Deletes a user the viewer may delete (the screen has asked).
    QCoro::Task<void> remove(User user);

private:
    void snack(const QString &message, bool error);
    QCoro::Task<std::optional<QString>> restoreDeleted(qint64 id, admin::UserDraft draft);

    UserService &m_service;
    Preferences &m_prefs;
    UserActivityLogger *m_logger;
    AdminUi *m_ui;
    VmOperations m_loads{*this};
    VmOperations m_changes{*this};
    bool m_prefsLoaded = false;
    bool m_settled = false;
    admin::Viewer m_viewer;
    QList<User> m_users;
    QString m_query;
};
