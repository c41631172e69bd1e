/*
 * Turns JSON values of uncertain kind into Qt texts, numbers, flags and dates, and writes such
 * values back as JSON. Members are reached through find and at; at makes a missing key look like
 * null, so the readers built on it need no check for presence. Optional readers give nullopt for
 * what does not read and their plain partners put a fallback there, while the strict ones throw
 * ReaderError. doubleOpt and intOpt parse texts with Qt's own conversions, the later record
 * readers with parseInteger and parseDecimal, so the two groups are not interchangeable.
 */
#include "utils/json_utils.h"
#include "utils/reader_error.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace tesmor::json {

std::optional<Json> parse(const QByteArray &utf8, QString *error)
{
    try {
        // Json::parse throws on malformed input; the catch below turns that into nullopt, so
        // callers need no try of their own.
        return Json::parse(utf8.constBegin(), utf8.constEnd());
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

std::optional<Json> parse(const QString &text, QString *error)
{
    return parse(text.toUtf8(), error);
}

QByteArray dump(const Json &v)
{
    const std::string out = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QString dumpText(const Json &v) { return QString::fromUtf8(dump(v)); }

// The pointer leads into `obj`: it must not outlive that value or be kept across a change to it.
const Json *find(const Json &obj, const char *key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

const Json &at(const Json &obj, const char *key)
{
    // Static, so the reference stays valid after the return. A missing key and an explicit null
    // look the same through here; a caller that must tell them apart uses find.
    static const Json null;
    const Json *p = find(obj, key);
    return p ? *p : null;
}

static QString numberText(double d)
{
    // Below 1e15 a whole double converts to qint64 exactly, so 3.0 gives "3". Larger ones take the
    // dump below, where 1e15 comes out in exponent form.
    if (std::floor(d) == d && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    // Shortest text that reads back as the same double.
    return QString::fromStdString(Json(d).dump());
}

QString text(const Json &v, const QString &fallback)
{
    switch (v.type()) {
    case Json::value_t::string:
        return QString::fromStdString(v.get_ref<const std::string &>());
    case Json::value_t::number_integer:
        return QString::number(v.get<qint64>());
    // The parser stores non-negative integers as unsigned, so this is the usual case for ids and
    // counts; quint64 keeps values above the signed range intact.
    case Json::value_t::number_unsigned:
        return QString::number(v.get<quint64>());
    case Json::value_t::number_float:
        return numberText(v.get<double>());
    case Json::value_t::boolean:
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return fallback;
    }
}

// Only null and discarded values count as absent: an object or array gives an empty text, not
// nullopt.
std::optional<QString> textOpt(const Json &v)
{
    if (v.is_null() || v.is_discarded())
        return std::nullopt;
    return text(v);
}

static std::optional<double> parseDoubleText(QString t, bool commaDecimal)
{
    t = trim(t);
    if (t.isEmpty())
        return std::nullopt;
    if (commaDecimal && t.count(u',') == 1 && !t.contains(u'.'))
        t.replace(u',', u'.');
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<double> doubleOpt(const Json &v, bool commaDecimal)
{
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (v.is_string())
        return parseDoubleText(text(v), commaDecimal);
    return std::nullopt;
}

double toDouble(const Json &v, double fallback, bool commaDecimal)
{
    return doubleOpt(v, commaDecimal).value_or(fallback);
}

// Cuts 2.9 to 2 and -2.9 to -2. The limit stays under 2^63, because casting a double outside the
// qint64 range is undefined.
static std::optional<qint64> cutToInt(double d)
{
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        return std::nullopt;
    return qint64(std::trunc(d));
}

std::optional<qint64> intOpt(const Json &v, bool textReals)
{
    // Unsigned first: is_number_integer() is true for unsigned numbers too,
    // and one above the 64-bit range would wrap to a negative number there.
    if (v.is_number_unsigned()) {
        const auto u = v.get<quint64>();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::nullopt
                                                               : std::optional<qint64>(qint64(u));
    }
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float())
        return cutToInt(v.get<double>());
    if (v.is_string()) {
        const QString t = trim(text(v));
        bool ok = false;
        const qint64 i = t.toLongLong(&ok);
        if (ok)
            return i;
        // The integer reading comes first so that long integers keep every digit, which a double
        // would round beyond 2^53. Only then does "12.9" give 12; "12,9" gives nothing, as the
        // comma is not accepted here.
        if (textReals)
            if (auto d = parseDoubleText(t, false))
                return cutToInt(*d);
    }
    return std::nullopt;
}

qint64 toInt(const Json &v, qint64 fallback, bool textReals)
{
    return intOpt(v, textReals).value_or(fallback);
}

std::optional<bool> boolOpt(const Json &v)
{
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number()) {
        // Not cut to an integer first, so 0.4 is true here, whereas flagNonZero reads it as false.
        const double d = v.get<double>();
        return std::isfinite(d) ? std::optional<bool>(d != 0.0) : std::nullopt;
    }
    if (v.is_string()) {
        const QString t = trim(text(v)).toLower();
        if (t == u"true" || t == u"1" || t == u"yes" || t == u"da")
            return true;
        if (t == u"false" || t == u"0" || t == u"no" || t == u"ne")
            return false;
    }
    return std::nullopt;
}

bool toBool(const Json &v, bool fallback) { return boolOpt(v).value_or(fallback); }

bool okLoose(const Json &envelope)
{
    const Json &ok = at(envelope, "ok");
    if (ok.is_boolean())
        return ok.get<bool>();
    // Only JSON integers count, so a real 1.0 is not accepted. The text below is compared exactly,
    // without trimming, and "true" as text does not pass either.
    if (ok.is_number_integer() || ok.is_number_unsigned())
        return ok.get<qint64>() == 1;
    if (ok.is_string())
        return ok.get_ref<const std::string &>() == "1";
    return false;
}

Json textArray(const QStringList &list)
{
    Json a = Json::array();
    for (const QString &t : list)
        a.push_back(s(t));
    return a;
}

QStringList textList(const Json &v)
{
    QStringList out;
    if (!v.is_array())
        return out;
    out.reserve(qsizetype(v.size()));
    // An entry without a text form becomes an empty text rather than being skipped, so positions
    // in the list match those in the array.
    for (const auto &e : v)
        out.push_back(text(e));
    return out;
}

QString literalText(const Json &v)
{
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // A non-finite real would be dumped as the word null, so it gives the empty text instead.
        if (!std::isfinite(d))
            return {};
        return QString::fromStdString(Json(d).dump()); // keeps ".0"
    }
    return text(v);
}

// Going through the literal text is what refuses reals: 3.0 becomes "3.0", which is no integer,
// where intOpt would give 3.
std::optional<qint64> intFromText(const Json &v) { return parseInteger(literalText(v)); }

qint64 toIntFromText(const Json &v, qint64 fallback) { return intFromText(v).value_or(fallback); }

std::optional<double> decimalFromText(const Json &v) { return parseDecimal(literalText(v)); }

double toDecimalFromText(const Json &v, double fallback) { return decimalFromText(v).value_or(fallback); }

std::optional<QString> trimmedTextOpt(const Json &v)
{
    if (v.is_null())
        return std::nullopt;
    // An empty array or object is not empty here: its JSON text is "[]" or "{}".
    const QString t = trim(v.is_structured() ? dumpText(v) : text(v));
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

int roundedInt(const Json &v, int fallback)
{
    if (v.is_null())
        return fallback;
    if (v.is_number_integer() || v.is_number_unsigned()) {
        // 3000000000 is clamped to INT_MAX, but an unsigned value beyond 64 signed bits does not
        // read in intOpt and takes the fallback.
        const auto i = intOpt(v);
        return i ? int(std::clamp<qint64>(*i, INT_MIN, INT_MAX)) : fallback;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d))
            return fallback;
        // Clamped while still a double, since the cast to int is undefined outside its range. 2.5
        // gives 3 and -2.5 gives -3.
        return int(std::clamp(std::round(d), double(INT_MIN), double(INT_MAX))); // halves away from zero
    }
    // Objects and arrays become the empty text, which toInt refuses, so they end at the fallback
    // like "2.5" or "true".
    const QString t = trim(v.is_structured() ? QString() : text(v));
    bool ok = false;
    const int i = t.toInt(&ok, 10);
    return ok ? i : fallback;
}

// Only null and missing members are passed over: 0, false or an empty text under an earlier key
// wins over a later one. The result refers into `obj` or to the static null, so `obj` must outlive
// it.
const Json &firstOf(const Json &obj, std::initializer_list<const char *> keys)
{
    for (const char *k : keys) {
        const Json &v = at(obj, k);
        if (!v.is_null())
            return v;
    }
    static const Json null;
    return null;
}

std::optional<double> firstNumber(const Json &obj, std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        if (auto d = doubleOpt(at(obj, k)))
            return d;
    return std::nullopt;
}

Json textOrNull(const std::optional<QString> &v) { return v ? Json(s(*v)) : Json(nullptr); }

// JSON has no form for nan or infinity, so finiteOr puts 0 in their place; null is kept for "no
// value".
Json numberOrNull(const std::optional<double> &v) { return v ? Json(finiteOr(*v)) : Json(nullptr); }

Json intOrNull(const std::optional<qint64> &v) { return v ? Json(*v) : Json(nullptr); }

std::optional<double> doubleCommaAwareOpt(const Json &v)
{
    if (v.is_number())
        return doubleOpt(v);
    if (!v.is_string())
        return std::nullopt;
    QString t = trim(text(v));
    // "1.234,56" loses its point and becomes "1234.56", and "12,5" becomes "12.5". Without a comma
    // the point is the decimal one, so "1.234" stays 1.234.
    if (t.contains(u','))
        t = t.contains(u'.') ? t.remove(u'.').replace(u',', u'.') : t.replace(u',', u'.');
    return parseDecimal(t);
}

double toDoubleCommaAware(const Json &v, double fallback) { return doubleCommaAwareOpt(v).value_or(fallback); }

std::optional<double> doubleCroatianOpt(const Json &v)
{
    if (v.is_number())
        return doubleOpt(v);
    if (!v.is_string())
        return std::nullopt;
    QString t = trim(text(v));
    // Grouping points must go before the comma turns into a point, or the new decimal point would
    // be removed too: "1.234,50" becomes "1234,50", then "1234.50".
    t.remove(u'.').replace(u',', u'.');
    return parseDecimal(t);
}

} // namespace tesmor::json

namespace tesmor::json {

namespace {
// Being noreturn lets strictIntOrNull end on this call without a return value.
[[noreturn]] void wrongKind(const char *key, const char *what)
{
    throw tesmor::ReaderError(wrongKindText(key, what));
}
} // namespace

double strictNumber(const Json &obj, const char *key, double fallback)
{
    const Json &v = at(obj, key);
    if (v.is_null())
        return fallback;
    // The kind is tested first, because get<double> throws its own exception on a text or an
    // object.
    if (!v.is_number() || !std::isfinite(v.get<double>()))
        wrongKind(key, "broj");
    return v.get<double>();
}

std::optional<qint64> strictIntOrNull(const Json &obj, const char *key)
{
    const Json &v = at(obj, key);
    if (v.is_null())
        return std::nullopt;
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_unsigned() && v.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(v.get<quint64>());
    wrongKind(key, "cijeli broj");
}

std::optional<QDateTime> dateTimeOpt(const Json &v)
{
    if (v.is_null() || v.is_discarded() || v.is_structured())
        return std::nullopt;
    QString t = trim(text(v));
    if (t.isEmpty())
        return std::nullopt;
    // Index 10 follows a ten-character date such as 2025-03-05, so only the separator before the
    // time is changed.
    if (t.size() > 10 && t[10] == u' ')
        t[10] = u'T';
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid() && t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        // startOfDay gives the first moment that exists on that local day, which is later than
        // 00:00 where a clock change skips midnight.
        if (d.isValid())
            dt = d.startOfDay();
    }
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

qint64 recordInt(const Json &v, qint64 fallback)
{
    if (v.is_null())
        return fallback;
    // Text reals are off: the number 12.9 gives 12, but the text "12.9" gives the fallback, as do
    // booleans and objects.
    return intOpt(v, false).value_or(fallback);
}

QString recordText(const Json &v, const QString &fallback)
{
    if (v.is_null() || v.is_discarded())
        return fallback;
    return v.is_structured() ? dumpText(v) : text(v);
}

} // namespace tesmor::json

namespace tesmor::json {

const Json &payload(const Json &answer)
{
    // Uses find rather than at, so "data": null yields that null and not the whole answer. The
    // reference leads into `answer`, which must outlive it.
    const Json *data = find(answer, "data");
    return data ? *data : answer;
}

Json asMap(const Json &v)
{
    return v.is_object() ? v : Json::object();
}

Json payloadList(const Json &answer)
{
    const Json &p = payload(answer);
    if (p.is_array())
        return p;
    if (!p.is_object())
        return Json::array();
    // Handles an answer wrapped twice, such as {"data": {"data": [...]}}. It is looked up by name
    // first, so an array standing before it does not win.
    if (const Json *data = find(p, "data"); data && data->is_array())
        return *data;
    // ordered_json iterates in the order the members arrived, so with several arrays the server's
    // order decides which one is taken.
    for (const auto &member : p.items())
        if (member.value().is_array())
            return member.value();
    return Json::array();
}

Json payloadStatsMap(const Json &answer)
{
    const Json &p = payload(answer);
    // An array payload has no members, so find gives nullptr and asMap below returns an empty
    // object.
    if (const Json *stats = find(p, "stats"); stats && stats->is_object())
        return *stats;
    return asMap(p);
}

// Not the opposite of okLoose: for a missing "ok", a null or the text "false" both give false,
// neither accepted nor refused.
bool okRefused(const Json &answer)
{
    const Json *ok = find(answer, "ok");
    if (!ok)
        return false;
    if (ok->is_boolean())
        return !ok->get<bool>();
    if (ok->is_number_integer() || ok->is_number_unsigned())
        return ok->get<qint64>() == 0;
    if (ok->is_string())
        return ok->get_ref<const std::string &>() == "0";
    return false;
}

QString refusalText(const Json &answer, const QString &fallback)
{
    for (const char *key : {"error", "message"}) {
        // text gives an empty text for null, objects and arrays, so these are passed over like a
        // blank one: a blank "error" lets "message" speak.
        const QString t = text(at(answer, key));
        if (!tesmor::isBlank(t))
            return t;
    }
    return fallback;
}

} // namespace tesmor::json

namespace tesmor::json {

std::optional<qint64> wholeNumberOpt(const Json &v)
{
    if (v.is_null() || v.is_discarded() || v.is_boolean())
        return std::nullopt;
    // Unsigned first: is_number_integer() holds for unsigned values too.
    if (v.is_number_unsigned()) {
        const auto u = v.get<quint64>();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::nullopt : std::optional<qint64>(qint64(u));
    }
    if (v.is_number_integer())
        return v.get<qint64>();
    // Only a JSON real is cut, 12.9 to 12; the same digits as a text go to parseInteger below and
    // do not read.
    if (v.is_number_float())
        return cutToInt(v.get<double>());
    return parseInteger(v.is_structured() ? dumpText(v) : text(v));
}

std::optional<double> decimalNumberOpt(const Json &v, bool commaAsPoint)
{
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (!v.is_string())
        return std::nullopt;
    QString t = text(v);
    if (commaAsPoint)
        t.replace(u',', u'.');
    return parseDecimal(t);
}

// "1" and "true" always count; `third` is the one further word and replaces "yes" when given.
static bool flagText(const Json &v, QStringView third = u"yes")
{
    const QString t = trim(text(v)).toLower();
    return t == u"1" || t == u"true" || t == third;
}

bool flagOne(const Json &v)
{
    if (v.is_boolean())
        return v.get<bool>();
    // An empty optional never equals 1, so a number outside 64 bits is simply false.
    if (v.is_number())
        return wholeNumberOpt(v) == 1;
    return v.is_string() && flagText(v);
}

bool flagOneDa(const Json &v)
{
    if (v.is_string() && trim(text(v)).toLower() == u"da")
        return true;
    return flagOne(v);
}

bool flagNonZero(const Json &v)
{
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number()) {
        // Judged by the integer part: 0.5 is false, -1 is true.
        const auto i = wholeNumberOpt(v);
        // A real too large for 64 bits is still not zero.
        return i ? *i != 0 : std::isfinite(v.get<double>());
    }
    return v.is_string() && flagText(v);
}

bool flagOk(const Json &v)
{
    // Texts must be settled here, since flagNonZero would take "yes" and refuse "ok".
    if (v.is_string())
        return flagText(v, u"ok");
    return flagNonZero(v);
}

QString envelopeErrorText(const Json &answer, const QString &fallback)
{
    QString message = fallback;
    for (const char *key : {"error", "message"}) {
        const Json &v = at(answer, key);
        // The first member that is not null ends the search even when its text is empty, unlike
        // refusalText, which goes on past blank ones.
        if (!v.is_null()) {
            message = v.is_structured() ? dumpText(v) : text(v);
            break;
        }
    }
    // Added whichever text was chosen, the fallback included: "Odbijeno" with the detail "stavka
    // 3" gives "Odbijeno • stavka 3".
    const Json &extra = at(answer, "extra");
    if (extra.is_object()) {
        const Json &d = at(extra, "detail");
        const QString detail = d.is_structured() ? dumpText(d) : text(d);
        if (!d.is_null() && !isBlank(detail))
            message += QStringLiteral(" • ") + detail;
    }
    return message;
}

} // namespace tesmor::json

namespace tesmor::json {

QString wrongKindText(const char *key, const char *kind)
{
    // Both texts go into one arg call, so a "%2" inside the key is not taken for a placeholder.
    return QStringLiteral("Neispravan odgovor poslužitelja: \"%1\" nije %2.")
        .arg(QString::fromUtf8(key), QString::fromUtf8(kind));
}

bool okTrue(const Json &answer)
{
    const Json &ok = at(answer, "ok");
    return ok.is_boolean() && ok.get<bool>();
}

QString firstText(const Json &obj, std::initializer_list<const char *> keys, const QString &fallback)
{
    // A null result means that no key had a value, so an empty text under a present key is
    // returned and not replaced by the fallback.
    const Json &v = firstOf(obj, keys);
    return v.is_null() ? fallback : text(v);
}

} // namespace tesmor::json

namespace tesmor::json {

std::optional<QString> literalTextOpt(const Json &v)
{
    if (v.is_null())
        return std::nullopt;
    return v.is_structured() ? dumpText(v) : literalText(v);
}

// Booleans and unreadable texts become 0 through wholeNumber's default; a caller that must notice
// them uses wholeNumberOpt.
std::optional<qint64> wholeNumberUnlessNull(const Json &v)
{
    return v.is_null() ? std::nullopt : std::optional<qint64>(wholeNumber(v));
}

// The comma is not accepted here, so the text "12,5" gives 0 and "12.5" gives 12.5.
std::optional<double> decimalNumberUnlessNull(const Json &v)
{
    return v.is_null() ? std::nullopt : std::optional<double>(decimalNumber(v));
}

} // namespace tesmor::json
