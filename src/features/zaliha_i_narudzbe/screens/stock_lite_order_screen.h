/*
 * Declares a QWidget that takes its API and preferences by reference and keeps its data in one
 * view model. The constructor's two filter flags default to off and the first load defaults to on.
 * The accessors hand out live child widgets through plain pointers, so a caller can inspect or
 * drive them, but they stay part of the screen. Those pointers start as null and mean something
 * only once the screen has been built.
 */
#pragma once
// "Narudžbe (Lite)": the compact ordering screen that other screens push
// (the daily sales header, the sales and stock dashboard). Its "Artikli" tab
// lists the stock with its own filters and presets; the selection goes into
// the shared order draft, which its "Narudžba" tab shows and sends. All
// state lives in StockLiteOrderVM.
#include "core/stock/stock_models.h"

#include <QList>
#include <QWidget>
#include <functional>

// Forward declarations are enough for these types because the class holds them only by pointer or
// reference. StockRow is different: a QList of it is a direct member, so its header is included in
// full.
class StockApi;
class StockLiteOrderVM;
class StockOrdersTab;
class SelectionStickyBar;
class TesmorNeuAppBar;
class TesmorNeuTabBar;
class TesmorMetricChip;
class NeuDropdown;
class NeuField;
class NeuIconAction;
class TesmorPrimaryButton;
class DsText;
class NeuPill;
class QBoxLayout;
class QScrollArea;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;
class Preferences;

class StockLiteOrderScreen : public QWidget
{
    Q_OBJECT
public:
    // Tests start the first load themselves.
    StockLiteOrderScreen(StockApi &api, Preferences &prefs, bool onlyCriticalA = false, bool onlyNeedReorder = false,
                         bool startLoading = true, QWidget *parent = nullptr);
    ~StockLiteOrderScreen() override;

    // What the back button does; without one it goes back on the page stack.
    void setOnBack(std::function<void()> f);

    // Dereferences the pointer without a check, so it may be called only once the view model has
    // been set.
    StockLiteOrderVM &vm() const { return *m_vm; }
    TesmorNeuAppBar *appBar() const { return m_appBar; }
    int currentTab() const;
    void setCurrentTab(int index);
    StockOrdersTab *ordersTab() const { return m_orders; }
    SelectionStickyBar *selectionBar() const { return m_selection; }
    NeuField *searchField() const { return m_search; }
    NeuField *supplierField() const { return m_supplier; }
    // The list is a snapshot of plain pointers; each is good only as long as its widget lives.
    QList<QWidget *> rowCards() const;
    QWidget *emptyCard() const { return m_empty; }
    QWidget *errorCard() const { return m_errorCard; }
    QString pagerText() const;
    QString summaryText() const;
    NeuDropdown *priorityDropdown() const { return m_priority; }
    // Reports the stored flag and measures nothing, so until the flag is first set it answers with
    // the initial true.
    bool isWide() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent *) override;
    // Sees only the events of objects on which this screen was installed as a filter. Returning
    // true stops an event there; returning false lets it go on to its object.
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void build(StockApi &api, Preferences &prefs, bool startLoading);
    void refresh();
    void rebuildList();
    void placeOverlays();
    void goBack();
    QWidget *buildSummaryCard();
    QWidget *buildFiltersCard();
    QWidget *buildPagerCard();

    StockLiteOrderVM *m_vm = nullptr;
    // Empty until setOnBack fills it. Calling an empty std::function throws, so it has to be
    // tested before use.
    std::function<void()> m_onBack;
    QShortcut *m_escape = nullptr;
    TesmorNeuAppBar *m_appBar = nullptr;
    TesmorNeuTabBar *m_tabBar = nullptr;
    NeuIconAction *m_refreshAction = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QWidget *m_articles = nullptr;
    QBoxLayout *m_split = nullptr;
    QWidget *m_side = nullptr;
    QVBoxLayout *m_sideCol = nullptr;
    QVBoxLayout *m_listCol = nullptr;
    QWidget *m_summaryCard = nullptr;
    QWidget *m_filtersCard = nullptr;
    QWidget *m_pagerCard = nullptr;
    QScrollArea *m_sideScroll = nullptr;
    DsText *m_summaryLine = nullptr;
    NeuPill *m_linesPill = nullptr;
    NeuPill *m_qtyPill = nullptr;
    NeuPill *m_valuePill = nullptr;
    TesmorPrimaryButton *m_refreshButton = nullptr;
    QBoxLayout *m_summaryRow = nullptr;
    NeuField *m_search = nullptr;
    NeuField *m_supplier = nullptr;
    TesmorMetricChip *m_reorderChip = nullptr;
    TesmorMetricChip *m_urgentChip = nullptr;
    TesmorMetricChip *m_selectAllChip = nullptr;
    TesmorMetricChip *m_dirChip = nullptr;
    NeuDropdown *m_class = nullptr;
    NeuDropdown *m_priority = nullptr;
    NeuDropdown *m_sort = nullptr;
    QWidget *m_errorCard = nullptr;
    DsText *m_errorText = nullptr;
    QWidget *m_pager = nullptr;
    DsText *m_pagerText = nullptr;
    DsText *m_totalText = nullptr;
    NeuIconAction *m_prev = nullptr;
    NeuIconAction *m_next = nullptr;
    QWidget *m_listHost = nullptr;
    QScrollArea *m_listScroll = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_busy = nullptr;
    SelectionStickyBar *m_selection = nullptr;
    StockOrdersTab *m_orders = nullptr;
    QString m_listSignature;
    QList<StockRow> m_listRows;
    bool m_wide = true;
    bool m_syncing = false;
};
