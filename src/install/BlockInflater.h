#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QString>

#include "net/DownloadResult.h"

/// Inflates and verifies the blocks of one download on worker threads, in the order the extraction
/// takes them, while the extraction's own loop reports progress and lets events run. The workers touch
/// only the download's blocks (shared, read only) and their own results; the records stay with the caller.
class BlockInflater {
public:
    struct Block {
        qint64 offset = 0;
        qint64 compressedSize = 0;
        qint64 size = 0;
        QString md5;
    };

    /// With 0 threads every block is inflated by take() on the caller's thread. Without keepContents each
    /// block is only checked: take() then hands over empty contents for a right block.
    BlockInflater(DownloadResult download, std::vector<Block> blocks, int threads, bool keepContents = true);
    ~BlockInflater();
    BlockInflater(const BlockInflater&) = delete;
    BlockInflater& operator=(const BlockInflater&) = delete;

    /// Waits for the block and hands over its contents, once; nothing when it lies beyond the download, does
    /// not inflate to exactly its size, or its contents do not have its MD5.
    std::optional<QByteArray> take(size_t index);

    /// Whether a block of that length can inflate to that size at all.
    static bool claimFits(qint64 compressedSize, qint64 size);
    /// The work on one block; without checkDigest the contents' MD5 is not compared (for a block checked
    /// before, whose file is compared once it is written).
    static std::optional<QByteArray> inflate(const DownloadResult& download, const Block& block,
                                             bool checkDigest = true);
    /// Why a block that take() gave nothing for failed, for the user: it does the work on the block again,
    /// which only a failure, the rare case, pays for.
    QString failureReason(size_t index) const;

private:
    struct Result {
        std::optional<QByteArray> contents;
        bool done = false;
        bool taken = false;
    };
    void work();

    const DownloadResult m_download;
    const std::vector<Block> m_blocks;
    const bool m_keepContents;
    std::vector<Result> m_results;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    size_t m_awaited = size_t(-1);
    std::vector<std::thread> m_workers;
};
