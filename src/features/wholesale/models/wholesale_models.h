/*
 * Plain value records for wholesale documents, customers, totals, shares, exclusion rules and
 * upload results. A static fromJson builds a record from a server answer or a stored entry, and
 * toJson exists on those that are written again. Members start from usable defaults, so a record
 * made without JSON is complete too. An optional member marks a value whose absence means
 * something other than zero or an empty text.
 */
#pragma once
#include "utils/json_utils.h"

#include <QString>
#include <optional>
#include <vector>

// Records of the wholesale analysis. Each field is read under exactly one
// key: whole numbers only when written as one (12.0 gives the default),
// decimals with "." only, texts as written ("" when missing).

struct WholesaleDoc
{
    QString date;
    qint64 docNo = 0;
    QString docNoLabel;
    QString customerCode;
    QString customerName;
    qint64 lineCount = 0;
    double totalQty = 0;
    double totalNet = 0;
    double totalProfit = 0;

    static WholesaleDoc fromJson(const Json &j);
    Json toJson() const;
    // Compares member by member, the decimals exactly and without tolerance. A record holding a
    // NaN is therefore unequal even to its own copy.
    bool operator==(const WholesaleDoc &) const = default;
};

struct PagedWholesaleDocs
{
    std::vector<WholesaleDoc> items;
    // Pages count from 1. Together with the defaults below, a fresh record stands for the first
    // page of ten, sorted by date in descending order.
    qint64 page = 1;
    qint64 pageSize = 10;
    // The screen prints this number beside the list's heading, not the size of items, which holds
    // the rows of one page.
    qint64 total = 0;
    QString sortBy = QStringLiteral("date");
    QString sortDir = QStringLiteral("desc");

    static PagedWholesaleDocs fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const PagedWholesaleDocs &) const = default;
};

struct WholesaleCustomerStat
{
    QString customerCode;
    QString customerName;
    qint64 docsCount = 0;
    double totalQty = 0;
    double totalNet = 0;
    double totalProfit = 0;
    double avgDocNet = 0;
    double medianDocNet = 0;
    double marginPct = 0;
    double riskScore = 0;
    QString riskReason;

    static WholesaleCustomerStat fromJson(const Json &j);
    // Under the same eleven keys (the analysis cache stores it so).
    Json toJson() const;
    bool operator==(const WholesaleCustomerStat &) const = default;
};

struct WholesaleCustomerOverview
{
    qint64 docsCount = 0;
    qint64 customersCount = 0;
    double totalQty = 0;
    double totalNet = 0;
    double totalProfit = 0;
    double avgDocNet = 0;
    double medianDocNet = 0;

    // Returns a shared constant; copy it to get a record that can be changed.
    static const WholesaleCustomerOverview &empty();
    static WholesaleCustomerOverview fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const WholesaleCustomerOverview &) const = default;
};

struct WholesaleShareStats
{
    // Quantity, net and profit each have the same four figures. Totals and percentages are taken
    // as sent and not computed from the others here. A new member must also join the field list in
    // the .cpp file, which drives both reading and writing.
    double qtyWholesale = 0, qtyRetail = 0, qtyTotal = 0, qtyWholesaleSharePct = 0;
    double netWholesale = 0, netRetail = 0, netTotal = 0, netWholesaleSharePct = 0;
    double profitWholesale = 0, profitRetail = 0, profitTotal = 0, profitWholesaleSharePct = 0;

    static const WholesaleShareStats &empty();
    static WholesaleShareStats fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const WholesaleShareStats &) const = default;
};

struct WholesaleCustomersPayload
{
    std::vector<WholesaleCustomerStat> customers;
    std::vector<WholesaleCustomerStat> topCustomersByDocs;
    std::vector<WholesaleCustomerStat> topCustomersByValue;
    std::vector<WholesaleCustomerStat> riskyCustomers;
    WholesaleCustomerOverview overview;
    WholesaleShareStats share;

    static WholesaleCustomersPayload fromJson(const Json &j);
};

// The member order matters in this record and the next two, because their fromJson fills them by
// position.
struct WholesaleCustomerMonthlyPoint
{
    QString month; // "yyyy-MM"
    qint64 docsCount = 0;
    double totalNet = 0;
    double totalProfit = 0;
    static WholesaleCustomerMonthlyPoint fromJson(const Json &j);
    bool operator==(const WholesaleCustomerMonthlyPoint &) const = default;
};

struct WholesaleCustomerProduct
{
    QString sku;
    QString productName;
    double totalQty = 0;
    double totalNet = 0;
    static WholesaleCustomerProduct fromJson(const Json &j);
    bool operator==(const WholesaleCustomerProduct &) const = default;
};

struct WholesaleCustomerRecentDoc
{
    QString date;
    QString docNoLabel;
    qint64 lineCount = 0;
    double totalNet = 0;
    static WholesaleCustomerRecentDoc fromJson(const Json &j);
    bool operator==(const WholesaleCustomerRecentDoc &) const = default;
};

struct WholesaleCustomerDetails
{
    // Unset when the answer carried no summary object.
    std::optional<WholesaleCustomerStat> summary;
    std::vector<WholesaleCustomerMonthlyPoint> monthly;
    std::vector<WholesaleCustomerProduct> topProducts;
    std::vector<WholesaleCustomerRecentDoc> recentDocs;

    static WholesaleCustomerDetails fromJson(const Json &j);
};

struct WholesaleDocLine
{
    QString sku;
    QString productName;
    // The same unit that fromJson puts in place of a blank one.
    QString jmj = QStringLiteral("KOM");
    double quantity = 0;
    // Unset when the answer has null here, which is not the same as an amount of 0.
    std::optional<double> netAmount;

    static WholesaleDocLine fromJson(const Json &j);
    bool operator==(const WholesaleDocLine &) const = default;
};

struct WholesaleDocDetails
{
    std::optional<Json> summary; // the answer's "summary" object as it came
    std::vector<WholesaleDocLine> lines;

    static WholesaleDocDetails fromJson(const Json &j);
};

struct WholesaleExclusionRule
{
    qint64 id = 0;
    bool active = false;
    QString fieldName;
    QString matchType;
    QString pattern;
    QString reason;
    // Also the value fromJson falls back to when the key is missing.
    qint64 priority = 100;
    QString createdAt;
    QString updatedAt;

    static WholesaleExclusionRule fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const WholesaleExclusionRule &) const = default;
};

// Has no fromJson of its own, so the code that makes it fills it. An unset period or line count
// means that none was given, as opposed to an empty text or zero.
struct UploadWholesaleResult
{
    qint64 inserted = 0;
    std::optional<QString> periodFrom;
    std::optional<QString> periodTo;
    std::optional<qint64> lineCount;
    qint64 replacedDocuments = 0; // documents of earlier imports replaced
};
