#pragma once
// What the wholesale analysis keeps in its cache under one key: the answers
// of a full load and the server's fingerprint when they were fetched.
#include "core/sales/sale_models.h"
#include "features/wholesale/models/wholesale_models.h"
#include "utils/json_utils.h"

#include <QString>
#include <optional>
#include <vector>

struct WholesaleCacheEntry
{
    QString key;
    QString savedAtUtc;
    std::optional<QString> serverFingerprint;

    // Read member by member in this order. A member of another kind (null
    // included) stops the reading there: it and every member after it stay
    // unset, and an unset member keeps what is shown. A missing list reads
    // as empty; missing stats or documents stay unset; once the reading gets
    // past the documents, the overview and the share start from empty.
    std::optional<SalesStats> stats;
    std::optional<std::vector<DailyPoint>> daily;
    std::optional<std::vector<TopProduct>> top;
    std::optional<std::vector<SalesImport>> imports;
    std::optional<std::vector<WholesaleCustomerStat>> customers;
    std::optional<std::vector<WholesaleCustomerStat>> topCustomersByDocs;
    std::optional<std::vector<WholesaleCustomerStat>> topCustomersByValue;
    std::optional<std::vector<WholesaleCustomerStat>> riskyCustomers;
    std::optional<PagedWholesaleDocs> docs; // "pagedDocs", else the older "paged"
    std::optional<WholesaleCustomerOverview> customerOverview;
    std::optional<WholesaleShareStats> wholesaleShare;

    static WholesaleCacheEntry fromJson(const Json &j);
    // Writes the members that are set ("pagedDocs" for the documents).
    Json toJson() const;
};
