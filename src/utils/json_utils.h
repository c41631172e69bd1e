#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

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

// Finite-number guard for values put into requests and records.
inline double finiteOr(double v, double fallback = 0.0) { return std::isfinite(v) ? v : fallback; }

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
