#pragma once
#include "core/files/table_export.h"
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/imports/import_pipeline.h"
#include "core/files/sales_cache_manager.h"
#include "core/sales/sale_models.h"
#include "core/sales/sales_enums.h"
#include "features/wholesale/models/wholesale_cache_entry.h"
#include "features/wholesale/models/wholesale_models.h"
#include "features/wholesale/utils/wholesale_format.h"
#include "utils/excel_export_helper.h"
#include "utils/one_shot_timer.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Preferences;
class WholesaleApi;

// The state of the wholesale analysis screen ("Analiza VP"): the period and
// the documents' query, page and sort, everything its panels show, and the
// loads that fill it from the server and from the analysis cache. A whole
// load is stored in the cache and reused while the server's fingerprint is
// unchanged; searches, pages and sorts reload only what they change. The
// screen counts as shown until dispose(): nothing is applied after that.
class WholesaleAnalysisVM : public SafeChangeNotifier, public imports::ProgressImportHost
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // `debounce` times the search (a real timer unless given); `clock` is now;
    // `prefs` holds the import folder and file name.
    WholesaleAnalysisVM(WholesaleApi &api, SalesCacheManager cache, std::unique_ptr<OneShotTimer> debounce = {},
                        Clock clock = {}, Preferences *prefs = nullptr, QObject *parent = nullptr);
    ~WholesaleAnalysisVM() override;

    // ---- state
    const wholesale::DateRange &range() const { return m_range; }
    SalesViewMode viewMode() const { return m_viewMode; }
    FinanceMetric topMetric() const { return m_topMetric; }
    const QList<FinanceMetric> &chartMetrics() const { return m_chartMetrics; }
    // What the chart draws: revenue, profit and cost of chartMetrics in their
    // order; none in the quantity view.
    QList<FinanceMetric> chartSelection() const;
    bool loading() const { return m_ops.busy(); }
    bool busy() const { return loading() || uploading(); }
    bool dragging() const { return m_dragging; }
    const std::optional<QString> &dragText() const { return m_dragText; }
    // The busy overlay's status line.
    QString busyText() const;
    const std::optional<QString> &error() const { return m_ops.error(); }
    const QString &sortBy() const { return m_sortBy; }
    const QString &sortDir() const { return m_sortDir; }
    ActiveRangeFilter rangeFilter() const { return m_rangeFilter; }
    const SalesStats &stats() const { return m_stats; }
    // Whether the figures came from the server or the cache (before, the
    // screen has none to show).
    bool statsLoaded() const { return m_statsLoaded; }
    // Whether the customers' figures ever came (from the server or the cache).
    bool customersLoaded() const { return m_customersLoaded; }
    const std::vector<DailyPoint> &daily() const { return m_daily; }
    const std::vector<TopProduct> &top() const { return m_top; }
    const QString &query() const { return m_query; }
    int page() const { return m_page; }
    int pageSize() const { return m_pageSize; }
    const std::optional<PagedWholesaleDocs> &docsPage() const { return m_docsPage; }
    const std::vector<WholesaleCustomerStat> &customers() const { return m_customers; }
    const std::vector<WholesaleCustomerStat> &topCustomersByDocs() const { return m_topCustomersByDocs; }
    const std::vector<WholesaleCustomerStat> &topCustomersByValue() const { return m_topCustomersByValue; }
    const std::vector<WholesaleCustomerStat> &riskyCustomers() const { return m_riskyCustomers; }
    const WholesaleCustomerOverview &customerOverview() const { return m_customerOverview; }
    const WholesaleShareStats &wholesaleShare() const { return m_wholesaleShare; }
    const std::vector<SalesImport> &imports() const { return m_imports; }
    bool importsLoading() const { return m_importsOps.busy(); }
    WholesaleApi &api() const { return m_api; }
    SalesCacheManager &cache() { return m_cache; }
    QDateTime now() const { return m_clock(); }

    // The server's name of the top list's metric: "quantity" in the quantity view.
    QString serverMetric() const;
    QString fromText() const { return wholesale::isoDate(m_range.start); }
    QString toText() const { return wholesale::isoDate(m_range.end); }
    QString cacheKey(const QString &from, const QString &to) const;

    // ---- loads
    // The first load of a screen: through the cache, without the loading state.
    QCoro::Task<void> start() { return refreshAllWithCache(false); }
    QCoro::Task<void> refreshAllWithCache(bool markLoading);
    QCoro::Task<void> refreshAll();
    QCoro::Task<void> refreshTopOnly();
    QCoro::Task<void> refreshListOnly();
    QCoro::Task<void> refreshCustomersOnly();
    QCoro::Task<void> refreshImports();

    // ---- search: every change of the field's text; after 350 ms of quiet
    // its trimmed text is applied when it differs from the query.
    void onSearchTextChanged(const QString &text);
    QCoro::Task<void> applyQuery(QString q);
    // Clearing applies "" at once (not while busy).
    QCoro::Task<void> clearSearch();

    // ---- period
    QCoro::Task<void> chooseQuickRange(QuickRange r);
    // 1 January 2020 .. now, the search cleared; always asks the server.
    QCoro::Task<void> showAll();
    // The picker's bounds and its starting range (the period moved inside them).
    QDateTime pickerFirst() const;
    QDateTime pickerLast() const;
    wholesale::DateRange pickerInitial() const;
    QCoro::Task<void> pickedRange(QDate start, QDate end);

    // ---- documents
    QCoro::Task<void> goPage(int page);
    QCoro::Task<void> sortChanged(QString key, QString dir);

    // ---- view and metrics (only the top list is reloaded, when its measure changes)
    QCoro::Task<void> setViewMode(SalesViewMode mode);
    QCoro::Task<void> setTopMetric(FinanceMetric m);
    void toggleChartMetric(FinanceMetric m);

    // ---- cache, export, errors
    // False when the cache folder could not be deleted (nothing else happens then).
    QCoro::Task<bool> clearCacheAndRefresh();
    enum class ExportResult { NotStarted, Ended, Failed };
    struct ExportOutcome
    {
        ExportResult result = ExportResult::NotStarted;
        table_export::End end; // Ended: no data, cancelled or saved
        QString error;         // "Greška pri exportu: …"
    };
    // Every line of the filtered list, page after page, written as it comes
    // into the documents folder and shown with `opener` (the desktop's when
    // none); exportProgress() tells how far it is, cancelExport() stops it.
    QCoro::Task<ExportOutcome> exportToExcel(FileOpener opener = {});
    std::optional<table_export::Progress> exportProgress() const { return m_export.progress(); }
    void cancelExport() { m_export.cancel(); }
    void clearError();

    // Details dialogs keep the loading state while they load and are open, so
    // nothing behind them starts another request: the details are loaded and
    // handed to `show`, whose dialog ends the loading state when it closes.
    // Nothing starts while busy; a failure comes back as its text for a snack.
    using ShowCustomer = std::function<QCoro::Task<void>(WholesaleCustomerStat, WholesaleCustomerDetails)>;
    using ShowDoc = std::function<QCoro::Task<void>(WholesaleDoc, WholesaleDocDetails)>;
    QCoro::Task<std::optional<QString>> openCustomerDetails(WholesaleCustomerStat customer, ShowCustomer show);
    QCoro::Task<std::optional<QString>> openDocDetails(WholesaleDoc doc, ShowDoc show);

    // Files dragged over the screen (not while an import runs).
    void setDragging(bool on);
    // Picker, quick import, dropped files and deletions of imports.
    imports::ImportFlow &importFlow() const { return *m_importFlow; }
    static imports::ImportConfig importConfig(WholesaleApi &api);

    // ---- the import flow's host
    bool importLoading() const override { return loading(); }
    void importSetError(const QString &text) override;
    void importDropError(const QString &text) override;
    void importShowPeriod(std::optional<QDate> from, std::optional<QDate> to) override;
    QCoro::Task<void> importReload(imports::ImportEntry entry) override;
    QCoro::Task<void> importRefreshHistory() override;

    void dispose() override;

    // Applies a cache entry: its members that are set (the reading stopped
    // at a member of the wrong type keeps what came before it). Exposed for
    // tests of the cache layout.
    void _applyEntry(const WholesaleCacheEntry &entry);
    WholesaleCacheEntry _entry(const QString &key, const std::optional<QString> &fingerprint) const;

private:
    // The import's progress host.
    void importChanged() override;
    void importBegan() override;
    struct FullLoad;
    QCoro::Task<FullLoad> loadSix(QString from, QString to);
    // The parts a later partial load (a search, a metric) has taken over
    // keep what that load shows.
    struct PartsCurrent
    {
        VmOperations::Current top, docs, customers;
        bool all() const { return top() && docs() && customers(); }
    };
    PartsCurrent startParts();
    void applyFull(FullLoad &&loaded, const PartsCurrent &parts);
    void applyCustomers(WholesaleCustomersPayload &&p);
    bool shown() const { return !isDisposed(); }

    WholesaleApi &m_api;
    SalesCacheManager m_cache;
    std::unique_ptr<OneShotTimer> m_debounce;
    Clock m_clock;
    table_export::Tracker m_export{*this};

    wholesale::DateRange m_range;
    SalesViewMode m_viewMode = SalesViewMode::qty;
    FinanceMetric m_topMetric = FinanceMetric::revenue;
    QList<FinanceMetric> m_chartMetrics{FinanceMetric::revenue, FinanceMetric::profit};
    // The loads, the export and the details; only the newest load of each
    // kind is applied. The import history's loads are apart: their failure
    // is only logged and their spinner is the history's.
    VmOperations m_ops{*this};
    VmOperations m_importsOps{*this};
    bool m_dragging = false;
    std::optional<QString> m_dragText;
    imports::ImportFlow *m_importFlow = nullptr;
    QString m_sortBy = QStringLiteral("date");
    QString m_sortDir = QStringLiteral("desc");
    QString m_pendingSearch;
    ActiveRangeFilter m_rangeFilter = ActiveRangeFilter::thisYear;
    SalesStats m_stats;
    bool m_statsLoaded = false;
    bool m_customersLoaded = false;
    std::vector<DailyPoint> m_daily;
    std::vector<TopProduct> m_top;
    QString m_query;
    int m_page = 1;
    int m_pageSize = 10;
    std::optional<PagedWholesaleDocs> m_docsPage;
    std::vector<WholesaleCustomerStat> m_customers;
    std::vector<WholesaleCustomerStat> m_topCustomersByDocs;
    std::vector<WholesaleCustomerStat> m_topCustomersByValue;
    std::vector<WholesaleCustomerStat> m_riskyCustomers;
    WholesaleCustomerOverview m_customerOverview;
    WholesaleShareStats m_wholesaleShare;
    std::vector<SalesImport> m_imports;
};
