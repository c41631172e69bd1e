#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// Called after each block written, with the bytes written so far; a test
// throws from it to fail a write part-way.
using AfterWriteBlock = std::function<void(qint64 written)>;

// Writes `bytes` to `path` through a save file: the old file stays whole
// until the new one is complete, also when the write fails part-way (a throw
// from `afterBlock` included). Throws TesmorException with a Croatian text.
void writeFileAtomically(const QString &path, const QByteArray &bytes, const AfterWriteBlock &afterBlock = {});
