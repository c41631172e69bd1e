#include "core/text/field_limit_check.h"

#include "utils/text_utils.h"

#include <algorithm>

namespace tesmor::limits {

qsizetype lengthOf(const FieldLimit &f, const QString &text)
{
    if (f.unit == FieldLimit::Utf8Bytes)
        return text.toUtf8().size();
    // A surrogate pair is one character, as the server counts it.
    qsizetype n = 0;
    for (const QChar c : text)
        n += !c.isLowSurrogate();
    return n;
}

std::optional<QString> tooLong(const FieldLimit &f, const QString &text)
{
    if (lengthOf(f, tesmor::trim(text)) <= f.maxChars)
        return std::nullopt;
    return QString::fromStdString(tooLongMessage(f));
}

QString counterText(const FieldLimit &f, const QString &text)
{
    return QString::fromStdString(groupedCount(int(lengthOf(f, text))) + " / " + groupedCount(f.maxChars) +
                                  " znakova");
}

QString limitNote(const FieldLimit &f)
{
    const std::string whole = tooLongMessage(f);
    // The message's second half, "najviše 200 znakova.", as a sentence.
    QString tail = QString::fromStdString(whole.substr(whole.find(": ") + 2));
    tail[0] = tail[0].toUpper();
    return tail;
}

QString headerLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        if (control) {
            if (!out.endsWith(u' '))
                out += u' ';
        } else {
            out += c;
        }
    }
    return tesmor::trim(out);
}

QString plainFileName(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    QString name = headerLine(path.mid(cut + 1));
    // A quote or a semicolon would end the name in the mail's "filename=".
    name.replace(u'"', u'\'').replace(u';', u',');
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

} // namespace tesmor::limits
