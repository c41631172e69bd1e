#pragma once
#include <QString>

namespace tesmor {

// True for every character that "trimmed" removes: the Unicode white space
// set plus U+FEFF, which QString::trimmed keeps (exports often start with a BOM).
bool isTrimSpace(QChar c);

// The one trimming rule of the application. Use it wherever input is trimmed.
QString trim(const QString &s);

// True when the text is empty after trim().
bool isBlank(const QString &s);

// The text on one line, trimmed: every line break (LF, CR, vertical tab,
// form feed, U+0085, U+2028, U+2029), with the blanks around it, becomes
// one space, so a name wrapped in its cell ("Kabel za" and "vanjsku")
// reads "Kabel za vanjsku" where it is shown or printed on one line.
QString oneLine(const QString &s);

// The length of the well-formed UTF-8 sequence (RFC 3629: no overlong form,
// no surrogate, nothing above U+10FFFF) that starts with the non-ASCII byte
// at `p`: 0 when it is none, -1 when `end` cuts it off.
inline int utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = *p;
    int extra;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (end - p <= extra)
        return -1;
    if (p[1] < lo || p[1] > hi)
        return 0;
    for (int i = 2; i <= extra; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return extra + 1;
}

} // namespace tesmor
