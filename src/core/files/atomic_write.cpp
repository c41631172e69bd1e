#include "core/files/atomic_write.h"
#include "core/api/api_exception.h"

#include <QSaveFile>
#include <algorithm>

void writeFileAtomically(const QString &path, const QByteArray &bytes, const AfterWriteBlock &afterBlock)
{
    constexpr qint64 kBlock = 64 * 1024;
    QSaveFile f(path);
    auto fail = [&] {
        throw TesmorException(QStringLiteral("Datoteka se ne može spremiti (%1): %2").arg(path, f.errorString()));
    };
    if (!f.open(QIODevice::WriteOnly))
        fail();
    qint64 written = 0;
    do {
        const qint64 n = std::min(kBlock, qint64(bytes.size()) - written);
        if (n > 0 && f.write(bytes.constData() + written, n) != n)
            fail();
        written += n;
        // An exception leaves the save file uncommitted: its destructor drops
        // the new content and the file at `path` stays as it was.
        if (afterBlock)
            afterBlock(written);
    } while (written < bytes.size());
    if (!f.commit())
        fail();
}
