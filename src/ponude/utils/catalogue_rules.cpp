/*
 * Turns catalogue records and typed input into what the screens show and send. Lists are sorted
 * through one helper, sortByKey, on keys computed once per row, and articles from templates and
 * stock are matched by the shared key that mergeArtikli compares. Dates pass through readDateTime,
 * which both the card texts and the price history rely on. A loaded company profile becomes a form
 * and a style; these lead to the save body on one side and, through previewProfile, to the
 * preview's lines on the other. Apart from PurchaseEmails, which remembers whether its own list
 * has taken over from the loaded one, nothing here keeps state between calls.
 */
#include "ponude/utils/catalogue_rules.h"

#include "core/pdf/company_header.h"
#include "utils/hr_format.h"
#include "core/stock/stock_models.h"
#include "core/offers/ponuda_api.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace tj = tesmor::json;
using tesmor::trim;

namespace ponude::catalogue {

namespace {

// Code-unit order of two keys, negated when descending; stable for equal keys.
template <typename T, typename KeyFn> void sortByKey(QList<T> &list, KeyFn key, bool descending)
{
    // Each key is computed once and carried beside its element, so the comparisons do not
    // lower-case the same names again and again.
    std::vector<std::pair<QString, T>> keyed;
    keyed.reserve(list.size());
    // std::move is only a cast here: the element is moved when the pair is built, after key(v) has
    // returned, so the key is read from an intact element. The list then holds moved-from elements
    // until it is refilled below.
    for (auto &v : list)
        keyed.emplace_back(key(v), std::move(v));
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
        const int c = QString::compare(a.first, b.first, Qt::CaseSensitive);
        // Descending swaps the test instead of reversing the result, so rows with equal keys keep
        // their incoming order in both directions. Using >= or <= here would break the strict
        // ordering std::stable_sort requires.
        return descending ? c > 0 : c < 0;
    });
    list.clear();
    for (auto &kv : keyed)
        list.push_back(std::move(kv.second));
}

// Only an absent value becomes a dash; a value that is present but empty stays empty.
QString orDash(const std::optional<QString> &v) { return v ? *v : QStringLiteral("-"); }

} // namespace

// ---------------------------------------------------------------- customers

QString toString(KupciSortBy v)
{
    return QStringLiteral("KupciSortBy.") + (v == KupciSortBy::naziv ? QStringLiteral("naziv") : QStringLiteral("oib"));
}

void sortKupci(QList<Kupac> &list, KupciSortBy key, bool descending)
{
    // A customer without an OIB gets the empty key, so such rows come first ascending and last
    // descending, in their incoming order among themselves.
    sortByKey(
        list,
        [key](const Kupac &k) { return key == KupciSortBy::oib ? k.oib.value_or(QString()) : k.naziv.toLower(); },
        descending);
}

QString kupacDetails(const QString &naziv, const QString &adresa, const QString &oib)
{
    return QStringLiteral("Naziv: ") + naziv + QStringLiteral(", Adresa: ") + adresa + QStringLiteral(", OIB: ") + oib;
}

QString kupacDeleteMessage(const Kupac &k)
{
    return QString::fromUtf8("Jeste li sigurni da želite obrisati:\n\n„") + k.naziv + QString::fromUtf8("”\n\nOIB: ") +
           orDash(k.oib) + QStringLiteral("\n\nOva radnja je nepovratna.");
}

// ---------------------------------------------------------------- suppliers

QString toString(DobavljaciSource v)
{
    return QStringLiteral("DobavljaciSource.") + (v == DobavljaciSource::primke ? QStringLiteral("primke") : QStringLiteral("draft"));
}
// Built on menuKey, so changing a menu key changes this text as well.
QString toString(DraftDobavljaciSortBy v) { return QStringLiteral("DraftDobavljaciSortBy.") + menuKey(v); }
QString toString(PrimkeDobavljaciSortBy v) { return QStringLiteral("PrimkeDobavljaciSortBy.") + menuKey(v); }

QString segmentLabel(DobavljaciSource v)
{
    return v == DobavljaciSource::primke ? QStringLiteral("Primke") : QStringLiteral("Draft");
}

QString menuLabel(DraftDobavljaciSortBy v)
{
    // There is no default case: a new enumerator needs its own line here, or it falls through to
    // the empty text below. The same holds for the other label and key switches.
    switch (v) {
    case DraftDobavljaciSortBy::naziv: return QStringLiteral("Po nazivu");
    case DraftDobavljaciSortBy::kontakt: return QStringLiteral("Po kontaktu");
    case DraftDobavljaciSortBy::email: return QStringLiteral("Po e-mailu");
    }
    return {};
}

QString menuLabel(PrimkeDobavljaciSortBy v)
{
    switch (v) {
    case PrimkeDobavljaciSortBy::naziv: return QStringLiteral("Po nazivu");
    case PrimkeDobavljaciSortBy::mjesto: return QStringLiteral("Po mjestu");
    case PrimkeDobavljaciSortBy::oib: return QStringLiteral("Po OIB-u");
    }
    return {};
}

QString menuKey(DraftDobavljaciSortBy v)
{
    switch (v) {
    case DraftDobavljaciSortBy::naziv: return QStringLiteral("naziv");
    case DraftDobavljaciSortBy::kontakt: return QStringLiteral("kontakt");
    case DraftDobavljaciSortBy::email: return QStringLiteral("email");
    }
    return {};
}

QString menuKey(PrimkeDobavljaciSortBy v)
{
    switch (v) {
    case PrimkeDobavljaciSortBy::naziv: return QStringLiteral("naziv");
    case PrimkeDobavljaciSortBy::mjesto: return QStringLiteral("mjesto");
    case PrimkeDobavljaciSortBy::oib: return QStringLiteral("oib");
    }
    return {};
}

QString directionLabel(bool descending) { return descending ? QStringLiteral("Silazno") : QStringLiteral("Uzlazno"); }

// Returns the text as stored, without lower-casing; sortPrimke lowers it for comparison. naziv
// breaks out to the final return, which also serves as the fallback for any value not listed.
QString primkeField(const DobavljacPrijedlog &d, PrimkeDobavljaciSortBy key)
{
    switch (key) {
    case PrimkeDobavljaciSortBy::mjesto: return d.mjesto;
    case PrimkeDobavljaciSortBy::oib: return d.oib;
    case PrimkeDobavljaciSortBy::naziv: break;
    }
    return d.naziv;
}

// Absent contacts and e-mails sort as empty text, so they lead the ascending order. Names take the
// path after the switch.
void sortDraft(QList<Dobavljac> &list, DraftDobavljaciSortBy key, bool descending)
{
    sortByKey(
        list,
        [key](const Dobavljac &d) {
            switch (key) {
            case DraftDobavljaciSortBy::kontakt: return d.kontakt.value_or(QString()).toLower();
            case DraftDobavljaciSortBy::email: return d.email.value_or(QString()).toLower();
            case DraftDobavljaciSortBy::naziv: break;
            }
            return d.naziv.toLower();
        },
        descending);
}

void sortPrimke(QList<DobavljacPrijedlog> &list, PrimkeDobavljaciSortBy key, bool descending)
{
    sortByKey(list, [key](const DobavljacPrijedlog &d) { return primkeField(d, key).toLower(); }, descending);
}

int countWithOib(const QList<DobavljacPrijedlog> &rows)
{
    // The OIB is trimmed first, so one made only of blanks does not count.
    return int(std::count_if(rows.begin(), rows.end(),
                             [](const DobavljacPrijedlog &d) { return !trim(d.oib).isEmpty(); }));
}

QString dobavljacDetails(const QString &naziv, const QString &kontakt, const QString &email, const QString &telefon,
                         const QString &adresa)
{
    return QStringLiteral("Naziv: ") + naziv + QStringLiteral(", Kontakt: ") + kontakt + QStringLiteral(", E-mail: ") +
           email + QStringLiteral(", Tel: ") + telefon + QStringLiteral(", Adresa: ") + adresa;
}

QString dobavljacDeleteMessage(const Dobavljac &d)
{
    return QString::fromUtf8("Jeste li sigurni da želite obrisati:\n\n„") + d.naziv + QString::fromUtf8("”\n\nKontakt: ") +
           orDash(d.kontakt) + QStringLiteral("\nE-mail: ") + orDash(d.email) +
           QStringLiteral("\n\nOva radnja je nepovratna.");
}

// A shorter variant of dobavljacDetails, without phone and address, that shows a dash for an
// absent contact or e-mail.
QString dobavljacDeleteDetails(const Dobavljac &d)
{
    return QStringLiteral("Naziv: ") + d.naziv + QStringLiteral(", Kontakt: ") + orDash(d.kontakt) +
           QStringLiteral(", E-mail: ") + orDash(d.email);
}

QString noOibMessage(const QString &naziv)
{
    return QString::fromUtf8("Dobavljač „") + naziv +
           QString::fromUtf8("” nema OIB u primkama pa mu ne mogu spremiti e-mailove za nabavu.\n\n"
                             "E-mailovi su vezani prema OIB-u.");
}

// Expects text the caller has already trimmed: a string of blanks passed untrimmed would come back
// as invalid, not as empty.
PurchaseEmails::Check PurchaseEmails::check(const QString &trimmed)
{
    if (trimmed.isEmpty())
        return Check::empty;
    // Only the at sign is asked for: the server and the mail program judge the rest.
    return trimmed.contains(u'@') ? Check::ok : Check::invalid;
}

void PurchaseEmails::showLoaded(const QStringList &loaded)
{
    // Once the dialog has its own list, a load that finishes later must not replace it, or
    // addresses added or removed meanwhile would be undone on screen.
    if (m_takenOver)
        return;
    m_own = loaded;
    m_takenOver = true;
}

void PurchaseEmails::added(const QString &email)
{
    // Set even when the address turns out to be a duplicate, so a showLoaded after any add is
    // ignored.
    m_takenOver = true;
    // The comparison is case-sensitive, so two spellings that differ only in case are both kept.
    // The sort below treats them as equal and leaves them in the order they were added.
    if (!m_own.contains(email))
        m_own.append(email);
    std::stable_sort(m_own.begin(), m_own.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
}

// Does not touch m_takenOver, so a removal made before the take-over does not stop showLoaded from
// filling the list. An address that is not in the list changes nothing.
void PurchaseEmails::removed(const QString &email) { m_own.removeOne(email); }

// ---------------------------------------------------------------- articles

QString normKey(const QString &text) { return PonudaApi::normalizedName(text); }

// Both overloads go through PonudaApi::articleKey, which is what makes a template's key comparable
// with a stock row's in mergeArtikli.
QString artiklKey(const ArtiklPredlozak &t) { return PonudaApi::articleKey(t.sifra, t.naziv); }

QString artiklKey(const StockRow &s) { return PonudaApi::articleKey(s.sku, s.naziv); }

// Templates pass through whole, even when two share a key; only stock rows are filtered. With a
// template keyed A and stock rows keyed A, B, B, the roll-up holds just the first B. All template
// keys must be collected before the first stock row is tested.
ArtikliLists mergeArtikli(const QList<ArtiklPredlozak> &templates, const QList<StockRow> &stock)
{
    ArtikliLists out;
    QSet<QString> templateKeys;
    for (const ArtiklPredlozak &t : templates) {
        templateKeys.insert(artiklKey(t));
        out.templates.push_back(t);
    }
    QSet<QString> seen;
    for (const StockRow &s : stock) {
        const QString key = artiklKey(s);
        if (templateKeys.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        out.rollup.push_back(s);
    }
    return out;
}

// Looks for marker texts anywhere in the message, case-sensitively, and the first match wins: a
// message holding both "Unauthorized" and "404" reports the expired sign-in.
QString humanError(const QString &text)
{
    if (text.contains(QLatin1String("Unauthorized")))
        return QStringLiteral("Niste prijavljeni ili je istekao token.");
    if (text.contains(QLatin1String("404")))
        return QStringLiteral("API endpoint ne postoji (404).");
    if (text.contains(QLatin1String("500")))
        return QString::fromUtf8("Greška na serveru (500).");
    if (text.contains(QLatin1String("network error")))
        return QString::fromUtf8("Nema mreže ili server nije dostupan.");
    if (text.size() <= 240)
        return text;
    // The ellipsis comes on top of the 240 kept characters, so a shortened message is 241 long.
    return text.left(240) + QChar(0x2026);
}

int pageCount(qint64 total)
{
    if (total <= 0)
        return 1;
    // Rounds up in whole numbers: 25 rows give 49 / 25 = 1 page, 26 give 50 / 25 = 2.
    return int((total + kRollupPageSize - 1) / kRollupPageSize);
}

// `page` is printed as it comes, so the caller passes a number counted from 1.
QString pagerText(int page, qint64 total)
{
    return QStringLiteral("Stranica %1 / %2 • Ukupno %3").arg(tesmor::formatIntHr(page)).arg(tesmor::formatIntHr(pageCount(total))).arg(tesmor::formatIntHr(total));
}

double typedNumber(const tesmor::TypedAmount &typed, double fallback) { return typed.value().value_or(fallback); }

QString formatNumber(double v) { return tesmor::formatMoneyHr(v); }

QString numberOrDash(const std::optional<double> &v)
{
    // NaN and infinity also show as a dash, not just an absent value.
    return v && std::isfinite(*v) ? formatNumber(*v) : QStringLiteral("-");
}

namespace {
// Reads an ISO date, or a date with time separated by "T" or a blank, after trimming. Anything
// else gives nullopt, which lets dateOrDash show the raw text and priceHistoryPoints put the row
// last.
std::optional<QDateTime> readDateTime(const QString &raw)
{
    const QString t = trim(raw);
    // A full yyyy-MM-dd takes ten characters, so a shorter text cannot hold a date. The check also
    // guards the at(10) access that follows.
    if (t.size() < 10)
        return std::nullopt;
    QString iso = t;
    if (iso.size() > 10 && iso.at(10) == u' ')
        iso[10] = u'T';
    // A bare date stands for the start of that day, so it sorts before entries later on the same
    // day.
    if (iso.size() == 10) {
        const QDate d = QDate::fromString(iso, Qt::ISODate);
        return d.isValid() ? std::optional<QDateTime>(d.startOfDay()) : std::nullopt;
    }
    const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
}
} // namespace

QString dateOrDash(const std::optional<QString> &v)
{
    const QString t = trim(v.value_or(QString()));
    if (t.isEmpty())
        return QStringLiteral("-");
    // The date is taken as written in the text, with no conversion to another time zone:
    // "2024-03-05 14:30:00" gives 05.03.2024.
    if (const auto dt = readDateTime(t))
        return dt->date().toString(QStringLiteral("dd.MM.yyyy"));
    return t;
}

TemplateCardTexts templateCard(const ArtiklPredlozak &row)
{
    const double nabavna = row.nabavna;
    const double rabat = row.rabat;
    TemplateCardTexts t;
    t.title = row.naziv;
    t.line = QString::fromUtf8("Šifra: ") + row.sifra + QStringLiteral(" • Rabat: ") +
             tesmor::formatPercentHr(rabat, 2);
    // The discount is a percentage, not a fraction: a purchase price of 200 with a rabat of 15
    // gives 200 × 0.85 = 170,00.
    t.neto = QStringLiteral("Neto: ") + formatNumber(nabavna * (1 - rabat / 100)) + QString::fromUtf8(" €");
    t.nabavna = QStringLiteral("Nabavna: ") + formatNumber(nabavna) + QString::fromUtf8(" €");
    return t;
}

RollupCardTexts rollupCard(const StockRow &row)
{
    RollupCardTexts t;
    t.title = row.naziv;
    t.line = QStringLiteral("Sifra: ") + row.sku;
    // Formatted beforehand so that the currency is added only to a real number; a missing price
    // reads "-" and not "- EUR".
    const QString lastNabavna = numberOrDash(row.lastNabavna);
    t.chips = {
        QStringLiteral("Zadnja nabavna: ") + (lastNabavna == u"-" ? lastNabavna : lastNabavna + QStringLiteral(" EUR")),
        QStringLiteral("Zadnja prodaja: ") + dateOrDash(row.lastSaleDate),
        QStringLiteral("Zadnja nabava: ") + dateOrDash(row.lastPrimkaDate),
        QStringLiteral("Prodano 30d: ") + numberOrDash(row.soldQty30d),
        QStringLiteral("Prodano 1g: ") + numberOrDash(row.soldQty365d),
        QStringLiteral("Zaliha: ") + numberOrDash(row.wcStock),
    };
    return t;
}

QList<PricePoint> priceHistoryPoints(const QList<CijenaZapis> &rows)
{
    struct Keyed
    {
        std::optional<QDateTime> at;
        // Points into `rows`, which outlives this local list, so the records are not copied for
        // sorting.
        const CijenaZapis *row;
    };
    std::vector<Keyed> keyed;
    for (const CijenaZapis &r : rows)
        keyed.push_back({readDateTime(r.datum), &r});
    // Dated rows in date order; those whose date does not read keep the
    // server's order after them, so a bad date never reorders the good ones.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.at && b.at)
            return *a.at < *b.at;
        // A dated row comes before an undated one, and two undated rows compare as equal. Both
        // halves are needed for a consistent order that std::stable_sort can work with.
        return a.at.has_value() && !b.at.has_value();
    });
    QList<PricePoint> out;
    for (size_t i = 0; i < keyed.size(); ++i) {
        const CijenaZapis &r = *keyed[i].row;
        PricePoint p;
        // The position is the row's rank after sorting, not its time, so points stand evenly
        // spaced however far apart their dates are.
        p.x = double(i);
        p.nabavna = r.nabavna;
        p.neto = p.nabavna * (1 - r.rabat / 100);
        // A row whose date did not read keeps its text as received for the label.
        p.datum = keyed[i].at ? keyed[i].at->date().toString(QStringLiteral("dd.MM.yyyy")) : r.datum;
        out.push_back(p);
    }
    return out;
}

// ---------------------------------------------------------------- company profile

CompanyForm CompanyForm::fromProfile(const CompanyProfile &p)
{
    // Absent and empty texts both become empty fields, so the form no longer tells them apart.
    auto v = [](const std::optional<QString> &s) { return s.value_or(QString()); };
    CompanyForm f;
    f.name = p.name;
    f.subtitle = v(p.subtitle);
    f.address = v(p.address);
    f.oib = v(p.oib);
    f.phone = v(p.phone);
    f.email = v(p.email);
    f.web1 = v(p.web1);
    f.web2 = v(p.web2);
    f.workHours = v(p.workHours);
    f.slogan = v(p.slogan);
    f.bank1Name = v(p.bank1Name);
    f.bank1Iban = v(p.bank1Iban);
    f.bank2Name = v(p.bank2Name);
    f.bank2Iban = v(p.bank2Iban);
    return f;
}

HeaderStyle HeaderStyle::fromProfile(const CompanyProfile &p)
{
    // Filled by position: the order must match the field order of HeaderStyle. All seven are
    // integers, so two swapped values would still compile.
    return {p.hTitleSize, p.hSubtitleSize, p.hLineSize, p.hSloganSize, p.hTitleWeight, p.hSloganWeight, p.hLogoSize};
}

// Case-sensitive and untrimmed: "Admin" is refused.
bool canEditRole(const QString &role) { return role == u"admin" || role == u"manager"; }

int sliderValue(double position)
{
    // std::lround has no defined result for NaN or infinity, so these are caught first. Otherwise
    // 12.5 gives 13.
    if (!std::isfinite(position))
        return 0;
    return int(std::lround(position));
}

// Rounds up to the next step and caps at the top: 450 gives 500, 700 gives 600.
int mappedWeight(int weight)
{
    if (weight <= 400)
        return 400;
    if (weight <= 500)
        return 500;
    return 600;
}

Json profileSaveBody(const CompanyForm &f, const HeaderStyle &s, const std::optional<CompanyProfile> &loaded)
{
    Json b = Json::object();
    // Blank fields are sent as empty texts and not left out, so a field the user cleared is part
    // of the request.
    auto put = [&b](const char *key, const QString &v) { b[key] = tj::s(trim(v)); };
    put("name", f.name);
    put("subtitle", f.subtitle);
    put("address", f.address);
    put("oib", f.oib);
    put("phone", f.phone);
    put("email", f.email);
    put("web1", f.web1);
    put("web2", f.web2);
    put("bank1_name", f.bank1Name);
    put("bank1_iban", f.bank1Iban);
    put("bank2_name", f.bank2Name);
    put("bank2_iban", f.bank2Iban);
    put("work_hours", f.workHours);
    put("slogan", f.slogan);
    b["h_title_size"] = s.titleSize;
    b["h_subtitle_size"] = s.subtitleSize;
    b["h_line_size"] = s.lineSize;
    b["h_slogan_size"] = s.sloganSize;
    b["h_title_weight"] = s.titleWeight;
    b["h_slogan_weight"] = s.sloganWeight;
    b["h_logo_size"] = s.logoSize;
    // The form has no logo field, so the address is carried over from the loaded profile. Without
    // a loaded profile, or with a blank address, the key is left out entirely.
    if (loaded && loaded->logoUrl && !trim(*loaded->logoUrl).isEmpty())
        put("logo_url", *loaded->logoUrl);
    return b;
}

CompanyProfile previewProfile(const CompanyForm &f, const HeaderStyle &s)
{
    // Blank becomes absent, so headerPreviewLines can test each optional directly instead of
    // checking for blanks again. The name is no optional and stays an empty text.
    auto opt = [](const QString &v) {
        const QString t = trim(v);
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    };
    CompanyProfile p;
    p.name = trim(f.name);
    p.subtitle = opt(f.subtitle);
    p.address = opt(f.address);
    p.oib = opt(f.oib);
    p.phone = opt(f.phone);
    p.email = opt(f.email);
    p.web1 = opt(f.web1);
    p.web2 = opt(f.web2);
    p.workHours = opt(f.workHours);
    p.slogan = opt(f.slogan);
    p.bank1Name = opt(f.bank1Name);
    p.bank1Iban = opt(f.bank1Iban);
    p.bank2Name = opt(f.bank2Name);
    p.bank2Iban = opt(f.bank2Iban);
    p.hTitleSize = s.titleSize;
    p.hSubtitleSize = s.subtitleSize;
    p.hLineSize = s.lineSize;
    p.hSloganSize = s.sloganSize;
    p.hTitleWeight = s.titleWeight;
    p.hSloganWeight = s.sloganWeight;
    p.hLogoSize = s.logoSize;
    return p;
}

HeaderPreviewLines headerPreviewLines(const CompanyForm &f)
{
    // The default style is enough here, since only the texts of this profile are used for the
    // lines.
    const CompanyProfile p = previewProfile(f, {});
    HeaderPreviewLines l;
    l.title = p.name.isEmpty() ? QString::fromUtf8("—") : p.name;
    l.addressLine = pdf::company_header::addressLine(p);
    l.banks = pdf::company_header::bankTexts(p);
    l.extra = p.subtitle.value_or(QString());
    if (p.phone)
        l.contacts << QStringLiteral("Mobitel: ") + *p.phone;
    if (p.email)
        l.contacts << QStringLiteral("e-mail: ") + *p.email;
    // Must be taken after the phone and e-mail and before the web addresses: with both present it
    // is 2, with neither 0. If there is no web address it equals the size of the list.
    l.webFrom = int(l.contacts.size());
    if (p.web1)
        l.contacts << *p.web1;
    if (p.web2)
        l.contacts << *p.web2;
    l.workHours = p.workHours.value_or(QString());
    l.slogan = p.slogan.value_or(QString());
    return l;
}

PreviewViewport previewViewport(double available)
{
    // The finite check must come before the clamp, because clamping NaN would not bring it into
    // range.
    double w = std::isfinite(available) ? available : 720.0;
    w = std::clamp(w, 320.0, 720.0);
    // At the narrowest width the scale is 320 / 595, about 0.54; at the widest 720 / 595, about
    // 1.21. The height stays the same for every width.
    return {w, 210.0, w / 595.0};
}

int previewLogoSide(int logoSize) { return std::clamp(logoSize, 36, 220); }

// ---------------------------------------------------------------- offer settings

QStringList settingsFields(const std::vector<std::pair<QString, QString>> &fetched)
{
    // Matched to kSettingKeys by index, so the two lists must keep the same order and length.
    static const char *defaults[] = {"10", "", "", "00", "", "Plaćanje po ponudi br. {BROJ}"};
    QStringList out;
    for (int i = 0; i < 6; ++i) {
        const QString key = QString::fromLatin1(kSettingKeys[i]);
        auto it = std::find_if(fetched.begin(), fetched.end(), [&key](const auto &kv) { return kv.first == key; });
        // A key that was fetched with an empty value stays empty; the default is for missing keys
        // only. If a key occurs twice, the first one counts.
        out << (it != fetched.end() ? it->second : QString::fromUtf8(defaults[i]));
    }
    return out;
}

std::vector<std::pair<QString, QString>> settingsSaveMap(const QStringList &fields)
{
    std::vector<std::pair<QString, QString>> out;
    // Gives six pairs whatever the length of `fields`: missing entries are saved as empty texts,
    // not as the defaults of settingsFields, and entries past the sixth are ignored.
    for (int i = 0; i < 6; ++i)
        out.emplace_back(QString::fromLatin1(kSettingKeys[i]), i < fields.size() ? fields.at(i) : QString());
    return out;
}

} // namespace ponude::catalogue
