#pragma once
#include <QString>
#include <optional>

namespace tesmor {

// A price typed by hand, in Croatian or in the point notation: blanks,
// no-break spaces, "€" and the word "EUR" before or after the number
// ignored; "," is the decimal mark ("12,50"); with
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
    bool decimalMark = false;    // the text has a decimal mark ("2,0", "2.5", "3,")
};
TypedPrice readTypedPrice(const QString &text, PointBeforeThree threeAfterPoint);

// What a field that cannot ask back reads from a typed amount: readTypedPrice
// with a lone point before three digits grouping ("1.234" is 1234, as a
// Croatian reader means it), so the field's own texts ("1.234,50") read back
// as they were written. Nothing for a text that is no amount.
std::optional<double> readTypedAmount(const QString &text);

// readTypedAmount() restricted to what a total may be: a number above zero.
std::optional<double> readPositiveAmount(const QString &text);

// A count typed by hand (pieces of an order line): digits with a sign,
// grouped by points in threes as the amounts are ("1.234" is 1234). A text
// with a decimal mark is no count, even "2,0"; nothing for a blank or
// unreadable text. The caller says which counts it takes (above zero, ...).
std::optional<qint64> readTypedWholeQuantity(const QString &text);

} // namespace tesmor
