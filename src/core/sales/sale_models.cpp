/*
 * Converts the records of the sales analysis from JSON and, for those that are also stored or
 * sent, back to it. Reading is lenient: many fields accept both a snake_case and a camelCase key,
 * and missing values become a default or stay empty, depending on the field. Writing uses one
 * fixed key per field, and it must be a key that the matching fromJson knows, or the value is lost
 * on the next read. The SaleRecord readers are shared by several of the other records, so a change
 * to one of them reaches further than the sold lines.
 */
#include "core/sales/sale_models.h"

#include "utils/date_range.h"
#include "utils/hr_format.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace json = tesmor::json;

using json::firstNumber;
using json::firstOf;

// ---------------------------------------------------------------------------

double SaleRecord::readD(const Json &v) { return json::toDouble(v, 0.0); }
// For fields that must hold a number: what cannot be read becomes 0. The two optional readers
// below keep such a value empty instead, so a missing price is not mistaken for a price of zero.
qint64 SaleRecord::readI(const Json &v) { return json::toInt(v, 0, false); }
std::optional<double> SaleRecord::readDn(const Json &v) { return json::doubleOpt(v); }
std::optional<qint64> SaleRecord::readIn(const Json &v) { return json::intOpt(v, false); }

// The default initialiser of SaleRecord::jmj calls this for new records. A static inside the
// function is built at the first call, so it is ready even for a record made during static
// initialisation, and C++ guarantees that threads racing to that first call build it once.
const SharedText &SaleRecord::defaultUnit()
{
    static const SharedText kom = SharedText::immortal(QStringLiteral("KOM"));
    return kom;
}

// Keys given as a pair are two spellings of one field. toJson writes the camelCase one, so that
// spelling has to stay in the list even if the server sends the other.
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
    // A line without a unit gets the same unit as a default record.
    r.jmj = json::text(json::at(j, "jmj"), QStringLiteral("KOM"));
    // Quantity falls back to 0, while the price and amounts below stay empty when absent.
    r.quantity = readD(json::at(j, "quantity"));
    r.mpc = readDn(json::at(j, "mpc"));
    r.revenue = readDn(json::at(j, "revenue"));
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

// Empty optionals are written as null rather than dropped, so every record carries the full set of
// keys. sale_chunk::write repeats these keys by hand in this order; change both together.
Json SaleRecord::toJson() const
{
    Json j = Json::object();
    j["date"] = json::s(date);
    j["docNo"] = docNo;
    j["docNoLabel"] = json::textOrNull(docNoLabel);
    j["sku"] = json::s(sku);
    j["productName"] = json::s(productName);
    j["customerCode"] = json::textOrNull(customerCode);
    j["customerName"] = json::textOrNull(customerName);
    j["opis"] = json::textOrNull(opis);
    j["jmj"] = json::s(jmj);
    // JSON has no form for NaN or infinity, so floating-point values go through a helper instead
    // of being assigned directly.
    j["quantity"] = json::finiteOr(quantity);
    j["mpc"] = json::numberOrNull(mpc);
    j["revenue"] = json::numberOrNull(revenue);
    j["costUnit"] = json::numberOrNull(costUnit);
    j["costTotal"] = json::numberOrNull(costTotal);
    j["baseAmount"] = json::numberOrNull(baseAmount);
    j["vatAmount"] = json::numberOrNull(vatAmount);
    j["vatRate"] = json::intOrNull(vatRate);
    j["marginAmount"] = json::numberOrNull(marginAmount);
    j["profitAmount"] = json::numberOrNull(profitAmount);
    j["discountPercent"] = json::numberOrNull(discountPercent);
    j["discountAmount"] = json::numberOrNull(discountAmount);
    return j;
}

// ---------------------------------------------------------------------------

SalesStats SalesStats::fromJson(const Json &j)
{
    SalesStats s;
    // The quantity, counts and dates have one spelling each; only the money totals below are
    // looked up under two.
    s.totalQuantity = SaleRecord::readD(json::at(j, "totalQuantity"));
    s.uniqueProducts = SaleRecord::readI(json::at(j, "uniqueProducts"));
    s.transactionCount = SaleRecord::readI(json::at(j, "transactionCount"));
    s.dayCount = SaleRecord::readI(json::at(j, "dayCount"));
    s.dateFrom = json::textOpt(json::at(j, "dateFrom"));
    s.dateTo = json::textOpt(json::at(j, "dateTo"));
    // Totals are plain numbers, not optionals: one that is missing reads as 0 and cannot be told
    // from a real zero afterwards.
    s.totalRevenue = SaleRecord::readD(firstOf(j, {"totalRevenue", "total_revenue"}));
    s.totalBase = SaleRecord::readD(firstOf(j, {"totalBase", "total_base"}));
    s.totalVat = SaleRecord::readD(firstOf(j, {"totalVat", "total_vat"}));
    s.totalCost = SaleRecord::readD(firstOf(j, {"totalCost", "total_cost"}));
    s.totalMargin = SaleRecord::readD(firstOf(j, {"totalMargin", "total_margin"}));
    s.totalProfit = SaleRecord::readD(firstOf(j, {"totalProfit", "total_profit"}));
    s.totalDiscountAmount = SaleRecord::readD(firstOf(j, {"totalDiscountAmount", "total_discount_amount"}));
    return s;
}

// An open start or end of the period is written as null, and the totals always as numbers.
Json SalesStats::toJson() const
{
    Json j = Json::object();
    j["totalQuantity"] = json::finiteOr(totalQuantity);
    j["uniqueProducts"] = uniqueProducts;
    j["transactionCount"] = transactionCount;
    j["dayCount"] = dayCount;
    j["dateFrom"] = json::textOrNull(dateFrom);
    j["dateTo"] = json::textOrNull(dateTo);
    j["totalRevenue"] = json::finiteOr(totalRevenue);
    j["totalBase"] = json::finiteOr(totalBase);
    j["totalVat"] = json::finiteOr(totalVat);
    j["totalCost"] = json::finiteOr(totalCost);
    j["totalMargin"] = json::finiteOr(totalMargin);
    j["totalProfit"] = json::finiteOr(totalProfit);
    j["totalDiscountAmount"] = json::finiteOr(totalDiscountAmount);
    return j;
}

// ---------------------------------------------------------------------------

SalesImport SalesImport::fromJson(const Json &j)
{
    SalesImport s;
    // The FromText readers are used for ids and counts here, where SaleRecord uses readI, so the
    // two records do not share one number reader.
    s.id = json::toIntFromText(json::at(j, "id"));
    s.docName = json::text(firstOf(j, {"doc_name", "docName"}));
    s.docSha256 = json::textOpt(firstOf(j, {"doc_sha256", "docSha256"}));
    // Three spellings are accepted; toJson writes uploadedAtUtc.
    s.uploadedAtUtc = json::text(firstOf(j, {"uploaded_at_utc", "uploadedAtUtc", "uploadedAt"}));
    s.periodFrom = json::textOpt(firstOf(j, {"period_from", "periodFrom"}));
    s.periodTo = json::textOpt(firstOf(j, {"period_to", "periodTo"}));
    s.workingDays = json::toIntFromText(firstOf(j, {"working_days", "workingDays"}));
    s.lineCount = json::toIntFromText(firstOf(j, {"line_count", "lineCount"}));
    s.uniqueSkus = json::toIntFromText(firstOf(j, {"unique_skus", "uniqueSkus"}));
    s.totalQty = json::toDecimalFromText(firstOf(j, {"total_qty", "totalQty"}));
    s.docCount = json::toIntFromText(firstOf(j, {"doc_count", "docCount"}));
    s.note = json::textOpt(json::at(j, "note"));
    // Each entry of the list is built by ImportTakenFrom::fromJson, which accepts both spellings
    // itself.
    s.replacedFrom = json::objectsOf<std::vector<ImportTakenFrom>>(firstOf(j, {"replaced_from", "replacedFrom"}),
                                                             &ImportTakenFrom::fromJson);
    s.skippedLines = json::toIntFromText(firstOf(j, {"skipped_lines", "skippedLines"}));
    return s;
}

// Builds one bullet line for each earlier import that lost documents, then puts the heading above
// them. The heading is added last because it may only appear when at least one line was made.
QString SalesImport::deletionNote() const
{
    QStringList named;
    for (const ImportTakenFrom &t : replacedFrom) {
        // An entry without documents has nothing to lose, and a list made up of such entries gives
        // an empty note.
        if (t.documents <= 0)
            continue;
        // Croatian needs three noun forms after a number: 1 dokument, 3 dokumenta, 5 dokumenata.
        // The helper picks one by the count.
        QString line = QString::fromUtf8("• ") + tesmor::formatIntHr(t.documents) + u' ' +
                       tesmor::countWordsHr(t.documents, QStringLiteral("dokument"), QStringLiteral("dokumenta"),
                                            QStringLiteral("dokumenata")) +
                       QString::fromUtf8(" iz importa „%1“").arg(t.docName);
        // The pattern is 19 characters long and must match the whole text, so anything after the
        // seconds is cut off first: "2024-05-02 22:30:00.123" becomes "2024-05-02 22:30:00". A
        // text in another form, such as one with a T between date and time, gives an invalid
        // value, and the line then goes without a date.
        QDateTime at = QDateTime::fromString(t.uploadedAtUtc.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (at.isValid()) {
            // fromString yields a local time. setTimeSpec keeps the clock reading and only marks
            // it as UTC; toLocalTime then does the real conversion. The order matters for the day
            // shown: 22:30 UTC on 2 May is 00:30 on 3 May in Zagreb.
            at.setTimeSpec(Qt::UTC);
            line += QString::fromUtf8(" (uvezen %1.)").arg(tesmor::formatDateHr(at.toLocalTime().date()));
        }
        named << line;
    }
    if (named.isEmpty())
        return {};
    return QString::fromUtf8("Ovaj import je zamijenio dokumente ranijih importa; brisanjem nestaju i oni:\n") +
           named.join(u'\n');
}

// Reads both the server's entries and those that SalesImport::toJson has written.
ImportTakenFrom ImportTakenFrom::fromJson(const Json &j)
{
    ImportTakenFrom t;
    t.docName = json::text(firstOf(j, {"doc_name", "docName"}));
    t.uploadedAtUtc = json::text(firstOf(j, {"uploaded_at_utc", "uploadedAtUtc"}));
    t.documents = json::toIntFromText(json::at(j, "documents"));
    return t;
}

Json ImportTakenFrom::toJson() const
{
    Json j = Json::object();
    j["docName"] = json::s(docName);
    j["uploadedAtUtc"] = json::s(uploadedAtUtc);
    j["documents"] = documents;
    return j;
}

// Writes the camelCase spelling of every key, which fromJson lists as an alternative to the
// snake_case one.
Json SalesImport::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["docName"] = json::s(docName);
    j["docSha256"] = json::textOrNull(docSha256);
    j["uploadedAtUtc"] = json::s(uploadedAtUtc);
    j["periodFrom"] = json::textOrNull(periodFrom);
    j["periodTo"] = json::textOrNull(periodTo);
    j["workingDays"] = workingDays;
    j["lineCount"] = lineCount;
    j["uniqueSkus"] = uniqueSkus;
    j["totalQty"] = json::finiteOr(totalQty);
    j["docCount"] = docCount;
    j["note"] = json::textOrNull(note);
    // Written even when empty, as [], unlike skippedLines below.
    Json taken = Json::array();
    for (const ImportTakenFrom &t : replacedFrom)
        taken.push_back(t.toJson());
    j["replacedFrom"] = std::move(taken);
    // Only where lines were skipped: the record's written form stays as it was.
    if (skippedLines > 0)
        j["skippedLines"] = skippedLines;
    return j;
}

// ---------------------------------------------------------------------------

SalesMeta SalesMeta::fromJson(const Json &j)
{
    // Each field has a single snake_case key here, with no camelCase alternative.
    SalesMeta m;
    m.maxImportId = json::toIntFromText(json::at(j, "max_import_id"));
    m.maxImportUploadedAtUtc = json::text(json::at(j, "max_import_uploaded_at_utc"));
    m.maxLineUploadedAtUtc = json::text(json::at(j, "max_line_uploaded_at_utc"));
    m.totalLines = json::toIntFromText(json::at(j, "total_lines"));
    m.fingerprint = json::text(json::at(j, "fingerprint"));
    return m;
}

// Keeps the snake_case keys, unlike the other records: fromJson knows no other spelling, so
// camelCase keys would read back as defaults.
Json SalesMeta::toJson() const
{
    Json j = Json::object();
    j["max_import_id"] = maxImportId;
    j["max_import_uploaded_at_utc"] = json::s(maxImportUploadedAtUtc);
    j["max_line_uploaded_at_utc"] = json::s(maxLineUploadedAtUtc);
    j["total_lines"] = totalLines;
    j["fingerprint"] = json::s(fingerprint);
    return j;
}

// ---------------------------------------------------------------------------

TopProduct TopProduct::fromJson(const Json &j)
{
    TopProduct t;
    t.sku = json::text(json::at(j, "sku"));
    t.name = json::text(json::at(j, "name"));
    t.value = SaleRecord::readD(json::at(j, "value"));
    // The fallbacks for jmj and metric repeat the member initialisers in the header; keep the two
    // in step, so that a missing key and a default object agree.
    t.jmj = json::text(json::at(j, "jmj"), QStringLiteral("KOM"));
    t.qty = SaleRecord::readD(json::at(j, "qty"));
    t.metric = json::text(json::at(j, "metric"), QStringLiteral("quantity"));
    return t;
}

Json TopProduct::toJson() const
{
    Json j = Json::object();
    j["sku"] = json::s(sku);
    j["name"] = json::s(name);
    j["value"] = json::finiteOr(value);
    j["jmj"] = json::s(jmj);
    j["qty"] = json::finiteOr(qty);
    j["metric"] = json::s(metric);
    return j;
}

// ---------------------------------------------------------------------------

DailyPoint DailyPoint::fromJson(const Json &j)
{
    DailyPoint p;
    p.date = json::text(json::at(j, "date"));
    p.quantity = SaleRecord::readD(json::at(j, "quantity"));
    p.count = SaleRecord::readI(json::at(j, "count"));
    // The amounts go by different names in different answers, so each has a list of keys. They are
    // optional: a day without a figure stays empty instead of showing as 0, and toJson writes it
    // as null, under the first key of each list.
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
    j["date"] = json::s(date);
    j["quantity"] = json::finiteOr(quantity);
    j["count"] = count;
    j["revenue"] = json::numberOrNull(revenue);
    j["profit"] = json::numberOrNull(profit);
    j["margin"] = json::numberOrNull(margin);
    j["vat"] = json::numberOrNull(vat);
    j["base"] = json::numberOrNull(base);
    j["cost"] = json::numberOrNull(cost);
    return j;
}

// ---------------------------------------------------------------------------

PagedSales PagedSales::fromJson(const Json &j) { return json::pageFromJson<PagedSales>(j); }

// Shares its field handling with fromJson through the page helpers in tesmor::json. Server answers
// go through fromAnswer instead, which can fall back on the request.
Json PagedSales::toJson() const { return json::pageToJson(*this); }

// Unwraps the answer's payload and fills gaps from the request. Asked for page 3 with 50 per page,
// an answer that holds only items gives page 3, pageSize 50 and total 0.
PagedSales PagedSales::fromAnswer(const Json &answer, qint64 page, qint64 pageSize, const QString &sortBy,
                                  const QString &sortDir)
{
    // Kept as a local value, so the lookups below read from an object that lives until the
    // function returns.
    const Json o = json::asMap(json::payload(answer));
    PagedSales p;
    p.items = json::objectsOf<std::vector<SaleRecord>>(json::at(o, "items"), &SaleRecord::fromJson);
    p.page = json::intFromText(json::at(o, "page")).value_or(page);
    p.pageSize = json::intFromText(json::at(o, "pageSize")).value_or(pageSize);
    // The request has no total to offer, so a missing one becomes 0 even when items arrived.
    p.total = json::intFromText(json::at(o, "total")).value_or(0);
    p.sortBy = json::textOpt(json::at(o, "sortBy")).value_or(sortBy);
    p.sortDir = json::textOpt(json::at(o, "sortDir")).value_or(sortDir);
    return p;
}

// ---------------------------------------------------------------------------

ProductStats ProductStats::fromJson(const Json &j)
{
    auto d = [&](std::initializer_list<const char *> keys) {
        return json::doubleCroatianOpt(firstOf(j, keys)).value_or(0);
    };
    ProductStats s;
    s.sku = json::text(json::at(j, "sku"));
    s.jmj = json::textOpt(firstOf(j, {"jmj", "unit", "uom"}));
    s.totalQty = d({"total_qty", "totalQty", "totalQuantity", "qty", "total"});
    s.revenue = d({"revenue", "total_revenue", "totalRevenue"});
    s.cost = d({"cost", "total_cost", "totalCost"});
    s.profit = d({"profit", "total_profit", "totalProfit"});
    // Has to come after revenue is set, because that is its fallback. With revenue "1.234,50" and
    // no costed_revenue the result is 1234.5; with costed_revenue "1.000,00" it is 1000. Reading
    // it through d would give 0 in the first case.
    s.costedRevenue = json::doubleCroatianOpt(firstOf(j, {"costed_revenue"})).value_or(s.revenue);
    s.lines = json::intFromText(firstOf(j, {"lines"})).value_or(0);
    s.linesWithoutCost = json::intFromText(firstOf(j, {"lines_without_cost"})).value_or(0);
    // The averages stay empty when absent, so no average is distinct from an average of 0.
    s.avgMpc = json::doubleCroatianOpt(firstOf(j, {"avg_mpc", "avgMpc"}));
    s.avgCostUnit = json::doubleCroatianOpt(firstOf(j, {"avg_cost_unit", "avgCostUnit"}));
    return s;
}

// Uses the decimal text readers, not the Croatian one of ProductStats, so the two article records
// do not parse number texts by the same function.
ProductDailyPoint ProductDailyPoint::fromJson(const Json &j)
{
    ProductDailyPoint p;
    p.date = json::text(json::at(j, "date"));
    p.qty = json::toDecimalFromText(firstOf(j, {"qty", "quantity"}));
    p.revenue = json::toDecimalFromText(json::at(j, "revenue"));
    p.cost = json::toDecimalFromText(json::at(j, "cost"));
    p.profit = json::toDecimalFromText(json::at(j, "profit"));
    // The day's amounts above fall back to a plain number, while the two unit prices stay empty
    // when they cannot be read.
    p.costUnit = json::decimalFromText(json::at(j, "cost_unit"));
    p.mpcUnit = json::decimalFromText(json::at(j, "mpc_unit"));
    return p;
}
