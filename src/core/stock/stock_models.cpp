/*
 * Builds the stock and order records from server payloads, each factory filling a default-made
 * record member by member. Numbers and most texts are read leniently and fall back to zero, an
 * empty text or none, while members read through the strict helpers raise StockApiException, so
 * the caller gets no half-filled record. The page, the KPIs and the order details pass their
 * nested lists to the factories of the rows within. Draft lines also travel the other way, through
 * toJson, with the same keys that their factory reads.
 */
#include "core/stock/stock_models.h"
#include "core/stock/stock_api_exception.h"
#include "utils/text_utils.h"

namespace json = tesmor::json;

namespace {

// A text member by its form as written (3.0 stays "3.0"); none when null.
std::optional<QString> textOpt(const Json &obj, const char *key) { return json::literalTextOpt(json::at(obj, key)); }

// _asInt / _asInt0: a whole number, else 0.
qint64 asInt(const Json &obj, const char *key) { return json::wholeNumber(json::at(obj, key)); }
// _asIntN: a whole number, else none (a blank text included).
std::optional<qint64> asIntN(const Json &obj, const char *key) { return json::wholeNumberOpt(json::at(obj, key)); }
// _asDouble: decimal notation with a point only.
double asDouble(const Json &obj, const char *key) { return json::decimalNumber(json::at(obj, key)); }
// _asDouble0 / _asDoubleN: a decimal comma reads as the point.
double asDouble0(const Json &obj, const char *key) { return json::decimalNumber(json::at(obj, key), 0.0, true); }
std::optional<double> asDoubleN(const Json &obj, const char *key)
{
    // None stays apart from 0 here: a row without a stock figure is not the same as one whose
    // stock is 0.
    return json::decimalNumberOpt(json::at(obj, key), true);
}
} // namespace

// Mixes both grades of reading. A sku sent as the number 1200 becomes the text "1200", whereas a
// jmj sent as a number raises StockApiException and the row is lost. Quantities accept a decimal
// comma, so "2,5" gives 2.5.
StockRow StockRow::fromJson(const Json &j)
{
    StockRow r;
    r.sku = textOpt(j, "sku").value_or(QString());
    r.naziv = textOpt(j, "naziv").value_or(QString());
    r.jmj = json::strictTextOrNull<StockApiException>(j, "jmj");
    r.supplierId = asIntN(j, "supplier_id");
    r.supplierName = json::strictTextOrNull<StockApiException>(j, "supplier_name");
    r.wcStock = asDoubleN(j, "wc_stock");
    r.wcLowStockAmount = asDoubleN(j, "wc_low_stock_amount");
    r.soldQty30d = asDouble0(j, "sold_qty_30d");
    r.soldQty30dPrev = asDouble0(j, "sold_qty_30d_prev");
    r.soldQty365d = asDouble0(j, "sold_qty_365d");
    r.soldQty30dLy = asDouble0(j, "sold_qty_30d_ly");
    r.revenue30d = asDouble0(j, "revenue_30d");
    r.revenue365d = asDouble0(j, "revenue_365d");
    r.lastNabavna = asDoubleN(j, "last_nabavna");
    r.lastMpc = asDoubleN(j, "last_mpc");
    r.lastPrimkaDate = json::strictTextOrNull<StockApiException>(j, "last_primka_date");
    r.lastSaleDate = json::strictTextOrNull<StockApiException>(j, "last_sale_date");
    r.classAbc = json::strictTextOrNull<StockApiException>(j, "class_abc");
    r.priority = json::strictTextOrNull<StockApiException>(j, "priority");
    r.targetStock = asIntN(j, "target_stock");
    r.suggestedQty = asIntN(j, "suggested_qty");
    r.avgDailySales = asDouble0(j, "avg_daily_sales");
    r.daysOfCover = asDouble0(j, "days_of_cover");
    r.reorderDays = asInt(j, "reorder_days");
    r.targetCoverDays = asInt(j, "target_cover_days");
    // stock_to_order::isToOrder and isUrgent return these two flags unchanged, so how they are
    // read here decides which rows count as to order or urgent.
    r.reorderFlag = json::flagOne(json::at(j, "reorder_flag"));
    r.urgentFlag = json::flagOne(json::at(j, "urgent_flag"));
    return r;
}

// The fallbacks 25 and 0 repeat the members' initial values in the struct, so change both
// together. One row that StockRow::fromJson refuses fails the whole page.
StockPage StockPage::fromJson(const Json &j)
{
    StockPage p;
    p.pageSize = json::strictWhole<StockApiException>(j, "page_size", 25);
    p.total = json::strictWhole<StockApiException>(j, "total", 0);
    p.items = json::strictObjectsOf<QList<StockRow>, StockApiException>(j, "items", &StockRow::fromJson);
    return p;
}

KpiSupplier KpiSupplier::fromJson(const Json &j)
{
    KpiSupplier s;
    s.supplierId = asInt(j, "supplier_id");
    // value_or steps in only for none. The word equals the member's initial value, which this
    // assignment always overwrites.
    s.supplierName = textOpt(j, "supplier_name").value_or(QStringLiteral("Nepoznato"));
    s.lines = asInt(j, "lines");
    return s;
}

// Compares the letters exactly, so "a" finds nothing although "A" is listed. A class outside the
// list gives 0, the same answer as a class with no need.
qint64 StockKpis::needOf(const QString &cls) const
{
    for (const auto &[k, n] : needByClass)
        if (k == cls)
            return n;
    return 0;
}

StockKpis StockKpis::fromJson(const Json &j)
{
    StockKpis k;
    k.totalItems = asInt(j, "total_items");
    k.outOfStockCount = asInt(j, "out_of_stock_count");
    k.lowStockCount = asInt(j, "low_stock_count");
    k.suggestedLines = asInt(j, "suggested_lines");
    k.suggestedTotalQty = asInt(j, "suggested_total_qty");
    const Json &need = json::objectOrEmpty<StockApiException>(j, "need_by_class");
    // Walks the record's own five classes, not the answer's keys, which keeps the order A to E
    // whatever the server sends. For {"B": 4, "F": 9} the result is B 4 and the other four 0; "F"
    // is ignored.
    for (auto &[cls, n] : k.needByClass) {
        // The temporary Latin-1 bytes live until the end of this statement, long enough for the
        // lookup; the pointer must not be kept beyond it. The letters A to E lose nothing in
        // Latin-1.
        const Json &v = json::at(need, cls.toLatin1().constData());
        // _mapInt: a number's integer part, else its text read as a whole number.
        n = json::wholeNumber(v);
    }
    k.needTotalLines = asInt(j, "need_total_lines");
    k.needTotalQty = asInt(j, "need_total_qty");
    k.needTotalValue = asDouble0(j, "need_total_value");
    k.urgentLines = asInt(j, "urgent_lines");
    k.topSuppliers = json::strictObjectsOf<QList<KpiSupplier>, StockApiException>(j, "top_suppliers", &KpiSupplier::fromJson);
    return k;
}

// Only last_error is read strictly: if it holds something other than text or null, the whole
// status fails, even when the counters are good.
RollupStatus RollupStatus::fromJson(const Json &j)
{
    RollupStatus s;
    s.running = json::flagNonZero(json::at(j, "running"));
    s.lastBatchOk = asInt(j, "last_batch_ok");
    s.lastBatchFail = asInt(j, "last_batch_fail");
    s.remainingDirty = asInt(j, "remaining_dirty");
    s.lastError = json::strictTextOrNull<StockApiException>(j, "last_error");
    return s;
}

// Reads back what toJson writes. No strict reader is used, so a jmj held as a number is taken as
// its text, where StockRow would refuse it. The sold figures need a decimal point; a comma is not
// taken as one here.
OrderDraftLine OrderDraftLine::fromJson(const Json &j)
{
    OrderDraftLine l;
    l.sku = textOpt(j, "sku").value_or(QString());
    l.naziv = textOpt(j, "naziv").value_or(QString());
    l.jmj = textOpt(j, "jmj");
    l.supplierId = json::wholeNumberUnlessNull(json::at(j, "supplier_id"));
    l.supplierName = textOpt(j, "supplier_name").value_or(QString());
    l.unitCost = json::decimalNumberUnlessNull(json::at(j, "unit_cost"));
    l.qty = asInt(j, "qty");
    l.currentStock = json::decimalNumberUnlessNull(json::at(j, "current_stock"));
    l.sold30d = asDouble(j, "sold_30d");
    l.sold365d = asDouble(j, "sold_365d");
    l.lastPrimkaDate = textOpt(j, "last_primka_date");
    l.lastSaleDate = textOpt(j, "last_sale_date");
    return l;
}

Json OrderDraftLine::toJson() const
{
    Json j = Json::object();
    j["sku"] = json::s(sku);
    j["naziv"] = json::s(naziv);
    j["jmj"] = json::textOrNull(jmj);
    j["supplier_id"] = json::intOrNull(supplierId);
    j["supplier_name"] = json::s(supplierName);
    j["unit_cost"] = json::numberOrNull(unitCost);
    j["qty"] = qty;
    j["current_stock"] = json::numberOrNull(currentStock);
    // JSON has no notation for NaN or infinity, so the sold figures pass through finiteOr first.
    // The double keeps them real: 3 is stored as 3.0, not as the whole number 3.
    j["sold_30d"] = double(json::finiteOr(sold30d));
    j["sold_365d"] = double(json::finiteOr(sold365d));
    j["last_primka_date"] = json::textOrNull(lastPrimkaDate);
    j["last_sale_date"] = json::textOrNull(lastSaleDate);
    return j;
}

// Changes a copy and leaves this line as it was: copyWith(12) on a line with qty 5 returns one
// with 12, all other members equal, while the original still has 5.
OrderDraftLine OrderDraftLine::copyWith(qint64 newQty) const
{
    OrderDraftLine l = *this;
    l.qty = newQty;
    return l;
}

OrderAdminListItem OrderAdminListItem::fromJson(const Json &j)
{
    OrderAdminListItem o;
    o.id = asInt(j, "id");
    o.status = textOpt(j, "status").value_or(QString());
    // A blank note becomes none, so a caller need only test whether a note is present. A note with
    // content is stored untrimmed, its outer spaces included.
    if (auto note = textOpt(j, "note"); note && !tesmor::isBlank(*note))
        o.note = note;
    o.totalLines = asInt(j, "total_lines");
    o.totalQty = asInt(j, "total_qty");
    o.totalValue = asDouble(j, "total_value");
    o.createdAt = textOpt(j, "created_at");
    o.submittedAt = textOpt(j, "submitted_at");
    o.createdByName = textOpt(j, "created_by_name");
    o.createdByUsername = textOpt(j, "created_by_username");
    o.lastModifiedByName = textOpt(j, "last_modified_by_name");
    o.lastModifiedByUsername = textOpt(j, "last_modified_by_username");
    o.lastModifiedAt = textOpt(j, "last_modified_at");
    return o;
}

// For id 7 and qty 3 this gives {"id": 7, "qty": 3}.
Json OrderLineQuantity::toJson() const { return Json{{"id", id}, {"qty", qty}}; }

// Unlike a draft line, an absent sku, naziv or supplier name stays none instead of turning into an
// empty text. The line value is the server's own figure and is not worked out from qty and
// unitCost.
OrderAdminLine OrderAdminLine::fromJson(const Json &j)
{
    OrderAdminLine l;
    l.id = asInt(j, "id");
    l.sku = textOpt(j, "sku");
    l.naziv = textOpt(j, "naziv");
    l.jmj = textOpt(j, "jmj");
    l.qty = asInt(j, "qty");
    l.supplierId = json::wholeNumberUnlessNull(json::at(j, "supplier_id"));
    l.supplierName = textOpt(j, "supplier_name");
    l.unitCost = json::decimalNumberUnlessNull(json::at(j, "unit_cost"));
    l.lineValue = json::decimalNumberUnlessNull(json::at(j, "line_value"));
    l.sold30d = asDouble(j, "sold_30d");
    l.sold365d = asDouble(j, "sold_365d");
    l.lastPrimkaDate = textOpt(j, "last_primka_date");
    l.lastSaleDate = textOpt(j, "last_sale_date");
    return l;
}

OrderAdminDetail OrderAdminDetail::fromApi(const Json &payload)
{
    OrderAdminDetail d;
    // An absent "order" is read as an empty object, which yields an item with id 0 and an empty
    // status rather than a failure.
    d.order = OrderAdminListItem::fromJson(json::objectOrEmpty<StockApiException>(payload, "order"));
    d.lines = json::strictObjectsOf<QList<OrderAdminLine>, StockApiException>(payload, "lines", &OrderAdminLine::fromJson);
    return d;
}

OrderAdminList OrderAdminList::fromApi(const Json &payload)
{
    OrderAdminList l;
    l.items = json::strictObjectsOf<QList<OrderAdminListItem>, StockApiException>(payload, "items", &OrderAdminListItem::fromJson);
    return l;
}
