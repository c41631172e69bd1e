#pragma once
// After a document or an export is written: hand it to the viewer and say
// which file it is and in which folder, whether a viewer took it or not (an
// opener that is still running, or one that seems to have started a viewer,
// proves nothing to the user, who may see no window at all).
#include "utils/file_opener.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// "Datoteka „<name>“ spremljena je u mapu <folder>." and, when the opener
// knows that no viewer took it, " Nijedan program je nije otvorio."
QString writtenFileText(const QString &path, bool shown);
// writtenFileText(path, false).
QString fileNotShownText(const QString &path);
// Files written into one folder and opened by no viewer, named each:
// "Datoteke „<a>“, „<b>“ spremljene su u mapu <folder>." (one file as
// writtenFileText says it).
QString writtenFilesText(const QStringList &paths);

// A written file handed to the viewer.
struct WrittenFile
{
    QString path;
    bool shown = false;  // the opener answered that a viewer took it
    bool raised = false; // the opener threw (counted as not shown)
    QString said;        // writtenFileText: what the success message says of it
};

// Hands `path` to `opener` and answers the text that names it. No opener,
// one that answers false and one that throws all count as no viewer.
QCoro::Task<WrittenFile> showWrittenFile(FileOpener opener, QString path);
