/*
 * Wraps one QTcpSocket in calls that block until they finish or a time limit passes, so a test can
 * talk to a server step by step. The read methods wait through waitForData(), which tells whether
 * the socket has something to take. Bytes that waitClosed() drains while it watches for the end go
 * into m_pending, and later reads use those up before they touch the socket. The two request
 * methods send a line and collect the reply up to its end mark; parseFileList() turns a file list
 * into records.
 */
#include "WireClient.h"

#include <cstring>

#include <QList>
#include <QTcpSocket>

WireClient::WireClient()
    : m_socket(std::make_unique<QTcpSocket>()) {}

WireClient::~WireClient() = default;

bool WireClient::connectTo(const QString& host, quint16 port, int timeoutMs) {
    m_socket->connectToHost(host, port);
    return m_socket->waitForConnected(timeoutMs);
}

bool WireClient::connectFrom(const QString& source, const QString& host, quint16 port, int timeoutMs) {
    if (!m_socket->bind(QHostAddress(source), 0))
        return false;
    return connectTo(host, port, timeoutMs);
}

bool WireClient::send(const QByteArray& bytes) {
    if (m_socket->write(bytes) != bytes.size())
        return false;
    // write() only queues the bytes. Without an event loop they go out while this loop waits, so
    // it runs until the queue is empty.
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(5000))
            return false;
    }
    return true;
}

bool WireClient::isOpen() const {
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool WireClient::waitForData(QDeadlineTimer deadline) {
    // Received bytes count before the state is looked at, so what arrived ahead of a close can
    // still be read.
    if (m_socket->bytesAvailable() > 0)
        return true;
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    const qint64 left = deadline.remainingTime();
    if (left == 0)
        return false;
    // A negative `left` means a deadline that never expires. One wait is capped at 30 seconds:
    // 45000 left waits 30000, 1200 left waits 1200.
    if (!m_socket->waitForReadyRead(left < 0 ? 30000 : static_cast<int>(std::min<qint64>(left, 30000))))
        return m_socket->bytesAvailable() > 0;
    return true;
}

QByteArray WireClient::readUntil(const std::function<bool(const QByteArray&)>& done, QDeadlineTimer deadline) {
    QByteArray got = std::exchange(m_pending, {});
    // `done` is asked before the first wait, so pending bytes alone can satisfy it. Whole chunks
    // are appended, so the result may run past the match.
    while (!done(got) && !deadline.hasExpired()) {
        if (!waitForData(deadline))
            break;
        const QByteArray more = m_socket->readAll();
        if (!more.isEmpty()) {
            ++m_arrivals;
            got += more;
        }
    }
    return got;
}

QByteArray WireClient::readExactly(qint64 count, QDeadlineTimer deadline) {
    QByteArray got;
    readExactlyInto(&got, count, deadline);
    return got;
}

bool WireClient::readExactlyInto(QByteArray* buffer, qint64 count, QDeadlineTimer deadline) {
    // Straight into the caller's buffer, whose room is kept from call to call: the load test moves
    // gigabytes through here.
    qsizetype filled = std::min<qsizetype>(m_pending.size(), count);
    buffer->resize(count);
    std::memcpy(buffer->data(), m_pending.constData(), static_cast<size_t>(filled));
    // With 10 bytes pending and a `count` of 4, 4 are copied, 6 stay pending and the socket is not
    // touched.
    m_pending.remove(0, filled);
    while (filled < count && !deadline.hasExpired()) {
        if (!waitForData(deadline))
            break;
        const qint64 n = m_socket->read(buffer->data() + filled, count - filled);
        if (n < 0)
            break;
        if (n > 0) {
            ++m_arrivals;
            filled += n;
        }
    }
    buffer->resize(filled);
    return filled == count;
}

QByteArray WireClient::readToClose(int timeoutMs) {
    return readUntil([](const QByteArray&) { return false; }, QDeadlineTimer(timeoutMs));
}

QByteArray WireClient::readFor(int ms) {
    return readToClose(ms);
}

bool WireClient::waitClosed(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (m_socket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (m_socket->bytesAvailable() > 0)
            m_pending += m_socket->readAll();
        m_socket->waitForReadyRead(
            static_cast<int>(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 200))));
    }
    m_pending += m_socket->readAll();
    return m_socket->state() != QAbstractSocket::ConnectedState;
}

void WireClient::close() {
    m_socket->abort();
}

void WireClient::closeGracefully() {
    m_socket->disconnectFromHost();
    // The socket may already be unconnected when nothing was left to send, and Qt does not allow
    // waiting for a disconnect in that state.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(5000);
}

QByteArray WireClient::distributionList(int timeoutMs) {
    send("D\n");
    return readUntil(
        [](const QByteArray& text) {
            // For "a\nD\n7\n" `d` is 1 and the search from 4 finds the LF at 5, so the reply is
            // whole; "a\nD\n7" still waits for more.
            const qsizetype d = text.indexOf("\nD\n");
            return d >= 0 && text.indexOf('\n', d + 3) >= 0;
        },
        timeoutMs);
}

QByteArray WireClient::fileList(int number, int timeoutMs) {
    send("P " + QByteArray::number(number) + '\n');
    return readUntil([](const QByteArray& text) { return text.endsWith("\nD\n"); }, timeoutMs);
}

QList<WireRecord> parseFileList(const QByteArray& text) {
    QList<WireRecord> records;
    const QList<QByteArray> lines = text.split('\n');
    // A record needs three lines. "a\n10 5\nx\nD\n" splits into five parts: the first three make a
    // record, and at `i` = 3 too few are left to go on.
    for (qsizetype i = 0; i + 2 < lines.size(); i += 3) {
        if (lines[i] == "D")
            break;
        WireRecord record;
        record.name = QString::fromUtf8(lines[i]);
        const QList<QByteArray> sizes = lines[i + 1].split(' ');
        if (sizes.size() == 2) {
            record.size = sizes[0].toLongLong();
            record.compressedSize = sizes[1].toLongLong();
        }
        record.md5 = QString::fromLatin1(lines[i + 2]);
        records.append(record);
    }
    return records;
}
