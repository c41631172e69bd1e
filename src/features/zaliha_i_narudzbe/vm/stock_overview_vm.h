#pragma once
// The state and operations of the stock overview: the list query with its
// filters, presets, sort and paging; the selection; the KPIs; the watch over
// the server's re-computation job; the local order draft; the stock export.
// The screen only shows this state and forwards the user's actions.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/stock/stock_models.h"
#include "features/zaliha_i_narudzbe/vm/order_draft.h"
#include "features/zaliha_i_narudzbe/vm/stock_snack.h"
#include "core/files/table_export.h"
#include "utils/excel_export_helper.h"
#include "utils/one_shot_timer.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class OneShotTimer;
class Preferences;
class StockApi;
struct StockListFilters;

enum class DraftQtyMode { suggested, toTarget };

class StockOverviewVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMs = 350;
    static constexpr int kRollupPollMs = 2000;
    static constexpr int kExportPageSize = 200;
    static inline const QString kDraftKey = OrderDraft::kKey;
    static inline const QString kSkipForceWarnKey = QStringLiteral("stock_skip_force_rollup_warn");

    // `debounce` and `pollTimer` default to precise Qt timers; tests pass
    // timers whose time they move by hand.
    StockOverviewVM(StockApi &api, Preferences &prefs, std::unique_ptr<OneShotTimer> debounce = nullptr,
                    std::unique_ptr<OneShotTimer> pollTimer = nullptr, QObject *parent = nullptr);
    ~StockOverviewVM() override;

    // ---- What the screen supplies.
    using SnackFn = std::function<void(const QString &message, StockSnackKind kind, int durationMs)>;
    struct ForceAnswer
    {
        bool confirmed = false;
        bool dontAskAgain = false;
    };
    // The confirmation dialog; none when it was dismissed.
    using ConfirmForceFn = std::function<QCoro::Task<std::optional<ForceAnswer>>()>;
    void setSnackHandler(SnackFn f) { m_snack = std::move(f); }
    void setConfirmForceHandler(ConfirmForceFn f) { m_confirmForce = std::move(f); }
    void setScrollTableTopHandler(std::function<void()> f) { m_scrollTop = std::move(f); }
    void setShowDraftTabHandler(std::function<void()> f) { m_showDraftTab = std::move(f); }
    void setExcelOpener(FileOpener f) { m_opener = std::move(f); }
    // The order submission, built by the orders feature; "Pošalji / Spremi"
    // calls it. Without one the draft tab says that sending is not available.
    using SubmitDraftFn = std::function<QCoro::Task<void>(StockOverviewVM &)>;
    void setSubmitDraftHandler(SubmitDraftFn f) { m_submitDraft = std::move(f); }

    // ---- Start-up and loading.
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> refreshAll();
    QCoro::Task<void> fetchList(bool resetTableScroll = false);

    // ---- Search, filters, presets, sort, paging.
    QString searchText() const { return m_searchText; }
    // Every change of the search field; the query follows 350 ms after the last.
    void setSearchText(const QString &text);
    // "Traži": reloads the list as it stands.
    void search();
    void setOnlySuggested(bool on);
    void setOnlyLowStock(bool on);
    void setOnlyOutOfStock(bool on);
    void setOnlyManageStock(bool on);
    void setOnlyReorder(bool on);
    void setOnlyUrgent(bool on);
    void setOnlyAutoEnabled(bool on);
    void setPriority(std::optional<QString> p);
    void setClassAbc(std::optional<QString> c);
    void setSupplier(std::optional<qint64> id);
    void setPageSize(int size);
    void setMaxCoverDays(std::optional<double> days);
    void toggleAdvanced();
    // "critical", "low" or "out".
    void applyPreset(const QString &name);
    void clearFilters();
    void setSort(const QString &key);
    QCoro::Task<void> nextPage();
    QCoro::Task<void> prevPage();

    // ---- Selection.
    void toggleSelect(const StockRow &row, bool selected);
    void clearSelection();
    bool isSelected(const QString &sku) const { return m_selectedSet.contains(sku); }
    int selectedCount() const { return int(m_selected.size()); }
    int selectedWithSuggestion() const;
    int selectedWithoutSuggestion() const;

    // ---- Re-computation job.
    QCoro::Task<void> checkRollupOnEnter();
    QCoro::Task<void> startRollupPolling();
    QCoro::Task<void> pollRollupOnce();
    QCoro::Task<void> forceRollup();
    void hideRollupBanner();
    bool isPolling() const;
    enum class PillTone { none, error, running, ok };
    QString rollupPillText() const;
    PillTone rollupPillTone() const;

    // ---- Local draft.
    void loadLocalDraft();
    void persistLocalDraft();
    void clearDraft();
    void addToDraft(const StockRow &row, qint64 qty);
    void addSuggested(const StockRow &row);
    void addToTarget(const StockRow &row);
    void addSelectedToDraftMode(DraftQtyMode mode);
    void updateDraftQty(const QString &sku, qint64 qty);
    void removeDraftLine(const QString &sku);
    QCoro::Task<void> submitDraft();
    void setDraftStatus(const QString &status);
    static qint64 quantityFor(const StockRow &row, DraftQtyMode mode);

    // ---- Export of every matching row.
    // Every matching row, page after page; its progress is exportProgress(),
    // cancelExport() stops it, its end is said in a snackbar.
    QCoro::Task<void> exportToExcel();
    std::optional<table_export::Progress> exportProgress() const { return m_export.progress(); }
    void cancelExport() { m_export.cancel(); }
    static QStringList exportHeaders();
    static QVariantList exportRow(const StockRow &row);

    // ---- State.
    bool loading() const { return m_ops.busy(); }
    std::optional<QString> error() const { return m_ops.error(); }
    // Why the newest load of the list failed, until the next one starts.
    const std::optional<QString> &listLoadError() const { return m_listFailure; }
    void clearError();
    const std::optional<StockKpis> &kpis() const { return m_kpis; }
    // The articles to order (stock_to_order::count), once the figures came.
    std::optional<qint64> toOrderCount() const;
    const std::optional<StockPage> &stockPage() const { return m_stockPage; }
    QList<StockRow> rows() const { return m_stockPage ? m_stockPage->items : QList<StockRow>(); }
    QString q() const { return m_q; }
    int page() const { return m_page; }
    int pageSize() const { return m_pageSize; }
    QString sortBy() const { return m_sortBy; }
    bool sortAsc() const { return m_sortAsc; }
    bool onlySuggested() const { return m_onlySuggested; }
    bool onlyLowStock() const { return m_onlyLowStock; }
    bool onlyOutOfStock() const { return m_onlyOutOfStock; }
    bool onlyManageStock() const { return m_onlyManageStock; }
    bool onlyReorder() const { return m_onlyReorder; }
    bool onlyUrgent() const { return m_onlyUrgent; }
    bool onlyAutoEnabled() const { return m_onlyAutoEnabled; }
    std::optional<QString> priority() const { return m_priority; }
    std::optional<QString> classAbc() const { return m_classAbc; }
    std::optional<qint64> supplierId() const { return m_supplierId; }
    std::optional<QString> supplierName() const { return m_supplierName; }
    std::optional<double> maxCoverDays() const { return m_maxCoverDays; }
    bool showAdvanced() const { return m_showAdvanced; }
    bool hasAnyFilter() const;
    bool presetCriticalActive() const;
    bool presetLowActive() const;
    bool presetOutActive() const;
    QList<KpiSupplier> topSuppliers() const { return m_kpis ? m_kpis->topSuppliers : QList<KpiSupplier>(); }
    // "Dobavljač: " and the name, or the id when the name is unknown; empty
    // without a supplier filter.
    QString supplierPillText() const;

    int pageCount() const;
    bool canPrev() const { return !loading() && m_page > 1; }
    bool canNext() const { return !loading() && m_page < pageCount(); }
    QString pagerTitle() const;
    QString rangeText() const;
    QString pagerSubtitle() const;

    const std::optional<RollupStatus> &rollup() const { return m_rollup; }
    bool rollupHidden() const { return m_rollupHidden; }
    std::optional<qint64> rollupStartRemaining() const { return m_rollupStartRemaining; }

    const QList<OrderDraftLine> &draft() const { return m_draft.lines(); }
    QString draftStatus() const { return m_draft.status(); }
    // The draft itself, for the order submission.
    OrderDraft &orderDraft() { return m_draft; }

    void dispose() override;

private:
    bool alive() const { return !isDisposed(); }
    StockListFilters listFilters() const;
    QString sortDir() const { return m_sortAsc ? QStringLiteral("asc") : QStringLiteral("desc"); }
    // Stores a filter change, goes to page 1 and reloads at the top.
    void changeQuery(const std::function<void()> &change);
    void onDebounce();
    void onPollTick();
    void cancelPolling();
    void snack(const QString &message, StockSnackKind kind, int durationMs = 3000) const;
    void showDraftTab() const;
    QCoro::Task<bool> confirmForceRollup();

    StockApi &m_api;
    Preferences &m_prefs;
    std::unique_ptr<OneShotTimer> m_debounce;
    std::unique_ptr<OneShotTimer> m_pollTimer;
    bool m_pollTimerSet = false;

    SnackFn m_snack;
    ConfirmForceFn m_confirmForce;
    std::function<void()> m_scrollTop;
    std::function<void()> m_showDraftTab;
    FileOpener m_opener;
    table_export::Tracker m_export{*this};
    std::optional<QString> m_listFailure;
    SubmitDraftFn m_submitDraft;

    QString m_searchText;
    // Refreshes, exports and forced runs; list loads drop superseded answers.
    VmOperations m_ops{*this};
    std::optional<StockKpis> m_kpis;
    std::optional<StockPage> m_stockPage;
    QString m_q;
    int m_page = 1;
    int m_pageSize = 25;
    QString m_sortBy = QStringLiteral("priority");
    // Most urgent first: the server ranks priorities by importance.
    bool m_sortAsc = false;
    bool m_onlySuggested = false;
    bool m_onlyLowStock = false;
    bool m_onlyOutOfStock = false;
    std::optional<QString> m_priority;
    std::optional<QString> m_classAbc;
    bool m_showAdvanced = false;
    bool m_onlyManageStock = false;
    std::optional<qint64> m_supplierId;
    std::optional<QString> m_supplierName;
    QStringList m_selected;
    QSet<QString> m_selectedSet;
    OrderDraft m_draft;
    std::optional<RollupStatus> m_rollup;
    std::optional<qint64> m_rollupStartRemaining;
    bool m_rollupPolling = false;
    bool m_rollupHidden = false;
    bool m_onlyReorder = false;
    bool m_onlyUrgent = false;
    bool m_onlyAutoEnabled = false;
    std::optional<double> m_maxCoverDays;
};
