/*
 * Words the Croatian notice that gives an unopened file's path, with the platform's separators.
 */
#include "core/files/file_location_text.h"

#include <QDir>

QString whereFileIsText(const QString &path)
{
    return QStringLiteral("Datoteka nije otvorena. Nalazi se ovdje: ") + QDir::toNativeSeparators(path);
}
