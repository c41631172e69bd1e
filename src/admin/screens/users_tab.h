#pragma once
#include "admin/widgets/admin_widgets.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class ListLoadFailure;
class NeuField;
class QStackedLayout;
class QStandardItemModel;
class QTableView;
class Preferences;
class UserActivityLogger;
class UserService;
class UsersVM;
struct User;

// The user administration: the users of the server, searched, added, edited
// and deleted within the signed-in user's rights.
class UsersTab : public QWidget
{
    Q_OBJECT
public:
    UsersTab(UserService &service, Preferences &prefs, UserActivityLogger &logger, QWidget *parent = nullptr);
    ~UsersTab() override;

    UsersVM *vm() const { return m_vm; }
    QTableView *table() const { return m_table; }
    // The add dialog (no user) or the edit dialog of a user.
    QCoro::Task<void> showUserDialog(std::optional<User> user);
    QCoro::Task<void> confirmDelete(User user);

private:
    void rebuild();
    void fillTable();

    admin_ui::SnackUi m_snacks{this};
    UsersVM *m_vm;
    QStackedLayout *m_pages = nullptr;
    QStackedLayout *m_list = nullptr;
    ListLoadFailure *m_failure = nullptr;
    NeuField *m_search = nullptr;
    QWidget *m_clear = nullptr;
    QWidget *m_pillSlot = nullptr;
    QStandardItemModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QWidget *m_note = nullptr;
};
