/*
 * Keeps the calculator's four inputs as doubles in Preferences; load and save share the same key
 * constants, so one screen finds what another stored.
 */
#include "ponude/utils/margin_calc_prefs.h"

#include "core/preferences.h"

#include <cmath>

namespace ponude {

namespace {
std::optional<double> stored(const Preferences &prefs, const char *key)
{
    const std::optional<double> v = prefs.getDouble(QString::fromLatin1(key));
    // A stored NaN or infinity counts as nothing stored, so the caller falls back on its own
    // initial text.
    if (v && !std::isfinite(*v))
        return std::nullopt;
    return v;
}
} // namespace

StoredMarginCalcInputs loadMarginCalcInputs(const Preferences &prefs)
{
    // Filled by position: the order must stay that of the struct's fields, since a swap of equal
    // types would still compile.
    return {stored(prefs, kCalcCustomerDiscountKey), stored(prefs, kCalcKickbackKey),
            stored(prefs, kCalcTargetMarginKey), stored(prefs, kCalcVatKey)};
}

void saveMarginCalcInputs(Preferences &prefs, const MarginCalcInputs &in)
{
    prefs.setDouble(QString::fromLatin1(kCalcCustomerDiscountKey), in.customerDiscount);
    prefs.setDouble(QString::fromLatin1(kCalcKickbackKey), in.kickback);
    prefs.setDouble(QString::fromLatin1(kCalcTargetMarginKey), in.targetMargin);
    prefs.setDouble(QString::fromLatin1(kCalcVatKey), in.vat);
}

} // namespace ponude
