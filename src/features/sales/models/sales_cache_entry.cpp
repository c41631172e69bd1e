/*
 * Turns a cache entry into JSON and back. Both directions rely on the same member names, so a name
 * changed on one side alone means the saved value is no longer found on reading. The lists pass
 * through shared helpers, while the two optional objects are checked for their kind before they
 * are parsed.
 */
#include "features/sales/models/sales_cache_entry.h"

#include "core/files/sales_cache_manager.h"

namespace json = tesmor::json;

namespace {

// T needs a static fromJson for one element; a missing key gives an empty vector.
template <typename T> std::vector<T> listOf(const Json &j, const char *key)
{
    const Json *v = json::find(j, key);
    return v ? json::objectsOf<std::vector<T>>(*v, &T::fromJson) : std::vector<T>{};
}

} // namespace

SalesCacheEntry SalesCacheEntry::fromJson(const Json &j)
{
    SalesCacheEntry e;
    e.key = json::text(json::at(j, "key"));
    e.savedAtUtc = json::text(json::at(j, "savedAtUtc"));
    if (const Json *fp = json::find(j, "serverFingerprint"))
        e.serverFingerprint = json::textOpt(*fp);
    if (const Json *s = json::find(j, "stats"); s && s->is_object())
        e.stats = SalesStats::fromJson(*s);
    e.daily = listOf<DailyPoint>(j, "daily");
    e.top = listOf<TopProduct>(j, "top");
    e.imports = listOf<SalesImport>(j, "imports");
    if (const Json *p = json::find(j, "paged"); p && p->is_object())
        e.paged = PagedSales::fromJson(*p);
    return e;
}

Json SalesCacheEntry::toJson() const
{
    Json out = Json::object();
    out["savedAtUtc"] = json::s(savedAtUtc);
    out["key"] = json::s(key);
    out["serverFingerprint"] = json::textOrNull(serverFingerprint);
    // An unset optional is written as a default Json, which is no object, so fromJson leaves it
    // unset again.
    out["stats"] = stats ? stats->toJson() : Json();
    out["daily"] = SalesCacheManager::listJson(daily);
    out["top"] = SalesCacheManager::listJson(top);
    out["imports"] = SalesCacheManager::listJson(imports);
    out["paged"] = paged ? paged->toJson() : Json();
    return out;
}
