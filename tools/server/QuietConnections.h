#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include <QtGlobal>

class ServerWorker;

/// The connections that have not sent a whole request yet, oldest first, across the worker threads. When
/// every session is taken, the oldest of them makes room for a new connection: a real client asks at
/// once, so a connection that has been silent longest is the least likely to be one.
class QuietConnections {
public:
    void add(quint64 id, ServerWorker* worker);
    void remove(quint64 id);
    /// Takes the oldest one out of the book; nothing when every connection has asked for something.
    std::optional<std::pair<quint64, ServerWorker*>> takeOldest();
    qsizetype size() const;

private:
    mutable std::mutex m_mutex;
    std::map<quint64, ServerWorker*> m_quiet; // ids grow with every connection: the first is the oldest
};
