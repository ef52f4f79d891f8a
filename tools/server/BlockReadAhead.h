#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

class QThreadPool;

/// Reads the block files of one reply ahead of the socket, on the server's shared pool of reader threads,
/// at most a window of bytes ahead of what was taken. A reply of tens of thousands of small blocks is mostly
/// opening and reading files, which spreads over cores, while the session's thread only writes to the
/// socket. The pool is shared so that a thousand sessions cost a few threads, not four thousand.
class BlockReadAhead {
public:
    struct Block {
        QString path;
        qint64 length = 0;
    };

    BlockReadAhead(QList<Block> blocks, int readsAtOnce, qint64 windowBytes);
    ~BlockReadAhead();
    BlockReadAhead(const BlockReadAhead&) = delete;
    BlockReadAhead& operator=(const BlockReadAhead&) = delete;

    /// The first `length` bytes of block i; nothing when the file could not be opened or holds fewer. Blocks
    /// are taken in order, each once. A block whose read has not begun is read here at once, so the caller
    /// waits for a read that is running at most, never for the pool's queue.
    std::optional<QByteArray> take(qsizetype i);

    /// Lets the window grow to at most `bytes` (a client that keeps up earns a longer read-ahead).
    void widen(qint64 bytes);
    qint64 window() const;

    /// Blocks up to this long are read ahead; longer ones are read piece by piece as they are sent.
    static constexpr qint64 kLongestBlock = 1 << 20;

    /// Reads one block file whole.
    static std::optional<QByteArray> read(const Block& block);

    /// The threads every read-ahead shares.
    static QThreadPool* pool();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
