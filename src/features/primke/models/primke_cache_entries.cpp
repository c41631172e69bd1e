/*
 * Reads and writes the two cache entries of the goods-receipt screen, the summary and one page of
 * documents. The records inside are read by the same fromJson methods as the server's answers,
 * through primke::objectList, so a list of the wrong shape throws here too. Both entries share the
 * fingerprint helpers, which keep "no fingerprint" as null in the JSON.
 */
#include "features/primke/models/primke_cache_entries.h"

#include "core/files/sales_cache_manager.h"

using namespace tesmor::json;

namespace {

Json fingerprintJson(const std::optional<QString> &fp) { return fp ? Json(s(*fp)) : Json(); }

} // namespace

std::optional<QString> primke::cachedFingerprint(const Json &entry) { return textOpt(at(entry, "serverFingerprint")); }

PrimkeSummaryCacheEntry PrimkeSummaryCacheEntry::fromJson(const Json &j)
{
    PrimkeSummaryCacheEntry e;
    // The older key is used only when "allSuppliers" is missing or null; an empty list there
    // counts as present and wins. A bad shape under either key is reported as "allSuppliers".
    const Json &suppliers = !at(j, "allSuppliers").is_null() ? at(j, "allSuppliers") : at(j, "suppliers");
    e.imports = primke::objectList<PrimkeImport>(at(j, "imports"), "imports", &PrimkeImport::fromJson);
    e.allSuppliers = primke::objectList<PrimkeSupplier>(suppliers, "allSuppliers", &PrimkeSupplier::fromJson);
    const Json &stats = at(j, "stats");
    // Null means the entry was saved without totals and leaves them unset, while a number or a
    // list in this place throws instead of passing for absent totals.
    if (!stats.is_null() && !stats.is_object())
        primke::badShape("stats");
    if (stats.is_object())
        e.stats = PrimkeStats::fromJson(stats);
    e.supplierSummary =
        primke::objectList<SupplierSummary>(at(j, "supplierSummary"), "supplierSummary", &SupplierSummary::fromJson);
    e.savedAtUtc = text(at(j, "savedAtUtc"));
    e.serverFingerprint = primke::cachedFingerprint(j);
    return e;
}

Json PrimkeSummaryCacheEntry::toJson() const
{
    Json entry = Json::object();
    entry["savedAtUtc"] = s(savedAtUtc);
    entry["serverFingerprint"] = fingerprintJson(serverFingerprint);
    entry["imports"] = SalesCacheManager::listJson(imports);
    entry["allSuppliers"] = SalesCacheManager::listJson(allSuppliers);
    entry["stats"] = stats ? stats->toJson() : Json();
    entry["supplierSummary"] = SalesCacheManager::listJson(supplierSummary);
    return entry;
}

PrimkeDocsCacheEntry PrimkeDocsCacheEntry::fromJson(const Json &j)
{
    PrimkeDocsCacheEntry e;
    e.items = primke::objectList<PrimkaDocRow>(at(j, "items"), "items", &PrimkaDocRow::fromJson);
    e.total = primke::asInt(at(j, "total"));
    e.page = primke::asInt(at(j, "page"));
    e.pageSize = primke::asInt(at(j, "pageSize"));
    e.q = text(at(j, "q"));
    e.savedAtUtc = text(at(j, "savedAtUtc"));
    e.serverFingerprint = primke::cachedFingerprint(j);
    return e;
}

Json PrimkeDocsCacheEntry::toJson() const
{
    Json entry = Json::object();
    entry["savedAtUtc"] = s(savedAtUtc);
    entry["serverFingerprint"] = fingerprintJson(serverFingerprint);
    entry["q"] = s(q);
    entry["page"] = page;
    entry["pageSize"] = pageSize;
    entry["total"] = total;
    entry["items"] = SalesCacheManager::listJson(items);
    return entry;
}
