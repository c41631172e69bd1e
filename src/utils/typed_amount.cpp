#include "utils/typed_amount.h"
#include "utils/text_utils.h"

#include <QRegularExpression>
#include <cmath>

namespace tesmor {

namespace {

// Digits grouped by `mark` in threes after a first group of one to three
// ("1.234.567"), or plain digits; the digits alone, or nothing.
std::optional<QString> wholeDigits(const QString &part, QChar mark)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9]*$"));
    if (plain.match(part).hasMatch())
        return part;
    const QString grouped = QStringLiteral("^[0-9]{1,3}(?:\\%1[0-9]{3})+$").arg(mark);
    if (!QRegularExpression(grouped).match(part).hasMatch())
        return std::nullopt;
    return QString(part).remove(mark);
}

} // namespace

TypedPrice readTypedPrice(const QString &text, PointBeforeThree threeAfterPoint)
{
    QString s = trim(text);
    s.remove(QChar(0x00A0)).remove(QChar(0x202F)).remove(u' ').remove(QChar(0x20AC));
    // The currency's name, before or after the number as a price list
    // writes it ("EUR 4,20", "4,20 EUR"), as the sign is.
    static const QString kCurrency = QStringLiteral("EUR");
    if (s.endsWith(kCurrency, Qt::CaseInsensitive))
        s.chop(kCurrency.size());
    else if (s.startsWith(kCurrency, Qt::CaseInsensitive))
        s.remove(0, kCurrency.size());
    QString sign;
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        sign = s.left(1);
        s.remove(0, 1);
    }
    if (s.isEmpty())
        return {};
    const qsizetype commas = s.count(u',');
    const qsizetype points = s.count(u'.');
    // The decimal mark and the grouping mark the text uses, if any.
    std::optional<QChar> decimal;
    QChar grouping = u'.';
    if (commas > 0 && points > 0) {
        decimal = s.lastIndexOf(u',') > s.lastIndexOf(u'.') ? QChar(u',') : QChar(u'.');
        grouping = *decimal == u',' ? QChar(u'.') : QChar(u',');
    } else if (commas == 1) {
        decimal = u',';
    } else if (commas > 1) {
        grouping = u',';
    } else if (points == 1) {
        const qsizetype after = s.size() - 1 - s.indexOf(u'.');
        const QString before = s.left(s.indexOf(u'.'));
        // "0.125" cannot be grouping: no group starts a number with 0.
        const bool couldGroup = after == 3 && !before.isEmpty() && !before.startsWith(u'0');
        if (couldGroup && threeAfterPoint == PointBeforeThree::refused) {
            bool ok = false;
            const double asDecimal = (sign + s).toDouble(&ok);
            return {std::nullopt, true, false, ok && std::isfinite(asDecimal) ? std::optional(asDecimal) : std::nullopt};
        }
        if (!couldGroup)
            decimal = u'.';
    }
    QString whole = s;
    QString fraction;
    if (decimal) {
        const qsizetype at = s.lastIndexOf(*decimal);
        whole = s.left(at);
        fraction = s.mid(at + 1);
        if (fraction.contains(grouping) || fraction.contains(*decimal) || (whole.isEmpty() && fraction.isEmpty()))
            return {};
    }
    const std::optional<QString> digits = wholeDigits(whole, grouping);
    static const QRegularExpression fractionDigits(QStringLiteral("^[0-9]*$"));
    if (!digits || !fractionDigits.match(fraction).hasMatch() || (digits->isEmpty() && fraction.isEmpty()))
        return {};
    const QString plain = sign + (digits->isEmpty() ? QStringLiteral("0") : *digits) +
                          (fraction.isEmpty() ? QString() : u'.' + fraction);
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return {};
    return {v, false, decimal.has_value()};
}

bool AmountText::isBlank() const { return tesmor::isBlank(m_text); }

QString AmountText::quoted() const { return QStringLiteral("\u201E%1\u201C").arg(trim(m_text)); }

AmountText AmountText::trimmed() const { return AmountText(trim(m_text)); }

std::optional<double> TypedAmount::value() const
{
    return readTypedPrice(m_text.m_text, PointBeforeThree::grouping).value;
}

std::optional<double> TypedAmount::positive() const
{
    const auto v = value();
    if (!v || !(*v > 0.0))
        return std::nullopt;
    return v;
}

std::optional<qint64> TypedAmount::wholeCount() const
{
    const TypedPrice typed = readTypedPrice(m_text.m_text, PointBeforeThree::grouping);
    // From 2^53 on a double no longer holds every whole number: 2^53 + 1
    // reads as 2^53, so that one is refused too.
    if (!typed.value || typed.decimalMark || std::fabs(*typed.value) >= 9007199254740992.0)
        return std::nullopt;
    return qint64(*typed.value);
}

TypedPrice TypedAmount::askedPrice() const { return readTypedPrice(m_text.m_text, PointBeforeThree::refused); }

} // namespace tesmor
