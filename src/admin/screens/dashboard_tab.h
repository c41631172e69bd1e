#pragma once
#include <QDate>
#include <QWidget>
#include <functional>

class AdminDashboardVM;
class QStackedLayout;
class QVBoxLayout;
class UserActivityLogger;
class UserService;

// The administrators' picture of how the system is used: figures, the latest
// sign-ins, the week's sign-in chart and the documents per type and user.
class DashboardTab : public QWidget
{
    Q_OBJECT
public:
    DashboardTab(UserService &service, UserActivityLogger &logger, std::function<QDate()> today = {},
                 QWidget *parent = nullptr);
    ~DashboardTab() override;
    AdminDashboardVM *vm() const { return m_vm; }

private:
    void rebuild();
    QWidget *buildDashboard();
    QWidget *buildRecent();
    QWidget *buildDocuments();

    AdminDashboardVM *m_vm;
    std::function<QDate()> m_today;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_dashboard = nullptr;
    QWidget *m_failure = nullptr;
    QVBoxLayout *m_recentSlot = nullptr;
    bool m_built = false;
};
