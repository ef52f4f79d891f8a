#pragma once

#include <mutex>

#include <QHash>
#include <QHostAddress>

/// Counts the sessions of each client address across the worker threads, so that one address (one host,
/// or one NAT of players) cannot take every session of the server.
class ClientAddressLimit {
public:
    explicit ClientAddressLimit(int perAddress)
        : m_perAddress(perAddress) {}

    /// Counts one more session of this address; false (nothing counted) when it already has the most.
    bool acquire(const QHostAddress& address);
    void release(const QHostAddress& address);
    int count(const QHostAddress& address) const;

    /// The key an address is counted under: IPv4 addresses given as IPv6 (::ffff:a.b.c.d) count as IPv4.
    static QHostAddress normalized(const QHostAddress& address);

private:
    const int m_perAddress;
    mutable std::mutex m_mutex;
    QHash<QHostAddress, int> m_sessions;
};
