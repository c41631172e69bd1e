#pragma once
// The longest text of each field a user types and the server stores, read
// by both sides: the client's fields stop at these lengths (or count towards
// them) and the server refuses a longer text, naming the field by the label
// the user sees. One table, so that the two never disagree.
//
// Lengths count characters (Unicode code points), as the user counts them:
// "č" is one whatever its bytes. E-mail addresses alone count the bytes of
// their UTF-8, as mail systems carry them (for the usual ASCII address the
// same figure). The client checks a text by the same count before it sends
// it; the server counts after trimming the blanks at both ends.
//
// Plain C++ without Qt: the stand-in server includes it too.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tesmor::limits {

// The gender and number of a field's label, which the refusal's verb and
// adjective agree with: "Opis kvara je predug", "Napomena je preduga",
// "Upute za korisnike su preduge". A label the user sees in English is
// given the agreement of its Croatian word ("Release notes": bilješke).
enum class Agreement { Masculine, Feminine, Neuter, MasculinePlural, FemininePlural, NeuterPlural };
using enum Agreement;

struct FieldLimit
{
    std::string_view member; // the request member that carries the text
    std::string_view label;  // the field's label on its form
    Agreement agrees;        // the label's gender and number
    int maxChars;
    enum Unit { Characters, Utf8Bytes } unit = Characters;
    // A name (of a person, a firm, an article, a file's first part): it is
    // shown, printed and put into file names, so it takes no character that
    // reorders the text around it (isDirectionControl).
    enum Content { Text, Name } content = Text;
};

// The characters that change the direction text is laid out in (Unicode's
// Bidi_Control: the marks, embeddings, overrides and isolates): a name
// holding a right-to-left override shows and prints reversed.
constexpr bool isDirectionControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// E-mail addresses, whatever form holds them: the bytes a mail system
// carries at most.
inline constexpr int kEmailBytes = 254;

namespace servis {
inline constexpr FieldLimit prodajnoMjesto{"prodajno_mjesto", "Prodajno mjesto", Neuter, 200, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit ime{"ime", "Ime", Neuter, 200, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit prezime{"prezime", "Prezime", Neuter, 200, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit email{"email", "E-mail", Masculine, kEmailBytes, FieldLimit::Utf8Bytes};
inline constexpr FieldLimit msisdn{"msisdn", "Telefon", Masculine, 50};
inline constexpr FieldLimit proizvodjac{"proizvodjac", "Proizvođač", Masculine, 200, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit model{"model", "Model", Masculine, 200, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit serijskiBroj{"serijski_broj", "Serijski broj", Masculine, 200};
inline constexpr FieldLimit opisKvara{"opis_kvara", "Opis kvara", Masculine, 20000};
inline constexpr FieldLimit napomena{"napomena", "Napomena", Feminine, 20000};
} // namespace servis

namespace support {
inline constexpr FieldLimit username{"username", "Korisničko ime", Neuter, 200, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit message{"message", "Opis problema", Masculine, 20000};
} // namespace support

namespace inquiry {
inline constexpr FieldLimit subject{"subject", "Predmet", Masculine, 300};
inline constexpr FieldLimit message{"message", "Poruka", Feminine, 5000};
inline constexpr FieldLimit standardText{"standard_request_text", "Tekst zahtjeva", Masculine, 2000};
// An address typed beside the supplier's own.
inline constexpr FieldLimit recipient{"recipients", "Adresa primatelja", Feminine, kEmailBytes, FieldLimit::Utf8Bytes};
// An address the supplier's reply goes to, from the order mail settings.
inline constexpr FieldLimit replyTo{"reply_to", "Reply-To adresa", Feminine, kEmailBytes, FieldLimit::Utf8Bytes};
} // namespace inquiry

// The offers' own lists: customers, suppliers and article templates share
// their members' limits (those the server held them to before, so that no
// stored record becomes too long to save again).
namespace catalogue {
inline constexpr FieldLimit naziv{"naziv", "Naziv", Masculine, 500, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit adresa{"adresa", "Adresa", Feminine, 500};
inline constexpr FieldLimit oib{"oib", "OIB", Masculine, 500};
inline constexpr FieldLimit telefon{"telefon", "Telefon", Masculine, 500};
inline constexpr FieldLimit email{"email", "E-mail", Masculine, kEmailBytes, FieldLimit::Utf8Bytes};
inline constexpr FieldLimit kontakt{"kontakt", "Kontakt osoba", Feminine, 500, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit sifra{"sifra", "Šifra", Feminine, 100};
// An address a supplier's purchase orders go to, added beside its receipts.
inline constexpr FieldLimit purchaseEmail{"email", "E-mail", Masculine, kEmailBytes, FieldLimit::Utf8Bytes};
// A customer's place: no form types it today, the customer's record carries it.
inline constexpr FieldLimit mjesto{"mjesto", "Mjesto", Neuter, 500};
} // namespace catalogue

// A user of the program, as the users screen adds and edits one. The
// password is counted as typed, blanks included.
namespace users {
inline constexpr FieldLimit username{"username", "Korisničko ime", Neuter, 100, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit imePrezime{"ime_prezime", "Ime i prezime", Neuter, 200, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit password{"password", "Lozinka", Feminine, 200};
} // namespace users

// A goods return to a supplier: its note and each item's code and name.
namespace povrat {
inline constexpr FieldLimit napomena{"napomena", "Napomena", Feminine, 5000};
inline constexpr FieldLimit sifra{"sifra", "Šifra", Feminine, 100};
inline constexpr FieldLimit naziv{"naziv", "Naziv artikla", Masculine, 500, FieldLimit::Characters, FieldLimit::Name};
} // namespace povrat

// A purchase order's note, as the orders' administration edits it.
namespace orders {
inline constexpr FieldLimit note{"note", "Napomena", Feminine, 2000};
} // namespace orders

// An address the orders' mail goes to, from the settings' recipient list,
// and one the daily report goes to, from the takings screen's recipients card.
namespace recipients {
inline constexpr FieldLimit order{"email", "Adresa primatelja", Feminine, kEmailBytes, FieldLimit::Utf8Bytes};
inline constexpr FieldLimit report{"email", "Email primatelja", Masculine, kEmailBytes, FieldLimit::Utf8Bytes};
} // namespace recipients

// An offer as the editor writes it: its header and note, and each item's
// code, name and description (the limits the server held them to before).
namespace offer {
inline constexpr FieldLimit kupac{"kupac", "Kupac", Masculine, 500, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit dobavljac{"dobavljac", "Dobavljač", Masculine, 500, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit veza{"veza_dokument", "Veza na dokument", Feminine, 500};
inline constexpr FieldLimit napomena{"napomena", "Napomena dokumenta", Feminine, 5000};
inline constexpr FieldLimit sifra{"sifra", "Šifra artikla", Feminine, 100};
inline constexpr FieldLimit naziv{"naziv", "Naziv artikla", Masculine, 500, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit opis{"napomena", "Opis / specifikacija artikla", Masculine, 2000};
} // namespace offer

// The company profile printed on documents: the profile screen's fields
// (the limits the server held them to before, so no stored profile becomes
// too long to save again).
namespace company {
inline constexpr FieldLimit name{"name", "Naziv tvrtke", Masculine, 500, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit oib{"oib", "OIB", Masculine, 500};
inline constexpr FieldLimit address{"address", "Adresa", Feminine, 500};
inline constexpr FieldLimit subtitle{"subtitle", "Extra linija", Feminine, 500};
inline constexpr FieldLimit phone{"phone", "Telefon", Masculine, 500};
inline constexpr FieldLimit email{"email", "Email", Masculine, kEmailBytes, FieldLimit::Utf8Bytes};
inline constexpr FieldLimit web1{"web1", "Web 1", Masculine, 500};
inline constexpr FieldLimit web2{"web2", "Web 2", Masculine, 500};
inline constexpr FieldLimit workHours{"work_hours", "Radno vrijeme", Neuter, 500};
inline constexpr FieldLimit slogan{"slogan", "Slogan", Masculine, 500};
inline constexpr FieldLimit bank1Name{"bank1_name", "Banka 1 — naziv", Masculine, 500};
inline constexpr FieldLimit bank1Iban{"bank1_iban", "Banka 1 — IBAN", Masculine, 500};
inline constexpr FieldLimit bank2Name{"bank2_name", "Banka 2 — naziv", Masculine, 500};
inline constexpr FieldLimit bank2Iban{"bank2_iban", "Banka 2 — IBAN", Masculine, 500};
// In the profile screen's order.
inline constexpr std::array kProfile{&name,  &oib,       &address, &subtitle,  &phone,     &email,     &web1,
                                     &web2,  &workHours, &slogan,  &bank1Name, &bank1Iban, &bank2Name, &bank2Iban};
} // namespace company

// The offers' payment settings beside the profile (the minimal margin is a
// number); stored under these keys.
namespace offerSettings {
inline constexpr FieldLimit primatelj{"primatelj", "Primatelj", Masculine, 500, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit iban{"iban", "IBAN", Masculine, 500};
inline constexpr FieldLimit model{"model", "Model", Masculine, 500};
inline constexpr FieldLimit poziv{"poziv", "Poziv na broj", Masculine, 500};
inline constexpr FieldLimit opisPlacanja{"opis_placanja", "Opis plaćanja", Masculine, 500};
} // namespace offerSettings

// A program version as the versions screen adds and edits it (the
// checksums are filled in by an upload, and may be typed).
namespace versions {
inline constexpr FieldLimit version{"version", "Verzija", Feminine, 40};
inline constexpr FieldLimit releaseNotes{"release_notes", "Release notes", FemininePlural, 5000};
inline constexpr FieldLimit instructions{"instructions", "Upute za korisnike", FemininePlural, 5000};
inline constexpr FieldLimit link{"link", "Link", Masculine, 2000};
inline constexpr FieldLimit apkLink{"apk_link", "APK link", Masculine, 2000};
inline constexpr FieldLimit winSha256{"win_sha256", "SHA256 (Windows installer)", Masculine, 64};
inline constexpr FieldLimit apkSha256{"apk_sha256", "SHA256 (APK)", Masculine, 64};
// In the versions form's order.
inline constexpr std::array kForm{&version, &releaseNotes, &instructions, &link, &apkLink, &winSha256, &apkSha256};
} // namespace versions

// The daily report's sending schedule: its name and each address it goes to.
namespace schedule {
inline constexpr FieldLimit name{"name", "Naziv", Masculine, 100, FieldLimit::Characters, FieldLimit::Name};
inline constexpr FieldLimit recipient{"recipients", "Email primatelja", Masculine, kEmailBytes, FieldLimit::Utf8Bytes};
} // namespace schedule

// A wholesale exclusion rule: what it matches and why the lines it matches
// are left out of the analysis (the limits the server held them to before).
namespace wholesaleRules {
inline constexpr FieldLimit pattern{"pattern", "Uzorak", Masculine, 200};
inline constexpr FieldLimit reason{"reason", "Razlog", Masculine, 500};
} // namespace wholesaleRules

// A supplier's document profile, as the profile editor and the teach wizard
// write it: each field is labelled by its key, as the reader names it, and
// holds a pattern (or the post-processing text) of at most the length the
// server held them to before.
namespace vendorProfile {
inline constexpr FieldLimit vendorKey{"vendor_key", "vendor_key", Masculine, 4000};
inline constexpr FieldLimit vendorName{"vendor_name", "vendor_name", Masculine, 4000};
inline constexpr FieldLimit detect{"detect_regex", "detect_regex", Masculine, 4000};
inline constexpr FieldLimit docType{"doc_type_regex", "doc_type_regex", Masculine, 4000};
inline constexpr FieldLimit date{"date_regex", "date_regex", Masculine, 4000};
inline constexpr FieldLimit itemsHeader{"items_header_regex", "items_header_regex", Masculine, 4000};
inline constexpr FieldLimit itemsEnd{"items_end_regex", "items_end_regex", Masculine, 4000};
inline constexpr FieldLimit ignoreRecap{"ignore_recap_line_regex", "ignore_recap_line_regex", Masculine, 4000};
inline constexpr FieldLimit uom{"uom_regex", "uom_regex", Masculine, 4000};
inline constexpr FieldLimit itemRow{"item_row_regex", "item_row_regex", Masculine, 4000};
inline constexpr FieldLimit number{"number_regex", "number_regex", Masculine, 4000};
inline constexpr FieldLimit postprocess{"postprocess_json", "postprocess_json", Masculine, 4000};
// In the order the request carries them.
inline constexpr std::array kProfile{&vendorKey,   &vendorName, &detect,  &docType, &date,   &itemsHeader,
                                     &itemsEnd,    &ignoreRecap, &uom,    &itemRow, &number, &postprocess};
// The profile's field named `key`, nullptr for none.
inline const FieldLimit *profileField(std::string_view key)
{
    for (const FieldLimit *f : kProfile)
        if (f->member == key)
            return f;
    return nullptr;
}
} // namespace vendorProfile

// A label type's name, as the label types editor adds one. Only this client
// stores it (in its preferences), so no route reads it: it is in
// kClientOnly, not in kAll.
namespace labels {
inline constexpr FieldLimit typeName{"name", "Naziv naljepnice", Masculine, 60, FieldLimit::Characters, FieldLimit::Name};
} // namespace labels

// The first part of a service form's PDF name, as its settings page types
// it: only this client stores it (a preference), and every file name it
// starts must stay readable and within the file system's 255 bytes.
namespace servisPdf {
inline constexpr FieldLimit prefix{"pdfFileNamePrefix", "Prefiks", Masculine, 100, FieldLimit::Characters, FieldLimit::Name};
} // namespace servisPdf

// Every field above that a form types: what the tests walk to find each
// field's editor.
inline constexpr std::array kAll{
    &servis::prodajnoMjesto, &servis::ime,   &servis::prezime,      &servis::email,     &servis::msisdn,
    &servis::proizvodjac,    &servis::model, &servis::serijskiBroj, &servis::opisKvara, &servis::napomena,
    &support::username,      &support::message,   &inquiry::subject,    &inquiry::message,  &inquiry::standardText,
    &inquiry::recipient,     &inquiry::replyTo,   &catalogue::naziv,    &catalogue::adresa, &catalogue::oib,
    &catalogue::telefon,     &catalogue::email,   &catalogue::kontakt,  &catalogue::sifra,
    &users::username,        &users::imePrezime,  &users::password,     &povrat::napomena,  &povrat::sifra,
    &povrat::naziv,          &orders::note,       &recipients::order,  &company::name,     &company::oib,
    &company::address,       &company::subtitle,  &company::phone,     &company::email,    &company::web1,
    &company::web2,          &company::workHours, &company::slogan,    &company::bank1Name, &company::bank1Iban,
    &company::bank2Name,     &company::bank2Iban, &offerSettings::primatelj, &offerSettings::iban,
    &offerSettings::model,   &offerSettings::poziv, &offerSettings::opisPlacanja, &versions::version,
    &versions::releaseNotes, &versions::instructions, &versions::link, &versions::apkLink,
    &versions::winSha256,    &versions::apkSha256, &schedule::name, &schedule::recipient,
    &recipients::report,     &wholesaleRules::pattern, &wholesaleRules::reason, &catalogue::purchaseEmail,
    &vendorProfile::vendorKey, &vendorProfile::vendorName, &vendorProfile::detect, &vendorProfile::docType,
    &vendorProfile::date,    &vendorProfile::itemsHeader, &vendorProfile::itemsEnd, &vendorProfile::ignoreRecap,
    &vendorProfile::uom,     &vendorProfile::itemRow, &vendorProfile::number, &vendorProfile::postprocess,
};
// The fields the server holds to the table that no form types, and the
// offer editor's (its screen is walked by its own test).
inline constexpr std::array kNoForm{&catalogue::mjesto, &offer::kupac, &offer::dobavljac, &offer::veza,
                                    &offer::napomena,   &offer::sifra, &offer::naziv,     &offer::opis};
// The fields a form types that only the client stores: their forms hold
// them to the table as any other, and no route reads them.
inline constexpr std::array kClientOnly{&labels::typeName, &servisPdf::prefix};

// Characters of a UTF-8 text (its bytes that do not continue a character).
inline std::size_t utf8Characters(std::string_view utf8)
{
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The length of a UTF-8 text as `f` counts it.
inline std::size_t lengthOf(const FieldLimit &f, std::string_view utf8)
{
    return f.unit == FieldLimit::Utf8Bytes ? utf8.size() : utf8Characters(utf8);
}

// "20.000": a count as the Croatian reader groups thousands.
inline std::string groupedCount(int n)
{
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    return out;
}

// "Opis kvara je predug: najviše 20.000 znakova.", "Upute za korisnike su
// preduge: …". Croatian counts take
// "znak" after 1, 21, 31…, "znaka" after 2–4, 22–24… and "znakova" otherwise
// (11–14 included).
// The label's verb and its "too long", agreeing with it.
inline std::string_view verbOf(Agreement a)
{
    return a == MasculinePlural || a == FemininePlural || a == NeuterPlural ? "su" : "je";
}
inline std::string_view tooLongOf(Agreement a)
{
    switch (a) {
    case Masculine: return "predug";
    case Feminine: return "preduga";
    case Neuter: return "predugo";
    case MasculinePlural: return "predugi";
    case FemininePlural: return "preduge";
    case NeuterPlural: return "preduga";
    }
    return "predug";
}

inline std::string tooLongMessage(const FieldLimit &f)
{
    const int last = f.maxChars % 10, lastTwo = f.maxChars % 100;
    const char *word = (last == 1 && lastTwo != 11)                                 ? "znak"
                       : (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) ? "znaka"
                                                                                    : "znakova";
    return std::string(f.label) + " " + std::string(verbOf(f.agrees)) + " " + std::string(tooLongOf(f.agrees)) +
           ": najviše " + groupedCount(f.maxChars) + " " +
           word + ".";
}

} // namespace tesmor::limits
