#include "LoadSession.h"

#include <cstring>

#include <QTcpSocket>

#include "common/Md5Digest.h"
#include "common/StreamInflater.h"

namespace {

// Where the version line ends in a distribution list ("N NAME" lines, "D", the version), or -1.
qsizetype distributionListEnd(const QByteArray& text) {
    // The list may have no entries, so the D line can come first. In "1 A\nD\n7\n" d is 3, the
    // version starts at 6 and its line break is at 7, so the result is 8, the length of the list.
    const qsizetype d = text.startsWith("D\n") ? 0 : text.indexOf("\nD\n");
    if (d < 0)
        return -1;
    const qsizetype versionStart = d == 0 ? 2 : d + 3;
    const qsizetype end = text.indexOf('\n', versionStart);
    return end < 0 ? -1 : end + 1;
}

QString excerpt(const QByteArray& text) {
    return QString::fromUtf8(text.left(60)).replace(u'\n', QStringLiteral("\\n"));
}

} // namespace

LoadSession::LoadSession(qint32 distribution, ReleaseBook* releases, QDeadlineTimer deadline)
    : m_distribution(distribution)
    , m_releases(releases)
    , m_deadline(deadline)
    , m_socket(std::make_unique<QTcpSocket>()) {}

LoadSession::~LoadSession() = default;

// Keeps the first error, the one nearest the cause, and returns false so that callers can fail in
// one statement.
bool LoadSession::fail(const QString& error) {
    if (m_error.isEmpty())
        m_error = error;
    return false;
}

bool LoadSession::connectTo(const QString& host, quint16 port, const QString& source) {
    if (!source.isEmpty() && !m_socket->bind(QHostAddress(source), 0))
        return fail(QStringLiteral("cannot bind to %1: %2").arg(source, m_socket->errorString()));
    m_socket->connectToHost(host, port);
    const qint64 left = m_deadline.remainingTime();
    if (!m_socket->waitForConnected(left < 0 ? 30000 : static_cast<int>(std::min<qint64>(left, 30000))))
        return fail(
            QStringLiteral("cannot connect to %1:%2: %3").arg(host, QString::number(port), m_socket->errorString()));
    return true;
}

// True when there is something to read. Buffered bytes are looked at before the connection state,
// because data received ahead of a close can still be read. One wait lasts 30 seconds at most, or
// less if the deadline is nearer; remainingTime gives -1 for a deadline that never expires, hence
// the tests for a negative value.
bool LoadSession::waitForData() {
    if (m_socket->bytesAvailable() > 0)
        return true;
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    const qint64 left = m_deadline.remainingTime();
    if (left == 0)
        return false;
    return m_socket->waitForReadyRead(left < 0 ? 30000 : static_cast<int>(std::min<qint64>(left, 30000))) ||
           m_socket->bytesAvailable() > 0;
}

QString LoadSession::shortfall(qint64 got, qint64 wanted) const {
    const QString why = m_deadline.hasExpired()                                ? QStringLiteral("the time ran out")
                        : m_socket->state() != QAbstractSocket::ConnectedState ? QStringLiteral("the server closed")
                                                                               : m_socket->errorString();
    return QStringLiteral("%1 of %2 bytes before %3").arg(QString::number(got), QString::number(wanted), why);
}

bool LoadSession::readDistributionList(QByteArray* out) {
    QByteArray got = std::exchange(m_pending, {});
    qsizetype end = distributionListEnd(got);
    while (end < 0 && !m_deadline.hasExpired()) {
        if (got.size() > (1 << 20))
            return fail(QStringLiteral("the distribution list has no end after %1 bytes").arg(got.size()));
        if (!waitForData())
            break;
        const QByteArray more = m_socket->readAll();
        m_received += more.size();
        got += more;
        end = distributionListEnd(got);
    }
    if (end < 0 && got.startsWith("busy"))
        return fail(QStringLiteral("the server refused the session: \"%1\"").arg(excerpt(got.left(got.indexOf('\n')))));
    if (end < 0)
        return fail(QStringLiteral("the distribution list is cut short (\"%1\"): %2")
                        .arg(excerpt(got), shortfall(got.size(), -1)));
    m_pending = got.mid(end);
    *out = got.left(end);
    return true;
}

// Takes what m_pending holds, then reads the rest from the socket: for 100 bytes with 30 pending,
// 70 are read. Only the socket bytes are added to m_received, as the pending ones were counted on
// arrival.
bool LoadSession::readExactly(qint64 count, QByteArray* out) {
    // Into the caller's buffer, whose room is kept from block to block.
    qsizetype filled = std::min<qsizetype>(m_pending.size(), count);
    out->resize(count);
    std::memcpy(out->data(), m_pending.constData(), static_cast<size_t>(filled));
    m_pending.remove(0, filled);
    while (filled < count && !m_deadline.hasExpired()) {
        if (!waitForData())
            break;
        const qint64 n = m_socket->read(out->data() + filled, count - filled);
        if (n < 0)
            break;
        filled += n;
        m_received += n;
    }
    if (filled < count) {
        // Cut to what really came, so that the caller can report the shortfall from the buffer's
        // size.
        out->resize(filled);
        return false;
    }
    return true;
}

bool LoadSession::fetchLists() {
    m_socket->write("D\n");
    QByteArray distributions;
    if (!readDistributionList(&distributions))
        return false;
    // Searching back from size - 2 skips the final line break: in "1 A\nD\n7\n", 8 bytes long, the
    // break before the version is at 5 and the version is the one byte at 6.
    const qsizetype versionStart = distributions.lastIndexOf('\n', distributions.size() - 2) + 1;
    bool ok = false;
    const qint64 version = distributions.mid(versionStart, distributions.size() - 1 - versionStart).toLongLong(&ok);
    if (!ok)
        return fail(QStringLiteral("the distribution list ends in no version: \"%1\"").arg(excerpt(distributions)));
    QString error;
    m_release = m_releases->find(version, &error);
    if (!m_release)
        return fail(QStringLiteral("the server named version %1: %2").arg(QString::number(version), error));
    if (distributions != m_release->distributionList)
        return fail(QStringLiteral("the distribution list of version %1 is not the store's: \"%2\"")
                        .arg(QString::number(version), excerpt(distributions)));
    const auto list = m_release->fileLists.constFind(m_distribution);
    if (list == m_release->fileLists.constEnd())
        return fail(QStringLiteral("version %1 holds no distribution %2")
                        .arg(QString::number(version), QString::number(m_distribution)));

    m_socket->write("P " + QByteArray::number(m_distribution) + '\n');
    QByteArray files;
    if (!readExactly(list->size(), &files))
        return fail(QStringLiteral("the file list of distribution %1: %2")
                        .arg(QString::number(m_distribution), shortfall(files.size(), list->size())));
    if (files != *list) {
        qsizetype at = 0;
        while (at < files.size() && files[at] == list->at(at))
            ++at;
        return fail(QStringLiteral("the file list of distribution %1 differs from version %2's at byte %3")
                        .arg(QString::number(m_distribution), QString::number(version), QString::number(at)));
    }
    return true;
}

// Needs a successful fetchLists, which sets m_release. The blocks are asked for in one write, for
// entries a and b "c\na\nc\nb\nC\n", and are read back with nothing between them, so the
// compressed sizes from the store decide where each one ends.
bool LoadSession::fetchBlocks() {
    const QList<StoreEntry>& entries = m_release->entries.value(m_distribution);
    QByteArray request;
    for (const StoreEntry& e : entries)
        request += "c\n" + e.name.toUtf8() + '\n';
    request += "C\n";
    m_socket->write(request);

    QByteArray block;
    QByteArray contents;
    for (const StoreEntry& e : entries) {
        if (!readExactly(e.compressedSize, &block))
            return fail(QStringLiteral("the block of %1: %2").arg(e.name, shortfall(block.size(), e.compressedSize)));
        if (!StreamInflater::inflateExact(block, e.size, &contents))
            return fail(
                QStringLiteral("the block of %1 does not inflate to %2 bytes").arg(e.name, QString::number(e.size)));
        // A block of another version could inflate to the same size; the digest tells them apart.
        if (Md5Digest::hexOf(contents) != e.md5)
            return fail(QStringLiteral("the block of %1 is not version %2's").arg(e.name, QString::number(version())));
    }
    // The server sends nothing unasked: anything here would be bytes of another reply.
    if (!m_pending.isEmpty() || m_socket->bytesAvailable() > 0 ||
        (m_socket->waitForReadyRead(20) && m_socket->bytesAvailable() > 0))
        return fail(QStringLiteral("bytes after the last block"));
    return true;
}

void LoadSession::close() {
    // Drops the connection at once, without waiting for unsent data to go out.
    m_socket->abort();
}
