/*
 * Talks to the server about goods receipts: it fetches lists and details, deletes a year and
 * uploads parsed rows in chunks. Most fetches share one helper that refuses an answer not marked
 * as accepted before anything is parsed. An upload writes each chunk's body, posts it and folds
 * the answer into a running result. If it fails, the rows already on the server are discarded
 * before the error goes on, unless the server may still be finishing.
 */
#include "features/primke/data/primke_api.h"

#include "core/api/api_client.h"
#include "core/imports/chunk_text.h"
#include "features/primke/data/primke_error.h"

#include <QDebug>
#include <algorithm>
#include <exception>
#include <memory>

using namespace tesmor::json;

namespace {

QString num(qint64 n) { return QString::number(n); }

const QString kFetchFailed = QStringLiteral("Fetch failed");

// A missing date and an empty text both count as no date when the chunks' ranges are folded.
bool isEmptyDate(const std::optional<QString> &d) { return !d || d->isEmpty(); }

// A fetch whose answer must be accepted.
QCoro::Task<Json> getOk(ApiClient &api, QString path, TextPairs query = {})
{
    // Path and query are taken by value because the coroutine outlives the calling expression; its
    // frame keeps them until the request is done. `api` is a reference and must live that long by
    // itself.
    Json answer = co_await api.getJson(path, std::move(query));
    // Throws for an answer that is not accepted, so callers go on to parse only accepted ones.
    requireOkTrue<PrimkeError>(answer, kFetchFailed);
    co_return answer;
}

} // namespace

QCoro::Task<std::vector<PrimkeImport>> PrimkeApi::fetchImports()
{
    TextPairs query{{"limit", "60"}};
    const Json answer = co_await getOk(m_api, QStringLiteral("/primke_imports.php"), std::move(query));
    co_return primke::objectList<PrimkeImport>(at(answer, "data"), "data", &PrimkeImport::fromJson);
}

QCoro::Task<std::vector<PrimkeSupplier>> PrimkeApi::fetchSuppliers()
{
    TextPairs query{{"q", ""}, {"limit", num(kSupplierListLimit)}};
    const Json answer = co_await getOk(m_api, QStringLiteral("/primke_suppliers.php"), std::move(query));
    co_return primke::objectList<PrimkeSupplier>(at(answer, "data"), "data", &PrimkeSupplier::fromJson);
}

QCoro::Task<std::vector<SupplierSummary>> PrimkeApi::fetchSuppliersSummary(qint64 limit)
{
    TextPairs query{{"q", ""}, {"limit", num(limit)}};
    const Json answer = co_await getOk(m_api, QStringLiteral("/primke_suppliers_summary.php"), std::move(query));
    co_return primke::objectList<SupplierSummary>(at(answer, "data"), "data", &SupplierSummary::fromJson);
}

QCoro::Task<PrimkeStats> PrimkeApi::fetchStats()
{
    const Json answer = co_await getOk(m_api, QStringLiteral("/primke_stats.php"));
    // The helper supplies an empty object when there is no data, so fromJson() gets an object to
    // read in that case too.
    co_return PrimkeStats::fromJson(objectOrEmpty<PrimkeError>(answer, "data"));
}

QCoro::Task<PrimkeMeta> PrimkeApi::fetchMeta()
{
    // Goes past getOk(), so the answer is parsed without the check for acceptance that the other
    // fetches make.
    const Json answer = co_await m_api.getJson(QStringLiteral("/primke_meta.php"));
    co_return PrimkeMeta::fromJson(answer);
}

QCoro::Task<PagedPrimkeDocs> PrimkeApi::fetchDocs(qint64 page, QString q)
{
    // Newest documents first; the server does the sorting, and paging relies on that order staying
    // the same from page to page.
    TextPairs query{{"q", q},
                                        {"page", num(page)},
                                        {"pageSize", num(kDocsPageSize)},
                                        {"sort", "doc_date"},
                                        {"dir", "desc"}};
    const Json answer = co_await getOk(m_api, QStringLiteral("/primke_docs_light.php"), std::move(query));
    // The whole answer is parsed here, not just its data list.
    co_return PagedPrimkeDocs::fromJson(answer);
}

QCoro::Task<PrimkaDocDetails> PrimkeApi::fetchDocDetails(qint64 docNo, QString docDate, qint64 supplierId)
{
    const QString path = QStringLiteral("/primke_doc_lines.php");
    TextPairs query{{"doc_no", num(docNo)}, {"doc_date", docDate}, {"supplier_id", num(supplierId)}};
    qDebug().noquote() << QStringLiteral("fetchDocDetails: docNo=%1 docDate=\"%2\" supplierId=%3")
                              .arg(docNo)
                              .arg(docDate)
                              .arg(supplierId);
    // The query has to be logged before the next statement moves it away.
    qDebug().noquote() << QStringLiteral("GET ") + path + u'?' + ApiClient::encodeQuery(query);
    const Json answer = co_await getOk(m_api, path, std::move(query));
    co_return PrimkaDocDetails::fromJson(answer);
}

QCoro::Task<SupplierDetailsResponse> PrimkeApi::fetchSupplierSkus(qint64 supplierId, qint64 page, QString q)
{
    TextPairs query{{"supplier_id", num(supplierId)},
                                        {"q", q},
                                        {"page", num(page)},
                                        {"pageSize", num(kSupplierSkusPageSize)}};
    const Json answer = co_await getOk(m_api, QStringLiteral("/primke_supplier_skus.php"), std::move(query));
    co_return SupplierDetailsResponse::fromJson(answer);
}

QCoro::Task<void> PrimkeApi::deleteYear(qint64 year)
{
    Json body = Json::object();
    body["year"] = year;
    const Json answer = co_await m_api.postJson(QStringLiteral("/primke_year_delete.php"), std::move(body));
    requireOkTrue<PrimkeError>(answer, QStringLiteral("Delete failed"));
}

// Builds as a JSON tree the body that _chunkText() writes directly as text. The upload uses the
// text form, so a field added to one belongs in the other as well; the row fields come from
// PrimkaLineRow::toJson() here.
Json PrimkeApi::_chunkBody(const QString &filename, const QString &sha256, bool isFirst, bool isLast, qint64 offset,
                           std::span<const PrimkaLineRow> rows, const Json &shortDocuments, qint64 leftOut)
{
    Json file = Json::object();
    file["filename"] = s(filename);
    file["sha256"] = s(sha256);
    file["source"] = "manual";
    file["note"] = nullptr;
    file["imported_by"] = nullptr;
    // Both optional fields are left out when there is nothing to tell, rather than sent as an
    // empty list or 0.
    if (shortDocuments.is_array() && !shortDocuments.empty())
        file["short_documents"] = shortDocuments;
    if (leftOut > 0)
        file["left_out_lines"] = leftOut;
    Json chunk = Json::object();
    chunk["is_first"] = isFirst;
    chunk["is_last"] = isLast;
    chunk["offset"] = offset;
    Json list = Json::array();
    for (const PrimkaLineRow &r : rows)
        list.push_back(r.toJson());
    Json body = Json::object();
    body["file"] = std::move(file);
    body["chunk"] = std::move(chunk);
    body["rows"] = std::move(list);
    return body;
}

// Writes the body straight into one buffer, which spares building a JSON object for each row. The
// field names and punctuation are literal text, so commas and braces must be kept in balance by
// hand when a field is added.
QByteArray PrimkeApi::_chunkText(const QString &filename, const QString &sha256, bool isFirst, bool isLast,
                                 qint64 offset, std::span<const PrimkaLineRow> rows, const Json &shortDocuments,
                                 qint64 leftOut)
{
    using namespace chunk_text;
    QByteArray out;
    // An estimate that avoids repeated growth: 1,000 rows reserve 300,256 bytes. Longer rows still
    // fit, as the buffer grows when needed.
    out.reserve(qsizetype(256 + rows.size() * 300));
    out.append("{\"file\":{\"filename\":");
    // Free text goes through the append helper and not through a plain append, because quotes and
    // control characters must be escaped in JSON.
    appendString(out, filename);
    out.append(",\"sha256\":");
    appendString(out, sha256);
    out.append(",\"source\":\"manual\",\"note\":null,\"imported_by\":null");
    // A few documents at most, once per upload: the JSON library's own text.
    if (shortDocuments.is_array() && !shortDocuments.empty()) {
        out.append(",\"short_documents\":");
        out.append(tesmor::json::dump(shortDocuments));
    }
    // The closing brace of the file object comes after this, so both optional fields still land
    // inside it.
    if (leftOut > 0) {
        out.append(",\"left_out_lines\":");
        appendInt(out, leftOut);
    }
    out.append("},\"chunk\":{\"is_first\":");
    appendBool(out, isFirst);
    out.append(",\"is_last\":");
    appendBool(out, isLast);
    out.append(",\"offset\":");
    appendInt(out, offset);
    out.append("},\"rows\":[");
    // The comma is written before each row but the first, so none trails at the end, and no rows
    // give an empty list.
    bool first = true;
    for (const PrimkaLineRow &r : rows) {
        if (!first)
            out.append(',');
        first = false;
        out.append("{\"doc_no\":");
        appendInt(out, r.docNo);
        out.append(",\"doc_date\":");
        appendString(out, r.docDate);
        out.append(",\"supplier\":");
        appendString(out, r.supplier);
        out.append(",\"supplier_oib\":");
        appendString(out, r.supplierOib);
        out.append(",\"supplier_mjesto\":");
        appendString(out, r.supplierMjesto);
        out.append(",\"sku\":");
        appendString(out, r.sku);
        out.append(",\"naziv\":");
        appendString(out, r.naziv);
        out.append(",\"jmj\":");
        appendString(out, r.jmj);
        out.append(",\"kolicina\":");
        appendReal(out, r.kolicina);
        out.append(",\"nabavna\":");
        appendReal(out, r.nabavna);
        out.append(",\"mpc\":");
        appendReal(out, r.mpc);
        out.append(",\"line_value\":");
        appendReal(out, r.lineValue);
        out.append('}');
    }
    out.append("]}");
    return out;
}

// Earlier of two dates, where a missing one never wins over a present one. The texts are compared
// character by character, which matches date order only while they are written as "yyyy-MM-dd".
// Two missing dates give a missing date.
std::optional<QString> PrimkeApi::_foldMin(const std::optional<QString> &running, const std::optional<QString> &chunk)
{
    if (isEmptyDate(running))
        return chunk;
    if (isEmptyDate(chunk))
        return running;
    return *chunk < *running ? chunk : running;
}

// The later date by the same rules as _foldMin().
std::optional<QString> PrimkeApi::_foldMax(const std::optional<QString> &running, const std::optional<QString> &chunk)
{
    if (isEmptyDate(running))
        return chunk;
    if (isEmptyDate(chunk))
        return running;
    return *chunk > *running ? chunk : running;
}

QCoro::Task<PrimkeUploadResult> PrimkeApi::uploadPrimkeBatched(QString fileSha256, QString filename,
                                                               chunked_upload::Progress onProgress,
                                                               std::vector<PrimkaLineRow> rows, Json shortDocuments,
                                                               qint64 leftOut)
{
    // Without rows there would be no chunk to carry the first and last marks, so an empty upload
    // is refused before anything is sent.
    if (rows.empty())
        throw PrimkeError(QStringLiteral("Nema redova za upload."));
    // The rows and the running figures live in this frame while the engine
    // borrows them chunk by chunk.
    const auto all = std::make_shared<const std::vector<PrimkaLineRow>>(std::move(rows));
    const auto total = qsizetype(all->size());
    // Shared between this frame and the posting callback: the callback adds to it, and the file id
    // is needed here after a failure.
    auto folded = std::make_shared<PrimkeUploadResult>();
    // Copied for every chunk it writes: the documents named once, shared.
    const auto named = std::make_shared<const Json>(std::move(shortDocuments));
    // The body depends on the range alone, so writing a chunk again gives the same text. For 250
    // rows, the range 100 to 200 has offset 100 and neither mark, while 200 to 250 is marked last.
    // The short documents and the count of left-out lines travel with the chunk that starts at 0.
    chunked_upload::WriteChunk write = [all, total, fileSha256, filename, named, leftOut](qsizetype begin,
                                                                                         qsizetype end) {
        return _chunkText(filename, fileSha256, begin == 0, end >= total, begin,
                          std::span<const PrimkaLineRow>(*all).subspan(begin, end - begin),
                          begin == 0 ? *named : Json::array(), begin == 0 ? leftOut : 0);
    };
    // The captures live in the callback object and not in the coroutine's frame, so the callback
    // has to exist until the task it returned is finished.
    chunked_upload::PostChunk post = [this, folded](QByteArray body, bool last) -> QCoro::Task<qint64> {
        // The last chunk ends the upload: the server moves the file's rows
        // in before it answers.
        QCoro::Task<Json> posting =
            m_api.postJsonText(QStringLiteral("/primke_upload_chunk.php"), std::move(body),
                               last ? std::optional(chunked_upload::finishLimit(m_api.timeout())) : std::nullopt);
        const Json answer = co_await std::move(posting);
        requireOkTrue<PrimkeError>(answer, QStringLiteral("Upload failed"), {"error", "msg"});
        // Only an acknowledged try reaches this point, so a chunk that
        // needed a retry is counted once.
        const PrimkeUploadResult r = PrimkeUploadResult::fromJson(answer);
        // The id is taken over as it is, while the counts are added up, since each answer reports
        // on its own chunk.
        folded->fileId = r.fileId;
        folded->processed += r.processed;
        folded->skipped += r.skipped;
        folded->shortened += r.shortened;
        folded->replacedDocuments += r.replacedDocuments;
        folded->minDate = _foldMin(folded->minDate, r.minDate);
        folded->maxDate = _foldMax(folded->maxDate, r.maxDate);
        // The engine is told how many rows the server processed.
        co_return r.processed;
    };
    // C++ does not allow co_await inside a catch block. The exception is therefore kept here, the
    // discard is awaited after the block, and the exception is thrown again at the end.
    std::exception_ptr failure;
    // Tells the catch block whether the chunk sent most recently was the final one. It is shared
    // because the callback that sets it is moved into the engine.
    const auto lastSent = std::make_shared<bool>(false);
    // Every row is on its way once the last chunk goes out; what follows is
    // the server ending the upload, which the screen says while it waits:
    // the whole (1) is told then, not again at the last chunk's answer.
    chunked_upload::PostChunk noting = [post, lastSent, onProgress](QByteArray body, bool last) {
        // When the final chunk is sent again, the flag is already set, so the whole is not
        // reported twice.
        if (last && !*lastSent && onProgress)
            onProgress(1.0);
        *lastSent = last;
        // Not a coroutine itself: it notes the state at once and hands on the task of the copy of
        // `post` that it holds.
        return post(std::move(body), last);
    };
    chunked_upload::Progress acknowledged = [onProgress](double fraction) {
        if (fraction < 1.0 && onProgress)
            onProgress(fraction);
    };
    try {
        // The callbacks are moved in and owned by the engine from here on; what is needed after a
        // failure stays reachable through the shared pointers.
        auto running = chunked_upload::sendInChunks(total, std::move(write), std::move(noting), std::move(acknowledged),
                                                    chunked_upload::noPause());
        co_await std::move(running);
    } catch (const std::exception &e) {
        // The last chunk unanswered: the server may still be ending the
        // upload, which is then neither taken back nor said to have failed.
        if (*lastSent && chunked_upload::unanswered(e))
            throw chunked_upload::StillFinishing();
        // Every other failure goes on to the discard below. Only the case of an unanswered final
        // chunk leaves early, without discarding.
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // The file id comes from an acknowledged chunk. If none was acknowledged, there is no id to
    // discard by and the error simply goes on.
    if (failure) {
        // Its rows would wait on the server (and count against the user's
        // cap) until the same file came again; one the server dropped itself
        // is simply not found.
        if (folded->fileId > 0)
            co_await chunked_upload::discardQuietly([this, id = folded->fileId] { return discardUpload(id); });
        // The caller sees the original upload error, with its type kept, and not something about
        // the discard.
        std::rethrow_exception(failure);
    }
    // A copy, because the callbacks may still share the running result.
    co_return PrimkeUploadResult(*folded);
}

QCoro::Task<std::vector<imports::UnfinishedImport>> PrimkeApi::fetchUnfinishedUploads()
{
    // The callback fetches and checks a single page, and everyPage() gathers the pages into one
    // list. An answer not accepted throws, so a partial list is not returned as if it were whole.
    QCoro::Task<std::vector<imports::UnfinishedImport>> listing =
        imports::UnfinishedImport::everyPage([this](qint64 page) -> QCoro::Task<Json> {
            const TextPairs query{{"page", page}, {"pageSize", imports::UnfinishedImport::kPageSize}};
            const Json answer = co_await m_api.getJson(QStringLiteral("/primke_uploads_unfinished.php"), query);
            requireOkTrue<PrimkeError>(answer, kFetchFailed);
            co_return answer;
        });
    co_return co_await std::move(listing);
}

// Takes back the rows of an upload that was not finished. uploadPrimkeBatched() calls it as well,
// to clean up after its own failure.
QCoro::Task<void> PrimkeApi::discardUpload(qint64 fileId)
{
    Json body = Json::object();
    body["file_id"] = fileId;
    const Json answer = co_await m_api.deleteJson(QStringLiteral("/primke_upload_discard.php"), std::move(body));
    requireOkTrue<PrimkeError>(answer, QStringLiteral("Discard failed"));
}

// Describes the receipts that lost lines in parsing but still have rows to upload. With 5 kept
// rows and 2 lost ones, a receipt gives an entry with kept 5 and left_out 2. A receipt in `lost`
// without any kept row gives no entry.
Json PrimkeApi::shortDocuments(std::span<const PrimkaLineRow> rows, const QMap<QPair<QString, QString>, int> &lost)
{
    Json out = Json::array();
    // The chunk writers leave out an empty array, so an upload without losses does not mention the
    // field.
    if (lost.isEmpty())
        return out;
    // Kept rows of those receipts by receipt and supplier, in the order they came.
    struct Kept
    {
        QPair<QString, QString> receipt;
        QString supplier;
        OptionalText oib;
        qint64 rows = 0;
    };
    std::vector<Kept> kept;
    for (const PrimkaLineRow &r : rows) {
        // The date comes first and the number is turned into text, because this pair must equal
        // the keys of `lost` exactly.
        const QPair<QString, QString> receipt{r.docDate.str(), QString::number(r.docNo)};
        if (!lost.contains(receipt))
            continue;
        // The supplier's name and OIB both belong to the key, so rows with the same receipt number
        // from two suppliers are counted apart. The search is linear over the groups found so far,
        // which keeps them in order of first appearance.
        auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept &k) {
            return k.receipt == receipt && k.supplier == r.supplier.str() && k.oib == r.supplierOib;
        });
        if (it == kept.end())
            it = kept.insert(kept.end(), Kept{receipt, r.supplier.str(), r.supplierOib, 0});
        ++it->rows;
    }
    for (const Kept &k : kept) {
        // The loss is known per receipt and not per supplier: where two suppliers share a receipt,
        // both entries carry the same left_out, and the figures must not be added up.
        Json d{{"date", k.receipt.first.toStdString()},
               {"document", k.receipt.second.toStdString()},
               {"supplier", k.supplier.toStdString()},
               {"kept", k.rows},
               {"left_out", lost.value(k.receipt)}};
        // The field is absent, not empty, when the supplier has no OIB.
        if (k.oib && !k.oib->isEmpty())
            d["supplier_oib"] = k.oib->toStdString();
        out.push_back(std::move(d));
    }
    return out;
}
