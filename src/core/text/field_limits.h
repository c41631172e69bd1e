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

struct FieldLimit
{
    std::string_view member;  // the request member that carries the text
    std::string_view label;   // the field's label on its form
    std::string_view tooLong; // "predug" / "preduga" / "predugo", agreeing with the label
    int maxChars;
    enum Unit { Characters, Utf8Bytes } unit = Characters;
};

// E-mail addresses, whatever form holds them: the bytes a mail system
// carries at most.
inline constexpr int kEmailBytes = 254;

namespace servis {
inline constexpr FieldLimit prodajnoMjesto{"prodajno_mjesto", "Prodajno mjesto", "predugo", 200};
inline constexpr FieldLimit ime{"ime", "Ime", "predugo", 200};
inline constexpr FieldLimit prezime{"prezime", "Prezime", "predugo", 200};
inline constexpr FieldLimit email{"email", "E-mail", "predug", kEmailBytes, FieldLimit::Utf8Bytes};
inline constexpr FieldLimit msisdn{"msisdn", "Telefon", "predug", 50};
inline constexpr FieldLimit proizvodjac{"proizvodjac", "Proizvođač", "predug", 200};
inline constexpr FieldLimit model{"model", "Model", "predug", 200};
inline constexpr FieldLimit serijskiBroj{"serijski_broj", "Serijski broj", "predug", 200};
inline constexpr FieldLimit opisKvara{"opis_kvara", "Opis kvara", "predug", 20000};
inline constexpr FieldLimit napomena{"napomena", "Napomena", "preduga", 20000};
} // namespace servis

namespace support {
inline constexpr FieldLimit username{"username", "Korisničko ime", "predugo", 200};
inline constexpr FieldLimit message{"message", "Opis problema", "predug", 20000};
} // namespace support

namespace inquiry {
inline constexpr FieldLimit subject{"subject", "Predmet", "predug", 300};
inline constexpr FieldLimit message{"message", "Poruka", "preduga", 5000};
inline constexpr FieldLimit standardText{"standard_request_text", "Tekst zahtjeva", "predug", 2000};
// An address typed beside the supplier's own.
inline constexpr FieldLimit recipient{"recipients", "Adresa primatelja", "preduga", kEmailBytes, FieldLimit::Utf8Bytes};
// An address the supplier's reply goes to, from the order mail settings.
inline constexpr FieldLimit replyTo{"reply_to", "Reply-To adresa", "preduga", kEmailBytes, FieldLimit::Utf8Bytes};
} // namespace inquiry

// The offers' own lists: customers, suppliers and article templates share
// their members' limits (those the server held them to before, so that no
// stored record becomes too long to save again).
namespace catalogue {
inline constexpr FieldLimit naziv{"naziv", "Naziv", "predug", 500};
inline constexpr FieldLimit adresa{"adresa", "Adresa", "preduga", 500};
inline constexpr FieldLimit oib{"oib", "OIB", "predug", 500};
inline constexpr FieldLimit telefon{"telefon", "Telefon", "predug", 500};
inline constexpr FieldLimit email{"email", "E-mail", "predug", kEmailBytes, FieldLimit::Utf8Bytes};
inline constexpr FieldLimit kontakt{"kontakt", "Kontakt osoba", "preduga", 500};
inline constexpr FieldLimit sifra{"sifra", "Šifra", "preduga", 100};
// A customer's place: no form types it today, the customer's record carries it.
inline constexpr FieldLimit mjesto{"mjesto", "Mjesto", "predugo", 500};
} // namespace catalogue

// A user of the program, as the users screen adds and edits one. The
// password is counted as typed, blanks included.
namespace users {
inline constexpr FieldLimit username{"username", "Korisničko ime", "predugo", 100};
inline constexpr FieldLimit imePrezime{"ime_prezime", "Ime i prezime", "predugo", 200};
inline constexpr FieldLimit password{"password", "Lozinka", "preduga", 200};
} // namespace users

// A goods return to a supplier: its note and each item's code and name.
namespace povrat {
inline constexpr FieldLimit napomena{"napomena", "Napomena", "preduga", 5000};
inline constexpr FieldLimit sifra{"sifra", "Šifra", "preduga", 100};
inline constexpr FieldLimit naziv{"naziv", "Naziv artikla", "predug", 500};
} // namespace povrat

// A purchase order's note, as the orders' administration edits it.
namespace orders {
inline constexpr FieldLimit note{"note", "Napomena", "preduga", 2000};
} // namespace orders

// An address the orders' mail goes to, from the settings' recipient list.
namespace recipients {
inline constexpr FieldLimit order{"email", "Adresa primatelja", "preduga", kEmailBytes, FieldLimit::Utf8Bytes};
} // namespace recipients

// An offer as the editor writes it: its header and note, and each item's
// code, name and description (the limits the server held them to before).
namespace offer {
inline constexpr FieldLimit kupac{"kupac", "Kupac", "predug", 500};
inline constexpr FieldLimit dobavljac{"dobavljac", "Dobavljač", "predug", 500};
inline constexpr FieldLimit veza{"veza_dokument", "Veza na dokument", "preduga", 500};
inline constexpr FieldLimit napomena{"napomena", "Napomena dokumenta", "preduga", 5000};
inline constexpr FieldLimit sifra{"sifra", "Šifra artikla", "preduga", 100};
inline constexpr FieldLimit naziv{"naziv", "Naziv artikla", "predug", 500};
inline constexpr FieldLimit opis{"napomena", "Opis / specifikacija artikla", "predug", 2000};
} // namespace offer

// The company profile printed on documents: the profile screen's fields
// (the limits the server held them to before, so no stored profile becomes
// too long to save again).
namespace company {
inline constexpr FieldLimit name{"name", "Naziv tvrtke", "predug", 500};
inline constexpr FieldLimit oib{"oib", "OIB", "predug", 500};
inline constexpr FieldLimit address{"address", "Adresa", "preduga", 500};
inline constexpr FieldLimit subtitle{"subtitle", "Extra linija", "preduga", 500};
inline constexpr FieldLimit phone{"phone", "Telefon", "predug", 500};
inline constexpr FieldLimit email{"email", "Email", "predug", kEmailBytes, FieldLimit::Utf8Bytes};
inline constexpr FieldLimit web1{"web1", "Web 1", "predug", 500};
inline constexpr FieldLimit web2{"web2", "Web 2", "predug", 500};
inline constexpr FieldLimit workHours{"work_hours", "Radno vrijeme", "predugo", 500};
inline constexpr FieldLimit slogan{"slogan", "Slogan", "predug", 500};
inline constexpr FieldLimit bank1Name{"bank1_name", "Banka 1 — naziv", "predug", 500};
inline constexpr FieldLimit bank1Iban{"bank1_iban", "Banka 1 — IBAN", "predug", 500};
inline constexpr FieldLimit bank2Name{"bank2_name", "Banka 2 — naziv", "predug", 500};
inline constexpr FieldLimit bank2Iban{"bank2_iban", "Banka 2 — IBAN", "predug", 500};
// In the profile screen's order.
inline constexpr std::array kProfile{&name,  &oib,       &address, &subtitle,  &phone,     &email,     &web1,
                                     &web2,  &workHours, &slogan,  &bank1Name, &bank1Iban, &bank2Name, &bank2Iban};
} // namespace company

// The offers' payment settings beside the profile (the minimal margin is a
// number); stored under these keys.
namespace offerSettings {
inline constexpr FieldLimit primatelj{"primatelj", "Primatelj", "predug", 500};
inline constexpr FieldLimit iban{"iban", "IBAN", "predug", 500};
inline constexpr FieldLimit model{"model", "Model", "predug", 500};
inline constexpr FieldLimit poziv{"poziv", "Poziv na broj", "predug", 500};
inline constexpr FieldLimit opisPlacanja{"opis_placanja", "Opis plaćanja", "predug", 500};
} // namespace offerSettings

// A program version as the versions screen adds and edits it (the
// checksums are filled in by an upload, and may be typed).
namespace versions {
inline constexpr FieldLimit version{"version", "Verzija", "preduga", 40};
inline constexpr FieldLimit releaseNotes{"release_notes", "Release notes", "predugi", 5000};
inline constexpr FieldLimit instructions{"instructions", "Upute za korisnike", "preduge", 5000};
inline constexpr FieldLimit link{"link", "Link", "predug", 2000};
inline constexpr FieldLimit apkLink{"apk_link", "APK link", "predug", 2000};
inline constexpr FieldLimit winSha256{"win_sha256", "SHA256 (Windows installer)", "predug", 64};
inline constexpr FieldLimit apkSha256{"apk_sha256", "SHA256 (APK)", "predug", 64};
// In the versions form's order.
inline constexpr std::array kForm{&version, &releaseNotes, &instructions, &link, &apkLink, &winSha256, &apkSha256};
} // namespace versions

// The daily report's sending schedule: its name and each address it goes to.
namespace schedule {
inline constexpr FieldLimit name{"name", "Naziv", "predug", 100};
inline constexpr FieldLimit recipient{"recipients", "Email primatelja", "predug", kEmailBytes, FieldLimit::Utf8Bytes};
} // namespace schedule

// A label type's name, as the label types editor adds one. Only this client
// stores it (in its preferences), so no route reads it: it is in
// kClientOnly, not in kAll.
namespace labels {
inline constexpr FieldLimit typeName{"name", "Naziv naljepnice", "predug", 60};
} // namespace labels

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
};
// The fields the server holds to the table that no form types, and the
// offer editor's (its screen is walked by its own test).
inline constexpr std::array kNoForm{&catalogue::mjesto, &offer::kupac, &offer::dobavljac, &offer::veza,
                                    &offer::napomena,   &offer::sifra, &offer::naziv,     &offer::opis};
// The fields a form types that only the client stores: their forms hold
// them to the table as any other, and no route reads them.
inline constexpr std::array kClientOnly{&labels::typeName};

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

// "Opis kvara je predug: najviše 20.000 znakova." Croatian counts take
// "znak" after 1, 21, 31…, "znaka" after 2–4, 22–24… and "znakova" otherwise
// (11–14 included).
inline std::string tooLongMessage(const FieldLimit &f)
{
    const int last = f.maxChars % 10, lastTwo = f.maxChars % 100;
    const char *word = (last == 1 && lastTwo != 11)                                 ? "znak"
                       : (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) ? "znaka"
                                                                                    : "znakova";
    return std::string(f.label) + " je " + std::string(f.tooLong) + ": najviše " + groupedCount(f.maxChars) + " " +
           word + ".";
}

} // namespace tesmor::limits
