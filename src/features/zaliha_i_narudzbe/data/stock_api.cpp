/*
 * Fetches the number of submitted orders and checks the JSON envelope around it. A refused request
 * becomes an exception, whereas an unusable count becomes 0.
 */
#include "features/zaliha_i_narudzbe/data/stock_api.h"

#include "core/api/api_client.h"
#include "utils/text_utils.h"

#include <limits>

// The first of the two keys that is not null wins. An error X with the detail Y gives "X • Y".
QString StockApi::envelopeErrorText(const Json &answer, const QString &fallback)
{
    QString message;
    for (const char *key : {"error", "message"}) {
        const Json &v = tesmor::json::at(answer, key);
        if (!v.is_null()) {
            message = tesmor::json::text(v);
            break;
        }
    }
    if (message.isNull())
        message = fallback;
    const QString detail = tesmor::json::text(tesmor::json::at(tesmor::json::at(answer, "extra"), "detail"));
    if (!tesmor::isBlank(detail))
        message += QStringLiteral(" • ") + detail;
    return message;
}

int StockApi::countFrom(const Json &answer)
{
    const Json &data = tesmor::json::at(answer, "data");
    const Json &holder = data.is_object() ? data : answer;
    const Json &count = tesmor::json::at(holder, "count");
    if (!count.is_number() && !count.is_string())
        return 0;
    const auto n = tesmor::json::intOpt(count, /*textReals=*/false);
    // A number outside the int range counts as 0 instead of being cut: 3000000000 gives 0.
    if (!n || *n > std::numeric_limits<int>::max() || *n < std::numeric_limits<int>::min())
        return 0;
    return int(*n);
}

QCoro::Task<int> StockApi::fetchOrderAdminCount(std::optional<QString> since)
{
    TextPairs query{{QString::fromUtf8("status"), QString::fromUtf8("submitted")}};
    if (since && !tesmor::isBlank(*since))
        query.emplace_back(QString::fromUtf8("since"), tesmor::trim(*since));
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/order_count.php"), query);
    // Only a boolean true passes; a missing value, 1 or the text "true" is treated as a failure.
    const Json &ok = tesmor::json::at(answer, "ok");
    if (!ok.is_boolean() || !ok.get<bool>())
        throw TesmorException(envelopeErrorText(answer, QString::fromUtf8("Fetch failed")));
    co_return countFrom(answer);
}
