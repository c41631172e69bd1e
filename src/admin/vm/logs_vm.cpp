/*
 * Keeps one loaded page of the log and a narrowed copy of it for display. A filter change narrows
 * the loaded rows at once and then fetches from the first page, directly or, for search text,
 * through the timer. Answers replace rows, shown rows and total together, and pager() derives the
 * paging from them and the offset.
 */
#include "admin/vm/logs_vm.h"

#include "admin/vm/admin_ui.h"
#include "db/user_service.h"
#include "utils/coro_utils.h"
#include "utils/one_shot_timer.h"
#include "utils/text_utils.h"

#include <QPointer>

LogsVM::LogsVM(UserService &service, AdminUi *ui, std::unique_ptr<OneShotTimer> timer, QObject *parent)
    : SafeChangeNotifier(parent), m_service(service), m_ui(ui), m_timer(std::move(timer))
{
    // The timer is optional; without one, a search narrows the loaded rows but sends no request.
    if (m_timer)
        m_timer->onTimeout([this] {
            if (!isDisposed())
                tesmor::fireAndForget(fetch(std::nullopt, true), "LogsVM search");
        });
}

LogsVM::~LogsVM()
{
    // The callback captures this, so it must not fire once the object is gone.
    if (m_timer)
        m_timer->stop();
}

void LogsVM::snack(const QString &message)
{
    if (m_ui && !isDisposed())
        m_ui->showSnack(message, true);
}

QStringList LogsVM::userChoices() const
{
    QStringList names = admin::_korisnici(m_loaded);
    // Appended after the sorted names, so the current choice stays selectable on a page without
    // that user.
    if (m_filters.user && !names.contains(*m_filters.user))
        names.append(*m_filters.user);
    return names;
}

void LogsVM::applyFilters()
{
    m_shown = admin::_filterLogs(m_loaded, m_filters);
    safeNotify();
}

void LogsVM::refetchFromStart()
{
    applyFilters();
    tesmor::fireAndForget(fetch(std::nullopt, true), "LogsVM fetch");
}

void LogsVM::setSearchText(const QString &text)
{
    const QString t = tesmor::trim(text);
    // Compared after trimming, so adding a trailing space starts no request.
    if (t == m_filters.search)
        return;
    m_filters.search = t;
    applyFilters();
    if (m_timer)
        m_timer->start(kSearchDelayMs);
}

void LogsVM::setActionFilter(const QString &value)
{
    m_filters.action = value.isEmpty() ? QStringLiteral("Sve") : value;
    refetchFromStart();
}

void LogsVM::setTypeFilter(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String("Sve"))
        m_filters.type.reset();
    else
        m_filters.type = value;
    refetchFromStart();
}

void LogsVM::setUserFilter(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String("Svi"))
        m_filters.user.reset();
    else
        m_filters.user = value;
    refetchFromStart();
}

void LogsVM::resetFilters()
{
    m_filters = admin::LogFilters{};
    // Drops a waiting search, which would otherwise repeat the fetch made below.
    if (m_timer)
        m_timer->stop();
    refetchFromStart();
}

void LogsVM::previousPage()
{
    const admin::LogPager p = pager();
    if (p.hasPrevious)
        tesmor::fireAndForget(fetch(p.previousOffset), "LogsVM page");
}

void LogsVM::nextPage()
{
    const admin::LogPager p = pager();
    if (p.hasNext)
        tesmor::fireAndForget(fetch(p.nextOffset), "LogsVM page");
}

QCoro::Task<void> LogsVM::fetch(std::optional<qint64> offset, bool resetPage)
{
    if (isDisposed())
        co_return;
    // The reset comes first, so a given offset wins over it; with neither, the current page is
    // loaded again.
    if (resetPage)
        m_offset = 0;
    if (offset)
        m_offset = std::max<qint64>(0, *offset);
    // Copied into the loader before it waits, so later filter changes do not alter this request.
    const UserLogQuery query = admin::logQueryOf(m_filters, m_offset);
    auto load = [this, query](VmOperations::Current current) -> QCoro::Task<void> {
        UserLogPage page = co_await m_service.fetchUserLogsPage(query);
        if (!current())
            co_return;
        m_loaded = std::move(page.rows);
        // Uses the filters as they are now, which may have changed since the request was sent.
        m_shown = admin::_filterLogs(m_loaded, m_filters);
        m_total = page.total >= 1 ? page.total : m_loaded.size();
    };
    QCoro::Task<void> op =
        m_ops.runLoad(0, QStringLiteral("Greška pri dohvaćanju logova: "), load,
                      {.onFailure = [this] { snack(m_ops.error().value_or(QString())); }, .atEnd = [this] { m_settled = true; }});
    co_await op;
}
