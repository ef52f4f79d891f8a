#pragma once

#include <deque>
#include <memory>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "ServerContext.h"
#include "StoreSnapshot.h"

class BlockReadAhead;
class QFile;
class QTcpSocket;
class UploadReceiver;
class ServerWorker;

/// One client connection. Requests are read line by line with bounds on line length, queued files and
/// idle time; replies are queued and streamed with back-pressure (less than two pieces of 64 KB waiting
/// in the socket), large block files being read piece by piece and small ones a bounded window ahead
/// (BlockReadAhead), so a slow reader costs only its own buffers. Ends with one log line.
class ServerSession : public QObject {
    Q_OBJECT
public:
    ServerSession(quint64 id, qintptr descriptor, const ServerContext& context, ServerWorker* worker,
                  const QString& refusal = {});
    ~ServerSession() override;

    /// The line a refused client gets instead of a reply. It starts with a word no reply starts with (a
    /// distribution list starts with a number or "D"), and has no "D" line, so an older client never takes
    /// it for a list: it waits and then sees the connection close.
    static QByteArray busyLine() { return QByteArrayLiteral("busy: the server is busy, try again in a minute\n"); }

    /// Starts the session once its owner listens to finished().
    void begin();
    /// Closes a connection that has not asked for anything yet (the server needs its room).
    void evict();

    quint64 id() const { return m_id; }
    /// Ends the session now (the server is stopping).
    void stop(const QString& reason);
    /// The answer of a password check that ran off this thread.
    void loginChecked(bool ok);

signals:
    void finished(quint64 id);

private:
    enum class InputState { Command, FileName, User, Password, CheckingLogin, UploadLength, UploadData };

    /// A part of a reply: bytes held in memory (repeated up to `length` bytes), or a block file.
    struct Piece {
        QByteArray data;
        QString path;
        qint64 length = 0;
        qint64 done = 0;
        bool corrupt = false;
        std::shared_ptr<QFile> file;
        /// A block file that is read ahead: its number there.
        std::shared_ptr<BlockReadAhead> ahead;
        qsizetype aheadIndex = -1;
    };
    struct Reply {
        char kind = 0; // 'D', 'P', 'C', 'L', 'R'
        std::deque<Piece> pieces;
        qint64 sent = 0;
    };

    void onReadyRead();
    void onBytesWritten(qint64 bytes);
    void onRequestTimeout();
    void onRateCheck();
    void onStall();
    void onDisconnected();
    void onIdle();
    void onError();

    /// Counts the client's address against its limit, or refuses the client when the address is at it.
    void admitClient(const QHostAddress& address, quint16 port);
    /// Sends the busy line instead of any reply, then closes once the client has seen it.
    void refuse(const QString& reason);
    /// Reads the load balancer's PROXY header: false while it is incomplete or when it is bad.
    bool takeProxyHeader();
    /// Keeps the request time-out running while a request is being received (or none came yet).
    void watchRequest();
    /// Reads the small blocks of a reply ahead (again, after a stall dropped them).
    void startReadAhead(Reply& reply);
    void dropReadAhead();
    void abortWith(const QString& reason);

    void processInput();
    bool inputPaused() const;
    bool fillInput();
    void handleLine(const QByteArray& line);
    /// Refuses what was asked in a line the client reads in place of the reply, then drops the rest of the
    /// input and ends the sending; the client closes.
    void refuseRequests(const QString& reason);
    void discardInput();
    void handleCommand(const QByteArray& line);
    void handleUploadBytes();
    void startLogin(const QByteArray& password);
    void finishUpload();

    void queueText(char kind, const QByteArray& text, qint64 length = -1);
    void queueFiles();
    void pump();
    bool takeFromPiece(Piece& piece, qint64 budget, QByteArray* out);
    bool closeAfterApplies(const Reply& reply) const;

    void noteRequest(const QString& request);
    void closeGracefully(const QString& reason);
    /// Ends the session for a reason of the server's: bytes already handed to the socket still go out.
    void fail(const QString& reason);
    void finish();

    quint64 m_id;
    ServerContext m_context;
    ServerWorker* m_worker;
    QTcpSocket* m_socket;
    std::shared_ptr<const StoreSnapshot> m_snapshot;
    const ServedDistribution* m_chosen = nullptr;
    QString m_peer;
    QElapsedTimer m_clock;
    QTimer m_idleTimer;
    QTimer m_pauseTimer;
    QTimer m_requestTimer;
    QTimer m_rateTimer;
    QTimer m_stallTimer;
    QTimer m_refuseTimer;
    QHostAddress m_client;
    bool m_addressCounted = false;
    bool m_quiet = false;        // in the book of connections that have not asked for anything
    bool m_proxyPending = false; // the PROXY header has not been read yet
    bool m_refusing = false;
    bool m_aheadDropped = false;
    bool m_readAheadEarned = false; // the client has shown that it reads fast
    qint64 m_window = 0;            // how far the small blocks are read ahead of the socket
    qint64 m_sentInWindow = 0;      // bytes the socket took since the last rate check
    bool m_windowHadReply = false;

    QByteArray m_in;
    qsizetype m_inPos = 0;
    InputState m_state = InputState::Command;
    bool m_afterUpload = false;
    QList<const ServedFile*> m_pending;
    std::deque<Reply> m_replies;
    QByteArray m_piece; // the block piece being sent, reused from piece to piece

    QString m_user;
    QByteArray m_loginUser;
    bool m_loggedIn = false;
    bool m_closeWhenDrained = false;
    bool m_refused = false;
    bool m_writeShut = false;

    std::unique_ptr<UploadReceiver> m_upload;
    qint64 m_uploadRemaining = 0;
    qint64 m_uploadLength = 0;
    int m_uploadsStored = 0;

    QStringList m_requests;
    int m_requestRepeat = 0;
    int m_requestEntries = 0;
    qint64 m_bytesIn = 0;
    qint64 m_bytesOut = 0;
    QString m_result;
    QString m_uploadNote;
    bool m_inProcessInput = false;
    bool m_inPump = false;
    bool m_closing = false;
    bool m_finished = false;
};
