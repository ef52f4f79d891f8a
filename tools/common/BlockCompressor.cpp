/*
 * Turns data into zlib-format streams, either from one device to another or in one call for bytes
 * already in memory. The device form reads pieces of at most 256 KiB, hashes and counts them, and
 * passes them through deflate to the output. One pass therefore yields the digest and both sizes.
 */
#include "BlockCompressor.h"

#include <zlib.h>

#include <QIODevice>

#include "Md5Digest.h"

namespace {
constexpr qsizetype kPiece = 256 * 1024;
}

bool BlockCompressor::compress(QIODevice& in, QIODevice& out, int level, Result* result, QString* error) {
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK) {
        if (error)
            *error = QStringLiteral("zlib could not start compressing");
        return false;
    }
    Md5Digest digest;
    QByteArray input(kPiece, Qt::Uninitialized);
    QByteArray output(kPiece, Qt::Uninitialized);
    qint64 readTotal = 0;
    qint64 written = 0;
    bool ok = true;
    bool finished = false;
    while (ok && !finished) {
        const qint64 got = in.read(input.data(), input.size());
        if (got < 0) {
            if (error)
                *error = in.errorString();
            ok = false;
            break;
        }
        digest.addData(input.constData(), got);
        readTotal += got;
        // A read of zero bytes counts as the end of the input and switches deflate to Z_FINISH.
        // Empty input thus still gives a complete zlib stream.
        const int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(got);
        // A completely filled output buffer may mean that zlib holds more, so the same input is
        // continued until some room is left over.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            const int rc = deflate(&stream, flush);
            if (rc == Z_STREAM_ERROR) {
                if (error)
                    *error = QStringLiteral("zlib failed while compressing");
                ok = false;
                break;
            }
            // With 262144 bytes of room and 262000 left unused, deflate produced 144 bytes.
            const qint64 produced = output.size() - static_cast<qint64>(stream.avail_out);
            if (produced > 0 && out.write(output.constData(), produced) != produced) {
                if (error)
                    *error = out.errorString();
                ok = false;
                break;
            }
            written += produced;
            if (rc == Z_STREAM_END)
                finished = true;
        } while (stream.avail_out == 0);
    }
    // Failures break out of the loops instead of returning, so zlib's state is released here on
    // each path.
    deflateEnd(&stream);
    if (ok && result) {
        result->md5 = digest.hexResult();
        result->size = readTotal;
        result->compressedSize = written;
    }
    return ok;
}

QByteArray BlockCompressor::compressBytes(const QByteArray& data, int level) {
    // compressBound gives the worst case, so the buffer is large enough. compress2 then replaces
    // length with the size used, to which the result is cut.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
                  static_cast<uLong>(data.size()), level) != Z_OK)
        return {};
    out.resize(static_cast<qsizetype>(length));
    return out;
}
