#pragma once
// The admin dashboard without its widgets: the statistics and the recent
// activity, fetched side by side once when the screen opens.
#include "admin/models/admin_dashboard.h"
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

class UserActivityLogger;
class UserService;

class AdminDashboardVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    AdminDashboardVM(UserService &service, UserActivityLogger *logger, QObject *parent = nullptr);

    // Logs the opening and starts both requests.
    void start();

    // The statistics have not arrived and have not failed.
    bool loading() const { return !m_stats && !statsError(); }
    const std::optional<admin::DashboardStats> &stats() const { return m_stats; }
    // Why the statistics are not shown.
    std::optional<QString> statsError() const { return m_statsOps.error(); }

    bool recentLoading() const { return !m_recentDone; }
    // A failed request gives no rows.
    const QList<admin::RecentActivity> &recent() const { return m_recent; }

    QCoro::Task<void> fetchStats();
    QCoro::Task<void> fetchRecent();

private:
    UserService &m_service;
    UserActivityLogger *m_logger;
    VmOperations m_statsOps{*this};
    VmOperations m_recentOps{*this};
    std::optional<admin::DashboardStats> m_stats;
    bool m_recentDone = false;
    QList<admin::RecentActivity> m_recent;
};
