/*
 * Writes a wholesale cache entry as JSON and reads it back. fromJson takes the members in a fixed
 * order through objectMember and listMember; one of the wrong kind ends the reading there, and
 * what was read before it is kept. toJson leaves out statistics and lists that are not set, so a
 * missing member is a normal case for the reader.
 */
#include "features/wholesale/models/wholesale_cache_entry.h"

#include "core/files/sales_cache_manager.h"

namespace json = tesmor::json;

namespace {

// Only serves to leave the try block in fromJson. An exception of another type is not caught there
// and goes on to the caller.
struct WrongKind
{};

// The member when it is an object; none when missing; stops the reading
// when it is of another kind.
const Json *objectMember(const Json &j, const char *key)
{
    const Json *v = json::find(j, key);
    if (v && !v->is_object())
        throw WrongKind{};
    return v;
}

// A missing list comes back empty, not unset, so toJson will write that member when the entry is
// saved again.
template <typename T> std::vector<T> listMember(const Json &j, const char *key)
{
    const Json *v = json::find(j, key);
    if (v && !v->is_array())
        throw WrongKind{};
    return v ? json::objectsOf<std::vector<T>>(*v, &T::fromJson) : std::vector<T>{};
}

} // namespace

WholesaleCacheEntry WholesaleCacheEntry::fromJson(const Json &j)
{
    WholesaleCacheEntry e;
    // These three are read before the try block, so a list of the wrong kind further on does not
    // cost the entry its key.
    e.key = json::text(json::at(j, "key"));
    e.savedAtUtc = json::text(json::at(j, "savedAtUtc"));
    e.serverFingerprint = json::textOpt(json::at(j, "serverFingerprint"));
    try {
        if (const Json *s = objectMember(j, "stats"))
            e.stats = SalesStats::fromJson(*s);
        // The order matters: if "top" is a string, stats and daily are kept, while top and the
        // members after it stay as they were constructed.
        e.daily = listMember<DailyPoint>(j, "daily");
        e.top = listMember<TopProduct>(j, "top");
        e.imports = listMember<SalesImport>(j, "imports");
        e.customers = listMember<WholesaleCustomerStat>(j, "customers");
        e.topCustomersByDocs = listMember<WholesaleCustomerStat>(j, "topCustomersByDocs");
        e.topCustomersByValue = listMember<WholesaleCustomerStat>(j, "topCustomersByValue");
        e.riskyCustomers = listMember<WholesaleCustomerStat>(j, "riskyCustomers");
        // "pagedDocs" wins when both names are present, and if it is no object, "paged" is not
        // tried instead. toJson writes only "pagedDocs".
        const Json *docs = json::find(j, "pagedDocs") ? objectMember(j, "pagedDocs") : objectMember(j, "paged");
        if (docs)
            e.docs = PagedWholesaleDocs::fromJson(*docs);
        // Both defaults are set before either member is read, so a bad "customerOverview" still
        // leaves two empty values. A bad member further up leaves both unset.
        e.customerOverview = WholesaleCustomerOverview::empty();
        e.wholesaleShare = WholesaleShareStats::empty();
        if (const Json *o = objectMember(j, "customerOverview"))
            e.customerOverview = WholesaleCustomerOverview::fromJson(*o);
        if (const Json *s = objectMember(j, "wholesaleShare"))
            e.wholesaleShare = WholesaleShareStats::fromJson(*s);
    } catch (const WrongKind &) {
        // What came before the bad member stays read.
    }
    return e;
}

Json WholesaleCacheEntry::toJson() const
{
    Json out = Json::object();
    out["savedAtUtc"] = json::s(savedAtUtc);
    out["key"] = json::s(key);
    // Written even without a value, as null, unlike the optional parts below.
    out["serverFingerprint"] = json::textOrNull(serverFingerprint);
    if (stats)
        out["stats"] = stats->toJson();
    // Only an unset list is left out; an empty one is still written.
    auto list = [&out](const char *key, const auto &items) {
        if (items)
            out[key] = SalesCacheManager::listJson(*items);
    };
    list("daily", daily);
    list("top", top);
    list("customers", customers);
    list("topCustomersByDocs", topCustomersByDocs);
    list("topCustomersByValue", topCustomersByValue);
    list("riskyCustomers", riskyCustomers);
    if (customerOverview)
        out["customerOverview"] = customerOverview->toJson();
    if (wholesaleShare)
        out["wholesaleShare"] = wholesaleShare->toJson();
    list("imports", imports);
    if (docs)
        out["pagedDocs"] = docs->toJson();
    return out;
}
