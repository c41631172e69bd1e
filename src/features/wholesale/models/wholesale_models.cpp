/*
 * Turns the JSON answers of the wholesale server into typed records, and turns back into JSON the
 * records that also have to be written. Single values are read through the small helpers at the
 * top, so a change of a reading rule there reaches the records that use them. Larger records are
 * put together from smaller ones: the customers payload and both details records call the fromJson
 * of their parts. Where a record has both directions spelled out here, they use the same keys, and
 * a key changed on one side must be changed on the other.
 */
#include "features/wholesale/models/wholesale_models.h"
#include "utils/text_utils.h"

namespace json = tesmor::json;

namespace {

// The members by key, read by the rules of these records.
qint64 whole(const Json &j, const char *key, qint64 fallback = 0) { return json::toIntFromText(json::at(j, key), fallback); }
// The fallback is 0.0, so a record cannot tell a missing decimal from a real zero. A field that
// needs the difference has to be read another way, as netAmount of a document line is.
double decimal(const Json &j, const char *key) { return json::toDouble(json::at(j, key), 0.0); }
QString text(const Json &j, const char *key) { return json::text(json::at(j, key)); }

// T stands only in the return type, so the caller has to name it, as in
// listOf<WholesaleDocLine>(j, "items"). Any T works that has a static fromJson taking one Json.
template <typename T> std::vector<T> listOf(const Json &j, const char *key)
{
    return json::objectsOf<std::vector<T>>(json::at(j, key), &T::fromJson);
}

} // namespace

WholesaleDoc WholesaleDoc::fromJson(const Json &j)
{
    WholesaleDoc d;
    d.date = text(j, "date");
    d.docNo = whole(j, "docNo");
    d.docNoLabel = text(j, "docNoLabel");
    d.customerCode = text(j, "customerCode");
    d.customerName = text(j, "customerName");
    d.lineCount = whole(j, "lineCount");
    d.totalQty = decimal(j, "totalQty");
    d.totalNet = decimal(j, "totalNet");
    d.totalProfit = decimal(j, "totalProfit");
    return d;
}

Json WholesaleDoc::toJson() const
{
    Json j = Json::object();
    j["date"] = json::s(date);
    j["docNo"] = docNo;
    j["docNoLabel"] = json::s(docNoLabel);
    j["customerCode"] = json::s(customerCode);
    j["customerName"] = json::s(customerName);
    j["lineCount"] = lineCount;
    // JSON has no way to write NaN or infinity, so the decimals pass through finiteOr. The whole
    // numbers need no such step.
    j["totalQty"] = json::finiteOr(totalQty);
    j["totalNet"] = json::finiteOr(totalNet);
    j["totalProfit"] = json::finiteOr(totalProfit);
    return j;
}

// Paging and sorting members are handled by the shared page helpers, so their keys are decided
// there and not in this file.
PagedWholesaleDocs PagedWholesaleDocs::fromJson(const Json &j) { return json::pageFromJson<PagedWholesaleDocs>(j); }

Json PagedWholesaleDocs::toJson() const { return json::pageToJson(*this); }

WholesaleCustomerStat WholesaleCustomerStat::fromJson(const Json &j)
{
    WholesaleCustomerStat s;
    s.customerCode = text(j, "customerCode");
    s.customerName = text(j, "customerName");
    s.docsCount = whole(j, "docsCount");
    s.totalQty = decimal(j, "totalQty");
    s.totalNet = decimal(j, "totalNet");
    s.totalProfit = decimal(j, "totalProfit");
    s.avgDocNet = decimal(j, "avgDocNet");
    s.medianDocNet = decimal(j, "medianDocNet");
    s.marginPct = decimal(j, "marginPct");
    s.riskScore = decimal(j, "riskScore");
    s.riskReason = text(j, "riskReason");
    return s;
}

Json WholesaleCustomerStat::toJson() const
{
    Json j = Json::object();
    j["customerCode"] = json::s(customerCode);
    j["customerName"] = json::s(customerName);
    j["docsCount"] = docsCount;
    j["totalQty"] = json::finiteOr(totalQty);
    j["totalNet"] = json::finiteOr(totalNet);
    j["totalProfit"] = json::finiteOr(totalProfit);
    j["avgDocNet"] = json::finiteOr(avgDocNet);
    j["medianDocNet"] = json::finiteOr(medianDocNet);
    j["marginPct"] = json::finiteOr(marginPct);
    j["riskScore"] = json::finiteOr(riskScore);
    j["riskReason"] = json::s(riskReason);
    return j;
}

// One shared instance, made at the first call and kept until the program ends, so the reference
// may be held. Its values are the zeros of the member initialisers.
const WholesaleCustomerOverview &WholesaleCustomerOverview::empty()
{
    static const WholesaleCustomerOverview e;
    return e;
}

WholesaleCustomerOverview WholesaleCustomerOverview::fromJson(const Json &j)
{
    WholesaleCustomerOverview o;
    o.docsCount = whole(j, "docsCount");
    o.customersCount = whole(j, "customersCount");
    o.totalQty = decimal(j, "totalQty");
    o.totalNet = decimal(j, "totalNet");
    o.totalProfit = decimal(j, "totalProfit");
    o.avgDocNet = decimal(j, "avgDocNet");
    o.medianDocNet = decimal(j, "medianDocNet");
    return o;
}

Json WholesaleCustomerOverview::toJson() const
{
    Json j = Json::object();
    j["docsCount"] = docsCount;
    j["customersCount"] = customersCount;
    j["totalQty"] = json::finiteOr(totalQty);
    j["totalNet"] = json::finiteOr(totalNet);
    j["totalProfit"] = json::finiteOr(totalProfit);
    j["avgDocNet"] = json::finiteOr(avgDocNet);
    j["medianDocNet"] = json::finiteOr(medianDocNet);
    return j;
}

const WholesaleShareStats &WholesaleShareStats::empty()
{
    static const WholesaleShareStats e;
    return e;
}

// The one list of the share fields, expanded once for reading and once for writing. X is defined
// just before each use and undefined after it. A field missing from this list is neither read nor
// written.
#define TESMOR_SHARE_FIELDS(X)                                                                          \
    X(qtyWholesale) X(qtyRetail) X(qtyTotal) X(qtyWholesaleSharePct) X(netWholesale) X(netRetail)       \
        X(netTotal) X(netWholesaleSharePct) X(profitWholesale) X(profitRetail) X(profitTotal)           \
            X(profitWholesaleSharePct)

WholesaleShareStats WholesaleShareStats::fromJson(const Json &j)
{
    WholesaleShareStats s;
// The member's name is also its JSON key: X(qtyRetail) becomes s.qtyRetail = decimal(j,
// "qtyRetail"). Renaming a member therefore changes the key as well.
#define X(f) s.f = decimal(j, #f);
    TESMOR_SHARE_FIELDS(X)
#undef X
    return s;
}

Json WholesaleShareStats::toJson() const
{
    Json j = Json::object();
#define X(f) j[#f] = json::finiteOr(f);
    TESMOR_SHARE_FIELDS(X)
#undef X
    return j;
}

WholesaleCustomersPayload WholesaleCustomersPayload::fromJson(const Json &j)
{
    WholesaleCustomersPayload p;
    // The list keys differ from the member names here: "items" fills customers and "topByDocs"
    // fills topCustomersByDocs.
    p.customers = listOf<WholesaleCustomerStat>(j, "items");
    p.topCustomersByDocs = listOf<WholesaleCustomerStat>(j, "topByDocs");
    p.topCustomersByValue = listOf<WholesaleCustomerStat>(j, "topByValue");
    p.riskyCustomers = listOf<WholesaleCustomerStat>(j, "riskyCustomers");
    // Anything but an object, null included, gives the all-zero overview; the share below follows
    // the same rule.
    const Json &o = json::at(j, "overview");
    p.overview = o.is_object() ? WholesaleCustomerOverview::fromJson(o) : WholesaleCustomerOverview::empty();
    const Json &s = json::at(j, "share");
    p.share = s.is_object() ? WholesaleShareStats::fromJson(s) : WholesaleShareStats::empty();
    return p;
}

WholesaleCustomerMonthlyPoint WholesaleCustomerMonthlyPoint::fromJson(const Json &j)
{
    // Filled by position, so the order must match the struct's declaration. Two swapped doubles
    // would still compile and only show as wrong figures.
    return {text(j, "month"), whole(j, "docsCount"), decimal(j, "totalNet"), decimal(j, "totalProfit")};
}

WholesaleCustomerProduct WholesaleCustomerProduct::fromJson(const Json &j)
{
    return {text(j, "sku"), text(j, "productName"), decimal(j, "totalQty"), decimal(j, "totalNet")};
}

WholesaleCustomerRecentDoc WholesaleCustomerRecentDoc::fromJson(const Json &j)
{
    return {text(j, "date"), text(j, "docNoLabel"), whole(j, "lineCount"), decimal(j, "totalNet")};
}

WholesaleCustomerDetails WholesaleCustomerDetails::fromJson(const Json &j)
{
    WholesaleCustomerDetails d;
    // The summary stays unset when no object came, so the caller can tell this from a customer
    // whose figures are zero.
    const Json &s = json::at(j, "summary");
    if (s.is_object())
        d.summary = WholesaleCustomerStat::fromJson(s);
    d.monthly = listOf<WholesaleCustomerMonthlyPoint>(j, "monthly");
    d.topProducts = listOf<WholesaleCustomerProduct>(j, "topProducts");
    d.recentDocs = listOf<WholesaleCustomerRecentDoc>(j, "recentDocs");
    return d;
}

WholesaleDocLine WholesaleDocLine::fromJson(const Json &j)
{
    WholesaleDocLine l;
    l.sku = text(j, "sku");
    l.productName = text(j, "productName");
    // A blank unit becomes "KOM", while any other text is kept as it came: "  " gives "KOM" and
    // "kg" stays "kg".
    const QString unit = text(j, "jmj");
    l.jmj = tesmor::isBlank(unit) ? QStringLiteral("KOM") : unit;
    l.quantity = decimal(j, "quantity");
    // A null amount leaves netAmount unset instead of making it 0.
    const Json &net = json::at(j, "netAmount");
    if (!net.is_null())
        l.netAmount = json::doubleOpt(net);
    return l;
}

WholesaleDocDetails WholesaleDocDetails::fromJson(const Json &j)
{
    WholesaleDocDetails d;
    const Json &s = json::at(j, "summary");
    if (s.is_object())
        d.summary = s;
    d.lines = listOf<WholesaleDocLine>(j, "items");
    return d;
}

WholesaleExclusionRule WholesaleExclusionRule::fromJson(const Json &j)
{
    WholesaleExclusionRule r;
    r.id = whole(j, "id");
    // The flag is on for the whole number 1 or for the text "true" in any letter case. Other
    // values, such as 0, switch the rule off.
    const Json &a = json::at(j, "active");
    r.active = json::intFromText(a) == 1 || json::literalText(a).toLower() == u"true";
    r.fieldName = text(j, "field_name");
    r.matchType = text(j, "match_type");
    r.pattern = text(j, "pattern");
    r.reason = text(j, "reason");
    // A missing priority gives 100, the same value as the member's initialiser; the two should
    // stay equal.
    r.priority = whole(j, "priority", 100);
    r.createdAt = text(j, "created_at");
    r.updatedAt = text(j, "updated_at");
    return r;
}

Json WholesaleExclusionRule::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["active"] = active;
    j["field_name"] = json::s(fieldName);
    j["match_type"] = json::s(matchType);
    j["pattern"] = json::s(pattern);
    j["reason"] = json::s(reason);
    j["priority"] = priority;
    j["created_at"] = json::s(createdAt);
    j["updated_at"] = json::s(updatedAt);
    return j;
}
