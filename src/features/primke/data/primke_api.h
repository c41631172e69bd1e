#pragma once
#include "features/primke/models/primka_line_row.h"
#include "features/primke/models/primke_models.h"
#include "core/imports/chunked_upload.h"
#include "core/imports/import_pipeline.h"

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QCoro/QCoroTask>
#include <QString>
#include <span>
#include <vector>

class ApiClient;

// The goods-receipt server API: the only place that names the /primke_*.php
// endpoints. Answers must say "ok": true (the boolean itself); anything else
// fails with the server's "error" or a fallback text.
class PrimkeApi
{
public:
    explicit PrimkeApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    QCoro::Task<std::vector<PrimkeImport>> fetchImports();
    // The suppliers with receipts, by name, at most kSupplierListLimit.
    static constexpr qint64 kSupplierListLimit = 200;
    QCoro::Task<std::vector<PrimkeSupplier>> fetchSuppliers();
    // Their figures, by purchase value, at most `limit` (the server gives
    // up to kSummaryLimitMost): sized to the list, so that every supplier
    // card shown has its own figures.
    static constexpr qint64 kSummaryLimitMost = 1000;
    QCoro::Task<std::vector<SupplierSummary>> fetchSuppliersSummary(qint64 limit = kSupplierListLimit);
    QCoro::Task<PrimkeStats> fetchStats();
    // Reads no envelope: any answer without "fingerprint" gives "".
    QCoro::Task<PrimkeMeta> fetchMeta();
    QCoro::Task<PagedPrimkeDocs> fetchDocs(qint64 page, QString q);
    QCoro::Task<PrimkaDocDetails> fetchDocDetails(qint64 docNo, QString docDate, qint64 supplierId);
    QCoro::Task<SupplierDetailsResponse> fetchSupplierSkus(qint64 supplierId, qint64 page, QString q);
    QCoro::Task<void> deleteYear(qint64 year);

    // Sends the rows in chunks of 2,000, each marked first/last and carrying
    // the file's description, each tried three times at once. `onProgress`
    // gets the share of rows acknowledged, once per chunk, the last exactly 1.
    // `shortDocuments` (what shortDocuments() names, when any) goes with the
    // first chunk: the server refuses a file that would shrink a stored
    // receipt. An upload that fails or is refused after its first chunk is
    // taken back (discardUpload), so its rows do not wait on the server.
    QCoro::Task<PrimkeUploadResult> uploadPrimkeBatched(QString fileSha256, QString filename,
                                                        chunked_upload::Progress onProgress,
                                                        std::vector<PrimkaLineRow> rows,
                                                        Json shortDocuments = Json::array(), qint64 leftOut = 0);
    // Takes back the unfinished upload `fileId` (its starter's, or any as an
    // administrator).
    QCoro::Task<void> discardUpload(qint64 fileId);
    // The unfinished uploads the signed-in user may take back.
    QCoro::Task<std::vector<imports::UnfinishedImport>> fetchUnfinishedUploads();
    // The receipts that lost rows to the reader (`lost`: by day and number),
    // each with the supplier its kept rows name and how many rows it keeps:
    // [{"date", "document", "supplier", "supplier_oib", "kept", "left_out"}].
    // A receipt the file keeps no row of replaces nothing and is not named.
    static Json shortDocuments(std::span<const PrimkaLineRow> rows, const QMap<QPair<QString, QString>, int> &lost);

    static constexpr qint64 kDocsPageSize = 20;
    static constexpr qint64 kSupplierSkusPageSize = 40;

    // The body of one chunk: "file", "chunk" ("is_first", "is_last", and
    // "offset", the place of its first row among the file's rows, by which
    // the server tells two chunks of the same rows apart), "rows", written as
    // JSON text straight from the rows; byte for byte the dump of
    // `_chunkBody`, the same chunk as a JSON value.
    // The file's "short_documents" follow its "imported_by" when not empty,
    // and its "left_out_lines" (the rows the reader left out) when any.
    static QByteArray _chunkText(const QString &filename, const QString &sha256, bool isFirst, bool isLast,
                                 qint64 offset, std::span<const PrimkaLineRow> rows,
                                 const Json &shortDocuments = Json::array(), qint64 leftOut = 0);
    static Json _chunkBody(const QString &filename, const QString &sha256, bool isFirst, bool isLast, qint64 offset,
                           std::span<const PrimkaLineRow> rows, const Json &shortDocuments = Json::array(),
                           qint64 leftOut = 0);
    // The running earliest/latest date folded with a chunk's (empty: absent or "").
    static std::optional<QString> _foldMin(const std::optional<QString> &running, const std::optional<QString> &chunk);
    static std::optional<QString> _foldMax(const std::optional<QString> &running, const std::optional<QString> &chunk);

private:
    ApiClient &m_api;
};
