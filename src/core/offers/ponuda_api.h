#pragma once
// Client of every offers and catalogue endpoint: offers and their items, the
// accepted flag, the offer settings and summaries, articles with prices,
// customers, recipients, suppliers, purchase e-mails and goods returns.
// Holds nothing but the shared ApiClient and the preferences it reads the
// signed-in user from.
#include "core/api/api_exception.h"
#include "core/offers/artikl_predlozak.h"
#include "core/offers/artikl_prijedlog.h"
#include "core/offers/dobavljac.h"
#include "core/offers/dobavljac_prijedlog.h"
#include "core/offers/kupac.h"
#include "core/offers/ponuda.h"
#include "core/offers/prihvacene_mjesec.h"
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class ApiClient;
class Preferences;

// An error raised by the offers client itself; reads "Exception: " + message.
class PonudaApiException : public TesmorException
{
public:
    explicit PonudaApiException(QString message) : TesmorException(std::move(message)) {}
    QString toString() const override { return QStringLiteral("Exception: ") + m_message; }
};

// Ordered setting name -> text.
using SettingsMap = std::vector<std::pair<QString, QString>>;

struct PonudeFilter
{
    std::optional<QDate> from;
    std::optional<QDate> to;
    bool samoPrihvacene = false;
    QString searchDobavljac;
    QString searchKupac;
    QString sortBy;
};

// The optional supplier values of a new offer.
struct PonudaSupplierRef
{
    std::optional<qint64> dobavljacId;
    QString dobavljacMjesto;
    QString dobavljacOib;
    QString dobavljacSource;
    std::optional<qint64> primkeSupplierId;
};

// What the server answers for a new offer.
struct SpremljenaPonuda
{
    qint64 id = 0; // "id" as a whole number, 0 when it is none
    QString brojPonude;
};

// A new offer recipient as the user typed it.
struct NoviPrimatelj
{
    QString naziv;
    QString oib;
    QString adresa;
    QString mjesto;
    QString telefon;
    QString email;
};

struct PonudeDashboardSummary
{
    qint64 ukupnoPonuda = 0;
    qint64 ukupnoPrihvacene = 0;
    double ukupnaVrijednost = 0;
    double ukupniRuc = 0;
    double ukupnaVrijednostPrihvacene = 0;
    double ukupniRucPrihvacene = 0;
};

struct PonudeMonthSummary
{
    qint64 totalCount = 0;
    double totalSum = 0;
    qint64 acceptedCount = 0;
    double acceptedSum = 0;
    QString from;
    QString to;
};

class PonudaApi
{
public:
    PonudaApi(ApiClient &api, Preferences &prefs) : m_api(api), m_prefs(prefs) {}
    ApiClient &api() const { return m_api; }

    // ---- Offers, items, status, settings and summaries.
    QCoro::Task<QList<Ponuda>> fetchPonudeFiltered(PonudeFilter filter = {});
    QCoro::Task<QList<PonudaStavka>> fetchStavkeZaPonudu(qint64 ponudaId);
    QCoro::Task<SpremljenaPonuda> createPonuda(int daniValjanja, QDate datum, QString dobavljac, QString kupac,
                                   std::optional<QString> napomena, QList<PonudaStavka> stavke, QString vezaDokument,
                                   PonudaSupplierRef supplier = {});
    // Stores the new id and number into `ponuda`; answers the id.
    QCoro::Task<qint64> insertPonuda(Ponuda &ponuda, PonudaSupplierRef supplier = {});
    // Replaces the whole content of the stored offer `ponuda.id` (its number,
    // date and author stay); keeps the number the server answers in `ponuda`.
    QCoro::Task<void> replacePonuda(Ponuda &ponuda, PonudaSupplierRef supplier = {});
    // `editCode`: the code typed to unlock the offer's details, which the
    // server asks of a user who neither wrote the offer nor manages offers.
    QCoro::Task<void> updateStavke(Ponuda ponuda, std::optional<QString> editCode = std::nullopt);
    QCoro::Task<void> updatePonudaStatus(qint64 id, bool prihvacena);
    QCoro::Task<void> deletePonuda(qint64 id);
    QCoro::Task<SettingsMap> fetchSafeSettings();
    QCoro::Task<double> fetchMinimalnaMarza();
    QCoro::Task<void> saveMultipleSettings(SettingsMap settings);
    QCoro::Task<PonudeDashboardSummary> fetchDashboardSummary(int year);
    QCoro::Task<QList<PrihvaceneMjesec>> fetchPrihvacenePoMjesecima(int year);
    QCoro::Task<QList<std::pair<QString, double>>> fetchTopKupciPrihvacene(int year);
    // The current calendar month of `today` (the local date when not given).
    QCoro::Task<PonudeMonthSummary> fetchPrihvaceneOvajMjesec(std::optional<QDate> today = std::nullopt);

    // ---- Customers and offer recipients.
    QCoro::Task<QList<Kupac>> fetchKupci(QString search);
    QCoro::Task<qint64> createKupac(QString adresa, QString naziv, QString oib);
    // `held`: the customer as the client holds it. What the edit does not
    // change goes as held (place, phone), and what the client never holds
    // (the e-mail) is left out, which the server keeps: a save never blanks them.
    QCoro::Task<void> updateKupac(QString adresa, qint64 id, QString naziv, QString oib,
                                  std::optional<Kupac> held = std::nullopt);
    QCoro::Task<void> deleteKupac(qint64 id);
    QCoro::Task<QList<Kupac>> searchPrimatelji(QString search);
    QCoro::Task<qint64> insertPrimatelj(NoviPrimatelj fields);

    // ---- Suppliers.
    QCoro::Task<QList<Dobavljac>> fetchDobavljaci(QString search);
    QCoro::Task<QList<Dobavljac>> searchDobavljaci(QString search, int limit = 10);
    QCoro::Task<qint64> insertDobavljac(QString adresa, QString email, QString kontakt, QString naziv,
                                        QString telefon);
    QCoro::Task<void> updateDobavljac(QString adresa, QString email, qint64 id, QString kontakt, QString naziv,
                                      QString telefon);
    QCoro::Task<void> deleteDobavljac(qint64 id);
    QCoro::Task<qint64> ensureDobavljacExists(QString naziv);
    QCoro::Task<QList<DobavljacPrijedlog>> searchPrimkeSuppliers(QString search, int limit);
    QCoro::Task<QList<DobavljacPrijedlog>> searchDobavljaciCombined(QString search);

    // ---- Purchase e-mail addresses of goods-receipt suppliers.
    QCoro::Task<QStringList> fetchPrimkeSupplierEmails(QString oib);
    QCoro::Task<void> addPrimkeSupplierEmail(QString email, QString oib);
    QCoro::Task<void> removePrimkeSupplierEmail(QString email, QString oib);

    // ---- Articles, prices and suggestions.
    QCoro::Task<QList<ArtiklPredlozak>> fetchArtikliSaCijenama(QString search);
    QCoro::Task<qint64> insertArtikl(QString naziv, QString sifra);
    QCoro::Task<void> updateArtikl(qint64 id, QString naziv, QString sifra);
    QCoro::Task<void> deleteArtikl(qint64 id);
    QCoro::Task<void> insertArtiklCijena(qint64 artiklId, double kupcevRabat, double marza, double mpc, double nabavna,
                                         double pdv, double rabat, double vpc);
    QCoro::Task<QList<CijenaZapis>> fetchPovijestCijena(qint64 artiklId);
    QCoro::Task<QList<ArtiklPrijedlog>> searchArtikli(QString mode, QString search);
    QCoro::Task<QList<ArtiklPrijedlog>> searchSkuRollupArtikli(QString mode, QString search);
    QCoro::Task<QList<ArtiklPrijedlog>> searchArtikliCombined(QString mode, QString search);
    QCoro::Task<QList<ArtiklPrijedlog>> searchStavkeByNazivCombined(QString search);
    QCoro::Task<QList<ArtiklPrijedlog>> searchStavkeBySifraCombined(QString search);

    // ---- Goods returns.
    QCoro::Task<QList<Json>> fetchPovratiRobe(std::optional<QDate> from, QString q, std::optional<QDate> to);
    QCoro::Task<QList<Json>> fetchStavkeZaPovrat(qint64 id);
    QCoro::Task<Json> insertPovratRobe(QDate datum, qint64 dobavljacId, QString napomena, QList<Json> stavke);
    QCoro::Task<void> deletePovratRobe(qint64 id);

    // ---- The rules, public so tests can reach them.
    // An offer item as the server takes it, keys in order; `update` picks the update form.
    static Json stavkaJson(const PonudaStavka &s, bool update);
    static PonudaStavka stavkaFromJson(const Json &row);
    // "sku:CODE" (the code trimmed, upper case) or "naziv:normalised name".
    static QString articleKey(const QString &sifra, const QString &naziv);
    // "oib:OIB" (trimmed) or "naziv:normalised name".
    static QString supplierKey(const DobavljacPrijedlog &d);
    // Lower case, runs of white space as one blank, trimmed.
    static QString normalizedName(const QString &name);
    // A write the server refused ("ok" false) fails with its "error", else
    // its "message", else "Greška (<method>)".
    static void throwIfRefused(const Json &answer, const char *method);
    // The three calls whose success needs "ok" to be true.
    static void requireOk(const Json &answer, const char *method);

private:
    qint64 userId() const;

    ApiClient &m_api;
    Preferences &m_prefs;
};
