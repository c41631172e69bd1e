#pragma once
// The four inputs of the MPC calculator, kept between screens: the offer
// editor and the offer details' item dialog read and write the same keys.
#include <optional>

class Preferences;

namespace ponude {

inline constexpr const char *kCalcCustomerDiscountKey = "ponude_margin_calc_customer_discount";
inline constexpr const char *kCalcKickbackKey = "ponude_margin_calc_kickback";
inline constexpr const char *kCalcTargetMarginKey = "ponude_margin_calc_target_margin";
inline constexpr const char *kCalcVatKey = "ponude_margin_calc_vat";

struct MarginCalcInputs
{
    double customerDiscount = 10;
    double kickback = 10;
    double targetMargin = 10;
    double vat = 25;
};

// What is stored: each key that holds a number, none for the others (the
// caller keeps its own initial text for those).
struct StoredMarginCalcInputs
{
    std::optional<double> customerDiscount;
    std::optional<double> kickback;
    std::optional<double> targetMargin;
    std::optional<double> vat;
};

StoredMarginCalcInputs loadMarginCalcInputs(const Preferences &prefs);
// Writes all four, in the order customer discount, kickback, target margin, VAT.
void saveMarginCalcInputs(Preferences &prefs, const MarginCalcInputs &inputs);

} // namespace ponude
