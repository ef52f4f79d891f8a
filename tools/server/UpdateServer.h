#pragma once

#include <atomic>

#include <QList>
#include <QTcpServer>

#include "ServerContext.h"

class QThread;
class ServerWorker;

/// Accepts connections and deals them out to a few worker threads, each running its sessions
/// event-driven, so neither a slow client nor a busy one holds up the others.
class UpdateServer : public QTcpServer {
    Q_OBJECT
public:
    UpdateServer(const ServerContext& context, int threads);
    ~UpdateServer() override;

    /// Stops accepting, ends every session and stops the workers.
    void shutdown();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    ServerContext m_context;
    QList<QThread*> m_threads;
    QList<ServerWorker*> m_workers;
    qsizetype m_next = 0;
    quint64 m_ids = 0;
    bool m_stopped = false;
};
