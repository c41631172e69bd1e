/*
 * Rounds a quantity once to a whole count of thousandths and takes both text parts from it, so
 * 1.9996 carries over and gives 2.
 */
#include "features/sales/utils/sales_format.h"

#include "utils/hr_format.h"

#include <cmath>

namespace sales_format {

QString qtyHr(double v)
{
    if (!std::isfinite(v))
        v = 0;
    // Thousandths, halves away from zero; then whole part and fraction apart.
    const double milli = std::round(std::abs(v) * 1000);
    const double whole = std::floor(milli / 1000);
    int frac = int(milli - whole * 1000);
    QString text = tesmor::formatIntHr(qint64(whole));
    if (frac > 0) {
        QString digits = QString::number(frac).rightJustified(3, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char(',') + digits;
    }
    // Tested after rounding: -0.0004 gives 0, without a minus.
    const bool negative = v < 0 && milli > 0;
    return negative ? QLatin1Char('-') + text : text;
}

} // namespace sales_format
