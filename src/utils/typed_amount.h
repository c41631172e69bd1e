#pragma once
#include <QString>
#include <optional>

namespace tesmor {

// Reads an amount that a user typed into a total box: surrounding blanks are
// ignored and a comma counts as the decimal point, so "12,5" and "12.5" agree.
// There is deliberately no thousands separator: "1.234,56" becomes "1.234.56"
// and is rejected rather than guessed at. Only a plain decimal number
// (sign, digits, fraction, exponent) is read; anything else, and any result
// that is not finite, gives nothing.
std::optional<double> readTypedAmount(const QString &text);

// readTypedAmount() restricted to what a total may be: a number above zero.
std::optional<double> readPositiveAmount(const QString &text);

// A price typed by hand, in Croatian or in the point notation: blanks,
// no-break spaces and "€" ignored; "," is the decimal mark ("12,50"); with
// both marks the later one is the decimal mark and the other groups by three
// ("1.234,50", "1,234.50"); a lone "." followed by one or two digits, or by
// more than three, is a decimal point ("12.50", "12.5"); points between
// groups of three digits group ("1.234.567"). A single "." followed by
// exactly three digits ("1.234") reads two ways: `threeAfterPoint` says
// which way the caller takes it.
enum class PointBeforeThree { refused, grouping };
struct TypedPrice
{
    std::optional<double> value; // none: blank, unreadable or refused
    bool twoWays = false;        // refused because it reads two ways
};
TypedPrice readTypedPrice(const QString &text, PointBeforeThree threeAfterPoint);

} // namespace tesmor
