#include "core/files/file_shown.h"

#include "utils/log_utils.h"

#include <QDir>

QString fileNotShownText(const QString &path)
{
    return QStringLiteral("Datoteka je spremljena: %1. Nijedan program je nije otvorio.")
        .arg(QDir::toNativeSeparators(path));
}

std::optional<QString> openOrSayWhere(const FileOpener &opener, const QString &path)
{
    bool shown = false;
    try {
        shown = opener && opener(path);
    } catch (...) {
        tesmor::logCaught("openOrSayWhere");
    }
    if (shown)
        return std::nullopt;
    return fileNotShownText(path);
}

WrittenFile showWrittenFile(const FileOpener &opener, const QString &path)
{
    return WrittenFile{path, openOrSayWhere(opener, path)};
}
