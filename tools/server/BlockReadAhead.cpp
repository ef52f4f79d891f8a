/*
 * Fetches a list of files on background threads and hands out their contents by index. A thread in
 * work() claims the next index under the mutex, reads without holding it, then stores the result
 * and marks it ready; take() waits for that mark and gives the block's bytes back to the window.
 * One condition variable serves both directions, hence notify_all(): a single wake-up could reach
 * a waiter whose condition still fails.
 */
#include "BlockReadAhead.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

BlockReadAhead::BlockReadAhead(QList<Block> blocks, int threads, qint64 windowBytes)
    : m_blocks(std::move(blocks))
    , m_window(windowBytes)
    , m_read(size_t(m_blocks.size()))
    , m_ready(size_t(m_blocks.size()), false) {
    for (int i = 0; i < threads; ++i) {
        try {
            m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    // Without a thread of its own, each block is read when it is taken.
}

BlockReadAhead::~BlockReadAhead() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

std::optional<QByteArray> BlockReadAhead::read(const Block& block) {
    const int fd = ::open(QFile::encodeName(block.path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray data(static_cast<qsizetype>(block.length), Qt::Uninitialized);
    qint64 got = 0;
    while (got < block.length) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(block.length - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got < block.length)
        return std::nullopt;
    return data;
}

void BlockReadAhead::work() {
    for (;;) {
        qsizetype i = 0;
        {
            std::unique_lock lock(m_mutex);
            // A block is claimed while fewer than m_window bytes are ahead, whatever its own
            // length, so the sum can pass the window by less than one block: with 7.5 of 8 MiB
            // ahead, a 1 MiB block still starts.
            m_changed.wait(lock, [this] { return m_stopping || m_next >= m_blocks.size() || m_bytesAhead < m_window; });
            if (m_stopping || m_next >= m_blocks.size())
                return;
            i = m_next++;
            m_bytesAhead += m_blocks.at(i).length;
        }
        std::optional<QByteArray> data;
        try {
            data = read(m_blocks.at(i));
        } catch (const std::bad_alloc&) {
            data.reset();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_read[size_t(i)] = std::move(data);
            // A failed read is marked ready too, or take() would wait for it forever.
            m_ready[size_t(i)] = true;
        }
        m_changed.notify_all();
    }
}

std::optional<QByteArray> BlockReadAhead::take(qsizetype i) {
    if (i < 0 || i >= m_blocks.size())
        return std::nullopt;
    if (m_threads.empty())
        return read(m_blocks.at(i));
    std::unique_lock lock(m_mutex);
    // Taken out of order, a block could be one that no thread may claim, because the window is
    // full of earlier blocks nobody took.
    m_changed.wait(lock, [this, i] { return m_ready[size_t(i)]; });
    std::optional<QByteArray> data = std::move(m_read[size_t(i)]);
    m_read[size_t(i)].reset();
    m_bytesAhead -= m_blocks.at(i).length;
    lock.unlock();
    m_changed.notify_all();
    return data;
}
