#pragma once
// After a document or an export is written: show it with the viewer, and
// when no viewer shows it, tell the user which file it is and in which folder.
#include "utils/file_opener.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// "Datoteka „<name>“ spremljena je u mapu <folder>. Nijedan program je nije
// otvorio."
QString fileNotShownText(const QString &path);

// Hands `path` to `opener`; nothing when a viewer took it, else
// fileNotShownText. No opener, one that answers false and one that throws
// all count as no viewer.
QCoro::Task<std::optional<QString>> openOrSayWhere(FileOpener opener, QString path);

// A written file and, when no viewer showed it, the text that says where
// it is.
struct WrittenFile
{
    QString path;
    std::optional<QString> notShown;
};

// openOrSayWhere for `path`, kept with the path.
QCoro::Task<WrittenFile> showWrittenFile(FileOpener opener, QString path);
