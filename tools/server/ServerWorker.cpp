/*
 * Keeps sessions in a hash by id until their finished signal removes them and adjusts the shared
 * counters.
 */
#include "ServerWorker.h"

#include "ServerSession.h"

ServerWorker::ServerWorker(const ServerContext& context)
    : m_context(context) {}

void ServerWorker::adopt(qintptr descriptor, quint64 id, const QString& refusal) {
    auto* session = new ServerSession(id, descriptor, m_context, this, refusal);
    m_sessions.insert(id, session);
    connect(session, &ServerSession::finished, this, &ServerWorker::sessionFinished);
    session->begin();
}

void ServerWorker::evict(quint64 id) {
    if (ServerSession* session = m_sessions.value(id))
        session->evict();
}

void ServerWorker::loginChecked(quint64 id, bool ok) {
    if (ServerSession* session = m_sessions.value(id))
        session->loginChecked(ok);
}

void ServerWorker::stopAll(const QString& reason) {
    // Loops over a copy, since a session that finishes inside stop() would change m_sessions
    // mid-loop.
    const QList<ServerSession*> sessions = m_sessions.values();
    for (ServerSession* session : sessions)
        session->stop(reason);
}

void ServerWorker::sessionFinished(quint64 id) {
    // take() lets a repeated signal for one id change the counters only once.
    if (ServerSession* session = m_sessions.take(id)) {
        --*m_context.sessionCount;
        ++*m_context.endedSinceTrim;
        // Deferred because the session may still be running the code that emitted finished().
        session->deleteLater();
    }
}
