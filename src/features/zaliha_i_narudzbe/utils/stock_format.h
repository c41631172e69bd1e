#pragma once
// The number texts of the stock screens (locale "hr_HR"): counts and
// quantities as tesmor::formatQtyHr writes them ("-" for a value that is not
// finite), money with two decimals and "€".
#include <QString>
#include <functional>

namespace stock_format {

using NumberFormat = std::function<QString(double)>;

QString qty(double v);
QString money(double v);
// Plain decimal digits without grouping (need counts, clipboard totals).
QString plainInt(qint64 v);

} // namespace stock_format
