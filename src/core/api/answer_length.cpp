/*
 * Sets aside answers whose declared length proves nothing, then compares byte counts.
 */
#include "core/api/answer_length.h"

bool api_answer::cutShort(const QByteArray &contentLength, const QByteArray &transferEncoding, bool compressed,
                          qint64 received)
{
    if (compressed || transferEncoding.toLower().contains("chunked"))
        return false;
    bool known = false;
    const qint64 declared = contentLength.trimmed().toLongLong(&known);
    // With 10 declared, 9 received gives true, 10 or 12 false; an empty length leaves `known`
    // false.
    return known && declared >= 0 && received < declared;
}
