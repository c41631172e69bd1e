#pragma once
#include "core/api/api_client.h"
#include "core/stock/stock_models.h"
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The optional filters of the stock list, sent only when set.
struct StockListFilters
{
    std::optional<QString> priority;
    std::optional<QString> classAbc;
    std::optional<qint64> supplierId;
    std::optional<QString> supplierQ;
    bool onlySuggested = false;
    bool onlyManageStock = false;
    bool onlyLowStock = false;
    bool onlyOutOfStock = false;
    bool onlyReorder = false;
    bool onlyUrgent = false;
    bool onlyAutoEnabled = false;
    std::optional<double> maxCoverDays;
};

// The client of the stock and purchase-order endpoints. Every operation sends
// one request; an answer whose "ok" is not the boolean true raises
// StockApiException with the server's text; transport and HTTP failures pass
// through as ApiException. Holds no state, so calls may overlap.
class StockApi
{
public:
    explicit StockApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    QCoro::Task<StockPage> fetchStockList(int page, int pageSize, QString q, QString sortBy, QString sortDir,
                                          StockListFilters filters = {});
    QCoro::Task<StockKpis> fetchKpis();
    QCoro::Task<RollupStatus> fetchRollupStatus(bool live);
    // The payload itself; the caller reads its "queued".
    QCoro::Task<Json> forceSync();

    QCoro::Task<QStringList> fetchOrderRecipients();
    QCoro::Task<void> addOrderRecipient(QString email);
    QCoro::Task<void> removeOrderRecipient(QString email);

    // The new order's id.
    QCoro::Task<int> sendOrder(qint64 userId, QList<OrderDraftLine> lines);
    QCoro::Task<void> sendOrderEmail(qint64 orderId, QStringList recipients);
    QCoro::Task<void> sendOrderEmailWithAttachment(QString filePath, QString fileName, qint64 orderId,
                                                   QStringList recipients);

    QCoro::Task<OrderAdminList> fetchOrderAdminList();
    QCoro::Task<OrderAdminDetail> fetchOrderAdminDetail(qint64 orderId);
    // Purchase orders submitted since `since` (an ISO local date-time text;
    // all submitted orders when absent or blank).
    QCoro::Task<int> fetchOrderAdminCount(std::optional<QString> since = std::nullopt);
    // `lines` are sent only when given.
    QCoro::Task<void> updateOrderAdmin(qint64 orderId, qint64 userId, std::optional<QList<OrderLineQuantity>> lines,
                                       QString note,
                                       std::optional<QString> status);
    QCoro::Task<void> deleteOrderAdmin(qint64 userId, qint64 orderId);

    QCoro::Task<QStringList> fetchPrimkeSupplierEmails(qint64 supplierId);

    struct SupplierInquiry
    {
        qint64 orderId = 0;
        QStringList recipients;
        std::optional<qint64> supplierId;
        QString supplierName;
        QString subject;
        QString message;
        QStringList replyTo;
        bool includeCompanySignature = true;
        bool includeStandardRequest = true;
        QString standardRequestText;
        bool includeAutoNote = true;
    };
    QCoro::Task<void> sendSupplierInquiryEmail(SupplierInquiry inquiry);

    // ---- The pieces, public for tests.
    static TextPairs stockListQuery(int page, int pageSize, const QString &q, const QString &sortBy,
                                    const QString &sortDir, const StockListFilters &f);
    static Json draftLineToJson(const OrderDraftLine &line);
    static Json inquiryBody(const SupplierInquiry &inquiry);
    // The answer's "data" when it is an object, else the whole answer.
    static const Json &payloadOf(const Json &answer);
    // A number's integer part or a text read as a whole number; else (and
    // outside the int range) 0.
    static int intResult(const Json &v);

private:
    // Raises the server's refusal unless "ok" is the boolean true.
    static void checkEnvelope(const Json &answer);
    QCoro::Task<Json> get(QString path, TextPairs query = {});
    QCoro::Task<Json> post(QString path, Json body);
    QCoro::Task<Json> del(QString path, Json body);

    ApiClient &m_api;
};
