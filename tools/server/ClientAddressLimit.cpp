/*
 * Keeps one session count per normalized address behind a mutex: acquire adds one unless the limit
 * is reached, release takes one off and erases the entry at zero.
 */
#include "ClientAddressLimit.h"

QHostAddress ClientAddressLimit::normalized(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

bool ClientAddressLimit::acquire(const QHostAddress& address) {
    const QHostAddress key = normalized(address);
    const std::lock_guard lock(m_mutex);
    int& sessions = m_sessions[key];
    if (sessions >= m_perAddress) {
        // With a limit of zero or less, the lookup above has just inserted an empty entry; it goes
        // again, so a refused address leaves nothing.
        if (sessions == 0)
            m_sessions.remove(key);
        return false;
    }
    ++sessions;
    return true;
}

void ClientAddressLimit::release(const QHostAddress& address) {
    const QHostAddress key = normalized(address);
    const std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(key);
    if (it == m_sessions.end())
        return;
    if (--it.value() <= 0)
        m_sessions.erase(it);
}

int ClientAddressLimit::count(const QHostAddress& address) const {
    const std::lock_guard lock(m_mutex);
    return m_sessions.value(normalized(address));
}
