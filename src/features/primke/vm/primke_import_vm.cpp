/*
 * Keeps the state of the receipts screen: the summary (imports, suppliers, figures), a paged list
 * of documents, and the host side of the import flow. Both lists show their cached copy first,
 * then compare its fingerprint with the server's and fetch only when they differ or nothing is
 * cached. A summary refresh goes on to load the documents. Uploads and deletions clear the cached
 * "primke" entries, so the reload that follows asks the server. Work resumed after a wait checks
 * that the screen is still alive before it touches members.
 */
#include "features/primke/vm/primke_import_vm.h"

#include "features/primke/data/primke_api.h"
#include "features/primke/data/primke_error.h"
#include "features/primke/data/primke_file_parser.h"
#include "features/primke/utils/primke_view_logic.h"
#include "core/files/sales_cache_manager.h"
#include "core/imports/import_file_keys.h"
#include "utils/coro_utils.h"
#include "utils/qt_one_shot_timer.h"
#include "utils/text_utils.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>

using namespace tesmor::json;

namespace {

// The summary's loads supersede each other.
constexpr int kSummaryLoad = 0;

QString errorText(const std::exception &e) { return exceptionText(e); }

QString utcNowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// Takes its arguments by value, so the coroutine owns them while it is suspended. The API is a
// plain pointer and must outlive the task; the cache is kept alive by the shared pointer.
QCoro::Task<imports::ImportOutcome> uploadReceipts(PrimkeApi *api, std::shared_ptr<SalesCacheManager> cache,
                                                   QString sha, QString name, std::function<void(double)> progress,
                                                   std::vector<PrimkaLineRow> rows, Json shortDocuments, qint64 leftOut)
{
    QCoro::Task<PrimkeUploadResult> uploading =
        api->uploadPrimkeBatched(sha, name, progress, std::move(rows), std::move(shortDocuments), leftOut);
    const PrimkeUploadResult r = co_await std::move(uploading);
    // What the cache held predates these rows, whether or not the screen is still shown.
    QCoro::Task<void> clearing = cache->clearByPrefix(QStringLiteral("primke"));
    // Reached only after a successful upload: a failure leaves through the await above and the
    // cache stays as it was.
    co_await std::move(clearing);
    co_return imports::ImportOutcome{r.processed, r.minDate, r.maxDate, std::nullopt, r.skipped, r.shortened,
                                     r.replacedDocuments};
}

// The same order as for an upload: a deletion that fails leaves the cached entries alone.
QCoro::Task<void> deleteReceiptsYear(PrimkeApi *api, std::shared_ptr<SalesCacheManager> cache, int year)
{
    QCoro::Task<void> deleting = api->deleteYear(year);
    co_await std::move(deleting);
    QCoro::Task<void> clearing = cache->clearByPrefix(QStringLiteral("primke"));
    co_await std::move(clearing);
}

} // namespace

// Without a cache the model makes its own, so m_cache is never null. `api` is kept by reference
// and must outlive the model.
PrimkeImportVM::PrimkeImportVM(PrimkeApi &api, Preferences &prefs, std::shared_ptr<SalesCacheManager> cache,
                               QObject *parent)
    : SafeChangeNotifier(parent), m_api(api),
      m_cache(cache ? std::move(cache) : std::make_shared<SalesCacheManager>())
{
    setTimers(std::make_unique<QtOneShotTimer>(), std::make_unique<QtOneShotTimer>());
    m_importFlow = new imports::ImportFlow(*this, this, &prefs, importConfig(), this);
}

imports::ImportConfig PrimkeImportVM::importConfig()
{
    imports::ImportConfig c;
    c.folderKeys = {imports::kPrimkeFileKeys.folder};
    c.filenameKeys = {imports::kPrimkeFileKeys.filename};
    c.folderMissingText = QStringLiteral("Nije odabran folder za uvoz primki. Postavi u Postavkama.");
    c.filenameMissingText = QStringLiteral("Nije upisan naziv datoteke za uvoz primki. Postavi u Postavkama.");
    c.severalFiles = true;
    c.everyFileLikeADrop = true;
    c.dropsDuringLoads = true;
    c.legacyCopyPrefix = QStringLiteral("primke_");

    imports::ImportTexts &t = c.texts;
    t.reading = t.quickReading = QStringLiteral("Učitavam datoteku…");
    t.copyingLegacy = QStringLiteral("Kopiram XLS u privremenu lokaciju…");
    t.readingFile = QStringLiteral("Čitam datoteku…");
    t.readingConverted = QStringLiteral("Čitam XLSX…");
    t.uploading = QStringLiteral("Upload na server…");
    // The converter's own text wins; the general one fills in while it has none.
    t.conversionStep = [](ConversionStatus, const QString &converterText) {
        return converterText.isEmpty() ? QStringLiteral("Excel konvertira…") : converterText;
    };
    t.missing = [](const QString &) { return QStringLiteral("Datoteka ne postoji."); };
    t.convertedMissing = [](const QString &) { return QStringLiteral("Konvertirana datoteka ne postoji."); };
    t.noRows = QStringLiteral("Nema valjanih redova (format nije prepoznat ili datoteka prazna).");
    // Builds the message piece by piece: the period needs both of its ends, and each count from
    // the server appears only when it is above 0. 1234 rows read "Uspješno učitano: 1.234 linija".
    t.success = [](const imports::ImportOutcome &outcome, qsizetype) {
        QString msg = QStringLiteral("Uspješno učitano: ") + primke::hrInt(outcome.inserted) + QStringLiteral(" linija");
        if (outcome.periodFrom && outcome.periodTo)
            msg += QStringLiteral(" (") + primke::hrDate(outcome.periodFrom) + QStringLiteral(" – ") +
                   primke::hrDate(outcome.periodTo) + u')';
        if (outcome.skippedByServer > 0)
            msg += QStringLiteral(". Server nije spremio redaka: ") + primke::hrInt(outcome.skippedByServer) +
                   QStringLiteral(" (bez broja primke, datuma, dobavljača ili šifre, ili s neispravnim iznosom ili OIB-om)");
        if (outcome.shortenedByServer > 0)
            msg += QStringLiteral(". Skraćen predugi naziv, mjesto ili jedinica u redaka: ") +
                   primke::hrInt(outcome.shortenedByServer);
        return msg;
    };
    t.errorSnackMs = 6000;
    t.deleteFailed = QStringLiteral("Brisanje godine nije uspjelo: ");

    // The parser fills `skipped` as it reads; the rows and what was left out then travel on
    // together, because the upload needs both.
    c.parse = [](const QByteArray &bytes, const QString &name) {
        imports::SkippedRows skipped;
        auto rows = PrimkeFileParserIsolate::parseSync(bytes, name, &skipped);
        return imports::holdRows(std::move(rows), std::move(skipped));
    };
    // The tasks hold everything they need: the flow may go before they end.
    PrimkeApi *api = &m_api;
    std::shared_ptr<SalesCacheManager> cache = m_cache;
    c.upload = [api, cache](QString sha, QString name, std::function<void(double)> progress,
                            imports::ParsedRows rows) {
        // The receipts are taken out first because shortDocuments reads them, and that has to
        // happen before the call below moves them away.
        std::vector<PrimkaLineRow> receipts = imports::takeRows<PrimkaLineRow>(rows);
        // Receipts that lost rows to the reader: the server refuses a file
        // that would shrink them where they are stored whole.
        Json shortDocuments = PrimkeApi::shortDocuments(receipts, rows.skipped.lostByDocument);
        // The rows the reader left out: the import keeps their count.
        return uploadReceipts(api, cache, std::move(sha), std::move(name), std::move(progress), std::move(receipts),
                              std::move(shortDocuments), rows.skipped.count);
    };
    c.fetchUnfinished = [api] { return api->fetchUnfinishedUploads(); };
    c.discardUnfinished = [api](qint64 id) { return api->discardUpload(id); };
    // Receipts are deleted a year at a time: the year of the import's period.
    c.deleteImport = [this, api, cache](qint64 importId) {
        // The year comes from the map that setImports fills, so an import whose period gives no
        // year cannot be deleted this way.
        const auto year = m_yearOfImport.find(importId);
        // This lambda is no coroutine, so the error is thrown at the call itself, before any task
        // exists.
        if (year == m_yearOfImport.end())
            throw PrimkeError(QStringLiteral("Ne mogu odrediti godinu za import."));
        // Removes the receipts of the whole year, not just those of this import. The task holds
        // the API pointer and the cache but not the model.
        return deleteReceiptsYear(api, cache, year->second);
    };
    return c;
}

PrimkeImportVM::~PrimkeImportVM() = default;

// Both timers stop before the base class disposes, so no delayed search starts for a closed
// screen.
void PrimkeImportVM::dispose()
{
    if (m_docsDebounce)
        m_docsDebounce->stop();
    if (m_supplierDebounce)
        m_supplierDebounce->stop();
    SafeChangeNotifier::dispose();
}

// Neither timer may be null, since the handlers are attached right away. Replacing the timers
// drops the old ones together with any wait they had running.
void PrimkeImportVM::setTimers(std::unique_ptr<OneShotTimer> docs, std::unique_ptr<OneShotTimer> suppliers)
{
    m_docsDebounce = std::move(docs);
    m_supplierDebounce = std::move(suppliers);
    m_docsDebounce->onTimeout([this] { tesmor::fireAndForget(loadDocs(true), "primke: docs search"); });
    // The supplier search works on the lists already loaded and sends no request, unlike the
    // documents search above.
    m_supplierDebounce->onTimeout([this] {
        if (gone())
            return;
        m_filteredSuppliers = primke::applySupplierFilter(m_allSuppliers, m_supplierSearch, m_supplierSummary);
        safeNotify();
    });
}

void PrimkeImportVM::init() { tesmor::fireAndForget(refreshAllWithCache(false), "primke: first load"); }

qint64 PrimkeImportVM::docsPageCount() const { return primke::pageCount(m_docsTotal); }

// With 41 documents there are 3 pages, so page 2 has a next one and page 3 has none.
bool PrimkeImportVM::docsHasNext() const { return m_docsPage < docsPageCount(); }

QString PrimkeImportVM::overlayMessage() const
{
    return importBusyText(QStringLiteral("Upload na server…"), QStringLiteral("Pripremam…"));
}

std::optional<double> PrimkeImportVM::overlayProgress() const
{
    // Upload progress comes first; the progress of the preparation shows only while there is none.
    return uploadProgress() ? uploadProgress() : prepProgress();
}

void PrimkeImportVM::clearError()
{
    m_ops.setError(std::nullopt);
    safeNotify();
}

// ---------------------------------------------------------------- summary

void PrimkeImportVM::setImports(std::vector<PrimkeImport> imports)
{
    // Remembers the year of each import for deleteImport, which gets only an id.
    for (const PrimkeImport &imp : imports)
        if (const std::optional<int> year = primke::yearFromImport(imp))
            m_yearOfImport[imp.id] = *year;
    m_imports = std::move(imports);
}

// Filters with the search text the refresh began with, which is also the text in the cache key. It
// clears the last error as well.
void PrimkeImportVM::applySummary(const PrimkeSummaryCacheEntry &entry, const QString &q)
{
    m_ops.setError(std::nullopt);
    setImports(entry.imports);
    m_stats = entry.stats;
    m_supplierSummary = entry.supplierSummary;
    m_allSuppliers = entry.allSuppliers;
    m_filteredSuppliers = primke::applySupplierFilter(m_allSuppliers, q, m_supplierSummary);
}

QCoro::Task<void> PrimkeImportVM::refreshAllWithCache(bool force)
{
    // The model can be destroyed during any wait below, so `alive` is asked after each one before
    // members are used again.
    QPointer<PrimkeImportVM> self(this);
    const auto alive = [self] { return self && !self->isDisposed(); };
    // The text is fixed here, so typing during the refresh cannot make the cached entry and its
    // key disagree.
    const QString q = tesmor::trim(m_supplierSearch);
    const QString key = primke::summaryKey(q);
    std::shared_ptr<SalesCacheManager> cache = m_cache;
    PrimkeApi &api = m_api;

    std::optional<Json> cached = co_await cache->load(key);
    // A screen closed meanwhile asks nothing more: its API may be going too.
    if (!alive())
        co_return;
    // Shows the cached summary before the server is asked. The entry is parsed before applySummary
    // changes anything, so an unreadable one leaves the shown data as it was.
    if (cached) {
        try {
            self->applySummary(PrimkeSummaryCacheEntry::fromJson(*cached), q);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("[PRIMKE CACHE] summary parse error: ") + errorText(e);
        }
        self->safeNotify();
    }
    std::optional<QString> cachedFp;
    if (cached)
        cachedFp = primke::cachedFingerprint(*cached);

    std::optional<QString> fp;
    // co_await is not allowed inside a catch block, so the failure is kept as text and dealt with
    // after it.
    std::optional<QString> metaFailure;
    try {
        fp = (co_await api.fetchMeta()).fingerprint;
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("[PRIMKE META] summary meta error: ") + errorText(e);
        metaFailure = errorText(e);
    }
    if (!alive())
        co_return;
    // Only a cached summary makes this failure final. With nothing cached the refresh goes on to
    // the full load, without a fingerprint.
    if (metaFailure && cached) {
        // The cached summary stays, and the screen says why it is not newer;
        // the documents still show their cached page.
        self->m_ops.setError(*metaFailure + QStringLiteral(" Prikazani su podaci iz predmemorije."));
        self->safeNotify();
        if (alive())
            co_await self->loadDocs(true);
        co_return;
    }
    // `fp` must be present: two missing fingerprints would compare as equal and pass for a match.
    // `force` does not bypass this check; it only decides whether the load shows as busy.
    if (cached && fp && cachedFp == fp) {
        if (alive())
            co_await self->loadDocs(true);
        co_return;
    }
    if (!alive())
        co_return;
    auto load = [this, self, alive, cache, &api, q, key, fp](VmOperations::Current current) -> QCoro::Task<void> {
        // All four answers arrive before any member changes, so a request that fails leaves the
        // earlier summary whole.
        auto imports = co_await api.fetchImports();
        auto suppliers = co_await api.fetchSuppliers();
        auto stats = co_await api.fetchStats();
        // The figures of every supplier the list holds: the whole list when
        // it is not full; a full list (sorted by name) may hold suppliers
        // beyond the first ones by value, so as many figures as the server gives.
        const qint64 figures = qint64(suppliers.size()) < PrimkeApi::kSupplierListLimit ? PrimkeApi::kSupplierListLimit
                                                                                         : PrimkeApi::kSummaryLimitMost;
        auto summary = co_await api.fetchSuppliersSummary(figures);
        // A newer load has taken over, so this answer is neither shown nor saved.
        if (!current())
            co_return;
        setImports(imports);
        m_stats = stats;
        m_supplierSummary = summary;
        m_allSuppliers = suppliers;
        m_filteredSuppliers = primke::applySupplierFilter(suppliers, q, summary);
        safeNotify();
        PrimkeSummaryCacheEntry entry;
        entry.savedAtUtc = utcNowIso();
        // This fingerprint was read before the lists. If the server's has moved since, the next
        // refresh sees a difference and fetches again.
        entry.serverFingerprint = fp;
        entry.imports = imports;
        entry.allSuppliers = suppliers;
        entry.stats = stats;
        entry.supplierSummary = summary;
        Json saved = entry.toJson();
        co_await cache->save(key, std::move(saved));
        // Awaited inside the load, so a forced refresh stays busy until the documents have
        // finished too.
        if (alive())
            co_await self->loadDocs(true);
    };
    // Only a forced refresh shows the busy state; the newest load applies.
    QCoro::Task<void> op = force ? m_ops.runLoad(kSummaryLoad, QString(), load)
                                 : m_ops.runQuietLoad(kSummaryLoad, QString(), load);
    co_await op;
    // A failed summary never reached the documents: their list is asked all
    // the same, so it shows its own rows or its own failure, never "Nema
    // primki" for documents nobody asked for.
    if (alive() && self->m_ops.error() && !self->docsLoading())
        co_await self->loadDocs(true);
}

// ---------------------------------------------------------------- documents

QCoro::Task<void> PrimkeImportVM::loadDocs(bool resetPage)
{
    // One documents load runs at a time. A call that arrives during it returns at once, and only a
    // request for page 1 is remembered for afterwards.
    if (docsLoading()) {
        // Paging and refresh are disabled meanwhile; a search typed during the
        // load must not leave the old search's rows under the new text.
        if (resetPage)
            m_docsSearchPending = true;
        co_return;
    }
    QPointer<PrimkeImportVM> self(this);
    const auto alive = [self] { return self && !self->isDisposed(); };
    std::shared_ptr<SalesCacheManager> cache = m_cache;
    PrimkeApi &api = m_api;
    // Paging passes false, because it has already set the page it wants.
    if (resetPage)
        m_docsPage = 1;
    // Page and search are fixed for the whole load, so the request, the cache key and the saved
    // entry agree even if the user types meanwhile.
    const qint64 page = m_docsPage;
    const QString q = primke::normQ(m_docsSearch);
    const QString key = primke::docsKey(page, q);
    // Taken before the cache is read, so the cached page and the server's answer below are both
    // tied to this one load.
    const VmOperations::Current current = m_docsOps.startLoad();

    std::optional<Json> cached = co_await cache->load(key);
    if (!alive())
        co_return;
    if (cached && current()) {
        try {
            PrimkeDocsCacheEntry entry = PrimkeDocsCacheEntry::fromJson(*cached);
            self->m_docs = std::move(entry.items);
            self->m_docsTotal = entry.total;
            self->m_docsOps.setError(std::nullopt);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("[PRIMKE CACHE] docs parse error: ") + errorText(e);
        }
    }
    std::optional<QString> cachedFp;
    if (cached)
        cachedFp = primke::cachedFingerprint(*cached);

    auto load = [this, alive, cache, &api, page, q, key, cached,
                 cachedFp](VmOperations::Current loadCurrent) -> QCoro::Task<void> {
        bool fetch = true;
        std::optional<QString> fp;
        try {
            fp = (co_await api.fetchMeta()).fingerprint;
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("[PRIMKE META] docs meta error: ") + errorText(e);
            // With a cached page a failed fingerprint request ends the load quietly and the page
            // stays; with nothing cached the documents are requested anyway.
            if (cached)
                fetch = false;
        }
        // The same rule as for the summary: a missing fingerprint never counts as a match.
        if (fetch && cached && fp && cachedFp == fp) {
            qDebug().noquote() << QStringLiteral("[PRIMKE CACHE] ✅ DOCS HIT (fp match) – skip fetch");
            fetch = false;
        }
        if (!fetch || !alive())
            co_return;
        const PagedPrimkeDocs result = co_await api.fetchDocs(page, q);
        // An overtaken answer is dropped before it can replace newer rows or reach the cache.
        if (!loadCurrent())
            co_return;
        m_docs = result.items;
        m_docsTotal = result.total;
        safeNotify();
        PrimkeDocsCacheEntry entry;
        entry.savedAtUtc = utcNowIso();
        // Empty when the fingerprint request failed; the saved page then matches nothing, and the
        // next load that gets a fingerprint fetches it again.
        entry.serverFingerprint = fp;
        entry.q = q;
        entry.page = page;
        entry.pageSize = primke::kDocsPageSize;
        entry.total = result.total;
        entry.items = result.items;
        Json saved = entry.toJson();
        co_await cache->save(key, std::move(saved));
    };
    QCoro::Task<void> op = m_docsOps.runLoad(0, current, QString(), load);
    co_await op;
    if (!alive() || !current())
        co_return;
    // However many searches came in during the load, one more round is enough, because it reads
    // the newest text. The flag is cleared first, so a search typed during that round can set it
    // again.
    if (m_docsSearchPending) {
        m_docsSearchPending = false;
        co_await loadDocs(true);
    }
}

// Expects a page above 1 and no documents load in progress: loadDocs would return early with the
// number already changed.
void PrimkeImportVM::previousPage()
{
    --m_docsPage;
    tesmor::fireAndForget(loadDocs(false), "primke: previous page");
}

// Expects docsHasNext() to hold and, as with previousPage, no documents load in progress.
void PrimkeImportVM::nextPage()
{
    ++m_docsPage;
    tesmor::fireAndForget(loadDocs(false), "primke: next page");
}

void PrimkeImportVM::onDocsSearchChanged(const QString &text)
{
    m_docsSearch = text;
    // Each change restarts the wait, so the server is asked once, 300 ms after the last keystroke.
    m_docsDebounce->stop();
    m_docsDebounce->start(300);
}

void PrimkeImportVM::onSupplierSearchChanged(const QString &text)
{
    m_supplierSearch = text;
    // During an upload the text is kept but the list is not filtered; the next refresh reads the
    // text again.
    if (uploading())
        return;
    m_supplierDebounce->stop();
    // A shorter wait than for the documents, since this search only filters lists in memory.
    m_supplierDebounce->start(120);
}

// ---------------------------------------------------------------- imports

void PrimkeImportVM::dragEntered()
{
    m_dragging = true;
    m_dragText = QStringLiteral("Pusti za upload…");
    safeNotify();
}

void PrimkeImportVM::dragLeft()
{
    m_dragging = false;
    m_dragText.reset();
    safeNotify();
}

void PrimkeImportVM::dropped(const QStringList &paths)
{
    // The drop ends the drag, so its state and text are cleared and shown before the files are
    // handed on.
    m_dragging = false;
    m_dragText.reset();
    safeNotify();
    QStringList kept;
    // Empty paths are left out. If nothing remains, the flow is still called, with an empty list.
    for (const QString &p : paths)
        if (!p.isEmpty())
            kept << p;
    tesmor::fireAndForget(m_importFlow->uploadDroppedPaths(kept), "primke: dropped files");
}

// ---------------------------------------------------------------- the import flow's host

void PrimkeImportVM::importDropError(const QString &text)
{
    // Listeners are told only when dropError reports true, so an unrelated error causes no redraw.
    if (m_ops.dropError(text))
        safeNotify();
}

void PrimkeImportVM::importSetError(const QString &text)
{
    // The flow may report after the screen has closed; the text is then dropped.
    if (gone())
        return;
    m_ops.setError(text);
    safeNotify();
}

QCoro::Task<void> PrimkeImportVM::importReload(imports::ImportEntry)
{
    if (gone())
        co_return;
    // Forced, so the reload shows as busy. After an upload or a deletion the cached entries are
    // gone, which makes this fetch the new state from the server.
    QCoro::Task<void> reloading = refreshAllWithCache(true);
    co_await std::move(reloading);
}

// There is no separate history to refresh here, so the task finishes as soon as it runs.
QCoro::Task<void> PrimkeImportVM::importRefreshHistory() { co_return; }
