/*
 * Counts arrivals and holds waiters until the gate opens, with one mutex and one condition
 * variable for both. Neither the count nor the open flag is ever reset, so a wait that starts
 * after its condition came true returns at once.
 */
#include "SessionGate.h"

#include <chrono>

namespace {

std::chrono::steady_clock::time_point toTimePoint(QDeadlineTimer deadline) {
    // remainingTime() is -1 for a deadline that never expires, which would be a moment already
    // past; 24 hours stand in for it.
    const qint64 left = deadline.isForever() ? qint64(24) * 3600 * 1000 : deadline.remainingTime();
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(left);
}

} // namespace

void SessionGate::arrive() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_arrivals;
    m_changed.notify_all();
}

bool SessionGate::waitForArrivals(int count, QDeadlineTimer deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_until(lock, toTimePoint(deadline), [this, count] { return m_arrivals >= count; });
}

int SessionGate::arrivals() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrivals;
}

void SessionGate::open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

bool SessionGate::waitOpen(QDeadlineTimer deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_until(lock, toTimePoint(deadline), [this] { return m_open; });
}
