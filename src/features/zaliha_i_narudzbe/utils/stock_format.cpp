/*
 * Formats numbers for display; for a value that is not finite, a quantity becomes "-" while money
 * shows zero.
 */
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "utils/hr_format.h"

#include <cmath>

namespace stock_format {

QString qty(double v) { return std::isfinite(v) ? tesmor::formatQtyHr(v) : QStringLiteral("-"); }

QString money(double v) { return tesmor::formatMoneyHrEur(std::isfinite(v) ? v : 0.0); }

QString plainInt(qint64 v) { return QString::number(v); }

} // namespace stock_format
