/*
 * Holds typed text to the shared field limits and words what the user is told about it. The edit
 * helpers change text and cursor in place and return a count, which the notice builders turn into
 * a Croatian sentence naming the field. The length check works on trimmed text and reports a
 * refusal without changing anything. The last two functions stand apart from the limits and
 * prepare strings for a mail's head.
 */
#include "core/text/field_limit_check.h"

#include "utils/hr_format.h"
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
    // Trimmed first because the server counts that way; a text of exactly maxChars fits.
    if (lengthOf(f, tesmor::trim(text)) <= f.maxChars)
        return std::nullopt;
    return QString::fromStdString(tooLongMessage(f));
}

namespace {
// "100 znakova nije uneseno u polje „Naziv“: " and why.
QString notTakenText(const FieldLimit &f, qsizetype count, const QString &why)
{
    return tesmor::formatIntHr(count) + u' ' +
           tesmor::countWordsHr(count, QStringLiteral("znak nije unesen"), QStringLiteral("znaka nisu unesena"),
                                QStringLiteral("znakova nije uneseno")) +
           QString::fromUtf8(" u polje „") + QString::fromUtf8(f.label.data(), qsizetype(f.label.size())) +
           QString::fromUtf8("“: ") + why;
}
} // namespace

QString leftOutText(const FieldLimit &f, qsizetype leftOut)
{
    return notTakenText(f, leftOut, limitNote(f).toLower());
}

QString droppedText(const FieldLimit &f, qsizetype dropped)
{
    return notTakenText(f, dropped, QString::fromUtf8("znakovi za smjer pisma nisu dopušteni."));
}

qsizetype dropFromName(const FieldLimit &f, QString &text, int &cursor)
{
    if (f.content != FieldLimit::Name)
        return 0;
    qsizetype dropped = 0;
    QString kept;
    // Counted apart from `cursor`, which must keep its old value while `i` still indexes the old
    // text.
    int keptCursor = cursor;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Every direction control lies in the basic plane: one unit each.
        if (isDirectionControl(text[i].unicode())) {
            ++dropped;
            if (i < cursor)
                --keptCursor;
            continue;
        }
        kept += text[i];
    }
    if (dropped > 0) {
        text = kept;
        cursor = std::clamp(keptCursor, 0, int(text.size()));
    }
    return dropped;
}

qsizetype cutToLimit(const FieldLimit &f, QString &text, int &cursor)
{
    qsizetype characters = 0;
    // Counts characters even for a byte-limited address: 254 times "č" stays whole here, yet
    // tooLong refuses its 508 bytes.
    for (const QChar c : text)
        characters += !c.isLowSurrogate();
    qsizetype over = characters - f.maxChars;
    if (over <= 0)
        return 0;
    const qsizetype leftOut = over;
    cursor = std::clamp(cursor, 0, int(text.size()));
    // Whole characters before the cursor: what the paste brought.
    qsizetype from = cursor;
    // With a limit of 5, "abXYZcd" and the cursor after "Z", two characters are over: "YZ" goes,
    // leaving "abXcd" with the cursor after "X".
    while (over > 0 && from > 0) {
        from -= (from >= 2 && text[from - 1].isLowSurrogate() && text[from - 2].isHighSurrogate()) ? 2 : 1;
        --over;
    }
    text.remove(from, cursor - from);
    cursor = int(from);
    // More than the cursor had before it (a text set whole, say): its end.
    qsizetype to = text.size();
    // Runs only once nothing is left before the cursor: at a limit of 5, "abcdefgh" with the
    // cursor at 2 loses "ab", then "h".
    while (over > 0 && to > cursor) {
        to -= (to >= 2 && text[to - 1].isLowSurrogate() && text[to - 2].isHighSurrogate()) ? 2 : 1;
        --over;
    }
    text.truncate(to);
    return leftOut;
}

QString counterText(const FieldLimit &f, const QString &text)
{
    return QString::fromStdString(groupedCount(int(lengthOf(f, text))) + " / " + groupedCount(f.maxChars) +
                                  " znakova");
}

QString limitNote(const FieldLimit &f)
{
    // The split is at the first ": ", so a label must not contain one itself.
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
            // "a\r\nb" becomes "a b"; blanks already typed are not merged, so "a\n b" keeps two.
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
    // Without a separator both searches give -1, so the whole path is taken as the name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    QString name = headerLine(path.mid(cut + 1));
    // A quote or a semicolon would end the name in the mail's "filename=".
    name.replace(u'"', u'\'').replace(u';', u',');
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

} // namespace tesmor::limits
