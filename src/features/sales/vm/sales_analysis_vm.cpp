/*
 * Holds the state behind a sales analysis screen: totals, day series, top list, a paged and
 * sortable list of sold lines, and the import history. A change of search, page, sort, period or
 * measure is written into the members first. Then a loader snapshots them into a Request, asks the
 * server and stores the answer only while its generation is still the newest of its kind. Full
 * loads come in two forms, one going through the on-disk cache and one straight to the server;
 * list and top list also reload alone. The same object hosts the import flow, which reports back
 * through the import methods, and runs the Excel export.
 */
#include "features/sales/vm/sales_analysis_vm.h"

#include "core/sales/sale_chunk_writer.h"
#include "core/files/desktop_opener.h"
#include "core/api/api_exception.h"
#include "core/sales/sales_api.h"
#include "features/sales/data/sales_file_parser.h"
#include "core/sales/sales_table_logic.h"
#include "core/imports/import_file_keys.h"
#include "utils/coro_utils.h"
#include "utils/export_cells.h"
#include "utils/qt_one_shot_timer.h"
#include "utils/text_utils.h"

#include <QDebug>
#include <QPointer>

namespace {

// The kinds of loads that supersede each other.
constexpr int kFullLoad = 0;
// The list and the top list have kinds of their own, so a sort or a change of measure can overtake
// just its part of a full load that is still running, without discarding the rest.
constexpr int kListLoad = 1;
constexpr int kTopLoad = 2;

// Starts with a space because it is appended to an existing error sentence.
QString fromCacheNote() { return QStringLiteral(" Prikazani su podaci iz predmemorije."); }

// Builds the settings that fit the general import flow to retail sales: which preference keys name
// the folder and file, how bytes or a path become rows, and which API calls upload, delete, list
// or discard an import.
imports::ImportConfig retailImportConfig(SalesApi &api)
{
    imports::ImportConfig c;
    c.folderKeys = {imports::kSalesFileKeys.folder};
    c.filenameKeys = {imports::kSalesFileKeys.filename};
    c.folderMissingText = QString::fromUtf8("Nije odabran folder za uvoz prodaje. Postavi u Postavkama.");
    c.filenameMissingText = QString::fromUtf8("Nije upisan naziv datoteke za uvoz prodaje. Postavi u Postavkama.");
    // Both readers hand over the skipped lines together with the rows, because the upload step
    // below needs them for the short documents and the count of lines left out.
    c.parse = [](const QByteArray &bytes, const QString &name) {
        imports::SkippedRows skipped;
        auto rows = SalesFileParser::parseFileSync(bytes, name, &skipped);
        return imports::holdRows(std::move(rows), std::move(skipped));
    };
    c.parseFile = [](const QString &path, const QString &name) {
        imports::SkippedRows skipped;
        auto rows = SalesFileParser::parseFileAt(path, name, &skipped);
        return imports::holdRows(std::move(rows), std::move(skipped));
    };
    // Plain lambdas handing back the API's own task: nothing the task needs
    // lives in the lambda, which may go before the task ends.
    SalesApi *a = &api;
    // An ordinary function rather than a coroutine: it prepares the data at once and returns the
    // task of the inner lambda. That inner lambda captures nothing and takes everything by value
    // as parameters, which are kept in the coroutine's own frame; captures would be lost with the
    // lambda object.
    c.upload = [a](QString sha, QString name, std::function<void(double)> progress,
                   imports::ParsedRows rows) -> QCoro::Task<imports::ImportOutcome> {
        // Takes the records out of the type-erased rows. The skipped-line data is a separate
        // member and is still read from `rows` afterwards.
        std::vector<SaleRecord> records = imports::takeRows<SaleRecord>(rows);
        // Documents that lost lines to the reader: the server refuses a file
        // that would shrink them where they are stored whole.
        Json shortDocuments = sale_chunk::shortDocuments(records, rows.skipped.lostByDocument, false);
        // The lines the reader left out: the import keeps their count.
        const qint64 leftOut = rows.skipped.count;
        // The short documents are worked out before this call because the records are moved into
        // it and cannot be read here afterwards.
        return [](SalesApi *a, QString sha, QString name, std::function<void(double)> progress,
                  std::vector<SaleRecord> rows, Json shortDocuments,
                  qint64 leftOut) -> QCoro::Task<imports::ImportOutcome> {
            QCoro::Task<UploadSalesResult> uploading =
                a->uploadSalesBatched(sha, name, progress, std::move(rows), std::move(shortDocuments), leftOut);
            const UploadSalesResult r = co_await std::move(uploading);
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

} // namespace

// One full load's answers, gathered before any of them reaches the members, so a failed request
// leaves the screen's figures as they were instead of half replaced.
struct SalesAnalysisVM::FiveAnswers
{
    SalesStats stats;
    std::vector<DailyPoint> daily;
    std::vector<TopProduct> top;
    PagedSales paged;
    std::vector<SalesImport> imports;
};

// The starting period runs from 1 January of the current year at midnight up to now: opened on 10
// May 2024, it covers 1 January to 10 May 2024. No load starts here.
SalesAnalysisVM::SalesAnalysisVM(SalesApi &api, Preferences *prefs, QString cacheFolder, Clock clock,
                                 QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_prefs(prefs), m_cache(std::move(cacheFolder)),
      m_clock(std::move(clock)), m_searchTimer(std::make_unique<QtOneShotTimer>())
{
    const QDateTime t = now();
    m_range = {QDate(t.date().year(), 1, 1).startOfDay(), t};
    m_searchTimer->onTimeout([this] { armSearchTimer(); });
    m_importFlow = new imports::ImportFlow(*this, this, m_prefs, retailImportConfig(m_api), this);
}

SalesAnalysisVM::~SalesAnalysisVM() = default;

bool SalesAnalysisVM::alive() const { return !isDisposed(); }

// Stops a waiting search first, so that its timeout does not come after the view model is
// disposed. armSearchTimer checks alive() as well.
void SalesAnalysisVM::dispose()
{
    if (m_searchTimer)
        m_searchTimer->stop();
    SafeChangeNotifier::dispose();
}

// Replaces the debounce timer. The callback belongs to the timer object, so it has to be attached
// again to the new one. `timer` must not be null, as it is used at once.
void SalesAnalysisVM::setSearchTimer(std::unique_ptr<OneShotTimer> timer)
{
    m_searchTimer = std::move(timer);
    m_searchTimer->onTimeout([this] { armSearchTimer(); });
}

QString SalesAnalysisVM::busyText() const
{
    return importBusyText(QString::fromUtf8("Upload na server\u2026"), QString::fromUtf8("Pripremam\u2026"));
}

// The measure asked of the server depends on the view mode as well as on the chosen metric, so
// requests go through here rather than reading m_topMetric directly.
QString SalesAnalysisVM::topMetricForRequest() const
{
    return topMeasure(m_viewMode, m_topMetric);
}

// Names a cache entry by the inputs that shape the answers: period, query, page, page size, sort,
// view mode and metric. An input added to Request needs a part here too, or two different requests
// would share one entry. It must be built from the same state as the Request it is stored for.
QString SalesAnalysisVM::cacheKey() const
{
    return QStringLiteral("sales|v1|from=") + fromText() + QStringLiteral("|to=") + toText() +
           QStringLiteral("|q=") + m_query + QStringLiteral("|page=") + QString::number(m_page) +
           QStringLiteral("|ps=") + QString::number(kPageSize) + QStringLiteral("|sortBy=") + m_sortBy +
           QStringLiteral("|sortDir=") + m_sortDir + QStringLiteral("|viewMode=") + textForm(m_viewMode) +
           QStringLiteral("|topMetric=") + textForm(m_topMetric);
}

// Copies the inputs by value, so a load keeps asking for what was chosen when it began even if the
// user changes the search or the sort while it waits.
SalesAnalysisVM::Request SalesAnalysisVM::currentRequest() const
{
    return Request{fromText(), toText(), m_query, m_sortBy, m_sortDir, topMetricForRequest(), m_page};
}

// Takes the request by value because the coroutine reads it after its caller may have moved on.
// The answers are awaited in a fixed order and the first failure met is thrown, in which case no
// FiveAnswers is returned.
QCoro::Task<SalesAnalysisVM::FiveAnswers> SalesAnalysisVM::fetchFive(Request r)
{
    // All five are under way before the first is awaited.
    SalesApi &api = m_api;
    auto stats = api.fetchStats(r.from, r.to);
    auto daily = api.fetchDaily(r.from, r.to);
    auto top = api.fetchTop(r.from, r.to, r.topMetric);
    auto list = api.fetchList(r.from, r.to, r.q, r.page, kPageSize, r.sortBy, r.sortDir, false);
    auto imports = api.fetchImports();
    FiveAnswers a;
    a.stats = co_await std::move(stats);
    a.daily = co_await std::move(daily);
    a.top = co_await std::move(top);
    a.paged = co_await std::move(list);
    a.imports = co_await std::move(imports);
    co_return a;
}

// Stores the answers of a full load. The caller must already have checked that the full load is
// the newest; only the list and the top list are checked here. It does not notify.
void SalesAnalysisVM::applyFive(const FiveAnswers &a, const VmOperations::Current &listCurrent,
                                const VmOperations::Current &topCurrent)
{
    m_stats = a.stats;
    m_statsLoaded = true;
    m_daily = a.daily;
    // Example: a full load is running and the user taps another sort. The list-only load takes
    // over the list kind, so the older page is dropped here while the totals, days and imports are
    // still stored.
    if (topCurrent())
        m_top = a.top;
    if (listCurrent())
        m_paged = a.paged;
    m_imports = a.imports;
}

// Shows a stored entry under the same checks as fresh answers. Stats and page are optional in an
// entry; when one is absent, the current value stays.
void SalesAnalysisVM::applyEntry(const SalesCacheEntry &entry, const VmOperations::Current &listCurrent,
                                 const VmOperations::Current &topCurrent)
{
    m_ops.setError(std::nullopt);
    if (entry.stats) {
        m_stats = *entry.stats;
        m_statsLoaded = true;
    }
    m_daily = entry.daily;
    if (topCurrent())
        m_top = entry.top;
    m_imports = entry.imports;
    if (entry.paged && listCurrent())
        m_paged = *entry.paged;
}

// Loads in three steps: show the stored entry if there is one, ask the server for its fingerprint,
// and fetch all five answers unless that fingerprint equals the stored one. With markLoading false
// the fetch runs as a quiet load.
QCoro::Task<void> SalesAnalysisVM::refreshAllWithCache(bool markLoading)
{
    // The three generations are taken before the first await, so a load started while the cache is
    // being read already counts as newer than this one.
    const VmOperations::Current current = m_ops.startLoad(kFullLoad);
    const VmOperations::Current listCurrent = m_ops.startLoad(kListLoad);
    const VmOperations::Current topCurrent = m_ops.startLoad(kTopLoad);
    // Request and key are taken together with no await between them. Read later, the key could
    // describe another page or sort than the answers saved under it.
    const Request request = currentRequest();
    const QString key = cacheKey();

    const std::optional<Json> stored = co_await m_cache.load(key);
    if (!current())
        co_return;
    std::optional<SalesCacheEntry> entry;
    if (stored) {
        entry = SalesCacheEntry::fromJson(*stored);
        applyEntry(*entry, listCurrent, topCurrent);
        safeNotify();
    }
    std::optional<QString> cachedFingerprint;
    if (entry)
        cachedFingerprint = entry->serverFingerprint;

    // Read before the data on purpose of order: if sales change between the two calls, the entry
    // is saved with the older fingerprint, the next comparison fails and the data is fetched
    // again. Read afterwards, old data could be stored as current.
    std::optional<QString> serverFingerprint;
    try {
        const SalesMeta meta = co_await m_api.fetchMeta();
        serverFingerprint = meta.fingerprint;
    } catch (...) {
        // Not an error: the entry is simply not trusted.
        tesmor::logCaught("sales meta");
    }
    // Waiting for the fingerprint gave another full load time to start, so the check is repeated
    // before going on.
    if (!current())
        co_return;
    // What the entry showed is current.
    if (entry && serverFingerprint && cachedFingerprint && *serverFingerprint == *cachedFingerprint)
        co_return;

    auto load = [this, request, key, serverFingerprint, listCurrent,
                 topCurrent](VmOperations::Current loadCurrent) -> QCoro::Task<void> {
        const FiveAnswers a = co_await fetchFive(request);
        if (!loadCurrent())
            co_return; // a newer load owns the state
        applyFive(a, listCurrent, topCurrent);
        safeNotify();
        SalesCacheEntry saved;
        saved.savedAtUtc = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        saved.key = key;
        // May be empty when the fingerprint could not be read. Such an entry can still be shown
        // first next time, but it never passes as current, since the comparison above needs both
        // fingerprints.
        saved.serverFingerprint = serverFingerprint;
        // Saved from the answers, not from the members: a newer sort may already own m_paged or
        // m_top, and its rows do not belong under this key.
        saved.stats = a.stats;
        saved.daily = a.daily;
        saved.top = a.top;
        saved.imports = a.imports;
        saved.paged = a.paged;
        QCoro::Task<void> saving = m_cache.save(key, saved.toJson());
        co_await std::move(saving);
    };
    // A failure with the cache's figures on screen says where they come from.
    const bool cacheShown = entry.has_value();
    // Adds the note to the error text already set, so the user sees both the cause and that the
    // figures on screen are stored ones.
    const VmOperations::Hooks hooks{.onFailure = [this, cacheShown] {
        if (cacheShown && m_ops.error())
            m_ops.setError(*m_ops.error() + fromCacheNote());
    }};
    // The first load shows what the cache held and no busy state.
    QCoro::Task<void> op = markLoading ? m_ops.runLoad(kFullLoad, current, QString(), load, hooks)
                                       : m_ops.runQuietLoad(current, QString(), load, hooks);
    co_await op;
}

// Full load straight from the server: it neither reads nor writes the cache. The list and top
// generations are taken here too, so later list-only or top-only loads win over this one's parts.
QCoro::Task<void> SalesAnalysisVM::refreshAll()
{
    const VmOperations::Current listCurrent = m_ops.startLoad(kListLoad);
    const VmOperations::Current topCurrent = m_ops.startLoad(kTopLoad);
    const Request request = currentRequest();
    auto load = [this, request, listCurrent, topCurrent](VmOperations::Current current) -> QCoro::Task<void> {
        const FiveAnswers a = co_await fetchFive(request);
        if (current())
            applyFive(a, listCurrent, topCurrent);
    };
    QCoro::Task<void> op = m_ops.runLoad(kFullLoad, QString(), load);
    co_await op;
}

// Reloads the current page of lines only. Callers change the query, page or sort first, because
// currentRequest() reads them at the start. Of several quick taps, just the newest answer is
// stored.
QCoro::Task<void> SalesAnalysisVM::refreshListOnly()
{
    const Request r = currentRequest();
    auto load = [this, r](VmOperations::Current current) -> QCoro::Task<void> {
        PagedSales page = co_await m_api.fetchList(r.from, r.to, r.q, r.page, kPageSize, r.sortBy, r.sortDir, false);
        if (current())
            m_paged = std::move(page);
    };
    QCoro::Task<void> op = m_ops.runQuietLoad(kListLoad, QString(), load);
    co_await op;
}

// Same pattern as the list reload, under the top list's own kind, so the two do not cancel each
// other.
QCoro::Task<void> SalesAnalysisVM::refreshTopOnly()
{
    const Request r = currentRequest();
    auto load = [this, r](VmOperations::Current current) -> QCoro::Task<void> {
        std::vector<TopProduct> top = co_await m_api.fetchTop(r.from, r.to, r.topMetric);
        if (current())
            m_top = std::move(top);
    };
    QCoro::Task<void> op = m_ops.runQuietLoad(kTopLoad, QString(), load);
    co_await op;
}

// Reloads the import history with its own operations object, so a failure is logged and kept apart
// from m_ops, and the earlier list stays in place.
QCoro::Task<void> SalesAnalysisVM::refreshImports()
{
    auto load = [this]() -> QCoro::Task<void> {
        QPointer<SalesAnalysisVM> self(this);
        std::vector<SalesImport> list = co_await m_api.fetchImports();
        // The view model may be gone or disposed by the time the answer comes, so the guard is
        // tested before any member is touched. The flow hears of the server's answer only on
        // success.
        if (self && alive()) {
            m_imports = std::move(list);
            m_importFlow->serverAnswered();
        }
    };
    QCoro::Task<void> op = m_importsOps.run(
        QString(), load,
        {.onFailure = [this] { qDebug().noquote() << "[IMPORTS] error:" << m_importsOps.error().value_or(QString()); }});
    co_await op;
}

// ---- Search, paging, sorting.

void SalesAnalysisVM::onSearchTextChanged(const QString &text)
{
    // The typed text is kept even while busy, so the field does not lose it, but no search is
    // scheduled then.
    m_searchText = text;
    if (busy())
        return;
    // Restarting the timer on each change means a query goes out only after typing has paused for
    // kSearchDebounceMs.
    m_searchTimer->stop();
    m_pendingSearch = text;
    m_searchTimer->start(kSearchDebounceMs);
}

// Runs when the debounce timer fires. Text that trims to the query in force starts nothing: with
// "kava" applied, typing "kava " causes no new request.
void SalesAnalysisVM::armSearchTimer()
{
    if (!alive())
        return;
    const QString t = tesmor::trim(m_pendingSearch);
    if (t != m_query)
        tesmor::fireAndForget(applyQuery(t), "sales search");
}

// Immediate search that skips the debounce. Unlike the timer's path it does not compare with the
// current query, so repeating the same text reloads the list.
QCoro::Task<void> SalesAnalysisVM::search(QString text)
{
    const QString t = tesmor::trim(text);
    // The field shows the trimmed text; the pending timer would find
    // nothing left to do.
    m_searchTimer->stop();
    m_searchText = t;
    co_await applyQuery(t);
}

QCoro::Task<void> SalesAnalysisVM::clearSearch()
{
    if (busy())
        co_return;
    // A timer left running would still hold the earlier text, find it different from the now empty
    // query and bring the old search back.
    m_searchTimer->stop();
    m_searchText.clear();
    QCoro::Task<void> applying = applyQuery(QString());
    co_await std::move(applying);
}

// Returns to page 1 because the old page number may lie beyond the end of the new result. The view
// is notified before the load, so it shows the new query while the old rows are still there.
QCoro::Task<void> SalesAnalysisVM::applyQuery(QString text)
{
    m_query = text;
    m_page = 1;
    safeNotify();
    co_await refreshListOnly();
}

// Pages count from 1 and smaller numbers are ignored. There is no upper check here, so the caller
// should consult the total first.
QCoro::Task<void> SalesAnalysisVM::goPage(qint64 page)
{
    if (page < 1)
        co_return;
    m_page = page;
    safeNotify();
    co_await refreshListOnly();
}

// Another order puts other lines on each page, so the list starts again from page 1.
QCoro::Task<void> SalesAnalysisVM::changeSort(QString key, QString direction)
{
    m_sortBy = key;
    m_sortDir = direction;
    m_page = 1;
    safeNotify();
    co_await refreshListOnly();
}

// ---- Period.

tesmor::DateRange SalesAnalysisVM::makeQuick(QuickRange r, const QDateTime &now) { return quickRangeOf(r, now); }

// Refused while busy. The filter and the range are stored as given, so the caller must pass a pair
// that belongs together, or the marked chip would not match the period.
QCoro::Task<void> SalesAnalysisVM::choosePreset(ActiveRangeFilter filter, tesmor::DateRange range)
{
    if (busy())
        co_return;
    m_rangeFilter = filter;
    m_range = range;
    m_page = 1;
    safeNotify();
    co_await refreshAllWithCache(true);
}

QCoro::Task<void> SalesAnalysisVM::showAll()
{
    if (busy())
        co_return;
    // Stopped for the same reason as when clearing the search: a pending text would otherwise
    // narrow the full list again a moment later.
    m_searchTimer->stop();
    m_searchText.clear();
    m_query.clear();
    m_page = 1;
    m_rangeFilter = ActiveRangeFilter::all;
    m_range = {firstPickable(), now()};
    safeNotify();
    co_await refreshAll();
}

// Opens the caller's picker and applies its choice. A cancelled picker returns nothing and leaves
// period, page and filter untouched.
QCoro::Task<void> SalesAnalysisVM::pickRange(RangePicker picker)
{
    // The picker can stay open for as long as the user likes, so the view model may be destroyed
    // meanwhile; `self` is tested before alive() or any member is used.
    QPointer<SalesAnalysisVM> self(this);
    if (busy() || !picker)
        co_return;
    const QDateTime first = firstPickable();
    // Calendar days again (the picker ends a year after today).
    const QDateTime last = QDateTime(now().date().addDays(365), now().time());
    // Brings the current period within the picker's bounds before it is offered as the initial
    // selection.
    const tesmor::DateRange initial = tesmor::normaliseDateRange(m_range, first, last);
    const std::optional<tesmor::DateRange> picked = co_await picker(first, initial, last);
    if (!self || !alive() || !picked)
        co_return;
    // Widens the picked days to whole days: 3 to 5 March becomes 3 March 00:00:00 to 5 March
    // 23:59:59, so the last day is included.
    m_range = {picked->start.date().startOfDay(), QDateTime(picked->end.date(), QTime(23, 59, 59))};
    m_page = 1;
    m_rangeFilter = ActiveRangeFilter::custom;
    safeNotify();
    co_await refreshAllWithCache(true);
}

// ---- View.

QCoro::Task<void> SalesAnalysisVM::setViewMode(SalesViewMode mode)
{
    // The top list holds one measure: pieces shown as euros would read wrong,
    // so it goes blank and comes again for the measure the view shows.
    const bool topChanged = switchView(m_viewMode, m_topMetric, m_chartMetrics, mode);
    if (topChanged)
        m_top.clear();
    // Notified before the reload, so the view shows the emptied top list at once instead of the
    // old measure's numbers under the new mode.
    safeNotify();
    if (topChanged)
        co_await refreshTopOnly();
}

QCoro::Task<void> SalesAnalysisVM::setTopMetric(FinanceMetric metric)
{
    m_topMetric = metric;
    safeNotify();
    co_await refreshTopOnly();
}

// Adds or removes one line of the chart. With revenue and profit chosen, a tap on profit leaves
// revenue; a further tap on revenue does nothing, since at least one line must remain. Refused
// taps do not notify.
void SalesAnalysisVM::toggleChartMetric(FinanceMetric metric)
{
    if (m_chartMetrics.contains(metric)) {
        if (m_chartMetrics.size() <= 1)
            return;
        m_chartMetrics.removeAll(metric);
    } else {
        // The list limits adding only; a metric outside it that is already chosen can still be
        // removed.
        static const QList<FinanceMetric> allowed{FinanceMetric::revenue, FinanceMetric::profit, FinanceMetric::cost};
        if (!allowed.contains(metric))
            return;
        m_chartMetrics.append(metric);
    }
    safeNotify();
}

void SalesAnalysisVM::clearError()
{
    m_ops.setError(std::nullopt);
    safeNotify();
}

// Turning the drop hint on is refused during an upload, but turning it off always works, so a hint
// cannot be left hanging when an upload starts in the middle of a drag.
void SalesAnalysisVM::setDragging(bool on)
{
    if (on && uploading())
        return;
    m_dragging = on;
    m_dragText = on ? std::optional<QString>(QString::fromUtf8("Pusti za upload\u2026")) : std::nullopt;
    safeNotify();
}

// ---- Cache and export.

QCoro::Task<bool> SalesAnalysisVM::clearCacheAndRefresh()
{
    // Clearing the cache is awaited, so the view model's life is checked again before its members
    // are reset.
    QPointer<SalesAnalysisVM> self(this);
    try {
        co_await m_cache.clearAll();
    } catch (...) {
        // When clearing fails, the data on screen stays and no reload starts. The true returned
        // further down reports the clearing, not how the reload went.
        tesmor::logCaught("sales cache clear");
        co_return false;
    }
    if (!self || !alive())
        co_return false;
    m_ops.setError(std::nullopt);
    m_paged.reset();
    m_imports.clear();
    safeNotify();
    QCoro::Task<void> reloading = refreshAllWithCache(true);
    co_await std::move(reloading);
    co_return true;
}

// Column titles of the export. Their order must match exportRow, which fills the same ten columns
// by position.
const QStringList &SalesAnalysisVM::exportHeaders()
{
    static const QStringList h{QStringLiteral("Datum"),   QStringLiteral("Dokument"),
                               QString::fromUtf8("Šifra"), QStringLiteral("Naziv artikla"),
                               QStringLiteral("JMJ"),     QString::fromUtf8("Količina"),
                               QStringLiteral("MPC"),     QStringLiteral("Iznos"),
                               QStringLiteral("Nabavna"), QStringLiteral("Zarada")};
    return h;
}

// One line of the sheet, in the order of exportHeaders. The document's label is preferred to its
// bare number, and missing amounts are written as 0. Quantity goes in as a number, not as text.
QVariantList SalesAnalysisVM::exportRow(const SaleRecord &r)
{
    return {sales_table::hrDate(r.date),
            r.docNoLabel ? *r.docNoLabel : QString::number(r.docNo),
            r.sku.str(),
            r.productName.str(),
            r.jmj.str(),
            r.quantity,
            export_cells::money(r.mpc.value_or(0.0)),
            export_cells::money(r.revenue.value_or(0.0)),
            export_cells::money(r.costUnit.value_or(0.0)),
            export_cells::money(r.profitAmount.value_or(0.0))};
}

// Exports all pages of the current search and sort, not just the page on screen. While something
// is loading or another export runs, it returns the untouched default outcome.
QCoro::Task<SalesAnalysisVM::ExportOutcome> SalesAnalysisVM::exportToExcel(FileOpener opener)
{
    // Shared between this coroutine and the export lambda: the lambda fills in how the run ended,
    // and a failure caught by m_ops is written over it below.
    auto out = std::make_shared<ExportOutcome>();
    if (busy() || m_export.running())
        co_return *out;
    // Taken once, so every page follows the same filter and sort even if the user changes them
    // during the export.
    const Request r = currentRequest();
    table_export::Job job;
    job.fileName =
        QStringLiteral("Analiza_MP_") + now().toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".xlsx");
    job.headers = exportHeaders();
    job.opener = givenOrDesktop(std::move(opener));
    // The API outlives the view model's screen; the pages read only it and
    // the request as it stood when the export began.
    SalesApi *api = &m_api;
    // Fetches one page for the export job. The total goes along with the rows.
    job.fetchPage = [api, r](qint64 page) -> QCoro::Task<table_export::Page> {
        QCoro::Task<PagedSales> fetching =
            api->fetchList(r.from, r.to, r.q, page, kExportPageSize, r.sortBy, r.sortDir, true);
        const PagedSales lines = co_await std::move(fetching);
        table_export::Page out;
        out.total = lines.total;
        out.rows.reserve(qsizetype(lines.items.size()));
        for (const SaleRecord &line : lines.items)
            out.rows.append(exportRow(line));
        co_return out;
    };
    // Mutable because the job is moved out of it, so this lambda can run only once. It stays in
    // this coroutine's frame until the operation has been awaited.
    auto exporting = [this, out, job = std::move(job)]() mutable -> QCoro::Task<void> {
        QCoro::Task<table_export::End> running = m_export.run(std::move(job));
        out->end = co_await std::move(running);
        out->kind = ExportOutcome::Kind::ended;
    };
    QCoro::Task<std::optional<QString>> op = m_ops.attempt(QString(), exporting);
    const std::optional<QString> failure = co_await op;
    if (failure) {
        out->kind = ExportOutcome::Kind::failed;
        out->error = *failure;
    }
    co_return *out;
}

// ---- Article details.

SalesAnalysisVM::Article SalesAnalysisVM::articleFromTop(const QString &sku) const
{
    if (m_top.empty())
        return {};
    const TopProduct *hit = &m_top.front();
    for (const TopProduct &t : m_top)
        if (t.sku == sku) {
            hit = &t;
            break;
        }
    return {hit->name, hit->jmj};
}

// Looks only through the page of lines now loaded, and the first match wins. With no page or no
// match, the article comes back empty.
SalesAnalysisVM::Article SalesAnalysisVM::articleFromList(const QString &sku) const
{
    if (m_paged)
        for (const SaleRecord &r : m_paged->items)
            if (r.sku == sku)
                return {r.productName, r.jmj};
    return {};
}

// ---- The import flow's host.




void SalesAnalysisVM::importDropError(const QString &text)
{
    if (m_ops.dropError(text))
        safeNotify();
}

void SalesAnalysisVM::importSetError(const QString &text)
{
    m_ops.setError(text);
    safeNotify();
}

// Moves the screen to the period of an imported file. Both dates are needed; with one missing the
// period and its chip stay, though the page still returns to 1. Nothing is loaded here, since
// importReload does that.
void SalesAnalysisVM::importShowPeriod(std::optional<QDate> from, std::optional<QDate> to)
{
    // The file's own dates are no quick range: the chip shown must be the
    // one of the period in force.
    if (from && to) {
        m_range = {from->startOfDay(), to->startOfDay()};
        m_rangeFilter = ActiveRangeFilter::custom;
    }
    m_page = 1;
    safeNotify();
}

// A dropped file reloads through the cache, which may show a stored entry first and then saves the
// fresh answers. Other entries ask the server directly and leave the cache as it is.
QCoro::Task<void> SalesAnalysisVM::importReload(imports::ImportEntry entry)
{
    if (entry == imports::ImportEntry::dropped)
        co_await refreshAllWithCache(true);
    else
        co_await refreshAll();
}

QCoro::Task<void> SalesAnalysisVM::importRefreshHistory() { co_await refreshImports(); }

void SalesAnalysisVM::importChanged() { safeNotify(); }

// Clears the old error and the drop hint so that neither stays over the new import. It does not
// notify; the flow can do so through importChanged.
void SalesAnalysisVM::importBegan()
{
    m_ops.setError(std::nullopt);
    m_dragging = false;
    m_dragText.reset();
}

