/*
 * Fills the parse result from the server's JSON, from the outer answer down to the document and
 * its items. Two kinds of reading are mixed: strict readers, which reject a member of the wrong
 * kind, and lenient ones, which take a value's text or number form. Numbers stay optional, so a
 * missing amount is not confused with zero.
 */
#include "ponude/models/parsed_doc.h"

#include "utils/json_strict.h"

namespace tj = tesmor::json;

namespace {
// "value as text": absent for a missing or null value, else its text form.
std::optional<QString> valueText(const Json &obj, const char *key) { return tj::textOpt(tj::at(obj, key)); }
std::optional<double> real(const Json &obj, const char *key) { return tj::decimalCommaOpt(tj::at(obj, key)); }
} // namespace

ParsedItem ParsedItem::fromJson(const Json &obj)
{
    ParsedItem it;
    it.code = tj::text(tj::at(obj, "code"));
    it.name = tj::text(tj::at(obj, "name"));
    it.uom = tj::text(tj::at(obj, "uom"));
    it.qty = real(obj, "qty");
    it.vatRate = real(obj, "vat_rate");
    it.unitPrice = real(obj, "unit_price");
    it.discountPercent = real(obj, "discount_percent");
    it.lineTotal = real(obj, "line_total");
    return it;
}

ParsedDoc ParsedDoc::fromJson(const Json &obj)
{
    // Stands in for a missing vendor, customer or totals object, so the lookups below run the same
    // way and find nothing. Being static, it is built once and can be bound by reference.
    static const Json empty = Json::object();
    ParsedDoc d;
    d.docType = tj::strictTextOrNull(obj, "doc_type");
    // Read by its text form, unlike the type and the date around it, so a document number sent as
    // a JSON number is accepted.
    d.docNo = valueText(obj, "doc_no");
    d.date = tj::strictTextOrNull(obj, "date");
    // These pointers refer into obj and own nothing; null means the part was not sent.
    const Json *vendor = tj::strictObjectOrNull(obj, "vendor");
    const Json *customer = tj::strictObjectOrNull(obj, "customer");
    const Json *totals = tj::strictObjectOrNull(obj, "totals");
    d.vendorName = valueText(vendor ? *vendor : empty, "name");
    d.vendorOib = valueText(vendor ? *vendor : empty, "oib");
    d.customerName = valueText(customer ? *customer : empty, "name");
    d.customerOib = valueText(customer ? *customer : empty, "oib");
    d.vatBase = real(totals ? *totals : empty, "vat_base");
    d.vatAmount = real(totals ? *totals : empty, "vat_amount");
    d.grandTotal = real(totals ? *totals : empty, "grand_total");
    // Without an "items" array the list simply stays empty.
    if (const Json *items = tj::strictArrayOrNull(obj, "items"))
        d.items = tj::objectsOf<QList<ParsedItem>>(*items, &ParsedItem::fromJson);
    return d;
}

ParsedDocResponse ParsedDocResponse::fromJson(const Json &obj)
{
    ParsedDocResponse r;
    const Json *ok = tj::find(obj, "ok");
    // Only a JSON true counts as success; a missing member, the number 1 or the text "true" all
    // give false.
    r.ok = ok && ok->is_boolean() && ok->get<bool>();
    const Json &doc = tj::at(obj, "doc");
    // Absence is kept apart from an empty document: without a "doc" object the optional stays
    // unset.
    if (doc.is_object())
        r.doc = ParsedDoc::fromJson(doc);
    r.confidence = real(obj, "confidence");
    // The list itself is read strictly, but its entries are taken by their text form.
    if (const Json *warnings = tj::strictArrayOrNull(obj, "warnings"))
        for (const Json &w : *warnings)
            r.warnings << tj::text(w);
    if (const Json *unread = tj::strictArrayOrNull(obj, "unread_lines"))
        for (const Json &line : *unread)
            r.unreadLines << tj::text(line);
    r.error = tj::strictTextOrNull(obj, "error");
    r.detail = tj::strictTextOrNull(obj, "detail");
    r.file = tj::strictTextOrNull(obj, "file");
    r.line = tj::wholeOrCutDecimalOpt(tj::at(obj, "line"));
    r.code = tj::strictTextOrNull(obj, "code");
    r.rawText = tj::strictTextOrNull(obj, "raw_text");
    // Read and not kept: a wrong kind still fails the answer.
    (void)tj::strictTextOrNull(obj, "vendor_key");
    return r;
}

ParsedDocResponse ParsedDocResponse::failure(const QString &error)
{
    // Success is false by default, and the code, document and raw text stay unset, so a check for
    // "NO_PROFILE" does not match this result.
    ParsedDocResponse r;
    r.error = error;
    return r;
}
