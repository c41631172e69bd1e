/*
 * Converts daily records between the server's JSON and the program's structs, and does the small
 * sums on them. Reading goes through asInt() and asDouble(), so an odd value becomes 0 instead of
 * failing the record. Writing builds a body shaped differently from the one that is read.
 */
#include "core/daily_sales/daily_sales_record.h"

#include <algorithm>

namespace daily_sales {
qint64 asInt(const Json &v) { return tesmor::json::toInt(v, 0, /*textReals=*/false); }
double asDouble(const Json &v) { return tesmor::json::toDouble(v, 0.0, /*commaDecimal=*/false); }
} // namespace daily_sales

using daily_sales::asDouble;
using daily_sales::asInt;
namespace tj = tesmor::json;

Visitors Visitors::copyWithDelta(VisitorPart part, qint64 delta) const
{
    Visitors v = *this;
    qint64 &slot = part == VisitorPart::jutro ? v.jutro : v.poslijepodne;
    // Clamped after the addition: 3 moved by -5 gives 0, and 999998 moved by 5 gives 999999. The
    // slot refers into the copy, so this record and the other half of the day stay unchanged.
    slot = std::clamp<qint64>(slot + delta, 0, kMax);
    return v;
}

const SalesPair &DailySalesRecord::pair(Employee e) const
{
    switch (e) {
    case Employee::melvira: return melvira;
    case Employee::web: return web;
    // Leaves the switch for the shared return below, which also serves an out-of-range value, so a
    // valid reference into this record always comes back.
    case Employee::rosvika: break;
    }
    return rosvika;
}

ShiftTotals DailySalesRecord::totals() const
{
    ShiftTotals t;
    t.mp = rosvika.mp + melvira.mp + web.mp;
    t.vp = rosvika.vp + melvira.vp + web.vp;
    t.total = t.mp + t.vp;
    return t;
}

DailySalesRecord DailySalesRecord::fromJson(const Json &o)
{
    DailySalesRecord r;
    r.date = tj::text(tj::at(o, "date"));
    r.shift = daily_sales::shiftFrom(tj::text(tj::at(o, "shift"), QStringLiteral("prva")));
    // Amounts arrive under flat keys such as "rosvika_mp", while toUpsertJson() nests them under
    // "rosvika"; its output cannot be read back here.
    r.rosvika = {asDouble(tj::at(o, "rosvika_mp")), asDouble(tj::at(o, "rosvika_vp"))};
    r.melvira = {asDouble(tj::at(o, "melvira_mp")), asDouble(tj::at(o, "melvira_vp"))};
    r.web = {asDouble(tj::at(o, "web_mp")), asDouble(tj::at(o, "web_vp"))};
    r.visitors = {asInt(tj::at(o, "visitors_jutro")), asInt(tj::at(o, "visitors_poslijepodne"))};
    r.savedAtUtc = tj::text(tj::at(o, "saved_at_utc"));
    return r;
}

Json DailySalesRecord::toUpsertJson(VisitorCounts counts) const
{
    auto pairJson = [](const SalesPair &p) {
        Json j = Json::object();
        // JSON has no form for NaN or infinity, so amounts pass through finiteOr() first.
        j["maloprodaja"] = tj::finiteOr(p.mp);
        j["veleprodaja"] = tj::finiteOr(p.vp);
        return j;
    };
    Json body = Json::object();
    body["date"] = tj::s(date);
    body["shift"] = tj::s(daily_sales::shiftText(shift));
    body["rosvika"] = pairJson(rosvika);
    body["melvira"] = pairJson(melvira);
    body["web"] = pairJson(web);
    // The key is left out entirely when counts are kept, since zeros would be sent as real counts.
    if (counts == VisitorCounts::sent) {
        Json v = Json::object();
        v["jutro"] = visitors.jutro;
        v["poslijepodne"] = visitors.poslijepodne;
        body["visitors"] = v;
    }
    body["saved_at_utc"] = tj::s(savedAtUtc);
    return body;
}

QmrDay QmrDay::fromQmrJson(const Json &o)
{
    return {tj::text(tj::at(o, "date")), asDouble(tj::at(o, "ukupno")), asInt(tj::at(o, "broj_transakcija"))};
}

QmrDay QmrDay::fromWholesaleJson(const Json &o)
{
    return {tj::text(tj::at(o, "date")), asDouble(tj::at(o, "revenue")), asInt(tj::at(o, "count"))};
}
