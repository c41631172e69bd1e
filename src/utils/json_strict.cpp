/*
 * Reads members of answers whose kind is fixed, on top of at, text and wholeNumberOpt. The two
 * pointer readers throw ReaderError on a wrong kind, while the two optional readers give nullopt
 * for what does not read. The returned pointers lead into the caller's object and last only as
 * long as it does.
 */
#include "utils/json_strict.h"

#include "utils/number_text.h"
#include "utils/reader_error.h"
#include "utils/text_utils.h"

#include <cmath>

namespace tesmor::json {

namespace {
[[noreturn]] void notOfKind(const char *key, const char *what)
{
    throw ReaderError(wrongKindText(key, what));
}

std::optional<qint64> cutTowardZero(double d)
{
    // The bound lies just under 2^63 (about 9.223e18), so the cast below cannot overflow.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        return std::nullopt;
    return qint64(std::trunc(d));
}
} // namespace

const Json *strictObjectOrNull(const Json &obj, const char *key)
{
    const Json &v = at(obj, key);
    if (v.is_null())
        return nullptr;
    if (!v.is_object())
        notOfKind(key, "objekt");
    return &v;
}

const Json *strictArrayOrNull(const Json &obj, const char *key)
{
    const Json &v = at(obj, key);
    if (v.is_null())
        return nullptr;
    if (!v.is_array())
        notOfKind(key, "popis");
    return &v;
}

std::optional<qint64> wholeOrCutDecimalOpt(const Json &v)
{
    if (!v.is_string())
        return v.is_boolean() ? std::nullopt : wholeNumberOpt(v);
    const QString t = trim(text(v));
    if (auto whole = parseInteger(t))
        return whole;
    // Reached only by a text that is no integer: "-3,7" becomes "-3.7" and is cut to -3.
    if (auto d = parseDecimal(QString(t).replace(u',', u'.')))
        return cutTowardZero(*d);
    return std::nullopt;
}

std::optional<double> decimalCommaOpt(const Json &v)
{
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (!v.is_string())
        return std::nullopt;
    return parseDecimal(trim(text(v)).replace(u',', u'.'));
}

} // namespace tesmor::json
