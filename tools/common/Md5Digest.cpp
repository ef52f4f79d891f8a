/*
 * Computes MD5 digests through one OpenSSL context per object, fed piece by piece and read out as
 * hexadecimal text.
 */
#include "Md5Digest.h"

#include <openssl/evp.h>

#include <QFile>

#include <stdexcept>

Md5Digest::Md5Digest()
    : m_ctx(EVP_MD_CTX_new()) {
    if (m_ctx == nullptr || EVP_DigestInit_ex(m_ctx, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 is not available");
}

Md5Digest::~Md5Digest() {
    EVP_MD_CTX_free(m_ctx);
}

// The guard also keeps a negative size from turning into a huge size_t.
void Md5Digest::addData(const char* data, qsizetype size) {
    if (size > 0)
        EVP_DigestUpdate(m_ctx, data, static_cast<size_t>(size));
}

QString Md5Digest::hexResult() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_ctx, digest, &length);
    // A finished context takes no more data, so it is initialised again for the next digest.
    // Asking twice in a row gives the digest of no data the second time.
    EVP_DigestInit_ex(m_ctx, EVP_md5(), nullptr);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}

QString Md5Digest::hexOf(const QByteArray& data) {
    Md5Digest digest;
    digest.addData(data);
    return digest.hexResult();
}

// An empty file still gives 32 digits, so an empty result means failure alone. The size is set
// only on success and counts the bytes actually read.
QString Md5Digest::hexOfFile(const QString& path, qint64* size, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    Md5Digest digest;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0) {
            if (error)
                *error = file.errorString();
            return {};
        }
        if (got == 0)
            break;
        digest.addData(buffer.constData(), got);
        total += got;
    }
    if (size)
        *size = total;
    return digest.hexResult();
}
