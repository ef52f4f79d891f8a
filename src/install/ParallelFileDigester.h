#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <QHash>
#include <QString>
#include <QThreadPool>

#include "install/FileDigester.h"

/// Digests files on worker threads ahead of the thread that consumes the results, so reading and
/// hashing overlap with the consumer's own work. Only file contents are touched on the workers; the
/// consumer decides, in its own order, what each digest means. Results are keyed by the consumer's index.
class ParallelFileDigester {
public:
    struct Digest {
        QString path;
        qint64 expectedLength = 0;
        FileDigester::Result result;
    };

    explicit ParallelFileDigester(int threads);
    ~ParallelFileDigester();
    ParallelFileDigester(const ParallelFileDigester&) = delete;
    ParallelFileDigester& operator=(const ParallelFileDigester&) = delete;

    void submit(qint32 key, const QString& path, qint64 expectedLength);
    /// Waits for the digest of the key and forgets it; nothing when the key was not submitted.
    std::optional<Digest> take(qint32 key);
    /// Forgets the key; a digest not yet started is never computed.
    void discard(qint32 key);

    /// Digests submitted and not yet taken, discarded ones still being read included.
    int pendingCount() const;
    qint64 pendingBytes() const;

    /// The number of worker threads a digester should use on this machine; 0 means digest on the caller's thread.
    static int defaultThreadCount();

private:
    struct Slot {
        Digest digest;
        bool done = false;
        bool wanted = true;
    };
    void run(qint32 key);

    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    QHash<qint32, Slot> m_slots;
    qint64 m_pendingBytes = 0;
    std::atomic<bool> m_stopping{false};
    QThreadPool m_pool;
};
