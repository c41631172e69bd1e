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

} // namespace tesmor
