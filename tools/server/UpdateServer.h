#pragma once

#include <atomic>

#include <QList>
#include <QTcpServer>
#include <QTimer>

#include "ServerContext.h"

class QSocketNotifier;
class QThread;
class ServerWorker;

/// Accepts connections and deals them out to a few worker threads, each running its sessions
/// event-driven, so neither a slow client nor a busy one holds up the others.
class UpdateServer : public QTcpServer {
    Q_OBJECT
public:
    UpdateServer(const ServerContext& context, int threads);
    ~UpdateServer() override;

    /// Listens and starts accepting; false (with errorString()) when the address cannot be had.
    bool open(const QHostAddress& host, quint16 port);
    /// Stops accepting, ends every session and stops the workers.
    void shutdown();

private:
    void acceptPending();
    void takeConnection(qintptr descriptor);

    ServerContext m_context;
    QList<QThread*> m_threads;
    QList<ServerWorker*> m_workers;
    QSocketNotifier* m_acceptNotifier = nullptr;
    QTimer m_acceptRetry;
    QTimer m_trimTimer;
    qsizetype m_next = 0;
    quint64 m_ids = 0;
    bool m_stopped = false;
};
