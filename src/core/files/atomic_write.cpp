#include "core/files/atomic_write.h"
#include "core/api/api_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>

QString fileWriteFailureText(const QString &path, int osError)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    QString why;
    // What stands at the path decides first: the system's code may come from
    // another step (the save file's own temporary name).
    if (!folder.exists())
        why = QStringLiteral("mapa %1 ne postoji").arg(QDir::toNativeSeparators(folder.filePath()));
    else if (file.isDir())
        why = QStringLiteral("na tom mjestu je mapa istog imena");
    else
        switch (osError) {
        case EACCES:
        case EPERM:
            why = QStringLiteral("nema dozvole");
            break;
        case EROFS:
            why = QStringLiteral("disk je samo za čitanje");
            break;
        case ENOSPC:
        case EDQUOT:
            why = QStringLiteral("na disku nema dovoljno mjesta");
            break;
        case ENOENT:
        case ENOTDIR:
            why = QStringLiteral("mapa ne postoji");
            break;
        case ENAMETOOLONG:
            why = QStringLiteral("naziv je predug");
            break;
        case EBUSY:
        case ETXTBSY:
            why = QStringLiteral("datoteku drži otvorenu drugi program");
            break;
        default:
            why = QStringLiteral("zapisivanje nije uspjelo");
        }
    // A name of hundreds of characters would push the reason out of every
    // message that shows the text: a long one is shown by its ends.
    QString where = QDir::toNativeSeparators(path);
    constexpr qsizetype kWhereChars = 120;
    if (where.size() > kWhereChars)
        where = where.left(kWhereChars / 2) + QStringLiteral("…") + where.right(kWhereChars / 2 - 1);
    return QStringLiteral("Nije moguće zapisati datoteku %1: %2.").arg(where, why);
}

void writeFileAtomically(const QString &path, const QByteArray &bytes, const AfterWriteBlock &afterBlock)
{
    constexpr qint64 kBlock = 64 * 1024;
    errno = 0;
    QSaveFile f(path);
    // The system's code is read at once, before anything else may change it;
    // its own text is English and never shown.
    auto fail = [&] { throw TesmorException(fileWriteFailureText(path, errno)); };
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
