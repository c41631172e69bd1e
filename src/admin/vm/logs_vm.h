#pragma once
// The activity log without its widgets: one page of at most 50 entries with
// the filters and search text sent to the server, the page narrowed locally at
// once on every change, the server asked 350 ms after the last keystroke, and
// only the newest request's answer shown.
#include "admin/utils/admin_rules.h"
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "models/user_log.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class AdminUi;
class OneShotTimer;
class UserService;

class LogsVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 350;

    // `timer` waits for the search (a QtOneShotTimer in the application).
    LogsVM(UserService &service, AdminUi *ui, std::unique_ptr<OneShotTimer> timer, QObject *parent = nullptr);
    ~LogsVM() override;

    QCoro::Task<void> start() { return fetch(); }

    bool loading() const { return !m_settled || m_ops.busy(); }
    // Why the newest load failed, until the next one starts.
    const std::optional<QString> &loadError() const { return m_ops.error(); }
    const QList<UserLog> &loadedRows() const { return m_loaded; }
    const QList<UserLog> &shownRows() const { return m_shown; }
    qint64 total() const { return m_total; }
    qint64 offset() const { return m_offset; }
    admin::LogPager pager() const { return admin::logPager(m_total, m_loaded.size(), m_offset); }
    const admin::LogFilters &filters() const { return m_filters; }
    // The names of the loaded rows, with the chosen user kept even when no
    // loaded row names them.
    QStringList userChoices() const;

    // Narrows at once, asks the server after the delay from the first page.
    void setSearchText(const QString &text);
    // "Sve", "Prijave" or "Odjave".
    void setActionFilter(const QString &value);
    // An action type, or "Sve" for all.
    void setTypeFilter(const QString &value);
    // A full name, or "Svi" for all.
    void setUserFilter(const QString &value);
    void resetFilters();
    void previousPage();
    void nextPage();

    // Loads a page: from 0 when `resetPage`, else from `offset` when given.
    QCoro::Task<void> fetch(std::optional<qint64> offset = std::nullopt, bool resetPage = false);

private:
    void applyFilters();
    void refetchFromStart();
    void snack(const QString &message);

    UserService &m_service;
    AdminUi *m_ui;
    std::unique_ptr<OneShotTimer> m_timer;
    VmOperations m_ops{*this};
    bool m_settled = false;
    QList<UserLog> m_loaded;
    QList<UserLog> m_shown;
    qint64 m_total = 0;
    qint64 m_offset = 0;
    admin::LogFilters m_filters;
};
