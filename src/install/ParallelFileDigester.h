#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QHash>
#include <QString>

#include "install/FileDigester.h"

/// Digests files on worker threads ahead of the thread that consumes the results, so reading and
/// hashing overlap with the consumer's own work. Only file contents are touched on the workers; the
/// consumer decides, in its own order, what each digest means. Results are keyed by the consumer's index.
///
/// Submissions are queued and handed to the workers in batches (startBatch), and a worker wakes the
/// consumer only when it is waiting for that very digest, so a check of thousands of small files does not
/// pay a thread wake-up per file.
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

    /// Queues a file; the workers see it at the next startBatch (or take of it).
    void submit(qint32 key, const QString& path, qint64 expectedLength);
    /// Lets the workers start on everything queued.
    void startBatch();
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
    enum class State { Queued, Reading, Done };
    struct Slot {
        Digest digest;
        State state = State::Queued;
        bool wanted = true;
    };
    void work();
    void forget(QHash<qint32, Slot>::iterator it);

    mutable std::mutex m_mutex;
    std::condition_variable m_workArrived;
    std::condition_variable m_digestDone;
    QHash<qint32, Slot> m_slots;
    std::deque<qint32> m_queue;
    qsizetype m_released = 0; // queue entries the workers may take
    qint64 m_pendingBytes = 0;
    qint32 m_awaited = -1;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};
