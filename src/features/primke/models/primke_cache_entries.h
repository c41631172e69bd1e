#pragma once
// What the goods-receipt screen keeps in its cache: the summary (imports,
// suppliers, totals, per-supplier summary) and one page of documents, each
// with the server's fingerprint when it was fetched.
#include "features/primke/models/primke_models.h"
#include "utils/json_utils.h"

#include <QString>
#include <optional>
#include <vector>

struct PrimkeSummaryCacheEntry
{
    QString savedAtUtc;
    std::optional<QString> serverFingerprint;
    std::vector<PrimkeImport> imports;
    std::vector<PrimkeSupplier> allSuppliers; // older entries: "suppliers"
    std::optional<PrimkeStats> stats;
    std::vector<SupplierSummary> supplierSummary;

    // Throws when a member is of another kind than its records expect.
    static PrimkeSummaryCacheEntry fromJson(const Json &j);
    Json toJson() const;
};

struct PrimkeDocsCacheEntry
{
    QString savedAtUtc;
    std::optional<QString> serverFingerprint;
    QString q;
    qint64 page = 1;
    qint64 pageSize = 0;
    qint64 total = 0;
    std::vector<PrimkaDocRow> items;

    // Throws when "items" is of another kind than a list of objects.
    static PrimkeDocsCacheEntry fromJson(const Json &j);
    Json toJson() const;
};

namespace primke {
// The fingerprint an entry was saved with: none when missing or null.
std::optional<QString> cachedFingerprint(const Json &entry);
} // namespace primke
