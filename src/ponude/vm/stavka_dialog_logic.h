#pragma once
// The rules of the details' item dialog that need no widget: the copy it
// edits, what a typed number does, the save button's state, and the MPC
// calculator with its four stored inputs.
#include "ponude/models/margin_calculator.h"
#include "core/offers/ponuda_stavka.h"
#include "utils/typed_amount.h"

#include <QString>
#include <optional>

class Preferences;

namespace ponude {

// A new item from the edited one's stored values (its id kept), with the
// code, the name and the selling price written into their fields.
PonudaStavka copyStavka(const PonudaStavka &s);

// A typed number of the dialog: "," counts as the point; nothing when it is
// not a finite number, and then the item stays as it was.
std::optional<double> dialogNumber(const tesmor::TypedAmount &typed);

struct StavkaDialogCheck
{
    bool missing = false;      // blank name, quantity or purchase price 0 or less
    bool belowMinimum = false; // minimum above 0 and marza + 0.0001 below it
    bool negative = false;     // marza or ruc below 0
    QString label;             // the save button's label
    bool enabled() const { return !missing && !belowMinimum && !negative; }
    bool highlight() const { return belowMinimum || negative; }
};
StavkaDialogCheck checkStavka(const PonudaStavka &s, double minimum);

// ---- The MPC calculator.
struct MarginCalcTexts
{
    tesmor::TypedAmount customerDiscount = QStringLiteral("10,00");
    tesmor::TypedAmount kickback = QStringLiteral("10,00");
    tesmor::TypedAmount targetMargin = QStringLiteral("10,00");
    tesmor::TypedAmount vat = QStringLiteral("25,00");
};
// One reading rule for all four: a typed number, 0 when it does not read.
MarginCalculatorParams marginCalcParams(const MarginCalcTexts &t);
// Nothing when the calculator refuses the inputs.
std::optional<MarginCalculatorResult> marginCalcResult(const MarginCalcTexts &t);
// Four decimals after a decimal point, or "-".
QString multiplierText(const std::optional<MarginCalculatorResult> &r);
// nabavna × multiplier as money with " €", or "-".
QString proposedMpcText(const std::optional<MarginCalculatorResult> &r, double nabavna);
bool canApplyMpc(const std::optional<MarginCalculatorResult> &r, double nabavna);
// "Primijeni MPC": the customer's discount and VAT into the item, then the
// selling price nabavna × multiplier, each field's text rewritten.
void applyMpc(PonudaStavka &s, const MarginCalcTexts &t);

// The four inputs are shared with the offer editor's calculator
// (margin_calc_prefs.h). A key that holds a number gives that number as
// money text; a missing key keeps the initial text.
MarginCalcTexts loadMarginCalcPrefs(const Preferences &prefs);
void saveMarginCalcPrefs(Preferences &prefs, const MarginCalcTexts &t);

} // namespace ponude
