#pragma once
#include <QString>

namespace sales_format {

// A quantity in Croatian notation: grouped thousands, a decimal comma and at
// most three decimals without trailing zeros (1.234,5; -2; 0,125).
QString qtyHr(double v);

} // namespace sales_format
