#include "install/ParallelFileDigester.h"

#include <algorithm>

#include <QThread>

namespace {

// Each worker thread keeps one read buffer and digest context for its whole life.
FileDigester& threadDigester() {
    thread_local FileDigester digester;
    return digester;
}

} // namespace

ParallelFileDigester::ParallelFileDigester(int threads) {
    m_pool.setMaxThreadCount(std::max(1, threads));
}

ParallelFileDigester::~ParallelFileDigester() {
    m_stopping = true;
    m_pool.clear();
    m_pool.waitForDone();
}

int ParallelFileDigester::defaultThreadCount() {
    // Reading from the page cache scales to a few threads; more only contend for memory bandwidth.
    const int cores = QThread::idealThreadCount();
    return cores <= 1 ? 0 : std::min(cores - 1, 4);
}

void ParallelFileDigester::submit(qint32 key, const QString& path, qint64 expectedLength) {
    {
        std::lock_guard lock(m_mutex);
        Slot slot;
        slot.digest.path = path;
        slot.digest.expectedLength = expectedLength;
        m_slots.insert(key, std::move(slot));
        m_pendingBytes += expectedLength;
    }
    m_pool.start([this, key] { run(key); });
}

void ParallelFileDigester::run(qint32 key) {
    QString path;
    qint64 expected = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_slots.find(key);
        if (it == m_slots.end())
            return;
        if (!it->wanted || m_stopping) {
            m_pendingBytes -= it->digest.expectedLength;
            m_slots.erase(it);
            m_finished.notify_all();
            return;
        }
        path = it->digest.path;
        expected = it->digest.expectedLength;
    }
    const FileDigester::Result result = threadDigester().digest(path, expected);
    std::lock_guard lock(m_mutex);
    auto it = m_slots.find(key);
    if (it == m_slots.end())
        return;
    if (!it->wanted) {
        m_pendingBytes -= it->digest.expectedLength;
        m_slots.erase(it);
    } else {
        it->digest.result = result;
        it->done = true;
    }
    m_finished.notify_all();
}

std::optional<ParallelFileDigester::Digest> ParallelFileDigester::take(qint32 key) {
    std::unique_lock lock(m_mutex);
    auto it = m_slots.find(key);
    if (it == m_slots.end())
        return std::nullopt;
    m_finished.wait(lock, [&] {
        it = m_slots.find(key);
        return it == m_slots.end() || it->done;
    });
    if (it == m_slots.end())
        return std::nullopt;
    Digest digest = std::move(it->digest);
    m_pendingBytes -= digest.expectedLength;
    m_slots.erase(it);
    return digest;
}

void ParallelFileDigester::discard(qint32 key) {
    std::lock_guard lock(m_mutex);
    auto it = m_slots.find(key);
    if (it == m_slots.end())
        return;
    if (it->done) {
        m_pendingBytes -= it->digest.expectedLength;
        m_slots.erase(it);
    } else {
        it->wanted = false;
    }
}

int ParallelFileDigester::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_slots.size());
}

qint64 ParallelFileDigester::pendingBytes() const {
    std::lock_guard lock(m_mutex);
    return m_pendingBytes;
}
