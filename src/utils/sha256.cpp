#include "utils/sha256.h"

#include <QCryptographicHash>
#include <QByteArrayView>
#include <QIODevice>

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::optional<QString> sha256Hex(QIODevice &device)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Large blocks: the device's own reader goes a kilobyte at a time.
    QByteArray block(qsizetype(1) << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(block.data(), block.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), qsizetype(n)));
    }
    return QString::fromLatin1(hash.result().toHex());
}
