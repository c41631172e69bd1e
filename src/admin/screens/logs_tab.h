#pragma once
#include "admin/widgets/admin_widgets.h"
#include "utils/one_shot_timer.h"

#include <QWidget>
#include <memory>

class ListLoadFailure;
class LogsVM;
class NeuDropdown;
class NeuField;
class QStackedLayout;
class QStandardItemModel;
class QTableView;
class UserService;

// The activity log: one page of 50 entries with filters, local narrowing,
// a delayed server search and a pager.
class LogsTab : public QWidget
{
    Q_OBJECT
public:
    // `timer` waits for the search; the real one when none is given.
    explicit LogsTab(UserService &service, std::unique_ptr<OneShotTimer> timer = {}, QWidget *parent = nullptr);
    ~LogsTab() override;
    LogsVM *vm() const { return m_vm; }
    QTableView *table() const { return m_table; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void fillTable();
    void fitColumns();

    admin_ui::SnackUi m_snacks{this};
    LogsVM *m_vm;
    NeuField *m_search = nullptr;
    QWidget *m_clear = nullptr;
    QWidget *m_pillSlot = nullptr;
    QWidget *m_resetSlot = nullptr;
    NeuDropdown *m_action = nullptr;
    NeuDropdown *m_type = nullptr;
    NeuDropdown *m_user = nullptr;
    QStackedLayout *m_area = nullptr;
    ListLoadFailure *m_failure = nullptr;
    QWidget *m_note = nullptr;
    QStandardItemModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QWidget *m_pager = nullptr;
    int m_resetState = -1;
};
