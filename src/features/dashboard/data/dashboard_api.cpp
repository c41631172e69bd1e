/*
 * Each fetch builds its query, awaits get(), unwraps the payload and turns it into records. All
 * five go through get(), which calls the shared client and checks for a refusal, so a failure
 * leaves the awaited task as an exception and no records are returned.
 */
#include "features/dashboard/data/dashboard_api.h"

#include "core/api/api_client.h"

namespace tj = tesmor::json;

namespace {

const QString kLimit = QStringLiteral("6");

template <typename Row> QList<Row> rowsOf(const Json &list)
{
    return tj::objectsOf<QList<Row>>(list, &Row::fromJson);
}

} // namespace

const Json &DashboardApi::_acceptedOrThrow(const Json &answer)
{
    // Only a JSON false throws; a missing "ok", a 0 or the text "false" lets the answer pass.
    const Json &ok = tj::at(answer, "ok");
    if (ok.is_boolean() && !ok.get<bool>())
        throw ApiException(tj::envelopeErrorText(answer, QStringLiteral("Poslužitelj je odbio zahtjev.")));
    // This is the caller's own object, not a copy, so it must outlive the use of the reference.
    return answer;
}

Json DashboardApi::_itemList(const Json &answer)
{
    // asMap answers a copy: keep it while the reference into it is read.
    const Json map = tj::asMap(tj::payload(answer));
    const Json &items = tj::at(map, "items");
    // An empty "items" list is an answer too: it is returned as it is, without the wider search.
    if (items.is_array())
        return items;
    return tj::payloadList(answer);
}

QCoro::Task<Json> DashboardApi::get(QString path, TextPairs query)
{
    Json answer = co_await m_api.getJson(std::move(path), std::move(query));
    _acceptedOrThrow(answer);
    co_return answer;
}

QCoro::Task<DashboardOverview> DashboardApi::fetchOverview()
{
    TextPairs none;
    const Json answer = co_await get(QStringLiteral("/overview.php"), std::move(none));
    co_return DashboardOverview::fromJson(tj::asMap(tj::payload(answer)));
}

QCoro::Task<WeekSalesSeries> DashboardApi::fetchWeekSeries(QString from, QString to)
{
    TextPairs query{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}};
    const Json answer = co_await get(QStringLiteral("/sales_week_series.php"), std::move(query));
    // The map is a temporary that lives to the end of this statement, so the rows must be built
    // within it; a reference to "points" kept for later would dangle.
    co_return rowsOf<WeekSalesPoint>(tj::at(tj::asMap(tj::payload(answer)), "points"));
}

QCoro::Task<VisitorsWeekSeries> DashboardApi::fetchVisitorsWeekSeries(QString from, QString to)
{
    TextPairs query{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}};
    const Json answer = co_await get(QStringLiteral("/visitors_week_series.php"), std::move(query));
    co_return rowsOf<VisitorsWeekPoint>(tj::at(tj::asMap(tj::payload(answer)), "points"));
}

QCoro::Task<QList<TopItem>> DashboardApi::fetchTopItems()
{
    TextPairs query{{QStringLiteral("limit"), kLimit}};
    const Json answer = co_await get(QStringLiteral("/top_items.php"), std::move(query));
    co_return rowsOf<TopItem>(_itemList(answer));
}

QCoro::Task<QList<SuggestionPreview>> DashboardApi::fetchSuggestionsPreview()
{
    TextPairs query{{QStringLiteral("limit"), kLimit}};
    const Json answer = co_await get(QStringLiteral("/order_suggestions_preview.php"), std::move(query));
    co_return rowsOf<SuggestionPreview>(_itemList(answer));
}
