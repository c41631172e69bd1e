#include "utils/number_text.h"
#include "utils/text_utils.h"

#include <charconv>
#include <cmath>

namespace tesmor {

namespace {

// The trimmed text as ASCII in `buf`; false when it holds anything else or
// is too long to be a number.
bool asciiTrimmed(QStringView text, char *buf, size_t cap, size_t &len)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isTrimSpace(text[b]))
        ++b;
    while (e > b && isTrimSpace(text[e - 1]))
        --e;
    if (b == e || size_t(e - b) >= cap)
        return false;
    len = 0;
    for (qsizetype i = b; i < e; ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80)
            return false;
        buf[len++] = char(u);
    }
    return true;
}

} // namespace

std::optional<double> parseDecimal(QStringView text)
{
    char buf[128];
    size_t len = 0;
    if (!asciiTrimmed(text, buf, sizeof buf, len))
        return std::nullopt;
    const char *b = buf;
    const char *e = buf + len;
    bool negative = false;
    if (*b == '+' || *b == '-') {
        negative = *b == '-';
        ++b;
    }
    // from_chars would also take "inf", "nan" and a second sign
    if (b == e || !((*b >= '0' && *b <= '9') || *b == '.'))
        return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
    if (ec != std::errc() || p != e || !std::isfinite(v))
        return std::nullopt;
    return negative ? -v : v;
}

std::optional<qint64> parseInteger(QStringView text)
{
    char buf[64];
    size_t len = 0;
    if (!asciiTrimmed(text, buf, sizeof buf, len))
        return std::nullopt;
    const char *b = buf;
    const char *e = buf + len;
    if (*b == '+')
        ++b;
    if (b == e || *b == '+')
        return std::nullopt;
    qint64 v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e)
        return std::nullopt;
    return v;
}

std::optional<qint64> roundHalfAway(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    const double r = std::round(v); // halves away from zero
    if (r < -9.2e18 || r > 9.2e18)
        return std::nullopt;
    return qint64(r);
}

} // namespace tesmor
