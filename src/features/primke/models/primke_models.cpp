/*
 * Converts the server's goods-receipt answers into records, and writes some of those records back
 * under the same keys for the cache. Each record reads its own members, and records that hold
 * lists hand the elements to primke::objectList, which throws through badShape when the list has
 * the wrong shape. Values that may be absent stay in optionals and are written as null, so they
 * come back as absent. A key has to be kept equal in a record's fromJson and toJson.
 */
#include "features/primke/models/primke_models.h"

#include "features/primke/data/primke_error.h"

using namespace tesmor::json;

// The one exit for JSON of the wrong shape: badShape("items") throws a PrimkeError whose text
// names "items". It never returns, so objectList carries on after the check without another test.
// Cache entries are read through it as well, so callers of either kind of reading have to expect
// the exception.
void primke::badShape(const char *what)
{
    throw PrimkeError(QStringLiteral("Neispravan odgovor poslužitelja: \"%1\" nije očekivanog oblika.")
                                .arg(QString::fromLatin1(what)));
}

PrimkeImport PrimkeImport::fromJson(const Json &j)
{
    PrimkeImport r;
    r.id = primke::asInt(at(j, "id"));
    r.filename = text(at(j, "filename"));
    r.sha256 = text(at(j, "sha256"));
    // Only an absent source becomes "manual", the same default the member has.
    r.source = textOpt(at(j, "source")).value_or(QStringLiteral("manual"));
    r.note = textOpt(at(j, "note"));
    r.importedBy = textOpt(at(j, "imported_by"));
    r.importedAt = textOpt(at(j, "imported_at"));
    r.parsedOk = primke::asBool(at(j, "parsed_ok"));
    r.primkeCount = primke::asInt(at(j, "primke_count"));
    r.stavkeCount = primke::asInt(at(j, "stavke_count"));
    r.periodFrom = textOpt(at(j, "period_from"));
    r.periodTo = textOpt(at(j, "period_to"));
    // Keeps "the server did not say" apart from a count of 0: null gives an empty optional, 0
    // gives an optional holding 0. The explicit optional type is needed because nullopt and a
    // plain number have no common type for the conditional.
    const auto count = [&j](const char *key) {
        const Json &v = at(j, key);
        return v.is_null() ? std::nullopt : std::optional<qint64>(primke::asInt(v));
    };
    r.yearPrimkeCount = count("year_primke_count");
    r.yearStavkeCount = count("year_stavke_count");
    r.yearPeriodFrom = textOpt(at(j, "year_period_from"));
    r.yearPeriodTo = textOpt(at(j, "year_period_to"));
    // toJson leaves this key out when nothing was skipped, so its absence is a normal case in
    // cached records.
    r.skippedLines = primke::asInt(at(j, "skipped_lines"));
    return r;
}

Json PrimkeImport::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["filename"] = s(filename);
    j["sha256"] = s(sha256);
    j["source"] = s(source);
    j["note"] = textOrNull(note);
    j["imported_by"] = textOrNull(importedBy);
    j["imported_at"] = textOrNull(importedAt);
    j["parsed_ok"] = parsedOk;
    j["primke_count"] = primkeCount;
    j["stavke_count"] = stavkeCount;
    j["period_from"] = textOrNull(periodFrom);
    j["period_to"] = textOrNull(periodTo);
    // An unknown count is written as null rather than 0, so that reading the cached record gives
    // an unknown count again.
    j["year_primke_count"] = yearPrimkeCount ? Json(*yearPrimkeCount) : Json();
    j["year_stavke_count"] = yearStavkeCount ? Json(*yearStavkeCount) : Json();
    j["year_period_from"] = textOrNull(yearPeriodFrom);
    j["year_period_to"] = textOrNull(yearPeriodTo);
    // Only where rows were skipped: the record's written form stays as it was.
    if (skippedLines > 0)
        j["skipped_lines"] = skippedLines;
    return j;
}

PrimkeSupplier PrimkeSupplier::fromJson(const Json &j)
{
    PrimkeSupplier r;
    r.id = primke::asInt(at(j, "id"));
    r.naziv = text(at(j, "naziv"));
    r.mjesto = textOpt(at(j, "mjesto"));
    r.oib = textOpt(at(j, "oib"));
    return r;
}

Json PrimkeSupplier::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["naziv"] = s(naziv);
    j["mjesto"] = textOrNull(mjesto);
    j["oib"] = textOrNull(oib);
    return j;
}

SupplierSummary SupplierSummary::fromJson(const Json &j)
{
    SupplierSummary r;
    r.id = primke::asInt(at(j, "id"));
    r.naziv = text(at(j, "naziv"));
    r.mjesto = textOpt(at(j, "mjesto"));
    r.oib = textOpt(at(j, "oib"));
    r.primki = primke::asInt(at(j, "primki"));
    r.stavki = primke::asInt(at(j, "stavki"));
    r.uniqueSku = primke::asInt(at(j, "unique_sku"));
    // Money and quantity totals are read as floating point, the counts above as whole numbers.
    r.nabavnaVrijednost = primke::asDouble(at(j, "nabavna_vrijednost"));
    return r;
}

Json SupplierSummary::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["naziv"] = s(naziv);
    j["mjesto"] = textOrNull(mjesto);
    j["oib"] = textOrNull(oib);
    j["primki"] = primki;
    j["stavki"] = stavki;
    j["unique_sku"] = uniqueSku;
    // JSON has no form for NaN or infinity, so floating-point members pass through finiteOr on the
    // way out.
    j["nabavna_vrijednost"] = finiteOr(nabavnaVrijednost);
    return j;
}

PrimkeStats PrimkeStats::fromJson(const Json &j)
{
    PrimkeStats r;
    r.totalPrimke = primke::asInt(at(j, "total_primke"));
    r.totalStavke = primke::asInt(at(j, "total_stavke"));
    r.totalNabavnaValue = primke::asDouble(at(j, "total_nabavna_value"));
    r.totalMpcValue = primke::asDouble(at(j, "total_mpc_value"));
    return r;
}

Json PrimkeStats::toJson() const
{
    Json j = Json::object();
    j["total_primke"] = totalPrimke;
    j["total_stavke"] = totalStavke;
    j["total_nabavna_value"] = finiteOr(totalNabavnaValue);
    j["total_mpc_value"] = finiteOr(totalMpcValue);
    return j;
}

PrimkeMeta PrimkeMeta::fromJson(const Json &j) { return PrimkeMeta{text(at(j, "fingerprint"))}; }

// Document number, date and supplier id are the values PrimkaDetailsScreen is constructed with, so
// a row read here carries what is needed to open its document.
PrimkaDocRow PrimkaDocRow::fromJson(const Json &j)
{
    PrimkaDocRow r;
    r.docNo = primke::asInt(at(j, "doc_no"));
    r.docDate = text(at(j, "doc_date"));
    r.supplierId = primke::asInt(at(j, "supplier_id"));
    r.supplier = text(at(j, "supplier"));
    r.mjesto = textOpt(at(j, "mjesto"));
    r.stavki = primke::asInt(at(j, "stavki"));
    r.ukupnoKom = primke::asDouble(at(j, "ukupno_kom"));
    r.vrijednost = primke::asDouble(at(j, "vrijednost"));
    return r;
}

Json PrimkaDocRow::toJson() const
{
    Json j = Json::object();
    j["doc_no"] = docNo;
    j["doc_date"] = s(docDate);
    j["supplier_id"] = supplierId;
    j["supplier"] = s(supplier);
    j["mjesto"] = textOrNull(mjesto);
    j["stavki"] = stavki;
    j["ukupno_kom"] = finiteOr(ukupnoKom);
    j["vrijednost"] = finiteOr(vrijednost);
    return j;
}

PagedPrimkeDocs PagedPrimkeDocs::fromJson(const Json &j)
{
    PagedPrimkeDocs r;
    r.page = primke::asInt(at(j, "page"));
    r.pageSize = primke::asInt(at(j, "pageSize"));
    r.total = primke::asInt(at(j, "total"));
    r.items = primke::objectList<PrimkaDocRow>(at(j, "items"), "items", &PrimkaDocRow::fromJson);
    return r;
}

Json PagedPrimkeDocs::toJson() const
{
    // This local array hides the member of the same name, which is why the loop has to say
    // this->items.
    Json items = Json::array();
    for (const auto &row : this->items)
        items.push_back(row.toJson());
    Json j = Json::object();
    j["page"] = page;
    j["pageSize"] = pageSize;
    j["total"] = total;
    // Moved because the array is not used again after this point.
    j["items"] = std::move(items);
    return j;
}

PrimkaDocHeader PrimkaDocHeader::fromJson(const Json &j)
{
    PrimkaDocHeader r;
    r.docNo = primke::asInt(at(j, "doc_no"));
    r.docDate = text(at(j, "doc_date"));
    r.supplier = text(at(j, "supplier"));
    r.mjesto = textOpt(at(j, "mjesto"));
    return r;
}

PrimkaLineDetails PrimkaLineDetails::fromJson(const Json &j)
{
    PrimkaLineDetails r;
    r.sku = text(at(j, "sku"));
    r.naziv = textOpt(at(j, "naziv"));
    r.jmj = textOpt(at(j, "jmj"));
    r.kolicina = primke::asDouble(at(j, "kolicina"));
    // The key here is "nabavna_cijena", while the parsed line in PrimkaLineRow uses "nabavna" for
    // its field; the two are not interchangeable.
    r.nabavna = primke::asDouble(at(j, "nabavna_cijena"));
    r.mpc = primke::asDouble(at(j, "mpc"));
    // Has to stay empty when absent, because value() then multiplies: 3 pieces at 2.5 give 7.5. A
    // sent 0 is kept and makes value() return 0.
    r.lineValue = _asDoubleN(at(j, "line_value"));
    return r;
}

PrimkaDocDetails PrimkaDocDetails::fromJson(const Json &j)
{
    PrimkaDocDetails r;
    // A missing or null "doc" is not an error: doc stays empty, and the details screen then shows
    // its "not found" page. The lines are read regardless and can still throw.
    if (const Json &doc = at(j, "doc"); doc.is_object())
        r.doc = PrimkaDocHeader::fromJson(doc);
    r.lines = primke::objectList<PrimkaLineDetails>(at(j, "lines"), "lines", &PrimkaLineDetails::fromJson);
    return r;
}

SupplierSkuRow SupplierSkuRow::fromJson(const Json &j)
{
    SupplierSkuRow r;
    r.sku = text(at(j, "sku"));
    r.naziv = textOpt(at(j, "naziv"));
    r.jmj = textOpt(at(j, "jmj"));
    r.primki = primke::asInt(at(j, "primki"));
    r.ukupnoKom = primke::asDouble(at(j, "ukupno_kom"));
    r.ukupnaVrijednost = primke::asDouble(at(j, "ukupna_vrijednost"));
    r.avgNabavna = primke::asDouble(at(j, "avg_nabavna"));
    r.lastDate = textOpt(at(j, "last_date"));
    return r;
}

SupplierDetailsResponse SupplierDetailsResponse::fromJson(const Json &j)
{
    // Checked before anything else is read, because without a supplier the rest of the answer has
    // no use; the exception carries the server's own "ok" and "error" instead.
    const Json &sup = at(j, "supplier");
    if (!sup.is_object()) {
        const Json &ok = at(j, "ok");
        // The text form of "ok" as the answer wrote it (null when missing).
        const QString okText = ok.is_null() ? QStringLiteral("null") : text(ok, dumpText(ok));
        // With no "ok" in the answer the message starts "API odgovor nema supplier (ok=null). ",
        // followed by the error text.
        throw PrimkeError(QStringLiteral("API odgovor nema supplier (ok=") + okText + QStringLiteral("). ") +
                                text(at(j, "error")));
    }
    SupplierDetailsResponse r;
    r.supplier = PrimkeSupplier::fromJson(sup);
    r.total = primke::asInt(at(j, "total"));
    r.items = primke::objectList<SupplierSkuRow>(at(j, "items"), "items", &SupplierSkuRow::fromJson);
    return r;
}

// The dates are optional because an answer may come without them; the counts are plain numbers and
// cannot show that a key was absent.
PrimkeUploadResult PrimkeUploadResult::fromJson(const Json &j)
{
    PrimkeUploadResult r;
    r.fileId = primke::asInt(at(j, "file_id"));
    r.processed = primke::asInt(at(j, "processed"));
    r.skipped = primke::asInt(at(j, "skipped"));
    r.shortened = primke::asInt(at(j, "shortened"));
    r.replacedDocuments = primke::asInt(at(j, "replaced_documents"));
    r.minDate = textOpt(at(j, "min_date"));
    r.maxDate = textOpt(at(j, "max_date"));
    return r;
}
