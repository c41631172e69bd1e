#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// Called after each block written, with the bytes written so far; a test
// throws from it to fail a write part-way.
using AfterWriteBlock = std::function<void(qint64 written)>;

// Writes `bytes` to `path` through a save file: the old file stays whole
// until the new one is complete, also when the write fails part-way (a throw
// from `afterBlock` included). Throws TesmorException with the text of
// fileWriteFailureText.
void writeFileAtomically(const QString &path, const QByteArray &bytes, const AfterWriteBlock &afterBlock = {});

// The Croatian text of a file that could not be written: "Nije moguće
// zapisati datoteku <path>: nema dozvole." (a path past 120 characters shown
// by its ends, so the reason is never pushed out). The reason comes from what stands
// at the path (a missing folder, a folder of the same name), else from the
// system's error code `osError` (errno); an unknown code gives a general one.
QString fileWriteFailureText(const QString &path, int osError);
