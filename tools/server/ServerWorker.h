#pragma once

#include <QHash>
#include <QObject>

#include "ServerContext.h"

class ServerSession;

/// Runs the sessions handed to it on its own thread's event loop.
class ServerWorker : public QObject {
    Q_OBJECT
public:
    explicit ServerWorker(const ServerContext& context);

    /// Runs a new connection as a session; a refused one only gets the busy line.
    void adopt(qintptr descriptor, quint64 id, const QString& refusal = {});
    /// Closes a connection that has not asked for anything yet, to make room for a new one.
    void evict(quint64 id);
    void loginChecked(quint64 id, bool ok);
    void stopAll(const QString& reason);

private:
    void sessionFinished(quint64 id);

    ServerContext m_context;
    QHash<quint64, ServerSession*> m_sessions;
};
