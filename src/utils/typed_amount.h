#pragma once
#include <QString>
#include <concepts>
#include <optional>
#include <utility>

namespace tesmor {

// A price typed by hand, in Croatian or in the point notation: blanks,
// no-break spaces, "€" and the word "EUR" before or after the number
// ignored; "," is the decimal mark ("12,50"); with
// both marks the later one is the decimal mark and the other groups by three
// ("1.234,50", "1,234.50"); a lone "." followed by one or two digits, or by
// more than three, is a decimal point ("12.50", "12.5"); points between
// groups of three digits group ("1.234.567"). A single "." followed by
// exactly three digits ("1.234") reads two ways: `threeAfterPoint` says
// which way the caller takes it. A file's reader calls it on a cell; what a
// user types is read through a TypedAmount (below).
enum class PointBeforeThree { refused, grouping };
struct TypedPrice
{
    std::optional<double> value; // none: blank, unreadable or refused
    bool twoWays = false;        // refused because it reads two ways
    bool decimalMark = false;    // the text has a decimal mark ("2,0", "2.5", "3,")
    // Refused as reading two ways: the reading with the point as the decimal
    // mark ("1.234" as 1,234), for a message that names both.
    std::optional<double> asDecimal;
};
TypedPrice readTypedPrice(const QString &text, PointBeforeThree threeAfterPoint);

// The text of a typed amount as it is shown: in its field, in a message, in
// a stored draft. It hands its text to nothing that could read a number from
// it: there is no QString to be had from it, only a field or a label it is
// shown in (showIn), the quoted form a message names it by (quoted), and a
// comparison with a text. So neither `QString(amount.shown())` nor
// `amount.shown().toDouble()` compiles: the number comes out of the
// TypedAmount it belongs to, by the one rule.
class AmountText
{
public:
    // Puts the text in a field or a label (anything with text() and
    // setText(QString)) unless it shows it already, so a field being typed in
    // keeps its cursor.
    template <typename Shows>
        requires requires(Shows *target, const QString &text) {
            target->setText(text);
            { target->text() == text } -> std::convertible_to<bool>;
        }
    void showIn(Shows *target) const
    {
        if (target && target->text() != m_text)
            target->setText(m_text);
    }
    // The text trimmed, in Croatian quotes („12,5“): how a message names what
    // was typed.
    QString quoted() const;
    // The text trimmed, still an amount's text.
    AmountText trimmed() const;
    // Empty or only blanks.
    bool isBlank() const;
    bool operator==(const AmountText &) const = default;
    // Whether a field or a stored draft holds this very text.
    bool operator==(const QString &text) const { return m_text == text; }

private:
    friend class TypedAmount;
    AmountText() = default;
    explicit AmountText(QString text) : m_text(std::move(text)) {}
    QString m_text;
};

// An amount a user types (money, a quantity, a percentage, a size, a count),
// held as it was typed so it shows and edits back unchanged, handing out
// only what it reads by the one rule of readTypedPrice with a lone point
// before three digits grouping ("1.234" is 1234, as a Croatian reader means
// it, so a field's own "1.234,50" reads back as it was written). A view
// model keeps every typed amount as one; a QString converts into it
// wherever one is taken, never back except as shown().
class TypedAmount
{
public:
    TypedAmount() = default;
    // Implicit on purpose: a text only ever becomes an amount this way.
    TypedAmount(QString typed) : m_text(std::move(typed)) {}
    // What an amount shows is that amount again (a field commits what it shows).
    TypedAmount(AmountText shown) : m_text(std::move(shown)) {}

    // The text as typed, for showing it.
    const AmountText &shown() const { return m_text; }
    bool isBlank() const { return m_text.isBlank(); }

    // The amount; nothing for a blank text or one that is no amount.
    std::optional<double> value() const;
    // value() restricted to what a total or a quantity may be: above zero.
    std::optional<double> positive() const;
    // A count (pieces of an order line, labels to print): digits with a
    // sign, grouped by points in threes as the amounts are ("1.234" is
    // 1234). A text with a decimal mark is no count, even "2,0"; nothing for
    // a blank or unreadable text. The caller says which counts it takes.
    std::optional<qint64> wholeCount() const;
    // The reading of a dialog that can ask back: a lone point before three
    // digits reads two ways and is refused as such (TypedPrice::twoWays).
    TypedPrice askedPrice() const;

    bool operator==(const TypedAmount &) const = default;

private:
    AmountText m_text;
};

} // namespace tesmor
