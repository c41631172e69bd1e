#include "core/files/file_shown.h"

#include "utils/log_utils.h"

#include <QDir>
#include <QFileInfo>

QString fileNotShownText(const QString &path)
{
    const QFileInfo file(path);
    return QStringLiteral("Datoteka „%1“ spremljena je u mapu %2. Nijedan program je nije otvorio.")
        .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
}

QCoro::Task<std::optional<QString>> openOrSayWhere(FileOpener opener, QString path)
{
    bool shown = false;
    try {
        if (opener)
            shown = co_await opener(path);
    } catch (...) {
        tesmor::logCaught("openOrSayWhere");
    }
    if (shown)
        co_return std::nullopt;
    co_return fileNotShownText(path);
}

QCoro::Task<WrittenFile> showWrittenFile(FileOpener opener, QString path)
{
    QCoro::Task<std::optional<QString>> opening = openOrSayWhere(std::move(opener), path);
    std::optional<QString> notShown = co_await std::move(opening);
    co_return WrittenFile{std::move(path), std::move(notShown)};
}
