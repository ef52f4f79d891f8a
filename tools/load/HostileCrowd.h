#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QString>

/// Connections that misbehave on purpose, to show what the server's limits do: ones that ask for every
/// block and read nothing, ones that read a few bytes a second, and ones that send one byte of a request
/// and wait. All run on one thread with plain sockets, so that thousands cost little. On a loopback server
/// each connection comes from its own source address in 127.0.0.0/8, so the server's limit per address
/// does not hide the others.
class HostileCrowd {
public:
    struct Counts {
        int nonReading = 0;
        int slowReading = 0;
        int oneByte = 0;
        int total() const { return nonReading + slowReading + oneByte; }
    };

    /// `request` is what a non-reading or slow connection sends (a whole update session's requests).
    HostileCrowd(QString host, quint16 port, Counts counts, QByteArray request, int slowBytesPerSecond = 64);
    ~HostileCrowd();
    HostileCrowd(const HostileCrowd&) = delete;
    HostileCrowd& operator=(const HostileCrowd&) = delete;

    /// Connects them all and sends their bytes (within `timeoutMs`), then keeps them going on a thread of
    /// their own. Answers how many connected; the reason of the first failure goes to `error`.
    int open(int timeoutMs, QString* error);
    /// Closes them all.
    void close();
    /// How many the server has closed so far.
    int closedByServer() const { return m_closed.load(); }
    int opened() const { return int(m_connections.size()); }

    /// The source address of the n-th connection of a group on a loopback server: 127.G.X.Y.
    static QByteArray sourceAddress(int group, int n);
    static bool isLoopbackV4(const QString& host);

private:
    enum class Kind { NonReading, SlowReading, OneByte };
    struct Connection {
        int fd = -1;
        Kind kind = Kind::OneByte;
        qsizetype sent = 0;
        bool closed = false;
    };

    void run();

    QString m_host;
    quint16 m_port;
    Counts m_counts;
    QByteArray m_request;
    int m_slowRate;
    std::vector<Connection> m_connections;
    std::atomic<int> m_closed{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
