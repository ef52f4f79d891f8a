#pragma once

#include <QByteArray>
#include <QString>

struct evp_md_ctx_st;

/// Incremental MD5 of bytes (OpenSSL libcrypto), giving the lower-case hexadecimal form the file lists carry.
class Md5Digest {
public:
    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;

    void addData(const char* data, qsizetype size);
    void addData(const QByteArray& data) { addData(data.constData(), data.size()); }
    /// Ends the digest and returns 32 lower-case hexadecimal digits; the object starts afresh afterwards.
    QString hexResult();

    static QString hexOf(const QByteArray& data);
    /// The digest of a whole file, read in bounded pieces; empty with an error text when it cannot be read.
    static QString hexOfFile(const QString& path, qint64* size = nullptr, QString* error = nullptr);

private:
    evp_md_ctx_st* m_ctx;
};
