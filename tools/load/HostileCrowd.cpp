#include "HostileCrowd.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>

namespace {

constexpr int kGroupHostile = 20;

} // namespace

HostileCrowd::HostileCrowd(QString host, quint16 port, Counts counts, QByteArray request, int slowBytesPerSecond)
    : m_host(std::move(host))
    , m_port(port)
    , m_counts(counts)
    , m_request(std::move(request))
    , m_slowRate(std::max(1, slowBytesPerSecond)) {}

HostileCrowd::~HostileCrowd() {
    close();
}

bool HostileCrowd::isLoopbackV4(const QString& host) {
    in_addr address{};
    return ::inet_pton(AF_INET, host.toLatin1().constData(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

QByteArray HostileCrowd::sourceAddress(int group, int n) {
    return QByteArray::number(127) + '.' + QByteArray::number(group) + '.' + QByteArray::number((n / 250) % 250) + '.' +
           QByteArray::number(n % 250 + 1);
}

int HostileCrowd::open(int timeoutMs, QString* error) {
    const QDeadlineTimer deadline(timeoutMs);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_port);
    if (::inet_pton(AF_INET, m_host.toLatin1().constData(), &server.sin_addr) != 1) {
        *error = QStringLiteral("the hostile connections need an IPv4 address, not %1").arg(m_host);
        return 0;
    }
    const bool spread = isLoopbackV4(m_host);
    const auto fail = [&](const QString& text) {
        if (error->isEmpty())
            *error = text + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    };
    const int total = m_counts.total();
    for (int i = 0; i < total; ++i) {
        Connection c;
        c.kind = i < m_counts.nonReading                          ? Kind::NonReading
                 : i < m_counts.nonReading + m_counts.slowReading ? Kind::SlowReading
                                                                  : Kind::OneByte;
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.fd < 0) {
            fail(QStringLiteral("cannot make socket %1").arg(i + 1));
            break;
        }
        if (c.kind == Kind::NonReading || c.kind == Kind::SlowReading) {
            // A small receive buffer, so that the server meets a full socket soon, as over a slow line.
            const int size = 16 * 1024;
            ::setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
        if (spread) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, sourceAddress(kGroupHostile + int(c.kind), i).constData(), &source.sin_addr);
            if (::bind(c.fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
                fail(QStringLiteral("cannot bind socket %1 to %2")
                         .arg(i + 1)
                         .arg(QString::fromLatin1(sourceAddress(kGroupHostile, i))));
                ::close(c.fd);
                break;
            }
        }
        if (::connect(c.fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 && errno != EINPROGRESS) {
            fail(QStringLiteral("cannot connect socket %1").arg(i + 1));
            ::close(c.fd);
            break;
        }
        m_connections.push_back(c);
    }
    // Wait until each is connected, then send its bytes.
    std::vector<bool> done(m_connections.size(), false);
    size_t left = m_connections.size();
    while (left > 0 && !deadline.hasExpired()) {
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        for (size_t i = 0; i < m_connections.size(); ++i) {
            if (!done[i]) {
                fds.push_back({m_connections[i].fd, POLLOUT, 0});
                which.push_back(i);
            }
        }
        const int ready = ::poll(fds.data(), fds.size(), int(std::min<qint64>(deadline.remainingTime(), 1000)));
        if (ready <= 0)
            continue;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0)
                continue;
            Connection& c = m_connections[which[k]];
            int soError = 0;
            socklen_t length = sizeof soError;
            ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            if (soError != 0) {
                errno = soError;
                fail(QStringLiteral("a hostile connection could not connect"));
                c.closed = true;
            } else {
                const QByteArray bytes = c.kind == Kind::OneByte ? QByteArrayLiteral("D") : m_request;
                const ssize_t n = ::send(c.fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
                c.sent = n > 0 ? n : 0;
            }
            done[which[k]] = true;
            --left;
        }
    }
    int connected = 0;
    for (const Connection& c : m_connections)
        connected += c.closed ? 0 : 1;
    if (left > 0 && error->isEmpty())
        *error = QStringLiteral("%1 hostile connections did not connect in time").arg(left);
    m_thread = std::thread([this] { run(); });
    return connected;
}

void HostileCrowd::run() {
    QByteArray sink(64 * 1024, Qt::Uninitialized);
    // Slow readers read a few bytes every 100 ms; the others only watch for the server closing them.
    while (!m_stop.load()) {
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        for (size_t i = 0; i < m_connections.size(); ++i) {
            if (!m_connections[i].closed) {
                fds.push_back({m_connections[i].fd, short(POLLRDHUP), 0});
                which.push_back(i);
            }
        }
        ::poll(fds.data(), fds.size(), 100);
        for (size_t k = 0; k < fds.size(); ++k) {
            Connection& c = m_connections[which[k]];
            if (c.kind == Kind::SlowReading) {
                const ssize_t n = ::recv(c.fd, sink.data(), size_t(std::max(1, m_slowRate / 10)), MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    c.closed = true;
                    ++m_closed;
                    continue;
                }
            }
            if ((fds[k].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 && !c.closed) {
                c.closed = true;
                ++m_closed;
            }
        }
    }
}

void HostileCrowd::close() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (Connection& c : m_connections) {
        if (c.fd >= 0)
            ::close(c.fd);
        c.fd = -1;
    }
}
