/*
 * Turns a proposed path into one that can be written: the last part is cleaned and shortened, then
 * numbered variants are tried until one suits. One search accepts an existing file that can be
 * opened for appending, the other only a name where nothing stands, not even a broken link.
 * Lengths are counted in UTF-8 bytes, but cuts fall between whole code points. The folder part
 * passes through unchanged.
 */
#include "core/files/writable_path.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <utility>

QString visibleFileText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        // A surrogate pair is judged as one code point; a lone half keeps its own value and is
        // dropped below as Other_Surrogate.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        // "a\r\nb" gets two blanks, one for each control, while a bell (U+0007) is no space and
        // vanishes.
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            // A tab or a line break parted two words: they stay apart.
            if (QChar::isSpace(c))
                out += u' ';
            break;
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
            break;
        default:
            out += QStringView(text).mid(i, width);
        }
        i += width - 1;
    }
    return out;
}

QString _safeFilePart(const QString &text, QChar replacement)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString out = visibleFileText(text);
    for (QChar &c : out) {
        if (forbidden.contains(c))
            c = replacement;
    }
    return out;
}

namespace {

// The UTF-8 bytes of one code point.
int utf8Bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The folder part of `path` (with its separator) and its last part.
std::pair<QString, QString> splitLastPart(const QString &path)
{
    // Without a slash the index is -1, which gives an empty folder and the whole text as the name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return {path.left(slash + 1), path.mid(slash + 1)};
}

} // namespace

QString fitFileName(const QString &given, const QString &suffix)
{
    const QString name = visibleFileText(given);
    // An extension is a short tail after the last dot; a dot first (a
    // hidden name) or a long tail is part of the stem.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The 16 includes the dot, so an extension has at most 15 units after it: "a.tar.gz" splits
    // into "a.tar" and ".gz", and ".profile" has none.
    const bool hasExt = dot > 0 && name.size() - dot <= 16;
    const QString stem = hasExt ? name.left(dot) : name;
    const QString ext = hasExt ? name.mid(dot) : QString();
    const qsizetype fixed = suffix.toUtf8().size() + ext.toUtf8().size();
    if (stem.toUtf8().size() + fixed <= kMaxFileNameBytes)
        return stem + suffix + ext;
    const QString mark = QStringLiteral("…");
    // With "-2" and ".pdf" the fixed part is 6 bytes and the mark 3, which leaves 255 - 6 - 3 =
    // 246 for the stem.
    const qsizetype budget = std::max<qsizetype>(0, kMaxFileNameBytes - fixed - mark.toUtf8().size());
    const QList<uint> points = stem.toUcs4();
    // Half the room to the start, half to the end, whole characters only.
    qsizetype headBytes = 0, head = 0;
    while (head < points.size() && headBytes + utf8Bytes(points[head]) <= budget / 2)
        headBytes += utf8Bytes(points[head++]);
    qsizetype tailBytes = 0, tail = points.size();
    // The end also gets what the start left over. With 246 bytes and two-byte letters, the start
    // takes 61 letters (122 bytes) and the end 62 (124). Stopping at `head` keeps the two from
    // overlapping.
    while (tail > head && headBytes + tailBytes + utf8Bytes(points[tail - 1]) <= budget)
        tailBytes += utf8Bytes(points[--tail]);
    const auto text = [&](qsizetype from, qsizetype to) {
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()) + from, to - from);
    };
    return text(0, head) + mark + text(tail, points.size()) + suffix + ext;
}

QString _withSuffixBeforeExt(const QString &path, qint64 n)
{
    const auto [folder, name] = splitLastPart(path);
    return folder + fitFileName(name, QLatin1Char('-') + QString::number(n));
}

bool _isFileLocked(const QString &path)
{
    // A dangling link counts as nothing standing there, as for exists().
    if (!QFileInfo::exists(path))
        return false;
    // Append mode does not truncate, but it would create a missing file, which is why existence is
    // tested first.
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return true;
    file.close();
    return false;
}

QString _pickWritableFilePath(const QString &given, const std::function<qint64()> &nowMs)
{
    const auto [folder, name] = splitLastPart(given);
    const QString path = folder + fitFileName(name);
    if (!_isFileLocked(path))
        return path;
    for (int n = 2; n <= 50; ++n) {
        // Built from `path` each time, so the numbers do not pile up as "-2-3".
        const QString candidate = _withSuffixBeforeExt(path, n);
        if (!_isFileLocked(candidate))
            return candidate;
    }
    const qint64 ms = nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch();
    return _withSuffixBeforeExt(path, ms);
}

QString firstFreeFilePath(const QString &given)
{
    const auto [folder, name] = splitLastPart(given);
    const QString path = folder + fitFileName(name);
    // exists() follows links and is false for a dangling one; the second test counts that name as
    // taken, so a write does not go through the link to its target.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return path;
    // There is no upper limit: the search goes on until a name is free.
    for (qint64 n = 2;; ++n) {
        const QString candidate = _withSuffixBeforeExt(path, n);
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}
