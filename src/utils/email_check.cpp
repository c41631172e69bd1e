/*
 * Trims address text before each test, then checks it by pattern, by the mere presence of an "@",
 * or while building a distinct, sorted list.
 */
#include "utils/email_check.h"

#include "utils/text_utils.h"

#include <QRegularExpression>
#include <algorithm>

namespace tesmor::email {

bool isValid(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    const QString t = tesmor::trim(text);
    return !t.isEmpty() && re.match(t).hasMatch();
}

bool hasAt(const QString &text)
{
    const QString t = tesmor::trim(text);
    return !t.isEmpty() && t.contains(u'@');
}

QStringList uniqSortedLower(const QStringList &list)
{
    QStringList out;
    for (const QString &e : list) {
        // Equality is tested on this form, so entries that differ only in case or outer spaces
        // count as one.
        const QString t = tesmor::trim(e).toLower();
        if (t.isEmpty() || !t.contains(u'@') || out.contains(t))
            continue;
        out << t;
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace tesmor::email
