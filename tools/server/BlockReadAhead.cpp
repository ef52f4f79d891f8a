#include "BlockReadAhead.h"

#include <algorithm>
#include <thread>

#include <QThreadPool>

#include "common/ToolSystem.h"

struct BlockReadAhead::State : std::enable_shared_from_this<BlockReadAhead::State> {
    enum class Slot : unsigned char { Waiting, Queued, Reading, Ready, Claimed };

    State(QList<Block> list, int readsAtOnce, qint64 windowBytes)
        : blocks(std::move(list))
        , maxReads(std::max(1, readsAtOnce))
        , window(windowBytes)
        , data(size_t(blocks.size()))
        , marks(size_t(blocks.size()), Slot::Waiting) {}

    /// Queues reads while the window and the number of reads at once allow. Called with the lock held;
    /// answers the blocks to hand to the pool once the lock is let go.
    std::vector<qsizetype> due() {
        std::vector<qsizetype> start;
        while (!stopping && reads < maxReads && next < blocks.size() && bytesAhead < window) {
            const qsizetype i = next++;
            if (marks[size_t(i)] != Slot::Waiting)
                continue;
            marks[size_t(i)] = Slot::Queued;
            bytesAhead += blocks.at(i).length;
            ++reads;
            start.push_back(i);
        }
        return start;
    }

    void launch(const std::vector<qsizetype>& start) {
        for (const qsizetype i : start) {
            std::weak_ptr<State> weak = weak_from_this();
            BlockReadAhead::pool()->start([weak, i] {
                if (const std::shared_ptr<State> self = weak.lock())
                    self->readOne(i);
            });
        }
    }

    void readOne(qsizetype i) {
        {
            const std::lock_guard lock(mutex);
            if (stopping || marks[size_t(i)] != Slot::Queued) {
                --reads;
                return;
            }
            marks[size_t(i)] = Slot::Reading;
        }
        std::optional<QByteArray> got;
        try {
            got = BlockReadAhead::read(blocks.at(i));
        } catch (const std::bad_alloc&) {
            got.reset();
        }
        std::vector<qsizetype> start;
        {
            const std::lock_guard lock(mutex);
            data[size_t(i)] = std::move(got);
            marks[size_t(i)] = Slot::Ready;
            --reads;
            start = due();
        }
        changed.notify_all();
        launch(start);
    }

    const QList<Block> blocks;
    const int maxReads;
    qint64 window;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<QByteArray>> data;
    std::vector<Slot> marks;
    qsizetype next = 0;
    qint64 bytesAhead = 0;
    int reads = 0;
    bool stopping = false;
};

BlockReadAhead::BlockReadAhead(QList<Block> blocks, int readsAtOnce, qint64 windowBytes)
    : m_state(std::make_shared<State>(std::move(blocks), readsAtOnce, windowBytes)) {
    std::vector<qsizetype> start;
    {
        const std::lock_guard lock(m_state->mutex);
        start = m_state->due();
    }
    m_state->launch(start);
}

BlockReadAhead::~BlockReadAhead() {
    // Queued reads find the state gone or stopping and do nothing; a running one ends on its own and the
    // bytes it read go with the last reference.
    const std::lock_guard lock(m_state->mutex);
    m_state->stopping = true;
}

QThreadPool* BlockReadAhead::pool() {
    static QThreadPool* const shared = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(std::clamp(int(std::thread::hardware_concurrency()) * 2, 4, 32));
        p->setExpiryTimeout(5000);
        return p;
    }();
    return shared;
}

std::optional<QByteArray> BlockReadAhead::read(const Block& block) {
    return ToolSystem::readFileStart(block.path, block.length);
}

void BlockReadAhead::widen(qint64 bytes) {
    std::vector<qsizetype> start;
    {
        const std::lock_guard lock(m_state->mutex);
        if (bytes <= m_state->window)
            return;
        m_state->window = bytes;
        start = m_state->due();
    }
    m_state->launch(start);
}

qint64 BlockReadAhead::window() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->window;
}

std::optional<QByteArray> BlockReadAhead::take(qsizetype i) {
    State& s = *m_state;
    if (i < 0 || i >= s.blocks.size())
        return std::nullopt;
    std::unique_lock lock(s.mutex);
    using Slot = State::Slot;
    Slot& slot = s.marks[size_t(i)];
    std::optional<QByteArray> data;
    if (slot == Slot::Waiting || slot == Slot::Queued) {
        // Not begun: read it here rather than wait behind other sessions' reads in the pool's queue.
        if (slot == Slot::Queued)
            s.bytesAhead -= s.blocks.at(i).length;
        slot = Slot::Claimed;
        s.next = std::max(s.next, i + 1);
        lock.unlock();
        data = read(s.blocks.at(i));
        lock.lock();
    } else {
        s.changed.wait(lock, [&] { return slot == Slot::Ready; });
        data = std::move(s.data[size_t(i)]);
        s.data[size_t(i)].reset();
        s.bytesAhead -= s.blocks.at(i).length;
        slot = Slot::Claimed;
    }
    const std::vector<qsizetype> start = s.due();
    lock.unlock();
    s.launch(start);
    return data;
}
