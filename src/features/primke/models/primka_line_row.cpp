/*
 * Turns one goods-receipt line into JSON and back under fixed keys. Reading and writing use the
 * same twelve names, so a key changed in one method has to change in the other, or that field is
 * lost on the round trip. Optional texts and the line value are written as null when they are
 * empty.
 */
#include "features/primke/models/primka_line_row.h"
#include "features/primke/models/primke_models.h"

namespace json = tesmor::json;

namespace {
Json optText(const OptionalText &t) { return t ? Json(json::s(*t)) : Json(); }
} // namespace

PrimkaLineRow PrimkaLineRow::fromJson(const Json &j)
{
    PrimkaLineRow r;
    r.docNo = primke::asInt(json::at(j, "doc_no"));
    r.docDate = json::text(json::at(j, "doc_date"));
    r.supplier = json::text(json::at(j, "supplier"));
    r.supplierOib = json::textOpt(json::at(j, "supplier_oib"));
    r.supplierMjesto = json::textOpt(json::at(j, "supplier_mjesto"));
    r.sku = json::text(json::at(j, "sku"));
    r.naziv = json::textOpt(json::at(j, "naziv"));
    r.jmj = json::textOpt(json::at(j, "jmj"));
    r.kolicina = primke::dbl(json::at(j, "kolicina"));
    r.nabavna = primke::dbl(json::at(j, "nabavna"));
    r.mpc = primke::dbl(json::at(j, "mpc"));
    const Json &lv = json::at(j, "line_value");
    // Left unset for null, so an absent line value stays distinct from a real 0 and toJson writes
    // null for it again.
    if (!lv.is_null())
        r.lineValue = primke::dbl(lv);
    return r;
}

Json PrimkaLineRow::toJson() const
{
    Json j = Json::object();
    j["doc_no"] = docNo;
    j["doc_date"] = json::s(docDate);
    j["supplier"] = json::s(supplier);
    j["supplier_oib"] = optText(supplierOib);
    j["supplier_mjesto"] = optText(supplierMjesto);
    j["sku"] = json::s(sku);
    j["naziv"] = optText(naziv);
    j["jmj"] = optText(jmj);
    j["kolicina"] = json::finiteOr(kolicina);
    j["nabavna"] = json::finiteOr(nabavna);
    j["mpc"] = json::finiteOr(mpc);
    j["line_value"] = lineValue ? Json(json::finiteOr(*lineValue)) : Json();
    return j;
}
