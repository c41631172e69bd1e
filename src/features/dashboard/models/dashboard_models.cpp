/*
 * Turns the server's JSON into the dashboard's records. DashboardOverview::fromJson hands each
 * section to its own reader, while the row types are read one object at a time. Lenient readers
 * fall back to 0 or an empty text, and strict ones throw BadFormatException. Some strict reads
 * discard their result: they are there for the check alone, and removing one would let through
 * answers that are now refused.
 */
#include "features/dashboard/models/dashboard_models.h"

#include "core/api/api_exception.h"

namespace tj = tesmor::json;

namespace {

// The readers of these records.
qint64 _i(const Json &v) { return tj::wholeNumber(v, 0); }
double _d(const Json &v) { return tj::decimalNumber(v, 0.0); }
bool _b(const Json &v) { return tj::flagOk(v); }
std::optional<qint64> _iOrNull(const Json &v) { return tj::wholeNumberOpt(v); }

// Text form: a number as its text (12.0 stays 12.0), missing or null empty.
QString textForm(const Json &obj, const char *key) { return tj::literalText(tj::at(obj, key)); }

} // namespace

WcSyncState WcSyncState::fromJson(const Json &j)
{
    WcSyncState s;
    s.lastSyncUtc = tj::strictTextOrNull<BadFormatException>(j, "last_sync_utc");
    (void)_iOrNull(tj::at(j, "age_sec"));
    s.ok = _b(tj::at(j, "ok"));
    return s;
}

SalesSummary SalesSummary::fromJson(const Json &j)
{
    SalesSummary s;
    s.todayTotal = _d(tj::at(j, "today_total"));
    s.weekMp = _d(tj::at(j, "week_mp"));
    s.weekVp = _d(tj::at(j, "week_vp"));
    // Taken as sent, not added up from the retail and wholesale figures, so the three need not
    // agree.
    s.weekTotal = _d(tj::at(j, "week_total"));
    s.weekFrom = textForm(j, "week_from");
    s.weekTo = textForm(j, "week_to");
    s.visitorsTodayJutro = _i(tj::at(j, "visitors_today_jutro"));
    s.visitorsTodayPoslijepodne = _i(tj::at(j, "visitors_today_poslijepodne"));
    s.visitorsWeekJutro = _i(tj::at(j, "visitors_week_jutro"));
    s.visitorsWeekPoslijepodne = _i(tj::at(j, "visitors_week_poslijepodne"));
    return s;
}

StockSummary StockSummary::fromJson(const Json &j)
{
    (void)tj::objectOrEmpty<BadFormatException>(j, "need_by_class");
    StockSummary s;
    s.itemsTotal = _i(tj::at(j, "items_total"));
    s.suppliersTotal = _i(tj::at(j, "suppliers_total"));
    s.needTotalLines = _i(tj::at(j, "need_total_lines"));
    s.criticalA = _i(tj::at(j, "critical_a"));
    return s;
}

RollupSummary RollupSummary::fromJson(const Json &j)
{
    (void)tj::strictTextOrNull<BadFormatException>(j, "last_error");
    // There is nothing to fill in; reaching this line means that the check has passed.
    return {};
}

DashboardOverview DashboardOverview::fromJson(const Json &j)
{
    DashboardOverview o;
    // The sections are read in turn and the first one of a wrong kind throws, so a partly filled
    // overview is never returned.
    o.wcSync = WcSyncState::fromJson(tj::objectOrEmpty<BadFormatException>(j, "wc_sync"));
    o.sales = SalesSummary::fromJson(tj::objectOrEmpty<BadFormatException>(j, "sales"));
    o.stock = StockSummary::fromJson(tj::objectOrEmpty<BadFormatException>(j, "stock"));
    (void)RollupSummary::fromJson(tj::objectOrEmpty<BadFormatException>(j, "rollup"));
    return o;
}

TopItem TopItem::fromJson(const Json &j)
{
    // The values follow the order of the members in TopItem. The first two are both texts, so a
    // swap would still compile.
    return {textForm(j, "sku"), textForm(j, "naziv"), _d(tj::at(j, "value"))};
}

SuggestionPreview SuggestionPreview::fromJson(const Json &j)
{
    SuggestionPreview s;
    s.sku = textForm(j, "sku");
    s.naziv = textForm(j, "naziv");
    s.classAbc = tj::strictTextOrNull<BadFormatException>(j, "class_abc");
    s.suggestedQty = _i(tj::at(j, "suggested_qty"));
    const Json &urgent = tj::at(j, "urgent_flag");
    // A number 1 or the text "true" therefore gives false.
    s.urgentFlag = urgent.is_boolean() && urgent.get<bool>();
    (void)tj::strictTextOrNull<BadFormatException>(j, "priority");
    return s;
}

WeekSalesPoint WeekSalesPoint::fromJson(const Json &j)
{
    WeekSalesPoint p;
    p.date = textForm(j, "date");
    p.mp = _d(tj::at(j, "mp"));
    p.vp = _d(tj::at(j, "vp"));
    const Json &total = tj::at(j, "total");
    // Only a null total is replaced by the sum: mp 100 and vp 50 give 150, but a total sent as 0
    // stays 0.
    p.total = total.is_null() ? p.mp + p.vp : _d(total);
    return p;
}

VisitorsWeekPoint VisitorsWeekPoint::fromJson(const Json &j)
{
    VisitorsWeekPoint p;
    p.date = textForm(j, "date");
    p.jutro = _i(tj::at(j, "jutro"));
    p.poslijepodne = _i(tj::at(j, "poslijepodne"));
    const Json &total = tj::at(j, "total");
    // The same rule in whole numbers: 12 and 30 without a total give 42, while a total that was
    // sent wins even when it differs from the sum.
    p.total = total.is_null() ? p.jutro + p.poslijepodne : _i(total);
    return p;
}
