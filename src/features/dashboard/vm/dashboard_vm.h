#pragma once
// The dashboard's state and its one load: six requests strictly in turn, one
// update at the end. A failed load keeps the values of the last good one
// behind its error.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "features/dashboard/models/dashboard_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class DashboardApi;
class PonudaApi;

class DashboardVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    DashboardVM(DashboardApi &api, PonudaApi &ponude, QObject *parent = nullptr);

    // Starts a load unless one runs; completes when it has ended.
    QCoro::Task<void> load();

    // Loading from the start, before the screen asks for the first load.
    bool loading() const { return m_ops.busy() || !m_loadedOnce; }
    const std::optional<QString> &error() const { return m_ops.error(); }
    const std::optional<DashboardOverview> &overview() const { return m_overview; }
    const WeekSalesSeries &salesSeries() const { return m_sales; }
    const VisitorsWeekSeries &visitorsSeries() const { return m_visitors; }
    const QList<TopItem> &topItems() const { return m_top; }
    const QList<SuggestionPreview> &suggestions() const { return m_suggestions; }
    // "Za naručiti": the server's count of the articles to order, the figure
    // the stock overview and the quick order show (core/stock/stock_to_order.h);
    // 0 before the first load.
    qint64 toOrderCount() const { return m_overview ? m_overview->stock.needTotalLines : 0; }
    qint64 offersTotal() const { return m_offersTotal; }
    qint64 offersAccepted() const { return m_offersAccepted; }
    // Counts the loads that stored their values (the charts restart on a new one).
    int generation() const { return m_generation; }

private:
    DashboardApi &m_api;
    PonudaApi &m_ponude;
    VmOperations m_ops{*this};
    bool m_loadedOnce = false;
    std::optional<DashboardOverview> m_overview;
    WeekSalesSeries m_sales;
    VisitorsWeekSeries m_visitors;
    QList<TopItem> m_top;
    QList<SuggestionPreview> m_suggestions;
    qint64 m_offersTotal = 0;
    qint64 m_offersAccepted = 0;
    int m_generation = 0;
};
