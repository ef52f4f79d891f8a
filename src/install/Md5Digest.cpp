/*
 * Streams bytes through one OpenSSL context that the object owns, from construction through any
 * number of resets to its destruction, and gives the MD5 as hex text.
 */
#include "install/Md5Digest.h"

#include <new>

#include <openssl/evp.h>

namespace {

// Fetched once: an explicit fetch spares every digest the implicit provider lookup of EVP_md5().
const EVP_MD* md5Algorithm() {
    // Initialised once even if several threads arrive together, and kept until the process ends.
    static const EVP_MD* const fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return fetched ? fetched : EVP_md5();
}

} // namespace

Md5Digest::Md5Digest()
    : m_ctx(EVP_MD_CTX_new()) {
    if (!m_ctx)
        throw std::bad_alloc();
    reset();
}

Md5Digest::~Md5Digest() {
    EVP_MD_CTX_free(m_ctx);
}

void Md5Digest::reset() {
    EVP_DigestInit_ex(m_ctx, md5Algorithm(), nullptr);
}

void Md5Digest::addData(const char* data, qint64 length) {
    // A negative length would turn into a huge size_t.
    if (length > 0)
        EVP_DigestUpdate(m_ctx, data, static_cast<size_t>(length));
}

QString Md5Digest::hexResult() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_ctx, digest, &size);
    // The 16 raw bytes are borrowed from the stack, not copied; toHex() makes the 32 digits before
    // the buffer goes.
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(size)).toHex());
}

QString Md5Digest::ofBytes(const QByteArray& bytes) {
    Md5Digest digest;
    digest.addData(bytes.constData(), bytes.size());
    return digest.hexResult();
}
