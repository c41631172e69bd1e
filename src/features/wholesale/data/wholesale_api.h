#pragma once
#include "core/imports/chunked_upload.h"
#include "core/imports/import_pipeline.h"
#include "core/sales/sale_models.h"
#include "features/wholesale/models/wholesale_models.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <span>
#include <vector>

class ApiClient;

// The wholesale server API (the /wholesale_*.php endpoints): the only place
// that names them. Answers are read leniently (missing shapes give empty
// data). Two kinds of answer also fail on an "ok" that is false, 0 or "0":
// the import protocol's, so a refused upload never ends as a success, and
// the rule changes', so the rules dialog never reports a refused change as
// saved or deleted.
class WholesaleApi
{
public:
    explicit WholesaleApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    QCoro::Task<SalesMeta> fetchMeta();
    QCoro::Task<SalesStats> fetchStats(QString from, QString to);
    QCoro::Task<std::vector<DailyPoint>> fetchDaily(QString from, QString to);
    // `metric`: "quantity", "revenue", "profit", "vat", "base" or "cost".
    QCoro::Task<std::vector<TopProduct>> fetchTop(QString from, QString to, QString metric);
    // Ten documents a page.
    QCoro::Task<PagedWholesaleDocs> fetchDocs(QString from, QString to, QString q, qint64 page, QString sortBy,
                                              QString sortDir);
    QCoro::Task<WholesaleCustomersPayload> fetchCustomers(QString from, QString to, QString q);
    QCoro::Task<WholesaleCustomerDetails> fetchCustomerDetails(QString customerCode, QString customerName,
                                                               QString from, QString to);
    // A document is named by its date and its label (not its number).
    QCoro::Task<WholesaleDocDetails> fetchDocDetails(QString date, QString docNoLabel);
    // Every line of the period for the export (page 1 of at most 50,000).
    QCoro::Task<PagedSales> fetchList(QString from, QString to, QString q, QString sortBy, QString sortDir,
                                      qint64 page = 1);
    QCoro::Task<std::vector<SalesImport>> fetchImports();
    QCoro::Task<void> deleteImport(qint64 importId);

    QCoro::Task<std::vector<WholesaleExclusionRule>> fetchExclusionRules();
    // A new rule has no id (or 0): the request then carries no "id".
    QCoro::Task<WholesaleExclusionRule> saveExclusionRule(std::optional<qint64> id, bool active, QString fieldName,
                                                          QString matchType, QString pattern, QString reason,
                                                          qint64 priority);
    QCoro::Task<void> deleteExclusionRule(qint64 id);

    // The import protocol's steps, and the whole upload on them.
    // `shortDocuments`: what sale_chunk::shortDocuments names, when any;
    // `leftOut`: the lines of the file its reader left out (the import
    // keeps their count).
    QCoro::Task<qint64> startImport(QString fileSha256, QString filename, Json shortDocuments = Json::array(),
                                    qint64 leftOut = 0);
    // `records` must stay alive until the task ends; they are encoded here.
    // `offset`: the place of the first record among the file's records.
    QCoro::Task<qint64> uploadWholesaleChunk(QString filename, qint64 importId, qint64 offset,
                                             std::span<const SaleRecord> records);
    // A chunk already written by sale_chunk::write.
    QCoro::Task<qint64> postWholesaleChunk(QByteArray body);
    QCoro::Task<Json> finalizeImport(qint64 importId);
    // Takes back an unfinished import (its starter's, or any as an administrator).
    QCoro::Task<void> discardImport(qint64 importId);
    // The unfinished imports the signed-in user may take back.
    QCoro::Task<std::vector<imports::UnfinishedImport>> fetchUnfinishedImports();
    QCoro::Task<UploadWholesaleResult> uploadWholesaleBatched(QString fileSha256, QString filename,
                                                              chunked_upload::Progress onProgress,
                                                              std::vector<SaleRecord> records,
        Json shortDocuments = Json::array(), qint64 leftOut = 0);

    // 600 ms × k before retry k; tests replace it.
    void setRetryPause(chunked_upload::RetryPause pause) { m_retryPause = std::move(pause); }

    // The body of a rule save, as sent.
    static Json _ruleBody(std::optional<qint64> id, bool active, const QString &fieldName, const QString &matchType,
                          const QString &pattern, const QString &reason, qint64 priority);

private:
    ApiClient &m_api;
    chunked_upload::RetryPause m_retryPause = chunked_upload::linearPause(std::chrono::milliseconds(600));
};
