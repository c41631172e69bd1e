/*
 * Loads the dashboard's statistics and recent activity as two independent requests, each with its
 * own VmOperations, so one can fail or finish without the other. After a request returns, its
 * loader asks current() before storing anything, which drops an outdated answer.
 */
#include "admin/vm/dashboard_vm.h"

#include "db/user_activity_logger.h"
#include "db/user_service.h"
#include "utils/coro_utils.h"

AdminDashboardVM::AdminDashboardVM(UserService &service, UserActivityLogger *logger, QObject *parent)
    : SafeChangeNotifier(parent), m_service(service), m_logger(logger)
{
}

void AdminDashboardVM::start()
{
    // The logger may be null, and then the opening goes unlogged while both requests still start.
    if (m_logger)
        tesmor::fireAndForget(m_logger->access(QStringLiteral("Administratorski Dashboard"),
                                               QStringLiteral("Otvoren ekran Administratorskog Dashboarda")),
                              "AdminDashboardVM access");
    tesmor::fireAndForget(fetchRecent(), "AdminDashboardVM recent");
    tesmor::fireAndForget(fetchStats(), "AdminDashboardVM stats");
}

QCoro::Task<void> AdminDashboardVM::fetchStats()
{
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        const Json stats = co_await m_service.fetchDashboardStats();
        if (current())
            m_stats = admin::DashboardStats::fromJson(stats);
    };
    // A lambda coroutine reads its captures through the lambda object, so load stays a local until
    // op has been awaited.
    QCoro::Task<void> op = m_statsOps.runLoad(0, QString(), load);
    co_await op;
}

QCoro::Task<void> AdminDashboardVM::fetchRecent()
{
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        const QList<Json> rows = co_await m_service.fetchRecentLogins();
        if (!current())
            co_return;
        // Cleared after the answer arrives, so earlier rows stay visible during a reload.
        m_recent.clear();
        for (const Json &r : rows)
            m_recent.append(admin::RecentActivity::fromJson(r));
    };
    // A failure shows as no rows.
    QCoro::Task<void> op = m_recentOps.runLoad(0, QString(), load, {.onFailure = {}, .atEnd = [this] { m_recentDone = true; }});
    co_await op;
}
