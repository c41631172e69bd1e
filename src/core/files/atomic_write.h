#pragma once
#include <QByteArray>
#include <QString>

// Writes `bytes` to `path` through a save file: the old file stays whole
// until the new one is complete. Throws TesmorException with a Croatian text.
void writeFileAtomically(const QString &path, const QByteArray &bytes);
