/*
 * Turns calls for stock, order and supplier data into HTTP requests and their JSON answers into
 * typed results. Most methods build a query or body, send it through `get`, `post` or `del`, which
 * throw when the answer's envelope does not report success, and then read the payload. The
 * multipart upload calls the client directly and checks the envelope itself. The methods are
 * coroutines that take their arguments by value, so the data stays alive while a request is
 * waiting. Optional values are mostly left out of a request when blank or unusable, not sent
 * empty.
 */
#include "core/stock/stock_api.h"
#include "core/stock/stock_api_exception.h"

#include "core/text/field_limit_check.h"
#include "utils/text_utils.h"

#include <QFileInfo>
#include <cmath>
#include <limits>

namespace json = tesmor::json;

namespace {

QString str(const char *s) { return QString::fromUtf8(s); }

// True only for a text that is present and not blank, so dereferencing the optional after this
// check is valid.
bool given(const std::optional<QString> &t) { return t && !tesmor::isBlank(*t); }

} // namespace

// Some answers wrap their fields in a "data" object and others carry them at the top level; both
// are read alike. An array under "data" is not unwrapped, so methods that expect a list read
// "data" themselves. The result is a reference, so `answer` must outlive its use.
const Json &StockApi::payloadOf(const Json &answer)
{
    const Json &data = json::at(answer, "data");
    return data.is_object() ? data : answer;
}

// Anything that is not a whole number within the range of int gives 0; 3000000000, for example,
// becomes 0 instead of a wrapped value. Callers cannot tell this from a real 0.
int StockApi::intResult(const Json &v)
{
    const auto n = json::wholeNumberOpt(v);
    if (!n || *n > std::numeric_limits<int>::max() || *n < std::numeric_limits<int>::min())
        return 0;
    return int(*n);
}

// Runs before any payload is read, so the parsing code only meets answers that reported success.
// The fallback text is for an envelope without an error text of its own.
void StockApi::checkEnvelope(const Json &answer)
{
    if (!json::okTrue(answer))
        throw StockApiException(json::envelopeErrorText(answer, str("Fetch failed")));
}

QCoro::Task<Json> StockApi::get(QString path, TextPairs query)
{
    Json answer = co_await m_api.getJson(std::move(path), std::move(query));
    checkEnvelope(answer);
    co_return answer;
}

QCoro::Task<Json> StockApi::post(QString path, Json body)
{
    Json answer = co_await m_api.postJson(std::move(path), std::move(body));
    checkEnvelope(answer);
    co_return answer;
}

QCoro::Task<Json> StockApi::del(QString path, Json body)
{
    Json answer = co_await m_api.deleteJson(std::move(path), std::move(body));
    checkEnvelope(answer);
    co_return answer;
}

// Page and size are brought into range here, so callers may pass raw values: page 0 becomes 1, a
// size of 0 becomes 25 and a size of 500 becomes 200. The search text and the sort are always
// sent, even when empty, while each filter is added only when it is set.
TextPairs StockApi::stockListQuery(int page, int pageSize, const QString &q, const QString &sortBy,
                                   const QString &sortDir, const StockListFilters &f)
{
    if (page < 1)
        page = 1;
    if (pageSize < 1)
        pageSize = 25;
    if (pageSize > 200)
        pageSize = 200;
    TextPairs query{{str("q"), tesmor::trim(q)},
                    {str("page"), page},
                    {str("page_size"), pageSize},
                    {str("sort_by"), sortBy},
                    {str("sort_dir"), sortDir}};
    if (given(f.priority))
        query.emplace_back(str("priority"), tesmor::trim(*f.priority));
    if (given(f.classAbc))
        query.emplace_back(str("class"), tesmor::trim(*f.classAbc));
    // An id below 1 counts as no supplier filter. The id and the supplier text are independent, so
    // both can be sent in one query.
    if (f.supplierId && *f.supplierId >= 1)
        query.emplace_back(str("supplier_id"), *f.supplierId);
    if (given(f.supplierQ))
        query.emplace_back(str("supplier_q"), tesmor::trim(*f.supplierQ));
    const std::pair<bool, const char *> flags[] = {
        {f.onlySuggested, "only_suggested"}, {f.onlyManageStock, "only_manage_stock"},
        {f.onlyLowStock, "only_low_stock"},   {f.onlyOutOfStock, "only_out_of_stock"},
        {f.onlyReorder, "only_reorder"},     {f.onlyUrgent, "only_urgent"},
        {f.onlyAutoEnabled, "only_auto_enabled"}};
    // A flag that is off is left out, not sent as "0".
    for (const auto &[on, name] : flags)
        if (on)
            query.emplace_back(str(name), str("1"));
    // Written as the shortest text that reads back the same, with a point and
    // at least one decimal (30 as 30.0); a non-finite number is never sent.
    if (f.maxCoverDays && std::isfinite(*f.maxCoverDays))
        query.emplace_back(str("max_cover_days"), json::literalText(Json(*f.maxCoverDays)));
    return query;
}

QCoro::Task<StockPage> StockApi::fetchStockList(int page, int pageSize, QString q, QString sortBy, QString sortDir,
                                                StockListFilters filters)
{
    TextPairs query = stockListQuery(page, pageSize, q, sortBy, sortDir, filters);
    // The answer is kept in a local variable because the payload may refer to a part of it; the
    // same pattern is used by the other fetch methods.
    const Json answer = co_await get(str("/stock_list.php"), std::move(query));
    co_return StockPage::fromJson(payloadOf(answer));
}

QCoro::Task<StockKpis> StockApi::fetchKpis()
{
    const Json answer = co_await get(str("/stock_kpis.php"), {});
    co_return StockKpis::fromJson(payloadOf(answer));
}

// `live` only adds a parameter; the job name and "ttl_sec" are sent either way.
QCoro::Task<RollupStatus> StockApi::fetchRollupStatus(bool live)
{
    TextPairs query{{str("job"), str("sku_rollup")}, {str("ttl_sec"), str("120")}};
    if (live)
        query.emplace_back(str("live"), str("1"));
    const Json answer = co_await get(str("/rollup_status.php"), std::move(query));
    co_return RollupStatus::fromJson(payloadOf(answer));
}

QCoro::Task<Json> StockApi::forceSync()
{
    TextPairs query{{str("full"), str("0")}, {str("limit"), str("20000")}};
    const Json answer = co_await get(str("/rollup_force.php"), std::move(query));
    // The payload is copied out, since the answer it refers to ends with this coroutine.
    co_return Json(payloadOf(answer));
}

QCoro::Task<QStringList> StockApi::fetchOrderRecipients()
{
    const Json answer = co_await get(str("/order_recipients.php"), {});
    QStringList out;
    // Read straight from the answer, because `payloadOf` would pass over an array. If "data" is
    // not an array, the list stays empty and no error is raised.
    const Json &data = json::at(answer, "data");
    if (data.is_array())
        for (const Json &e : data)
            out << (e.is_structured() ? json::dumpText(e) : json::literalText(e));
    co_return out;
}

QCoro::Task<void> StockApi::addOrderRecipient(QString email)
{
    Json body{{"email", json::s(email)}};
    co_await post(str("/order_recipients.php"), std::move(body));
}

QCoro::Task<void> StockApi::removeOrderRecipient(QString email)
{
    Json body{{"email", json::s(email)}};
    co_await del(str("/order_recipients.php"), std::move(body));
}

// The article code, the quantity and the two sales figures are always present; the other keys
// appear only when they have a value. Texts made only of spaces count as missing.
Json StockApi::draftLineToJson(const OrderDraftLine &l)
{
    Json j = Json::object();
    j["sku"] = json::s(l.sku);
    j["qty"] = l.qty;
    if (l.supplierId)
        j["supplier_id"] = *l.supplierId;
    if (!tesmor::isBlank(l.supplierName))
        j["supplier_name"] = json::s(tesmor::trim(l.supplierName));
    if (!tesmor::isBlank(l.naziv))
        j["naziv"] = json::s(tesmor::trim(l.naziv));
    if (given(l.jmj))
        j["jmj"] = json::s(tesmor::trim(*l.jmj));
    // JSON has no form for infinity or not-a-number, so such a cost is left out, as is such a
    // stock figure below.
    if (l.unitCost && std::isfinite(*l.unitCost))
        j["unit_cost"] = *l.unitCost;
    if (l.currentStock && std::isfinite(*l.currentStock))
        j["current_stock"] = *l.currentStock;
    // These two keys are never omitted, so their values go through `finiteOr` instead of being
    // skipped.
    j["sold_30d"] = double(json::finiteOr(l.sold30d));
    j["sold_365d"] = double(json::finiteOr(l.sold365d));
    if (l.lastPrimkaDate)
        j["last_primka_date"] = json::s(*l.lastPrimkaDate);
    if (l.lastSaleDate)
        j["last_sale_date"] = json::s(*l.lastSaleDate);
    return j;
}

QCoro::Task<int> StockApi::sendOrder(qint64 userId, QList<OrderDraftLine> lines)
{
    Json list = Json::array();
    for (const OrderDraftLine &l : lines)
        list.push_back(draftLineToJson(l));
    Json body{{"lines", std::move(list)}, {"created_by_user_id", userId}};
    const Json answer = co_await post(str("/order_send.php"), std::move(body));
    const Json &p = payloadOf(answer);
    const Json &orderId = json::at(p, "order_id");
    // The order number is taken from "order_id", and from "id" when the first is null:
    // {"order_id": null, "id": 57} gives 57. A value in "order_id" that is not null but no usable
    // number gives 0 without a look at "id".
    co_return intResult(orderId.is_null() ? json::at(p, "id") : orderId);
}

// This request always says that no spreadsheet is attached; `sendOrderEmailWithAttachment` is the
// one that sends a file.
QCoro::Task<void> StockApi::sendOrderEmail(qint64 orderId, QStringList recipients)
{
    Json body{{"order_id", orderId}, {"recipients", json::textArray(recipients)}, {"attach_xlsx", false}};
    co_await post(str("/order_send_email.php"), std::move(body));
}

QCoro::Task<void> StockApi::sendOrderEmailWithAttachment(QString filePath, QString fileName, qint64 orderId,
                                                         QStringList recipients)
{
    // A form field holds only text, so the list of recipients travels as JSON text inside a single
    // field.
    TextPairs fields{{str("order_id"), orderId},
                     {str("recipients_json"), json::dumpText(json::textArray(recipients))}};
    // The attachment's name heads it in the mail: one line, no folder.
    if (const QString name = tesmor::limits::plainFileName(fileName); !name.isEmpty())
        fields.emplace_back(str("attachment_name"), name);
    TextPairs files{{str("attachment"), filePath}};
    const Json answer = co_await m_api.postMultipart(str("/order_send_email_upload.php"), std::move(fields),
                                                     std::move(files));
    // The upload does not pass through `post`, so without this call a refused mail would look like
    // a sent one.
    checkEnvelope(answer);
}

// Makes a single request for at most 200 orders from the start of the list; no further pages are
// asked for.
QCoro::Task<OrderAdminList> StockApi::fetchOrderAdminList()
{
    TextPairs query{{str("limit"), str("200")}, {str("offset"), str("0")}};
    const Json answer = co_await get(str("/order_list.php"), std::move(query));
    co_return OrderAdminList::fromApi(payloadOf(answer));
}

QCoro::Task<OrderAdminDetail> StockApi::fetchOrderAdminDetail(qint64 orderId)
{
    TextPairs query{{str("id"), orderId}};
    const Json answer = co_await get(str("/order_get.php"), std::move(query));
    co_return OrderAdminDetail::fromApi(payloadOf(answer));
}

// Counts only orders with the status "submitted". A blank `since` is treated like a missing one,
// and a count that is no usable number gives 0.
QCoro::Task<int> StockApi::fetchOrderAdminCount(std::optional<QString> since)
{
    TextPairs query{{str("status"), str("submitted")}};
    if (given(since))
        query.emplace_back(str("since"), tesmor::trim(*since));
    const Json answer = co_await get(str("/order_count.php"), std::move(query));
    co_return intResult(json::at(payloadOf(answer), "count"));
}

// A missing `lines` leaves the key out of the request, while an empty list is sent as an empty
// array, so the two must not be exchanged. The note is always sent, even when empty; a blank
// status and a user id of 0 or less are left out.
QCoro::Task<void> StockApi::updateOrderAdmin(qint64 orderId, qint64 userId,
                                             std::optional<QList<OrderLineQuantity>> lines, QString note,
                                             std::optional<QString> status)
{
    Json body = Json::object();
    body["id"] = orderId;
    if (given(status))
        body["status"] = json::s(tesmor::trim(*status));
    body["note"] = json::s(note);
    if (lines) {
        Json pairs = Json::array();
        for (const OrderLineQuantity &l : *lines)
            pairs.push_back(l.toJson());
        body["lines"] = std::move(pairs);
    }
    if (userId > 0)
        body["last_modified_by_user_id"] = userId;
    co_await post(str("/order_update.php"), std::move(body));
}

// The user comes first here and the order second, the reverse of `updateOrderAdmin`. Both are
// plain numbers of the same type, so swapped arguments would compile.
QCoro::Task<void> StockApi::deleteOrderAdmin(qint64 userId, qint64 orderId)
{
    Json body{{"id", orderId}, {"deleted_by_user_id", userId}};
    co_await del(str("/order_delete.php"), std::move(body));
}

QCoro::Task<QStringList> StockApi::fetchPrimkeSupplierEmails(qint64 supplierId)
{
    TextPairs query;
    // An id of 0 or less sends the request without a supplier.
    if (supplierId > 0)
        query.emplace_back(str("supplier_id"), supplierId);
    const Json answer = co_await get(str("/primke_supplier_emails.php"), std::move(query));
    QStringList out;
    const Json &data = json::at(answer, "data");
    if (data.is_array())
        for (const Json &e : data) {
            const QString t = e.is_structured() ? json::dumpText(e) : json::literalText(e);
            // Blank entries are dropped here, unlike in `fetchOrderRecipients`.
            if (!tesmor::isBlank(t))
                out << t;
        }
    co_return out;
}

// Builds the request without sending it. The order number, the recipients and the three include
// flags are always present, the flags as true or false; other keys appear only when they hold
// something.
Json StockApi::inquiryBody(const SupplierInquiry &in)
{
    Json body = Json::object();
    body["order_id"] = in.orderId;
    body["recipients"] = json::textArray(in.recipients);
    if (in.supplierId && *in.supplierId > 0)
        body["supplier_id"] = *in.supplierId;
    // The supplier's name and the subject head the mail: on one line.
    if (!tesmor::isBlank(in.supplierName))
        body["supplier_name"] = json::s(tesmor::limits::headerLine(in.supplierName));
    // The message is only trimmed at its ends, not put through `headerLine`, because it is body
    // text and may run over several lines.
    if (!tesmor::isBlank(in.message))
        body["message"] = json::s(tesmor::trim(in.message));
    if (!tesmor::isBlank(in.subject))
        body["subject"] = json::s(tesmor::limits::headerLine(in.subject));
    // Blank addresses are removed before the list is tested, so a list holding only blanks leaves
    // the key out instead of sending an empty array.
    QStringList replyTo;
    for (const QString &a : in.replyTo)
        if (!tesmor::isBlank(a))
            replyTo << tesmor::trim(a);
    if (!replyTo.isEmpty())
        body["reply_to"] = json::textArray(replyTo);
    body["include_company_signature"] = in.includeCompanySignature;
    body["include_standard_request"] = in.includeStandardRequest;
    // The text goes along only when the standard request is switched on, so a text left over from
    // a switched-off request is not sent.
    if (in.includeStandardRequest && !tesmor::isBlank(in.standardRequestText))
        body["standard_request_text"] = json::s(tesmor::trim(in.standardRequestText));
    body["include_auto_note"] = in.includeAutoNote;
    return body;
}

// The answer's payload is not used; a refusal reaches the caller as the exception thrown by
// `post`.
QCoro::Task<void> StockApi::sendSupplierInquiryEmail(SupplierInquiry inquiry)
{
    Json body = inquiryBody(inquiry);
    co_await post(str("/order_send_supplier_inquiry.php"), std::move(body));
}
