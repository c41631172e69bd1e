#pragma once
#include "features/dashboard/models/dashboard_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <utility>
#include <vector>

struct TextPair;

class ApiClient;

// The five read-only calls behind the sales and stock dashboard. Each is one
// GET through the shared client; answers are read leniently, as the other
// analysis APIs read theirs, except that an answer whose "ok" is false is
// the server's refusal and fails the call with its words (a page of zeros
// would read as "nothing to order").
class DashboardApi
{
public:
    explicit DashboardApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    QCoro::Task<DashboardOverview> fetchOverview();
    // "from" and "to" are sent as given, also when empty.
    QCoro::Task<WeekSalesSeries> fetchWeekSeries(QString from, QString to);
    QCoro::Task<VisitorsWeekSeries> fetchVisitorsWeekSeries(QString from, QString to);
    // At most the server's "limit" of 6; the list is not cut here.
    QCoro::Task<QList<TopItem>> fetchTopItems();
    QCoro::Task<QList<SuggestionPreview>> fetchSuggestionsPreview();

    // ---- Answer unwrapping, public for tests.
    // The items of a list answer: "items" of the payload when it is a list,
    // else the list the shared payload search finds.
    static Json _itemList(const Json &answer);
    // The answer, unless its "ok" is JSON false: then the server's error.
    static const Json &_acceptedOrThrow(const Json &answer);

private:
    QCoro::Task<Json> get(QString path, std::vector<TextPair> query);
    ApiClient &m_api;
};
