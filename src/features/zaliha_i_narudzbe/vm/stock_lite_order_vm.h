#pragma once
// The state and operations of the quick order screen: the stock list with
// its own filters, presets, sort and paging (30 rows a page), the selection
// of the loaded page, the two ways of adding the selection to the shared
// order draft, and the draft's submission. The screen only shows this state.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/stock/stock_models.h"
#include "features/zaliha_i_narudzbe/vm/order_draft.h"
#include "features/zaliha_i_narudzbe/vm/order_submission.h"
#include "features/zaliha_i_narudzbe/vm/stock_snack.h"
#include "utils/one_shot_timer.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Preferences;
class StockApi;

class StockLiteOrderVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;
    static constexpr int kDebounceMs = 280;

    // The timers default to precise Qt timers; tests move theirs by hand.
    StockLiteOrderVM(StockApi &api, Preferences &prefs, bool onlyCriticalA, bool onlyNeedReorder,
                     std::unique_ptr<OneShotTimer> searchDebounce = nullptr,
                     std::unique_ptr<OneShotTimer> supplierDebounce = nullptr, QObject *parent = nullptr);
    ~StockLiteOrderVM() override;

    // ---- What the screen supplies.
    using SnackFn = OrderSubmission::SnackFn;
    void setSnackHandler(SnackFn f);
    void setShowDraftTabHandler(std::function<void()> f) { m_showDraftTab = std::move(f); }
    void setSubmitPicker(OrderSubmission::PickFn f) { m_submission.setPicker(std::move(f)); }
    OrderSubmission &submission() { return m_submission; }

    // Reads the stored draft and starts the first fetch.
    void start();
    // Loads the page as the state stands; only the newest fetch's answer or
    // error is applied, and loading ends with it.
    QCoro::Task<void> fetch();

    // ---- Search and filters.
    QString searchText() const { return m_searchText; }
    QString supplierText() const { return m_supplierText; }
    // Every change of the fields; the query follows 280 ms after the last.
    void setSearchText(const QString &text);
    void setSupplierText(const QString &text);
    void toggleOnlyReorder();
    void toggleOnlyUrgent();
    void setClassAbc(std::optional<QString> c);
    void setPriority(std::optional<QString> p);
    // None gives "priority".
    void setSortBy(std::optional<QString> key);
    void toggleSortDir();
    // "Reset": the opening preset (critical A stays), everything else cleared.
    void clearFilters();
    void nextPage();
    void prevPage();

    // ---- Selection.
    void toggleSelected(const QString &sku);
    void selectAllOnPage();
    void clearSelection();
    bool isSelected(const QString &sku) const { return m_selected.contains(sku); }
    QList<StockRow> selectedRows() const;
    int selectedCount() const { return int(m_selected.size()); }
    bool hasSelection() const { return !m_selected.isEmpty(); }
    int selectedWithSuggestionCount() const;
    int selectedWithoutSuggestionCount() const { return selectedCount() - selectedWithSuggestionCount(); }

    // ---- Draft.
    void addSelectedSuggested();
    void addSelectedToTarget();
    void updateDraftQty(const QString &sku, qint64 qty) { m_draft.updateQty(sku, qty); }
    void removeDraftLine(const QString &sku) { m_draft.remove(sku); }
    void clearDraft() { m_draft.clear(); }
    QCoro::Task<void> submitDraft();
    const QList<OrderDraftLine> &draft() const { return m_draft.lines(); }
    QString draftStatus() const { return m_draft.status(); }
    int draftLinesCount() const { return int(m_draft.lines().size()); }
    qint64 draftTotalQty() const { return m_draft.totalQty(); }
    double draftTotalValue() const { return m_draft.totalValue(); }
    bool submitting() const { return m_submission.submitting(); }

    // The two quantity rules. By suggestion: the suggested quantity when it is
    // at least 1, else 1 (second: whether the row had a suggestion). Up to
    // the target: the missing pieces up to wc_low_stock_amount, rounded up,
    // else the suggestion when it is at least 1, else 0.
    static std::pair<qint64, bool> suggestedQuantity(const StockRow &row);
    static qint64 toTargetQuantity(const StockRow &row);

    // ---- State.
    bool onlyCriticalA() const { return m_onlyCriticalA; }
    bool loading() const { return m_ops.busy(); }
    std::optional<QString> error() const { return m_ops.error(); }
    const std::optional<StockPage> &stockPage() const { return m_stockPage; }
    QList<StockRow> rows() const { return m_stockPage ? m_stockPage->items : QList<StockRow>(); }
    int page() const { return m_page; }
    int pageCount() const;
    bool canPrev() const { return !loading() && m_page > 1; }
    bool canNext() const { return !loading() && m_page < pageCount(); }
    QString q() const { return m_q; }
    QString supplierQ() const { return m_supplierQ; }
    QString sortBy() const { return m_sortBy; }
    bool sortAsc() const { return m_sortAsc; }
    std::optional<QString> priority() const { return m_priority; }
    std::optional<QString> classAbc() const { return m_classAbc; }
    bool onlyUrgent() const { return m_onlyUrgent; }
    bool onlyReorder() const { return m_onlyReorder; }
    // The articles to order among what the filters list (the server's flag
    // that the dashboard and the stock overview count; without a filter the
    // whole stock's), once the server told it; and the urgent ones alike.
    std::optional<qint64> toOrderCount() const { return m_toOrder; }
    std::optional<qint64> urgentCount() const { return m_urgent; }

    void dispose() override;

private:
    bool alive() const { return !isDisposed(); }
    void applyFilter(const std::function<void()> &change);
    void refetch();
    void onSearchDebounce();
    void onSupplierDebounce();
    void snack(const QString &message, StockSnackKind kind) const;
    void showDraftTab() const;

    StockApi &m_api;
    std::unique_ptr<OneShotTimer> m_searchDebounce;
    std::unique_ptr<OneShotTimer> m_supplierDebounce;
    bool m_onlyCriticalA = false;
    SnackFn m_snack;
    std::function<void()> m_showDraftTab;

    QString m_searchText;
    QString m_supplierText;
    VmOperations m_ops{*this};
    std::optional<StockPage> m_stockPage;
    std::optional<qint64> m_toOrder;
    std::optional<qint64> m_urgent;
    quint64 m_toOrderGeneration = 0;
    int m_page = 1;
    QString m_sortBy = QStringLiteral("priority");
    bool m_sortAsc = false;
    QString m_q;
    std::optional<QString> m_priority;
    std::optional<QString> m_classAbc;
    bool m_onlyUrgent = false;
    bool m_onlyReorder = false;
    QString m_supplierQ;
    QStringList m_selected; // in the order they were selected
    OrderDraft m_draft;
    OrderSubmission m_submission;
};
