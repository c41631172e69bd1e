#include "utils/typed_amount.h"
#include "utils/text_utils.h"

#include <QRegularExpression>
#include <cmath>

namespace tesmor {

std::optional<double> readTypedAmount(const QString &text)
{
    QString s = trim(text);
    if (s.isEmpty())
        return std::nullopt;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    if (!number.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The C locale of QString::toDouble reads exactly the pattern above.
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> readPositiveAmount(const QString &text)
{
    const auto v = readTypedAmount(text);
    if (!v || !(*v > 0.0))
        return std::nullopt;
    return v;
}

} // namespace tesmor
