#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

class QTcpSocket;

/// A plain blocking client of the update protocol for the server's tests. It works on any thread
/// without an event loop; every wait is bounded.
class WireClient {
public:
    WireClient();
    ~WireClient();

    bool connectTo(const QString& host, quint16 port, int timeoutMs = 5000);
    /// The same from a source address of this machine (127.0.0.2 ...), as another client host.
    bool connectFrom(const QString& source, const QString& host, quint16 port, int timeoutMs = 5000);
    bool send(const QByteArray& bytes);
    /// Reads until `done` holds for what was read, the server closes or the deadline passes; returns all read.
    QByteArray readUntil(const std::function<bool(const QByteArray&)>& done, QDeadlineTimer deadline);
    QByteArray readUntil(const std::function<bool(const QByteArray&)>& done, int timeoutMs = 5000) {
        return readUntil(done, QDeadlineTimer(timeoutMs));
    }
    /// Exactly `count` bytes unless the server closes or the deadline passes first.
    QByteArray readExactly(qint64 count, QDeadlineTimer deadline);
    QByteArray readExactly(qint64 count, int timeoutMs = 5000) { return readExactly(count, QDeadlineTimer(timeoutMs)); }
    /// The same into `buffer`, whose allocation is reused; true when all `count` bytes came.
    bool readExactlyInto(QByteArray* buffer, qint64 count, QDeadlineTimer deadline);
    /// Everything until the server closes (or the deadline passes).
    QByteArray readToClose(int timeoutMs = 5000);
    /// Whatever arrives within `ms`.
    QByteArray readFor(int ms);
    /// True when the server has closed the connection (waits up to `timeoutMs` for it).
    bool waitClosed(int timeoutMs = 5000);
    bool isOpen() const;
    /// The number of separate arrivals seen by the reads so far.
    int arrivals() const { return m_arrivals; }
    /// Drops the connection at once (unread data makes it a reset).
    void close();
    /// Closes the way the program does after an upload: everything sent goes out, then the end.
    void closeGracefully();

    /// "D" LF, read to the "D" line and the version line after it.
    QByteArray distributionList(int timeoutMs = 5000);
    /// "P n" LF, read to the final LF "D" LF.
    QByteArray fileList(int number, int timeoutMs = 5000);

private:
    bool waitForData(QDeadlineTimer deadline);

    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_pending;
    int m_arrivals = 0;
};

/// One record of a file list.
struct WireRecord {
    QString name;
    qint64 size = -1;
    qint64 compressedSize = -1;
    QString md5;
};

/// Splits a file list ("name" LF "size csize" LF "md5" LF ... "D" LF) into records; stops at a "D" line.
QList<WireRecord> parseFileList(const QByteArray& text);
