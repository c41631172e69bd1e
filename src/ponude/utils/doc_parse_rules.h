#pragma once
#include "core/offers/ponuda_stavka.h"
#include "ponude/models/parsed_doc.h"
#include "ponude/models/vendor_profile.h"
#include "utils/typed_amount.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class RegexBudget;

// The rules of the supplier-document reader that need no widget: the
// profile wizard's prefill, the profile test and the item-row scan (every
// typed pattern through BoundedRegex), the payloads, the confidence badge
// and the draft offer.
namespace ponude::docparse {

// Used whenever the profile's own pattern is blank.
QString defaultUnitPattern();
QString defaultNumberPattern();
// The row pattern the scan writes, in the server's dialect.
QString scannedRowPattern();
// A profile's row pattern as it runs: "{UOM}" the unit pattern matching in
// any case ("pak" as "PAK"), "{NUM}" the number pattern (the defaults for
// blank ones), the server's "(?P<" groups written "(?<". The server reads
// rows by the same rule.
QString rowPatternOf(const QString &itemRowRegex, const QString &uomRegex, const QString &numberRegex);

// ---- Wizard prefill.
// Each of $ ( ) * + . ? [ \ ] ^ { | } behind a backslash.
QString escapeForPattern(const QString &text);
// a-z, 0-9 and "_", at most 40 characters; "vendor" when nothing is left.
QString suggestVendorKey(const QString &text);
// Fills the profile's fields and the sample line from a document's text.
// Words are found whatever their case ("PONUDA br. 12"), and the prefilled
// patterns match whatever the case; the item table's header is taken from
// the document's own header row when it has one. The supplier is never the
// shop itself: a line naming `ownCompanyName` (the company profile's name,
// its legal form aside) or the customer ("Kupac: ...") is not taken as the
// supplier's line, since it would match every offer sent to the shop.
void prefillFromRaw(const QString &rawText, VendorProfile &profile, QString &sampleLine,
                    const QString &ownCompanyName = {});
// Whether `line` names the shop (`ownCompanyName`) or the customer.
bool isOwnOrCustomerLine(const QString &line, const QString &ownCompanyName);
// A row of at least three column headings of an item table ("Rb Šifra
// Naziv JMJ Količina Cijena Rabat Iznos"), whatever their case.
bool looksLikeItemsHeader(const QString &line);
// The items-header pattern of one header row: its words in order, any
// white space between and around them, any case; empty for a blank line.
QString itemsHeaderPatternOf(const QString &line);

// Adds `extra`'s members to the JSON object in `text` (a blank text counts
// as an empty object) and answers it compact; a text that is no object, or
// an empty `extra`, comes back unchanged.
QString mergePostprocessJson(const QString &text, const Json &extra);


// ---- Profile test.
struct ProfileTestInput
{
    QString detectRegex, docTypeRegex, dateRegex, uomRegex, numberRegex, itemRowRegex;
    QString text; // what the patterns run on
    QString itemsHeaderRegex, itemsEndRegex, ignoreRegex;
};
// The test of `profile`'s patterns on `text`.
ProfileTestInput profileTestInputOf(const VendorProfile &profile, const QString &text);
struct ProfileTestResult
{
    QString detect, docType, date, rowCount; // empty: not run
    std::optional<QString> error;             // shown instead of the rows
};
// Never throws: a pattern that does not compile or a run stopped by a limit
// answers its text as the error. The row count is the server's: the text
// taken apart into lines and the item table walked by the one rule both
// sides read (core/text/doc_item_lines.h), every row the profile reads.
ProfileTestResult runProfileTest(const ProfileTestInput &in, RegexBudget &budget);

// ---- Item-row scan.
struct AutoScanInput
{
    QString sample;          // the sample line, else the test text
    QString uomRegex, numberRegex, postprocessJson;
};
struct AutoScanResult
{
    // noMatch: a pattern was made, but it reads no line of the sample.
    enum class Outcome { noSample, noRow, tooFewNumbers, noMatch, ok, failed } outcome = Outcome::noSample;
    QString message;
    QList<int> decimals;
    // Only for ok: the columns read after the unit ("qty", "unit_price",
    // ...), the new row pattern and the post-processing text.
    QStringList columns;
    QString itemRowRegex, postprocessJson;
};
// The row pattern made from the sample row itself: its row number and its
// code when it has them (a code of letters, digits and dashes with a digit:
// "KT-3100", "ES20000", "70012"), its name, its unit and its own count of
// numbers, three to seven, whose columns are told by their sums (quantity ×
// price = amount).
AutoScanResult autoScanItemRow(const AutoScanInput &in, RegexBudget &budget);

// Why `profile` cannot be saved (Croatian), or nothing: it has no
// vendor_key, or no item row pattern (it would read no item of any document).
std::optional<QString> profileSaveProblem(const VendorProfile &profile);

// ---- Payloads.
// The editor's save: `id` when the profile has one, the trimmed texts,
// enabled as true/false, postprocess_json merged with the test text.
Json editorPayload(const VendorProfile &profile, const QString &testText);
// The wizard's save: as above without `id`, enabled the number 1.
Json teachPayload(const VendorProfile &profile, const QString &testText);

// The refusal of the first text of `payload` past its limit in the shared
// table, as the server would give it, or nothing. The post-processing text
// carries the test text too: its refusal says so when `testText` is not blank.
std::optional<QString> payloadTooLong(const Json &payload, const QString &testText);

// ---- Preview.
struct ConfidenceBadge
{
    bool present = false; // false: "—"
    QString text;
    QColor colour;
};
ConfidenceBadge confidenceBadge(std::optional<double> confidence);
// A reading that found no item is no success, whatever the answer said:
// not ok, with the reason as its error (the document stays shown).
void refuseEmptyReading(ParsedDocResponse &result);
// Said when a draft is asked of a document without items; nothing is stored.
QString noItemsDraftText();
// Said when a draft offer is asked of a document that is no offer (a credit
// note, an invoice, a delivery note, goods with quantities below zero),
// before anything is asked of the user; nothing for an offer.
std::optional<QString> notAnOfferText(const ParsedDoc &doc);
// The error block under the status card.
QString errorDetail(const std::optional<ParsedDocResponse> &result);
// A number typed into a cell ("1.234,50 €", "12,5" or "12.5"); a point
// before exactly three digits groups, as the cells write it ("1.234");
// nothing for blank or unreadable text.
std::optional<double> tryParseHr(const tesmor::TypedAmount &typed);
// A cell's text for a quantity or a percent (tesmor::formatQtyHr: up to
// three decimals) and for an amount, a price or a line total
// (tesmor::formatMoneyHr: two decimals); empty for none.
QString numberCellText(std::optional<double> value);
QString moneyCellText(std::optional<double> value);
// The totals: "1.234,50 €", "—" when absent.
QString moneyText(std::optional<double> value);

// What a draft made of `result` leaves out, said when it is saved: the
// lines of the item region nobody read, and the difference between the
// items' sum (as edited) and a total read from the document; empty when
// nothing is missing.
QString missingFromDraft(const ParsedDocResponse &result);

struct DraftOffer
{
    QString kupac, dobavljac, broj;
    QDate datum;
    QList<PonudaStavka> stavke;
};
// The texts a draft needs, trimmed: the offer's number, the customer and the
// supplier (the chosen one before the one printed); empty where missing.
struct DraftDetails
{
    QString broj, kupac, dobavljac;
    bool complete() const { return !broj.isEmpty() && !kupac.isEmpty() && !dobavljac.isEmpty(); }
};
DraftDetails draftDetailsOf(const ParsedDoc &doc, const std::optional<QString> &chosenSupplier);
// The offer's items made of the document's: each at the price the document
// prints (a row without a price at its amount over its quantity, to the cent).
QList<PonudaStavka> draftItemsOf(const ParsedDoc &doc);
// Where the draft's totals differ from the document's, and why: its base
// when the printed prices do not give the document's own line amounts (the
// supplier rounded each line its own way), else its total with VAT (the
// offer rounds each price with VAT per piece to the cent before it
// multiplies it by the quantity); empty when they agree, or when the
// document's own lines miss its base (missingFromDraft says that).
QString draftTotalsNote(const ParsedDoc &doc);
// nullopt when the customer, the supplier or the number is missing.
std::optional<DraftOffer> draftOfferFrom(const ParsedDoc &doc, const std::optional<QString> &chosenSupplier,
                                         const QDateTime &now);

} // namespace ponude::docparse
