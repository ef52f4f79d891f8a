/*
 * A mutex-guarded map ordered by connection id; takeOldest finds and erases the lowest id under
 * one lock, so two threads cannot get the same entry, and removing an absent id does nothing.
 */
#include "QuietConnections.h"

void QuietConnections::add(quint64 id, ServerWorker* worker) {
    const std::lock_guard lock(m_mutex);
    m_quiet.emplace(id, worker);
}

void QuietConnections::remove(quint64 id) {
    const std::lock_guard lock(m_mutex);
    m_quiet.erase(id);
}

std::optional<std::pair<quint64, ServerWorker*>> QuietConnections::takeOldest() {
    const std::lock_guard lock(m_mutex);
    if (m_quiet.empty())
        return std::nullopt;
    const auto oldest = m_quiet.begin();
    std::pair<quint64, ServerWorker*> taken = *oldest;
    m_quiet.erase(oldest);
    return taken;
}

qsizetype QuietConnections::size() const {
    const std::lock_guard lock(m_mutex);
    return qsizetype(m_quiet.size());
}
