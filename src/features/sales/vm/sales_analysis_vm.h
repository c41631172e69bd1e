#pragma once
// All state of the retail analysis screen ("Analiza MP") and every operation
// that changes it: the period and its presets, the full load through the
// analysis cache, the partial reloads, search, paging and sorting, the
// export, and the state of an import (the import flow itself is shared).
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/imports/import_pipeline.h"
#include "core/files/sales_cache_manager.h"
#include "core/files/table_export.h"
#include "core/sales/sale_models.h"
#include "core/sales/sales_enums.h"
#include "features/sales/models/sales_cache_entry.h"
#include "utils/date_range.h"
#include "utils/excel_export_helper.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SalesApi;
class OneShotTimer;
class Preferences;

class SalesAnalysisVM : public SafeChangeNotifier, public imports::ProgressImportHost
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // Opens the range picker (first, initial, last); none when dismissed.
    using RangePicker =
        std::function<QCoro::Task<std::optional<tesmor::DateRange>>(QDateTime, tesmor::DateRange, QDateTime)>;

    static constexpr qint64 kPageSize = 10;
    static constexpr int kSearchDebounceMs = 350;
    static constexpr qint64 kExportPageSize = 50000;

    // `cacheFolder` replaces the analysis cache's folder (tests); `clock`
    // replaces the local time (tests) and sets the first period.
    SalesAnalysisVM(SalesApi &api, Preferences *prefs, QString cacheFolder = QString(), Clock clock = {},
                    QObject *parent = nullptr);
    ~SalesAnalysisVM() override;

    // ---- State read by the screen.
    SalesApi &api() const { return m_api; }
    const tesmor::DateRange &range() const { return m_range; }
    ActiveRangeFilter rangeFilter() const { return m_rangeFilter; }
    SalesViewMode viewMode() const { return m_viewMode; }
    FinanceMetric topMetric() const { return m_topMetric; }
    const QList<FinanceMetric> &chartMetrics() const { return m_chartMetrics; }
    bool loading() const { return m_ops.busy(); }
    bool busy() const { return loading() || uploading(); }
    const std::optional<QString> &error() const { return m_ops.error(); }
    const QString &sortBy() const { return m_sortBy; }
    const QString &sortDir() const { return m_sortDir; }
    const QString &searchText() const { return m_searchText; }
    const SalesStats &stats() const { return m_stats; }
    // Whether the figures came from the server or the cache (before, the
    // screen has none to show).
    bool statsLoaded() const { return m_statsLoaded; }
    const std::vector<DailyPoint> &daily() const { return m_daily; }
    const std::vector<TopProduct> &top() const { return m_top; }
    bool dragging() const { return m_dragging; }
    const std::optional<QString> &dragText() const { return m_dragText; }
    const QString &query() const { return m_query; }
    qint64 page() const { return m_page; }
    const std::optional<PagedSales> &paged() const { return m_paged; }
    const std::vector<SalesImport> &imports() const { return m_imports; }
    bool importsLoading() const { return m_importsOps.busy(); }
    // The text the overlay shows while importing.
    QString busyText() const;
    imports::ImportFlow &importFlow() const { return *m_importFlow; }
    SalesCacheManager &cache() { return m_cache; }

    // ---- Loads.
    QCoro::Task<void> refreshAllWithCache(bool markLoading);
    QCoro::Task<void> refreshAll();
    QCoro::Task<void> refreshListOnly();
    QCoro::Task<void> refreshTopOnly();
    QCoro::Task<void> refreshImports();

    // ---- Search, paging, sorting.
    // Every edit of the search field: a search after 350 ms of quiet.
    void onSearchTextChanged(const QString &text);
    // Submitting the field: at once.
    QCoro::Task<void> search(QString text);
    QCoro::Task<void> clearSearch();
    QCoro::Task<void> applyQuery(QString text);
    QCoro::Task<void> goPage(qint64 page);
    QCoro::Task<void> changeSort(QString key, QString direction);

    // ---- Period.
    static tesmor::DateRange makeQuick(QuickRange r, const QDateTime &now);
    tesmor::DateRange makeQuick(QuickRange r) const { return makeQuick(r, now()); }
    // A period chip: its filter and the preset's range as of now.
    QCoro::Task<void> choosePreset(ActiveRangeFilter filter, tesmor::DateRange range);
    QCoro::Task<void> showAll();
    QCoro::Task<void> pickRange(RangePicker picker);
    static QDateTime firstPickable() { return QDate(2020, 1, 1).startOfDay(); }

    // ---- View.
    // Reloads the top list when its measure changes (blank until it comes).
    QCoro::Task<void> setViewMode(SalesViewMode mode);
    QCoro::Task<void> setTopMetric(FinanceMetric metric);
    void toggleChartMetric(FinanceMetric metric);
    void clearError();
    void setDragging(bool on);

    // ---- Cache and export.
    // False when the cache could not be deleted (then nothing is reloaded).
    QCoro::Task<bool> clearCacheAndRefresh();
    struct ExportOutcome
    {
        enum class Kind { ignored, ended, failed } kind = Kind::ignored;
        table_export::End end; // ended: no data, cancelled or saved
        QString error;         // failed: the failure's text
    };
    // Every line of the filtered list, fetched page by page (kExportPageSize
    // lines a request) and written as it comes; exportProgress() tells how
    // far it is, cancelExport() stops it.
    QCoro::Task<ExportOutcome> exportToExcel(FileOpener opener = {});
    std::optional<table_export::Progress> exportProgress() const { return m_export.progress(); }
    void cancelExport() { m_export.cancel(); }
    static const QStringList &exportHeaders();
    static QVariantList exportRow(const SaleRecord &r);

    // ---- Article details: name and unit as this screen knows them.
    struct Article
    {
        std::optional<QString> name;
        std::optional<QString> jmj;
    };
    Article articleFromTop(const QString &sku) const;
    Article articleFromList(const QString &sku) const;

    // ---- Pieces, public for tests.
    QString cacheKey() const;
    QString fromText() const { return m_range.start.date().toString(Qt::ISODate); }
    QString toText() const { return m_range.end.date().toString(Qt::ISODate); }
    QString topMetricForRequest() const;
    void setSearchTimer(std::unique_ptr<OneShotTimer> timer);
    void setClock(Clock clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    void dispose() override;

    // ---- The import flow's host.
    bool importLoading() const override { return loading(); }
    void importSetError(const QString &text) override;
    void importDropError(const QString &text) override;
    void importShowPeriod(std::optional<QDate> from, std::optional<QDate> to) override;
    QCoro::Task<void> importReload(imports::ImportEntry entry) override;
    QCoro::Task<void> importRefreshHistory() override;

private:
    // The import's progress host.
    void importChanged() override;
    void importBegan() override;
    struct FiveAnswers;
    struct Request
    {
        QString from, to, q, sortBy, sortDir, topMetric;
        qint64 page = 1;
    };
    Request currentRequest() const;
    QCoro::Task<FiveAnswers> fetchFive(Request r);
    // The page and the top list are applied only while the list and top loads
    // the full load started are still the newest of theirs.
    void applyFive(const FiveAnswers &a, const VmOperations::Current &listCurrent,
                   const VmOperations::Current &topCurrent);
    void applyEntry(const SalesCacheEntry &entry, const VmOperations::Current &listCurrent,
                    const VmOperations::Current &topCurrent);
    bool alive() const;
    void armSearchTimer();

    SalesApi &m_api;
    Preferences *m_prefs;
    SalesCacheManager m_cache;
    Clock m_clock;
    std::unique_ptr<OneShotTimer> m_searchTimer;
    QString m_pendingSearch;
    imports::ImportFlow *m_importFlow = nullptr;

    tesmor::DateRange m_range;
    ActiveRangeFilter m_rangeFilter = ActiveRangeFilter::thisYear;
    SalesViewMode m_viewMode = SalesViewMode::qty;
    FinanceMetric m_topMetric = FinanceMetric::revenue;
    QList<FinanceMetric> m_chartMetrics{FinanceMetric::revenue, FinanceMetric::profit};
    // The loads and the export. Loads that may overlap are of three kinds
    // (full, list, top); a full load starts a list and a top load too, so a
    // later search or metric change wins over its page and top list. The
    // import history's own loads are apart, since
    // their failure is only logged and their spinner is the history's.
    VmOperations m_ops{*this};
    VmOperations m_importsOps{*this};
    table_export::Tracker m_export{*this};
    QString m_sortBy = QStringLiteral("date");
    QString m_sortDir = QStringLiteral("desc");
    QString m_searchText;
    SalesStats m_stats;
    bool m_statsLoaded = false;
    std::vector<DailyPoint> m_daily;
    std::vector<TopProduct> m_top;
    bool m_dragging = false;
    std::optional<QString> m_dragText;
    QString m_query;
    qint64 m_page = 1;
    std::optional<PagedSales> m_paged;
    std::vector<SalesImport> m_imports;
};
