#pragma once
#include "utils/json_utils.h"
#include "utils/packed_optional.h"
#include "utils/shared_text.h"

#include <QString>
#include <optional>
#include <vector>

// Records of the retail analysis (also used unchanged by the wholesale one).
// Each `toJson` writes what its own `fromJson` reads back into an equal record.

// One sold line, as parsed from a file or as returned by the server. Imports
// hold hundreds of thousands of these: texts are shared handles and optional
// numbers are packed (168 bytes instead of 416), read like QString and
// std::optional.
struct SaleRecord
{
    SharedText date; // "yyyy-MM-dd"
    qint64 docNo = 0;
    OptionalText docNoLabel;
    SharedText sku;
    SharedText productName;
    OptionalText customerCode;
    OptionalText customerName;
    OptionalText opis;
    SharedText jmj = defaultUnit();
    double quantity = 0;
    OptionalNumber mpc;
    OptionalNumber revenue;
    OptionalNumber costUnit;
    OptionalNumber costTotal;
    OptionalNumber baseAmount;
    OptionalNumber vatAmount;
    OptionalWhole vatRate;
    OptionalNumber marginAmount;
    OptionalNumber profitAmount;
    OptionalNumber discountPercent;
    OptionalNumber discountAmount;

    // "KOM", one copy shared by every record.
    static const SharedText &defaultUnit();

    static SaleRecord fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const SaleRecord &) const = default;

    // The four lenient readers that the records of this file share.
    static double readD(const Json &v);
    static qint64 readI(const Json &v);
    static std::optional<double> readDn(const Json &v);
    static std::optional<qint64> readIn(const Json &v);
};

struct SalesStats
{
    double totalQuantity = 0;
    qint64 uniqueProducts = 0;
    qint64 transactionCount = 0;
    qint64 dayCount = 0;
    std::optional<QString> dateFrom;
    std::optional<QString> dateTo;
    double totalRevenue = 0;
    double totalBase = 0;
    double totalVat = 0;
    double totalCost = 0;
    double totalMargin = 0;
    double totalProfit = 0;
    double totalDiscountAmount = 0;

    static SalesStats fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const SalesStats &) const = default;
};

// Documents an import took over from an earlier import (a document is
// stored once, from the file that brought it last): they go when it is
// deleted, so its deletion's question names them.
struct ImportTakenFrom
{
    QString docName;       // the earlier import's file
    QString uploadedAtUtc; // and when it was imported
    qint64 documents = 0;

    static ImportTakenFrom fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const ImportTakenFrom &) const = default;
};

struct SalesImport
{
    qint64 id = 0;
    QString docName;
    std::optional<QString> docSha256;
    QString uploadedAtUtc;
    std::optional<QString> periodFrom;
    std::optional<QString> periodTo;
    qint64 workingDays = 0;
    qint64 lineCount = 0;
    qint64 uniqueSkus = 0;
    double totalQty = 0;
    qint64 docCount = 0;
    std::optional<QString> note;
    std::vector<ImportTakenFrom> replacedFrom;

    // What its deletion takes of other imports' documents, as the question
    // before it says it; empty when nothing.
    QString deletionNote() const;
    // The lines of its file that were not stored: those the reader left
    // out and those the server skipped.
    qint64 skippedLines = 0;

    static SalesImport fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const SalesImport &) const = default;
};

struct SalesMeta
{
    qint64 maxImportId = 0;
    QString maxImportUploadedAtUtc;
    QString maxLineUploadedAtUtc;
    qint64 totalLines = 0;
    QString fingerprint;

    static SalesMeta fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const SalesMeta &) const = default;
};

struct TopProduct
{
    QString sku;
    QString name;
    double value = 0;
    QString jmj = QStringLiteral("KOM");
    double qty = 0;
    QString metric = QStringLiteral("quantity");

    static TopProduct fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const TopProduct &) const = default;
};

struct DailyPoint
{
    QString date;
    double quantity = 0;
    qint64 count = 0;
    std::optional<double> revenue;
    std::optional<double> profit;
    std::optional<double> margin;
    std::optional<double> vat;
    std::optional<double> base;
    std::optional<double> cost;

    static DailyPoint fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const DailyPoint &) const = default;
};

struct PagedSales
{
    std::vector<SaleRecord> items;
    qint64 page = 1;
    qint64 pageSize = 10;
    qint64 total = 0;
    QString sortBy = QStringLiteral("date");
    QString sortDir = QStringLiteral("desc");

    static PagedSales fromJson(const Json &j);
    // A list answer of the retail or wholesale API; what it leaves out keeps
    // the request's page, size and sort.
    static PagedSales fromAnswer(const Json &answer, qint64 page, qint64 pageSize, const QString &sortBy,
                                 const QString &sortDir);
    Json toJson() const;
    bool operator==(const PagedSales &) const = default;
};

// Totals of one article over a period (read only). Its texts are read in
// Croatian notation: "1.234,50" is 1234.5.
struct ProductStats
{
    QString sku;
    std::optional<QString> jmj;
    double totalQty = 0;
    double revenue = 0;
    // Cost and profit count only the lines that carry a cost; the revenue of
    // those same lines beside them (`revenue` when the answer has none).
    double costedRevenue = 0;
    double cost = 0;
    double profit = 0;
    qint64 lines = 0;
    qint64 linesWithoutCost = 0;
    std::optional<double> avgMpc;
    std::optional<double> avgCostUnit;

    static ProductStats fromJson(const Json &j);
    bool operator==(const ProductStats &) const = default;
};

// One day of one article (read only).
struct ProductDailyPoint
{
    QString date;
    double qty = 0;
    double revenue = 0;
    double cost = 0;
    double profit = 0;
    std::optional<double> costUnit;
    std::optional<double> mpcUnit;

    static ProductDailyPoint fromJson(const Json &j);
    bool operator==(const ProductDailyPoint &) const = default;
};
