#pragma once
// The rules of the catalogue screens (customers, suppliers, articles and
// prices, company profile with its payment settings) that need no widget:
// sort orders, keys, texts, paging, typed numbers, save bodies and the
// header preview's lines.
#include "core/company/company_profile.h"
#include "core/offers/artikl_predlozak.h"
#include "core/offers/dobavljac.h"
#include "utils/typed_amount.h"
#include "core/offers/dobavljac_prijedlog.h"
#include "core/offers/kupac.h"
#include "core/stock/stock_models.h"
#include "utils/json_utils.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>


namespace ponude::catalogue {

// ---------------------------------------------------------------- customers

enum class KupciSortBy { naziv, oib };
QString toString(KupciSortBy v); // "KupciSortBy.naziv"

// naziv: lower-cased names; oib: the OIB as it is (absent = ""); both by
// UTF-16 code units, so č, ć, đ, š, ž follow z. Stable, no second key.
void sortKupci(QList<Kupac> &list, KupciSortBy key, bool descending);

// "Naziv: …, Adresa: …, OIB: …" of the audit entries (texts as given).
QString kupacDetails(const QString &naziv, const QString &adresa, const QString &oib);
QString kupacDeleteMessage(const Kupac &k);

// ---------------------------------------------------------------- suppliers

enum class DobavljaciSource { primke, draft };
enum class DraftDobavljaciSortBy { naziv, kontakt, email };
enum class PrimkeDobavljaciSortBy { naziv, mjesto, oib };
QString toString(DobavljaciSource v);       // "DobavljaciSource.primke"
QString toString(DraftDobavljaciSortBy v);  // "DraftDobavljaciSortBy.email"
QString toString(PrimkeDobavljaciSortBy v); // "PrimkeDobavljaciSortBy.oib"
QString segmentLabel(DobavljaciSource v);   // "Primke", "Draft"
QString menuLabel(DraftDobavljaciSortBy v); // "Po nazivu", "Po kontaktu", "Po e-mailu"
QString menuLabel(PrimkeDobavljaciSortBy v); // "Po nazivu", "Po mjestu", "Po OIB-u"
QString menuKey(DraftDobavljaciSortBy v);   // "naziv", "kontakt", "email"
QString menuKey(PrimkeDobavljaciSortBy v);  // "naziv", "mjesto", "oib"
// The direction entry names the current direction.
QString directionLabel(bool descending); // "Silazno" / "Uzlazno"

// A goods-receipt supplier's value of the sort key.
QString primkeField(const DobavljacPrijedlog &d, PrimkeDobavljaciSortBy key);
void sortDraft(QList<Dobavljac> &list, DraftDobavljaciSortBy key, bool descending);
void sortPrimke(QList<DobavljacPrijedlog> &list, PrimkeDobavljaciSortBy key, bool descending);
// Rows whose trimmed OIB is not empty.
int countWithOib(const QList<DobavljacPrijedlog> &rows);

QString dobavljacDetails(const QString &naziv, const QString &kontakt, const QString &email, const QString &telefon,
                         const QString &adresa);
QString dobavljacDeleteMessage(const Dobavljac &d);
QString dobavljacDeleteDetails(const Dobavljac &d);
QString noOibMessage(const QString &naziv);

// The purchase e-mails dialog's list: the stored addresses until the dialog
// takes over with a list of its own (its first add, or its first showing of
// the loaded list).
class PurchaseEmails
{
public:
    enum class Check { empty, invalid, ok };
    // Of the trimmed input: empty sends nothing; without "@" it is refused.
    static Check check(const QString &trimmed);

    bool takenOver() const { return m_takenOver; }
    const QStringList &own() const { return m_own; }
    // The loaded list the first time it is shown; later calls change nothing.
    void showLoaded(const QStringList &loaded);
    // After a successful add: taken over, appended unless the same text is
    // there already, sorted by lower-cased text.
    void added(const QString &email);
    // After a successful remove: the first equal entry leaves.
    void removed(const QString &email);

private:
    bool m_takenOver = false;
    QStringList m_own;
};

// ---------------------------------------------------------------- articles

inline constexpr int kRollupPageSize = 25;

// "sku:" + the upper-cased code, else "naziv:" + the normalised name.
QString artiklKey(const ArtiklPredlozak &t);
QString artiklKey(const StockRow &s);
// Lower case, runs of white space as one blank, trimmed.
QString normKey(const QString &text);

struct ArtikliLists
{
    QList<ArtiklPredlozak> templates; // all of them, server order
    QList<StockRow> rollup;           // stock rows not covered by a template nor by an earlier row
};
ArtikliLists mergeArtikli(const QList<ArtiklPredlozak> &templates, const QList<StockRow> &stock);

// The user text of a failure's text.
QString humanError(const QString &text);

// Pages of 25 (1 when there is nothing); the bar under the roll-up list.
int pageCount(qint64 total);
QString pagerText(int page, qint64 total);

// A number typed into the add dialog (TypedAmount::value); unreadable gives
// `fallback`.
double typedNumber(const tesmor::TypedAmount &typed, double fallback);

// Number format "#,##0.00" of locale hr: 1234.5 -> 1.234,50.
QString formatNumber(double v);
// A finite number as formatNumber; absent: "-".
QString numberOrDash(const std::optional<double> &v);
// Absent or blank: "-"; a date (or date and time): dd.MM.yyyy; else the text trimmed.
QString dateOrDash(const std::optional<QString> &v);

struct TemplateCardTexts
{
    QString title;
    QString line;    // "Šifra: … • Rabat: …%"
    QString neto;    // "Neto: … €"
    QString nabavna; // "Nabavna: … €"
};
TemplateCardTexts templateCard(const ArtiklPredlozak &t);

struct RollupCardTexts
{
    QString title;
    QString line;       // "Sifra: …"
    QStringList chips;  // six "Label: value"
};
RollupCardTexts rollupCard(const StockRow &s);

// The price history chart: one point pair per row at x = 0, 1, 2 … after
// sorting by "datum"; rows whose date does not read follow in server order.
struct PricePoint
{
    double x = 0;
    double nabavna = 0;
    double neto = 0; // nabavna × (1 − rabat / 100)
    QString datum;
};
QList<PricePoint> priceHistoryPoints(const QList<CijenaZapis> &rows);

// ---------------------------------------------------------------- company profile

// The fourteen company fields, as typed.
struct CompanyForm
{
    QString name, subtitle, address, oib, phone, email, web1, web2, workHours, slogan;
    QString bank1Name, bank1Iban, bank2Name, bank2Iban;

    static CompanyForm fromProfile(const CompanyProfile &p);
    friend bool operator==(const CompanyForm &, const CompanyForm &) = default;
};

struct HeaderStyle
{
    int titleSize = 13;
    int subtitleSize = 9;
    int lineSize = 8;
    int sloganSize = 9;
    int titleWeight = 600;
    int sloganWeight = 600;
    int logoSize = 84;

    static HeaderStyle fromProfile(const CompanyProfile &p);
    friend bool operator==(const HeaderStyle &, const HeaderStyle &) = default;
};

// Role rule: exactly "admin" or exactly "manager".
bool canEditRole(const QString &role);

// A slider position as the value it sets: nearest whole number, halves away from zero.
int sliderValue(double position);
// 400 up to 400, 500 up to 500, else 600.
int mappedWeight(int weight);

// The save body: fourteen trimmed texts, seven integers, then "logo_url"
// only when the loaded profile has a non-blank one.
Json profileSaveBody(const CompanyForm &form, const HeaderStyle &style, const std::optional<CompanyProfile> &loaded);

// The preview's profile: the form's trimmed texts (blank = absent) and style.
CompanyProfile previewProfile(const CompanyForm &form, const HeaderStyle &style);

struct HeaderPreviewLines
{
    QString title;        // the name, "—" when blank
    QString addressLine;  // may be empty (the line keeps its height)
    QStringList banks;    // 0..2 cells
    QString extra;        // empty: no extra line
    QStringList contacts; // "Mobitel: …", "e-mail: …", web 1, web 2
    int webFrom = 0;      // contacts from this index are web addresses (bold, underlined)
    QString workHours;    // empty: none
    QString slogan;       // empty: none
};
HeaderPreviewLines headerPreviewLines(const CompanyForm &form);

// The paper of the preview: width w (unbounded or NaN -> 720, kept in
// 320..720), 210 high, the header scaled by w / 595.
struct PreviewViewport
{
    double width = 720;
    double height = 210;
    double scale = 720.0 / 595.0;
};
PreviewViewport previewViewport(double available);
// The logo square of the preview: 36..220.
int previewLogoSide(int logoSize);

// ---------------------------------------------------------------- offer settings

inline constexpr const char *kSettingKeys[] = {"minimalna_marza", "primatelj", "iban", "model", "poziv",
                                               "opis_placanja"};
// The six fields from the fetched settings; absent keys take their defaults
// ("10", "", "", "00", "", "Plaćanje po ponudi br. {BROJ}").
QStringList settingsFields(const std::vector<std::pair<QString, QString>> &fetched);
// The six keys in order, each the field's text exactly as typed.
std::vector<std::pair<QString, QString>> settingsSaveMap(const QStringList &fields);

} // namespace ponude::catalogue
