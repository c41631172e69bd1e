/*
 * One set of blank characters, tested per UTF-16 unit, drives trimming, the blank test and the
 * joining of wrapped text, so all three agree on what is blank.
 */
#include "utils/text_utils.h"

#include <algorithm>

namespace tesmor {

bool isTrimSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0x0009 && u <= 0x000D)
        return true;
    switch (u) {
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        return u >= 0x2000 && u <= 0x200A;
    }
}

QString trim(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isTrimSpace(s.at(b)))
        ++b;
    while (e > b && isTrimSpace(s.at(e - 1)))
        --e;
    if (b == 0 && e == s.size())
        return s;
    return s.mid(b, e - b);
}

bool isBlank(const QString &s)
{
    for (QChar c : s)
        if (!isTrimSpace(c))
            return false;
    return true;
}

namespace {

// Whatever is accepted here must also pass isTrimSpace: oneLine steps over a break with that test
// and would loop for ever on one it did not skip.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

} // namespace

QString oneLine(const QString &s)
{
    const QString t = trim(s);
    if (std::none_of(t.cbegin(), t.cend(), isLineBreak))
        return t;
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size();) {
        if (!isLineBreak(t.at(i))) {
            out += t.at(i++);
            continue;
        }
        // The break and the blanks on both sides of it: one space.
        while (!out.isEmpty() && isTrimSpace(out.back()))
            out.chop(1);
        while (i < t.size() && isTrimSpace(t.at(i)))
            ++i;
        // The text was trimmed first, so a break has text on both sides and this space is never
        // first or last: "a \r\n b" gives "a b".
        out += u' ';
    }
    return out;
}

} // namespace tesmor
