#pragma once
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class ApiClient;

// The client of the stock and purchase-order endpoints.
class StockApi
{
public:
    explicit StockApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    // Purchase orders submitted since `since` (an ISO local date-time text; all
    // submitted orders when absent or blank). Throws TesmorException with the
    // server's error text when "ok" is not true; transport and HTTP failures
    // pass through as ApiException.
    QCoro::Task<int> fetchOrderAdminCount(std::optional<QString> since = std::nullopt);

    // The pieces of fetchOrderAdminCount, public for tests.
    static QString envelopeErrorText(const Json &answer, const QString &fallback);
    static int countFrom(const Json &answer);

private:
    ApiClient &m_api;
};
