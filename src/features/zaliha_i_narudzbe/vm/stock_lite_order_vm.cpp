/*
 * Turns each change of filter, sort or page into a fresh fetch and turns the selected rows into
 * draft lines. A change updates the query fields, notifies and calls `refetch`; `fetch` then loads
 * the page, drops selected SKUs that are no longer on it, and afterwards asks for the two counts.
 * Typed text takes a detour through the debounce timers before it becomes part of the query.
 * Answers can overlap, so the page and the counts each have their own test for being the newest.
 * The draft and its submission report their changes through this object's notification.
 */
#include "features/zaliha_i_narudzbe/vm/stock_lite_order_vm.h"
#include "utils/hr_format.h"
#include "core/api/api_exception.h"
#include "core/stock/stock_api.h"
#include "utils/coro_utils.h"
#include "utils/qt_one_shot_timer.h"
#include "utils/text_utils.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <cmath>

// A null timer is replaced by a real Qt timer. `m_draft` must stay declared before `m_submission`,
// which receives a reference to it.
StockLiteOrderVM::StockLiteOrderVM(StockApi &api, Preferences &prefs, bool onlyCriticalA, bool onlyNeedReorder,
                                   std::unique_ptr<OneShotTimer> searchDebounce,
                                   std::unique_ptr<OneShotTimer> supplierDebounce, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api),
      m_searchDebounce(searchDebounce ? std::move(searchDebounce) : std::make_unique<QtOneShotTimer>()),
      m_supplierDebounce(supplierDebounce ? std::move(supplierDebounce) : std::make_unique<QtOneShotTimer>()),
      m_onlyCriticalA(onlyCriticalA), m_draft(prefs, [this] { safeNotify(); }),
      m_submission(api, prefs, m_draft, {.columns = order_files::Columns::withoutUnit, .logger = nullptr},
                   [this] { safeNotify(); })
{
    // The critical preset wins when both flags are set: class A, reorder and urgent are all
    // switched on.
    if (onlyCriticalA) {
        m_classAbc = QStringLiteral("A");
        m_onlyReorder = true;
        m_onlyUrgent = true;
    } else if (onlyNeedReorder) {
        m_onlyReorder = true;
        m_onlyUrgent = false;
    }
    m_searchDebounce->onTimeout([this] { onSearchDebounce(); });
    m_supplierDebounce->onTimeout([this] { onSupplierDebounce(); });
}

StockLiteOrderVM::~StockLiteOrderVM() { dispose(); }

// Also runs from the destructor, so after an explicit call these steps run a second time and must
// bear repeating. Stopping the timers keeps a pending search from starting a fetch on a disposed
// object.
void StockLiteOrderVM::dispose()
{
    m_searchDebounce->stop();
    m_supplierDebounce->stop();
    SafeChangeNotifier::dispose();
}

void StockLiteOrderVM::setSnackHandler(SnackFn f)
{
    // Copied here before the move below empties `f`; both this object and the submission then show
    // messages through the same handler.
    m_snack = f;
    m_submission.setSnack(std::move(f));
}

void StockLiteOrderVM::snack(const QString &message, StockSnackKind kind) const
{
    if (m_snack && alive())
        m_snack(message, kind, 3000);
}

void StockLiteOrderVM::showDraftTab() const
{
    if (m_showDraftTab && alive())
        m_showDraftTab();
}

void StockLiteOrderVM::start()
{
    m_draft.load();
    refetch();
}

void StockLiteOrderVM::refetch() { tesmor::fireAndForget(fetch(), "quick order: fetch"); }

QCoro::Task<void> StockLiteOrderVM::fetch()
{
    StockListFilters filters;
    filters.priority = m_priority;
    filters.classAbc = m_classAbc;
    filters.onlyReorder = m_onlyReorder;
    filters.onlyUrgent = m_onlyUrgent;
    // An empty supplier text leaves the filter unset instead of asking for an empty name.
    if (!m_supplierQ.isEmpty())
        filters.supplierQ = m_supplierQ;
    // A slower answer to an earlier request must not replace the newest.
    const QString dir = m_sortAsc ? QStringLiteral("asc") : QStringLiteral("desc");
    auto load = [this, filters, page = m_page, q = m_q, sortBy = m_sortBy, dir](VmOperations::Current current) -> QCoro::Task<void> {
        QCoro::Task<StockPage> loading = m_api.fetchStockList(page, kPageSize, q, sortBy, dir, filters);
        StockPage answer = co_await std::move(loading);
        // Asked before any member is written, so an overtaken answer is dropped whole.
        if (!current())
            co_return;
        m_stockPage = std::move(answer);
        // A search leaves the selection alone until its answer arrives. Only SKUs on the new page
        // are kept then, so the count of selected items does not include rows the user can no
        // longer see.
        QSet<QString> onPage;
        for (const StockRow &r : m_stockPage->items)
            onPage.insert(r.sku);
        m_selected.removeIf([&](const QString &sku) { return !onPage.contains(sku); });
    };
    // The object can be destroyed during the wait, so it is watched from outside and tested before
    // any member is read again.
    QPointer<StockLiteOrderVM> self(this);
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
    // `load`, like `count` below, is a local of this coroutine and so lasts until the wait on it
    // has ended.
    QCoro::Task<void> op = m_ops.runLoad(0, QString(), load);
    co_await op;
    if (!self || !alive())
        co_return;
    // Then the count of articles to order and of the urgent ones among what
    // the filters show, beside the list's "Ukupno": the server's own flags
    // (the figure the dashboard and the stock overview count), narrowed as
    // the list is; without a filter they are the whole stock's. It shows no
    // busy state; a failure shows no count ("—"), the list's own failure
    // says why.
    const quint64 generation = ++m_toOrderGeneration;
    // Filled only after both requests have answered, so the two counts appear together or not at
    // all.
    auto counted = std::make_shared<std::optional<std::pair<qint64, qint64>>>();
    auto count = [this, counted, filters, q = m_q, sortBy = m_sortBy, dir]() -> QCoro::Task<void> {
        StockListFilters toOrder = filters;
        toOrder.onlyReorder = true;
        StockListFilters urgent = filters;
        urgent.onlyUrgent = true;
        // Only the total of the answer is used, so one row per page is enough.
        QCoro::Task<StockPage> askingToOrder = m_api.fetchStockList(1, 1, q, sortBy, dir, toOrder);
        const StockPage toOrderPage = co_await std::move(askingToOrder);
        QCoro::Task<StockPage> askingUrgent = m_api.fetchStockList(1, 1, q, sortBy, dir, urgent);
        const StockPage urgentPage = co_await std::move(askingUrgent);
        *counted = std::pair{toOrderPage.total, urgentPage.total};
    };
    QCoro::Task<std::optional<QString>> counting = m_ops.attempt(QString(), count, {}, VmOperations::Busy::hidden);
    co_await counting;
    // If a later fetch has reached its own count, the generation has moved on: a count started as
    // 1 is dropped once the field holds 2.
    if (!self || !alive() || generation != m_toOrderGeneration)
        co_return;
    m_toOrder = *counted ? std::optional<qint64>((*counted)->first) : std::nullopt;
    m_urgent = *counted ? std::optional<qint64>((*counted)->second) : std::nullopt;
    safeNotify();
}

// ---------------------------------------------------------------- filters

void StockLiteOrderVM::setSearchText(const QString &text)
{
    m_searchText = text;
    m_searchDebounce->start(kDebounceMs);
}

void StockLiteOrderVM::onSearchDebounce()
{
    const QString q = tesmor::trim(m_searchText);
    // Text that differs only by outer spaces, such as "abc " after "abc", starts no new request.
    if (q == m_q)
        return;
    m_q = q;
    m_page = 1;
    safeNotify();
    refetch();
}

void StockLiteOrderVM::setSupplierText(const QString &text)
{
    m_supplierText = text;
    m_supplierDebounce->start(kDebounceMs);
}

void StockLiteOrderVM::onSupplierDebounce()
{
    const QString s = tesmor::trim(m_supplierText);
    if (s == m_supplierQ)
        return;
    m_supplierQ = s;
    m_page = 1;
    // Cleared at once, unlike after a search, where the selection is trimmed when the answer
    // arrives.
    m_selected.clear();
    safeNotify();
    refetch();
}

// Common path of the filter and sort setters. The change must run before the fetch, which reads
// the fields as they stand. The page goes back to 1 because the narrowed list may have fewer pages
// than the current number.
void StockLiteOrderVM::applyFilter(const std::function<void()> &change)
{
    change();
    m_page = 1;
    m_selected.clear();
    safeNotify();
    refetch();
}

void StockLiteOrderVM::toggleOnlyReorder()
{
    applyFilter([this] { m_onlyReorder = !m_onlyReorder; });
}

void StockLiteOrderVM::toggleOnlyUrgent()
{
    applyFilter([this] { m_onlyUrgent = !m_onlyUrgent; });
}

void StockLiteOrderVM::setClassAbc(std::optional<QString> c)
{
    applyFilter([this, c] { m_classAbc = c; });
}

void StockLiteOrderVM::setPriority(std::optional<QString> p)
{
    applyFilter([this, p] { m_priority = p; });
}

void StockLiteOrderVM::setSortBy(std::optional<QString> key)
{
    // An empty key is treated like none.
    applyFilter([this, key] { m_sortBy = key && !key->isEmpty() ? *key : QStringLiteral("priority"); });
}

void StockLiteOrderVM::toggleSortDir()
{
    applyFilter([this] { m_sortAsc = !m_sortAsc; });
}

void StockLiteOrderVM::clearFilters()
{
    m_searchDebounce->stop();
    m_supplierDebounce->stop();
    m_searchText.clear();
    m_q.clear();
    m_priority.reset();
    // The critical screen returns to its preset, so a reset there never shows the whole stock.
    if (m_onlyCriticalA) {
        m_classAbc = QStringLiteral("A");
        m_onlyUrgent = true;
        m_onlyReorder = true;
    } else {
        m_classAbc.reset();
        m_onlyUrgent = false;
        m_onlyReorder = false;
    }
    m_supplierText.clear();
    m_supplierQ.clear();
    m_page = 1;
    m_sortBy = QStringLiteral("priority");
    m_sortAsc = false;
    m_selected.clear();
    safeNotify();
    refetch();
}

int StockLiteOrderVM::pageCount() const
{
    // Before the first answer there is one page, and a page size of 0 would divide by zero below.
    if (!m_stockPage || m_stockPage->pageSize <= 0)
        return 1;
    // Division rounded up, with the page size the server answered: 60 rows at 30 give 89 / 30 = 2,
    // 61 give 90 / 30 = 3. No rows give 29 / 30 = 0, which is raised to 1.
    const qint64 pages = (m_stockPage->total + m_stockPage->pageSize - 1) / m_stockPage->pageSize;
    return int(std::max<qint64>(1, pages));
}

void StockLiteOrderVM::nextPage()
{
    if (m_page >= pageCount())
        return;
    ++m_page;
    m_selected.clear();
    safeNotify();
    refetch();
}

void StockLiteOrderVM::prevPage()
{
    if (m_page <= 1)
        return;
    --m_page;
    m_selected.clear();
    safeNotify();
    refetch();
}

// ---------------------------------------------------------------- selection

void StockLiteOrderVM::toggleSelected(const QString &sku)
{
    // `removeOne` both tests and removes; a SKU that was not there is appended, which keeps the
    // order of selection.
    if (!m_selected.removeOne(sku))
        m_selected << sku;
    safeNotify();
}

void StockLiteOrderVM::selectAllOnPage()
{
    // SKUs already selected keep their place, and none is entered twice.
    for (const StockRow &r : rows())
        if (!m_selected.contains(r.sku))
            m_selected << r.sku;
    safeNotify();
}

void StockLiteOrderVM::clearSelection()
{
    m_selected.clear();
    safeNotify();
}

QList<StockRow> StockLiteOrderVM::selectedRows() const
{
    // The lookup lets the result follow the order of selection instead of the order on the page. A
    // selected SKU that is not on the loaded page is left out.
    QHash<QString, StockRow> onPage;
    for (const StockRow &r : rows())
        onPage.insert(r.sku, r);
    QList<StockRow> out;
    for (const QString &sku : m_selected)
        if (const auto it = onPage.constFind(sku); it != onPage.constEnd())
            out << *it;
    return out;
}

int StockLiteOrderVM::selectedWithSuggestionCount() const
{
    int n = 0;
    for (const StockRow &r : selectedRows())
        n += r.suggestedQty.value_or(0) > 0;
    return n;
}

// ---------------------------------------------------------------- draft

std::pair<qint64, bool> StockLiteOrderVM::suggestedQuantity(const StockRow &row)
{
    // A missing or negative suggestion becomes 0 and so gives {1, false}; a suggestion of 7 gives
    // {7, true}.
    const qint64 s = std::max<qint64>(0, row.suggestedQty.value_or(0));
    return s >= 1 ? std::pair<qint64, bool>{s, true} : std::pair<qint64, bool>{1, false};
}

qint64 StockLiteOrderVM::toTargetQuantity(const StockRow &row)
{
    // A target of 10 with 3.5 in stock needs 6.5, which becomes 7 pieces. A negative stock adds to
    // the need: 10 with -2 gives 12.
    const double need = row.wcLowStockAmount.value_or(0) - row.wcStock.value_or(0);
    // Infinite and NaN values are refused, and the cap of 1e12 keeps the conversion to qint64
    // within its range.
    if (std::isfinite(need) && need > 0)
        return qint64(std::ceil(std::min(need, 1e12)));
    // Reached when the stock already meets the target or no target is set.
    const qint64 s = row.suggestedQty.value_or(0);
    return s >= 1 ? s : 0;
}

void StockLiteOrderVM::addSelectedSuggested()
{
    const QList<StockRow> picked = selectedRows();
    if (picked.isEmpty())
        return;
    int without = 0;
    for (const StockRow &r : picked) {
        const auto [qty, had] = suggestedQuantity(r);
        // Counts the rows that got the fallback of 1 piece, which the message then mentions.
        without += !had;
        m_draft.add(r, qty);
    }
    m_selected.clear();
    safeNotify();
    showDraftTab();
    if (without == 0)
        snack(QStringLiteral("Dodano u skicu narudžbe: %1.").arg(tesmor::itemsHr(qint64(picked.size()))), StockSnackKind::success);
    else
        snack(QStringLiteral("Dodano u skicu narudžbe: %1 (bez prijedloga: %2 -> 1 kom).")
                  .arg(tesmor::itemsHr(qint64(picked.size())))
                  .arg(tesmor::formatIntHr(without)),
              StockSnackKind::success);
}

void StockLiteOrderVM::addSelectedToTarget()
{
    const QList<StockRow> picked = selectedRows();
    if (picked.isEmpty())
        return;
    int added = 0;
    for (const StockRow &r : picked) {
        const qint64 qty = toTargetQuantity(r);
        // Rows that need nothing add no line, so the number in the message can be lower than the
        // number selected.
        if (qty <= 0)
            continue;
        m_draft.add(r, qty);
        ++added;
    }
    m_selected.clear();
    safeNotify();
    showDraftTab();
    snack(QStringLiteral("Dodano (do cilja): %1.").arg(tesmor::itemsHr(added)), StockSnackKind::success);
}

QCoro::Task<void> StockLiteOrderVM::submitDraft()
{
    // This object owns the submission, which may thus be destroyed while its flow is waiting. The
    // QPointer lets the flow notice that, and nothing here is touched after the wait.
    QPointer<SafeChangeNotifier> owner(this);
    QCoro::Task<void> submitting = m_submission.submit(owner);
    co_await std::move(submitting);
}
