/*
 * Holds the state of the wholesale analysis and runs the loads that fill it. User actions change
 * the period, query, page, sorting or measure first and then start a whole load or a reload of one
 * part. A whole load can show a stored entry, compare fingerprints with the server and fetch six
 * answers together. Each load carries a check that says whether it is still the current one of its
 * kind, and an answer that fails the check is dropped. Code that resumes after a wait must reckon
 * with the object being gone or the state having moved on. The import flow calls back into the
 * same state.
 */
#include "features/wholesale/vm/wholesale_analysis_vm.h"

#include "core/sales/sale_chunk_writer.h"
#include "core/files/desktop_opener.h"
#include "core/api/api_exception.h"
#include "features/wholesale/data/wholesale_api.h"
#include "features/wholesale/data/wholesale_file_parser.h"
#include "core/imports/import_file_keys.h"
#include "utils/coro_utils.h"
#include "utils/log_utils.h"
#include "utils/qt_one_shot_timer.h"
#include "utils/text_utils.h"

#include <QDebug>
#include <QPointer>
#include <exception>

namespace json = tesmor::json;

namespace {

constexpr int kSearchDebounceMs = 350;

// The kinds of loads that supersede each other.
constexpr int kFullLoad = 0;
// The documents, customers and top list have kinds of their own, so a reload of one part leaves
// the running loads of the others valid.
constexpr int kDocsLoad = 1;
constexpr int kCustomersLoad = 2;
constexpr int kTopLoad = 3;

// Awaits a task that was started with others, keeping the first failure for
// later, so that every one of them has ended before the load goes on.
template <typename T> QCoro::Task<void> settle(QCoro::Task<T> task, T &into, std::exception_ptr &failure)
{
    try {
        into = co_await std::move(task);
    } catch (...) {
        // First means first in the order of awaiting, not in time: if the documents fail before
        // the statistics do, the statistics' failure is the one kept. A failed task leaves its
        // target at the value it had.
        if (!failure)
            failure = std::current_exception();
    }
}

// The switch has no default, so a compiler can warn when QuickRange gains a value; the return
// after it covers a value that matches no case.
ActiveRangeFilter filterOf(QuickRange r)
{
    switch (r) {
    case QuickRange::thisWeek:
        return ActiveRangeFilter::thisWeek;
    case QuickRange::lastWeek:
        return ActiveRangeFilter::lastWeek;
    case QuickRange::thisMonth:
        return ActiveRangeFilter::thisMonth;
    case QuickRange::lastMonth:
        return ActiveRangeFilter::lastMonth;
    case QuickRange::thisYear:
        return ActiveRangeFilter::thisYear;
    case QuickRange::lastYear:
        return ActiveRangeFilter::lastYear;
    }
    return ActiveRangeFilter::custom;
}

// An entry member of the wrong type ends the applying there.
struct WrongType
{
};

} // namespace

// Collects the six answers apart from the state, so that a load that fails or is superseded
// halfway changes nothing on screen.
struct WholesaleAnalysisVM::FullLoad
{
    SalesStats stats;
    std::vector<DailyPoint> daily;
    std::vector<TopProduct> top;
    PagedWholesaleDocs docs;
    WholesaleCustomersPayload customers;
    std::vector<SalesImport> imports;
};

WholesaleAnalysisVM::WholesaleAnalysisVM(WholesaleApi &api, SalesCacheManager cache,
                                         std::unique_ptr<OneShotTimer> debounce, Clock clock, Preferences *prefs,
                                         QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_cache(std::move(cache)),
      m_debounce(debounce ? std::move(debounce) : std::make_unique<QtOneShotTimer>()),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      m_customerOverview(WholesaleCustomerOverview::empty()), m_wholesaleShare(WholesaleShareStats::empty())
{
    // Read once, so the year of the start and the end of the range come from the same moment.
    // Created on 14 March 2025 at 09:30, the range runs from 1 January 2025, 00:00 to that moment.
    const QDateTime created = m_clock();
    m_range = {QDateTime(QDate(created.date().year(), 1, 1), QTime(0, 0)), created};
    // importConfig keeps the address of the api in its callbacks, so the api must outlive the flow
    // as well.
    m_importFlow = new imports::ImportFlow(*this, this, prefs, importConfig(m_api), this);
    m_debounce->onTimeout([this] {
        // Compared after trimming, so an added space, or text typed and taken back within the
        // delay, starts no request. The callback cannot await, hence the detached start.
        const QString q = tesmor::trim(m_pendingSearch);
        if (q != m_query)
            tesmor::fireAndForget(applyQuery(q), "wholesale search");
    });
}

WholesaleAnalysisVM::~WholesaleAnalysisVM() = default;

void WholesaleAnalysisVM::dispose()
{
    // Stopped before the base is disposed, so a search still waiting out its delay does not start
    // a load on a disposed object.
    m_debounce->stop();
    SafeChangeNotifier::dispose();
}

// The chart's measures in the order they were switched on. In the quantity view the list is empty,
// while m_chartMetrics keeps the choice for the return to euros.
QList<FinanceMetric> WholesaleAnalysisVM::chartSelection() const
{
    QList<FinanceMetric> out;
    if (m_viewMode == SalesViewMode::qty)
        return out;
    for (FinanceMetric m : m_chartMetrics)
        if (m == FinanceMetric::revenue || m == FinanceMetric::profit || m == FinanceMetric::cost)
            out << m;
    return out;
}

QString WholesaleAnalysisVM::serverMetric() const
{
    return topMeasure(m_viewMode, m_topMetric);
}

// Names the choices the stored answers depend on. A new request parameter has to be added here
// too, or answers to different questions would share one entry. The chart's measures are left out
// because they change no request.
QString WholesaleAnalysisVM::cacheKey(const QString &from, const QString &to) const
{
    return QStringLiteral("wholesale|v1|from=") + from + QStringLiteral("|to=") + to + QStringLiteral("|q=") +
           m_query + QStringLiteral("|page=") + QString::number(m_page) + QStringLiteral("|ps=") +
           QString::number(m_pageSize) + QStringLiteral("|sortBy=") + m_sortBy + QStringLiteral("|sortDir=") +
           m_sortDir + QStringLiteral("|viewMode=") + textForm(m_viewMode) + QStringLiteral("|topMetric=") +
           textForm(m_topMetric);
}

// ---- whole loads

QCoro::Task<WholesaleAnalysisVM::FullLoad> WholesaleAnalysisVM::loadSix(QString from, QString to)
{
    WholesaleApi &api = m_api;
    // All six start at once (tasks run as soon as they are made).
    auto stats = api.fetchStats(from, to);
    auto daily = api.fetchDaily(from, to);
    auto top = api.fetchTop(from, to, serverMetric());
    auto docs = api.fetchDocs(from, to, m_query, m_page, m_sortBy, m_sortDir);
    auto customers = api.fetchCustomers(from, to, m_query);
    auto imports = api.fetchImports();
    // Both are filled through references by settle, so they have to stay in this frame until the
    // last of the six has ended.
    FullLoad out;
    std::exception_ptr failure;
    co_await settle(std::move(stats), out.stats, failure);
    co_await settle(std::move(daily), out.daily, failure);
    co_await settle(std::move(top), out.top, failure);
    co_await settle(std::move(docs), out.docs, failure);
    co_await settle(std::move(customers), out.customers, failure);
    co_await settle(std::move(imports), out.imports, failure);
    // All or nothing: one failed request out of six discards the five answers that did arrive.
    if (failure)
        std::rethrow_exception(failure);
    co_return out;
}

// Shared by the whole loads and the customers reload, so the lists, the overview and the share
// come from one answer. The flag lets an empty list be told from one that has not been loaded.
void WholesaleAnalysisVM::applyCustomers(WholesaleCustomersPayload &&p)
{
    m_customers = std::move(p.customers);
    m_topCustomersByDocs = std::move(p.topCustomersByDocs);
    m_topCustomersByValue = std::move(p.topCustomersByValue);
    m_riskyCustomers = std::move(p.riskyCustomers);
    m_customerOverview = p.overview;
    m_wholesaleShare = p.share;
    m_customersLoaded = true;
}

// Begins a new turn for each part, which makes older reloads of these parts outdated. If a search
// starts while the whole load is running, it takes over the documents and customers: their checks
// turn false, while the top list's check still holds. The order here must match the members of
// PartsCurrent.
WholesaleAnalysisVM::PartsCurrent WholesaleAnalysisVM::startParts()
{
    return {m_ops.startLoad(kTopLoad), m_ops.startLoad(kDocsLoad), m_ops.startLoad(kCustomersLoad)};
}

// The statistics, daily points and imports are taken without a check of their own; both callers
// first make sure that the load as a whole is current. The other three are skipped when a later
// reload has taken them over, so its newer rows are not overwritten.
void WholesaleAnalysisVM::applyFull(FullLoad &&loaded, const PartsCurrent &parts)
{
    m_stats = loaded.stats;
    m_statsLoaded = true;
    m_daily = std::move(loaded.daily);
    if (parts.top())
        m_top = std::move(loaded.top);
    if (parts.docs())
        m_docsPage = std::move(loaded.docs);
    if (parts.customers())
        applyCustomers(std::move(loaded.customers));
    m_imports = std::move(loaded.imports);
}

// Reads the state on screen, not a load's answers, so it may be called just when the state matches
// the key, as it does right after applyFull with every part still current.
WholesaleCacheEntry WholesaleAnalysisVM::_entry(const QString &key, const std::optional<QString> &fingerprint) const
{
    WholesaleCacheEntry e;
    e.savedAtUtc = m_clock().toUTC().toString(Qt::ISODateWithMs);
    e.key = key;
    e.serverFingerprint = fingerprint;
    e.stats = m_stats;
    e.daily = m_daily;
    e.top = m_top;
    e.customers = m_customers;
    e.topCustomersByDocs = m_topCustomersByDocs;
    e.topCustomersByValue = m_topCustomersByValue;
    e.riskyCustomers = m_riskyCustomers;
    e.customerOverview = m_customerOverview;
    e.wholesaleShare = m_wholesaleShare;
    e.imports = m_imports;
    e.docs = m_docsPage;
    return e;
}

// Members the entry lacks leave the state untouched, so a partly filled entry replaces just what
// it holds.
void WholesaleAnalysisVM::_applyEntry(const WholesaleCacheEntry &entry)
{
    m_ops.setError(std::nullopt);
    auto apply = [](auto &into, const auto &member) {
        if (member)
            into = *member;
    };
    apply(m_stats, entry.stats);
    // The entry can raise the flag but not lower it: figures already loaded stay loaded when the
    // entry has none.
    m_statsLoaded = m_statsLoaded || entry.stats.has_value();
    apply(m_daily, entry.daily);
    apply(m_top, entry.top);
    apply(m_imports, entry.imports);
    apply(m_customers, entry.customers);
    m_customersLoaded = m_customersLoaded || entry.customers.has_value();
    apply(m_topCustomersByDocs, entry.topCustomersByDocs);
    apply(m_topCustomersByValue, entry.topCustomersByValue);
    apply(m_riskyCustomers, entry.riskyCustomers);
    if (entry.docs)
        m_docsPage = *entry.docs;
    apply(m_customerOverview, entry.customerOverview);
    apply(m_wholesaleShare, entry.wholesaleShare);
}

// Shows the stored entry first, then asks the server for its fingerprint, and fetches the six
// answers unless both fingerprints are known and equal. Without an entry it goes through to the
// fetch in any case.
QCoro::Task<void> WholesaleAnalysisVM::refreshAllWithCache(bool markLoading)
{
    // The object may be deleted during a wait; after each one this pointer is checked before a
    // member is used.
    QPointer<WholesaleAnalysisVM> self(this);
    // The turns, the dates and the key are all fixed before the first wait, so they describe the
    // same request even if the user changes the period meanwhile.
    const VmOperations::Current current = m_ops.startLoad(kFullLoad);
    const PartsCurrent parts = startParts();
    const QString from = fromText(), to = toText(), key = cacheKey(from, to);
    // A copy in this frame, so the store can go on working through a wait during which the object,
    // and with it m_cache, disappears.
    SalesCacheManager cache = m_cache;
    WholesaleApi &api = m_api;

    const std::optional<Json> stored = co_await cache.load(key);
    if (!self)
        co_return;
    std::optional<WholesaleCacheEntry> entry;
    if (stored)
        entry = WholesaleCacheEntry::fromJson(*stored);
    // Another whole load may have begun while the store was being read; its period must not be
    // covered by this older entry.
    if (entry && current()) {
        _applyEntry(*entry);
        safeNotify();
    }
    std::optional<QString> cachedFingerprint;
    if (entry)
        cachedFingerprint = entry->serverFingerprint;
    std::optional<QString> serverFingerprint;
    // A failed fingerprint request does not end the load. The fingerprint stays empty, the
    // comparison below cannot succeed, and the answers are fetched in full.
    try {
        const SalesMeta meta = co_await api.fetchMeta();
        serverFingerprint = meta.fingerprint;
    } catch (...) {
        tesmor::logCaught("wholesale fingerprint");
    }
    if (!self)
        co_return;
    // Equal fingerprints mean the entry already shown is up to date, so the six requests are
    // saved. If either one is missing, nothing is proven and the load goes on.
    if (entry && serverFingerprint && cachedFingerprint && *serverFingerprint == *cachedFingerprint)
        co_return;

    // A coroutine lambda reads its captures from the lambda object, so that object must live until
    // the coroutine ends. The check it receives is asked after the wait and before anything is
    // written.
    auto load = [this, from, to, cache, key, serverFingerprint, parts](VmOperations::Current loadCurrent) mutable
        -> QCoro::Task<void> {
        auto loading = loadSix(from, to);
        FullLoad loaded = co_await std::move(loading);
        if (!loadCurrent())
            co_return;
        applyFull(std::move(loaded), parts);
        safeNotify();
        // A search that took over a part shows other rows than the key names.
        if (parts.all()) {
            // The entry is put together before the wait for the store, so later changes to the
            // state cannot get into it.
            Json saved = _entry(key, serverFingerprint).toJson();
            co_await cache.save(key, std::move(saved));
        }
    };
    // A failure with the cache's figures on screen says where they come from.
    const bool cacheShown = entry.has_value();
    // Adds to the error text already set, and does nothing when the failure left none.
    const VmOperations::Hooks hooks{.onFailure = [this, cacheShown] {
        if (cacheShown && m_ops.error())
            m_ops.setError(*m_ops.error() + QStringLiteral(" Prikazani su podaci iz predmemorije."));
    }};
    // The first load shows what the cache held and no busy state.
    QCoro::Task<void> op = markLoading ? m_ops.runLoad(kFullLoad, current, QString(), load, hooks)
                                       : m_ops.runQuietLoad(current, QString(), load, hooks);
    co_await op;
}

// Goes past the cache both ways: it neither shows a stored entry nor saves the answers it gets.
QCoro::Task<void> WholesaleAnalysisVM::refreshAll()
{
    const PartsCurrent parts = startParts();
    auto load = [this, parts](VmOperations::Current current) -> QCoro::Task<void> {
        auto loading = loadSix(fromText(), toText());
        FullLoad loaded = co_await std::move(loading);
        if (current())
            applyFull(std::move(loaded), parts);
    };
    QCoro::Task<void> op = m_ops.runLoad(kFullLoad, QString(), load);
    co_await op;
}

// ---- partial reloads

QCoro::Task<void> WholesaleAnalysisVM::refreshTopOnly()
{
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        std::vector<TopProduct> top = co_await m_api.fetchTop(fromText(), toText(), serverMetric());
        if (current())
            m_top = std::move(top);
    };
    QCoro::Task<void> op = m_ops.runQuietLoad(kTopLoad, QString(), load);
    co_await op;
}

// The request takes the query, page and sorting as they stand at the call, so callers must set
// them beforehand.
QCoro::Task<void> WholesaleAnalysisVM::refreshListOnly()
{
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        PagedWholesaleDocs docs = co_await m_api.fetchDocs(fromText(), toText(), m_query, m_page, m_sortBy, m_sortDir);
        if (current())
            m_docsPage = std::move(docs);
    };
    QCoro::Task<void> op = m_ops.runQuietLoad(kDocsLoad, QString(), load);
    co_await op;
}

// Customers depend on the period and the query but not on the page or sorting, so paging and
// sorting do not call this.
QCoro::Task<void> WholesaleAnalysisVM::refreshCustomersOnly()
{
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        WholesaleCustomersPayload p = co_await m_api.fetchCustomers(fromText(), toText(), m_query);
        if (current())
            applyCustomers(std::move(p));
    };
    QCoro::Task<void> op = m_ops.runQuietLoad(kCustomersLoad, QString(), load);
    co_await op;
}

// Runs through its own operations object, so a failure here is logged and does not replace the
// page's error.
QCoro::Task<void> WholesaleAnalysisVM::refreshImports()
{
    auto load = [this]() -> QCoro::Task<void> {
        QPointer<WholesaleAnalysisVM> self(this);
        std::vector<SalesImport> imports = co_await m_api.fetchImports();
        // The flow is told just after a successful answer, and after the list is in place.
        if (self && shown()) {
            m_imports = std::move(imports);
            m_importFlow->serverAnswered();
        }
    };
    QCoro::Task<void> op = m_importsOps.run(
        QString(), load,
        {.onFailure = [this] { qDebug().noquote() << "[IMPORTS] error: " + m_importsOps.error().value_or(QString()); }});
    co_await op;
}

// ---- search

void WholesaleAnalysisVM::onSearchTextChanged(const QString &text)
{
    if (busy())
        return;
    // Each keystroke restarts the delay and replaces the waiting text: keys at 0, 100 and 200 ms
    // lead to one search at about 550 ms, with the last text.
    m_pendingSearch = text;
    m_debounce->stop();
    m_debounce->start(kSearchDebounceMs);
}

QCoro::Task<void> WholesaleAnalysisVM::applyQuery(QString q)
{
    // The new query may have fewer pages than the old one, so the list goes back to the first.
    // Both are set before the reloads, which read them from the state.
    m_query = q;
    m_page = 1;
    safeNotify();
    // Both start before either is awaited.
    auto docs = refreshListOnly();
    auto customers = refreshCustomersOnly();
    co_await std::move(docs);
    co_await std::move(customers);
}

QCoro::Task<void> WholesaleAnalysisVM::clearSearch()
{
    if (busy())
        co_return;
    // Without this, text typed just before would be searched once its delay ran out and bring the
    // old search back.
    m_debounce->stop();
    co_await applyQuery(QString());
}

// ---- period

QCoro::Task<void> WholesaleAnalysisVM::chooseQuickRange(QuickRange r)
{
    if (busy())
        co_return;
    // The chip, the period and the page change together before the notification, so the page is
    // not drawn with a chip that belongs to another period. The query stays in force.
    m_rangeFilter = filterOf(r);
    m_range = wholesale::quickRange(r, m_clock());
    m_page = 1;
    safeNotify();
    co_await refreshAllWithCache(true);
}

QCoro::Task<void> WholesaleAnalysisVM::showAll()
{
    if (busy())
        co_return;
    // Unlike the quick periods this also drops the search, including one still waiting for its
    // delay, and loads past the cache.
    m_debounce->stop();
    m_query.clear();
    m_page = 1;
    m_rangeFilter = ActiveRangeFilter::all;
    // The start is the same day as pickerFirst, so the two should be changed together.
    m_range = {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), m_clock()};
    safeNotify();
    co_await refreshAll();
}

QDateTime WholesaleAnalysisVM::pickerFirst() const { return QDateTime(QDate(2020, 1, 1), QTime(0, 0)); }

// The limit is 365 days ahead, not a calendar year: from 10 January 2024 it is 9 January 2025,
// because of the leap day.
QDateTime WholesaleAnalysisVM::pickerLast() const
{
    const QDateTime now = m_clock();
    return QDateTime(now.date().addDays(365), now.time());
}

wholesale::DateRange WholesaleAnalysisVM::pickerInitial() const
{
    return tesmor::normaliseDateRange(m_range, pickerFirst(), pickerLast());
}

QCoro::Task<void> WholesaleAnalysisVM::pickedRange(QDate start, QDate end)
{
    // The picker may have been open for a while, so the screen is checked again here. An invalid
    // date at either end leaves the period as it was.
    if (!shown() || !start.isValid() || !end.isValid())
        co_return;
    // The end is set to the last second of the chosen day, so the range covers that day in full.
    m_range = {QDateTime(start, QTime(0, 0)), QDateTime(end, QTime(23, 59, 59))};
    m_page = 1;
    m_rangeFilter = ActiveRangeFilter::custom;
    safeNotify();
    co_await refreshAllWithCache(true);
}

// ---- documents

QCoro::Task<void> WholesaleAnalysisVM::goPage(int page)
{
    // Just the lower bound is checked here; staying within the last page is up to the caller.
    if (page < 1)
        co_return;
    m_page = page;
    safeNotify();
    co_await refreshListOnly();
}

QCoro::Task<void> WholesaleAnalysisVM::sortChanged(QString key, QString dir)
{
    m_sortBy = key;
    m_sortDir = dir;
    // A new order puts other rows on every page, so the old page number no longer means anything.
    m_page = 1;
    safeNotify();
    co_await refreshListOnly();
}

// ---- view and metrics

QCoro::Task<void> WholesaleAnalysisVM::setViewMode(SalesViewMode mode)
{
    // Pieces shown as euros (or euros as pieces) would read wrong: the list
    // goes blank and comes again for the measure the view shows.
    const bool topChanged = switchView(m_viewMode, m_topMetric, m_chartMetrics, mode);
    if (topChanged)
        m_top.clear();
    // Notified before the request, so the emptied list is on screen while the new one is being
    // fetched.
    safeNotify();
    if (topChanged)
        co_await refreshTopOnly();
}

// The list is not emptied here: the old rows stay until the answer for the new measure arrives.
QCoro::Task<void> WholesaleAnalysisVM::setTopMetric(FinanceMetric m)
{
    m_topMetric = m;
    safeNotify();
    co_await refreshTopOnly();
}

// The last measure cannot be switched off, so the choice does not become empty: from revenue and
// profit, toggling profit leaves revenue, and toggling revenue then changes nothing. Just the
// three measures that chartSelection lets through can be added.
void WholesaleAnalysisVM::toggleChartMetric(FinanceMetric m)
{
    if (m_chartMetrics.contains(m)) {
        if (m_chartMetrics.size() > 1)
            m_chartMetrics.removeAll(m);
    } else if (m == FinanceMetric::revenue || m == FinanceMetric::profit || m == FinanceMetric::cost) {
        m_chartMetrics << m;
    }
    safeNotify();
}

// ---- cache, export, errors

QCoro::Task<bool> WholesaleAnalysisVM::clearCacheAndRefresh()
{
    QPointer<WholesaleAnalysisVM> self(this);
    SalesCacheManager cache = m_cache;
    try {
        co_await cache.clearAll();
    } catch (...) {
        tesmor::logCaught("wholesale cache clearing");
        co_return false;
    }
    if (!self || !shown())
        co_return true;
    // What the old entries filled is emptied and shown that way before the reload, which finds no
    // entry under its key and turns to the server.
    m_ops.setError(std::nullopt);
    m_docsPage.reset();
    m_customers.clear();
    m_topCustomersByDocs.clear();
    m_topCustomersByValue.clear();
    m_riskyCustomers.clear();
    m_customerOverview = WholesaleCustomerOverview::empty();
    m_wholesaleShare = WholesaleShareStats::empty();
    m_imports.clear();
    safeNotify();
    co_await refreshAllWithCache(true);
    co_return true;
}

QCoro::Task<WholesaleAnalysisVM::ExportOutcome> WholesaleAnalysisVM::exportToExcel(FileOpener opener)
{
    // Shared between this frame and the lambda below, which writes its result from inside the
    // attempt. While another operation or export is running, the untouched default goes back to
    // the caller.
    auto outcome = std::make_shared<ExportOutcome>();
    if (busy() || m_export.running())
        co_return *outcome;
    table_export::Job job;
    job.fileName = wholesale::exportFileName(m_clock());
    job.headers = wholesale::exportHeaders();
    job.opener = givenOrDesktop(std::move(opener));
    // The API outlives the screen; the pages read only it and the search as
    // it stood when the export began.
    WholesaleApi *api = &m_api;
    // The dates, query and sorting are captured as copies, so every page belongs to the same list
    // even if the user changes the search during the export.
    job.fetchPage = [api, from = fromText(), to = toText(), q = m_query, sortBy = m_sortBy,
                     sortDir = m_sortDir](qint64 page) -> QCoro::Task<table_export::Page> {
        QCoro::Task<PagedSales> fetching = api->fetchList(from, to, q, sortBy, sortDir, page);
        const PagedSales lines = co_await std::move(fetching);
        table_export::Page out;
        out.total = lines.total;
        out.rows = wholesale::exportRows(lines.items);
        co_return out;
    };
    auto exporting = [this, outcome, job = std::move(job)]() mutable -> QCoro::Task<void> {
        QCoro::Task<table_export::End> running = m_export.run(std::move(job));
        outcome->end = co_await std::move(running);
        // Reached just when the run returned without throwing; otherwise the failure branch below
        // sets the result.
        outcome->result = ExportResult::Ended;
    };
    QCoro::Task<std::optional<QString>> op = m_ops.attempt(QStringLiteral("Greška pri exportu: "), exporting);
    const std::optional<QString> failure = co_await op;
    if (failure) {
        outcome->result = ExportResult::Failed;
        outcome->error = *failure;
    }
    co_return *outcome;
}

void WholesaleAnalysisVM::clearError()
{
    m_ops.setError(std::nullopt);
    safeNotify();
}

QCoro::Task<std::optional<QString>> WholesaleAnalysisVM::openCustomerDetails(WholesaleCustomerStat customer,
                                                                             ShowCustomer show)
{
    if (busy())
        co_return std::nullopt;
    // Fixed at the click, so the details match the period the customer was chosen in.
    const QString from = fromText(), to = toText();
    auto opening = [this, customer, from, to, show = std::move(show)]() -> QCoro::Task<void> {
        WholesaleCustomerDetails d =
            co_await m_api.fetchCustomerDetails(customer.customerCode, customer.customerName, from, to);
        // Copied out before d is moved into show; read afterwards it could be empty. When the
        // answer has no summary, the tapped row stands in for it.
        const WholesaleCustomerStat summary = d.summary.value_or(customer);
        // Awaited inside the attempt, so an exception thrown while showing is reported in the same
        // way as one from the request.
        co_await show(summary, std::move(d));
    };
    QCoro::Task<std::optional<QString>> op =
        m_ops.attempt(QStringLiteral("Greška kod učitavanja detalja kupca: "), std::move(opening));
    // Empty on success, otherwise the text of the failure for the caller to show.
    auto result = co_await op;
    co_return result;
}

QCoro::Task<std::optional<QString>> WholesaleAnalysisVM::openDocDetails(WholesaleDoc doc, ShowDoc show)
{
    if (busy())
        co_return std::nullopt;
    auto opening = [this, doc, show = std::move(show)]() -> QCoro::Task<void> {
        // The date and the label together name the document in the request.
        WholesaleDocDetails d = co_await m_api.fetchDocDetails(doc.date, doc.docNoLabel);
        co_await show(doc, std::move(d));
    };
    QCoro::Task<std::optional<QString>> op =
        m_ops.attempt(QStringLiteral("Greška kod učitavanja detalja dokumenta: "), std::move(opening));
    auto result = co_await op;
    co_return result;
}

void WholesaleAnalysisVM::setDragging(bool on)
{
    // Just switching on is refused during an upload. Switching off goes through at any time, so
    // the hint cannot get stuck on screen.
    if (on && uploading())
        return;
    m_dragging = on;
    m_dragText = on ? std::optional<QString>(QStringLiteral("Pusti za upload...")) : std::nullopt;
    safeNotify();
}

QString WholesaleAnalysisVM::busyText() const
{
    return importBusyText(QStringLiteral("Upload na server..."), QStringLiteral("Pripremam..."));
}

imports::ImportConfig WholesaleAnalysisVM::importConfig(WholesaleApi &api)
{
    imports::ImportConfig c;
    // The retail settings stand in for wholesale ones that were never set.
    c.folderKeys = {imports::kWholesaleFileKeys.folder, imports::kSalesFileKeys.folder};
    c.filenameKeys = {imports::kWholesaleFileKeys.filename, imports::kSalesFileKeys.filename};
    c.folderMissingText = QString::fromUtf8("Nije odabran folder za uvoz veleprodaje. Postavi u Postavkama.");
    c.filenameMissingText = QString::fromUtf8("Nije upisan naziv datoteke za uvoz veleprodaje. Postavi u Postavkama.");
    c.texts = imports::ImportTexts::analysis(QStringLiteral("..."));
    c.parse = [](const QByteArray &bytes, const QString &name) {
        // Filled by the parser through the pointer, so it is moved on just after the parser has
        // returned.
        imports::SkippedRows skipped;
        auto rows = WholesaleFileParser::parseFileSync(bytes, name, &skipped);
        return imports::holdRows(std::move(rows), std::move(skipped));
    };
    c.parseFile = [](const QString &path, const QString &name) {
        imports::SkippedRows skipped;
        auto rows = WholesaleFileParser::parseFileAt(path, name, &skipped);
        return imports::holdRows(std::move(rows), std::move(skipped));
    };
    // The task holds everything it needs: the lambda may go before it ends.
    WholesaleApi *a = &api;
    c.upload = [a](QString sha, QString name, std::function<void(double)> progress,
                   imports::ParsedRows rows) -> QCoro::Task<imports::ImportOutcome> {
        // The records are taken out of the parsed rows here; after this just the skipped part of
        // rows is read.
        std::vector<SaleRecord> records = imports::takeRows<SaleRecord>(rows);
        // Documents that lost lines to the reader: the server refuses a file
        // that would shrink them where they are stored whole.
        Json shortDocuments = sale_chunk::shortDocuments(records, rows.skipped.lostByDocument, true);
        // The lines the reader left out: the import keeps their count.
        const qint64 leftOut = rows.skipped.count;
        // Called at once with everything passed as parameters, which a coroutine copies into its
        // own frame. The short documents are worked out before this call because the call moves
        // the records away.
        return [](WholesaleApi *a, QString sha, QString name, std::function<void(double)> progress,
                  std::vector<SaleRecord> rows, Json shortDocuments,
                  qint64 leftOut) -> QCoro::Task<imports::ImportOutcome> {
            QCoro::Task<UploadWholesaleResult> uploading =
                a->uploadWholesaleBatched(sha, name, progress, std::move(rows), std::move(shortDocuments), leftOut);
            const UploadWholesaleResult r = co_await std::move(uploading);
            imports::ImportOutcome outcome{r.inserted, r.periodFrom, r.periodTo, r.lineCount};
            outcome.replacedDocuments = r.replacedDocuments;
            co_return outcome;
        }(a, std::move(sha), std::move(name), std::move(progress), std::move(records), std::move(shortDocuments),
          leftOut);
    };
    c.deleteImport = [a](qint64 id) { return a->deleteImport(id); };
    c.fetchUnfinished = [a] { return a->fetchUnfinishedImports(); };
    c.discardUnfinished = [a](qint64 id) { return a->discardImport(id); };
    return c;
}

// ---- the import flow's host




void WholesaleAnalysisVM::importDropError(const QString &text)
{
    // The page is redrawn just when an error was in fact removed.
    if (m_ops.dropError(text))
        safeNotify();
}

void WholesaleAnalysisVM::importSetError(const QString &text)
{
    m_ops.setError(text);
    safeNotify();
}

void WholesaleAnalysisVM::importShowPeriod(std::optional<QDate> from, std::optional<QDate> to)
{
    // The file's own dates are no quick range: the chip shown must be the
    // one of the period in force.
    if (from && to && from->isValid() && to->isValid()) {
        // Applied only with two valid dates; otherwise the period and its chip stay, while the
        // page still goes back to the first.
        m_range = {QDateTime(*from, QTime(0, 0)), QDateTime(*to, QTime(0, 0))};
        m_rangeFilter = ActiveRangeFilter::custom;
    }
    m_page = 1;
    safeNotify();
}

QCoro::Task<void> WholesaleAnalysisVM::importReload(imports::ImportEntry entry)
{
    // A dropped file reloads through the cache, which shows a stored entry at once and saves the
    // new answers. Other entries load straight from the server.
    if (entry == imports::ImportEntry::dropped)
        co_await refreshAllWithCache(true);
    else
        co_await refreshAll();
}

QCoro::Task<void> WholesaleAnalysisVM::importRefreshHistory() { co_await refreshImports(); }

void WholesaleAnalysisVM::importChanged() { safeNotify(); }

void WholesaleAnalysisVM::importBegan()
{
    // A new import starts with a clean page: the error of the previous action and the drop hint
    // are both removed. No notification is sent from here.
    m_ops.setError(std::nullopt);
    m_dragging = false;
    m_dragText.reset();
}

