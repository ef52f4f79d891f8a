/*
 * Runs one client connection: it cuts the input into request lines and upload data, queues replies
 * and writes them in order as the socket drains. onReadyRead enters processInput, whose requests
 * queue replies and call pump; onBytesWritten calls pump again, which resumes processInput once
 * the queue is empty. The flags m_inProcessInput and m_inPump keep these mutual calls from
 * nesting. Timers end connections that are idle, slow to ask or slow to read. begin must follow
 * construction, and every ending meets in finish, which gives back the shared counts, logs one
 * line and emits finished.
 */
#include "ServerSession.h"

#include <algorithm>
#include <limits>

#include <QFile>
#include <QTcpSocket>
#include <QThreadPool>

#include "common/PasswordHash.h"
#include "common/ToolSystem.h"

#include "AccountBook.h"
#include "BlockReadAhead.h"
#include "ClientAddressLimit.h"
#include "ProxyHeader.h"
#include "QuietConnections.h"
#include "ServerLog.h"
#include "ServerOptions.h"
#include "ServerWorker.h"
#include "SnapshotProvider.h"
#include "UploadReceiver.h"

namespace {

constexpr qint64 kPiece = 16 * 1024;         // one write
constexpr qint64 kReadBuffer = 64 * 1024;    // what the socket reads ahead of us
constexpr std::size_t kMaxQueuedReplies = 4; // input waits while this many replies are queued
constexpr int kMaxLoggedRequests = 40;
// A reply of at least this many block files reads them ahead, this many at once, at first this far ahead,
// for a client that has taken this much while the kernel held little for it; the window grows while the
// client keeps up. Until then the blocks are read as they are sent: a crowd of sessions that has not shown
// it reads fast costs no read-ahead.
constexpr qsizetype kReadAheadFrom = 16;
constexpr int kReadAheadReads = 4;
constexpr qint64 kFirstWindow = 64 * 1024;
constexpr qint64 kEarnAfter = 1 << 20;
// A socket that takes nothing for this long has its read-ahead dropped until it takes bytes again.
constexpr int kStallMs = 250;
// How long a refused client has to read the busy line before the connection goes.
constexpr int kRefuseLingerMs = 2000;

// Bytes the kernel still holds unsent for this socket, or -1.
qint64 kernelUnsent(qintptr descriptor) {
    return ToolSystem::unsentBytes(descriptor);
}

QString addressText(const QHostAddress& address, quint16 port) {
    // The brackets keep the port's colon apart from those of an IPv6 address, as in [::1]:8087.
    return (address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']'
                                                                : address.toString()) +
           u':' + QString::number(port);
}

// Takes plain digits only, so signs and spaces are refused while leading zeros pass. The digit
// limit keeps toLongLong in range: callers allow 10 or 12 digits, and a qint64 holds any number of
// 18. The value is written only on success.
bool parseDecimal(const QByteArray& text, int maxDigits, qint64* value) {
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *value = text.toLongLong();
    return true;
}

QString kindName(char kind) {
    switch (kind) {
    case 'D':
        return QStringLiteral("distribution list");
    case 'P':
        return QStringLiteral("file list");
    case 'C':
        return QStringLiteral("blocks");
    case 'R':
        return QStringLiteral("refusal");
    default:
        return QStringLiteral("login");
    }
}

} // namespace

ServerSession::ServerSession(quint64 id, qintptr descriptor, const ServerContext& context, ServerWorker* worker,
                             const QString& refusal)
    : QObject(worker)
    , m_id(id)
    , m_context(context)
    , m_worker(worker)
    , m_socket(new QTcpSocket(this)) {
    m_clock.start();
    m_window = std::min(kFirstWindow, m_context.options->maxUnsent);
    // A refused session gets no snapshot, and begin recognises it by that null. Otherwise the
    // snapshot is chosen once here, so the lists and the blocks sent to this client come from the
    // same one.
    if (!refusal.isEmpty())
        m_result = refusal;
    else
        m_snapshot = m_context.snapshots->current();
    // Once this buffer is full Qt stops reading from the kernel, so a client that sends while
    // input is paused is held back by TCP instead of filling memory.
    m_socket->setReadBufferSize(kReadBuffer);
    connect(m_socket, &QTcpSocket::readyRead, this, &ServerSession::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ServerSession::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &ServerSession::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ServerSession::onError);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(m_context.options->idleTimeoutMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &ServerSession::onIdle);
    m_pauseTimer.setSingleShot(true);
    m_pauseTimer.setInterval(m_context.options->faults.chunkPauseMs);
    connect(&m_pauseTimer, &QTimer::timeout, this, &ServerSession::pump);
    m_requestTimer.setSingleShot(true);
    m_requestTimer.setInterval(m_context.options->requestTimeoutMs);
    connect(&m_requestTimer, &QTimer::timeout, this, &ServerSession::onRequestTimeout);
    m_rateTimer.setInterval(m_context.options->minRateTimeMs);
    connect(&m_rateTimer, &QTimer::timeout, this, &ServerSession::onRateCheck);
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(kStallMs);
    connect(&m_stallTimer, &QTimer::timeout, this, &ServerSession::onStall);
    m_refuseTimer.setSingleShot(true);
    m_refuseTimer.setInterval(kRefuseLingerMs);
    connect(&m_refuseTimer, &QTimer::timeout, this, [this] { abortWith(m_result); });

    if (!m_socket->setSocketDescriptor(descriptor)) {
        m_peer = QStringLiteral("?");
        m_result = QStringLiteral("cannot take the connection: ") + m_socket->errorString();
        m_closing = true;
        // Queued, because finish emits finished and nobody can be connected to that signal while
        // the constructor still runs.
        QMetaObject::invokeMethod(this, &ServerSession::finish, Qt::QueuedConnection);
        return;
    }
    m_peer = addressText(m_socket->peerAddress(), m_socket->peerPort());
}

ServerSession::~ServerSession() = default;

// Starts the timers and counts the client's address. Behind a balancer the peer address is the
// balancer's own, so the counting waits until takeProxyHeader knows the client.
void ServerSession::begin() {
    if (m_closing || m_finished) {
        // m_quiet is still false here, so finish would leave the entry in the book; it has to be
        // taken out explicitly.
        m_context.quiet->remove(m_id);
        return;
    }
    m_idleTimer.start();
    if (m_snapshot == nullptr) {
        refuse(m_result);
        return;
    }
    m_quiet = true; // the server put it in the book of quiet connections when it took it
    m_requestTimer.start();
    m_rateTimer.start();
    if (m_context.options->proxyProtocol)
        m_proxyPending = true;
    else
        admitClient(m_socket->peerAddress(), m_socket->peerPort());
}

// Counts the session under the client's address or refuses it. m_addressCounted is set only after
// a successful acquire, so finish releases exactly what was taken. Callers that go on afterwards
// must look at m_refusing.
void ServerSession::admitClient(const QHostAddress& address, quint16 port) {
    Q_UNUSED(port);
    m_client = ClientAddressLimit::normalized(address);
    if (!m_context.addresses->acquire(m_client)) {
        refuse(QStringLiteral("%1 sessions from %2 are running")
                   .arg(QString::number(m_context.options->maxPerAddress), m_client.toString()));
        return;
    }
    m_addressCounted = true;
}

// Turns the whole connection away with the busy line. From here on m_refusing reduces onReadyRead
// to dropping input and onBytesWritten to ending the sending side. This differs from
// refuseRequests, which still lets the replies queued earlier go out.
void ServerSession::refuse(const QString& reason) {
    m_result = QStringLiteral("refused: ") + reason;
    m_refusing = true;
    if (m_quiet) {
        m_context.quiet->remove(m_id);
        m_quiet = false;
    }
    m_requestTimer.stop();
    m_rateTimer.stop();
    m_replies.clear();
    m_pending.clear();
    m_in.clear();
    m_inPos = 0;
    m_bytesIn += m_socket->readAll().size();
    const QByteArray line = busyLine();
    m_socket->write(line);
    m_bytesOut += line.size();
    m_socket->flush();
    // The client reads the line, sees the end of the stream and closes; what it sent meanwhile is read and
    // dropped, so that closing does not answer it with a reset that could take the line with it.
    if (m_socket->bytesToWrite() == 0)
        ToolSystem::shutdownSending(m_socket->socketDescriptor());
    // Bounds the wait for the client's close: after two seconds the connection is aborted with the
    // same result.
    m_refuseTimer.start();
}

void ServerSession::evict() {
    // The first request may have been handled between the book giving up this session and this
    // call. m_quiet is then false and the session stays.
    if (m_finished || !m_quiet)
        return;
    m_quiet = false; // the book let go of it already
    abortWith(QStringLiteral("closed: no request in %1 ms while every session was taken").arg(m_clock.elapsed()));
}

// The reason and m_closing are set before the abort, because abort can emit disconnected within
// the call and so run onDisconnected and finish at once. That path keeps a result already set, and
// the finish below then returns without effect; it is needed when the socket was already
// unconnected.
void ServerSession::abortWith(const QString& reason) {
    if (m_finished)
        return;
    m_result = reason;
    m_closing = true;
    m_socket->abort();
    finish();
}

void ServerSession::onRequestTimeout() {
    abortWith(QStringLiteral("closed: no whole request within %1 s").arg(m_context.options->requestTimeoutMs / 1000.0));
}

void ServerSession::onRateCheck() {
    const bool waiting = !m_replies.empty() || m_socket->bytesToWrite() > 0;
    // With the defaults, 512 bytes a second over 60000 ms make 30720 bytes for each window.
    const qint64 needed = m_context.options->minRate * m_context.options->minRateTimeMs / 1000;
    // Something must have been waiting at the start of the window as well as now, so a reply
    // queued shortly before the check is not judged by a window that was mostly empty.
    if (waiting && m_windowHadReply && m_sentInWindow < needed) {
        abortWith(QStringLiteral("closed: read %1 bytes in %2 s, slower than %3 bytes a second")
                      .arg(QString::number(m_sentInWindow), QString::number(m_context.options->minRateTimeMs / 1000.0),
                           QString::number(m_context.options->minRate)));
        return;
    }
    m_windowHadReply = waiting;
    m_sentInWindow = 0;
}

void ServerSession::onStall() {
    dropReadAhead();
}

// Gives up blocks read for pieces not yet begun; these pieces keep their path and can still be
// read directly. The shared reader goes away when the last piece lets go of it. m_aheadDropped
// makes the next onBytesWritten start reading ahead again.
void ServerSession::dropReadAhead() {
    for (Reply& reply : m_replies) {
        for (Piece& piece : reply.pieces) {
            if (piece.ahead && piece.done == 0) {
                piece.ahead.reset();
                piece.aheadIndex = -1;
                m_aheadDropped = true;
            }
        }
    }
}

// Decides whether the request timer should run: only while input is wanted and a request is either
// partly here or the first one is still owed. Logins being checked, upload data and paused input
// do not count against the client.
void ServerSession::watchRequest() {
    const bool receiving = !m_closing && !m_refusing && !inputPaused() && m_state != InputState::UploadData &&
                           m_state != InputState::CheckingLogin;
    const bool partial = m_inPos < m_in.size() || m_socket->bytesAvailable() > 0;
    if (receiving && (partial || m_quiet)) {
        // A running timer is not restarted, so sending a line one byte at a time gains the client
        // no time.
        if (!m_requestTimer.isActive())
            m_requestTimer.start();
    } else {
        m_requestTimer.stop();
    }
}

// Reads the header before any request line is looked at. False means that processInput must not go
// on: the header is incomplete, it was bad and the connection is closing, or the address was
// refused.
bool ServerSession::takeProxyHeader() {
    for (;;) {
        QHostAddress client;
        quint16 port = 0;
        qsizetype length = 0;
        const ProxyHeader::Result result =
            ProxyHeader::parse(m_in.mid(m_inPos, ProxyHeader::kLongest), &client, &port, &length);
        if (result == ProxyHeader::Result::Bad) {
            fail(QStringLiteral("the connection does not begin with a PROXY header (--proxy-protocol)"));
            return false;
        }
        if (result == ProxyHeader::Result::Incomplete) {
            // Nothing more has arrived. m_inPos still points at the start of the header, so the
            // next readyRead parses it again from there with the added bytes.
            if (!fillInput())
                return false;
            continue;
        }
        // Bytes behind the header stay in m_in and are read as the first request.
        m_inPos += length;
        m_proxyPending = false;
        const QString via = m_peer;
        if (!client.isNull()) {
            m_peer = addressText(client, port) + QStringLiteral(" via ") + via;
            admitClient(client, port);
        } else {
            admitClient(m_socket->peerAddress(), m_socket->peerPort());
        }
        return !m_refusing;
    }
}

void ServerSession::onReadyRead() {
    m_idleTimer.start();
    if (m_refusing) {
        m_bytesIn += m_socket->readAll().size();
        return;
    }
    if (m_context.options->faults.neverAnswer) {
        // Waits for the client's time-out, whatever it sends: no request is ever taken as incomplete.
        m_requestTimer.stop();
        if (m_quiet) {
            m_context.quiet->remove(m_id);
            m_quiet = false;
        }
        m_bytesIn += m_socket->readAll().size();
        return;
    }
    processInput();
}

void ServerSession::onBytesWritten(qint64 bytes) {
    m_idleTimer.start();
    m_sentInWindow += bytes;
    if (m_refusing) {
        // Does for a busy line that left slowly what refuse does for one that left at once: the
        // sending side ends only when nothing is left to write.
        if (m_socket->bytesToWrite() == 0)
            ToolSystem::shutdownSending(m_socket->socketDescriptor());
        return;
    }
    m_stallTimer.stop();
    // Both steps need 1 MiB sent in this session. The first time a small kernel backlog is seen it
    // earns the read-ahead; each later time the window doubles. With the default limit it goes
    // from 64 KiB to 2 MiB in five steps.
    if (!m_replies.empty() && m_bytesOut >= kEarnAfter &&
        (!m_readAheadEarned || m_window < m_context.options->maxUnsent)) {
        // The client keeps up (the kernel holds less than a piece for it): it earns the read-ahead, and
        // then a longer one.
        const qint64 unsent = kernelUnsent(m_socket->socketDescriptor());
        if (unsent >= 0 && unsent < kPiece) {
            if (!m_readAheadEarned) {
                m_readAheadEarned = true;
                m_aheadDropped = true; // started below
            } else {
                m_window = std::min(m_window * 2, m_context.options->maxUnsent);
                // Pieces given out together share one reader, so widening it through the first
                // piece that has it is enough.
                for (Piece& piece : m_replies.front().pieces) {
                    if (piece.ahead) {
                        piece.ahead->widen(m_window);
                        break;
                    }
                }
            }
        }
    }
    if (m_aheadDropped) {
        m_aheadDropped = false;
        // startReadAhead passes over pieces already begun or already being read ahead, so running
        // it for every reply only fills the gaps.
        for (Reply& reply : m_replies)
            startReadAhead(reply);
    }
    pump();
}

void ServerSession::onDisconnected() {
    if (m_refusing) {
        finish();
        return;
    }
    // A result set earlier, such as the reason given to closeGracefully, is kept; only a close by
    // the client gets its wording here.
    if (m_result.isEmpty()) {
        if (m_upload)
            m_result = QStringLiteral("client closed in the middle of an upload");
        else if (!m_replies.empty())
            m_result = QStringLiteral("ok (client closed before the last reply was sent)");
        else
            m_result = QStringLiteral("ok");
    }
    finish();
}

void ServerSession::onError() {
    // A close by the other side is the ordinary end of a session and is left for onDisconnected to
    // word.
    if (m_result.isEmpty() && m_socket->error() != QAbstractSocket::RemoteHostClosedError)
        m_result = QStringLiteral("connection error: ") + m_socket->errorString();
    // finish acts only once, so it does no harm when the disconnected signal arrives as well.
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        onDisconnected();
}

void ServerSession::onIdle() {
    m_result = QStringLiteral("idle for %1 s").arg(m_context.options->idleTimeoutMs / 1000.0);
    m_closing = true;
    m_socket->abort();
    finish();
}

void ServerSession::stop(const QString& reason) {
    if (m_finished)
        return;
    m_result = reason;
    m_closing = true;
    m_socket->abort();
    finish();
}

// While this holds, requests stay unread in m_in and in the socket. Every condition except the
// closing ones passes again: pump calls processInput when the queue is empty, and loginChecked
// does so after a good login.
bool ServerSession::inputPaused() const {
    return m_closing || m_closeWhenDrained || m_state == InputState::CheckingLogin ||
           m_replies.size() >= kMaxQueuedReplies;
}

// Adds newly arrived bytes to m_in and returns true only when there were some, which lets callers
// loop on it without spinning. Consumed bytes are removed first, so m_inPos and any position found
// earlier in m_in are no longer valid afterwards.
bool ServerSession::fillInput() {
    if (m_inPos >= m_in.size()) {
        m_in.clear(); // frees the room, so that an idle session holds no input buffer
        m_inPos = 0;
    } else if (m_inPos > 0) {
        m_in.remove(0, m_inPos);
        m_inPos = 0;
    }
    // With the default line limit this is 65536 + 4096 = 69632 bytes. As it lies above the longest
    // line allowed, processInput refuses an endless line before the buffer can fill up.
    const qint64 cap = kReadBuffer + m_context.options->maxLine;
    if (m_in.size() >= cap)
        return false;
    // Only what has arrived: a read of the whole room would give every session a buffer of that size to keep.
    const qint64 available = std::min(cap - m_in.size(), m_socket->bytesAvailable());
    if (available <= 0)
        return false;
    const QByteArray more = m_socket->read(available);
    if (more.isEmpty())
        return false;
    m_bytesIn += more.size();
    m_in += more;
    return true;
}

void ServerSession::processInput() {
    // A request handled in the loop below may queue a reply, and pump may then call back here. The
    // inner call returns at once and the outer loop carries on with the next line, so pipelined
    // requests do not deepen the stack.
    if (m_inProcessInput)
        return;
    m_inProcessInput = true;
    if (m_proxyPending && !inputPaused() && !takeProxyHeader()) {
        m_inProcessInput = false;
        watchRequest();
        return;
    }
    // State and pauses are looked at anew for each line, because a line can change both: bytes
    // right behind an upload length, perhaps from the same read, are already upload data.
    while (!inputPaused()) {
        if (m_refused) {
            discardInput();
            break;
        }
        if (m_state == InputState::UploadData) {
            if (m_inPos >= m_in.size() && !fillInput())
                break;
            handleUploadBytes();
            continue;
        }
        const qsizetype end = m_in.indexOf('\n', m_inPos);
        if (end < 0) {
            if (m_in.size() - m_inPos > m_context.options->maxLine) {
                fail(QStringLiteral("request line longer than %1 bytes").arg(m_context.options->maxLine));
                break;
            }
            if (!fillInput())
                break;
            continue;
        }
        // The check above sees only lines without an end. A long line that arrives together with
        // its newline is caught here.
        if (end - m_inPos > m_context.options->maxLine) {
            fail(QStringLiteral("request line longer than %1 bytes").arg(m_context.options->maxLine));
            break;
        }
        const QByteArray line = m_in.mid(m_inPos, end - m_inPos);
        // The line is copied and marked as consumed before it is handled, so code that runs
        // meanwhile and refills or clears m_in cannot disturb it or see it twice.
        m_inPos = end + 1;
        m_requestTimer.stop(); // the next request's time begins with its first byte
        if (m_quiet) {
            m_context.quiet->remove(m_id);
            m_quiet = false;
        }
        handleLine(line);
    }
    m_inProcessInput = false;
    watchRequest();
}

void ServerSession::refuseRequests(const QString& reason) {
    m_result = QStringLiteral("refused ") + reason;
    m_pending.clear();
    // Set before queueText, whose pump may send the refusal at once and then has to see the flag
    // to end the sending side. Replies queued earlier still go out first, and processInput throws
    // away whatever else the client sends.
    m_refused = true;
    queueText('R', QByteArrayLiteral("refused: ") + reason.toUtf8() + '\n');
}

void ServerSession::discardInput() {
    m_in.clear();
    m_inPos = 0;
    // A small fixed buffer on the stack, so input that nobody wants costs no memory however much
    // arrives.
    char sink[4096];
    for (;;) {
        const qint64 n = m_socket->read(sink, sizeof sink);
        if (n <= 0)
            break;
        m_bytesIn += n;
    }
}

// Interprets one line according to what the previous lines announced. Requests such as "c", "L"
// and "Z" only move m_state, and the lines after them carry the name, the user and password, or
// the length. Upload bytes never come through here.
void ServerSession::handleLine(const QByteArray& line) {
    switch (m_state) {
    case InputState::Command:
        handleCommand(line);
        return;
    case InputState::FileName: {
        // Back to commands before the name is looked up, so each file name needs a "c" line of its
        // own.
        m_state = InputState::Command;
        noteRequest(QStringLiteral("c"));
        // Counts the names gathered since the last "C", which empties the list; repeated names
        // count each time.
        if (m_pending.size() >= m_context.options->maxFiles) {
            refuseRequests(QStringLiteral("more than %1 file requests before C").arg(m_context.options->maxFiles));
            return;
        }
        const ServedFile* file = m_snapshot->find(m_chosen, QString::fromUtf8(line));
        if (file == nullptr) {
            fail(QStringLiteral("unknown file \"%1\"").arg(ServerLog::printable(line)));
            return;
        }
        m_pending.append(file);
        return;
    }
    case InputState::User:
        m_loginUser = line;
        m_state = InputState::Password;
        return;
    case InputState::Password:
        startLogin(line);
        return;
    case InputState::CheckingLogin:
        return;
    case InputState::UploadLength: {
        qint64 length = 0;
        // Zero is refused because handleUploadBytes ends an upload only after taking bytes, so an
        // empty one would wait for data.
        if (!parseDecimal(line, 12, &length) || length == 0) {
            fail(QStringLiteral("bad upload length \"%1\"").arg(ServerLog::printable(line, 40)));
            return;
        }
        if (length > m_context.options->maxUpload) {
            fail(QStringLiteral("upload of %1 bytes refused, the limit is %2")
                     .arg(QString::number(length), QString::number(m_context.options->maxUpload)));
            return;
        }
        // The counter is atomic and shared by all sessions, so uploads starting at the same time
        // on different threads get different numbers for their file names.
        const quint64 sequence = ++*m_context.uploadSequence;
        const QString path = m_context.options->uploads + u'/' + UploadReceiver::fileName(m_user, sequence);
        m_upload = std::make_unique<UploadReceiver>(path, m_context.options->maxUploadExpanded);
        QString error;
        if (!m_upload->start(&error)) {
            m_upload.reset();
            fail(QStringLiteral("cannot store uploads: ") + error);
            return;
        }
        m_uploadLength = length;
        m_uploadRemaining = length;
        m_state = InputState::UploadData;
        return;
    }
    case InputState::UploadData:
        return;
    }
}

void ServerSession::handleCommand(const QByteArray& line) {
    const FaultOptions& faults = m_context.options->faults;
    // The uploader ends its data with a "P 1" line that asks for nothing.
    if (m_afterUpload) {
        // Holds for a single line: a "P" line directly after an upload gets no reply, and any
        // other line is handled as usual below.
        m_afterUpload = false;
        if (line.startsWith("P ")) {
            noteRequest(QStringLiteral("P(end of upload)"));
            return;
        }
    }
    if (line == "D") {
        noteRequest(QStringLiteral("D"));
        if (faults.oversizeDistributions > 0)
            queueText('D', QByteArrayLiteral("1 Endless Distribution\n"), faults.oversizeDistributions);
        else
            queueText('D', m_snapshot->distributionList());
    } else if (line.startsWith("P ")) {
        qint64 number = 0;
        const QByteArray text = line.mid(2);
        // Ten digits can still say 9999999999, so the value is checked against 2147483647 before
        // it is narrowed to qint32 below.
        if (!parseDecimal(text, 10, &number) || number > std::numeric_limits<qint32>::max()) {
            fail(QStringLiteral("bad distribution number \"%1\"").arg(ServerLog::printable(text, 40)));
            return;
        }
        noteRequest(QStringLiteral("P") + QString::number(number));
        const ServedDistribution* distribution = m_snapshot->distribution(static_cast<qint32>(number));
        if (distribution == nullptr) {
            fail(QStringLiteral("unknown distribution %1").arg(number));
            return;
        }
        // Remembered for the file names that follow, which are looked up in the distribution asked
        // for last.
        m_chosen = distribution;
        if (faults.oversizeList > 0) {
            queueText('P',
                      QByteArrayLiteral("Interface\\AddOns\\Endless\\Endless.lua\n100 50\n"
                                        "0123456789abcdef0123456789abcdef\n"),
                      faults.oversizeList);
        } else {
            queueText('P', distribution->fileList);
        }
    } else if (line == "c") {
        m_state = InputState::FileName;
    } else if (line == "C") {
        noteRequest(QStringLiteral("C"));
        queueFiles();
    } else if (line == "L") {
        m_state = InputState::User;
    } else if (line == "Z") {
        noteRequest(QStringLiteral("Z"));
        if (!m_loggedIn) {
            fail(QStringLiteral("upload without login"));
            return;
        }
        m_state = InputState::UploadLength;
    } else {
        fail(QStringLiteral("unknown request \"%1\"").arg(ServerLog::printable(line, 60)));
    }
}

void ServerSession::startLogin(const QByteArray& password) {
    m_state = InputState::CheckingLogin;
    noteRequest(QStringLiteral("L"));
    const QString user = QString::fromUtf8(m_loginUser);
    // The uploader sends the user name as the anonymous user's password.
    if (m_context.options->allowAnonymous && user.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0 &&
        password == m_loginUser) {
        // Called directly while processInput is still running, so the processInput inside
        // loginChecked returns at once and the outer loop reads on.
        loginChecked(true);
        return;
    }
    // The hash costs tens of milliseconds by design; it runs off this thread so that the other sessions
    // of this worker go on meanwhile. An unknown user costs the same as a known one.
    const std::optional<PasswordHash::Account> account = m_context.accounts->find(user);
    // The job gets copies and the session's id, never the session itself, which may have ended
    // before the hash is done. The answer travels back as a queued call on the worker's thread, so
    // session state is not touched from the pool.
    ServerWorker* worker = m_worker;
    const quint64 id = m_id;
    QThreadPool::globalInstance()->start([worker, id, account, password] {
        bool ok = false;
        if (account)
            ok = PasswordHash::verify(*account, password);
        else
            PasswordHash::derive(password, QByteArray(16, '\0'), PasswordHash::kDefaultIterations);
        QMetaObject::invokeMethod(
            worker, [worker, id, ok] { worker->loginChecked(id, ok); }, Qt::QueuedConnection);
    });
}

void ServerSession::loginChecked(bool ok) {
    // The answer may come after the session has ended; it is then dropped.
    if (m_finished || m_state != InputState::CheckingLogin)
        return;
    // Set before the reply is queued, because pump may go straight on to the next request lines,
    // and inputPaused would hold them back in the old state.
    m_state = InputState::Command;
    const QString user = QString::fromUtf8(m_loginUser);
    if (ok) {
        m_loggedIn = true;
        m_user = user;
        queueText('L', QByteArrayLiteral("ok\n"));
        processInput();
    } else {
        // A refusal must not end in "ok": the uploader takes any arrival ending so as its welcome.
        m_result = QStringLiteral("login refused for \"%1\"").arg(ServerLog::printable(user, 60));
        queueText('L', QByteArrayLiteral("refused\n"));
        m_closeWhenDrained = true;
        pump();
    }
}

void ServerSession::handleUploadBytes() {
    // Never takes more than the upload still needs. With 100 bytes buffered and 60 missing, 60 are
    // fed and the other 40 stay in m_in as the next request lines.
    const qint64 take = std::min<qint64>(m_in.size() - m_inPos, m_uploadRemaining);
    m_upload->feed(m_in.constData() + m_inPos, static_cast<qsizetype>(take));
    m_inPos += take;
    m_uploadRemaining -= take;
    if (m_uploadRemaining == 0)
        finishUpload();
}

// Closes the receiver and returns to reading commands. A failed upload does not end the connection
// and sends the client nothing; the reason appears only in the log line, which keeps the note of
// the latest upload.
void ServerSession::finishUpload() {
    QString error;
    if (m_upload->finish(&error)) {
        ++m_uploadsStored;
        m_uploadNote = QStringLiteral("stored %1 bytes (%2 expanded, %3 sections)")
                           .arg(QString::number(m_uploadLength), QString::number(m_upload->expandedSize()),
                                QString::number(m_upload->sections()));
    } else {
        m_uploadNote = QStringLiteral("dropped %1 bytes: %2").arg(QString::number(m_uploadLength), error);
    }
    // Must be released here, since onDisconnected and finish take an existing receiver as a sign
    // that the upload was cut short.
    m_upload.reset();
    m_state = InputState::Command;
    m_afterUpload = true;
}

void ServerSession::queueText(char kind, const QByteArray& text, qint64 length) {
    Reply reply;
    reply.kind = kind;
    Piece piece;
    piece.data = text;
    // A negative length means the text once. A larger one makes takeFromPiece repeat the text: 10
    // bytes with a length of 25 go out twice, followed by the first 5.
    piece.length = length < 0 ? text.size() : length;
    reply.pieces.push_back(std::move(piece));
    m_replies.push_back(std::move(reply));
    pump();
}

// Turns the names gathered so far into one reply, in the order they were asked for and with
// repeats sent again. Without any names the reply has no pieces, and pump removes it without
// writing a byte.
void ServerSession::queueFiles() {
    Reply reply;
    reply.kind = 'C';
    for (const ServedFile* file : std::as_const(m_pending)) {
        Piece piece;
        piece.path = file->blockPath;
        piece.data = file->inlineBlock;
        piece.length = file->compressedSize;
        piece.corrupt = file->corrupt;
        // An empty block adds nothing to the stream, so it gets no piece.
        if (piece.length <= 0)
            continue;
        reply.pieces.push_back(std::move(piece));
    }
    m_pending.clear();
    startReadAhead(reply);
    if (m_context.options->faults.extraBytes > 0) {
        Piece extra;
        extra.data = QByteArrayLiteral("extra bytes beyond the blocks\n");
        extra.length = m_context.options->faults.extraBytes;
        reply.pieces.push_back(std::move(extra));
    }
    m_replies.push_back(std::move(reply));
    pump();
}

void ServerSession::startReadAhead(Reply& reply) {
    // Many blocks are read on the shared readers, ahead of the socket; a few are read as they are sent.
    if (!m_readAheadEarned)
        return;
    QList<BlockReadAhead::Block> ahead;
    for (const Piece& piece : reply.pieces) {
        if (piece.done == 0 && !piece.ahead && piece.data.isEmpty() && !piece.path.isEmpty() &&
            piece.length <= BlockReadAhead::kLongestBlock)
            ahead.append({piece.path, piece.length});
    }
    // Counts only the pieces that qualify now, so a reply that is nearly done does not start a new
    // reader for its last few blocks.
    if (ahead.size() < kReadAheadFrom)
        return;
    const auto readAhead = std::make_shared<BlockReadAhead>(std::move(ahead), kReadAheadReads, m_window);
    qsizetype index = 0;
    for (Piece& piece : reply.pieces) {
        // Must be the same condition as in the loop above, because aheadIndex is the piece's place
        // in that list. Of a file, a block in memory and another file, the two files get 0 and 1
        // and the middle one keeps no index. pump sends pieces in this order, which is also the
        // order in which the reader wants them taken.
        if (piece.done == 0 && !piece.ahead && piece.data.isEmpty() && !piece.path.isEmpty() &&
            piece.length <= BlockReadAhead::kLongestBlock) {
            piece.ahead = readAhead;
            piece.aheadIndex = index++;
        }
    }
}

bool ServerSession::closeAfterApplies(const Reply& reply) const {
    const FaultOptions& faults = m_context.options->faults;
    // Login replies are never cut. An empty list of letters means all other kinds, and a limit of
    // 0 closes before the first byte of the reply.
    return faults.closeAfter >= 0 && reply.kind != 'L' &&
           (faults.closeAfterRequests.isEmpty() || faults.closeAfterRequests.contains(QLatin1Char(reply.kind)));
}

// Moves at most budget bytes of a piece into out and advances piece.done. The bytes come from a
// block read ahead, from the open file or from memory, and out may be shorter than the budget.
// False means that the block could not be read; the caller then has to give up the connection.
bool ServerSession::takeFromPiece(Piece& piece, qint64 budget, QByteArray* out) {
    const qint64 want = std::min(budget, piece.length - piece.done);
    if (want <= 0)
        return true;
    if (piece.ahead && piece.done == 0) {
        std::optional<QByteArray> block = piece.ahead->take(piece.aheadIndex);
        piece.ahead.reset();
        if (!block)
            return false;
        // Sent from memory from here on, like a block held there.
        piece.data = std::move(*block);
        // With the path empty, the rest of this function and later calls treat the piece as one
        // held in memory.
        piece.path.clear();
    }
    if (!piece.path.isEmpty()) {
        if (!piece.file) {
            piece.file = std::make_shared<QFile>(piece.path);
            // Unbuffered, as reads go straight into m_piece in portions of up to 16 KiB and a
            // second buffer in QFile would only add a copy.
            if (!piece.file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                return false;
        }
        // One buffer for the whole reply: once the socket has let go of the last piece, filling it again
        // allocates nothing (while the socket still shares it, the buffer becomes one of its own).
        const qint64 size = std::min(want, kPiece);
        m_piece.resize(static_cast<qsizetype>(size));
        const qint64 got = piece.file->read(m_piece.data(), size);
        // Nothing read although bytes are still owed means that the file is shorter than the
        // length given for it, so this counts as a failure and not as the end.
        if (got <= 0)
            return false;
        m_piece.resize(static_cast<qsizetype>(got));
        *out = m_piece;
    } else if (piece.done == 0 && want == piece.data.size()) {
        *out = piece.data; // shared, not copied
    } else {
        if (piece.data.isEmpty())
            return false;
        out->reserve(static_cast<qsizetype>(std::min(want, kPiece * 4)));
        while (out->size() < want) {
            // The modulo wraps around when the length exceeds the text. With 10 bytes of text, 8
            // done and 16 wanted, the loop appends 2, then 10, then 4. For a plain block the
            // offset is simply what was already sent.
            const qsizetype offset = static_cast<qsizetype>((piece.done + out->size()) % piece.data.size());
            const qsizetype n = std::min<qint64>(piece.data.size() - offset, want - out->size());
            out->append(piece.data.constData() + offset, n);
        }
    }
    if (piece.corrupt) {
        // The non-const data() gives out a copy of its own first, so the bytes shared with the
        // piece are not altered.
        char* bytes = out->data();
        for (qsizetype i = 0; i < out->size(); ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    }
    piece.done += out->size();
    return true;
}

// Writes queued replies until the socket holds enough or the queue is empty, and then goes back to
// reading requests. The guard matters because flush can emit bytesWritten in the middle of the
// loop, which would enter here again while a piece is in use. An active pause timer means that the
// next chunk is not due yet.
void ServerSession::pump() {
    if (m_inPump || m_closing || m_finished || m_pauseTimer.isActive())
        return;
    m_inPump = true;
    const FaultOptions& faults = m_context.options->faults;
    bool paused = false;
    while (!m_replies.empty()) {
        // What waits for a slow reader waits in the kernel's socket buffer, not here: the next piece is
        // taken only while the socket holds less than a piece, so a session holds two pieces at most. The
        // small blocks of many files go out together, one write for a piece's worth.
        if (m_socket->bytesToWrite() >= kPiece) {
            paused = true;
            // Started once and not pushed back by later calls, so it measures the time since the
            // socket first stopped taking data; onBytesWritten stops it.
            if (!m_stallTimer.isActive())
                m_stallTimer.start();
            break;
        }
        Reply& reply = m_replies.front();
        const bool cut = closeAfterApplies(reply);
        if (cut && reply.sent >= faults.closeAfter) {
            m_inPump = false;
            closeGracefully(QStringLiteral("closed after %1 bytes of the %2 (--close-after)")
                                .arg(QString::number(reply.sent), kindName(reply.kind)));
            return;
        }
        // Reached when the last piece has gone out, and also for a reply that had no pieces from
        // the start.
        if (reply.pieces.empty()) {
            m_replies.pop_front();
            continue;
        }
        Piece& piece = reply.pieces.front();
        // A text reply goes out in one write, so a client that reads one piece has all of it. So does any
        // text held whole in memory (a file list): the socket shares the snapshot's bytes, copying none.
        const bool wholeText = piece.path.isEmpty() && piece.done == 0 && piece.length == piece.data.size();
        // An unlimited budget still ends with the piece, since takeFromPiece never goes past its
        // length. Other pieces go out 16 KiB at a time, and the fault options can only lower the
        // amount.
        qint64 budget =
            reply.kind == 'D' || reply.kind == 'L' || wholeText ? std::numeric_limits<qint64>::max() : kPiece;
        if (faults.chunk > 0)
            budget = std::min(budget, faults.chunk);
        if (cut)
            budget = std::min(budget, faults.closeAfter - reply.sent);
        QByteArray data;
        if (!takeFromPiece(piece, budget, &data)) {
            m_inPump = false;
            // Part of the reply may already be on its way, so the connection ends here instead of
            // going on with a gap in the stream.
            fail(QStringLiteral("cannot read the block %1").arg(piece.path));
            return;
        }
        // The pop destroys what piece refers to, so piece must not be used below this point; data
        // keeps its own hold on the bytes.
        if (piece.done >= piece.length)
            reply.pieces.pop_front();
        if (!data.isEmpty()) {
            m_socket->write(data);
            reply.sent += data.size();
            m_bytesOut += data.size();
            if (faults.chunk > 0) {
                m_socket->flush();
                m_pauseTimer.start();
                paused = true;
                break;
            }
        }
    }
    m_inPump = false;
    // What follows is meant for an empty queue only. A paused pump is resumed by onBytesWritten or
    // by the pause timer.
    if (paused)
        return;
    m_piece = QByteArray(); // an idle session keeps no piece buffer
    // After a refusal only the sending ends: a close with the client's requests still unread would reset
    // the connection, and a reset can lose the refusal before the client has read it.
    if (m_refused && !m_writeShut && m_socket->bytesToWrite() == 0) {
        m_writeShut = true;
        ToolSystem::shutdownSending(m_socket->socketDescriptor());
    }
    if (m_closeWhenDrained) {
        closeGracefully(m_result);
        return;
    }
    // Takes up requests that waited while the queue was full. When pump was itself called from
    // processInput, this returns at once.
    processInput();
}

void ServerSession::noteRequest(const QString& request) {
    // Folds repeats into one entry: three "c" requests in a row become "c", "c*2" and then "c*3".
    // The part before the star is compared, so the count does not get in the way.
    if (!m_requests.isEmpty() && m_requests.last().section(u'*', 0, 0) == request) {
        ++m_requestRepeat;
        m_requests.last() = request + u'*' + QString::number(m_requestRepeat);
        return;
    }
    m_requestRepeat = 1;
    // Counts entries after folding. The first 40 are listed, the 41st adds the dots and later ones
    // add nothing, which bounds the log line however many requests come.
    if (m_requestEntries++ < kMaxLoggedRequests)
        m_requests.append(request);
    else if (m_requestEntries == kMaxLoggedRequests + 1)
        m_requests.append(QStringLiteral("..."));
}

// Drops replies not yet written but lets the socket send what it already holds; the disconnected
// signal then leads to finish. The idle and rate timers keep running until then and bound the wait
// for a client that does not read.
void ServerSession::closeGracefully(const QString& reason) {
    if (m_closing)
        return;
    m_result = reason;
    m_closing = true;
    m_replies.clear();
    m_pending.clear();
    m_socket->disconnectFromHost();
    // A socket that was already unconnected sends no further signal, so the session is finished
    // directly.
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        finish();
}

void ServerSession::fail(const QString& reason) {
    closeGracefully(QStringLiteral("closed: ") + reason);
}

// Ends the session exactly once, whichever of the closing paths arrives first. It stops the
// timers, gives back the entry in the quiet book and the address count where they are still held,
// and writes the log line.
void ServerSession::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_idleTimer.stop();
    m_pauseTimer.stop();
    m_requestTimer.stop();
    m_rateTimer.stop();
    m_stallTimer.stop();
    m_refuseTimer.stop();
    m_replies.clear();
    if (m_quiet) {
        m_context.quiet->remove(m_id);
        m_quiet = false;
    }
    if (m_addressCounted) {
        m_context.addresses->release(m_client);
        m_addressCounted = false;
    }
    if (m_upload) {
        // A receiver still present means that the data stopped early. The note of an earlier
        // upload on this connection is kept if there is one.
        m_upload.reset();
        if (m_uploadNote.isEmpty())
            m_uploadNote = QStringLiteral("dropped: the connection ended %1 bytes early").arg(m_uploadRemaining);
    }
    QString line = QStringLiteral("session #%1 %2").arg(QString::number(m_id), m_peer);
    if (!m_user.isEmpty())
        line += QStringLiteral(" user=") + ServerLog::printable(m_user, 60);
    line += QStringLiteral(" requests=") + (m_requests.isEmpty() ? QStringLiteral("-") : m_requests.join(u','));
    if (!m_uploadNote.isEmpty())
        line += QStringLiteral(" upload=\"") + m_uploadNote + u'"';
    line += QStringLiteral(" in=%1 out=%2 time=%3ms result=%4")
                .arg(QString::number(m_bytesIn), QString::number(m_bytesOut), QString::number(m_clock.elapsed()),
                     m_result.isEmpty() ? QStringLiteral("ok") : m_result);
    ServerLog::line(line);
    // Comes last, after everything is released and logged, because a receiver may dispose of the
    // session in answer to it.
    emit finished(m_id);
}
