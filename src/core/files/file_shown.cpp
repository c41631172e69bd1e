/*
 * Hands a written file to a viewer and words the Croatian message about it. showWrittenFile()
 * awaits the opener, then builds the text from its answer, so the message is ready only once the
 * opener has answered. The texts for one file and for several can also be used without opening
 * anything.
 */
#include "core/files/file_shown.h"

#include "utils/log_utils.h"

#include <QDir>
#include <QFileInfo>

QString writtenFileText(const QString &path, bool shown)
{
    const QFileInfo file(path);
    // Both values go into one arg() call, so a file name that itself contains "%2" is not filled
    // in a second time.
    const QString where = QStringLiteral("Datoteka „%1“ spremljena je u mapu %2.")
                              .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
    if (shown)
        return where;
    return where + QStringLiteral(" Nijedan program je nije otvorio.");
}

QString fileNotShownText(const QString &path) { return writtenFileText(path, false); }

QString writtenFilesText(const QStringList &paths)
{
    if (paths.isEmpty())
        return {};
    if (paths.size() == 1)
        return writtenFileText(paths.first(), true);
    QStringList names;
    for (const QString &p : paths)
        names << QStringLiteral("„%1“").arg(QFileInfo(p).fileName());
    // The folder is taken from the first path alone, so the caller must pass files that share one
    // folder.
    return QStringLiteral("Datoteke %1 spremljene su u mapu %2.")
        .arg(names.join(QStringLiteral(", ")), QDir::toNativeSeparators(QFileInfo(paths.first()).absolutePath()));
}

// The one caller of a FileOpener.
struct WrittenFileShowing
{
    static QCoro::Task<bool> open(const FileOpener &opener, const QString &path) { return opener.m_open(path); }
};

QCoro::Task<WrittenFile> showWrittenFile(FileOpener opener, QString path)
{
    WrittenFile written;
    written.path = path;
    try {
        if (opener)
            written.shown = co_await WrittenFileShowing::open(opener, path);
    } catch (...) {
        // The exception ends here: the file is already written, and a viewer's failure must not
        // look like a failed save.
        tesmor::logCaught("showWrittenFile");
        written.shown = false;
        written.raised = true;
    }
    written.said = writtenFileText(path, written.shown);
    co_return written;
}
