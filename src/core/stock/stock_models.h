#pragma once
// The records of the stock list, the stock KPIs, the re-computation job, the
// local order draft and submitted orders. Each is read from one answer's
// payload by its factory; a field that must be text, a list or an object and
// holds another JSON type fails the whole factory (StockApiException).
#include "utils/json_utils.h"

#include <QList>
#include <QString>
#include <optional>

struct StockRow
{
    QString sku;
    QString naziv;
    std::optional<QString> jmj;
    std::optional<qint64> supplierId;
    std::optional<QString> supplierName;
    std::optional<double> wcStock; // may be negative
    std::optional<double> wcLowStockAmount;
    double soldQty30d = 0;
    double soldQty30dPrev = 0;
    double soldQty365d = 0;
    double soldQty30dLy = 0;
    double revenue30d = 0;
    double revenue365d = 0;
    std::optional<double> lastNabavna;
    std::optional<double> lastMpc;
    std::optional<QString> lastPrimkaDate;
    std::optional<QString> lastSaleDate;
    std::optional<QString> classAbc;
    std::optional<QString> priority;
    std::optional<qint64> targetStock;
    std::optional<qint64> suggestedQty;
    double avgDailySales = 0;
    double daysOfCover = 0;
    qint64 reorderDays = 0;
    qint64 targetCoverDays = 0;
    bool reorderFlag = false;
    bool urgentFlag = false;

    bool operator==(const StockRow &) const = default;
    static StockRow fromJson(const Json &j);
};

struct StockPage
{
    qint64 pageSize = 25;
    qint64 total = 0;
    QList<StockRow> items;

    static StockPage fromJson(const Json &j);
};

struct KpiSupplier
{
    qint64 supplierId = 0;
    QString supplierName = QStringLiteral("Nepoznato");
    qint64 lines = 0;

    static KpiSupplier fromJson(const Json &j);
};

struct StockKpis
{
    qint64 totalItems = 0;
    qint64 outOfStockCount = 0;
    qint64 lowStockCount = 0;
    qint64 suggestedLines = 0;
    qint64 suggestedTotalQty = 0;
    // Exactly "A".."E", in that order.
    QList<std::pair<QString, qint64>> needByClass{{QStringLiteral("A"), 0}, {QStringLiteral("B"), 0},
                                                  {QStringLiteral("C"), 0}, {QStringLiteral("D"), 0},
                                                  {QStringLiteral("E"), 0}};
    qint64 needTotalLines = 0;
    // The suggested quantities of the articles to order (the lines counted
    // in needTotalLines), whose cost needTotalValue estimates.
    qint64 needTotalQty = 0;
    double needTotalValue = 0;
    // The articles marked urgent ("HITNO"), over the whole stock.
    qint64 urgentLines = 0;
    QList<KpiSupplier> topSuppliers;

    qint64 needOf(const QString &cls) const;
    static StockKpis fromJson(const Json &j);
};

struct RollupStatus
{
    bool running = false;
    qint64 lastBatchOk = 0;
    qint64 lastBatchFail = 0;
    qint64 remainingDirty = 0;
    std::optional<QString> lastError;

    static RollupStatus fromJson(const Json &j);
};

struct OrderDraftLine
{
    QString sku;
    QString naziv;
    std::optional<QString> jmj;
    std::optional<qint64> supplierId;
    QString supplierName; // empty when the line has no supplier
    std::optional<double> unitCost;
    qint64 qty = 0;
    std::optional<double> currentStock;
    double sold30d = 0;
    double sold365d = 0;
    std::optional<QString> lastPrimkaDate;
    std::optional<QString> lastSaleDate;

    static OrderDraftLine fromJson(const Json &j);
    // All twelve keys; none as null, reals stay reals.
    Json toJson() const;
    OrderDraftLine copyWith(qint64 newQty) const;
    bool operator==(const OrderDraftLine &) const = default;
};

struct OrderAdminListItem
{
    qint64 id = 0;
    QString status;
    std::optional<QString> note;
    qint64 totalLines = 0;
    qint64 totalQty = 0;
    double totalValue = 0;
    std::optional<QString> createdAt;
    std::optional<QString> submittedAt;
    std::optional<QString> createdByName;
    std::optional<QString> createdByUsername;
    std::optional<QString> lastModifiedByName;
    std::optional<QString> lastModifiedByUsername;
    std::optional<QString> lastModifiedAt;

    static OrderAdminListItem fromJson(const Json &j);
};

// One line's quantity as an order's lines are saved: the line's id and
// its new quantity, sent as {"id", "qty"}.
struct OrderLineQuantity
{
    qint64 id = 0;
    qint64 qty = 0;

    Json toJson() const;
    bool operator==(const OrderLineQuantity &) const = default;
};

struct OrderAdminLine
{
    qint64 id = 0;
    std::optional<QString> sku;
    std::optional<QString> naziv;
    std::optional<QString> jmj;
    qint64 qty = 0;
    std::optional<qint64> supplierId;
    std::optional<QString> supplierName;
    std::optional<double> unitCost;
    std::optional<double> lineValue;
    double sold30d = 0;
    double sold365d = 0;
    std::optional<QString> lastPrimkaDate;
    std::optional<QString> lastSaleDate;

    static OrderAdminLine fromJson(const Json &j);
};

struct OrderAdminDetail
{
    OrderAdminListItem order;
    QList<OrderAdminLine> lines;

    static OrderAdminDetail fromApi(const Json &payload);
};

struct OrderAdminList
{
    QList<OrderAdminListItem> items;

    static OrderAdminList fromApi(const Json &payload);
};
