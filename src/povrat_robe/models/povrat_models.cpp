/*
 * Turns the server's JSON into goods return records and an item back into JSON. Each fromJson
 * reads its keys one by one and is only as strict as the field's use demands: most odd values
 * become empty or absent, while a quantity of the wrong kind throws.
 */
#include "povrat_robe/models/povrat_models.h"

#include "core/api/api_exception.h"
#include "utils/text_utils.h"

#include <cmath>

namespace tj = tesmor::json;

namespace {

// Numbers are not converted to text here: a document number sent as 15 stays absent, "15" is kept.
std::optional<QString> textOnly(const Json &v)
{
    if (!v.is_string())
        return std::nullopt;
    return QString::fromStdString(v.get<std::string>());
}

} // namespace

PovratStavka PovratStavka::fromJson(const Json &j)
{
    PovratStavka s;
    s.sifra = tj::text(tj::at(j, "sifra"));
    s.naziv = tj::text(tj::at(j, "naziv"));
    const Json &k = tj::at(j, "kolicina");
    if (k.is_number()) {
        const double v = k.get<double>();
        // A number that is not finite leaves the quantity absent, as null does.
        if (std::isfinite(v))
            s.kolicina = v;
    } else if (!k.is_null()) {
        throw TesmorException(QStringLiteral("Količina stavke „%1” nije broj.").arg(s.naziv));
    }
    return s;
}

Json PovratStavka::toJson() const
{
    // Texts are trimmed on the way out, and an absent quantity is sent as 0.
    return Json{{"sifra", tesmor::trim(sifra).toStdString()},
                {"naziv", tesmor::trim(naziv).toStdString()},
                {"kolicina", kolicina.value_or(0.0)}};
}

DobavljacHit DobavljacHit::fromJson(const Json &j)
{
    DobavljacHit h;
    const Json &id = tj::at(j, "id");
    // 7 gives an id; 7.5 and "7" leave it absent.
    if (id.is_number_integer())
        h.id = id.get<qint64>();
    h.naziv = tj::text(tj::at(j, "naziv"));
    h.oib = tj::text(tj::at(j, "oib"));
    h.mjesto = tj::text(tj::at(j, "mjesto"));
    h.email = tj::text(tj::at(j, "email"));
    h.telefon = tj::text(tj::at(j, "telefon"));
    const Json &source = tj::at(j, "source");
    h.local = source.is_null() || tj::text(source) == QLatin1String("local");
    return h;
}

QString DobavljacHit::subtitle() const
{
    // Empty parts are skipped, so no separator stands without a text on both sides.
    QStringList parts;
    if (!oib.isEmpty())
        parts << QStringLiteral("OIB: ") + oib;
    if (!mjesto.isEmpty())
        parts << mjesto;
    if (!email.isEmpty())
        parts << email;
    if (!telefon.isEmpty())
        parts << QStringLiteral("📞 ") + telefon;
    return parts.join(QStringLiteral(" • "));
}

ArtiklHit ArtiklHit::fromJson(const Json &j)
{
    return {tj::textOpt(tj::at(j, "sifra")), tj::textOpt(tj::at(j, "naziv"))};
}

PovratRow PovratRow::fromJson(const Json &j)
{
    PovratRow r;
    r.id = tj::intFromText(tj::at(j, "id"));
    r.brojDokumenta = textOnly(tj::at(j, "broj_dokumenta"));
    r.dobavljacNaziv = tj::textOpt(tj::at(j, "dobavljac_naziv"));
    r.korisnik = tj::textOpt(tj::at(j, "korisnik"));
    r.napomena = tj::textOpt(tj::at(j, "napomena"));
    r.datumRaw = tj::textOpt(tj::at(j, "datum"));
    // An unreadable date leaves only `datum` absent; datumRaw still holds the text.
    if (const auto dt = tj::dateTimeOpt(tj::at(j, "datum")))
        r.datum = dt->date();
    return r;
}
