/*
 * Turns the JSON objects of the server's answers into the offer records: offers, customers,
 * suppliers, suggestions, articles, price entries and monthly figures. Each fromJson starts from a
 * default record and fills it key by key, with the reader chosen per key deciding what a missing
 * or odd value becomes: an empty optional, a fallback number or a ReaderError. An error thrown
 * midway leaves the caller no half-filled record, since the record is a local returned only at the
 * end. An article suggestion also hands its whole object on to the label reader.
 */
#include "core/offers/artikl_predlozak.h"
#include "core/offers/artikl_prijedlog.h"
#include "core/offers/dobavljac.h"
#include "core/offers/dobavljac_prijedlog.h"
#include "core/offers/kupac.h"
#include "core/offers/ponuda.h"
#include "core/offers/prihvacene_mjesec.h"
#include "utils/reader_error.h"
#include "utils/text_utils.h"

#include <cmath>

namespace tj = tesmor::json;

namespace {
// The value as text; nothing when the key is missing (null reads as missing).
std::optional<QString> textIfPresent(const Json &obj, const char *key)
{
    const Json &v = tj::at(obj, key);
    if (v.is_null())
        return std::nullopt;
    return tj::text(v);
}

QString textOf(const Json &obj, const char *key) { return tj::text(tj::at(obj, key)); }

// A price of the articles list: a number, or a text with a decimal point or comma.
double listNumber(const Json &obj, const char *key) { return tj::doubleOpt(tj::at(obj, key), true).value_or(0.0); }
} // namespace

Ponuda Ponuda::fromJson(const Json &row)
{
    Ponuda p;
    p.id = tj::strictIntOrNull(row, "id");
    p.createdByUserId = tj::strictIntOrNull(row, "created_by_user_id");
    // The result is dropped because the record does not keep this id; the call matters only for
    // the check the reader itself makes.
    tj::strictIntOrNull(row, "last_modified_by_user_id");
    p.brojPonude = tj::text(tj::at(row, "broj_ponude"));
    p.kupac = tj::text(tj::at(row, "kupac"));
    p.dobavljacNaziv = textIfPresent(row, "dobavljac_naziv");
    p.vezaDokument = textIfPresent(row, "veza_dokument");
    const Json &acc = tj::at(row, "prihvacena");
    // Only the number 1 means accepted: true, the text "1", 2 and null all leave the offer not
    // accepted, without an error.
    p.prihvacena = acc.is_number() && acc.get<double>() == 1.0;
    // The one field tested here by hand: datum is no optional in the record, so an offer without a
    // readable date is refused, not given a made-up one.
    const std::optional<QDateTime> datum = tj::dateTimeOpt(tj::at(row, "datum"));
    if (!datum)
        throw tesmor::ReaderError(QStringLiteral("Neispravan odgovor poslužitelja: ponuda bez ispravnog datuma."));
    p.datum = *datum;
    p.ukupno = tj::strictNumber(row, "ukupno");
    p.ukupniRuc = tj::strictNumber(row, "ukupni_ruc");
    p.napomena = textIfPresent(row, "napomena");
    p.daniValjanja = int(tj::toIntFromText(tj::at(row, "dani_valjanja"), 30));
    p.createdByName = textIfPresent(row, "created_by_name");
    return p;
}

Kupac Kupac::fromJson(const Json &obj)
{
    Kupac k;
    // The fallback is 0, so an id of 0 can also mean that none could be read.
    k.id = tj::toIntFromText(tj::at(obj, "id"), 0);
    k.naziv = tj::text(tj::at(obj, "naziv"));
    k.adresa = textIfPresent(obj, "adresa");
    k.oib = textIfPresent(obj, "oib");
    k.mjesto = textIfPresent(obj, "mjesto");
    k.telefon = textIfPresent(obj, "telefon");
    return k;
}

Dobavljac Dobavljac::fromJson(const Json &obj)
{
    Dobavljac d;
    d.id = tj::toIntFromText(tj::at(obj, "id"), 0);
    d.naziv = tj::text(tj::at(obj, "naziv"));
    d.kontakt = textIfPresent(obj, "kontakt");
    d.email = textIfPresent(obj, "email");
    d.telefon = textIfPresent(obj, "telefon");
    d.adresa = textIfPresent(obj, "adresa");
    return d;
}

DobavljacPrijedlog DobavljacPrijedlog::fromJson(const Json &obj)
{
    DobavljacPrijedlog d;
    d.id = tj::intFromText(tj::at(obj, "id"));
    d.naziv = textOf(obj, "naziv");
    d.oib = textOf(obj, "oib");
    d.mjesto = textOf(obj, "mjesto");
    d.email = textOf(obj, "email");
    d.telefon = textOf(obj, "telefon");
    d.source = textIfPresent(obj, "source");
    return d;
}

ArtiklPrijedlog ArtiklPrijedlog::fromJson(const Json &obj)
{
    ArtiklPrijedlog a;
    a.sifra = textOf(obj, "sifra");
    a.naziv = textOf(obj, "naziv");
    // No value_or here, unlike listNumber: a figure that is not given stays empty and can be told
    // from a real 0.
    a.cijena = tj::doubleOpt(tj::at(obj, "cijena"));
    a.rabat = tj::doubleOpt(tj::at(obj, "rabat"));
    a.pdv = tj::doubleOpt(tj::at(obj, "pdv"));
    a.marza = tj::doubleOpt(tj::at(obj, "marza"));
    a.source = textIfPresent(obj, "source");
    a.naljepnica = ZaNaljepnicu::fromJson(obj);
    return a;
}

ArtiklPrijedlog::ZaNaljepnicu ArtiklPrijedlog::ZaNaljepnicu::fromJson(const Json &obj)
{
    // A label prints each text on one line: a name wrapped in its cell
    // keeps a space where it broke, never its words glued together.
    const auto trimmedFirst = [&obj](std::initializer_list<const char *> keys) {
        return tesmor::oneLine(tj::text(tj::firstOf(obj, keys)));
    };
    ZaNaljepnicu l;
    // The keys stand in order of preference, so rows with either naming fill the same label.
    l.sku = trimmedFirst({"sku", "sifra", "SIFRA_ROBE"});
    l.naziv = trimmedFirst({"naziv", "NAZIV_ROBE_USLUGE"});
    l.jmj = trimmedFirst({"jmj", "JMJ"});
    l.mpc = tj::decimalNumber(tj::firstOf(obj, {"mpc", "last_mpc", "CIJENA_S_PDV_OM", "CIJENA", "cijena"}), 0.0, true);
    return l;
}

ArtiklPredlozak ArtiklPredlozak::fromJson(const Json &obj)
{
    ArtiklPredlozak a;
    a.id = tj::intFromText(tj::at(obj, "id"));
    // The order is the reverse of the label's: a row holding both keys prefers sifra here and sku
    // there.
    a.sifra = tj::text(tj::firstOf(obj, {"sifra", "sku"}));
    a.naziv = textOf(obj, "naziv");
    a.nabavna = listNumber(obj, "nabavna");
    a.rabat = listNumber(obj, "rabat");
    return a;
}

CijenaZapis CijenaZapis::fromJson(const Json &obj)
{
    CijenaZapis c;
    // The date stays text and is not parsed, so an odd one does not fail the entry as it would an
    // offer.
    c.datum = textOf(obj, "datum");
    c.nabavna = listNumber(obj, "nabavna");
    c.rabat = listNumber(obj, "rabat");
    return c;
}

PrihvaceneMjesec PrihvaceneMjesec::fromJson(const Json &obj)
{
    PrihvaceneMjesec p;
    const Json &mjesec = tj::at(obj, "mjesec");
    if (mjesec.is_null())
        return p;
    if (!mjesec.is_number())
        throw tesmor::ReaderError(tj::wrongKindText("mjesec", "broj"));
    const double m = mjesec.get<double>();
    // The range is tested on the double, before the cast, because converting NaN or a huge number
    // to int is undefined. The upper bound is 13 since int() cuts the fraction: 12.5 becomes 12,
    // while 0.5 is turned away.
    if (!std::isfinite(m) || m < 1 || m >= 13)
        return p;
    p.mjesec = int(m);
    p.count = qint64(tj::strictNumber(obj, "prihvacene_count"));
    p.value = tj::strictNumber(obj, "prihvacene_ukupno");
    return p;
}
