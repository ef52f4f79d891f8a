#include "install/ParallelFileDigester.h"

#include <algorithm>

#include <QThread>

namespace {

// How often a thread without work looks again, giving way to other threads in between, before it sleeps.
constexpr int kSpins = 200;

} // namespace

ParallelFileDigester::ParallelFileDigester(int threads, qint32 keyCount)
    : m_keyCount(std::max<qint32>(keyCount, 0))
    , m_slots(std::make_unique<Slot[]>(size_t(m_keyCount)))
    , m_order(std::make_unique<qint32[]>(size_t(m_keyCount))) {
    const int count = std::max(1, threads);
    m_workers.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        m_workers.emplace_back([this] { work(); });
}

ParallelFileDigester::~ParallelFileDigester() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_workArrived.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

int ParallelFileDigester::defaultThreadCount(int most) {
    // The checking thread mostly waits for digests, so it does not need a core of its own.
    const int cores = QThread::idealThreadCount();
    return cores <= 1 ? 0 : std::min(cores, most);
}

void ParallelFileDigester::submit(qint32 key, const QString& path, qint64 expectedLength) {
    if (!inRange(key) || m_slots[size_t(key)].submitted)
        return;
    Slot& slot = m_slots[size_t(key)];
    slot.digest.path = path;
    slot.digest.expectedLength = expectedLength;
    slot.submitted = true;
    m_order[size_t(m_queued++)] = key;
    ++m_pendingCount;
    m_pendingBytes += expectedLength;
}

void ParallelFileDigester::startBatch() {
    if (m_released.load() == m_queued)
        return;
    m_released = m_queued;
    // A worker going to sleep counts itself first and then looks for work once more, so it sees either the
    // new count or is woken here.
    if (m_sleepers.load() > 0) {
        std::lock_guard lock(m_mutex);
        m_workArrived.notify_all();
    }
}

void ParallelFileDigester::work() {
    FileDigester digester;
    for (;;) {
        qsizetype position = m_next.load();
        if (m_stopping.load())
            return;
        if (position >= m_released.load()) {
            // The next batch mostly follows at once; only a worker that finds none for a while sleeps.
            for (int spin = 0; spin < kSpins && m_next.load() >= m_released.load() && !m_stopping.load(); ++spin)
                std::this_thread::yield();
            if (m_next.load() < m_released.load())
                continue;
            std::unique_lock lock(m_mutex);
            ++m_sleepers;
            m_workArrived.wait(lock, [this] { return m_stopping.load() || m_next.load() < m_released.load(); });
            --m_sleepers;
            continue;
        }
        if (!m_next.compare_exchange_weak(position, position + 1))
            continue;
        const qint32 key = m_order[size_t(position)];
        Slot& slot = m_slots[size_t(key)];
        // What the consumer forgot before it was started is never read.
        if (slot.wanted.load())
            slot.digest.result = digester.digest(slot.digest.path, slot.digest.expectedLength);
        slot.done = true;
        if (m_awaited.load() == key) {
            std::lock_guard lock(m_mutex);
            m_digestDone.notify_all();
        }
    }
}

std::optional<ParallelFileDigester::Digest> ParallelFileDigester::take(qint32 key) {
    if (!inRange(key) || !m_slots[size_t(key)].submitted || m_slots[size_t(key)].forgotten)
        return std::nullopt;
    Slot& slot = m_slots[size_t(key)];
    if (!slot.done.load()) {
        // Perhaps still held back in the queue: release it.
        startBatch();
        // A digest is mostly a few microseconds away: waiting for it awake costs less than being put to
        // sleep and woken for each file.
        for (int spin = 0; spin < kSpins && !slot.done.load(); ++spin)
            std::this_thread::yield();
    }
    if (!slot.done.load()) {
        std::unique_lock lock(m_mutex);
        m_awaited = key;
        m_digestDone.wait(lock, [&slot] { return slot.done.load(); });
        m_awaited = -1;
    }
    Digest digest = std::move(slot.digest);
    slot.digest = {};
    slot.forgotten = true;
    --m_pendingCount;
    m_pendingBytes -= digest.expectedLength;
    return digest;
}

void ParallelFileDigester::discard(qint32 key) {
    if (!inRange(key) || !m_slots[size_t(key)].submitted || m_slots[size_t(key)].forgotten)
        return;
    Slot& slot = m_slots[size_t(key)];
    slot.wanted = false;
    slot.forgotten = true;
    --m_pendingCount;
    m_pendingBytes -= slot.digest.expectedLength;
    // A digest already made is dropped now; one being made stays with its slot until the digester ends.
    if (slot.done.load())
        slot.digest = {};
}
