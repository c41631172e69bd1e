#pragma once
#include <QStringView>
#include <optional>
#include <string_view>

namespace tesmor {

// Decimal number with "." as the point, optional sign and exponent, blanks
// around it ignored (the trim() set). Nothing else: no decimal comma, no
// grouping, no hex; "inf", "nan" and overflows fail, so the result is finite.
std::optional<double> parseDecimal(QStringView text);

// Base-10 integer with optional sign, blanks around it ignored; fails on
// anything else ("3.0" fails) and on values outside 64 bits.
std::optional<qint64> parseInteger(QStringView text);

// The same two readers over bytes (an import's fields read in place); a byte
// above 0x7F is no ASCII and fails, as the character would.
std::optional<double> parseDecimal(std::string_view ascii);
std::optional<qint64> parseInteger(std::string_view ascii);

// A number written loosely in a file's cell, in either notation: blanks,
// no-break spaces and "€" removed; with both "," and "." the later of the two
// is the decimal mark and the other groups ("1.234,56" and "1,234.56" are
// 1234.56); "," alone is the decimal mark ("12,5"); "." alone stays the
// decimal point ("1.234" reads as 1,234). A blank text is 0; nullopt when what is
// left is no decimal number ("12 kn", "1.2.3,4").
std::optional<double> parseLooseNumber(QStringView text);
// The same rule over a cell's bytes when they are plain ASCII (an import's
// fields read in place): the ASCII blanks are its only group marks there.
std::optional<double> parseLooseNumber(std::string_view ascii);

// Rounds half away from zero; nullopt when the value does not fit 64 bits.
std::optional<qint64> roundHalfAway(double v);

} // namespace tesmor
