#pragma once
#include "core/imports/chunked_upload.h"
#include "core/imports/import_pipeline.h"
#include "core/sales/daily_sales_schedule.h"
#include "core/sales/sale_models.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <span>
#include <vector>

class ApiClient;

// The retail-sales server API: the only place that names its endpoints.
// Answers are read leniently (missing shapes give empty data); the calls of
// the import protocol also fail on an answer whose "ok" is false, 0 or "0",
// so a refused upload never ends as a success.
class SalesApi
{
public:
    explicit SalesApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    QCoro::Task<SalesStats> fetchStats(QString from, QString to);
    QCoro::Task<std::vector<DailyPoint>> fetchDaily(QString from, QString to);
    QCoro::Task<std::vector<TopProduct>> fetchTop(QString from, QString to,
                                                  QString metric = QStringLiteral("quantity"));
    QCoro::Task<PagedSales> fetchList(QString from, QString to, QString q, qint64 page, qint64 pageSize,
                                      QString sortBy, QString sortDir, bool exportAll = false);
    QCoro::Task<std::vector<SalesImport>> fetchImports();
    QCoro::Task<SalesMeta> fetchMeta();

    QCoro::Task<ProductStats> fetchProductStats(QString sku, QString from, QString to);
    QCoro::Task<std::vector<ProductDailyPoint>> fetchProductDaily(QString sku, QString from, QString to);
    QCoro::Task<PagedSales> fetchProductLines(QString sku, QString from, QString to, qint64 page, QString sortBy,
                                              QString sortDir);

    QCoro::Task<void> deleteImport(qint64 importId);

    // The import protocol's steps, and the whole upload on them.
    // `shortDocuments`: what sale_chunk::shortDocuments names, when any;
    // `leftOut`: the lines of the file its reader left out (the import
    // keeps their count).
    QCoro::Task<qint64> startImport(QString fileSha256, QString filename, Json shortDocuments = Json::array(),
                                    qint64 leftOut = 0);
    // `records` must stay alive until the task ends; they are encoded here.
    // `offset`: the place of the first record among the file's records.
    QCoro::Task<qint64> uploadSalesChunk(QString filename, qint64 importId, qint64 offset,
                                         std::span<const SaleRecord> records);
    // A chunk already written by sale_chunk::write.
    QCoro::Task<qint64> postSalesChunk(QByteArray body);
    QCoro::Task<Json> finalizeImport(qint64 importId);
    // Takes back an unfinished import (its starter's, or any as an administrator).
    QCoro::Task<void> discardImport(qint64 importId);
    // The unfinished imports the signed-in user may take back.
    QCoro::Task<std::vector<imports::UnfinishedImport>> fetchUnfinishedImports();
    QCoro::Task<UploadSalesResult> uploadSalesBatched(QString fileSha256, QString filename,
                                                      chunked_upload::Progress onProgress,
                                                      std::vector<SaleRecord> records,
        Json shortDocuments = Json::array(), qint64 leftOut = 0);

    QCoro::Task<DailySalesSchedule> fetchDailySalesSchedule();
    QCoro::Task<DailySalesSchedule> updateDailySalesSchedule(DailySalesSchedule schedule);

    // 600 ms × k before retry k; tests replace it.
    void setRetryPause(chunked_upload::RetryPause pause) { m_retryPause = std::move(pause); }

private:
    ApiClient &m_api;
    chunked_upload::RetryPause m_retryPause = chunked_upload::linearPause(std::chrono::milliseconds(600));
};
