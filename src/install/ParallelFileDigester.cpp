#include "install/ParallelFileDigester.h"

#include <algorithm>

#include <QThread>

ParallelFileDigester::ParallelFileDigester(int threads) {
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

int ParallelFileDigester::defaultThreadCount() {
    // Reading from the page cache scales to a few threads; more only contend for memory bandwidth. The
    // checking thread mostly waits for digests, so it does not need a core of its own.
    const int cores = QThread::idealThreadCount();
    return cores <= 1 ? 0 : std::min(cores, 4);
}

void ParallelFileDigester::submit(qint32 key, const QString& path, qint64 expectedLength) {
    std::lock_guard lock(m_mutex);
    Slot slot;
    slot.digest.path = path;
    slot.digest.expectedLength = expectedLength;
    m_slots.insert(key, std::move(slot));
    m_queue.push_back(key);
    m_pendingBytes += expectedLength;
}

void ParallelFileDigester::startBatch() {
    {
        std::lock_guard lock(m_mutex);
        if (m_released == qsizetype(m_queue.size()))
            return;
        m_released = qsizetype(m_queue.size());
    }
    m_workArrived.notify_all();
}

void ParallelFileDigester::forget(QHash<qint32, Slot>::iterator it) {
    m_pendingBytes -= it->digest.expectedLength;
    m_slots.erase(it);
}

void ParallelFileDigester::work() {
    FileDigester digester;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_workArrived.wait(lock, [this] { return m_stopping || m_released > 0; });
        if (m_stopping)
            return;
        const qint32 key = m_queue.front();
        m_queue.pop_front();
        --m_released;
        auto it = m_slots.find(key);
        if (it == m_slots.end())
            continue;
        if (!it->wanted) {
            forget(it);
            continue;
        }
        it->state = State::Reading;
        const QString path = it->digest.path;
        const qint64 expected = it->digest.expectedLength;
        lock.unlock();
        const FileDigester::Result result = digester.digest(path, expected);
        lock.lock();
        it = m_slots.find(key);
        if (it == m_slots.end())
            continue;
        if (!it->wanted) {
            forget(it);
            continue;
        }
        it->digest.result = result;
        it->state = State::Done;
        if (m_awaited == key)
            m_digestDone.notify_all();
    }
}

std::optional<ParallelFileDigester::Digest> ParallelFileDigester::take(qint32 key) {
    std::unique_lock lock(m_mutex);
    auto it = m_slots.find(key);
    if (it == m_slots.end())
        return std::nullopt;
    if (it->state == State::Queued) {
        // Not started yet: release it, in case it is still held back in the queue.
        if (m_released < qsizetype(m_queue.size())) {
            m_released = qsizetype(m_queue.size());
            m_workArrived.notify_all();
        }
    }
    m_awaited = key;
    m_digestDone.wait(lock, [&] {
        it = m_slots.find(key);
        return it == m_slots.end() || it->state == State::Done;
    });
    m_awaited = -1;
    if (it == m_slots.end())
        return std::nullopt;
    Digest digest = std::move(it->digest);
    forget(it);
    return digest;
}

void ParallelFileDigester::discard(qint32 key) {
    std::lock_guard lock(m_mutex);
    auto it = m_slots.find(key);
    if (it == m_slots.end())
        return;
    if (it->state == State::Done)
        forget(it);
    else
        it->wanted = false;
}

int ParallelFileDigester::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_slots.size());
}

qint64 ParallelFileDigester::pendingBytes() const {
    std::lock_guard lock(m_mutex);
    return m_pendingBytes;
}
