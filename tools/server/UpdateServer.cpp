#include "UpdateServer.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>

#include "common/ToolSystem.h"

#include "BlockReadAhead.h"
#include "QuietConnections.h"
#include "ServerLog.h"
#include "ServerOptions.h"
#include "ServerSession.h"
#include "ServerWorker.h"

namespace {

constexpr int kAcceptRetryMs = 100;
constexpr int kAcceptBatch = 256; // connections taken per wake-up, so that a flood leaves room for signals
constexpr int kTrimMs = 1000;     // how often memory that ended sessions freed is given back

} // namespace

UpdateServer::UpdateServer(const ServerContext& context, int threads)
    : m_context(context) {
    m_acceptRetry.setSingleShot(true);
    m_acceptRetry.setInterval(kAcceptRetryMs);
    connect(&m_acceptRetry, &QTimer::timeout, this, [this] {
        if (!m_stopped && m_acceptNotifier)
            m_acceptNotifier->setEnabled(true);
    });
    // The allocator keeps what sessions freed for the next ones; after a crowd has gone that can be
    // hundreds of megabytes, so what is free goes back to the system once sessions have ended.
    m_trimTimer.setInterval(kTrimMs);
    connect(&m_trimTimer, &QTimer::timeout, this, [this] {
        if (m_context.endedSinceTrim->exchange(0) == 0)
            return;
        ToolSystem::returnFreeMemory();
    });
    m_trimTimer.start();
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

bool UpdateServer::open(const QHostAddress& host, quint16 port) {
    if (!listen(host, port))
        return false;
    // Qt's own accept loop keeps the first error it ever met: after one "try again" every later failure
    // reads as temporary and it spins, after one "out of descriptors" every later "try again" reads as
    // fatal and it stops for good. The server takes the connections itself instead.
    pauseAccepting();
    m_acceptNotifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &UpdateServer::acceptPending);
    return true;
}

void UpdateServer::acceptPending() {
    for (int i = 0; i < kAcceptBatch && !m_stopped; ++i) {
        qintptr descriptor = -1;
        QString error;
        const ToolSystem::Accepted accepted = ToolSystem::acceptConnection(socketDescriptor(), &descriptor, &error);
        if (accepted == ToolSystem::Accepted::Connection) {
            takeConnection(descriptor);
            continue;
        }
        if (accepted == ToolSystem::Accepted::NoneWaiting)
            return;
        if (accepted == ToolSystem::Accepted::Lost)
            continue; // this connection is gone; the next may be fine
        // Out of descriptors or memory: wait a moment for sessions to end, then accept again. The waiting
        // connections stay in the kernel's queue meanwhile.
        ServerLog::line(
            QStringLiteral("cannot accept connections (%1 sessions running): %2; trying again in %3 ms")
                .arg(QString::number(m_context.sessionCount->load()), error, QString::number(kAcceptRetryMs)));
        m_acceptNotifier->setEnabled(false);
        m_acceptRetry.start();
        return;
    }
}

void UpdateServer::takeConnection(qintptr descriptor) {
    if (m_stopped) {
        ToolSystem::closeSocket(descriptor);
        return;
    }
    QString refusal;
    const int running = m_context.sessionCount->load();
    if (running >= m_context.options->maxSessions) {
        // Full: the connection that has been silent longest makes room. Only when every connection has
        // asked for something is the new one refused, with the busy line (it holds its socket a moment,
        // so that the client reads the line; refusals beyond twice the limit are cut off at once).
        if (const auto oldest = m_context.quiet->takeOldest()) {
            ServerWorker* owner = oldest->second;
            const quint64 quietId = oldest->first;
            QMetaObject::invokeMethod(
                owner, [owner, quietId] { owner->evict(quietId); }, Qt::QueuedConnection);
        } else if (running >= 2 * m_context.options->maxSessions) {
            QTcpSocket refused;
            refused.setSocketDescriptor(descriptor);
            ServerLog::line(QStringLiteral("refused %1:%2: %3 sessions are running")
                                .arg(refused.peerAddress().toString(), QString::number(refused.peerPort()),
                                     QString::number(running)));
            refused.write(ServerSession::busyLine());
            refused.flush();
            refused.abort();
            return;
        } else {
            refusal = QStringLiteral("%1 sessions are running").arg(running);
        }
    }
    ++*m_context.sessionCount;
    ServerWorker* worker = m_workers[m_next++ % m_workers.size()];
    const quint64 id = ++m_ids;
    // In the book from now on, so that a flood of connections that the workers have not taken up yet can
    // make room too.
    if (refusal.isEmpty())
        m_context.quiet->add(id, worker);
    QMetaObject::invokeMethod(
        worker, [worker, descriptor, id, refusal] { worker->adopt(descriptor, id, refusal); }, Qt::QueuedConnection);
}

void UpdateServer::shutdown() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_acceptRetry.stop();
    m_trimTimer.stop();
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    close();
    for (ServerWorker* worker : std::as_const(m_workers)) {
        QMetaObject::invokeMethod(
            worker, [worker] { worker->stopAll(QStringLiteral("server stopping")); }, Qt::BlockingQueuedConnection);
    }
    QThreadPool::globalInstance()->waitForDone();
    BlockReadAhead::pool()->waitForDone();
    for (QThread* thread : std::as_const(m_threads)) {
        thread->quit();
        thread->wait();
    }
    qDeleteAll(m_workers);
    qDeleteAll(m_threads);
    m_workers.clear();
    m_threads.clear();
}
