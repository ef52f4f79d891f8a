#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QString>

#include "install/FileDigester.h"

/// Digests files on worker threads ahead of the thread that consumes the results, so reading and
/// hashing overlap with the consumer's own work. Only file contents are touched on the workers; the
/// consumer decides, in its own order, what each digest means. Results are keyed by the consumer's index,
/// from 0 to the key count given at construction, each submitted at most once.
///
/// Submissions are queued and handed to the workers in batches (startBatch). Workers take the queue in
/// order without a lock and wake the consumer only when it is waiting for that very digest, so a check of
/// thousands of small files costs neither a lock nor a thread wake-up per file.
class ParallelFileDigester {
public:
    struct Digest {
        QString path;
        qint64 expectedLength = 0;
        FileDigester::Result result;
    };

    ParallelFileDigester(int threads, qint32 keyCount);
    ~ParallelFileDigester();
    ParallelFileDigester(const ParallelFileDigester&) = delete;
    ParallelFileDigester& operator=(const ParallelFileDigester&) = delete;

    /// Queues a file; the workers see it at the next startBatch (or take of it). The calls below are
    /// made by one consumer thread.
    void submit(qint32 key, const QString& path, qint64 expectedLength);
    /// Lets the workers start on everything queued.
    void startBatch();
    /// Waits for the digest of the key and forgets it; nothing when the key was not submitted.
    std::optional<Digest> take(qint32 key);
    /// Forgets the key; a digest not yet started is never computed.
    void discard(qint32 key);

    /// Digests submitted and neither taken nor discarded.
    int pendingCount() const { return m_pendingCount; }
    qint64 pendingBytes() const { return m_pendingBytes; }

    /// The number of worker threads a digester should use on this machine, at most the given number; 0
    /// means digest on the caller's thread. Reading from the page cache scales to a few threads, more only
    /// contend for memory bandwidth; a digest of every file (the complete check) goes on scaling further.
    static int defaultThreadCount(int most = 4);
    static constexpr int MostThreadsForAllFiles = 8;

private:
    struct Slot {
        Digest digest;
        /// Set by the worker once the digest is made (or skipped, when no longer wanted).
        std::atomic<bool> done{false};
        std::atomic<bool> wanted{true};
        // The consumer's own marks.
        bool submitted = false;
        bool forgotten = false;
    };
    void work();
    bool inRange(qint32 key) const { return key >= 0 && key < m_keyCount; }

    const qint32 m_keyCount;
    std::unique_ptr<Slot[]> m_slots;
    // The keys in the order they were queued; the workers take them from m_next on, up to m_released.
    std::unique_ptr<qint32[]> m_order;
    qsizetype m_queued = 0;
    std::atomic<qsizetype> m_released{0};
    std::atomic<qsizetype> m_next{0};
    std::atomic<qint32> m_awaited{-1};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_sleepers{0};
    // Only for sleeping: workers without work, and the consumer waiting for a digest.
    std::mutex m_mutex;
    std::condition_variable m_workArrived;
    std::condition_variable m_digestDone;
    // The consumer's own counts.
    int m_pendingCount = 0;
    qint64 m_pendingBytes = 0;
    std::vector<std::thread> m_workers;
};
