#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include "utils/reader_error.h"
#include <optional>
#include <vector>

// The JSON value of the server client and of stored files: keeps member order
// and keeps integers apart from reals (3 vs 3.0).
using Json = nlohmann::ordered_json;

namespace tesmor::json {

inline std::string s(const QString &q) { return q.toStdString(); }
inline QString q(const std::string &s) { return QString::fromStdString(s); }

// Parses UTF-8 text; nullopt (and *error set) when it is not JSON.
std::optional<Json> parse(const QByteArray &utf8, QString *error = nullptr);
std::optional<Json> parse(const QString &text, QString *error = nullptr);
// Compact UTF-8 text. Invalid UTF-8 inside strings is replaced, never thrown.
QByteArray dump(const Json &v);
QString dumpText(const Json &v);

// The member `key` of an object, or nullptr when `obj` is no object or lacks it.
const Json *find(const Json &obj, const char *key);
// The member or a shared null value.
const Json &at(const Json &obj, const char *key);

// ---- Lenient readers. Each feature reads server values through these (or a
// named variant added here), never with its own copy of the rules.

// Text of a value: a string as it is, a number as its shortest decimal text
// (integers without ".0"), a boolean as "true"/"false", null/absent/object/array
// as "" (or `fallback`).
QString text(const Json &v, const QString &fallback = QString());
// Like text() but nullopt for null/absent.
std::optional<QString> textOpt(const Json &v);

// A finite number, or a text holding one (trimmed; "." decimal point; with
// `commaDecimal` a single "," also counts as the decimal point). Otherwise nullopt.
std::optional<double> doubleOpt(const Json &v, bool commaDecimal = false);
double toDouble(const Json &v, double fallback = 0.0, bool commaDecimal = false);

// An integer: integers as they are, finite reals cut toward zero, texts parsed
// as an integer and else (when `textReals`) as a real cut toward zero.
std::optional<qint64> intOpt(const Json &v, bool textReals = true);
qint64 toInt(const Json &v, qint64 fallback = 0, bool textReals = true);

// true/false; numbers: non-zero is true; texts "true"/"1"/"yes"/"da" and
// "false"/"0"/"no"/"ne" (case-insensitive, trimmed). Otherwise nullopt.
std::optional<bool> boolOpt(const Json &v);
bool toBool(const Json &v, bool fallback = false);

// The envelope's "ok" of the APIs that accept true, 1 or "1".
bool okLoose(const Json &envelope);

// A list of texts from an array (non-text entries through text()); else empty.
QStringList textList(const Json &v);
// An array of the texts, in their order.
Json textArray(const QStringList &list);

// ---- Named variants for records whose rules differ from the readers above.

// The value's text as written: like text(), but a real always keeps its
// decimal point or exponent (3.0 gives "3.0", not "3").
QString literalText(const Json &v);

// A whole number only when the value's literal text is one (3 and "3" give 3;
// 3.0, "3.0" and "x" give nullopt).
std::optional<qint64> intFromText(const Json &v);

// A number, or a text in either notation: with both "," and "." every "." is
// grouping and "," the decimal point; with "," alone it is the decimal point
// ("1.234,56" and "1234.56" both read). nullopt for anything else.
std::optional<double> doubleCommaAwareOpt(const Json &v);
double toDoubleCommaAware(const Json &v, double fallback = 0.0);

// A number, or a text in Croatian notation only: every "." is grouping and
// "," the decimal point ("1.234,50" is 1234.5, "12.5" is 125).
std::optional<double> doubleCroatianOpt(const Json &v);

// The value's text form as written: nullopt for null; objects and arrays as
// their JSON text; anything else literalText (3.0 stays "3.0").
std::optional<QString> literalTextOpt(const Json &v);

// Like intFromText(), with `fallback` when the value is no whole number.
qint64 toIntFromText(const Json &v, qint64 fallback = 0);

// A decimal number read from the value's literal text (see literalText):
// 3, 3.0, 1e2 and " 2.5 " read; "2,5", "", null, booleans, objects and
// non-finite values give nullopt.
std::optional<double> decimalFromText(const Json &v);
double toDecimalFromText(const Json &v, double fallback = 0.0);

// Optional text after trimming: null gives nullopt, objects and arrays their
// JSON text, anything else its text(); a result that is empty after
// trimming gives nullopt.
std::optional<QString> trimmedTextOpt(const Json &v);

// An integer rounded to the nearest, halves away from zero: null gives
// `fallback`; integers as they are and reals rounded, both clamped to the
// int range; texts (trimmed) only as base-10 integers; anything else
// `fallback`.
int roundedInt(const Json &v, int fallback);

// ---- Strict members of the offers API: a value of the wrong kind fails the
// whole answer (tesmor::ReaderError naming the key) instead of reading as a
// default, so a broken row never turns into a plausible zero.
// A finite JSON number; `fallback` when the key is missing or null.
double strictNumber(const Json &obj, const char *key, double fallback = 0.0);
// A JSON integer (3.0 is no integer); nullopt when missing or null.
std::optional<qint64> strictIntOrNull(const Json &obj, const char *key);

// ---- Picking among synonyms: {"costUnit", "cost_unit"} reads the first key
// whose value is present and not null.
const Json &firstOf(const Json &obj, std::initializer_list<const char *> keys);
// The first of `keys` whose value reads as a number (doubleOpt): a value that
// does not read moves on to the next key, as a missing or null one does.
std::optional<double> firstNumber(const Json &obj, std::initializer_list<const char *> keys);

// Each object entry of the array `v` through `read`, in order; other
// entries are skipped, and anything but an array gives an empty list.
template <typename List, typename Read> List objectsOf(const Json &v, Read read)
{
    List out;
    if (!v.is_array())
        return out;
    out.reserve(decltype(out.size())(v.size()));
    for (const Json &e : v)
        if (e.is_object())
            out.push_back(read(e));
    return out;
}

// ---- Pages of rows: "items" (objectsOf, through the row's fromJson),
// "page", "pageSize" and "total" (toIntFromText) and "sortBy", "sortDir"
// (text); a member that is missing or does not read keeps the default of
// `Page`'s own fields.
template <typename Page> Page pageFromJson(const Json &j)
{
    using Items = decltype(Page::items);
    Page p;
    p.items = objectsOf<Items>(at(j, "items"), &Items::value_type::fromJson);
    p.page = toIntFromText(at(j, "page"), p.page);
    p.pageSize = toIntFromText(at(j, "pageSize"), p.pageSize);
    p.total = toIntFromText(at(j, "total"), p.total);
    p.sortBy = text(at(j, "sortBy"), p.sortBy);
    p.sortDir = text(at(j, "sortDir"), p.sortDir);
    return p;
}

template <typename Page> Json pageToJson(const Page &p)
{
    Json j = Json::object();
    Json items = Json::array();
    for (const auto &row : p.items)
        items.push_back(row.toJson());
    j["items"] = std::move(items);
    j["page"] = p.page;
    j["pageSize"] = p.pageSize;
    j["total"] = p.total;
    j["sortBy"] = s(p.sortBy);
    j["sortDir"] = s(p.sortDir);
    return j;
}

// ---- Writing records and requests.

// Finite-number guard for values put into requests and records.
inline double finiteOr(double v, double fallback = 0.0) { return std::isfinite(v) ? v : fallback; }
// The text, or JSON null when there is none.
Json textOrNull(const std::optional<QString> &v);
// The number (non-finite written as 0), or JSON null when there is none.
Json numberOrNull(const std::optional<double> &v);
Json intOrNull(const std::optional<qint64> &v);

} // namespace tesmor::json

namespace tesmor::json {

// A date-time from a value's text, trimmed: ISO 8601 date and time ("T" or
// one blank between them; without a zone it is local time) or a date alone
// (its local midnight). nullopt for null, blank or unparsable text.
std::optional<QDateTime> dateTimeOpt(const Json &v);

// The reading rules of the user, log and version records: null gives the
// default; integers as they are, other numbers cut toward zero, texts parsed
// as decimal integers (no reals in text).
qint64 recordInt(const Json &v, qint64 fallback = 0);
// null gives the default; anything else its text form (objects and arrays as JSON).
QString recordText(const Json &v, const QString &fallback = QString());

} // namespace tesmor::json

// ---- Answer unwrapping of the analysis APIs (retail, wholesale, dashboard):
// they read leniently and take missing shapes as empty data.
namespace tesmor::json {

// The answer's "data" member when the answer has that key (even when null),
// else the whole answer.
const Json &payload(const Json &answer);
// The value when it is an object, else an empty object.
Json asMap(const Json &v);
// The payload when it is an array; nothing when it is no object; else its
// "data" member when that is an array, else its first array member in
// member order, else nothing.
Json payloadList(const Json &answer);
// asMap(payload), or its "stats" member when that is an object.
Json payloadStatsMap(const Json &answer);
// Lists of objects: objectsOf<std::vector<Row>>(array, &Row::fromJson) above.

// An answer that says it was refused: "ok" is false, 0 or "0". (A missing
// "ok" is no refusal: these APIs do not require it.)
bool okRefused(const Json &answer);
// The refusal's text: "error", else "message", else `fallback`.
QString refusalText(const Json &answer, const QString &fallback);

} // namespace tesmor::json

// ---- The stock and goods-receipt records' readers: decimal notation only
// (parseInteger / parseDecimal), so "nan", "inf" and hex are no numbers, and
// a value outside 64 bits takes the default instead of an undefined cast.
namespace tesmor::json {

// A number's integer part (toward zero), or a text (any other value by its
// text form) read as a whole number; null, booleans, "12.0" as text and
// anything unreadable give nullopt. Blanks around a text are ignored.
std::optional<qint64> wholeNumberOpt(const Json &v);
inline qint64 wholeNumber(const Json &v, qint64 fallback = 0) { return wholeNumberOpt(v).value_or(fallback); }

// A finite number, or a text read as a decimal number; with `commaAsPoint`
// every "," of the text becomes "." first (so "12,5" reads, "1.234,5" does
// not). null, booleans and anything unreadable give nullopt.
std::optional<double> decimalNumberOpt(const Json &v, bool commaAsPoint = false);
inline double decimalNumber(const Json &v, double fallback = 0.0, bool commaAsPoint = false)
{
    return decimalNumberOpt(v, commaAsPoint).value_or(fallback);
}

// "None when null, else the reader": null gives nullopt, anything else
// wholeNumber / decimalNumber (so an unreadable value is 0, not none).
std::optional<qint64> wholeNumberUnlessNull(const Json &v);
std::optional<double> decimalNumberUnlessNull(const Json &v);

// Flags of the stock records: a boolean as it is; a text trimmed and
// lower-cased is true for "1", "true" and "yes"; a number by its integer
// part: flagOne is true only for 1 (1.7 too, 2 not), flagNonZero for any
// part other than 0. Everything else is false.
bool flagOne(const Json &v);
bool flagNonZero(const Json &v);
// The dashboard's flags: like flagNonZero, but the texts that are true are
// "true", "1" and "ok" (so "yes" is false).
bool flagOk(const Json &v);
// The service forms' flags: like flagOne, and the text "da" is true as well
// (so "1", "true", "yes" and "da", trimmed and in any case).
bool flagOneDa(const Json &v);

// The message of a refused answer of the APIs with the strict envelope:
// "error", else "message" (a null one counts as missing), else `fallback`,
// by their text form (an empty "error" stays empty); then " • " and the
// text of "extra"."detail" when "extra" is an object whose detail is not
// blank after trimming.
QString envelopeErrorText(const Json &answer, const QString &fallback);

} // namespace tesmor::json

// ---- Strict shapes and envelopes (after the readers they build on).
namespace tesmor::json {

// Strict shapes of an answer: a member of the wrong kind fails the whole
// answer instead of reading as a default. `Error` is the exception the
// caller's API raises (tesmor::ReaderError unless given); its text is
// wrongKindText(key, kind).
// "Neispravan odgovor poslužitelja: \"<key>\" nije <kind>."
QString wrongKindText(const char *key, const char *kind);

// A JSON text as it is; nullopt when missing or null; another kind throws.
template <typename Error = ReaderError> std::optional<QString> strictTextOrNull(const Json &obj, const char *key)
{
    const Json &v = at(obj, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        throw Error(wrongKindText(key, "tekst"));
    return text(v);
}

// An object member; an empty object when missing or null; another kind throws.
template <typename Error = ReaderError> const Json &objectOrEmpty(const Json &obj, const char *key)
{
    static const Json empty = Json::object();
    const Json &v = at(obj, key);
    if (v.is_null())
        return empty;
    if (!v.is_object())
        throw Error(wrongKindText(key, "objekt"));
    return v;
}

// A list member whose every entry is an object, each through `read`; none
// when missing or null; another kind, or an entry that is no object, throws.
template <typename List, typename Error = ReaderError, typename Read>
List strictObjectsOf(const Json &obj, const char *key, Read read)
{
    List out;
    const Json &v = at(obj, key);
    if (v.is_null())
        return out;
    if (!v.is_array())
        throw Error(wrongKindText(key, "popis"));
    out.reserve(decltype(out.size())(v.size()));
    for (const Json &e : v) {
        if (!e.is_object())
            throw Error(wrongKindText(key, "popis objekata"));
        out.push_back(read(e));
    }
    return out;
}

// A JSON number's integer part (toward zero, as wholeNumber); `fallback`
// when missing or null; another kind throws.
template <typename Error = ReaderError> qint64 strictWhole(const Json &obj, const char *key, qint64 fallback)
{
    const Json &v = at(obj, key);
    if (v.is_null())
        return fallback;
    if (!v.is_number())
        throw Error(wrongKindText(key, "broj"));
    return wholeNumberOpt(v).value_or(fallback);
}

// Envelopes of answers ("ok" with "error"/"message").

// The boolean-true envelope: only "ok": true accepts ("true" and 1 do not).
bool okTrue(const Json &answer);
// The text of the first of `keys` that is present and not null (by its text
// form, an empty text included), else `fallback`.
QString firstText(const Json &obj, std::initializer_list<const char *> keys, const QString &fallback);
// Fails with Error(firstText(answer, keys, fallback)) unless okTrue(answer).
template <typename Error>
void requireOkTrue(const Json &answer, const QString &fallback, std::initializer_list<const char *> keys = {"error"})
{
    if (!okTrue(answer))
        throw Error(firstText(answer, keys, fallback));
}
// Accepted unless okRefused (a missing "ok" accepts): a refusal fails with
// Error(refusalText(answer, fallback)), the server's own words.
template <typename Error> const Json &acceptedOrThrow(const Json &answer, const QString &fallback)
{
    if (okRefused(answer))
        throw Error(refusalText(answer, fallback));
    return answer;
}
// The id of a created record: "data"."id" read by intFromText. Fails with
// Error when "data" is no object or the id is no whole number.
template <typename Error> qint64 newIdOf(const Json &answer)
{
    const Json &d = at(answer, "data");
    if (!d.is_object())
        throw Error(QStringLiteral("Server nije vratio podatke novog zapisa."));
    const std::optional<qint64> id = intFromText(at(d, "id"));
    if (!id)
        throw Error(QStringLiteral("Server nije vratio ispravan id novog zapisa."));
    return *id;
}

} // namespace tesmor::json
