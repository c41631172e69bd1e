#pragma once
// What the retail analysis keeps in its cache under one key: the answers of
// a full load and the server's fingerprint when they were fetched.
#include "core/sales/sale_models.h"
#include "utils/json_utils.h"

#include <QString>
#include <optional>
#include <vector>

struct SalesCacheEntry
{
    QString key;
    QString savedAtUtc;
    std::optional<QString> serverFingerprint;
    // None when the entry holds no object under it: what is shown stays.
    std::optional<SalesStats> stats;
    std::vector<DailyPoint> daily;
    std::vector<TopProduct> top;
    std::vector<SalesImport> imports;
    std::optional<PagedSales> paged;

    // Lenient: a member of another kind reads as absent (lists as empty).
    static SalesCacheEntry fromJson(const Json &j);
    Json toJson() const;
};
