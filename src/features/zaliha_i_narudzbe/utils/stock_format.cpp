#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "utils/hr_format.h"

#include <cmath>

namespace stock_format {

QString qty(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("-");
    const double rounded = std::round(v * 1000.0) / 1000.0;
    const double whole = std::trunc(rounded);
    QString out = tesmor::formatIntHr(qint64(std::fabs(whole)));
    const qint64 frac = qint64(std::llround(std::fabs(rounded - whole) * 1000.0));
    if (frac > 0) {
        QString digits = QString::number(frac).rightJustified(3, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        out += u',' + digits;
    }
    if (rounded < 0)
        out.prepend(u'-');
    return out;
}

QString money(double v) { return tesmor::formatMoneyHrEur(std::isfinite(v) ? v : 0.0); }

QString plainInt(qint64 v) { return QString::number(v); }

} // namespace stock_format
