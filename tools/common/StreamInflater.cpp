/*
 * Decompresses a zlib stream that arrives in pieces and hands the output to a callback. Each feed
 * runs inflate into one 64 KiB buffer, counts the output against the limit and then calls the
 * sink. The first failure is final: later feeds return false and its text is kept. A true result
 * from feed doesn't mean the stream is complete, so callers must also ask finished() after the
 * last piece.
 */
#include "StreamInflater.h"

#include <zlib.h>

StreamInflater::StreamInflater(qint64 maxOutput, Sink sink)
    : m_stream(new z_stream{})
    , m_maxOutput(maxOutput)
    , m_sink(std::move(sink))
    , m_buffer(64 * 1024, Qt::Uninitialized) {
    if (inflateInit(m_stream) != Z_OK)
        fail(QStringLiteral("zlib could not start decompressing"));
}

StreamInflater::~StreamInflater() {
    inflateEnd(m_stream);
    delete m_stream;
}

bool StreamInflater::fail(const QString& error) {
    if (!m_failed)
        m_error = error;
    m_failed = true;
    return false;
}

bool StreamInflater::feed(const char* data, qsizetype size) {
    if (m_failed)
        return false;
    // Tested before the finished state, so feeding nothing after the end of the stream is no
    // error.
    if (size == 0)
        return true;
    if (m_finished)
        return fail(QStringLiteral("bytes after the end of the compressed data"));
    // zlib declares its input pointer without const but doesn't write through it.
    m_stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_stream->avail_in = static_cast<uInt>(size);
    // A full output buffer may leave decompressed bytes inside zlib, so go on until it is not full.
    do {
        m_stream->next_out = reinterpret_cast<Bytef*>(m_buffer.data());
        m_stream->avail_out = static_cast<uInt>(m_buffer.size());
        const int rc = inflate(m_stream, Z_NO_FLUSH);
        // Happens when the pass before filled the buffer exactly and nothing was left inside zlib.
        if (rc == Z_BUF_ERROR && m_stream->avail_in == 0)
            break; // nothing left to do until more input arrives
        if (rc != Z_OK && rc != Z_STREAM_END)
            return fail(QStringLiteral("corrupt compressed data"));
        const qint64 got = m_buffer.size() - static_cast<qint64>(m_stream->avail_out);
        m_produced += got;
        // The limit is checked before the sink is called, so the sink never receives more than the
        // limit in total.
        if (m_produced > m_maxOutput)
            return fail(QStringLiteral("decompressed data larger than %1 bytes").arg(m_maxOutput));
        if (got > 0 && !m_sink(m_buffer.constData(), got))
            return fail(QStringLiteral("the decompressed data was refused"));
        if (rc == Z_STREAM_END)
            m_finished = true;
    } while (!m_finished && (m_stream->avail_in > 0 || m_stream->avail_out == 0));
    if (m_stream->avail_in > 0)
        return fail(QStringLiteral("bytes after the end of the compressed data"));
    return true;
}

bool StreamInflater::inflateExact(const QByteArray& block, qint64 expectedSize, QByteArray* out) {
    QByteArray local;
    QByteArray* result = out ? out : &local;
    result->resize(0); // keeps the room of a buffer that is used again
    result->reserve(expectedSize);
    StreamInflater inflater(expectedSize, [result](const char* data, qsizetype size) {
        result->append(data, size);
        return true;
    });
    // A truncated block passes feed without an error and is caught by finished(). A stream that
    // ends early, say after 90 of 100 bytes, is caught by the size comparison.
    return inflater.feed(block) && inflater.finished() && result->size() == expectedSize;
}
