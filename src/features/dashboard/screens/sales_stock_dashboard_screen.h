#pragma once
// "Nadzorna ploča": a read-only overview of today's and this week's takings
// and visitors, the stock to order, the month's offers, the best sellers and
// the reorder suggestions, with ways into the quick order screen.
#include "app/widgets/list_load_failure.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>

class DashboardApi;
class DashboardVM;
class DashboardGrid;
class DsText;
class DsWrap;
class NeuIconAction;
class NeuTapSurface;
class PonudaApi;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class StockApi;
class TesmorKpiWrap;
class VisitorsDualLineChart;
class WeekSalesChart;

class SalesStockDashboardScreen : public QWidget
{
    Q_OBJECT
public:
    // Builds the quick order page that the dashboard pushes, preset for
    // critical class-A articles or for the lines to reorder.
    using OrdersPageFactory = std::function<QWidget *(bool onlyCriticalA, bool onlyNeedReorder)>;

    SalesStockDashboardScreen(DashboardApi &api, StockApi &stockApi, PonudaApi &ponudaApi,
                              OrdersPageFactory ordersPage, QWidget *parent = nullptr, bool startLoading = true);
    ~SalesStockDashboardScreen() override;

    DashboardVM &vm() const { return *m_vm; }
    StockApi &stockApi() const { return m_stockApi; }

    // Runs a load unless one runs (the refresh button's action).
    QCoro::Task<void> _load();
    // Pushes the quick order page on this entry's page stack; the dashboard
    // does not reload when it comes back.
    void _openOrdersLite(bool onlyCriticalA = false, bool onlyNeedReorder = false);
    void _openOrders() { _openOrdersLite(false, true); }

    // ---- What tests look at.
    QWidget *shownBody() const;
    QWidget *loadingBox() const { return m_loadingBox; }
    QWidget *errorCard() const { return m_errorBox; }
    QString errorText() const;
    QScrollArea *page() const { return m_scroll; }
    NeuIconAction *refreshAction() const { return m_refresh; }
    TesmorKpiWrap *kpis() const { return m_kpis; }
    WeekSalesChart *salesChart() const { return m_salesChart; }
    VisitorsDualLineChart *visitorsChart() const { return m_visitorsChart; }
    DashboardGrid *chartsRow() const { return m_chartsRow; }
    DashboardGrid *listsRow() const { return m_listsRow; }
    NeuTapSurface *banner() const { return m_banner; }
    QString bannerLine() const;
    NeuTapSurface *topHeader() const { return m_topHeader; }
    NeuTapSurface *suggestionsAll() const { return m_sugAll; }
    QString salesRangeText() const;
    QString visitorsWeekText() const;
    QString syncText() const;
    QColor syncDotColor() const;
    QList<QWidget *> topRows() const;
    QList<QWidget *> suggestionChips() const;
    // The tiles' titles and value texts, in order.
    QList<std::pair<QString, QString>> kpiTexts() const { return m_kpiTexts; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void refresh();
    void fillPage();
    QWidget *buildPage();
    QWidget *buildSalesCard();
    QWidget *buildVisitorsCard();
    QWidget *buildTopCard();
    QWidget *buildSuggestionsCard();
    QWidget *buildBanner();
    QWidget *buildSyncCard();

    DashboardVM *m_vm;
    StockApi &m_stockApi;
    OrdersPageFactory m_ordersPage;
    int m_shownGeneration = 0;

    NeuIconAction *m_refresh;
    QStackedWidget *m_body;
    QWidget *m_loadingBox;
    ListLoadFailure *m_errorBox;
    QWidget *m_nothing;
    QScrollArea *m_scroll;
    TesmorKpiWrap *m_kpis = nullptr;
    DashboardGrid *m_chartsRow = nullptr;
    DashboardGrid *m_listsRow = nullptr;
    WeekSalesChart *m_salesChart = nullptr;
    VisitorsDualLineChart *m_visitorsChart = nullptr;
    DsText *m_salesRange = nullptr;
    DsText *m_visitorsWeek = nullptr;
    DsText *m_todayMorning = nullptr;
    DsText *m_todayAfternoon = nullptr;
    QVBoxLayout *m_topList = nullptr;
    DsWrap *m_chips = nullptr;
    NeuTapSurface *m_topHeader = nullptr;
    NeuTapSurface *m_sugAll = nullptr;
    NeuTapSurface *m_banner = nullptr;
    DsText *m_bannerLine = nullptr;
    QWidget *m_syncDot = nullptr;
    DsText *m_syncText = nullptr;
    QList<QWidget *> m_topRows;
    QList<std::pair<QString, QString>> m_kpiTexts;
};
