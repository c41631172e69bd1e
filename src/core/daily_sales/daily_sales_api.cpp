/*
 * Wraps the daily sales endpoints of the server as coroutines. Each call builds a query, JSON body
 * or form, awaits `m_api`, and passes the answer through `_checkEnvelope` before anything else is
 * done with it. Calls that return something then hand the answer's `data` to a reader, which turns
 * it into records, days, counts or texts. Parameters are taken by value, so the coroutine owns
 * them while it is suspended.
 */
#include "core/daily_sales/daily_sales_api.h"
#include "core/api/api_client.h"
#include "utils/text_utils.h"

namespace tj = tesmor::json;

// Returns quietly when the answer reports success and throws otherwise, so the code after it may
// rely on a good answer. The exception carries the server's `error` text, or a general message
// when that is null.
void DailySalesApi::_checkEnvelope(const Json &answer)
{
    if (tj::okLoose(answer))
        return;
    const Json &err = tj::at(answer, "error");
    throw DailySalesApiException(err.is_null() ? QStringLiteral("API error") : tj::text(err));
}

QList<DailySalesRecord> DailySalesApi::_readRecords(const Json &data)
{
    return tj::objectsOf<QList<DailySalesRecord>>(data, &DailySalesRecord::fromJson);
}

QList<QmrDay> DailySalesApi::_readQmrDays(const Json &data) { return tj::objectsOf<QList<QmrDay>>(data, &QmrDay::fromQmrJson); }

// Fills the same `QmrDay` type as `_readQmrDays`, but through another parser, because the
// wholesale answer is read by its own rules; the two readers are not interchangeable.
QList<QmrDay> DailySalesApi::_readWholesaleDays(const Json &data)
{
    return tj::objectsOf<QList<QmrDay>>(data, &QmrDay::fromWholesaleJson);
}

Visitors DailySalesApi::_readVisitors(const Json &data)
{
    // Data that is not an object yields a default `Visitors` instead of an error, so the caller
    // cannot tell it from an answer without figures.
    if (!data.is_object())
        return {};
    return {daily_sales::asInt(tj::at(data, "jutro")), daily_sales::asInt(tj::at(data, "poslijepodne"))};
}

std::vector<std::pair<QString, qint64>> DailySalesApi::_readClearCounts(const Json &data)
{
    // The result has these five entries in this order whatever the server sends, so callers can
    // rely on its shape. When `data` is not an object, every count is 0.
    static const char *const keys[] = {"records_deleted", "visitors_deleted", "email_log_deleted",
                                       "schedule_runs_deleted", "qmr_daily_deleted"};
    std::vector<std::pair<QString, qint64>> out;
    for (const char *k : keys)
        out.emplace_back(QString::fromLatin1(k), data.is_object() ? daily_sales::asInt(tj::at(data, k)) : 0);
    return out;
}

QCoro::Task<QList<DailySalesRecord>> DailySalesApi::listDailySales(QString from, QString to)
{
    const TextPairs query{{QLatin1String("from"), from}, {QLatin1String("to"), to}};
    const Json answer = co_await m_api.getJson(QLatin1String("/daily_sales_list.php"), query);
    _checkEnvelope(answer);
    co_return _readRecords(tj::at(answer, "data"));
}

// A single day comes back as a list too, and is read by the same reader as a range of days.
QCoro::Task<QList<DailySalesRecord>> DailySalesApi::getDailySalesDay(QString date)
{
    const TextPairs query{{QLatin1String("date"), date}};
    const Json answer = co_await m_api.getJson(QLatin1String("/daily_sales_day.php"), query);
    _checkEnvelope(answer);
    co_return _readRecords(tj::at(answer, "data"));
}

QCoro::Task<QList<QmrDay>> DailySalesApi::listQmrDaily(QString from, QString to)
{
    const TextPairs query{{QLatin1String("from"), from}, {QLatin1String("to"), to}};
    const Json answer = co_await m_api.getJson(QLatin1String("/daily_sales_qmr_daily.php"), query);
    _checkEnvelope(answer);
    co_return _readQmrDays(tj::at(answer, "data"));
}

QCoro::Task<QList<QmrDay>> DailySalesApi::listWholesaleDaily(QString from, QString to)
{
    // Query values are text, so the flag goes out as the string 0 rather than as a JSON number or
    // boolean.
    const TextPairs query{{QLatin1String("from"), from},
                          {QLatin1String("to"), to},
                          {QLatin1String("include_excluded"), QLatin1String("0")}};
    const Json answer = co_await m_api.getJson(QLatin1String("/wholesale_daily.php"), query);
    _checkEnvelope(answer);
    co_return _readWholesaleDays(tj::at(answer, "data"));
}

QCoro::Task<void> DailySalesApi::upsertDailySales(DailySalesRecord record, VisitorCounts counts)
{
    // `counts` is passed on to `toUpsertJson`, which builds the whole body; nothing is added to it
    // here.
    const Json answer = co_await m_api.postJson(QLatin1String("/daily_sales_upsert.php"), record.toUpsertJson(counts));
    _checkEnvelope(answer);
}

QCoro::Task<Visitors> DailySalesApi::getVisitors(QString date)
{
    const TextPairs query{{QLatin1String("date"), date}};
    const Json answer = co_await m_api.getJson(QLatin1String("/daily_sales_visitors.php"), query);
    _checkEnvelope(answer);
    co_return _readVisitors(tj::at(answer, "data"));
}

// Posts to the path that `getVisitors` reads from. The two keys must match those in
// `_readVisitors`, or saved figures would not be found again.
QCoro::Task<void> DailySalesApi::setVisitors(QString date, Visitors visitors)
{
    Json body = Json::object();
    body["date"] = tj::s(date);
    body["jutro"] = visitors.jutro;
    body["poslijepodne"] = visitors.poslijepodne;
    const Json answer = co_await m_api.postJson(QLatin1String("/daily_sales_visitors.php"), body);
    _checkEnvelope(answer);
}

QCoro::Task<QStringList> DailySalesApi::getEmailRecipients()
{
    const Json answer = co_await m_api.getJson(QLatin1String("/daily_sales_recipients.php"));
    _checkEnvelope(answer);
    co_return tj::textList(tj::at(answer, "data"));
}

// Adding and removing use one path and the same body; the HTTP method alone tells the server which
// is meant.
QCoro::Task<void> DailySalesApi::addEmailRecipient(QString email)
{
    Json body = Json::object();
    body["email"] = tj::s(email);
    const Json answer = co_await m_api.postJson(QLatin1String("/daily_sales_recipients.php"), body);
    _checkEnvelope(answer);
}

QCoro::Task<void> DailySalesApi::removeEmailRecipient(QString email)
{
    Json body = Json::object();
    body["email"] = tj::s(email);
    const Json answer = co_await m_api.deleteJson(QLatin1String("/daily_sales_recipients.php"), body);
    _checkEnvelope(answer);
}

QCoro::Task<void> DailySalesApi::sendDailySalesEmailWithAttachment(QString filePath, QString attachmentName,
                                                                   QString date, QStringList recipients)
{
    // Form fields hold plain text, so the list of recipients travels as one field containing a
    // JSON array. An empty list is sent as an empty array, not left out.
    Json list = Json::array();
    for (const QString &r : recipients)
        list.push_back(tj::s(r));
    TextPairs fields{{QLatin1String("date"), date}, {QLatin1String("recipients_json"), tj::dumpText(list)}};
    const QString name = tesmor::trim(attachmentName);
    // A name that is empty after trimming is not sent at all; otherwise the trimmed name goes out
    // as its own field.
    if (!name.isEmpty())
        fields.emplace_back(QLatin1String("attachment_name"), name);
    // Only the path is handed over here; the file's contents are not read in this function.
    const TextPairs files{{QLatin1String("attachment"), filePath}};
    const Json answer =
        co_await m_api.postMultipart(QLatin1String("/daily_sales_send_report_upload.php"), fields, files);
    _checkEnvelope(answer);
}

// The flag is sent as a JSON boolean. The result lists all five counts even when `includeQmr` is
// false.
QCoro::Task<std::vector<std::pair<QString, qint64>>> DailySalesApi::clearDailySalesData(bool includeQmr)
{
    Json body = Json::object();
    body["include_qmr"] = includeQmr;
    const Json answer = co_await m_api.postJson(QLatin1String("/daily_sales_clear.php"), body);
    _checkEnvelope(answer);
    co_return _readClearCounts(tj::at(answer, "data"));
}
