#pragma once
#include <QString>
#include <cmath>

namespace ponude {

// Cent rounding of offer amounts: the double product x × 100 rounded to the
// nearest integer, halves away from zero, then divided by 100. It works on the
// double as it is (1.005 × 100 is 100.49999999999999, so 1.005 gives 1.00),
// never on a decimal text: printf rounding would turn 2.675 into 2.67.
inline double round2(double x) { return std::round(x * 100.0) / 100.0; }

// "#,##0.00" of the Croatian locale from round2(x): "." groups thousands, ","
// separates two fixed decimals (1234.5 gives "1.234,50"). A value that is not
// finite prints as "0,00".
QString priceFormat(double x);
// "#,##0": rounded half away from zero, "." grouping (25 gives "25").
QString wholeFormat(double x);

} // namespace ponude
