/*
 * Fetches the dashboard's data in one coroutine and stores it in a single step. The overview has
 * to come first, as its week bounds are the arguments of both series requests and of the day
 * filling. Answers stay in locals until the last one is in, so a request that throws leaves the
 * earlier values in place.
 */
#include "features/dashboard/vm/dashboard_vm.h"

#include "features/dashboard/data/dashboard_api.h"
#include "features/dashboard/utils/dashboard_format.h"
#include "core/offers/ponuda_api.h"

#include <QPointer>

DashboardVM::DashboardVM(DashboardApi &api, PonudaApi &ponude, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_ponude(ponude)
{
}

QCoro::Task<void> DashboardVM::load()
{
    // A second call returns at once; it does not wait for the load already running.
    if (m_ops.busy())
        co_return;
    auto body = [this]() -> QCoro::Task<void> {
        // The object may be destroyed during an await. This guard is a local of the coroutine, so
        // it can be tested after each resume before a member is touched.
        QPointer<DashboardVM> self(this);
        const DashboardOverview overview = co_await m_api.fetchOverview();
        if (!self)
            co_return;
        const QString from = overview.sales.weekFrom;
        const QString to = overview.sales.weekTo;
        const WeekSalesSeries sales = co_await m_api.fetchWeekSeries(from, to);
        if (!self)
            co_return;
        const VisitorsWeekSeries visitors = co_await m_api.fetchVisitorsWeekSeries(from, to);
        if (!self)
            co_return;
        const WeekSalesSeries salesDays = dashboard::fillDailySalesSeries(from, sales, to);
        const VisitorsWeekSeries visitorDays = dashboard::fillDailyVisitorsSeries(from, visitors, to);
        const QList<TopItem> top = co_await m_api.fetchTopItems();
        if (!self)
            co_return;
        const QList<SuggestionPreview> suggestions = co_await m_api.fetchSuggestionsPreview();
        if (!self)
            co_return;
        const PonudeMonthSummary offers = co_await m_ponude.fetchPrihvaceneOvajMjesec();
        if (!self || isDisposed())
            co_return;
        // No await from here on, so readers never meet new sales beside old visitors.
        m_overview = overview;
        m_sales = salesDays;
        m_visitors = visitorDays;
        m_top = top;
        m_suggestions = suggestions;
        m_offersTotal = offers.totalCount;
        m_offersAccepted = offers.acceptedCount;
        ++m_generation;
    };
    QCoro::Task<void> op = m_ops.run(QString(), body, {.atEnd = [this] { m_loadedOnce = true; }});
    co_await op;
}
