#include "UpdateServer.h"

#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>

#include "ServerLog.h"
#include "ServerOptions.h"
#include "ServerWorker.h"

UpdateServer::UpdateServer(const ServerContext& context, int threads)
    : m_context(context) {
    for (int i = 0; i < threads; ++i) {
        auto* thread = new QThread();
        thread->setObjectName(QStringLiteral("worker %1").arg(i));
        auto* worker = new ServerWorker(m_context);
        worker->moveToThread(thread);
        thread->start();
        m_threads.append(thread);
        m_workers.append(worker);
    }
}

UpdateServer::~UpdateServer() {
    shutdown();
}

void UpdateServer::incomingConnection(qintptr descriptor) {
    if (m_stopped || m_context.sessionCount->load() >= m_context.options->maxSessions) {
        QTcpSocket refused;
        refused.setSocketDescriptor(descriptor);
        ServerLog::line(QStringLiteral("refused %1:%2: %3 sessions are running")
                            .arg(refused.peerAddress().toString(), QString::number(refused.peerPort()),
                                 QString::number(m_context.sessionCount->load())));
        refused.abort();
        return;
    }
    ++*m_context.sessionCount;
    ServerWorker* worker = m_workers[m_next++ % m_workers.size()];
    const quint64 id = ++m_ids;
    QMetaObject::invokeMethod(
        worker, [worker, descriptor, id] { worker->adopt(descriptor, id); }, Qt::QueuedConnection);
}

void UpdateServer::shutdown() {
    if (m_stopped)
        return;
    m_stopped = true;
    close();
    for (ServerWorker* worker : std::as_const(m_workers)) {
        QMetaObject::invokeMethod(
            worker, [worker] { worker->stopAll(QStringLiteral("server stopping")); }, Qt::BlockingQueuedConnection);
    }
    QThreadPool::globalInstance()->waitForDone();
    for (QThread* thread : std::as_const(m_threads)) {
        thread->quit();
        thread->wait();
    }
    qDeleteAll(m_workers);
    qDeleteAll(m_threads);
    m_workers.clear();
    m_threads.clear();
}
