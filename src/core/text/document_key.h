#pragma once
// The one rule of a document key (a delivery note's label, a receipt's
// number as a file writes it), over UTF-8: the client's import readers and
// the stand-in server build it from this one header, so a label the client
// reads as one note is stored and compared as one note. Header only: the
// server links none of the client's libraries.
//
// A key is its text with blanks and control characters cut at both ends
// (every Unicode space that trimming cuts, every C0 and C1 control character
// and DEL: " VP-12", "VP-12" and "VP-12" followed by U+0085 are one note)
// and its letters upper-cased by one table: ASCII, Latin-1 and Latin
// Extended-A (č ć đ š ž among them); any other character stays as written.
#include <cstddef>
#include <string>
#include <string_view>

namespace tesmor::document_key {

// A code point cut at a key's ends.
constexpr bool cutAtEnds(char32_t c)
{
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    switch (c) {
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// A code point's capital by the key's table; the code point itself when it
// has none there (ß, the dotless ı and letters of other scripts).
constexpr char32_t upper(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    // Latin Extended-A: capital before small, in pairs from an even code
    // point (U+0100–U+0137, U+014A–U+0177) or from an odd one (U+0139–U+0148,
    // U+0179–U+017E).
    const bool evenPairs = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenPairs && (c & 1) && c != 0x131) || (oddPairs && !(c & 1)))
        return c - 1;
    return c;
}

namespace detail {

// The code point at `at` and its length in bytes; a byte that begins no
// well-formed sequence is read alone, as U+FFFD.
constexpr char32_t decodeAt(std::string_view s, size_t at, size_t &length)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(at);
    length = 1;
    if (b < 0x80)
        return b;
    const size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
    if (n == 0 || b > 0xF4 || at + n > s.size())
        return 0xFFFD;
    char32_t c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFD;
    length = n;
    return c;
}

// Where the code point that ends before `end` begins.
constexpr size_t startBefore(std::string_view s, size_t end)
{
    size_t at = end - 1;
    for (size_t back = 0; back < 3 && at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80; ++back)
        --at;
    size_t length = 0;
    decodeAt(s, at, length);
    return at + length == end ? at : end - 1;
}

inline void append(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace detail

// The key's text with what cutAtEnds() names cut at both ends (a view into
// `utf8`).
constexpr std::string_view trimmed(std::string_view utf8)
{
    size_t begin = 0, end = utf8.size();
    while (begin < end) {
        size_t length = 0;
        if (!cutAtEnds(detail::decodeAt(utf8, begin, length)))
            break;
        begin += length;
    }
    while (end > begin) {
        const size_t at = detail::startBefore(utf8, end);
        size_t length = 0;
        if (!cutAtEnds(detail::decodeAt(utf8, at, length)))
            break;
        end = at;
    }
    return utf8.substr(begin, end - begin);
}

// The key: trimmed(), its letters upper-cased by upper(). Bytes that are no
// well-formed UTF-8 stay as they are.
inline std::string of(std::string_view utf8)
{
    const std::string_view t = trimmed(utf8);
    std::string out;
    out.reserve(t.size());
    for (size_t at = 0; at < t.size();) {
        size_t length = 0;
        const char32_t c = detail::decodeAt(t, at, length);
        if (c == 0xFFFD && length == 1 && static_cast<unsigned char>(t[at]) >= 0x80)
            out += t[at]; // not UTF-8: kept as it came
        else
            detail::append(out, upper(c));
        at += length;
    }
    return out;
}

} // namespace tesmor::document_key
