/*
 * Reads numbers in two steps: the text is trimmed and checked to be short ASCII, then decimalOf or
 * integerOf hands it to std::from_chars, which ignores the locale. QStringView input is narrowed
 * into a stack buffer, while the strict byte readers work in place. The loose readers first bring
 * grouping and decimal marks to a plain point and then end in decimalOf too. Text that does not
 * parse to its last character gives nullopt, never a partial number.
 */
#include "utils/number_text.h"
#include "utils/text_utils.h"

#include <charconv>
#include <cmath>

namespace tesmor {

namespace {

constexpr bool isAsciiTrimSpace(char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }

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
        // Tested before narrowing: U+0131 cut to a byte would be 0x31 and pass as the digit "1".
        const char16_t u = text[i].unicode();
        if (u >= 0x80)
            return false;
        buf[len++] = char(u);
    }
    return true;
}

// The same over bytes: no copy, the trimmed range in place.
bool asciiTrimmed(std::string_view text, size_t cap, const char *&b, const char *&e)
{
    b = text.data();
    e = b + text.size();
    while (b < e && isAsciiTrimSpace(*b))
        ++b;
    while (e > b && isAsciiTrimSpace(e[-1]))
        --e;
    if (b == e || size_t(e - b) >= cap)
        return false;
    for (const char *p = b; p < e; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

// Needs at least one character, since the first is read unchecked; the callers refuse empty text
// before.
std::optional<double> decimalOf(const char *b, const char *e)
{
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
    // Stopping short of the end means trailing text: "12kn" parses as 12 but leaves p at the "k".
    if (ec != std::errc() || p != e || !std::isfinite(v))
        return std::nullopt;
    return negative ? -v : v;
}

std::optional<qint64> integerOf(const char *b, const char *e)
{
    // from_chars reads a minus itself but no plus, so just the plus is skipped. Negating
    // afterwards, as decimalOf does, would lose the lowest qint64, whose positive twin does not
    // fit.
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

constexpr size_t kDecimalCap = 128;
constexpr size_t kIntegerCap = 64;

} // namespace

std::optional<double> parseDecimal(QStringView text)
{
    char buf[kDecimalCap];
    size_t len = 0;
    if (!asciiTrimmed(text, buf, sizeof buf, len))
        return std::nullopt;
    return decimalOf(buf, buf + len);
}

std::optional<qint64> parseInteger(QStringView text)
{
    char buf[kIntegerCap];
    size_t len = 0;
    if (!asciiTrimmed(text, buf, sizeof buf, len))
        return std::nullopt;
    return integerOf(buf, buf + len);
}

std::optional<double> parseDecimal(std::string_view ascii)
{
    const char *b, *e;
    if (!asciiTrimmed(ascii, kDecimalCap, b, e))
        return std::nullopt;
    return decimalOf(b, e);
}

std::optional<qint64> parseInteger(std::string_view ascii)
{
    const char *b, *e;
    if (!asciiTrimmed(ascii, kIntegerCap, b, e))
        return std::nullopt;
    return integerOf(b, e);
}

std::optional<qint64> roundHalfAway(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    const double r = std::round(v); // halves away from zero
    // The limit lies a little inside the qint64 range (about 9.223e18), because converting a
    // double outside it is undefined. So 2.5 gives 3, -2.5 gives -3 and 9.21e18 gives nullopt.
    if (r < -9.2e18 || r > 9.2e18)
        return std::nullopt;
    return qint64(r);
}

std::optional<double> parseLooseNumber(QStringView text)
{
    QString t = trim(text.toString());
    // Blankness is judged before the marks go: a lone "€" is stripped to nothing below and gives
    // nullopt, not 0.
    if (t.isEmpty())
        return 0.0;
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t.remove(u' ');
    t.remove(QChar(0x20AC));
    const qsizetype lastComma = t.lastIndexOf(u',');
    const qsizetype lastPoint = t.lastIndexOf(u'.');
    if (lastComma >= 0 && lastPoint >= 0) {
        // "1.234,56" has its last point at 1 and its last comma at 5, so the point goes and the
        // comma becomes the point: "1234.56".
        if (lastPoint < lastComma) {
            t.remove(u'.');
            t.replace(u',', u'.');
        } else {
            t.remove(u',');
        }
    } else if (lastComma >= 0) {
        t.replace(u',', u'.');
    }
    return parseDecimal(QStringView(t));
}

std::optional<double> parseLooseNumber(std::string_view ascii)
{
    size_t b = 0, e = ascii.size();
    while (b < e && isAsciiTrimSpace(ascii[b]))
        ++b;
    while (e > b && isAsciiTrimSpace(ascii[e - 1]))
        --e;
    if (b == e)
        return 0.0;
    // Each byte adds at most one character to buf, so this check also keeps the loop below within
    // its bounds.
    if (e - b >= kDecimalCap)
        return std::nullopt;
    const std::string_view t = ascii.substr(b, e - b);
    const size_t lastComma = t.rfind(','), lastPoint = t.rfind('.');
    // The mark that groups (removed) and the one that is the decimal mark.
    char grouping = 0, decimal = '.';
    if (lastComma != t.npos && lastPoint != t.npos)
        grouping = lastPoint < lastComma ? '.' : ',', decimal = lastPoint < lastComma ? ',' : '.';
    else if (lastComma != t.npos)
        decimal = ',';
    char buf[kDecimalCap];
    size_t len = 0;
    for (const char c : t) {
        if (c == ' ' || c == grouping)
            continue;
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
        buf[len++] = c == decimal ? '.' : c;
    }
    if (len == 0)
        return std::nullopt;
    return decimalOf(buf, buf + len);
}

} // namespace tesmor
