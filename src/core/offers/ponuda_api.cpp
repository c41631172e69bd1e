#include "core/offers/ponuda_api.h"
#include "core/api/api_client.h"
#include "core/preferences.h"
#include "core/offers/round2.h"
#include "utils/text_utils.h"

#include <QRegularExpression>
#include <QSet>

namespace tj = tesmor::json;
using tesmor::trim;

namespace {

constexpr int kSuggestionLimit = 15;

QString ymd(const QDate &d) { return d.toString(QString::fromUtf8("yyyy-MM-dd")); }

QString num(qint64 n) { return QString::number(n); }

Json str(const QString &s) { return Json(tj::s(s)); }

// A JSON body member for a number that must be finite.
Json real(double v) { return Json(tj::finiteOr(v)); }

[[noreturn]] void badShape(const QString &what)
{
    throw BadFormatException(QString::fromUtf8("Neispravan odgovor poslužitelja: %1").arg(what));
}

// Rows of an answer's "data" list kept as they came.
Json asIs(const Json &row) { return row; }

// The answer's "data" list, each row through `read`; see strictObjectsOf.
template <typename Row> QList<Row> dataRows(const Json &answer, Row (*read)(const Json &))
{
    return tj::strictObjectsOf<QList<Row>, BadFormatException>(answer, "data", read);
}

} // namespace

// ---------------------------------------------------------------------------
// Rules

void PonudaApi::throwIfRefused(const Json &answer, const char *method)
{
    tj::acceptedOrThrow<PonudaApiException>(answer, QString::fromUtf8("Greška (%1)").arg(QLatin1String(method)));
}

void PonudaApi::requireOk(const Json &answer, const char *method)
{
    if (!tj::okTrue(answer))
        throw PonudaApiException(tj::refusalText(answer, QString::fromUtf8("Greška (%1)").arg(QLatin1String(method))));
}

QString PonudaApi::normalizedName(const QString &name)
{
    static const QRegularExpression blanks(QString::fromUtf8("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString s = name.toLower();
    s.replace(blanks, QString::fromUtf8(" "));
    return trim(s);
}

QString PonudaApi::articleKey(const QString &sifra, const QString &naziv)
{
    const QString code = trim(sifra);
    if (!code.isEmpty())
        return QString::fromUtf8("sku:") + code.toUpper();
    return QString::fromUtf8("naziv:") + normalizedName(naziv);
}

QString PonudaApi::supplierKey(const DobavljacPrijedlog &d)
{
    const QString oib = trim(d.oib);
    if (!oib.isEmpty())
        return QString::fromUtf8("oib:") + oib;
    return QString::fromUtf8("naziv:") + normalizedName(d.naziv);
}

Json PonudaApi::stavkaJson(const PonudaStavka &s, bool update)
{
    Json j = Json::object();
    if (update) {
        j["id"] = tj::intOrNull(s.id);
        j["stavka_id"] = tj::intOrNull(s.id);
    } else {
        j["sifra"] = str(s.sifra);
        j["naziv"] = str(s.naziv);
    }
    j["kolicina"] = real(s.kolicina);
    j["nabavna"] = real(s.nabavna);
    j["rabat"] = real(s.rabat);
    j["marza"] = real(s.marza);
    j["kupcev_rabat"] = real(s.kupcevRabat);
    j["pdv"] = real(s.pdv);
    j["ruc"] = real(s.ruc);
    j["neto"] = real(s.neto());
    j["vpc"] = real(ponude::round2(s.vpcRaw()));
    j["mpc"] = real(s.mpc());
    j["iznos"] = real(s.iznos());
    j["ukupno"] = real(s.ukupno());
    j["ruc_ukupno"] = real(s.rucUkupno());
    j["napomena"] = str(s.napomena);
    return j;
}

PonudaStavka PonudaApi::stavkaFromJson(const Json &row)
{
    PonudaStavka::Values v;
    for (const char *key : {"stavka_id", "ponuda_stavka_id", "ponude_stavke_id", "item_id", "id"}) {
        const std::optional<qint64> id = tj::intFromText(tj::at(row, key));
        if (id && *id > 0) {
            v.id = id;
            break;
        }
    }
    v.kolicina = tj::strictNumber(row, "kolicina");
    v.nabavna = tj::strictNumber(row, "nabavna");
    v.rabat = tj::strictNumber(row, "rabat");
    v.marza = tj::strictNumber(row, "marza");
    v.ruc = tj::strictNumber(row, "ruc");
    v.kupcevRabat = tj::strictNumber(row, "kupcev_rabat");
    v.pdv = tj::strictNumber(row, "pdv", 25);
    v.napomena = tj::text(tj::at(row, "napomena"));
    return PonudaStavka(tj::text(tj::at(row, "naziv")), tj::text(tj::at(row, "sifra")), v);
}

qint64 PonudaApi::userId() const { return m_prefs.getInt(QString::fromUtf8("user_id")).value_or(0); }

// ---------------------------------------------------------------------------
// Offers

QCoro::Task<QList<Ponuda>> PonudaApi::fetchPonudeFiltered(PonudeFilter f)
{
    TextPairs query;
    QStringList words;
    for (const QString &w : {trim(f.searchKupac), trim(f.searchDobavljac)})
        if (!w.isEmpty())
            words << w;
    if (!words.isEmpty())
        query.emplace_back(QString::fromUtf8("q"), words.join(QLatin1Char(' ')));
    query.emplace_back(QString::fromUtf8("scope"), QString::fromUtf8("sve"));
    query.emplace_back(QString::fromUtf8("samo_prihvacene"), f.samoPrihvacene ? QString::fromUtf8("1") : QString::fromUtf8("0"));
    query.emplace_back(QString::fromUtf8("desc"), QString::fromUtf8("1"));
    query.emplace_back(QString::fromUtf8("limit"), QString::fromUtf8("200"));
    if (!f.sortBy.isEmpty())
        query.emplace_back(QString::fromUtf8("sort_by"), f.sortBy);
    if (f.from)
        query.emplace_back(QString::fromUtf8("from"), ymd(*f.from));
    if (f.to)
        query.emplace_back(QString::fromUtf8("to"), ymd(*f.to));
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/ponude_list.php"), query);
    co_return dataRows<Ponuda>(answer, &Ponuda::fromJson);
}

QCoro::Task<QList<PonudaStavka>> PonudaApi::fetchStavkeZaPonudu(qint64 ponudaId)
{
    const TextPairs args{{QString::fromUtf8("ponuda_id"), num(ponudaId)}};
    const Json answer =
        co_await m_api.getJson(QString::fromUtf8("/ponude_items.php"), args);
    co_return dataRows<PonudaStavka>(answer, &stavkaFromJson);
}

namespace {

// An offer's whole content as the create and replace routes take it.
Json offerBody(qint64 uid, int daniValjanja, QDate datum, const QString &dobavljac, const QString &kupac,
               const std::optional<QString> &napomena, const QList<PonudaStavka> &stavke, const QString &vezaDokument,
               const PonudaSupplierRef &supplier)
{
    Json body = Json::object();
    body["kupac"] = str(trim(kupac));
    body["dobavljac"] = str(trim(dobavljac));
    body["veza_dokument"] = str(trim(vezaDokument));
    body["datum"] = str(ymd(datum));
    body["dani_valjanja"] = daniValjanja;
    body["napomena"] = str(napomena.value_or(QString()));
    body["created_by_user_id"] = uid;
    body["last_modified_by_user_id"] = uid;
    Json items = Json::array();
    for (const PonudaStavka &s : stavke)
        items.push_back(PonudaApi::stavkaJson(s, false));
    body["stavke"] = std::move(items);
    if (supplier.dobavljacId)
        body["dobavljac_id"] = *supplier.dobavljacId;
    if (supplier.primkeSupplierId)
        body["primke_supplier_id"] = *supplier.primkeSupplierId;
    const std::vector<std::pair<const char *, QString>> optionalTexts = {{"dobavljac_oib", supplier.dobavljacOib},
                                                              {"dobavljac_mjesto", supplier.dobavljacMjesto},
                                                              {"dobavljac_source", supplier.dobavljacSource}};
    for (const auto &[key, value] : optionalTexts)
        if (!tesmor::isBlank(value))
            body[key] = str(trim(value));
    return body;
}

} // namespace

QCoro::Task<SpremljenaPonuda> PonudaApi::createPonuda(int daniValjanja, QDate datum, QString dobavljac, QString kupac,
                                          std::optional<QString> napomena, QList<PonudaStavka> stavke,
                                          QString vezaDokument, PonudaSupplierRef supplier)
{
    const qint64 uid = userId();
    if (uid < 1)
        throw PonudaApiException(
            QString::fromUtf8("U postavkama nije spremljen \"user_id\": nijedan korisnik nije prijavljen."));
    const Json body = offerBody(uid, daniValjanja, datum, dobavljac, kupac, napomena, stavke, vezaDokument, supplier);
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/ponuda_create.php"), body);
    throwIfRefused(answer, "createPonuda");
    const Json &data = tj::at(answer, "data");
    if (!data.is_object())
        badShape(QString::fromUtf8("\"data\" nije objekt."));
    SpremljenaPonuda saved;
    saved.id = tj::toIntFromText(tj::at(data, "id"), 0);
    saved.brojPonude = tj::text(tj::at(data, "broj_ponude"));
    co_return saved;
}

QCoro::Task<qint64> PonudaApi::insertPonuda(Ponuda &ponuda, PonudaSupplierRef supplier)
{
    const SpremljenaPonuda saved = co_await createPonuda(
        ponuda.daniValjanja, ponuda.datum.date(), ponuda.dobavljacNaziv.value_or(QString()), ponuda.kupac,
        ponuda.napomena, ponuda.stavke, ponuda.vezaDokument.value_or(QString()), supplier);
    if (saved.id < 1)
        throw PonudaApiException(QString::fromUtf8("Server nije vratio ispravan id za ponudu."));
    ponuda.id = saved.id;
    ponuda.brojPonude = saved.brojPonude;
    co_return qint64(saved.id);
}

QCoro::Task<void> PonudaApi::replacePonuda(Ponuda &ponuda, PonudaSupplierRef supplier)
{
    const qint64 uid = userId();
    if (!ponuda.id || *ponuda.id < 1)
        throw PonudaApiException(QString::fromUtf8("Ponuda nema ispravan ID za izmjenu."));
    Json body = offerBody(uid, ponuda.daniValjanja, ponuda.datum.date(), ponuda.dobavljacNaziv.value_or(QString()),
                          ponuda.kupac, ponuda.napomena, ponuda.stavke, ponuda.vezaDokument.value_or(QString()), supplier);
    body["id"] = *ponuda.id;
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/ponuda_replace.php"), body);
    throwIfRefused(answer, "replacePonuda");
    const Json &data = tj::at(answer, "data");
    if (data.is_object() && !tj::text(tj::at(data, "broj_ponude")).isEmpty())
        ponuda.brojPonude = tj::text(tj::at(data, "broj_ponude"));
}

QCoro::Task<void> PonudaApi::updateStavke(Ponuda ponuda, std::optional<QString> editCode)
{
    const qint64 uid = userId();
    for (qsizetype i = 0; i < ponuda.stavke.size(); ++i) {
        const auto &id = ponuda.stavke[i].id;
        if (!id || *id < 1)
            throw PonudaApiException(QString::fromUtf8("Stavka #%1 nema ispravan ID za update ponude.").arg(i + 1));
    }
    Json body = Json::object();
    body["ponuda_id"] = tj::intOrNull(ponuda.id);
    body["dani_valjanja"] = ponuda.daniValjanja;
    body["napomena"] = str(trim(ponuda.napomena.value_or(QString())));
    body["valjanost_dana"] = ponuda.daniValjanja;
    body["rok_valjanosti"] = ponuda.daniValjanja;
    body["valjanost"] = ponuda.daniValjanja;
    body["last_modified_by_user_id"] = uid < 1 ? Json() : Json(uid);
    Json items = Json::array();
    for (const PonudaStavka &s : ponuda.stavke)
        items.push_back(stavkaJson(s, true));
    body["stavke"] = std::move(items);
    if (editCode)
        body["sifra_uredivanja"] = str(*editCode);
    for (auto it = body.begin(); it != body.end();)
        it = it.value().is_null() ? body.erase(it) : std::next(it);
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/ponude_stavke_update.php"), body);
    requireOk(answer, "updateStavke");
}

QCoro::Task<void> PonudaApi::updatePonudaStatus(qint64 id, bool prihvacena)
{
    const Json args{{"id", id}, {"prihvacena", prihvacena ? 1 : 0}};
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/ponude_status.php"),
                                                args);
    throwIfRefused(answer, "updatePonudaStatus");
}

QCoro::Task<void> PonudaApi::deletePonuda(qint64 id)
{
    const Json args{{"id", id}};
    const Json answer = co_await m_api.deleteJson(QString::fromUtf8("/ponude_delete.php"), args);
    throwIfRefused(answer, "deletePonuda");
}

QCoro::Task<SettingsMap> PonudaApi::fetchSafeSettings()
{
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/ponude_settings_all.php"));
    const Json data = tj::objectOrEmpty<BadFormatException>(answer, "data");
    SettingsMap out;
    for (auto it = data.begin(); it != data.end(); ++it)
        out.emplace_back(tj::q(it.key()), tj::text(it.value()));
    const std::vector<std::pair<const char *, QString>> defaults = {
        {"primatelj", QString()},
        {"iban", QString()},
        {"model", QString::fromUtf8("00")},
        {"opis_placanja", QString::fromUtf8("Plaćanje po ponudi br. {BROJ}")}};
    for (const auto &[key, value] : defaults) {
        const QString k = QString::fromLatin1(key);
        if (std::none_of(out.begin(), out.end(), [&](const auto &p) { return p.first == k; }))
            out.emplace_back(k, value);
    }
    co_return out;
}

QCoro::Task<double> PonudaApi::fetchMinimalnaMarza()
{
    const TextPairs args{{QString::fromUtf8("key"), QString::fromUtf8("minimalna_marza")}};
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/ponude_settings_get.php"),
                                               args);
    const Json &data = tj::at(answer, "data");
    if (!data.is_object())
        badShape(QString::fromUtf8("nema objekta \"data\"."));
    co_return tj::toDecimalFromText(tj::at(data, "value"), 0.0);
}

QCoro::Task<void> PonudaApi::saveMultipleSettings(SettingsMap settings)
{
    Json map = Json::object();
    for (const auto &[k, v] : settings)
        map[tj::s(k)] = str(v);
    const Json args{{"settings", std::move(map)}};
    const Json answer =
        co_await m_api.postJson(QString::fromUtf8("/ponude_settings_save.php"), args);
    throwIfRefused(answer, "saveMultipleSettings");
}

QCoro::Task<PonudeDashboardSummary> PonudaApi::fetchDashboardSummary(int year)
{
    const TextPairs args{{QString::fromUtf8("year"), num(year)}};
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/ponude_dashboard_summary.php"),
                                               args);
    const Json d = tj::objectOrEmpty<BadFormatException>(answer, "data");
    PonudeDashboardSummary s;
    s.ukupnoPonuda = qint64(tj::strictNumber(d, "ukupno_ponuda"));
    s.ukupnoPrihvacene = qint64(tj::strictNumber(d, "ukupno_prihvacene"));
    s.ukupnaVrijednost = tj::strictNumber(d, "ukupna_vrijednost");
    s.ukupniRuc = tj::strictNumber(d, "ukupni_ruc");
    s.ukupnaVrijednostPrihvacene = tj::strictNumber(d, "ukupna_vrijednost_prihvacene");
    s.ukupniRucPrihvacene = tj::strictNumber(d, "ukupni_ruc_prihvacene");
    co_return s;
}

QCoro::Task<QList<PrihvaceneMjesec>> PonudaApi::fetchPrihvacenePoMjesecima(int year)
{
    const TextPairs args{{QString::fromUtf8("year"), num(year)}};
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/ponude_accepted_by_month.php"),
                                               args);
    co_return dataRows<PrihvaceneMjesec>(answer, &PrihvaceneMjesec::fromJson);
}

QCoro::Task<QList<std::pair<QString, double>>> PonudaApi::fetchTopKupciPrihvacene(int year)
{
    const TextPairs args{{QString::fromUtf8("year"), num(year)}, {QString::fromUtf8("limit"), QString::fromUtf8("5")}};
    const Json answer =
        co_await m_api.getJson(QString::fromUtf8("/ponude_dashboard_top_kupci.php"),
                               args);
    QList<std::pair<QString, double>> out;
    for (const Json &row : dataRows<Json>(answer, &asIs)) {
        QString name = trim(tj::text(tj::at(row, "kupac")));
        if (name.isEmpty())
            name = QString::fromUtf8("Nepoznato");
        out.emplace_back(name, tj::strictNumber(row, "ukupno"));
    }
    co_return out;
}

QCoro::Task<PonudeMonthSummary> PonudaApi::fetchPrihvaceneOvajMjesec(std::optional<QDate> today)
{
    // Calendar arithmetic on the date itself: the last day of the month is
    // the 31st of March even in a year whose summer time starts that day.
    const QDate d = today.value_or(QDate::currentDate());
    const QDate first(d.year(), d.month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    PonudeMonthSummary s;
    s.from = ymd(first);
    s.to = ymd(last);
    const TextPairs args{{QString::fromUtf8("from"), s.from}, {QString::fromUtf8("to"), s.to}};
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/ponude_month_accepted_summary.php"),
                                               args);
    const Json data = tj::objectOrEmpty<BadFormatException>(answer, "data");
    s.totalCount = qint64(tj::strictNumber(data, "total_count"));
    s.totalSum = tj::strictNumber(data, "total_sum");
    s.acceptedCount = qint64(tj::strictNumber(data, "accepted_count"));
    s.acceptedSum = tj::strictNumber(data, "accepted_sum");
    co_return s;
}

// ---------------------------------------------------------------------------
// Customers and recipients

QCoro::Task<QList<Kupac>> PonudaApi::fetchKupci(QString search)
{
    const TextPairs args{{QString::fromUtf8("q"), trim(search)}, {QString::fromUtf8("limit"), QString::fromUtf8("500")}};
    const Json answer = co_await m_api.getJson(
        QString::fromUtf8("/kupci_list.php"), args);
    co_return dataRows<Kupac>(answer, &Kupac::fromJson);
}

QCoro::Task<qint64> PonudaApi::createKupac(QString adresa, QString naziv, QString oib)
{
    const Json body{{"naziv", str(trim(naziv))}, {"adresa", str(trim(adresa))}, {"oib", str(trim(oib))},
                    {"mjesto", ""},              {"telefon", ""},               {"email", ""}};
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/kupac_create.php"), body);
    throwIfRefused(answer, "createKupac");
    co_return tj::newIdOf<PonudaApiException>(answer);
}

QCoro::Task<void> PonudaApi::updateKupac(QString adresa, qint64 id, QString naziv, QString oib,
                                        std::optional<Kupac> held)
{
    Json body{{"id", id}, {"naziv", str(trim(naziv))}, {"adresa", str(trim(adresa))}, {"oib", str(trim(oib))}};
    if (held && held->mjesto)
        body["mjesto"] = str(*held->mjesto);
    if (held && held->telefon)
        body["telefon"] = str(*held->telefon);
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/kupac_update.php"), body);
    throwIfRefused(answer, "updateKupac");
}

QCoro::Task<void> PonudaApi::deleteKupac(qint64 id)
{
    const Json args{{"id", id}};
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/kupac_delete.php"), args);
    throwIfRefused(answer, "deleteKupac");
}

QCoro::Task<QList<Kupac>> PonudaApi::searchPrimatelji(QString search)
{
    const TextPairs args{{QString::fromUtf8("q"), trim(search)}, {QString::fromUtf8("limit"), QString::fromUtf8("15")}};
    const Json answer = co_await m_api.getJson(
        QString::fromUtf8("/primatelji_search.php"), args);
    co_return dataRows<Kupac>(answer, &Kupac::fromJson);
}

QCoro::Task<qint64> PonudaApi::insertPrimatelj(NoviPrimatelj fields)
{
    Json body = Json::object();
    const std::pair<const char *, const QString *> members[] = {{"naziv", &fields.naziv},   {"oib", &fields.oib},
                                                                {"adresa", &fields.adresa}, {"mjesto", &fields.mjesto},
                                                                {"telefon", &fields.telefon}, {"email", &fields.email}};
    for (const auto &[key, value] : members)
        body[key] = str(trim(*value));
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/primatelji_create.php"), body);
    throwIfRefused(answer, "insertPrimatelj");
    co_return tj::newIdOf<PonudaApiException>(answer);
}

// ---------------------------------------------------------------------------
// Suppliers

QCoro::Task<QList<Dobavljac>> PonudaApi::fetchDobavljaci(QString search)
{
    const TextPairs args{{QString::fromUtf8("q"), trim(search)}, {QString::fromUtf8("limit"), QString::fromUtf8("500")}};
    const Json answer = co_await m_api.getJson(
        QString::fromUtf8("/dobavljaci_search1.php"), args);
    co_return dataRows<Dobavljac>(answer, &Dobavljac::fromJson);
}

QCoro::Task<QList<Dobavljac>> PonudaApi::searchDobavljaci(QString search, int limit)
{
    const TextPairs args{{QString::fromUtf8("q"), trim(search)}, {QString::fromUtf8("limit"), num(limit)}};
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/dobavljaci_search.php"),
                                               args);
    co_return dataRows<Dobavljac>(answer, &Dobavljac::fromJson);
}

QCoro::Task<qint64> PonudaApi::insertDobavljac(QString adresa, QString email, QString kontakt, QString naziv,
                                               QString telefon)
{
    const Json body{{"naziv", str(trim(naziv))}, {"kontakt", str(trim(kontakt))}, {"email", str(trim(email))},
                    {"telefon", str(trim(telefon))}, {"adresa", str(trim(adresa))}};
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/dobavljaci_create.php"), body);
    throwIfRefused(answer, "insertDobavljac");
    co_return tj::newIdOf<PonudaApiException>(answer);
}

QCoro::Task<void> PonudaApi::updateDobavljac(QString adresa, QString email, qint64 id, QString kontakt, QString naziv,
                                             QString telefon)
{
    const Json body{{"id", id},
                    {"naziv", str(trim(naziv))},
                    {"kontakt", str(trim(kontakt))},
                    {"email", str(trim(email))},
                    {"telefon", str(trim(telefon))},
                    {"adresa", str(trim(adresa))}};
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/dobavljaci_update.php"), body);
    throwIfRefused(answer, "updateDobavljac");
}

QCoro::Task<void> PonudaApi::deleteDobavljac(qint64 id)
{
    const Json args{{"id", id}};
    const Json answer = co_await m_api.deleteJson(QString::fromUtf8("/dobavljaci_delete.php"), args);
    throwIfRefused(answer, "deleteDobavljac");
}

QCoro::Task<qint64> PonudaApi::ensureDobavljacExists(QString naziv)
{
    const Json args{{"naziv", str(trim(naziv))}};
    const Json answer =
        co_await m_api.postJson(QString::fromUtf8("/dobavljaci_ensure.php"), args);
    throwIfRefused(answer, "ensureDobavljacExists");
    co_return tj::newIdOf<PonudaApiException>(answer);
}

QCoro::Task<QList<DobavljacPrijedlog>> PonudaApi::searchPrimkeSuppliers(QString search, int limit)
{
    const TextPairs args{{QString::fromUtf8("q"), trim(search)}, {QString::fromUtf8("limit"), num(limit)}};
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/primke_suppliers.php"),
                                               args);
    co_return dataRows<DobavljacPrijedlog>(answer, &DobavljacPrijedlog::fromJson);
}

QCoro::Task<QList<DobavljacPrijedlog>> PonudaApi::searchDobavljaciCombined(QString search)
{
    const QList<DobavljacPrijedlog> primke = co_await searchPrimkeSuppliers(search, kSuggestionLimit);
    const QList<Dobavljac> own = co_await searchDobavljaci(search, kSuggestionLimit);
    QList<DobavljacPrijedlog> out;
    QSet<QString> seen;
    auto add = [&](DobavljacPrijedlog row) {
        const QString key = supplierKey(row);
        if (seen.contains(key))
            return;
        seen.insert(key);
        out.push_back(std::move(row));
    };
    for (const DobavljacPrijedlog &r : primke) {
        if (out.size() >= kSuggestionLimit)
            co_return out;
        // Only what the goods receipts know: their e-mail and phone are not offered.
        DobavljacPrijedlog entry;
        entry.id = r.id;
        entry.naziv = r.naziv;
        entry.oib = r.oib;
        entry.mjesto = r.mjesto;
        entry.source = QString::fromUtf8("primke");
        add(std::move(entry));
    }
    for (const Dobavljac &d : own) {
        if (out.size() >= kSuggestionLimit)
            break;
        DobavljacPrijedlog entry;
        entry.id = d.id;
        entry.naziv = d.naziv;
        entry.email = d.email.value_or(QString());
        entry.telefon = d.telefon.value_or(QString());
        entry.source = QString::fromUtf8("local");
        add(std::move(entry));
    }
    co_return out;
}

// ---------------------------------------------------------------------------
// Purchase e-mails

QCoro::Task<QStringList> PonudaApi::fetchPrimkeSupplierEmails(QString oib)
{
    TextPairs query;
    if (!trim(oib).isEmpty())
        query.emplace_back(QString::fromUtf8("oib"), trim(oib));
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/primke_supplier_emails.php"), query);
    const Json &d = tj::at(answer, "data");
    QStringList out;
    if (d.is_null())
        co_return out;
    if (!d.is_array())
        badShape(QString::fromUtf8("\"data\" nije popis."));
    for (const Json &e : d) {
        const QString t = tj::text(e);
        if (!tesmor::isBlank(t))
            out << t;
    }
    co_return out;
}

QCoro::Task<void> PonudaApi::addPrimkeSupplierEmail(QString email, QString oib)
{
    const Json args{{"oib", str(trim(oib))}, {"email", str(trim(email))}};
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/primke_supplier_emails.php"),
                                                args);
    throwIfRefused(answer, "addPrimkeSupplierEmail");
}

QCoro::Task<void> PonudaApi::removePrimkeSupplierEmail(QString email, QString oib)
{
    const Json args{{"oib", str(trim(oib))}, {"email", str(trim(email))}};
    const Json answer = co_await m_api.deleteJson(QString::fromUtf8("/primke_supplier_emails.php"),
                                                  args);
    throwIfRefused(answer, "removePrimkeSupplierEmail");
}

// ---------------------------------------------------------------------------
// Articles

QCoro::Task<QList<ArtiklPredlozak>> PonudaApi::fetchArtikliSaCijenama(QString search)
{
    const TextPairs args{{QString::fromUtf8("q"), trim(search)}, {QString::fromUtf8("limit"), QString::fromUtf8("500")}};
    const Json answer = co_await m_api.getJson(
        QString::fromUtf8("/artikli_list.php"), args);
    co_return dataRows<ArtiklPredlozak>(answer, &ArtiklPredlozak::fromJson);
}

QCoro::Task<qint64> PonudaApi::insertArtikl(QString naziv, QString sifra)
{
    const Json args{{"sifra", str(trim(sifra))}, {"naziv", str(trim(naziv))}};
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/artikl_create.php"),
                                                args);
    throwIfRefused(answer, "insertArtikl");
    co_return tj::newIdOf<PonudaApiException>(answer);
}

QCoro::Task<void> PonudaApi::updateArtikl(qint64 id, QString naziv, QString sifra)
{
    const Json args{{"id", id}, {"sifra", str(trim(sifra))}, {"naziv", str(trim(naziv))}};
    const Json answer =
        co_await m_api.postJson(QString::fromUtf8("/artikl_update.php"),
                                args);
    throwIfRefused(answer, "updateArtikl");
}

QCoro::Task<void> PonudaApi::deleteArtikl(qint64 id)
{
    const Json args{{"id", id}};
    const Json answer = co_await m_api.deleteJson(QString::fromUtf8("/artikl_delete.php"), args);
    throwIfRefused(answer, "deleteArtikl");
}

QCoro::Task<void> PonudaApi::insertArtiklCijena(qint64 artiklId, double kupcevRabat, double marza, double mpc,
                                                double nabavna, double pdv, double rabat, double vpc)
{
    const Json body{{"artikl_id", artiklId}, {"nabavna", real(nabavna)},         {"rabat", real(rabat)},
                    {"marza", real(marza)},  {"kupcev_rabat", real(kupcevRabat)}, {"pdv", real(pdv)},
                    {"vpc", real(vpc)},      {"mpc", real(mpc)}};
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/artikl_price_add.php"), body);
    throwIfRefused(answer, "insertArtiklCijena");
}

QCoro::Task<QList<CijenaZapis>> PonudaApi::fetchPovijestCijena(qint64 artiklId)
{
    const TextPairs args{{QString::fromUtf8("artikl_id"), num(artiklId)}};
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/artikli_history.php"),
                                               args);
    co_return dataRows<CijenaZapis>(answer, &CijenaZapis::fromJson);
}

QCoro::Task<QList<ArtiklPrijedlog>> PonudaApi::searchArtikli(QString mode, QString search)
{
    const TextPairs args{{QString::fromUtf8("q"), trim(search)},
                                                {QString::fromUtf8("mode"), mode},
                                                {QString::fromUtf8("limit"), QString::fromUtf8("15")}};
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/artikli_search.php"),
                                               args);
    co_return dataRows<ArtiklPrijedlog>(answer, &ArtiklPrijedlog::fromJson);
}

QCoro::Task<QList<ArtiklPrijedlog>> PonudaApi::searchSkuRollupArtikli(QString mode, QString search)
{
    const TextPairs args{{QString::fromUtf8("q"), trim(search)},
                                                {QString::fromUtf8("mode"), mode},
                                                {QString::fromUtf8("limit"), QString::fromUtf8("15")}};
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/sku_rollup_search.php"),
                                               args);
    co_return dataRows<ArtiklPrijedlog>(answer, &ArtiklPrijedlog::fromJson);
}

QCoro::Task<QList<ArtiklPrijedlog>> PonudaApi::searchArtikliCombined(QString mode, QString search)
{
    // One after the other, never in parallel; both answers before merging.
    const QList<ArtiklPrijedlog> rollup = co_await searchSkuRollupArtikli(mode, search);
    const QList<ArtiklPrijedlog> own = co_await searchArtikli(mode, search);
    QList<ArtiklPrijedlog> out;
    QSet<QString> seen;
    const std::vector<std::pair<const QList<ArtiklPrijedlog> *, const char *>> sources = {{&rollup, "rollup"},
                                                                                         {&own, "local"}};
    for (const auto &[rows, source] : sources) {
        for (const ArtiklPrijedlog &r : *rows) {
            if (out.size() >= kSuggestionLimit)
                co_return out;
            const QString key = articleKey(r.sifra, r.naziv);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            ArtiklPrijedlog copy = r;
            copy.source = QString::fromUtf8(source);
            out.push_back(std::move(copy));
        }
    }
    co_return out;
}

QCoro::Task<QList<ArtiklPrijedlog>> PonudaApi::searchStavkeByNazivCombined(QString search)
{
    co_return co_await searchArtikliCombined(QString::fromUtf8("naziv"), search);
}

QCoro::Task<QList<ArtiklPrijedlog>> PonudaApi::searchStavkeBySifraCombined(QString search)
{
    co_return co_await searchArtikliCombined(QString::fromUtf8("sifra"), search);
}

// ---------------------------------------------------------------------------
// Goods returns

QCoro::Task<QList<Json>> PonudaApi::fetchPovratiRobe(std::optional<QDate> from, QString q, std::optional<QDate> to)
{
    TextPairs query;
    if (!trim(q).isEmpty())
        query.emplace_back(QString::fromUtf8("q"), trim(q));
    if (from)
        query.emplace_back(QString::fromUtf8("from"), ymd(*from));
    if (to)
        query.emplace_back(QString::fromUtf8("to"), ymd(*to));
    const Json answer = co_await m_api.getJson(QString::fromUtf8("/povrat_robe_list.php"), query);
    co_return dataRows<Json>(answer, &asIs);
}

QCoro::Task<QList<Json>> PonudaApi::fetchStavkeZaPovrat(qint64 id)
{
    const TextPairs args{{QString::fromUtf8("id"), num(id)}};
    const Json answer =
        co_await m_api.getJson(QString::fromUtf8("/povrat_robe_items.php"), args);
    co_return dataRows<Json>(answer, &asIs);
}

QCoro::Task<Json> PonudaApi::insertPovratRobe(QDate datum, qint64 dobavljacId, QString napomena, QList<Json> stavke)
{
    Json items = Json::array();
    for (const Json &s : stavke) {
        items.push_back(Json{{"sifra", str(trim(tj::text(tj::at(s, "sifra"))))},
                             {"naziv", str(trim(tj::text(tj::at(s, "naziv"))))},
                             {"kolicina", tj::toDouble(tj::at(s, "kolicina"), 0.0, true)}});
    }
    const Json body{{"dobavljac_id", dobavljacId},
                    {"datum", str(ymd(datum))},
                    {"napomena", str(trim(napomena))},
                    {"stavke", std::move(items)}};
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/povrat_robe_insert.php"), body);
    requireOk(answer, "insertPovratRobe");
    const Json &data = tj::at(answer, "data");
    co_return data.is_object() ? Json(data) : Json::object();
}

QCoro::Task<void> PonudaApi::deletePovratRobe(qint64 id)
{
    const Json args{{"id", id}};
    const Json answer = co_await m_api.postJson(QString::fromUtf8("/povrat_robe_delete.php"), args);
    requireOk(answer, "deletePovratRobe");
}
