/*
 * Runs one session with the update server: it asks for the distributions with "D", for a file list
 * with "P", and for changed files in rounds of "c" requests closed by "C". FetchTo says how far
 * the session goes and CurrentFetchState which reply is awaited; socket events lead to
 * ContinueFetch, which runs the step for that state. Reports and yields can run code that cancels
 * or replaces the session, so the receiving steps check the session number before going on.
 * Sessions end in CleanUp, which picks the report to the window.
 */
#include "net/LumoraRetrieveData.h"

#include <algorithm>
#include <limits>
#include <new>

#include <QHash>
#include <QStringList>

#include "core/CaseFoldedKey.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/RelativeNames.h"
#include "core/TextUtil.h"
#include "layout/LumraFunctions.h"
#include "net/DownloadSpill.h"
#include "net/LumoraDownloaderSupport.h"
#include "net/ParseDistributions.h"
#include "net/ServerAddress.h"
#include "net/ServerProblem.h"
#include "platform/FileItem.h"
#include "platform/MemoryTuning.h"
#include "platform/Platform.h"

namespace {

const char* const kCommunicationError = "There was an error communicating with the server.";
const char* const kFormatError = "There was a format ComError in the file list.";

// Lists arrive in pieces of unknown size; read at least this much at a time.
constexpr qint64 kListChunk = 64 * 1024;

// A refusal is one short line; more without a line end is no refusal.
constexpr qsizetype kLongestRefusal = 200;

bool isDLine(QStringView line) {
    return line.compare(QStringLiteral("D"), Qt::CaseInsensitive) == 0;
}

// A size of a file-list record: decimal digits only, at most max.
bool parseSize(QStringView text, qint64 max, qint32* out) {
    // Eighteen digits fit a qint64, so toLongLong below cannot overflow. The digit test also turns
    // away signs and blanks: "-1" fails, "007" passes as 7.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    const qint64 value = text.toLongLong();
    if (value > max || value > std::numeric_limits<qint32>::max())
        return false;
    *out = static_cast<qint32>(value);
    return true;
}

} // namespace

LumoraRetrieveData::LumoraRetrieveData(QObject* parent)
    : QObject(parent) {
    connect(&m_socket, &QTcpSocket::connected, this, &LumoraRetrieveData::onConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &LumoraRetrieveData::onReadyRead);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &LumoraRetrieveData::onSocketError);
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &LumoraRetrieveData::onIdleTimeout);
}

// The signals are cut first, so that aborting the socket cannot call a handler of an object
// already being destroyed.
LumoraRetrieveData::~LumoraRetrieveData() {
    m_socket.disconnect(this);
    m_socket.abort();
}

void LumoraRetrieveData::FetchDistro() {
    ClearVariables();
    FetchTo = 0;
    StartSession();
}

void LumoraRetrieveData::FetchFileList() {
    ClearVariables();
    FetchTo = 1;
    StartSession();
}

// FetchTo must be 2 before ClearVariables runs, because that is what makes it spare CurrentFiles.
// With no changed files the window hears of the end at once and no session is opened.
void LumoraRetrieveData::FetchChangedFiles() {
    FetchTo = 2;
    ClearVariables();
    if (ChangedFiles.isEmpty()) {
        if (theWindow)
            theWindow->LumoraDownloadChangedDone();
        return;
    }
    StartSession();
}

// Here tocs is set after ClearVariables, which resets it. TocFiles keeps the order of
// ChangedFiles, which lets downloadResult match blocks to files by position.
void LumoraRetrieveData::FetchChangedTOCs() {
    FetchTo = 2;
    ClearVariables();
    tocs = true;
    if (ChangedFiles.isEmpty()) {
        if (theWindow)
            theWindow->LumoraDownloadTOCsDone();
        return;
    }
    for (const LumoraFilePtr& file : std::as_const(ChangedFiles)) {
        if (TextUtil::containsIgnoringCase(file->fileName, u".toc") && file->changeType != 0)
            TocFiles.append(file);
    }
    if (TocFiles.isEmpty()) {
        if (theWindow)
            theWindow->LumoraDownloadTOCsDone();
        return;
    }
    StartSession();
}

void LumoraRetrieveData::CancelUpdate() {
    // Set before CleanUp, which would otherwise report the unfinished fetch as done.
    DownloadCanceled = true;
    CleanUp(true);
}

// After a TOC download the result still lists all of ChangedFiles, not just TocFiles; the download
// flags set in RequestChangedFiles tell which entries have bytes.
DownloadResult LumoraRetrieveData::downloadResult() const {
    if (m_spill)
        return DownloadResult(ChangedFiles, std::shared_ptr<const DownloadSpill>(m_spill));
    return DownloadResult(ChangedFiles, m_compressedData);
}

// Lets go of this object's hold only. A DownloadResult handed out earlier shares the bytes or the
// spill and keeps them alive.
void LumoraRetrieveData::ClearDownload() {
    m_compressedData = QByteArray();
    m_spill.reset();
}

void LumoraRetrieveData::ClearChangedFiles() {
    ChangedFiles.clear();
}

void LumoraRetrieveData::ClearCurrentFiles() {
    CurrentFiles->clear();
}

// Resets what belongs to one fetch. The downloaded blocks and m_filesPerRound are left alone: the
// first are dropped when the next download is set up, the second was learned from the server and
// stays useful for later sessions.
void LumoraRetrieveData::ClearVariables() {
    CurrentDists.clear();
    TocFiles.clear();
    if (FetchTo != 2)
        CurrentFiles->clear();
    blockPos = 0;
    DBVersion = 0;
    totalFileSize = 0;
    FilesReceived.clear();
    ComError = false;
    errorHandled = false;
    DownloadCanceled = false;
    tocs = false;
    ServerBusy = false;
    m_rounds.clear();
    m_nextRound = 0;
    m_resumeFile = -1;
    m_refusedRound = -1;
    m_refusal.clear();
}

// Starts the same kind of fetch again from its beginning. It relies on FetchTo and tocs still
// holding the values of the failed fetch, since the Fetch methods reset them.
void LumoraRetrieveData::RetryFetch() {
    switch (FetchTo) {
    case 0:
        FetchDistro();
        return;
    case 1:
        FetchFileList();
        return;
    default:
        if (tocs)
            FetchChangedTOCs();
        else
            FetchChangedFiles();
        return;
    }
}

// A line end must have arrived, so a reply cut after "busy" is not judged early. The byte after
// the word must end it: "BUSY: later" counts, "busybox" does not.
bool LumoraRetrieveData::isBusyReply(const QByteArray& received) {
    const qsizetype end = received.indexOf('\n');
    if (end < 4 || received.left(4).compare("busy", Qt::CaseInsensitive) != 0)
        return false;
    const char after = received.at(4);
    return after == '\n' || after == '\r' || after == ' ' || after == ':';
}

QString LumoraRetrieveData::busyMessage() {
    return QStringLiteral("The server is busy, try again in a minute.");
}

QString LumoraRetrieveData::Kb(qint64 bytes) {
    // The default form has six significant digits: 1234567 bytes give "1234.57". At 1000000000
    // bytes it would give "1e+06", so the code below answers "1,000,000".
    const QString shown = QString::number(static_cast<double>(bytes) / 1000.0);
    if (!shown.contains(u'e'))
        return shown;
    // From a gigabyte on the default form turns to exponents ("1e+06"): whole thousands, grouped, instead.
    QString digits = QString::number((bytes + 500) / 1000);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits;
}

// Replaces the socket as the channel of the session; null goes back to the socket. The device is
// not owned here, and the old one is disconnected so that its data no longer drives this object.
void LumoraRetrieveData::setWire(QIODevice* wire) {
    if (m_wire)
        m_wire->disconnect(this);
    m_wire = wire;
    if (m_wire)
        connect(m_wire, &QIODevice::readyRead, this, &LumoraRetrieveData::onReadyRead);
}

// --- the session ---------------------------------------------------------------------------------------

void LumoraRetrieveData::StartSession() {
    // A new session number makes every handler of an older session that is still on the stack (inside a
    // yield or a report) stop touching the object.
    ++m_session;
    m_socket.abort();
    status(QStringLiteral("Connecting to Server"));
    progressBar(0, 0);
    CurrentFetchState = 1;
    m_limits = DownloadLimits::fromPreferences();
    m_address = ServerAddress::current();
    // The round size learned from one server's refusals holds for that server only, so a changed
    // address goes back to the default.
    if (m_address.toString() != m_roundsServer) {
        m_roundsServer = m_address.toString();
        m_filesPerRound = kFilesPerRound;
    }
    heardFromServer();
    // A wire needs no connecting, so the first request goes out right away instead of from
    // onConnected.
    if (m_wire) {
        ContinueFetch();
        return;
    }
    if (!m_address.isValid()) {
        failWith(QString::fromLatin1(kCommunicationError), ServerProblem::badSetting());
        return;
    }
    // Unbuffered: reads go from the kernel straight into our buffers.
    m_socket.connectToHost(m_address.host, m_address.port, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void LumoraRetrieveData::onConnected() {
    const LumoraContext::Scope scope(m_app);
    if (CurrentFetchState == 0)
        return;
    heardFromServer();
    ContinueFetch();
}

void LumoraRetrieveData::onReadyRead() {
    const LumoraContext::Scope scope(m_app);
    const quint64 session = m_session;
    if (CurrentFetchState != 0)
        heardFromServer();
    // Data that arrives while a step lets the event loop run raises no new readyRead, so keep reading
    // until the socket has nothing more (or the session is over).
    while (sessionAlive(session) && ContinueFetch())
        heardFromServer();
}

void LumoraRetrieveData::onSocketError() {
    const LumoraContext::Scope scope(m_app);
    // A late event of a session that is already over reports nothing.
    if (CurrentFetchState == 0)
        return;
    // The server ends the session after a refusal; the line may have come without its line end.
    if (CurrentFetchState == 5 && m_refusedRound >= 0) {
        actOnRefusal();
        return;
    }
    failWith(QString::fromLatin1(kCommunicationError),
             serverDetail(ServerProblem::socketCause(m_socket.error(), m_socket.errorString())));
}

// Restarts the countdown at each sign of life. StartSession and reconnect call it too, so the time
// spent connecting is covered; a timeout of zero or less leaves the timer off.
void LumoraRetrieveData::heardFromServer() {
    if (m_idleTimeoutSeconds > 0)
        m_idleTimer.start(std::chrono::seconds(m_idleTimeoutSeconds));
}

void LumoraRetrieveData::onIdleTimeout() {
    const LumoraContext::Scope scope(m_app);
    if (CurrentFetchState == 0)
        return;
    failWith(QString::fromLatin1(kCommunicationError),
             serverDetail(m_idleTimeoutSeconds == 1
                              ? QStringLiteral("sent nothing for 1 second")
                              : QStringLiteral("sent nothing for %1 seconds").arg(m_idleTimeoutSeconds)) +
                 QStringLiteral(" The preference IdleTimeout or --idle-timeout sets how long an unattended run "
                                "waits."));
}

// The texts are set before CleanUp because it hands ErrorString to the window. The window may
// start another fetch from that report, so callers return right after this call without touching
// the session.
void LumoraRetrieveData::failWith(const QString& message, const QString& detail) {
    ErrorString = message;
    ErrorDetail = detail;
    ComError = true;
    CleanUp(true);
}

// Only records the error, unlike failWith: the caller must still reach CleanUp, which then reports
// it.
void LumoraRetrieveData::formatError(const QString& detail) {
    ComError = true;
    ErrorString = QString::fromLatin1(kFormatError);
    ErrorDetail =
        QStringLiteral("The file list of the update server %1 cannot be used: %2").arg(m_address.toString(), detail);
}

QString LumoraRetrieveData::stage() const {
    switch (CurrentFetchState) {
    case 1:
        return QStringLiteral("while connecting");
    case 2:
        return QStringLiteral("while sending the distribution list");
    case 3:
        return QStringLiteral("while sending the file list");
    case 5:
        return QStringLiteral("after %1 of %2 bytes of the files").arg(blockPos).arg(totalFileSize);
    default:
        return {};
    }
}

// The stage is read from CurrentFetchState, so this text has to be built before CleanUp sets the
// state to 0. Callers do so by passing it as an argument to failWith.
QString LumoraRetrieveData::serverDetail(const QString& cause) const {
    const QString when = stage();
    return ServerProblem::about(m_address, when.isEmpty() ? cause : cause + QStringLiteral(", ") + when);
}

// Runs one step for the current state. True asks onReadyRead to call again because more data may
// be waiting; false means there is nothing to read now or the session has ended or moved on.
bool LumoraRetrieveData::ContinueFetch() {
    if (ComError) {
        CleanUp(true);
        return false;
    }
    switch (CurrentFetchState) {
    case 1:
        RequestDistro();
        return false;
    case 2:
        return ReceiveDistro();
    case 3:
        return ReceiveFilesList();
    case 5:
        return ReceiveChangedFiles();
    default:
        return false;
    }
}

void LumoraRetrieveData::RequestDistro() {
    progressBar(0, 100);
    status(QStringLiteral("Fetching Distribution"));
    send(QByteArrayLiteral("D\n"));
    CurrentFetchState = 2;
    // The buffer and the reply scanner are reset together: the scanner remembers a position in the
    // buffer, which would be wrong for a new reply.
    FilesReceived.clear();
    m_distReply.reset();
}

// Appends what has arrived to FilesReceived: 1 when the caller should look at the buffer, 0 when
// nothing came, -1 on a read error. The buffer is grown before the read and cut back to the bytes
// really read.
int LumoraRetrieveData::readListChunk() {
    const qsizetype old = FilesReceived.size();
    // One byte past the limit is enough to know that the limit was passed.
    const qint64 room = m_limits.maxListSize + 1 - old;
    // The buffer is already past the limit. Answering 1 sends the caller on to waitForRestOfList,
    // which ends the session; 0 would leave it waiting.
    if (room <= 0)
        return 1;
    const qint64 want = std::min(room, std::max(kListChunk, wire().bytesAvailable()));
    FilesReceived.resize(old + want);
    const qint64 got = wire().read(FilesReceived.data() + old, want);
    FilesReceived.resize(old + std::max<qint64>(got, 0));
    if (got < 0)
        return -1;
    return got > 0 ? 1 : 0;
}

// True when new bytes are in the buffer and the session is still the caller's. The yield lets the
// window stay responsive during a long list, but it can also run a cancel or a new fetch, hence
// the check after it.
bool LumoraRetrieveData::takeListChunk(quint64 session) {
    const int read = readListChunk();
    if (read < 0) {
        failWith(QString::fromLatin1(kCommunicationError),
                 serverDetail(ServerProblem::socketCause(m_socket.error(), wire().errorString())));
        return false;
    }
    if (read == 0)
        return false;
    Platform::yieldToEventLoop();
    return sessionAlive(session);
}

// Called while the reply has no end yet. True lets onReadyRead read again, and that loop stops
// once a read brings nothing.
bool LumoraRetrieveData::waitForRestOfList() {
    if (FilesReceived.size() > m_limits.maxListSize) {
        failWith(QString::fromLatin1(kCommunicationError),
                 serverDetail(QStringLiteral("sent a list longer than %1 bytes without its end (the limit is the "
                                             "preference MaxListSize)")
                                  .arg(m_limits.maxListSize)));
        return false;
    }
    return true;
}

bool LumoraRetrieveData::ReceiveDistro() {
    const quint64 session = m_session;
    if (!takeListChunk(session))
        return false;
    // Only the first length bytes are the reply. The busy test comes second, so a complete
    // distribution reply is not mistaken for a refusal whatever its first line says.
    const qsizetype length = m_distReply.completeLength(FilesReceived);
    if (length < 0 && isBusyReply(FilesReceived)) {
        const QByteArray line = FilesReceived.left(FilesReceived.indexOf('\n')).trimmed();
        // Known before the report, which may try again at once.
        ServerBusy = true;
        failWith(busyMessage(), serverDetail(QStringLiteral("takes no more sessions now (it answered \"%1\")")
                                                 .arg(QString::fromUtf8(line.left(200)))));
        return false;
    }
    if (length < 0)
        return waitForRestOfList();
    // A download of files needs this reply only to be over; its distributions are not parsed.
    if (FetchTo == 0 || FetchTo == 1)
        CurrentDists = ParseDistributions(QString::fromUtf8(FilesReceived.constData(), length), DBVersion);
    if (FetchTo == 0) {
        CleanUp(true);
        return false;
    }
    UsingVersion = PreferenceKeys::UseDistribution.read(m_app.installation.preferences);
    CurrentFetchState = 3;
    progressBar(0, 0);
    if (FetchTo != 2)
        status(QStringLiteral("Fetching current distribution file list"));
    send(QByteArray("P ") + UsingVersion.toUtf8() + '\n');
    FilesReceived.clear();
    return sessionAlive(session);
}

bool LumoraRetrieveData::ReceiveFilesList() {
    const quint64 session = m_session;
    if (!takeListChunk(session))
        return false;
    if (!DistributionReply::fileListComplete(FilesReceived))
        return waitForRestOfList();
    if (ComError) {
        CleanUp(true);
        return false;
    }
    // The connection has served its purpose before the parsing begins. ParseFiles reports nothing
    // itself: it leaves ComError set on a bad list, and CleanUp chooses the error or the done
    // report by it.
    if (FetchTo == 1) {
        m_socket.abort();
        ParseFiles(FilesReceived);
        CleanUp(false);
        return false;
    }
    // For a download the list is received and dropped, as ChangedFiles already says what to ask
    // for.
    FilesReceived.clear();
    RequestChangedFiles();
    return sessionAlive(session);
}

void LumoraRetrieveData::ParseFiles(const QByteArray& text) {
    const DownloadLimits limits = DownloadLimits::fromPreferences();
    // A list names tens of thousands of files: its lines are looked at in place, and only the names and
    // digests kept become strings of their own.
    const QString all = QString::fromUtf8(text);
    QList<QStringView> lines;
    lines.reserve(text.count('\n') + 1);
    for (const QStringView line : QStringView(all).tokenize(u'\n'))
        lines.append(line);
    // The lines that can hold record data: not the empty rest after the last line feed, and not the final
    // "D" that ends the list, so a record cut short by the end is caught.
    qsizetype usable = lines.size();
    if (usable > 0 && lines.last().isEmpty())
        --usable;
    if (usable > 0 && isDLine(lines.at(usable - 1)))
        --usable;
    CurrentFiles->reserve(CurrentFiles->size() + usable / 3);
    // The game folder ignores case, so two names that differ only in case are one file: the download
    // would ask for it twice and wait for bytes that never come. Names are compared as they are requested,
    // at their enabled place; the few that name a disabled one are kept turned in `enabled`.
    QHash<CaseFoldedKey, QStringView> seen;
    seen.reserve(usable / 3);
    QStringList enabled;
    qint64 compressedTotal = 0;
    // A record is three lines: name, "size compressed-size" and digest. "a.lua", "10 5", "abc",
    // "D" and the empty rest give five lines with usable 3: i = 0 reads the record, i = 3 finds
    // "D" and returns. Without the digest line usable is 2, so i + 2 reaches it and record 1 is
    // reported as cut short.
    for (qsizetype i = 0; i <= lines.size() - 2; i += 3) {
        const QStringView name = lines.at(i);
        if (isDLine(name))
            return;
        const qsizetype record = i / 3 + 1;
        if (i + 2 >= usable) {
            formatError(QStringLiteral("record %1 (%2) is cut short").arg(record).arg(name));
            return;
        }
        if (!LumraFunctions::IsSafeRelativeName(name)) {
            formatError(QStringLiteral("record %1 names \"%2\", which is not a name below the game folder")
                            .arg(record)
                            .arg(name));
            return;
        }
        auto file = std::make_shared<LumoraFile>();
        file->changeType = 0;
        const QStringView sizes = lines.at(i + 1);
        const qsizetype blank = sizes.indexOf(u' ');
        if (blank < 0 || !parseSize(sizes.left(blank), limits.maxFileSize, &file->fileSize) ||
            !parseSize(sizes.mid(blank + 1), limits.maxFileSize, &file->CompressedSize)) {
            formatError(QStringLiteral("the sizes of record %1 (%2) are \"%3\", not two sizes of at most %4 bytes")
                            .arg(record)
                            .arg(name, sizes)
                            .arg(limits.maxFileSize));
            return;
        }
        compressedTotal += file->CompressedSize;
        // Tested after each record, so the sum cannot grow far past the limit before the list is
        // refused.
        if (compressedTotal > limits.maxDownloadSize) {
            formatError(QStringLiteral("its files are more than %1 bytes in all (the preference MaxDownloadSize)")
                            .arg(limits.maxDownloadSize));
            return;
        }
        // The name goes into the record before the key is taken, because the key may be a view
        // into that string. The record lives on in CurrentFiles, so the view stays good while seen
        // is used.
        file->fileName = name.toString();
        const QStringView key = LumraFunctions::EnabledNameView(file->fileName, enabled);
        const auto earlier = seen.constFind(CaseFoldedKey{key});
        if (earlier != seen.cend()) {
            formatError(QStringLiteral("it holds %1 and %2, whose names differ only in case; the game folder "
                                       "holds one file for both")
                            .arg(earlier.value(), name));
            return;
        }
        seen.insert(CaseFoldedKey{key}, name);
        file->md5Sum = lines.at(i + 2).toString();
        CurrentFiles->append(std::move(file));
    }
}

void LumoraRetrieveData::RequestChangedFiles() {
    if (ComError) {
        CleanUp(true);
        return;
    }
    // Reached after reconnect, once the new session has been through "D" and "P" again. blockPos
    // already stands where the blocks of this file begin, so the new blocks continue the old ones
    // without a gap.
    if (m_resumeFile >= 0) {
        // A download going on in a new session: the buffer and the sizes stay, the rest is asked for.
        const qsizetype first = m_resumeFile;
        m_resumeFile = -1;
        sendRounds(first);
        if (ComError) {
            CleanUp(true);
            return;
        }
        CurrentFetchState = 5;
        return;
    }
    totalFileSize = 0;
    status(QStringLiteral("Requesting Changed Files"));
    const LumoraFileList& list = tocs ? TocFiles : ChangedFiles;
    if (tocs)
        status(QStringLiteral("Requesting Changed TOCs Files"));
    else
        status(QStringLiteral("Requesting Changed Files"));

    // The records may have been made or changed since the list was read: check the sizes again before
    // anything is sent or allocated.
    const DownloadLimits limits = DownloadLimits::fromPreferences();
    qint64 total = 0;
    for (const LumoraFilePtr& file : list) {
        if (file->CompressedSize < 0 || file->CompressedSize > limits.maxFileSize) {
            formatError(QStringLiteral("%1 has the compressed size %2, not a size of at most %3 bytes (the "
                                       "preference MaxFileSize)")
                            .arg(file->fileName)
                            .arg(file->CompressedSize)
                            .arg(limits.maxFileSize));
            CleanUp(true);
            return;
        }
        total += file->CompressedSize;
        if (total > limits.maxDownloadSize) {
            formatError(QStringLiteral("the files to download are more than %1 bytes in all (the preference "
                                       "MaxDownloadSize)")
                            .arg(limits.maxDownloadSize));
            CleanUp(true);
            return;
        }
    }
    // Any earlier download is dropped first, so two of them are never held at once.
    ClearDownload();
    // The limit itself still counts as small: with 32 MiB, a total of 33554432 bytes stays in
    // memory and one byte more goes to the disk.
    if (total > limits.maxInMemory) {
        // A large download goes to the disk of the game folder as it arrives: memory stays bounded, and
        // the space check before the update counted it.
        const FileItem game = m_app.installation.GetWoWFolder();
        const QString folder = game ? game.absolutePath() : m_app.platform.dataFolder();
        QString why;
        m_spill = DownloadSpill::create(folder, total, &why);
        if (!m_spill) {
            failWith(QString::fromLatin1(kCommunicationError),
                     QStringLiteral("The download of %1 bytes from the update server %2 could not be kept in %3: %4")
                         .arg(total)
                         .arg(m_address.toString(), folder, why));
            return;
        }
        // One 1 MiB buffer, kept for later downloads, takes each read before it is appended to the
        // spill.
        if (m_spillChunk.isEmpty())
            m_spillChunk.resize(qsizetype(1) << 20);
    } else {
        try {
            m_compressedData.resize(total);
        } catch (const std::bad_alloc&) {
            m_compressedData = QByteArray();
        }
        // Covers a failed allocation, whether it threw or left the array short or without data. An
        // empty download passes, since no byte will be written.
        if (m_compressedData.size() != total || (total > 0 && !m_compressedData.data())) {
            m_compressedData = QByteArray();
            failWith(QString::fromLatin1(kCommunicationError),
                     QStringLiteral("The download of %1 bytes from the update server %2 does not fit in memory.")
                         .arg(total)
                         .arg(m_address.toString()));
            return;
        }
        // The download buffer is written once from front to back.
        MemoryTuning::preferHugePages(m_compressedData.data(), m_compressedData.size());
    }

    // The flag tells the extraction which files own bytes in the download; the total is what
    // ReceiveChangedFiles waits for.
    for (const LumoraFilePtr& file : list) {
        file->download = true;
        totalFileSize += file->CompressedSize;
    }
    // Must be 0 before sendRounds, which counts the starts of the rounds from it.
    blockPos = 0;
    sendRounds(0);
    if (ComError) {
        CleanUp(true);
        return;
    }

    progressText(QStringLiteral("Downloading files (0 of ") + Kb(totalFileSize) + QStringLiteral(" Kbytes)"));
    progressBar(0, totalFileSize);
    CurrentFetchState = 5;
    // Files without bytes bring no data and so no readyRead; without this the session would wait
    // until the idle timeout.
    if (totalFileSize == 0)
        CleanUp(true);
}

// Asks for all files from first on in a single send and notes where the blocks of each round will
// begin. With two files per round and compressed sizes 10, 20 and 5, the rounds are files 0-1
// starting at 0 and file 2 starting at 30. The blocks of first must begin at blockPos.
void LumoraRetrieveData::sendRounds(qsizetype first) {
    const LumoraFileList& list = tocs ? TocFiles : ChangedFiles;
    m_rounds.clear();
    m_nextRound = 0;
    m_refusedRound = -1;
    m_refusal.clear();
    QByteArray requests;
    qint64 offset = blockPos;
    for (qsizetype i = first; i < list.size(); i += m_filesPerRound) {
        const qsizetype files = std::min<qsizetype>(m_filesPerRound, list.size() - i);
        m_rounds.append({i, files, offset});
        for (qsizetype j = i; j < i + files; ++j) {
            const LumoraFilePtr& file = list.at(j);
            requests += "c\n";
            requests += LumraFunctions::EnabledName(file->fileName).toUtf8();
            requests += '\n';
            offset += file->CompressedSize;
        }
        requests += "C\n";
    }
    send(requests);
}

bool LumoraRetrieveData::ReceiveChangedFiles() {
    const quint64 session = m_session;
    // Once a refusal has begun, what follows is its text and must not be stored as blocks.
    if (m_refusedRound >= 0)
        return ReceiveRefusal();
    const qint64 remaining = totalFileSize - blockPos;
    if (remaining <= 0) {
        CleanUp(true);
        return false;
    }
    // Bytes beyond the expected total are never asked for, so they are not stored.
    char* into = m_spill ? m_spillChunk.data() : m_compressedData.data() + blockPos;
    // In memory the bytes land straight in their final place; with a spill they pass through the
    // chunk, at most 1 MiB at a time.
    const qint64 got = wire().read(into, m_spill ? std::min<qint64>(remaining, m_spillChunk.size()) : remaining);
    if (got < 0) {
        failWith(QString::fromLatin1(kCommunicationError),
                 serverDetail(ServerProblem::socketCause(m_socket.error(), wire().errorString())));
        return false;
    }
    if (got == 0)
        return false;
    // A refusal can begin in the middle of a chunk. With blockPos 25, a refused round starting at
    // 30 and 10 bytes read, blocks is 5: those are kept, and the other 5 begin the refusal line.
    const qsizetype refused = refusedRoundIn(into, got);
    const qint64 blocks = refused >= 0 ? m_rounds.at(refused).start - blockPos : got;
    if (m_spill && blocks > 0) {
        QString why;
        // Written before the progress report, because the report may run code that ends the
        // session or drops the spill.
        if (!m_spill->append(into, blocks, &why)) {
            failWith(QString::fromLatin1(kCommunicationError),
                     QStringLiteral("The download from the update server %1 could not be written to %2 after %3 "
                                    "bytes: %4")
                         .arg(m_address.toString(), m_spill->folder())
                         .arg(blockPos)
                         .arg(why));
            return false;
        }
    }
    // The report shows the position before this chunk. It follows the read so that a wake-up without
    // data reports nothing.
    progressText(
        (tocs ? QStringLiteral("Downloading changed TOC files (") : QStringLiteral("Downloading changed files (")) +
        Kb(blockPos) + QStringLiteral(" of ") + Kb(totalFileSize) + QStringLiteral(" Kbytes)"));
    progressBar(blockPos, totalFileSize);
    // A report may have cancelled or restarted the fetch, and then blockPos belongs to another
    // session.
    if (!sessionAlive(session))
        return false;
    if (ComError) {
        CleanUp(true);
        return false;
    }
    blockPos += blocks;
    if (refused >= 0) {
        m_refusedRound = refused;
        // Copied out because into points to the download buffer or the chunk, which later reads
        // fill again. The start of the line may be all there is so far; ReceiveRefusal collects
        // the rest.
        m_refusal = QByteArray(into + blocks, got - blocks);
        if (m_refusal.contains('\n') || m_refusal.size() >= kLongestRefusal) {
            actOnRefusal();
            return false;
        }
        return sessionAlive(session);
    }
    if (blockPos >= totalFileSize) {
        CleanUp(true);
        return false;
    }
    Platform::yieldToEventLoop();
    return sessionAlive(session);
}

// Looks at the first byte of each round that begins within this chunk and answers the round where
// it is 'r', or -1. It must run before blockPos moves, as data[0] is taken for the byte at
// blockPos. m_nextRound stays on a round that begins past the chunk, so the next call finds it.
qsizetype LumoraRetrieveData::refusedRoundIn(const char* data, qint64 length) {
    while (m_nextRound < m_rounds.size()) {
        const qint64 at = m_rounds.at(m_nextRound).start - blockPos;
        if (at >= length)
            return -1;
        // Rounds without bytes begin where the next one does: the earliest of them is the refused one.
        if (at >= 0 && data[at] == 'r')
            return m_nextRound;
        ++m_nextRound;
    }
    return -1;
}

bool LumoraRetrieveData::ReceiveRefusal() {
    char more[kLongestRefusal];
    // Leaves room for at least one byte and at most what is missing up to the longest refusal, so
    // the read fits the array.
    const qint64 got = wire().read(more, kLongestRefusal - std::min(m_refusal.size(), kLongestRefusal - 1));
    if (got > 0)
        m_refusal.append(more, got);
    if (got < 0 || m_refusal.contains('\n') || m_refusal.size() >= kLongestRefusal) {
        actOnRefusal();
        return false;
    }
    return got > 0;
}

// Reads the number out of "refused: more than 500 file requests", which gives 500; text after
// "requests" is ignored. At most nine digits are taken, so toInt cannot overflow. A zero gives
// nothing, since rounds of no files would never advance.
std::optional<qint32> LumoraRetrieveData::refusalLimit(const QByteArray& line) {
    static const QByteArray prefix = QByteArrayLiteral("refused: more than ");
    if (!line.startsWith(prefix))
        return std::nullopt;
    qsizetype end = prefix.size();
    while (end < line.size() && line.at(end) >= '0' && line.at(end) <= '9')
        ++end;
    if (end == prefix.size() || end - prefix.size() > 9 || !line.mid(end).startsWith(" file requests"))
        return std::nullopt;
    const qint32 limit = line.mid(prefix.size(), end - prefix.size()).toInt();
    return limit > 0 ? std::optional<qint32>(limit) : std::nullopt;
}

void LumoraRetrieveData::actOnRefusal() {
    // Copied, because reconnect and a fetch started from an error report both clear m_rounds.
    const Round round = m_rounds.at(m_refusedRound);
    const bool progressed = m_refusedRound > 0;
    const qsizetype end = m_refusal.indexOf('\n');
    const QByteArray line = end < 0 ? m_refusal : m_refusal.left(end);
    const std::optional<qint32> limit = refusalLimit(line);
    if (!limit) {
        // The line may be any bytes, so at most 60 are shown, with those outside printable ASCII
        // as question marks.
        QString shown = QString::fromLatin1(line.left(60));
        for (QChar& c : shown) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                c = u'?';
        }
        failWith(QString::fromLatin1(kCommunicationError),
                 serverDetail(QStringLiteral("sent \"%1\" where the blocks of %2 should begin")
                                  .arg(shown, (tocs ? TocFiles : ChangedFiles).at(round.firstFile)->fileName)));
        return;
    }
    // Smaller rounds help a server that takes fewer per round; another session helps one that counts all
    // the rounds of a session, once this session brought some. Anything else would ask the same again.
    const bool smaller = round.files > *limit;
    if ((!smaller && !progressed) || m_wire) {
        failWith(QString::fromLatin1(kCommunicationError),
                 serverDetail(QStringLiteral("refused more than %1 file requests in one session").arg(*limit)));
        return;
    }
    if (smaller)
        m_filesPerRound = *limit;
    // blockPos was moved to the start of this round when the refusal was found, so the blocks of
    // firstFile continue exactly there.
    m_resumeFile = round.firstFile;
    reconnect();
}

// Opens a new connection for the same download. Unlike StartSession it keeps the address and the
// limits; blockPos, totalFileSize and the blocks received stay as well. The new session number
// stops steps of the old one still on the stack.
void LumoraRetrieveData::reconnect() {
    ++m_session;
    m_socket.abort();
    m_rounds.clear();
    m_refusedRound = -1;
    m_refusal.clear();
    status(QStringLiteral("Connecting to Server"));
    CurrentFetchState = 1;
    heardFromServer();
    m_socket.connectToHost(m_address.host, m_address.port, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

// The single end of a session. The first call sets the state to 0, so later calls, such as those
// after an error already reported, return at once. With close false the socket is left as it is.
void LumoraRetrieveData::CleanUp(bool close) {
    if (errorHandled || CurrentFetchState == 0)
        return;
    if (ComError && ErrorString.isEmpty()) {
        ErrorString = QStringLiteral("Error");
        ErrorDetail.clear();
    }
    if (close)
        m_socket.abort();
    // Set before the window is told: its handler may start the next fetch from inside the report,
    // and nothing after the report may overwrite that fetch's state.
    CurrentFetchState = 0;
    m_idleTimer.stop();
    if (ComError) {
        errorHandled = true;
        if (theWindow)
            theWindow->LumoraDownloadError(ErrorString);
        return;
    }
    // A cancelled fetch ends without a report.
    if (DownloadCanceled || !theWindow)
        return;
    switch (FetchTo) {
    case 0:
        theWindow->LumoraDownloadDistroDone();
        break;
    case 1:
        theWindow->LumoraDownloadFileListDone();
        break;
    case 2:
        if (tocs)
            theWindow->LumoraDownloadTOCsDone();
        else
            theWindow->LumoraDownloadChangedDone();
        break;
    default:
        ErrorString = QStringLiteral("Unknown FetchTo State");
        ErrorDetail.clear();
        theWindow->LumoraDownloadError(ErrorString);
        break;
    }
}

void LumoraRetrieveData::send(const QByteArray& bytes) {
    wire().write(bytes);
    // Flushing hands the request to the network now instead of when the event loop next runs. A
    // plain QIODevice has no flush, so a wire goes without.
    if (!m_wire)
        m_socket.flush();
}

// --- reports -------------------------------------------------------------------------------------------

void LumoraRetrieveData::status(const QString& text) {
    if (theWindow)
        theWindow->LumoraUpdateStatus(text);
}

void LumoraRetrieveData::progressBar(qint64 value, qint64 maximum) {
    if (!theWindow)
        return;
    // The window takes 32-bit values; a download above 2 GiB is scaled down, which keeps the fraction.
    int shift = 0;
    // At a maximum of 4 GiB the shift becomes 2, and 1 GiB of 4 GiB is shown as 268435456 of
    // 1073741824. Both numbers take the same shift.
    while ((maximum >> shift) > std::numeric_limits<qint32>::max())
        ++shift;
    theWindow->LumoraUpdateProgressBar(static_cast<qint32>(value >> shift), static_cast<qint32>(maximum >> shift));
}

void LumoraRetrieveData::progressText(const QString& text) {
    if (theWindow)
        theWindow->LumoraUpdateProgressText(text, 1);
}
