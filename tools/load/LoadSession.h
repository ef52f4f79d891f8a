#pragma once

#include <memory>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include "ReleaseBook.h"

class QTcpSocket;

/// One client session of the update protocol, blocking, on the thread that made it: the distribution
/// list, the file list of one distribution and the blocks of all its files, every byte checked against
/// the release of the store whose version the server named in its distribution list.
class LoadSession {
public:
    LoadSession(qint32 distribution, ReleaseBook* releases, QDeadlineTimer deadline);
    ~LoadSession();
    LoadSession(const LoadSession&) = delete;
    LoadSession& operator=(const LoadSession&) = delete;

    /// From `source` (an address of this machine) when it is not empty.
    bool connectTo(const QString& host, quint16 port, const QString& source = {});
    /// "D" and "P n": both replies must be the release's, byte for byte.
    bool fetchLists();
    /// Every file of the distribution: each block must inflate to its size and MD5 in the release, and
    /// nothing may follow the last one.
    bool fetchBlocks();
    void close();

    qint64 version() const { return m_release ? m_release->version : -1; }
    qint64 bytesReceived() const { return m_received; }
    QString error() const { return m_error; }

private:
    bool fail(const QString& error);
    bool waitForData();
    /// The reply to "D", up to its version line.
    bool readDistributionList(QByteArray* out);
    bool readExactly(qint64 count, QByteArray* out);
    QString shortfall(qint64 got, qint64 wanted) const;

    qint32 m_distribution;
    ReleaseBook* m_releases;
    QDeadlineTimer m_deadline;
    std::unique_ptr<QTcpSocket> m_socket;
    std::shared_ptr<const Release> m_release;
    QByteArray m_pending;
    qint64 m_received = 0;
    QString m_error;
};
