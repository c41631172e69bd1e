#pragma once
// The amounts of a retail till line, for benchmarks and tests that need many
// lines that look like a shop's.
#include "core/sales/sale_models.h"

// The line's quantity sold at 12.49 a piece (cost 7.74, 25 % VAT, no
// discount), unit "KOM".
inline void fillTillAmounts(SaleRecord &r)
{
    r.jmj = QStringLiteral("KOM");
    r.mpc = 12.49;
    r.revenue = r.quantity * 12.49;
    r.costUnit = 7.74;
    r.costTotal = r.quantity * 7.74;
    r.baseAmount = *r.revenue / 1.25;
    r.vatAmount = *r.revenue - *r.baseAmount;
    r.vatRate = 25;
    r.marginAmount = *r.baseAmount - *r.costTotal;
    r.profitAmount = r.marginAmount;
    r.discountPercent = 0.0;
    r.discountAmount = 0.0;
}
