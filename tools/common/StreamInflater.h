#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

struct z_stream_s;

/// Incremental zlib-format decompression with a bound on the output: bytes go in as they arrive, the
/// decompressed bytes come out through a callback in bounded pieces.
class StreamInflater {
public:
    /// Receives each decompressed piece; returning false stops with that failure.
    using Sink = std::function<bool(const char* data, qsizetype size)>;

    StreamInflater(qint64 maxOutput, Sink sink);
    ~StreamInflater();
    StreamInflater(const StreamInflater&) = delete;
    StreamInflater& operator=(const StreamInflater&) = delete;

    /// Feeds compressed bytes. False on corrupt data, output beyond the bound, bytes after the end of the
    /// stream, or a sink that refused.
    bool feed(const char* data, qsizetype size);
    bool feed(const QByteArray& data) { return feed(data.constData(), data.size()); }
    bool finished() const { return m_finished; }
    qint64 produced() const { return m_produced; }
    QString error() const { return m_error; }

    /// Decompresses a whole block to exactly `expectedSize` bytes into `out` (reusing its room); false when
    /// it is not a complete stream of that size, `out` then holding what came out.
    static bool inflateExact(const QByteArray& block, qint64 expectedSize, QByteArray* out);

private:
    bool fail(const QString& error);

    z_stream_s* m_stream;
    qint64 m_maxOutput;
    Sink m_sink;
    QByteArray m_buffer;
    qint64 m_produced = 0;
    bool m_finished = false;
    bool m_failed = false;
    QString m_error;
};
