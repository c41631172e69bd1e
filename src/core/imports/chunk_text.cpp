#include "core/imports/chunk_text.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace chunk_text {

namespace {
const char kHex[] = "0123456789abcdef";
}

void appendString(QByteArray &out, QStringView s)
{
    const qsizetype n = s.size();
    const qsizetype start = out.size();
    // Room for the worst case, six bytes a unit (a control written \u00XX),
    // and both quotes; what is left over is cut off again.
    out.resize(start + 6 * n + 2);
    char *p = out.data() + start;
    *p++ = '"';
    const char16_t *in = s.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != u'"' && c != u'\\') {
                *p++ = char(c);
                continue;
            }
            *p++ = '\\';
            switch (c) {
            case u'"': *p++ = '"'; break;
            case u'\\': *p++ = '\\'; break;
            case u'\b': *p++ = 'b'; break;
            case u'\f': *p++ = 'f'; break;
            case u'\n': *p++ = 'n'; break;
            case u'\r': *p++ = 'r'; break;
            case u'\t': *p++ = 't'; break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = kHex[c >> 4];
                *p++ = kHex[c & 15];
            }
            continue;
        }
        char32_t cp = c;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            cp = QChar::surrogateToUcs4(c, in[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            *p++ = char(0xC0 | (cp >> 6));
            *p++ = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *p++ = char(0xE0 | (cp >> 12));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        } else {
            *p++ = char(0xF0 | (cp >> 18));
            *p++ = char(0x80 | ((cp >> 12) & 0x3F));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        }
    }
    *p++ = '"';
    out.resize(p - out.constData());
}

void appendReal(QByteArray &out, double v)
{
    if (!std::isfinite(v))
        v = 0.0;
    // The JSON library's own shortest notation, so the text is the one its
    // dump writes ("100000.0", "1e+21", "0.0001"), never another spelling of
    // the same number.
    char buf[64];
    const char *end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end - buf);
}

void appendInt(QByteArray &out, qint64 v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

} // namespace chunk_text
