#pragma once

#include <QByteArray>
#include <QString>

typedef struct evp_md_ctx_st EVP_MD_CTX;

/// A streaming MD5 digest whose result is the 32 lower-case hexadecimal digits the file lists use.
/// One object can digest many inputs in turn: reset() starts over without a new context.
class Md5Digest {
public:
    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;

    void reset();
    void addData(const char* data, qint64 length);
    /// The digest of everything added since the last reset; the object must be reset before reuse.
    QString hexResult();

    /// The MD5 text of the bytes in one go.
    static QString ofBytes(const QByteArray& bytes);

private:
    EVP_MD_CTX* m_ctx = nullptr;
};
