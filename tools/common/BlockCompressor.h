#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

/// zlib-format compression of whole files into blocks, in bounded pieces.
class BlockCompressor {
public:
    struct Result {
        QString md5;     // of the uncompressed bytes read
        qint64 size = 0; // uncompressed bytes read
        qint64 compressedSize = 0;
    };

    /// Compresses everything readable from `in` into `out` at the given zlib level (1-9). Returns false
    /// with an error text when a read, a write or zlib fails.
    static bool compress(QIODevice& in, QIODevice& out, int level, Result* result, QString* error);
    /// One-shot form for small in-memory contents.
    static QByteArray compressBytes(const QByteArray& data, int level = 6);
};
