/*
 * Sends the sales requests through the one ApiClient this object refers to and turns the JSON
 * answers into model values. Plain reads take the payload as it comes, while the import steps
 * first pass the answer through acceptedOrThrow, so a refusal leaves the coroutine as a
 * SalesApiException. uploadSalesBatched hands those steps to chunked_upload::runImport as
 * callbacks, which then drives the upload. The coroutines work through `this`, so the SalesApi and
 * its client must outlive each task that is still running.
 */
#include "core/sales/sales_api.h"
#include "core/sales/sale_chunk_writer.h"

#include "core/api/api_client.h"
#include "core/sales/sales_api_exception.h"

#include <memory>

using namespace tesmor::json;

namespace {

QString num(qint64 n) { return QString::number(n); }

// A refusal of the import protocol shows the server's own words, else this.
const QString kApiError = QStringLiteral("API error");

} // namespace

QCoro::Task<SalesStats> SalesApi::fetchStats(QString from, QString to)
{
    TextPairs query{{"from", from}, {"to", to}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/sales_stats.php"), query);
    co_return SalesStats::fromJson(payloadStatsMap(answer));
}

QCoro::Task<std::vector<DailyPoint>> SalesApi::fetchDaily(QString from, QString to)
{
    TextPairs query{{"from", from}, {"to", to}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/sales_daily.php"), query);
    co_return objectsOf<std::vector<DailyPoint>>(payloadList(answer), &DailyPoint::fromJson);
}

QCoro::Task<std::vector<TopProduct>> SalesApi::fetchTop(QString from, QString to, QString metric)
{
    // The limit of ten is fixed here. `metric` goes out unchanged, so it has to be a name the
    // server knows, such as the texts topMeasure returns.
    TextPairs query{{"from", from}, {"to", to}, {"limit", "10"}, {"metric", metric}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/sales_top.php"), query);
    co_return objectsOf<std::vector<TopProduct>>(payloadList(answer), &TopProduct::fromJson);
}

QCoro::Task<PagedSales> SalesApi::fetchList(QString from, QString to, QString q, qint64 page, qint64 pageSize,
                                            QString sortBy, QString sortDir, bool exportAll)
{
    TextPairs query{{"from", from},         {"to", to},         {"q", q},          {"page", num(page)},
                    {"pageSize", num(pageSize)}, {"sortBy", sortBy}, {"sortDir", sortDir}};
    // The key is added only for an export; an ordinary page request leaves it out rather than
    // sending a 0.
    if (exportAll)
        query.emplace_back(QStringLiteral("export"), QStringLiteral("1"));
    const Json answer = co_await m_api.getJson(QStringLiteral("/sales_list.php"), std::move(query));
    // The requested page, size and sort are passed beside the answer, so the result can be built
    // with what was asked for.
    co_return PagedSales::fromAnswer(answer, page, pageSize, sortBy, sortDir);
}

QCoro::Task<std::vector<SalesImport>> SalesApi::fetchImports()
{
    TextPairs query{{"limit", "50"}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/sales_import_list.php"), query);
    // `p` can refer into `answer`, which is why the answer is kept in a named local for the rest
    // of the call.
    const Json &p = payload(answer);
    // Two answer shapes are read: an "items" array inside the payload comes first, and payloadList
    // handles the rest, including an "items" that is not an array.
    if (const Json *items = find(p, "items"); items && items->is_array())
        co_return objectsOf<std::vector<SalesImport>>(*items, &SalesImport::fromJson);
    co_return objectsOf<std::vector<SalesImport>>(payloadList(answer), &SalesImport::fromJson);
}

QCoro::Task<SalesMeta> SalesApi::fetchMeta()
{
    const Json answer = co_await m_api.getJson(QStringLiteral("/sales_meta.php"));
    co_return SalesMeta::fromJson(asMap(payload(answer)));
}

QCoro::Task<ProductStats> SalesApi::fetchProductStats(QString sku, QString from, QString to)
{
    TextPairs query{{"sku", sku}, {"from", from}, {"to", to}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/sales_product_stats.php"), query);
    co_return ProductStats::fromJson(payloadStatsMap(answer));
}

QCoro::Task<std::vector<ProductDailyPoint>> SalesApi::fetchProductDaily(QString sku, QString from, QString to)
{
    TextPairs query{{"sku", sku}, {"from", from}, {"to", to}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/sales_product_daily.php"), query);
    co_return objectsOf<std::vector<ProductDailyPoint>>(payloadList(answer), &ProductDailyPoint::fromJson);
}

QCoro::Task<PagedSales> SalesApi::fetchProductLines(QString sku, QString from, QString to, qint64 page,
                                                    QString sortBy, QString sortDir)
{
    // One constant feeds both the query and fromAnswer, so the size asked for and the size the
    // result is built with cannot drift apart.
    constexpr qint64 pageSize = 20;
    TextPairs query{{"sku", sku},
                                                {"from", from},
                                                {"to", to},
                                                {"page", num(page)},
                                                {"pageSize", num(pageSize)},
                                                {"sortBy", sortBy},
                                                {"sortDir", sortDir}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/sales_product_lines.php"), query);
    co_return PagedSales::fromAnswer(answer, page, pageSize, sortBy, sortDir);
}

QCoro::Task<std::vector<imports::UnfinishedImport>> SalesApi::fetchUnfinishedImports()
{
    // everyPage calls the lambda with a page number, and each answer is checked before it is
    // handed back, so a refused page throws instead of passing for an empty one. The captured
    // `this` lives in the lambda object and not in its coroutine frame, so the lambda must stay
    // alive while a page is being fetched.
    QCoro::Task<std::vector<imports::UnfinishedImport>> listing =
        imports::UnfinishedImport::everyPage([this](qint64 page) -> QCoro::Task<Json> {
            const TextPairs query{{"page", page}, {"pageSize", imports::UnfinishedImport::kPageSize}};
            const Json answer = co_await m_api.getJson(QStringLiteral("/sales_import_unfinished.php"), query);
            acceptedOrThrow<SalesApiException>(answer, kApiError);
            co_return answer;
        });
    co_return co_await std::move(listing);
}

QCoro::Task<void> SalesApi::discardImport(qint64 importId)
{
    Json body{{"import_id", importId}};
    const Json answer = co_await m_api.deleteJson(QStringLiteral("/sales_import_discard.php"), body);
    acceptedOrThrow<SalesApiException>(answer, kApiError);
}

QCoro::Task<void> SalesApi::deleteImport(qint64 importId)
{
    // The id travels as text in this body, while discardImport sends it as a number. The answer is
    // not looked at, so the task fails only when the client call itself throws.
    Json body{{"import_id", s(num(importId))}};
    co_await m_api.deleteJson(QStringLiteral("/sales_import_delete.php"), body);
}

QCoro::Task<qint64> SalesApi::startImport(QString fileSha256, QString filename, Json shortDocuments, qint64 leftOut)
{
    Json body{{"filename", s(filename)}, {"file_sha256", s(fileSha256)}};
    // Both optional fields are sent only when they carry something: with the default arguments the
    // body holds just the file name and its hash.
    if (!shortDocuments.empty())
        body["short_documents"] = std::move(shortDocuments);
    if (leftOut > 0)
        body["left_out_lines"] = leftOut;
    const Json answer = co_await m_api.postJson(QStringLiteral("/sales_import_start.php"), body);
    acceptedOrThrow<SalesApiException>(answer, kApiError);
    // An accepted answer in which no number can be read as the id gives 0, not an exception.
    co_return intFromText(at(asMap(payload(answer)), "import_id")).value_or(0);
}

QCoro::Task<qint64> SalesApi::uploadSalesChunk(QString filename, qint64 importId, qint64 offset,
                                               std::span<const SaleRecord> records)
{
    // The argument is evaluated first, so the records are fully encoded before the request starts,
    // and the request works on its own bytes instead of the borrowed span.
    QCoro::Task<qint64> posting = postSalesChunk(sale_chunk::write(filename, importId, offset, records));
    co_return co_await std::move(posting);
}

// Shared by uploadSalesChunk and the batched upload. A refusal throws, so a result of 0 means that
// the accepted answer reported no inserted rows or no readable count.
QCoro::Task<qint64> SalesApi::postSalesChunk(QByteArray body)
{
    QCoro::Task<Json> posting = m_api.postJsonText(QStringLiteral("/sales_upsert_lines.php"), std::move(body));
    const Json answer = co_await std::move(posting);
    acceptedOrThrow<SalesApiException>(answer, kApiError);
    co_return intFromText(at(asMap(payload(answer)), "inserted")).value_or(0);
}

QCoro::Task<Json> SalesApi::finalizeImport(qint64 importId)
{
    TextPairs query{{"import_id", num(importId)}};
    // This request gets its own time limit, which finishLimit derives from the client's general
    // timeout.
    const Json answer = co_await m_api.getJson(QStringLiteral("/sales_import_finalize.php"), query,
                                               chunked_upload::finishLimit(m_api.timeout()));
    acceptedOrThrow<SalesApiException>(answer, kApiError);
    co_return asMap(at(asMap(payload(answer)), "stats"));
}

QCoro::Task<UploadSalesResult> SalesApi::uploadSalesBatched(QString fileSha256, QString filename,
                                                            chunked_upload::Progress onProgress,
                                                            std::vector<SaleRecord> records, Json shortDocuments,
                                 qint64 leftOut)
{
    // The rows stay in this frame while the protocol borrows them chunk by chunk.
    const auto rows = std::make_shared<const std::vector<SaleRecord>>(std::move(records));
    // Apart from `write`, these callbacks only forward to member coroutines that take their
    // arguments by value, so a started task does not depend on the lambda that started it.
    chunked_upload::ImportCalls calls;
    // The captured values are copied into each call and stay intact, so a repeated start would
    // send the same body.
    calls.start = [this, fileSha256, filename, shortDocuments, leftOut] {
        return startImport(fileSha256, filename, shortDocuments, leftOut);
    };
    // Rows [begin, end) form one chunk: begin 500 and end 1000 give a span of 500 rows from row
    // 500, and 500 is also the offset written into the body. subspan does not check its bounds, so
    // 0 <= begin <= end <= row count must hold. The captured pointer shares ownership of the rows.
    calls.write = [filename, rows](qint64 id, qsizetype begin, qsizetype end) {
        return sale_chunk::write(filename, id, begin, std::span<const SaleRecord>(*rows).subspan(begin, end - begin));
    };
    // The second argument is ignored, so each chunk is posted the same way whatever its value.
    calls.post = [this](QByteArray body, bool) { return postSalesChunk(std::move(body)); };
    calls.finalize = [this](qint64 id) { return finalizeImport(id); };
    calls.discard = [this](qint64 id) { return discardImport(id); };
    // `rows` holds its own share of the vector, so reading the size here does not depend on
    // whether `calls` has already been moved from.
    auto running = chunked_upload::runImport(qsizetype(rows->size()), std::move(calls), std::move(onProgress),
                                             m_retryPause);
    UploadSalesResult result = co_await std::move(running);
    co_return result;
}

// Used by both the read and the update. Here a missing or non-object schedule is an error, so such
// an answer cannot pass for a schedule with default values.
static DailySalesSchedule scheduleOrThrow(const Json &answer)
{
    const Json *schedule = find(payload(answer), "schedule");
    if (!schedule || !schedule->is_object())
        throw SalesApiException(QStringLiteral("Neispravan odgovor backend-a (schedule missing)"));
    return DailySalesSchedule::fromJson(*schedule);
}

QCoro::Task<DailySalesSchedule> SalesApi::fetchDailySalesSchedule()
{
    const Json answer = co_await m_api.getJson(QStringLiteral("/daily_sales_schedule_get.php"));
    co_return scheduleOrThrow(answer);
}

QCoro::Task<DailySalesSchedule> SalesApi::updateDailySalesSchedule(DailySalesSchedule schedule)
{
    const Json body = schedule.toUpdatePayload();
    const Json answer = co_await m_api.postJson(QStringLiteral("/daily_sales_schedule_update.php"), body);
    // The caller gets the schedule from the server's answer, not the one it sent.
    co_return scheduleOrThrow(answer);
}
