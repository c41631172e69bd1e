/*
 * Turns calls on the wholesale endpoints into coroutines that send a query or JSON body through
 * ApiClient and read the answer into models. Import steps and rule changes pass their answer
 * through acceptedOrThrow first, so a refusal arrives as a SalesApiException. A whole upload hands
 * the single steps as callbacks to chunked_upload::runImport, which drives them. Those callbacks
 * hold a plain `this`, so this object and its client must outlive a running upload.
 */
#include "features/wholesale/data/wholesale_api.h"

#include "core/api/api_client.h"
#include "core/sales/sale_chunk_writer.h"
#include "core/sales/sales_api_exception.h"

#include <memory>

using namespace tesmor::json;

namespace {

QString num(qint64 n) { return QString::number(n); }

// A refusal of the import protocol or of a rule change shows the server's own
// words, else this.
const QString kApiError = QStringLiteral("API error");

// The object's "items" when that is an array, else the answer's list.
template <typename List, typename Read> List itemsOrList(const Json &answer, Read read)
{
    // Serves both answer shapes: {"items": [a, b]} is read here, and an answer without such an
    // array goes to payloadList. The pointer is tested first because the key may be absent.
    if (const Json *items = find(payload(answer), "items"); items && items->is_array())
        return objectsOf<List>(*items, read);
    return objectsOf<List>(payloadList(answer), read);
}

} // namespace

QCoro::Task<SalesMeta> WholesaleApi::fetchMeta()
{
    const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_meta.php"));
    co_return SalesMeta::fromJson(asMap(payload(answer)));
}

// The texts come by value so that the coroutine's frame owns them; a reference could dangle once
// the caller moves on during the wait.
QCoro::Task<SalesStats> WholesaleApi::fetchStats(QString from, QString to)
{
    TextPairs query{{"from", from}, {"to", to}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_stats.php"), query);
    // The figures are located by payloadStatsMap, not by the plain payload that fetchMeta reads.
    co_return SalesStats::fromJson(payloadStatsMap(answer));
}

QCoro::Task<std::vector<DailyPoint>> WholesaleApi::fetchDaily(QString from, QString to)
{
    TextPairs query{{"from", from}, {"to", to}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_daily.php"), query);
    co_return objectsOf<std::vector<DailyPoint>>(payloadList(answer), &DailyPoint::fromJson);
}

QCoro::Task<std::vector<TopProduct>> WholesaleApi::fetchTop(QString from, QString to, QString metric)
{
    // The limit is fixed at ten; a caller chooses only the period and the metric.
    TextPairs query{{"from", from}, {"to", to}, {"limit", "10"}, {"metric", metric}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_top.php"), query);
    co_return objectsOf<std::vector<TopProduct>>(payloadList(answer), &TopProduct::fromJson);
}

QCoro::Task<PagedWholesaleDocs> WholesaleApi::fetchDocs(QString from, QString to, QString q, qint64 page,
                                                        QString sortBy, QString sortDir)
{
    // The page size is fixed here, so a caller's page count must use the same ten: 41 documents
    // make 5 pages.
    TextPairs query{{"from", from},     {"to", to},         {"q", q},          {"page", num(page)},
                    {"pageSize", "10"}, {"sortBy", sortBy}, {"sortDir", sortDir}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_docs.php"), query);
    co_return PagedWholesaleDocs::fromJson(asMap(payload(answer)));
}

QCoro::Task<WholesaleCustomersPayload> WholesaleApi::fetchCustomers(QString from, QString to, QString q)
{
    // Three separate limits go out under their own keys with fixed values. `q` is sent even when
    // it is empty.
    TextPairs query{{"from", from},         {"to", to},           {"q", q}, {"limit", "10"},
                    {"list_limit", "200"}, {"risk_limit", "10"}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_customers.php"), query);
    co_return WholesaleCustomersPayload::fromJson(asMap(payload(answer)));
}

QCoro::Task<WholesaleCustomerDetails> WholesaleApi::fetchCustomerDetails(QString customerCode, QString customerName,
                                                                         QString from, QString to)
{
    // Code and name are both sent as given, even when one is empty; no choice between them is made
    // here.
    TextPairs query{{"from", from},
                    {"to", to},
                    {"customer_code", customerCode},
                    {"customer_name", customerName},
                    {"top_limit", "10"},
                    {"docs_limit", "20"}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_customer_details.php"), query);
    co_return WholesaleCustomerDetails::fromJson(asMap(payload(answer)));
}

QCoro::Task<WholesaleDocDetails> WholesaleApi::fetchDocDetails(QString date, QString docNoLabel)
{
    // The key is "doc_no", but its value is the document's label.
    TextPairs query{{"date", date}, {"doc_no", docNoLabel}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_doc_details.php"), query);
    co_return WholesaleDocDetails::fromJson(asMap(payload(answer)));
}

QCoro::Task<PagedSales> WholesaleApi::fetchList(QString from, QString to, QString q, QString sortBy, QString sortDir,
                                                qint64 page)
{
    // One constant serves both the request and the reading of the answer, so the two cannot
    // disagree on the page size.
    constexpr qint64 kExportPageSize = 50000;
    TextPairs query{{"from", from},        {"to", to},         {"q", q},
                    {"page", num(page)},   {"pageSize", num(kExportPageSize)},
                    {"sortBy", sortBy},    {"sortDir", sortDir}, {"export", "1"}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_list.php"), query);
    // The requested page, size and sorting go along with the answer. One call reads one page: at
    // 50,000 a page, 120,000 lines would take pages 1 to 3.
    co_return PagedSales::fromAnswer(answer, page, kExportPageSize, sortBy, sortDir);
}

QCoro::Task<std::vector<SalesImport>> WholesaleApi::fetchImports()
{
    // Asks for at most 50 imports; there is no paging here.
    TextPairs query{{"limit", "50"}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_import_list.php"), query);
    co_return itemsOrList<std::vector<SalesImport>>(answer, &SalesImport::fromJson);
}

QCoro::Task<std::vector<imports::UnfinishedImport>> WholesaleApi::fetchUnfinishedImports()
{
    // everyPage calls the lambda with a page number and gets that page's raw answer back; reading
    // and joining the pages is left to it.
    QCoro::Task<std::vector<imports::UnfinishedImport>> listing =
        imports::UnfinishedImport::everyPage([this](qint64 page) -> QCoro::Task<Json> {
            const TextPairs query{{"page", page}, {"pageSize", imports::UnfinishedImport::kPageSize}};
            const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_import_unfinished.php"), query);
            // A refused page throws here, before everyPage gets the answer, so a refusal is not
            // mistaken for a page without imports.
            acceptedOrThrow<SalesApiException>(answer, kApiError);
            co_return answer;
        });
    co_return co_await std::move(listing);
}

QCoro::Task<void> WholesaleApi::discardImport(qint64 importId)
{
    // The id goes out as a JSON number, while deleteImport sends it as text: 42 here, "42" there.
    Json body{{"import_id", importId}};
    const Json answer = co_await m_api.deleteJson(QStringLiteral("/wholesale_import_discard.php"), body);
    acceptedOrThrow<SalesApiException>(answer, kApiError);
}

QCoro::Task<void> WholesaleApi::deleteImport(qint64 importId)
{
    Json body{{"import_id", s(num(importId))}};
    // The answer is not examined, so only an error thrown by deleteJson itself reaches the caller.
    co_await m_api.deleteJson(QStringLiteral("/wholesale_import_delete.php"), body);
}

QCoro::Task<std::vector<WholesaleExclusionRule>> WholesaleApi::fetchExclusionRules()
{
    // "0" asks for the inactive rules too, so they can still be listed and edited.
    TextPairs query{{"active_only", "0"}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_exclusion_rules.php"), query);
    co_return itemsOrList<std::vector<WholesaleExclusionRule>>(answer, &WholesaleExclusionRule::fromJson);
}

Json WholesaleApi::_ruleBody(std::optional<qint64> id, bool active, const QString &fieldName,
                             const QString &matchType, const QString &pattern, const QString &reason, qint64 priority)
{
    Json body = Json::object();
    // No id, 0 and a negative id all mean a new rule and leave the key out; 7 sends "id": 7.
    if (id && *id > 0)
        body["id"] = *id;
    body["active"] = active;
    body["field_name"] = s(fieldName);
    body["match_type"] = s(matchType);
    body["pattern"] = s(pattern);
    body["reason"] = s(reason);
    body["priority"] = priority;
    return body;
}

QCoro::Task<WholesaleExclusionRule> WholesaleApi::saveExclusionRule(std::optional<qint64> id, bool active,
                                                                    QString fieldName, QString matchType,
                                                                    QString pattern, QString reason, qint64 priority)
{
    Json body = _ruleBody(id, active, fieldName, matchType, pattern, reason, priority);
    const Json answer = co_await m_api.postJson(QStringLiteral("/wholesale_exclusion_rules.php"), std::move(body));
    acceptedOrThrow<SalesApiException>(answer, kApiError);
    // Kept in a local because `item` below may refer into it.
    const Json o = asMap(payload(answer));
    const Json &item = at(o, "item");
    // The saved rule may come wrapped as {"item": {...}} or as the payload itself; without an
    // "item" object the whole payload is read as the rule.
    co_return WholesaleExclusionRule::fromJson(item.is_object() ? item : o);
}

QCoro::Task<void> WholesaleApi::deleteExclusionRule(qint64 id)
{
    // The same endpoint as for saving; the DELETE method and a body with just the id tell the two
    // apart.
    Json body{{"id", id}};
    const Json answer = co_await m_api.deleteJson(QStringLiteral("/wholesale_exclusion_rules.php"), body);
    acceptedOrThrow<SalesApiException>(answer, kApiError);
}

QCoro::Task<qint64> WholesaleApi::startImport(QString fileSha256, QString filename, Json shortDocuments, qint64 leftOut)
{
    Json body{{"filename", s(filename)}, {"file_sha256", s(fileSha256)}};
    // Optional facts are added only when there is something to report, so a file with no short
    // documents and no left out lines sends just its name and hash.
    if (!shortDocuments.empty())
        body["short_documents"] = std::move(shortDocuments);
    if (leftOut > 0)
        body["left_out_lines"] = leftOut;
    const Json answer = co_await m_api.postJson(QStringLiteral("/wholesale_import_start.php"), body);
    acceptedOrThrow<SalesApiException>(answer, kApiError);
    // 0 stands for an import_id that is missing or is not a readable number.
    co_return intFromText(at(asMap(payload(answer)), "import_id")).value_or(0);
}

QCoro::Task<qint64> WholesaleApi::uploadWholesaleChunk(QString filename, qint64 importId, qint64 offset,
                                                       std::span<const SaleRecord> records)
{
    // The chunk is encoded before the first suspension, and from then on only the finished bytes
    // travel.
    QCoro::Task<qint64> posting = postWholesaleChunk(sale_chunk::write(filename, importId, offset, records));
    co_return co_await std::move(posting);
}

QCoro::Task<qint64> WholesaleApi::postWholesaleChunk(QByteArray body)
{
    // The body is moved along, so a large chunk is not copied for the request.
    QCoro::Task<Json> posting = m_api.postJsonText(QStringLiteral("/wholesale_upsert_lines.php"), std::move(body));
    const Json answer = co_await std::move(posting);
    acceptedOrThrow<SalesApiException>(answer, kApiError);
    // Returns the server's own count of inserted lines, not the number sent; a missing or
    // unreadable count gives 0.
    co_return intFromText(at(asMap(payload(answer)), "inserted")).value_or(0);
}

QCoro::Task<Json> WholesaleApi::finalizeImport(qint64 importId)
{
    TextPairs query{{"import_id", num(importId)}};
    // This call passes its own time limit, derived by finishLimit from the client's timeout; the
    // other requests in this class pass none.
    const Json answer = co_await m_api.getJson(QStringLiteral("/wholesale_import_finalize.php"), query,
                                               chunked_upload::finishLimit(m_api.timeout()));
    acceptedOrThrow<SalesApiException>(answer, kApiError);
    // Only the "stats" part is handed on, once the answer as a whole has been accepted.
    co_return asMap(at(asMap(payload(answer)), "stats"));
}

QCoro::Task<UploadWholesaleResult> WholesaleApi::uploadWholesaleBatched(QString fileSha256, QString filename,
                                                                        chunked_upload::Progress onProgress,
                                                                        std::vector<SaleRecord> records, Json shortDocuments,
                                 qint64 leftOut)
{
    // The rows stay in this frame while the protocol borrows them chunk by chunk.
    const auto rows = std::make_shared<const std::vector<SaleRecord>>(std::move(records));
    chunked_upload::ImportCalls calls;
    // The callbacks are plain functions that return a member coroutine's task. Their captures are
    // copied, not moved, into that task's by-value parameters, so the task does not depend on the
    // closure and a callback can be called again.
    calls.start = [this, fileSha256, filename, shortDocuments, leftOut] {
        return startImport(fileSha256, filename, shortDocuments, leftOut);
    };
    // The range is half open and `begin` doubles as the chunk's offset in the file: 500 to 1000
    // writes the 500 records at places 500 to 999. The shared pointer keeps the rows alive for as
    // long as this callback exists.
    calls.write = [filename, rows](qint64 id, qsizetype begin, qsizetype end) {
        return sale_chunk::write(filename, id, begin, std::span<const SaleRecord>(*rows).subspan(begin, end - begin));
    };
    // The flag that comes with the body is not used here.
    calls.post = [this](QByteArray body, bool) { return postWholesaleChunk(std::move(body)); };
    calls.finalize = [this](qint64 id) { return finalizeImport(id); };
    calls.discard = [this](qint64 id) { return discardImport(id); };
    // The callbacks and the progress handler are given away, but m_retryPause is not moved, so the
    // next upload still has it.
    auto running =
        chunked_upload::runImport(qsizetype(rows->size()), std::move(calls), std::move(onProgress), m_retryPause);
    const UploadSalesResult r = co_await std::move(running);
    // The fields are copied one by one between two result types; a field added to both must also
    // be copied here to reach the caller.
    UploadWholesaleResult result;
    result.inserted = r.inserted;
    result.periodFrom = r.periodFrom;
    result.periodTo = r.periodTo;
    result.lineCount = r.lineCount;
    result.replacedDocuments = r.replacedDocuments;
    co_return result;
}
