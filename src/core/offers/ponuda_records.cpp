#include "core/offers/dobavljac.h"
#include "core/offers/kupac.h"
#include "core/offers/ponuda.h"
#include "utils/reader_error.h"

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
} // namespace

Ponuda Ponuda::fromJson(const Json &row)
{
    Ponuda p;
    p.id = tj::strictIntOrNull(row, "id");
    tj::strictIntOrNull(row, "created_by_user_id");
    tj::strictIntOrNull(row, "last_modified_by_user_id");
    p.brojPonude = tj::text(tj::at(row, "broj_ponude"));
    p.kupac = tj::text(tj::at(row, "kupac"));
    p.dobavljacNaziv = textIfPresent(row, "dobavljac_naziv");
    p.vezaDokument = textIfPresent(row, "veza_dokument");
    const Json &acc = tj::at(row, "prihvacena");
    p.prihvacena = acc.is_number() && acc.get<double>() == 1.0;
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
