#pragma once
// After a document or an export is written: show it with the viewer, and
// when no viewer shows it, tell the user where the file is.
#include "core/files/folder_resolver.h"

#include <QString>
#include <optional>

// "Datoteka je spremljena: <path>. Nijedan program je nije otvorio."
QString fileNotShownText(const QString &path);

// Hands `path` to `opener`; nothing when a viewer took it, else
// fileNotShownText. No opener, one that answers false and one that throws
// all count as no viewer.
std::optional<QString> openOrSayWhere(const FileOpener &opener, const QString &path);

// A written file and, when no viewer showed it, the text that says where
// it is.
struct WrittenFile
{
    QString path;
    std::optional<QString> notShown;
};

// openOrSayWhere for `path`, kept with the path.
WrittenFile showWrittenFile(const FileOpener &opener, const QString &path);
