#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

/// Reads the block files of one reply ahead of the socket, on a few threads of its own, at most a window
/// of bytes ahead of what was taken. A reply of tens of thousands of small blocks is mostly opening and
/// reading files, which spreads over cores, while the session's thread only writes to the socket.
class BlockReadAhead {
public:
    struct Block {
        QString path;
        qint64 length = 0;
    };

    BlockReadAhead(QList<Block> blocks, int threads, qint64 windowBytes);
    ~BlockReadAhead();
    BlockReadAhead(const BlockReadAhead&) = delete;
    BlockReadAhead& operator=(const BlockReadAhead&) = delete;

    /// The first `length` bytes of block i, waiting for them; nothing when the file could not be opened or
    /// holds fewer. Blocks are taken in order, each once.
    std::optional<QByteArray> take(qsizetype i);

    /// Blocks up to this long are read ahead; longer ones are read piece by piece as they are sent.
    static constexpr qint64 kLongestBlock = 1 << 20;

private:
    void work();
    static std::optional<QByteArray> read(const Block& block);

    const QList<Block> m_blocks;
    const qint64 m_window;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<QByteArray>> m_read;
    std::vector<bool> m_ready;
    qsizetype m_next = 0;
    qint64 m_bytesAhead = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
