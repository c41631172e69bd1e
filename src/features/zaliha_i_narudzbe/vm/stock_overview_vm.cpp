/*
 * Keeps the stock list's query, page, selection and order draft, and turns user actions into
 * requests to StockApi. Filter, sort and page size changes pass through changeQuery(), which goes
 * back to page 1 and reloads; a list load and a full refresh share one load kind, so the newest
 * one decides what is shown. Rollup progress is polled by a one shot timer that rearms itself, and
 * a poll that finds nothing left dirty stops it and refreshes the data. Draft changes are handed
 * to m_draft, and the Excel export fetches its own pages without touching the shown one.
 */
#include "features/zaliha_i_narudzbe/vm/stock_overview_vm.h"
#include "core/files/desktop_opener.h"
#include "utils/export_cells.h"
#include "core/preferences.h"
#include "core/stock/stock_api.h"
#include "core/stock/stock_to_order.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "features/zaliha_i_narudzbe/utils/stock_palette.h"
#include "utils/coro_utils.h"
#include "utils/hr_format.h"
#include "utils/json_utils.h"
#include "utils/qt_one_shot_timer.h"
#include "utils/text_utils.h"

#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <climits>
#include <cmath>

namespace json = tesmor::json;

namespace {
// The one kind of load: a full refresh and a list load supersede each other.
constexpr int kListLoad = 0;
} // namespace

// A null timer is replaced by a QtOneShotTimer, so both members can be used without a check. The
// draft gets a callback to safeNotify(), which is how its changes reach the listeners of this view
// model.
StockOverviewVM::StockOverviewVM(StockApi &api, Preferences &prefs, std::unique_ptr<OneShotTimer> debounce,
                                 std::unique_ptr<OneShotTimer> pollTimer, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_prefs(prefs),
      m_debounce(debounce ? std::move(debounce) : std::make_unique<QtOneShotTimer>()),
      m_pollTimer(pollTimer ? std::move(pollTimer) : std::make_unique<QtOneShotTimer>()),
      m_draft(prefs, [this] { safeNotify(); })
{
    m_debounce->onTimeout([this] { onDebounce(); });
    m_pollTimer->onTimeout([this] { onPollTick(); });
}

StockOverviewVM::~StockOverviewVM() { dispose(); }

// Runs once: the destructor calls it again after an explicit dispose() and then returns at the
// test. The timers stop before the base class is disposed, so neither starts new work on a
// disposed view model.
void StockOverviewVM::dispose()
{
    if (isDisposed())
        return;
    cancelPolling();
    m_debounce->stop();
    SafeChangeNotifier::dispose();
}

void StockOverviewVM::snack(const QString &message, StockSnackKind kind, int durationMs) const
{
    if (m_snack && alive())
        m_snack(message, kind, durationMs);
}

void StockOverviewVM::showDraftTab() const
{
    if (m_showDraftTab && alive())
        m_showDraftTab();
}

// ---------------------------------------------------------------- loading

StockListFilters StockOverviewVM::listFilters() const
{
    // Builds a fresh value for each request, so a caller can change its copy without touching the
    // filters on screen; exportToExcel() relies on this.
    StockListFilters f;
    f.priority = m_priority;
    f.classAbc = m_classAbc;
    f.supplierId = m_supplierId;
    f.onlySuggested = m_onlySuggested;
    f.onlyManageStock = m_onlyManageStock;
    f.onlyLowStock = m_onlyLowStock;
    f.onlyOutOfStock = m_onlyOutOfStock;
    f.onlyReorder = m_onlyReorder;
    f.onlyUrgent = m_onlyUrgent;
    f.onlyAutoEnabled = m_onlyAutoEnabled;
    f.maxCoverDays = m_maxCoverDays;
    return f;
}

// Runs the start sequence: the local draft, then the rollup check, then the data. The check
// catches its own failures, so the refresh still follows when the rollup status cannot be read.
QCoro::Task<void> StockOverviewVM::bootstrap()
{
    QPointer<StockOverviewVM> self(this);
    loadLocalDraft();
    QCoro::Task<void> check = checkRollupOnEnter();
    co_await check;
    if (!self || !alive())
        co_return;
    QCoro::Task<void> refresh = refreshAll();
    co_await refresh;
}

QCoro::Task<void> StockOverviewVM::refreshAll()
{
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        // Both requests go out at once; each is awaited, so neither is left running.
        QCoro::Task<StockKpis> kpisTask = m_api.fetchKpis();
        QCoro::Task<StockPage> pageTask =
            m_api.fetchStockList(m_page, m_pageSize, m_q, m_sortBy, sortDir(), listFilters());
        std::optional<StockKpis> kpis;
        std::optional<StockPage> page;
        // A failure is held back until both tasks have been awaited. If both fail, the one from
        // the KPIs is reported because the second catch keeps an earlier failure.
        std::exception_ptr failure;
        try {
            kpis = co_await kpisTask;
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
        try {
            page = co_await pageTask;
        } catch (const std::exception &) {
            if (!failure)
                failure = std::current_exception();
        }
        if (failure)
            std::rethrow_exception(failure);
        if (!current())
            co_return;
        // The KPIs and the page are replaced together, and only when both requests succeeded, so
        // the figures and the list come from the same refresh.
        m_kpis = std::move(kpis);
        m_stockPage = std::move(page);
    };
    // A newer list load takes the answer over and ends the busy state.
    m_listFailure.reset();
    QCoro::Task<void> op =
        m_ops.runLoad(kListLoad, QString(), load, {.onFailure = [this] { m_listFailure = m_ops.error(); }});
    co_await op;
}

// Reloads only the page of rows and leaves the KPIs as they are. The query is read from the
// members when the request is made, so callers must set page, filters and sort before calling.
QCoro::Task<void> StockOverviewVM::fetchList(bool resetTableScroll)
{
    auto load = [this, resetTableScroll](VmOperations::Current current) -> QCoro::Task<void> {
        QCoro::Task<StockPage> request =
            m_api.fetchStockList(m_page, m_pageSize, m_q, m_sortBy, sortDir(), listFilters());
        StockPage page = co_await request;
        if (!current())
            co_return;
        m_stockPage = std::move(page);
        safeNotify();
        // Scrolling follows the notification about the new rows, and an outdated answer has
        // already returned above, so it cannot move the table.
        if (resetTableScroll && m_scrollTop)
            m_scrollTop();
    };
    m_listFailure.reset();
    QCoro::Task<void> op =
        m_ops.runQuietLoad(kListLoad, QString(), load, {.onFailure = [this] { m_listFailure = m_ops.error(); }});
    co_await op;
}

void StockOverviewVM::clearError()
{
    // Clears the error of m_ops only; m_listFailure stays until the next load starts.
    m_ops.setError(std::nullopt);
    safeNotify();
}

// ---------------------------------------------------------------- query

void StockOverviewVM::setSearchText(const QString &text)
{
    m_searchText = text;
    // Each keystroke restarts the wait, so a burst of typing leads to one query, kSearchDebounceMs
    // after the last change.
    m_debounce->stop();
    m_debounce->start(kSearchDebounceMs);
}

void StockOverviewVM::onDebounce()
{
    // The trimmed text is compared with the query in use, so adding a space after "vijak" causes
    // no reload and does not throw the user back to page 1.
    const QString t = tesmor::trim(m_searchText);
    if (t == m_q)
        return;
    changeQuery([&] { m_q = t; });
}

// Repeats the query in use on the current page and leaves the scroll position alone.
void StockOverviewVM::search() { tesmor::fireAndForget(fetchList(false), "stock list search"); }

// The one way to change what the list shows. The change is applied before the request reads the
// members, and the page returns to 1 because the new result may have fewer pages than the old. The
// callback runs before this returns, so the setters can capture their arguments by reference.
void StockOverviewVM::changeQuery(const std::function<void()> &change)
{
    change();
    m_page = 1;
    safeNotify();
    tesmor::fireAndForget(fetchList(true), "stock list reload");
}

void StockOverviewVM::setOnlySuggested(bool on) { changeQuery([&] { m_onlySuggested = on; }); }
void StockOverviewVM::setOnlyLowStock(bool on) { changeQuery([&] { m_onlyLowStock = on; }); }
void StockOverviewVM::setOnlyOutOfStock(bool on) { changeQuery([&] { m_onlyOutOfStock = on; }); }
void StockOverviewVM::setOnlyManageStock(bool on) { changeQuery([&] { m_onlyManageStock = on; }); }
void StockOverviewVM::setOnlyReorder(bool on) { changeQuery([&] { m_onlyReorder = on; }); }
void StockOverviewVM::setOnlyUrgent(bool on) { changeQuery([&] { m_onlyUrgent = on; }); }
void StockOverviewVM::setOnlyAutoEnabled(bool on) { changeQuery([&] { m_onlyAutoEnabled = on; }); }
void StockOverviewVM::setPriority(std::optional<QString> p) { changeQuery([&] { m_priority = std::move(p); }); }
void StockOverviewVM::setClassAbc(std::optional<QString> c) { changeQuery([&] { m_classAbc = std::move(c); }); }
void StockOverviewVM::setPageSize(int size) { changeQuery([&] { m_pageSize = size; }); }
void StockOverviewVM::setMaxCoverDays(std::optional<double> days)
{
    // NaN and the infinities are treated as no limit, so they never reach the request.
    if (days && !std::isfinite(*days))
        days.reset();
    changeQuery([&] { m_maxCoverDays = days; });
}

void StockOverviewVM::setSupplier(std::optional<qint64> id)
{
    changeQuery([&] {
        m_supplierId = id;
        // The name is looked up among the top suppliers only. For a supplier outside that list it
        // stays empty, and supplierPillText() shows the id instead.
        m_supplierName.reset();
        if (id && *id >= 1)
            for (const KpiSupplier &s : topSuppliers())
                if (s.supplierId == *id) {
                    m_supplierName = s.supplierName;
                    break;
                }
    });
}

void StockOverviewVM::toggleAdvanced()
{
    m_showAdvanced = !m_showAdvanced;
    safeNotify();
}

// Clears the filters a preset could clash with, then sets priority, low stock and out of stock for
// the named one. The search text, the managed stock filter and the sorting are kept. An unknown
// name still does the clearing but leaves those three as they were.
void StockOverviewVM::applyPreset(const QString &name)
{
    changeQuery([&] {
        m_onlySuggested = m_onlyReorder = m_onlyUrgent = m_onlyAutoEnabled = false;
        m_maxCoverDays.reset();
        m_classAbc.reset();
        m_supplierId.reset();
        m_showAdvanced = false;
        if (name == u"critical") {
            m_priority = QStringLiteral("CRITICAL");
            m_onlyLowStock = true;
            m_onlyOutOfStock = false;
        } else if (name == u"low") {
            m_priority.reset();
            m_onlyLowStock = true;
            m_onlyOutOfStock = false;
        } else if (name == u"out") {
            m_priority.reset();
            m_onlyLowStock = false;
            m_onlyOutOfStock = true;
        }
    });
}

void StockOverviewVM::clearFilters()
{
    // Clearing m_q here makes the reload immediate instead of waiting for the search timer.
    // Sorting and page size are not filters and are kept.
    changeQuery([&] {
        m_q.clear();
        m_onlySuggested = m_onlyManageStock = m_onlyLowStock = m_onlyOutOfStock = false;
        m_onlyReorder = m_onlyUrgent = m_onlyAutoEnabled = false;
        m_priority.reset();
        m_classAbc.reset();
        m_supplierId.reset();
        m_supplierName.reset();
        m_maxCoverDays.reset();
    });
    // The emptied field fires its listener; its timer then finds nothing new.
    setSearchText(QString());
}

std::optional<qint64> StockOverviewVM::toOrderCount() const
{
    // Empty until KPIs have arrived, which lets a caller tell an unknown count from a count of
    // zero.
    return m_kpis ? std::optional<qint64>(stock_to_order::count(*m_kpis)) : std::nullopt;
}

// Choosing the current key flips the direction; another key starts ascending. Starting from
// ascending by A, choosing A gives descending, and then choosing B gives ascending by B.
void StockOverviewVM::setSort(const QString &key)
{
    changeQuery([&] {
        if (key == m_sortBy) {
            m_sortAsc = !m_sortAsc;
        } else {
            m_sortBy = key;
            m_sortAsc = true;
        }
    });
}

QCoro::Task<void> StockOverviewVM::nextPage()
{
    // Before a first page has loaded pageCount() is 1, so there is nowhere to go from page 1.
    if (m_page >= pageCount())
        co_return;
    ++m_page;
    safeNotify();
    QCoro::Task<void> load = fetchList(false);
    co_await load;
}

QCoro::Task<void> StockOverviewVM::prevPage()
{
    if (m_page <= 1)
        co_return;
    --m_page;
    safeNotify();
    QCoro::Task<void> load = fetchList(false);
    co_await load;
}

// An empty priority or class and a supplier id below 1 count as not set, so such leftovers do not
// make the list look filtered.
bool StockOverviewVM::hasAnyFilter() const
{
    auto set = [](const std::optional<QString> &t) { return t && !t->isEmpty(); };
    return !m_q.isEmpty() || m_onlySuggested || m_onlyManageStock || m_onlyLowStock || m_onlyOutOfStock ||
           m_onlyReorder || m_onlyUrgent || m_onlyAutoEnabled || m_maxCoverDays.has_value() || set(m_priority) ||
           set(m_classAbc) || (m_supplierId && *m_supplierId >= 1);
}

// Whether a preset is active is worked out from the filters and not remembered, so setting the
// same filters by hand marks it as well, and changing one of them by hand unmarks it.
bool StockOverviewVM::presetCriticalActive() const
{
    return m_priority.value_or(QString()).toUpper() == u"CRITICAL" && m_onlyLowStock && !m_onlyOutOfStock &&
           !m_onlySuggested;
}

bool StockOverviewVM::presetLowActive() const
{
    // A priority rules this preset out, which keeps it from being active together with the
    // critical one, as both ask for low stock.
    return m_onlyLowStock && !m_onlyOutOfStock && (!m_priority || m_priority->isEmpty());
}

bool StockOverviewVM::presetOutActive() const { return m_onlyOutOfStock; }

QString StockOverviewVM::supplierPillText() const
{
    if (!m_supplierId || *m_supplierId < 1)
        return {};
    return QStringLiteral("Dobavljač: ") + m_supplierName.value_or(QString::number(*m_supplierId));
}

// ---------------------------------------------------------------- paging

int StockOverviewVM::pageCount() const
{
    // The page size of the answer goes before the one asked for, so the count fits the rows shown
    // even when the two differ.
    const qint64 size = m_stockPage ? m_stockPage->pageSize : m_pageSize;
    const qint64 total = m_stockPage ? m_stockPage->total : 0;
    if (size <= 0)
        return 1;
    // A partly filled page counts as a page: 101 rows at 50 a page give 2.02, so 3. No rows give
    // 0, which the clamp raises to 1, and its upper bound keeps the conversion to int in range.
    const double pages = std::ceil(double(total) / double(size));
    return int(std::clamp(pages, 1.0, double(INT_MAX)));
}

QString StockOverviewVM::pagerTitle() const
{
    return QStringLiteral("Stranica %1 / %2").arg(m_page).arg(pageCount());
}

QString StockOverviewVM::rangeText() const
{
    const qint64 size = m_stockPage ? m_stockPage->pageSize : m_pageSize;
    const qint64 total = m_stockPage ? m_stockPage->total : 0;
    if (total <= 0 || size <= 0)
        return {};
    // The qint64 size makes this a 64-bit product. On page 3 with 50 a page and 120 rows, from is
    // 101 and to is 150 cut to 120, giving 101–120. On page 4 from would be 151, past the total,
    // so no range is shown.
    const qint64 from = size * (m_page - 1) + 1;
    const qint64 to = std::clamp<qint64>(size * m_page, 0, total);
    if (total < from)
        return {};
    return stock_format::qty(double(from)) + QStringLiteral("–") + stock_format::qty(double(to));
}

QString StockOverviewVM::pagerSubtitle() const
{
    const qint64 total = m_stockPage ? m_stockPage->total : 0;
    const QString range = rangeText();
    const QString totalText = QStringLiteral("Ukupno: ") + stock_format::qty(double(total));
    return range.isEmpty() ? totalText : range + QStringLiteral("  •  ") + totalText;
}

// ---------------------------------------------------------------- selection

void StockOverviewVM::toggleSelect(const StockRow &row, bool selected)
{
    // The list keeps the order of picking and the set answers whether a SKU is selected; both must
    // change together. Selecting a SKU twice keeps its first place, and deselecting one that is
    // not selected changes neither.
    if (selected) {
        if (!m_selectedSet.contains(row.sku)) {
            m_selectedSet.insert(row.sku);
            m_selected << row.sku;
        }
    } else if (m_selectedSet.remove(row.sku)) {
        m_selected.removeOne(row.sku);
    }
    safeNotify();
}

void StockOverviewVM::clearSelection()
{
    m_selected.clear();
    m_selectedSet.clear();
    safeNotify();
}

int StockOverviewVM::selectedWithSuggestion() const
{
    // Only rows() is searched, and a set is counted so that a SKU appearing in two rows adds one.
    QSet<QString> counted;
    for (const StockRow &r : rows())
        if (m_selectedSet.contains(r.sku) && r.suggestedQty.value_or(0) > 0)
            counted.insert(r.sku);
    return int(counted.size());
}

int StockOverviewVM::selectedWithoutSuggestion() const
{
    // The remainder also holds selected SKUs that rows() does not contain: with 5 selected and 2
    // found with a suggestion, the result is 3.
    return std::clamp(selectedCount() - selectedWithSuggestion(), 0, selectedCount());
}

// ---------------------------------------------------------------- rollup

bool StockOverviewVM::isPolling() const { return m_pollTimerSet; }

void StockOverviewVM::cancelPolling()
{
    m_pollTimer->stop();
    m_pollTimerSet = false;
}

void StockOverviewVM::onPollTick()
{
    // Periodic: the next tick is due whether or not this poll is slow; a
    // tick that finds a poll in flight is skipped by pollRollupOnce.
    m_pollTimer->start(kRollupPollMs);
    tesmor::fireAndForget(pollRollupOnce(), "stock rollup poll");
}

QCoro::Task<void> StockOverviewVM::checkRollupOnEnter()
{
    QPointer<StockOverviewVM> self(this);
    try {
        QCoro::Task<RollupStatus> request = m_api.fetchRollupStatus(false);
        const RollupStatus status = co_await request;
        if (!self || !alive())
            co_return;
        m_rollup = status;
        safeNotify();
        // Work can be waiting without a run in progress, so either sign starts the polling.
        if (status.running || status.remainingDirty > 0) {
            if (!m_rollupStartRemaining && status.remainingDirty >= 1)
                m_rollupStartRemaining = status.remainingDirty;
            QCoro::Task<void> polling = startRollupPolling();
            co_await polling;
        }
    } catch (...) {
        // A failed check is logged and goes no further, because the caller loads the list next and
        // must not be stopped by it.
        tesmor::logCaught("stock rollup check on entry");
    }
}

// Clears the old status, so the pill shows no state until an answer comes, then polls at once and
// arms the timer only after that poll has ended. It can be called while polling is already active,
// as the running timer is stopped first.
QCoro::Task<void> StockOverviewVM::startRollupPolling()
{
    QPointer<StockOverviewVM> self(this);
    cancelPolling();
    m_rollup.reset();
    m_rollupHidden = false;
    safeNotify();
    QCoro::Task<void> first = pollRollupOnce();
    co_await first;
    if (!self || !alive())
        co_return;
    // One timer only: a second start (a second "Provjeri" while the first
    // poll was slow) restarts it instead of adding another.
    m_pollTimer->start(kRollupPollMs);
    m_pollTimerSet = true;
}

QCoro::Task<void> StockOverviewVM::pollRollupOnce()
{
    // One poll at a time. The flag stays set through the refresh at the end of the rollup, so a
    // call made during that refresh returns here.
    if (m_rollupPolling)
        co_return;
    QPointer<StockOverviewVM> self(this);
    m_rollupPolling = true;
    try {
        QCoro::Task<RollupStatus> request = m_api.fetchRollupStatus(true);
        const RollupStatus status = co_await request;
        if (!self || !alive())
            co_return;
        // The first non-zero remainder is kept as the starting amount: polls answering 200, 120
        // and 40 leave it at 200. forceRollup() resets it for a new run.
        if (!m_rollupStartRemaining && status.remainingDirty >= 1)
            m_rollupStartRemaining = status.remainingDirty;
        m_rollup = status;
        safeNotify();
        // Nothing is left to process, so polling stops before the refresh, and the list and KPIs
        // are read again to show the finished figures.
        if (status.remainingDirty <= 0) {
            cancelPolling();
            QCoro::Task<void> refresh = refreshAll();
            co_await refresh;
        }
    } catch (...) {
        // A failed poll leaves the timer running, so the next tick tries again.
        tesmor::logCaught("stock rollup poll");
    }
    // Reached after a caught failure too; without the reset, later polls would all be skipped.
    // Awaiting may have outlived the object, hence the test.
    if (self)
        m_rollupPolling = false;
}

QCoro::Task<bool> StockOverviewVM::confirmForceRollup()
{
    // An earlier choice not to be asked again counts as consent, even when no confirmation
    // callback is set. Without that choice and without a callback the answer is no.
    if (m_prefs.getBool(kSkipForceWarnKey).value_or(false))
        co_return true;
    if (!alive() || !m_confirmForce)
        co_return false;
    QPointer<StockOverviewVM> self(this);
    QCoro::Task<std::optional<ForceAnswer>> asking = m_confirmForce();
    const std::optional<ForceAnswer> answer = co_await asking;
    if (!answer || !self)
        co_return false;
    // The choice is stored only with a yes. Storing it with a no would let the next press go ahead
    // unasked, since the stored value means consent.
    if (answer->confirmed && answer->dontAskAgain)
        m_prefs.setBool(kSkipForceWarnKey, true);
    co_return answer->confirmed;
}

QCoro::Task<void> StockOverviewVM::forceRollup()
{
    // Its button keeps a second press off until this has ended.
    QPointer<StockOverviewVM> self(this);
    QCoro::Task<bool> asking = confirmForceRollup();
    const bool confirmed = co_await asking;
    if (!confirmed || !self || !alive())
        co_return;
    m_rollupHidden = false;
    auto run = [this, self]() -> QCoro::Task<void> {
        QCoro::Task<Json> request = m_api.forceSync();
        const Json answer = co_await request;
        if (!self || !alive())
            co_return;
        const qint64 queued = json::wholeNumber(json::at(answer, "queued"));
        // The starting amount of an earlier run is dropped before polling starts, so the first
        // poll of this run can set its own.
        m_rollupStartRemaining.reset();
        QCoro::Task<void> polling = startRollupPolling();
        co_await polling;
        if (!self || !alive())
            co_return;
        snack(queued > 0 ? QStringLiteral("Označeno ") + stock_format::qty(double(queued)) +
                               QStringLiteral(" artikala za osvježavanje (rollup).")
                         : QStringLiteral("Nema artikala za osvježavanje."),
              StockSnackKind::info, 2000);
    };
    QCoro::Task<void> op = m_ops.run(QString(), run);
    co_await op;
}

void StockOverviewVM::hideRollupBanner()
{
    // Lasts until startRollupPolling() or forceRollup() shows the banner again.
    m_rollupHidden = true;
    safeNotify();
}

QString StockOverviewVM::rollupPillText() const
{
    switch (rollupPillTone()) {
    case PillTone::none:
        return QStringLiteral("Rollup: —");
    case PillTone::error:
        return QStringLiteral("Rollup: greška");
    case PillTone::running:
        return QStringLiteral("Rollup: u tijeku");
    case PillTone::ok:
        break;
    }
    return QStringLiteral("Rollup: OK");
}

// The order of the tests matters: an error hides a run in progress, and dirty items count as
// running even while the service reports no run. A blank error text is ignored.
StockOverviewVM::PillTone StockOverviewVM::rollupPillTone() const
{
    if (!m_rollup)
        return PillTone::none;
    if (m_rollup->lastError && !tesmor::isBlank(*m_rollup->lastError))
        return PillTone::error;
    if (m_rollup->running || m_rollup->remainingDirty > 0)
        return PillTone::running;
    return PillTone::ok;
}

// ---------------------------------------------------------------- draft

void StockOverviewVM::loadLocalDraft() { m_draft.load(); }

void StockOverviewVM::persistLocalDraft() { m_draft.persist(); }

void StockOverviewVM::clearDraft() { m_draft.clear(); }

void StockOverviewVM::addToDraft(const StockRow &row, qint64 qty) { m_draft.add(row, qty); }

qint64 StockOverviewVM::quantityFor(const StockRow &row, DraftQtyMode mode)
{
    if (mode == DraftQtyMode::suggested)
        return std::max<qint64>(0, row.suggestedQty.value_or(0));
    // Up to the target: whole pieces missing, the stock rounded down (toward
    // minus infinity, so a negative stock counts its whole shortfall).
    const double missing = double(row.targetStock.value_or(0)) - std::floor(row.wcStock.value_or(0));
    if (!std::isfinite(missing) || missing < 1)
        return 0;
    // The cap keeps the value inside the range of qint64; converting a double beyond it would be
    // undefined behaviour.
    return qint64(std::min(missing, 1e12));
}

void StockOverviewVM::addSuggested(const StockRow &row)
{
    // Zero means there is no suggestion, yet the row is still added with one piece, as the user
    // asked for it. The warning explains the quantity.
    const qint64 n = quantityFor(row, DraftQtyMode::suggested);
    addToDraft(row, n > 0 ? n : 1);
    showDraftTab();
    if (n == 0)
        snack(QStringLiteral("Nema prijedloga — dodano s količinom 1."), StockSnackKind::warning);
}

void StockOverviewVM::addToTarget(const StockRow &row)
{
    const qint64 n = quantityFor(row, DraftQtyMode::toTarget);
    addToDraft(row, n > 0 ? n : 1);
    showDraftTab();
    if (n == 0)
        snack(QStringLiteral("Nema manjka do cilja — dodano s količinom 1."), StockSnackKind::warning);
}

// Adds the selected rows in the order they were picked. Only SKUs in rows() can be added, since
// the draft needs the row itself; the rest are passed over and not counted. With 3 selected, 2 of
// them present and 1 of those without a quantity, the message reports 2 items, 1 of them with
// quantity 1.
void StockOverviewVM::addSelectedToDraftMode(DraftQtyMode mode)
{
    QHash<QString, StockRow> onPage;
    for (const StockRow &r : rows())
        onPage.insert(r.sku, r);
    int added = 0, ones = 0;
    for (const QString &sku : std::as_const(m_selected)) {
        const auto it = onPage.constFind(sku);
        if (it == onPage.constEnd())
            continue;
        const qint64 n = quantityFor(*it, mode);
        addToDraft(*it, n > 0 ? n : 1);
        ++added;
        if (n == 0)
            ++ones;
    }
    if (added == 0)
        snack(QStringLiteral("Nema odabranih stavki."), StockSnackKind::warning, 2000);
    else if (ones > 0)
        snack(QStringLiteral("Dodano u skicu narudžbe: %1 (%2 s količinom 1).").arg(tesmor::itemsHr(added)).arg(tesmor::formatIntHr(ones)),
              StockSnackKind::success, 2000);
    else
        snack(QStringLiteral("Dodano u skicu narudžbe: %1.").arg(tesmor::itemsHr(added)), StockSnackKind::success, 2000);
    // The draft tab opens only if something was added; otherwise the user stays with the warning.
    if (added > 0)
        showDraftTab();
}

void StockOverviewVM::updateDraftQty(const QString &sku, qint64 qty) { m_draft.updateQty(sku, qty); }

void StockOverviewVM::removeDraftLine(const QString &sku) { m_draft.remove(sku); }

void StockOverviewVM::setDraftStatus(const QString &status) { m_draft.setStatus(status); }

QCoro::Task<void> StockOverviewVM::submitDraft()
{
    // Sending belongs to the callback, which gets this view model to work with. Without one the
    // user is told and the draft is left as it is.
    if (!m_submitDraft) {
        snack(QStringLiteral("Slanje narudžbe još nije dostupno."), StockSnackKind::info);
        co_return;
    }
    QCoro::Task<void> submitting = m_submitDraft(*this);
    co_await submitting;
}

// ---------------------------------------------------------------- export

QStringList StockOverviewVM::exportHeaders()
{
    // The order must match exportRow() column by column, as nothing ties a heading to its value
    // except its position. A new column has to be added in both.
    return {QStringLiteral("SKU"),         QStringLiteral("Naziv"),       QStringLiteral("Dobavljač"),
            QStringLiteral("JMJ"),         QStringLiteral("Zaliha"),      QStringLiteral("Prodano 30d"),
            QStringLiteral("Prodano 365d"), QStringLiteral("Prihod 30d"), QStringLiteral("Prihod 365d"),
            QStringLiteral("Nabavna"),     QStringLiteral("MPC"),         QStringLiteral("Klasa ABC"),
            QStringLiteral("Prioritet"),   QStringLiteral("Predloženo"),  QStringLiteral("Target")};
}

QVariantList StockOverviewVM::exportRow(const StockRow &r)
{
    // Missing stock, prices and quantities go out as 0 and a missing unit as KOM, so each row has
    // the same fifteen columns as the headings.
    return {r.sku,
            r.naziv,
            r.supplierName.value_or(QString()),
            r.jmj.value_or(QStringLiteral("KOM")),
            r.wcStock.value_or(0.0),
            r.soldQty30d,
            r.soldQty365d,
            export_cells::money(r.revenue30d),
            export_cells::money(r.revenue365d),
            export_cells::money(r.lastNabavna.value_or(0.0)),
            export_cells::money(r.lastMpc.value_or(0.0)),
            r.classAbc.value_or(QString()),
            StockPalette::priorityInFile(r.priority),
            qlonglong(r.suggestedQty.value_or(0)),
            qlonglong(r.targetStock.value_or(0))};
}

QCoro::Task<void> StockOverviewVM::exportToExcel()
{
    // One export at a time, and none while loading; a second press is simply ignored.
    if (loading() || m_export.running())
        co_return;
    QPointer<StockOverviewVM> self(this);
    // The four advanced filters (reorder, urgent, demand, cover) do not
    // narrow the export.
    StockListFilters f = listFilters();
    f.onlyReorder = false;
    f.onlyUrgent = false;
    f.onlyAutoEnabled = false;
    f.maxCoverDays.reset();
    table_export::Job job;
    job.fileName = QStringLiteral("Zalihe_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm")) +
                   QStringLiteral(".xlsx");
    job.headers = exportHeaders();
    job.opener = givenOrDesktop(m_opener);
    // The API outlives the screen; the pages read only it and the search as
    // it stood when the export began.
    StockApi *api = &m_api;
    // The query is captured by value, so filtering or sorting during the export does not mix two
    // results in one file. Pages are fetched in the export's own size, independent of the one on
    // screen.
    job.fetchPage = [api, f, q = m_q, sortBy = m_sortBy, dir = sortDir()](qint64 page) -> QCoro::Task<table_export::Page> {
        QCoro::Task<StockPage> request = api->fetchStockList(page, kExportPageSize, q, sortBy, dir, f);
        const StockPage answer = co_await std::move(request);
        table_export::Page out;
        out.total = answer.total;
        for (const StockRow &r : answer.items)
            out.rows << exportRow(r);
        co_return out;
    };
    // Its failures go to a snackbar, not to the error line.
    auto end = std::make_shared<table_export::End>();
    // The lambda is mutable because it moves the job out, so it can run only once. The result is
    // written through the shared end, which is read after the attempt has finished.
    auto run = [this, end, job = std::move(job)]() mutable -> QCoro::Task<void> {
        QCoro::Task<table_export::End> running = m_export.run(std::move(job));
        *end = co_await std::move(running);
    };
    m_ops.setError(std::nullopt);
    QCoro::Task<std::optional<QString>> op = m_ops.attempt(QStringLiteral("Greška pri exportu: "), run);
    const std::optional<QString> failure = co_await op;
    if (!self || !alive())
        co_return;
    if (failure) {
        snack(*failure, StockSnackKind::error);
        co_return;
    }
    StockSnackKind kind = StockSnackKind::success;
    if (end->kind == table_export::End::Kind::noData || !end->file.shown)
        kind = StockSnackKind::warning;
    else if (end->kind == table_export::End::Kind::cancelled)
        kind = StockSnackKind::info;
    snack(table_export::endText(*end), kind, 8000);
}
