/*
 * Does the item dialog's calculations as free functions that keep no state between calls. The
 * calculator path turns four typed texts into parameters, gets a multiplier from them, and
 * multiplies the purchase price by it for display or for writing into the item. Refused inputs
 * travel along that path as an empty optional, which shows as "-" and makes applyMpc do nothing.
 */
#include "ponude/vm/stavka_dialog_logic.h"
#include "utils/hr_format.h"

#include "ponude/utils/margin_calc_prefs.h"

#include "core/preferences.h"
#include "core/offers/round2.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

namespace ponude {

PonudaStavka copyStavka(const PonudaStavka &s)
{
    PonudaStavka::Values v;
    v.id = s.id;
    v.nabavna = s.nabavna;
    v.kolicina = s.kolicina;
    v.rabat = s.rabat;
    v.pdv = s.pdv;
    v.marza = s.marza;
    v.ruc = s.ruc;
    v.kupcevRabat = s.kupcevRabat;
    v.napomena = s.napomena;
    PonudaStavka copy(s.naziv, s.sifra, v);
    copy.sifraController.setText(s.sifra);
    copy.nazivController.setText(s.naziv);
    // The selling price is not among the values copied above, so its text is taken from the source
    // item's mpc().
    copy.mpcController = priceFormat(s.mpc());
    return copy;
}

std::optional<double> dialogNumber(const tesmor::TypedAmount &typed) { return typed.value(); }

StavkaDialogCheck checkStavka(const PonudaStavka &s, double minimum)
{
    StavkaDialogCheck c;
    c.missing = tesmor::isBlank(s.naziv) || s.kolicina <= 0 || s.nabavna <= 0;
    // The 0.0001 lets through a marza that falls short by a rounding error: with a minimum of 10,
    // 9.99995 passes and 9.99 does not. A minimum of 0 or less turns the test off.
    c.belowMinimum = minimum > 0 && s.marza + 0.0001 < minimum;
    c.negative = s.marza < 0 || s.ruc < 0;
    // Several flags can be set at once but the label names one, so the order is the priority: a
    // missing field comes before a low marza, and that before negative values.
    if (c.missing)
        c.label = QStringLiteral("Popuni obavezna polja");
    else if (c.belowMinimum)
        c.label = QStringLiteral("Marža ispod minimuma");
    else if (c.negative)
        c.label = QStringLiteral("Ispravi negativne vrijednosti");
    else
        c.label = QStringLiteral("Spremi stavku");
    return c;
}

namespace {
double percent(const tesmor::TypedAmount &typed) { return typed.value().value_or(0.0); }
} // namespace

MarginCalculatorParams marginCalcParams(const MarginCalcTexts &t)
{
    MarginCalculatorParams p;
    p.customerDiscountPct = percent(t.customerDiscount);
    p.kickbackPct = percent(t.kickback);
    p.targetMarginPct = percent(t.targetMargin);
    p.vatPct = percent(t.vat);
    return p;
}

std::optional<MarginCalculatorResult> marginCalcResult(const MarginCalcTexts &t)
{
    try {
        return MarginCalculator::calculate(marginCalcParams(t));
    } catch (const MarginCalculatorError &) {
        return std::nullopt;
    }
}

QString multiplierText(const std::optional<MarginCalculatorResult> &r)
{
    return r ? tesmor::formatDecimalHr(r->multiplier, 4) : QStringLiteral("-");
}

QString proposedMpcText(const std::optional<MarginCalculatorResult> &r, double nabavna)
{
    return r ? priceFormat(nabavna * r->multiplier) + QStringLiteral(" €") : QStringLiteral("-");
}

bool canApplyMpc(const std::optional<MarginCalculatorResult> &r, double nabavna) { return r && nabavna > 0; }

void applyMpc(PonudaStavka &s, const MarginCalcTexts &t)
{
    const std::optional<MarginCalculatorResult> r = marginCalcResult(t);
    if (!canApplyMpc(r, s.nabavna))
        return;
    const MarginCalculatorParams p = marginCalcParams(t);
    // Discount and VAT go in before the selling price, so onMpcChanged works on an item that
    // already holds them. For example, nabavna 100 with a multiplier of 1.5 sets the price to 150.
    s.onKupcevRabatChanged(p.customerDiscountPct);
    s.kupcevRabatController = priceFormat(p.customerDiscountPct);
    s.onPdvChanged(p.vatPct);
    s.pdvController = priceFormat(p.vatPct);
    const double mpc = s.nabavna * r->multiplier;
    s.onMpcChanged(mpc);
    s.mpcController = priceFormat(mpc);
}

MarginCalcTexts loadMarginCalcPrefs(const Preferences &prefs)
{
    MarginCalcTexts t;
    const StoredMarginCalcInputs stored = loadMarginCalcInputs(prefs);
    const auto load = [](const std::optional<double> &v, tesmor::TypedAmount &text) {
        if (v)
            text = priceFormat(*v);
    };
    load(stored.customerDiscount, t.customerDiscount);
    load(stored.kickback, t.kickback);
    load(stored.targetMargin, t.targetMargin);
    load(stored.vat, t.vat);
    return t;
}

void saveMarginCalcPrefs(Preferences &prefs, const MarginCalcTexts &t)
{
    // Goes through the same reading as the calculation, so a text that is not a number is stored
    // as 0.
    const MarginCalculatorParams p = marginCalcParams(t);
    // The four numbers are passed by position; swapping two would still compile but store them
    // under each other's field.
    saveMarginCalcInputs(prefs, {p.customerDiscountPct, p.kickbackPct, p.targetMarginPct, p.vatPct});
}

} // namespace ponude
