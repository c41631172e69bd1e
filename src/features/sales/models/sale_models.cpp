/*
 * Converts the sales models to and from JSON. Reading goes through json::at and small helpers that
 * supply defaults, and many fields accept both camelCase and snake_case keys; writing uses one
 * spelling for each field. SaleRecord's readD, readI, readDn and readIn are shared by several
 * other models, while imports, metadata and daily product points parse numbers from their text,
 * and ProductStats uses a Croatian number reader. Empty optionals are written as null, so they
 * read back as empty. ProductStats and ProductDailyPoint are only read here.
 */
#include "features/sales/models/sale_models.h"
#include "utils/number_text.h"

#include <initializer_list>

namespace json = tesmor::json;

namespace {

// The value under the first key that is present and not null.
const Json &firstOf(const Json &j, std::initializer_list<const char *> keys)
{
    // Only null or missing values move the search on: {"vatRate": null, "vat_rate": 25} gives 25,
    // but a 0 or an empty text under the first key ends it. The result is a reference into `j`, so
    // `j` has to outlive its use.
    for (const char *k : keys) {
        const Json &v = json::at(j, k);
        if (!v.is_null())
            return v;
    }
    return json::at(j, "");
}

Json str(const QString &s) { return json::s(s); }
// An empty optional becomes null, so the key is still written.
Json optStr(const std::optional<QString> &s) { return s ? Json(json::s(*s)) : Json(); }
// JSON has no form for NaN or infinity, so every double goes through finiteOr before it is
// written.
Json real(double d) { return json::finiteOr(d); }
Json optReal(const std::optional<double> &d) { return d ? Json(json::finiteOr(*d)) : Json(); }
Json optInt(const std::optional<qint64> &i) { return i ? Json(*i) : Json(); }

// Whole numbers only when written as one ("3.0" and 3.0 give the default).
qint64 wholeText(const Json &v, qint64 fallback = 0) { return json::intFromText(v).value_or(fallback); }
// Decimal parse of the value's literal text.
double decimalText(const Json &v) { return tesmor::parseDecimal(json::literalText(v)).value_or(0); }
// Null and unreadable text both give an empty optional here, where decimalText gives 0. Use this
// one where a missing number must not look like zero.
std::optional<double> decimalTextOpt(const Json &v)
{
    return v.is_null() ? std::nullopt : tesmor::parseDecimal(json::literalText(v));
}

// An optional number that moves on to the next key whenever it gives null.
std::optional<double> firstNumber(const Json &j, std::initializer_list<const char *> keys)
{
    // Differs from firstOf in testing the converted number, so a value that does not convert is
    // passed over and the next key gets its turn. A real 0 counts as found and stops the search.
    for (const char *k : keys)
        if (auto d = SaleRecord::readDn(json::at(j, k)))
            return d;
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------

double SaleRecord::readD(const Json &v) { return json::toDouble(v, 0.0); }
// Falls back to 0, whereas readIn leaves the optional empty; the same split holds between readD
// and readDn.
qint64 SaleRecord::readI(const Json &v) { return json::toInt(v, 0, false); }
std::optional<double> SaleRecord::readDn(const Json &v) { return json::doubleOpt(v); }
std::optional<qint64> SaleRecord::readIn(const Json &v) { return json::intOpt(v, false); }

// Missing keys do not stop the reading: numbers such as quantity become 0, and optional fields
// stay empty. Fields with two spellings try camelCase first, which is what toJson writes.
SaleRecord SaleRecord::fromJson(const Json &j)
{
    SaleRecord r;
    r.date = json::text(json::at(j, "date"));
    r.docNo = readI(json::at(j, "docNo"));
    r.docNoLabel = json::textOpt(firstOf(j, {"docNoLabel", "doc_no_label"}));
    r.sku = json::text(json::at(j, "sku"));
    r.productName = json::text(json::at(j, "productName"));
    r.customerCode = json::textOpt(firstOf(j, {"customerCode", "customer_code"}));
    r.customerName = json::textOpt(firstOf(j, {"customerName", "customer_name"}));
    r.opis = json::textOpt(json::at(j, "opis"));
    // A record without a unit is counted in KOM; TopProduct uses the same default.
    r.jmj = json::text(json::at(j, "jmj"), QStringLiteral("KOM"));
    r.quantity = readD(json::at(j, "quantity"));
    r.mpc = readDn(json::at(j, "mpc"));
    r.revenue = readDn(json::at(j, "revenue"));
    // Read through firstOf, which chooses the key before the number is converted. If costUnit
    // holds something unreadable, cost_unit is not tried.
    r.costUnit = readDn(firstOf(j, {"costUnit", "cost_unit"}));
    r.costTotal = readDn(firstOf(j, {"costTotal", "cost_total"}));
    r.baseAmount = readDn(firstOf(j, {"baseAmount", "base_amount"}));
    r.vatAmount = readDn(firstOf(j, {"vatAmount", "vat_amount"}));
    r.vatRate = readIn(firstOf(j, {"vatRate", "vat_rate"}));
    r.marginAmount = readDn(firstOf(j, {"marginAmount", "margin_amount"}));
    r.profitAmount = readDn(firstOf(j, {"profitAmount", "profit_amount"}));
    r.discountPercent = readDn(firstOf(j, {"discountPercent", "discount_percent"}));
    r.discountAmount = readDn(firstOf(j, {"discountAmount", "discount_amount"}));
    return r;
}

// Writes every field under the key that fromJson looks for first, so the two must be changed
// together.
Json SaleRecord::toJson() const
{
    Json j = Json::object();
    j["date"] = str(date);
    j["docNo"] = docNo;
    j["docNoLabel"] = optStr(docNoLabel);
    j["sku"] = str(sku);
    j["productName"] = str(productName);
    j["customerCode"] = optStr(customerCode);
    j["customerName"] = optStr(customerName);
    j["opis"] = optStr(opis);
    j["jmj"] = str(jmj);
    j["quantity"] = real(quantity);
    j["mpc"] = optReal(mpc);
    j["revenue"] = optReal(revenue);
    j["costUnit"] = optReal(costUnit);
    j["costTotal"] = optReal(costTotal);
    j["baseAmount"] = optReal(baseAmount);
    j["vatAmount"] = optReal(vatAmount);
    // Kept a whole number, unlike the amounts around it, to match readIn on the way back.
    j["vatRate"] = optInt(vatRate);
    j["marginAmount"] = optReal(marginAmount);
    j["profitAmount"] = optReal(profitAmount);
    j["discountPercent"] = optReal(discountPercent);
    j["discountAmount"] = optReal(discountAmount);
    return j;
}

// ---------------------------------------------------------------------------

SalesStats SalesStats::fromJson(const Json &j)
{
    SalesStats s;
    s.totalQuantity = SaleRecord::readD(json::at(j, "totalQuantity"));
    s.uniqueProducts = SaleRecord::readI(json::at(j, "uniqueProducts"));
    s.transactionCount = SaleRecord::readI(json::at(j, "transactionCount"));
    s.dayCount = SaleRecord::readI(json::at(j, "dayCount"));
    s.dateFrom = json::textOpt(json::at(j, "dateFrom"));
    s.dateTo = json::textOpt(json::at(j, "dateTo"));
    // A total that is missing becomes 0, so after reading it cannot be told from a total that
    // really was zero.
    s.totalRevenue = SaleRecord::readD(firstOf(j, {"totalRevenue", "total_revenue"}));
    s.totalBase = SaleRecord::readD(firstOf(j, {"totalBase", "total_base"}));
    s.totalVat = SaleRecord::readD(firstOf(j, {"totalVat", "total_vat"}));
    s.totalCost = SaleRecord::readD(firstOf(j, {"totalCost", "total_cost"}));
    s.totalMargin = SaleRecord::readD(firstOf(j, {"totalMargin", "total_margin"}));
    s.totalProfit = SaleRecord::readD(firstOf(j, {"totalProfit", "total_profit"}));
    s.totalDiscountAmount = SaleRecord::readD(firstOf(j, {"totalDiscountAmount", "total_discount_amount"}));
    return s;
}

Json SalesStats::toJson() const
{
    Json j = Json::object();
    j["totalQuantity"] = real(totalQuantity);
    j["uniqueProducts"] = uniqueProducts;
    j["transactionCount"] = transactionCount;
    j["dayCount"] = dayCount;
    // The period stays null when it is unknown, while the counts and totals around it are written
    // as numbers.
    j["dateFrom"] = optStr(dateFrom);
    j["dateTo"] = optStr(dateTo);
    j["totalRevenue"] = real(totalRevenue);
    j["totalBase"] = real(totalBase);
    j["totalVat"] = real(totalVat);
    j["totalCost"] = real(totalCost);
    j["totalMargin"] = real(totalMargin);
    j["totalProfit"] = real(totalProfit);
    j["totalDiscountAmount"] = real(totalDiscountAmount);
    return j;
}

// ---------------------------------------------------------------------------

SalesImport SalesImport::fromJson(const Json &j)
{
    SalesImport s;
    // Counts and ids here take whole numbers only, so a line_count of "120" reads as 120 but
    // "120.0" falls back to 0.
    s.id = wholeText(json::at(j, "id"));
    s.docName = json::text(firstOf(j, {"doc_name", "docName"}));
    s.docSha256 = json::textOpt(firstOf(j, {"doc_sha256", "docSha256"}));
    // Three spellings are tried in this order. toJson writes uploadedAtUtc, the second of them, so
    // its own output is read back correctly.
    s.uploadedAtUtc = json::text(firstOf(j, {"uploaded_at_utc", "uploadedAtUtc", "uploadedAt"}));
    s.periodFrom = json::textOpt(firstOf(j, {"period_from", "periodFrom"}));
    s.periodTo = json::textOpt(firstOf(j, {"period_to", "periodTo"}));
    s.workingDays = wholeText(firstOf(j, {"working_days", "workingDays"}));
    s.lineCount = wholeText(firstOf(j, {"line_count", "lineCount"}));
    s.uniqueSkus = wholeText(firstOf(j, {"unique_skus", "uniqueSkus"}));
    // The quantity may have decimals, so it is parsed as a decimal rather than by wholeText, which
    // would turn 12.5 into 0.
    s.totalQty = decimalText(firstOf(j, {"total_qty", "totalQty"}));
    s.docCount = wholeText(firstOf(j, {"doc_count", "docCount"}));
    s.note = json::textOpt(json::at(j, "note"));
    return s;
}

// Writes camelCase although fromJson tries snake_case first; both are accepted when reading.
Json SalesImport::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["docName"] = str(docName);
    j["docSha256"] = optStr(docSha256);
    j["uploadedAtUtc"] = str(uploadedAtUtc);
    j["periodFrom"] = optStr(periodFrom);
    j["periodTo"] = optStr(periodTo);
    j["workingDays"] = workingDays;
    j["lineCount"] = lineCount;
    j["uniqueSkus"] = uniqueSkus;
    j["totalQty"] = real(totalQty);
    j["docCount"] = docCount;
    j["note"] = optStr(note);
    return j;
}

// ---------------------------------------------------------------------------

SalesMeta SalesMeta::fromJson(const Json &j)
{
    SalesMeta m;
    // This model knows only the snake_case keys, and toJson writes the same ones. Renaming a key
    // on one side would silently give defaults on the other.
    m.maxImportId = wholeText(json::at(j, "max_import_id"));
    m.maxImportUploadedAtUtc = json::text(json::at(j, "max_import_uploaded_at_utc"));
    m.maxLineUploadedAtUtc = json::text(json::at(j, "max_line_uploaded_at_utc"));
    m.totalLines = wholeText(json::at(j, "total_lines"));
    m.fingerprint = json::text(json::at(j, "fingerprint"));
    return m;
}

Json SalesMeta::toJson() const
{
    Json j = Json::object();
    j["max_import_id"] = maxImportId;
    j["max_import_uploaded_at_utc"] = str(maxImportUploadedAtUtc);
    j["max_line_uploaded_at_utc"] = str(maxLineUploadedAtUtc);
    j["total_lines"] = totalLines;
    j["fingerprint"] = str(fingerprint);
    return j;
}

// ---------------------------------------------------------------------------

TopProduct TopProduct::fromJson(const Json &j)
{
    TopProduct t;
    t.sku = json::text(json::at(j, "sku"));
    t.name = json::text(json::at(j, "name"));
    t.value = SaleRecord::readD(json::at(j, "value"));
    t.jmj = json::text(json::at(j, "jmj"), QStringLiteral("KOM"));
    t.qty = SaleRecord::readD(json::at(j, "qty"));
    // A missing metric is taken to mean that the ranking is by quantity.
    t.metric = json::text(json::at(j, "metric"), QStringLiteral("quantity"));
    return t;
}

Json TopProduct::toJson() const
{
    Json j = Json::object();
    j["sku"] = str(sku);
    j["name"] = str(name);
    j["value"] = real(value);
    j["jmj"] = str(jmj);
    j["qty"] = real(qty);
    j["metric"] = str(metric);
    return j;
}

// ---------------------------------------------------------------------------

DailyPoint DailyPoint::fromJson(const Json &j)
{
    DailyPoint p;
    p.date = json::text(json::at(j, "date"));
    p.quantity = SaleRecord::readD(json::at(j, "quantity"));
    p.count = SaleRecord::readI(json::at(j, "count"));
    // These figures use firstNumber, so an unreadable "revenue" still lets "total_revenue" supply
    // the number. If none of the keys converts, the field stays empty instead of becoming 0.
    p.revenue = firstNumber(j, {"revenue", "total_revenue"});
    p.profit = firstNumber(j, {"profit", "total_profit"});
    p.margin = firstNumber(j, {"margin", "total_margin"});
    p.vat = firstNumber(j, {"vat", "vat_amount", "total_vat"});
    p.base = firstNumber(j, {"base", "base_amount", "total_base"});
    p.cost = firstNumber(j, {"cost", "cost_total", "total_cost"});
    return p;
}

Json DailyPoint::toJson() const
{
    Json j = Json::object();
    j["date"] = str(date);
    j["quantity"] = real(quantity);
    j["count"] = count;
    // A figure the day does not have is written as null, which fromJson turns back into an empty
    // optional.
    j["revenue"] = optReal(revenue);
    j["profit"] = optReal(profit);
    j["margin"] = optReal(margin);
    j["vat"] = optReal(vat);
    j["base"] = optReal(base);
    j["cost"] = optReal(cost);
    return j;
}

// ---------------------------------------------------------------------------

PagedSales PagedSales::fromJson(const Json &j)
{
    PagedSales p;
    const Json &items = json::at(j, "items");
    // If "items" is missing or not an array the page is simply empty, and the paging fields below
    // are still read.
    if (items.is_array()) {
        p.items.reserve(items.size());
        // Elements that are not objects are skipped, so `items` can end up shorter than the array.
        for (const Json &e : items)
            if (e.is_object())
                p.items.push_back(SaleRecord::fromJson(e));
    }
    // Without usable paging values this is page 1 with 10 rows to a page, sorted by date in
    // descending order.
    p.page = wholeText(json::at(j, "page"), 1);
    p.pageSize = wholeText(json::at(j, "pageSize"), 10);
    // Taken from its own key and not from the size of `items`, which holds just one page.
    p.total = wholeText(json::at(j, "total"), 0);
    p.sortBy = json::text(json::at(j, "sortBy"), QStringLiteral("date"));
    p.sortDir = json::text(json::at(j, "sortDir"), QStringLiteral("desc"));
    return p;
}

Json PagedSales::toJson() const
{
    Json j = Json::object();
    Json arr = Json::array();
    // Each row is written by SaleRecord::toJson, the counterpart of the fromJson call used when
    // reading.
    for (const SaleRecord &r : items)
        arr.push_back(r.toJson());
    j["items"] = std::move(arr);
    j["page"] = page;
    j["pageSize"] = pageSize;
    j["total"] = total;
    j["sortBy"] = str(sortBy);
    j["sortDir"] = str(sortDir);
    return j;
}

// ---------------------------------------------------------------------------

ProductStats ProductStats::fromJson(const Json &j)
{
    // firstOf settles on a key before conversion, so an unreadable "total_qty" gives 0 even when
    // "qty" holds a good number. This is the opposite of firstNumber.
    auto d = [&](std::initializer_list<const char *> keys) {
        return json::doubleCroatianOpt(firstOf(j, keys)).value_or(0);
    };
    ProductStats s;
    s.sku = json::text(json::at(j, "sku"));
    // No default unit is filled in here, unlike in TopProduct: a missing unit stays empty.
    s.jmj = json::textOpt(firstOf(j, {"jmj", "unit", "uom"}));
    // The more specific names come first, and the general "total" is used only when the others are
    // missing or null.
    s.totalQty = d({"total_qty", "totalQty", "totalQuantity", "qty", "total"});
    s.revenue = d({"revenue", "total_revenue", "totalRevenue"});
    s.cost = d({"cost", "total_cost", "totalCost"});
    s.profit = d({"profit", "total_profit", "totalProfit"});
    // The averages stay empty when they are missing, so that an unknown price is not shown as a
    // price of 0.
    s.avgMpc = json::doubleCroatianOpt(firstOf(j, {"avg_mpc", "avgMpc"}));
    s.avgCostUnit = json::doubleCroatianOpt(firstOf(j, {"avg_cost_unit", "avgCostUnit"}));
    return s;
}

// Quantity and money fields become 0 when missing or unreadable, while the two unit prices stay
// empty. A day without sales can thus have a quantity of 0 and no unit price.
ProductDailyPoint ProductDailyPoint::fromJson(const Json &j)
{
    ProductDailyPoint p;
    p.date = json::text(json::at(j, "date"));
    p.qty = decimalText(firstOf(j, {"qty", "quantity"}));
    p.revenue = decimalText(json::at(j, "revenue"));
    p.cost = decimalText(json::at(j, "cost"));
    p.profit = decimalText(json::at(j, "profit"));
    p.costUnit = decimalTextOpt(json::at(j, "cost_unit"));
    p.mpcUnit = decimalTextOpt(json::at(j, "mpc_unit"));
    return p;
}
