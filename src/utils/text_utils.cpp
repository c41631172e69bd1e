#include "utils/text_utils.h"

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

} // namespace tesmor
