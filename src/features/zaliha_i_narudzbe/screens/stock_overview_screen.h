/*
 * Declares a screen that joins two tabs to one view model and gives access to its parts. Input
 * goes from the widgets to the view model, and private refresh() carries the result back to them.
 * The widgets are built once, in the constructor, and afterwards only updated, so the pointers
 * handed out stay the same for the screen's life.
 */
#pragma once
// "Pregled zaliha": the stock list with its reorder suggestions, filters,
// KPIs and the re-computation state ("Pregled"), and the local order draft
// ("Narudžba"). All state lives in StockOverviewVM; this screen shows it.
#include <QWidget>

class StockApi;
class StockOverviewVM;
class StockTableCard;
class StockFiltersPanel;
class RollupBanner;
class SelectionStickyBar;
class StockKpiStrip;
class StockNeedCards;
class StockOrdersTab;
class NeuUploadOverlay;
class TesmorNeuTabBar;
class NeuIconAction;
class NeuPill;
class DsText;
class TesmorPrimaryButton;
class QScrollArea;
class QStackedWidget;
class QBoxLayout;
class Preferences;
class UserActivityLogger;

class StockOverviewScreen : public QWidget
{
    Q_OBJECT
public:
    // A sent order is written to `activityLog` when one is given.
    StockOverviewScreen(StockApi &api, Preferences &prefs, UserActivityLogger *activityLog, int initialTab = 0,
                        QWidget *parent = nullptr, bool startLoading = true);
    // Disposes the view model before the base class deletes the child widgets.
    ~StockOverviewScreen() override;

    // The accessors below return pointers the screen's widget tree owns; callers must not delete
    // them.
    StockOverviewVM &vm() const { return *m_vm; }
    StockTableCard *table() const { return m_table; }
    TesmorPrimaryButton *refreshButton() const { return m_refreshButton; }
    TesmorPrimaryButton *forceButton() const { return m_forceButton; }
    StockFiltersPanel *filters() const { return m_filters; }
    RollupBanner *banner() const { return m_banner; }
    SelectionStickyBar *selectionBar() const { return m_selection; }
    StockOrdersTab *ordersTab() const { return m_orders; }
    int currentTab() const;
    // Accepts any number and clamps it to 0 or 1.
    void setCurrentTab(int index);
    QString rollupPillText() const;
    QString needLineText() const;
    QString pagerTitle() const;
    QString pagerSubtitle() const;
    // The number between the pager's chevrons.
    QString pagerPageNumber() const;
    QWidget *pager() const { return m_pager; }
    QWidget *headerCard() const { return m_headerCard; }
    QWidget *errorStrip() const { return m_errorBox; }
    // The layer that shows a running export over the tabs.
    NeuUploadOverlay *exportLayer() const { return m_exportLayer; }
    QScrollArea *page() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Needs the widgets below to exist, as it does not test them for null.
    void refresh();
    QWidget *buildHeaderCard();
    QWidget *buildPager();
    QWidget *buildErrorStrip();
    // Must run after any size change of m_overview, which has no layout to do it.
    void placeSelectionBar();

    // A child object of the screen, so it needs no delete.
    StockOverviewVM *m_vm;
    // Null until the bar is built; setCurrentTab() tests for that.
    TesmorNeuTabBar *m_tabBar = nullptr;
    QStackedWidget *m_tabs;
    QWidget *m_overview;
    QScrollArea *m_scroll;
    // Kept because its bottom margin changes with the selection.
    QBoxLayout *m_column;
    NeuIconAction *m_exportAction;
    NeuIconAction *m_refreshAction;
    DsText *m_needLine;
    NeuPill *m_rollupPill;
    NeuPill *m_supplierPill;
    TesmorPrimaryButton *m_refreshButton;
    TesmorPrimaryButton *m_forceButton;
    QBoxLayout *m_headerRow;
    StockKpiStrip *m_kpiStrip;
    StockNeedCards *m_needCards;
    StockFiltersPanel *m_filters;
    RollupBanner *m_banner;
    // Hidden while the view model has no error.
    QWidget *m_errorBox;
    NeuUploadOverlay *m_exportLayer = nullptr;
    DsText *m_errorText;
    QWidget *m_pager;
    DsText *m_pagerTitle;
    DsText *m_pageNumber;
    QWidget *m_headerCard = nullptr;
    DsText *m_pagerSubtitle;
    // Without a handler when there is no page that way.
    NeuIconAction *m_prev;
    NeuIconAction *m_next;
    StockTableCard *m_table;
    SelectionStickyBar *m_selection;
    StockOrdersTab *m_orders;
};
