/*
 * Builds a CdcChange from one feed object, throwing on an unusable number but turning topic and
 * key of whatever kind into text.
 */
#include "core/realtime/cdc_change.h"
#include "core/api/api_exception.h"

#include <cmath>

namespace {

qint64 requiredNumber(const Json &obj, const char *key)
{
    const Json &v = tesmor::json::at(obj, key);
    if (!v.is_number())
        throw TesmorException(QStringLiteral("CdcChange: \"%1\" is not a number").arg(QLatin1String(key)));
    if (auto i = tesmor::json::intOpt(v))
        return *i;
    throw TesmorException(QStringLiteral("CdcChange: \"%1\" is out of range").arg(QLatin1String(key)));
}

// Any value as text; null or missing gives "".
QString anyText(const Json &v)
{
    // An object or array, say a key of {"a":1}, is kept as its JSON text.
    if (v.is_object() || v.is_array())
        return tesmor::json::dumpText(v);
    return tesmor::json::text(v);
}

} // namespace

CdcChange CdcChange::fromJson(const Json &obj)
{
    if (!obj.is_object())
        throw TesmorException(QStringLiteral("CdcChange: not a JSON object"));
    CdcChange c;
    c.id = requiredNumber(obj, "id");
    c.topic = anyText(tesmor::json::at(obj, "topic"));
    c.key = anyText(tesmor::json::at(obj, "key"));
    // Called only for its exception: the number is dropped, as CdcChange has no field for it.
    requiredNumber(obj, "changed_at");
    return c;
}
