#include "core/files/atomic_write.h"
#include "core/api/api_exception.h"

#include <QSaveFile>

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw TesmorException(QStringLiteral("Datoteka se ne može spremiti (%1): %2").arg(path, f.errorString()));
}
