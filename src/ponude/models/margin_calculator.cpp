/*
 * Checks the four percentages in turn, then divides the margin factor by the share of the selling
 * price that remains after discount, VAT and kickback.
 */
#include "ponude/models/margin_calculator.h"

MarginCalculatorResult MarginCalculator::calculate(const MarginCalculatorParams &p)
{
    const double d = p.customerDiscountPct / 100;
    const double k = p.kickbackPct / 100;
    const double t = p.targetMarginPct / 100;
    const double v = p.vatPct / 100;
    if (d < 0 || d >= 1)
        throw MarginCalculatorError(QStringLiteral("customerDiscountPct"),
                                    QStringLiteral("Popust mora biti izmedju 0 i 99,99%."), p.customerDiscountPct);
    if (k < 0)
        throw MarginCalculatorError(QStringLiteral("kickbackPct"), QStringLiteral("Kickback ne smije biti negativan."),
                                    p.kickbackPct);
    if (t < 0)
        throw MarginCalculatorError(QStringLiteral("targetMarginPct"),
                                    QStringLiteral("Ciljna marza ne smije biti negativna."), p.targetMarginPct);
    if (v < 0)
        throw MarginCalculatorError(QStringLiteral("vatPct"), QStringLiteral("PDV ne smije biti negativan."), p.vatPct);
    // Kickback is taken from the discounted price with VAT still in it. Discount 10, kickback 5,
    // margin 20 and VAT 25 give 0.9 / 1.25 - 0.045 = 0.675, so the multiplier is 1.2 / 0.675,
    // about 1.78.
    const double e = (1 - d) / (1 + v) - k * (1 - d);
    if (e <= 0)
        throw MarginCalculatorError(QStringLiteral("effectiveFactor"),
                                    QStringLiteral("Efektivni faktor mora biti veci od nule."), e);
    return {(1 + t) / e};
}
