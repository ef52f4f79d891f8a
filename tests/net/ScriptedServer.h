#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

/// A tiny update server inside the test: it records every byte a client sends and answers through a
/// script that sees the whole request text so far. Replies can be sent in pieces, one per event-loop
/// turn, so the client meets them split.
class ScriptedServer : public QObject {
public:
    using Script = std::function<void(ScriptedServer& server, const QByteArray& received)>;

    explicit ScriptedServer(Script script)
        : m_script(std::move(script)) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { sendNextPiece(); });
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                m_client = socket;
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); // pieces go out one by one
                received.clear();
                sessions.append(QByteArray());
                // What was still to go to the last connection is not sent to this one.
                m_pending.clear();
                m_closeWhenSent = false;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    const QByteArray bytes = socket->readAll();
                    if (socket == m_client)
                        sessions.last() += bytes;
                    received += bytes;
                    if (m_script && socket == m_client)
                        m_script(*this, received);
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    /// Sends at once, or in pieces of the given size with a pause between them.
    void send(const QByteArray& bytes, int piece = 0) {
        if (!m_client)
            return;
        if (piece <= 0) {
            m_client->write(bytes);
            m_client->flush();
            return;
        }
        for (qsizetype i = 0; i < bytes.size(); i += piece)
            m_pending.append(bytes.mid(i, piece));
        if (!m_timer.isActive())
            m_timer.start(1);
    }
    /// Closes the connection once everything queued has gone out.
    void closeWhenSent() {
        m_closeWhenSent = true;
        if (m_pending.isEmpty())
            closeNow();
    }
    void closeNow() {
        if (m_client) {
            m_client->flush();
            m_client->disconnectFromHost();
        }
    }

    QByteArray received;
    /// What the client sent on each connection, oldest first.
    QList<QByteArray> sessions;
    int connections = 0;

private:
    void sendNextPiece() {
        if (m_pending.isEmpty() || !m_client) {
            m_timer.stop();
            return;
        }
        m_client->write(m_pending.takeFirst());
        m_client->flush();
        if (m_pending.isEmpty()) {
            m_timer.stop();
            if (m_closeWhenSent)
                closeNow();
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    Script m_script;
    QList<QByteArray> m_pending;
    QTimer m_timer;
    bool m_closeWhenSent = false;
};
