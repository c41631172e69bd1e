#include "core/offers/round2.h"

#include <cstdint>

namespace ponude {

namespace {

QString grouped(uint64_t n)
{
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return digits;
}

// |x| below this converts to whole cents exactly enough.
constexpr double kLimit = 9.0e15;

} // namespace

QString priceFormat(double x)
{
    const double r = round2(x);
    if (!std::isfinite(r) || std::fabs(r) * 100.0 >= kLimit)
        return QStringLiteral("0,00");
    // round2 already gave whole cents; llround only drops the binary dust of
    // the division (2.68 × 100 is 268.00000000000003).
    const long long cents = std::llround(r * 100.0);
    const uint64_t a = uint64_t(cents < 0 ? -cents : cents);
    QString out = grouped(a / 100) + QLatin1Char(',') + QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
    return cents < 0 ? QLatin1Char('-') + out : out;
}

QString wholeFormat(double x)
{
    const double r = std::round(x);
    if (!std::isfinite(r) || std::fabs(r) >= kLimit)
        return QStringLiteral("0");
    const long long n = std::llround(r);
    const QString out = grouped(uint64_t(n < 0 ? -n : n));
    return n < 0 ? QLatin1Char('-') + out : out;
}

} // namespace ponude
