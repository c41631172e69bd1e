#include "core/files/writable_path.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

QString _safeFilePart(const QString &text, QChar replacement)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString out = text;
    for (QChar &c : out) {
        if (forbidden.contains(c))
            c = replacement;
    }
    return out;
}

QString _withSuffixBeforeExt(const QString &path, qint64 n)
{
    const QString suffix = QLatin1Char('-') + QString::number(n);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return path + suffix;
    return path.left(dot) + suffix + path.mid(dot);
}

bool _isFileLocked(const QString &path)
{
    // A dangling link counts as nothing standing there, as for exists().
    if (!QFileInfo::exists(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return true;
    file.close();
    return false;
}

QString _pickWritableFilePath(const QString &path, const std::function<qint64()> &nowMs)
{
    if (!_isFileLocked(path))
        return path;
    for (int n = 2; n <= 50; ++n) {
        const QString candidate = _withSuffixBeforeExt(path, n);
        if (!_isFileLocked(candidate))
            return candidate;
    }
    const qint64 ms = nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch();
    return _withSuffixBeforeExt(path, ms);
}

QString firstFreeFilePath(const QString &path)
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return path;
    for (qint64 n = 2;; ++n) {
        const QString candidate = _withSuffixBeforeExt(path, n);
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}
