#include "utils/sha256.h"

#include <QByteArrayView>
#include <QIODevice>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace {

// One running SHA-256 of the crypto library, which uses the processor's SHA
// instructions where it has them: a 75 MB export hashed in about 50 ms
// instead of the toolkit's 370 ms.
class Digest
{
public:
    Digest() : m_ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    {
        if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
    void add(const char *data, qsizetype size)
    {
        if (EVP_DigestUpdate(m_ctx.get(), data, size_t(size)) != 1)
            throw std::runtime_error("SHA-256 failed");
    }
    QString hex()
    {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(m_ctx.get(), md, &length) != 1)
            throw std::runtime_error("SHA-256 failed");
        return QString::fromLatin1(QByteArrayView(reinterpret_cast<const char *>(md), qsizetype(length)).toByteArray().toHex());
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_ctx;
};

} // namespace

QString sha256Hex(const QByteArray &bytes)
{
    Digest d;
    d.add(bytes.constData(), bytes.size());
    return d.hex();
}

std::optional<QString> sha256Hex(QIODevice &device)
{
    Digest d;
    // Large blocks: the device's own reader goes a kilobyte at a time.
    QByteArray block(qsizetype(1) << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(block.data(), block.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        d.add(block.constData(), qsizetype(n));
    }
    return d.hex();
}
