/*
 * Uploads the addon's saved data and the new parts of the game's cache files over one socket.
 * StartUpload gathers and compresses everything before connecting; the socket's signals then drive
 * the exchange. CurrentFetchState holds the step: 0 idle, 1 connecting, 2 waiting for the
 * distribution list, 3 logging in, 4 sending. An exchange ends in finishSent or fail, and both go
 * through Cleanup, which reports UploadDone. The uploaded blocks are cut from the saved files only
 * in finishSent, so a failed exchange leaves those files as they were.
 */
#include "net/DataUpload.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include <zlib.h>

#include <QFile>

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/MainWindowHooks.h"
#include "core/TextUtil.h"
#include "layout/LumraFunctions.h"
#include "net/DownloadLimits.h"
#include "platform/FolderListingCache.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

namespace {

const char* const kCommunicationError = "There was a communication error with the server";
// In lower case because BuildGameData searches a lowered copy of the file; a capital letter here
// would never match.
const QByteArray kBlockStart = "lorekeep_data = {";

// The game's cache files and the preference that holds how far each has been taken, in upload order.
struct CacheFile {
    const char* fileName;
    const PreferenceKey* key;
};
constexpr CacheFile kCacheFiles[] = {
    {"creaturecache.wdb", &PreferenceKeys::wdbCreatureCache},
    {"questcache.wdb", &PreferenceKeys::wdbQuestCache},
    {"itemcache.wdb", &PreferenceKeys::wdbItemCache},
    {"npccache.wdb", &PreferenceKeys::wdbNpcCache},
    {"itemnamecache.wdb", &PreferenceKeys::wdbItemNameCache},
    {"pagetextcache.wdb", &PreferenceKeys::wdbPageTextCache},
    {"gameobjectcache.wdb", &PreferenceKeys::wdbGameObjectCache},
};

// The last 16 bytes of a cache file are never sent.
constexpr qint64 kCacheTail = 16;
// What the login reply needs of what arrived: its end, and the last line for an error text.
constexpr qsizetype kKeptReply = 256;

// The buffer gets zlib's upper bound for this input, so it cannot be too small. compress2 takes
// length as the room available and sets it to the bytes written, to which the result is then cut.
// On failure the result is empty and ok is false.
QByteArray compressed(const QByteArray& data, bool* ok) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(length), Qt::Uninitialized);
    *ok = compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
                    static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) == Z_OK;
    out.resize(*ok ? static_cast<qsizetype>(length) : 0);
    return out;
}

// A reply line as an error text may quote it: printable ASCII, at most 60 characters.
QString printable(const QByteArray& line) {
    QString text;
    for (const char c : line.left(60))
        text += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QChar(u'?');
    return text;
}

void logLine(const QString& text) {
    if (LumoraContext::current().log)
        LumoraContext::current().log->LogString(text);
}

void logWarning(const QString& text) {
    if (LumoraContext::current().log)
        LumoraContext::current().log->WarnString(text);
}

} // namespace

DataUpload::DataUpload(QObject* parent)
    : QObject(parent) {
    connect(&m_socket, &QTcpSocket::connected, this, &DataUpload::onConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &DataUpload::onReadyRead);
    connect(&m_socket, &QTcpSocket::bytesWritten, this, &DataUpload::onBytesWritten);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &DataUpload::onSocketError);
    // Single shot: the timer fires only when nothing restarted it for the whole interval, and each
    // sign of traffic restarts it.
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &DataUpload::onIdle);
}

DataUpload::~DataUpload() {
    // Disconnected before the abort, so that closing the socket cannot call a slot of an object
    // being destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
}

QString DataUpload::preference(const PreferenceKey& key) const {
    return key.read(m_app.installation.preferences);
}

// --- start ---------------------------------------------------------------------------------------------

void DataUpload::StartUpload(qint32 mode, bool& started) {
    // The preference UploadData is matched against the caller's mode: "0" never uploads, "1" only
    // in mode 1, "2" in mode 2 or, with AutoPatch "1", in any mode. So "2" with mode 1 goes on
    // only when AutoPatch is "1". A refused call still reports UploadDone, but leaves started as
    // the caller set it.
    const QString want = preference(PreferenceKeys::UploadData);
    const QString autoPatch = preference(PreferenceKeys::AutoPatch);
    // "2" uploads at start-up, and after an automatic patch, which took the start-up upload's place.
    if (want == QStringLiteral("0") || (want == QStringLiteral("2") && mode != 2 && autoPatch != QStringLiteral("1")) ||
        (want == QStringLiteral("1") && mode != 1)) {
        m_app.progress().UploadDone();
        return;
    }
    if (CurrentFetchState != 0) {
        // The running upload reports when it is over; its files must not be read and cut twice.
        started = true;
        return;
    }

    SavedVarFiles.clear();
    UploadData.clear();
    m_rewrites.clear();
    DataSize = 0;
    CurrentFetchState = 1;
    User = preference(PreferenceKeys::UserName);
    if (User.isEmpty())
        User = QStringLiteral("anonymous");
    // The user name serves as the password unless a named user has one stored; for anonymous no
    // stored password is looked up.
    pass = User;
    if (User.compare(QStringLiteral("anonymous"), Qt::CaseInsensitive) != 0 && m_app.installation.preferences) {
        QString stored;
        if (m_app.installation.preferences->GetPref(PreferenceKeys::Password.key(), stored))
            pass = stored;
    }

    // Having nothing to send ends here quietly: no connection and no error message, but started is
    // set and UploadDone is reported, so the caller need not tell this from a finished upload.
    if (!BuildUploadData() || ComError) {
        CurrentFetchState = 0;
        pass.clear();
        m_rewrites.clear();
        started = true;
        m_app.progress().UploadDone();
        return;
    }

    m_address = ServerAddress::current();
    m_maxListSize = DownloadLimits::fromPreferences().maxListSize;
    const qint64 seconds = TextUtil::leadingNumber(preference(PreferenceKeys::UploadTimeout));
    // Zero or less selects the default, and the upper limit is one day: 100000 becomes 86400. The
    // limit is applied before the cast, so a huge value cannot overflow qint32.
    m_timeoutSeconds = static_cast<qint32>(seconds > 0 ? std::min<qint64>(seconds, 24 * 3600) : defaultTimeoutSeconds);
    m_received.clear();
    m_distReply.reset();
    m_lastLine.clear();
    m_closing = false;

    m_app.progress().LumoraUpdateStatus(QStringLiteral("Connecting to server for data upload"));
    m_app.progress().ShowProgressBar();
    m_app.progress().SetWaitCursor(true);
    started = true;
    logLine(QStringLiteral("Uploading game data to %1 as %2: %3 bytes, %4 compressed")
                .arg(m_address.isValid() ? m_address.toString() : QStringLiteral("(no valid address)"), User,
                     QString::number(m_expandedSize), QString::number(DataSize)));
    // Checked only after the progress display is up, because fail ends in Cleanup, which takes the
    // wait cursor down again.
    if (!m_address.isValid()) {
        fail(QStringLiteral("the preference UpdateServer (\"%1\") is not a valid server address")
                 .arg(preference(PreferenceKeys::UpdateServer)));
        return;
    }
    // Started before connecting, so a server that never answers also runs into the time limit.
    m_idle.start(std::chrono::seconds(m_timeoutSeconds));
    // Drops whatever an earlier connection left, as connectToHost needs an unconnected socket.
    m_socket.abort();
    m_socket.connectToHost(m_address.host, m_address.port);
}

// --- what is sent --------------------------------------------------------------------------------------

bool DataUpload::BuildUploadData() {
    // Fills SavedVarFiles, UploadData and m_rewrites, and answers false when there is nothing to
    // send or compressing failed. Nothing is changed in the game folder here.
    const FileItem game = m_app.installation.GetWoWFolder();
    if (!game || !game.exists())
        return false;
    FolderListingCache::Scope listings;
    bool exists = false;
    const FileItem wtf = game.child(QStringLiteral("WTF"), &exists);
    if (!exists || !wtf.isFolder())
        return false;
    const FileItem accounts = wtf.child(QStringLiteral("Account"), &exists);
    if (!exists || !accounts.isFolder())
        return false;
    for (const FileItem& account : accounts.entries()) {
        if (account.name().startsWith(u'.') || !account.isFolder())
            continue;
        // Each account may hold the data in two places, SavedVariables.lua beside the folder or
        // Lorekeep.lua inside it; both are taken when present.
        const FileItem savedVariables = account.child(QStringLiteral("SavedVariables.lua"), &exists);
        if (exists && !savedVariables.isFolder())
            SavedVarFiles.append(savedVariables);
        const FileItem folder = account.child(QStringLiteral("SavedVariables"), &exists);
        if (exists && folder.isFolder()) {
            const FileItem lorekeep = folder.child(QStringLiteral("Lorekeep.lua"), &exists);
            if (exists && !lorekeep.isFolder())
                SavedVarFiles.append(lorekeep);
        }
    }
    if (SavedVarFiles.isEmpty())
        return false;

    // Only read here: what is cut out is written back once the server has taken the upload.
    for (const FileItem& file : std::as_const(SavedVarFiles)) {
        bool readable = false;
        const QByteArray original = file.readAll(-1, &readable);
        if (!readable) {
            logWarning(QStringLiteral("Could not read %1 for the game data upload").arg(file.absolutePath()));
            continue;
        }
        // BuildGameData removes the block from this copy. Both versions are kept in m_rewrites for
        // rewriteSavedVariables, which needs them after the exchange.
        QByteArray cut = original;
        const QByteArray section = BuildGameData(cut);
        if (section.isEmpty())
            continue;
        UploadData += section;
        m_rewrites.append({file, original, cut});
    }
    // Cache data is never sent alone. Returning before BuildCacheInfo also leaves the stored cache
    // positions untouched, so the new cache bytes wait for an upload that has a saved block.
    if (UploadData.isEmpty())
        return false;

    BuildCacheInfo();
    m_expandedSize = UploadData.size();
    bool ok = false;
    UploadData = compressed(UploadData, &ok);
    // DataSize is a qint32, so a larger result is refused rather than cut off by the cast.
    if (!ok || UploadData.size() > std::numeric_limits<qint32>::max()) {
        logWarning(QStringLiteral("Could not compress %1 bytes of game data").arg(m_expandedSize));
        UploadData.clear();
        m_rewrites.clear();
        return false;
    }
    DataSize = static_cast<qint32>(UploadData.size());
    // Saves the cache positions that ExtractWDBData has just set.
    if (m_app.installation.preferences)
        m_app.installation.preferences->SavePrefs();
    return true;
}

// Cuts the first Lorekeep_Data block out of text and returns it with its header line; without a
// complete block it returns nothing and leaves text alone.
QByteArray DataUpload::BuildGameData(QByteArray& text) {
    // Lowering a QByteArray changes ASCII letters only and keeps the length, so an offset found
    // here is valid in text as well.
    const QByteArray lowered = text.toLower();
    const qsizetype a = lowered.indexOf(kBlockStart);
    if (a < 0)
        return {};
    const QByteArray tail = text.mid(a);
    // The block ends at a closing brace at the start of a line. The second search accepts a brace
    // not followed directly by a line feed, such as one at the very end of the file.
    qsizetype d = tail.indexOf("\n}\n");
    if (d < 0)
        d = tail.indexOf("\n}");
    if (d < 0)
        return {};
    // The 2 takes in the line feed and the brace; a line feed after the brace stays in text.
    const QByteArray block = tail.left(d + 2);
    text = text.left(a) + tail.mid(d + 2);
    // The size includes the two line feeds added after the block. For "Lorekeep_Data = {\n}\n" d
    // is 17, the block has 19 bytes and the header says 21.
    return "Lorekeep_Data " + QByteArray::number(block.size() + 2) + '\n' + block + "\n\n";
}

void DataUpload::BuildCacheInfo() {
    for (const CacheFile& cache : kCacheFiles)
        UploadData += ExtractWDBData(QString::fromLatin1(cache.fileName), *cache.key);
}

// Returns the part of one cache file not yet taken, under a line with its name and size. With 1016
// bytes and a stored position of 600, end is 1000: 400 bytes are sent and 1000 is stored. If the
// file has not grown by the next run, from equals end and nothing is sent.
QByteArray DataUpload::ExtractWDBData(const QString& fileName, const PreferenceKey& key) {
    const FileItem game = m_app.installation.GetWoWFolder();
    if (!game)
        return {};
    bool exists = false;
    const FileItem wdb = game.child(QStringLiteral("WDB"), &exists);
    if (!exists || !wdb.isFolder())
        return {};
    const FileItem file = wdb.child(fileName, &exists);
    if (!exists || file.isFolder())
        return {};
    const qint64 length = file.length();
    const qint64 end = length - kCacheTail;
    qint64 from = TextUtil::leadingNumber(preference(key));
    // A file shorter than what was taken was rebuilt by the game: it is sent from its beginning.
    if (length < from)
        from = 0;
    // Stored before anything is sent: data of a failed upload is not sent again.
    if (m_app.installation.preferences)
        m_app.installation.preferences->SetPref(key.key(), QString::number(std::max<qint64>(end, 0)));
    if (from == end)
        return {};
    // Catches a file that shrank by less than the tail: stored 1000 and length 1010 give an end of
    // 994, so the 994 bytes are sent from the beginning.
    if (end < from || from < 0)
        from = 0;
    // A file of 16 bytes or fewer has nothing before its tail; end is then zero or negative.
    if (end <= from)
        return {};
    QFile in(file.absolutePath());
    if (!in.open(QIODevice::ReadOnly) || !in.seek(from)) {
        logWarning(QStringLiteral("Could not read %1: %2").arg(file.absolutePath(), in.errorString()));
        return {};
    }
    const QByteArray bytes = in.read(end - from);
    if (bytes.isEmpty())
        return {};
    // The size is that of the bytes really read, so the header stays true if the read returned
    // fewer than asked for.
    return fileName.toLatin1() + ' ' + QByteArray::number(bytes.size()) + '\n' + bytes;
}

// --- the exchange --------------------------------------------------------------------------------------

void DataUpload::onConnected() {
    // Slots run from the event loop, where another context may be current. The scope makes this
    // upload's context current, which logLine and logWarning look up.
    const LumoraContext::Scope scope(m_app);
    if (CurrentFetchState != 1)
        return;
    if (ComError) {
        Cleanup();
        return;
    }
    // Without an argument the timer restarts with the interval set in StartUpload.
    m_idle.start();
    m_app.progress().LumoraUpdateProgressBar(0, 100);
    m_socket.write("D\n", 2);
    CurrentFetchState = 2;
}

void DataUpload::onReadyRead() {
    const LumoraContext::Scope scope(m_app);
    if (CurrentFetchState == 0 || m_closing)
        return;
    m_idle.start();
    // The state is checked again on each round, because takeArrival can fail or end the upload.
    // Arrivals are handled in pieces of at most 64 KB.
    while (CurrentFetchState != 0 && !m_closing && m_socket.bytesAvailable() > 0) {
        const QByteArray data = m_socket.read(64 * 1024);
        if (data.isEmpty() || !takeArrival(data))
            return;
    }
}

// Handles one piece of input according to the step; false tells onReadyRead to stop reading.
bool DataUpload::takeArrival(const QByteArray& data) {
    switch (CurrentFetchState) {
    case 2: {
        if (ComError) {
            Cleanup();
            return false;
        }
        // The distribution list is not used; it is complete once its "D" line and version line are in.
        m_received += data;
        const qsizetype length = m_distReply.completeLength(m_received);
        if (length < 0) {
            // The limit applies while the list is incomplete, so a server that never finishes it
            // cannot fill the memory.
            if (m_received.size() > m_maxListSize) {
                fail(QStringLiteral("the distribution list went on past %1 bytes").arg(m_maxListSize));
                return false;
            }
            return true;
        }
        // Bytes behind the list already belong to the login reply. They are passed on after the
        // state has become 3, so the inner call takes the login branch and goes no deeper.
        const QByteArray rest = m_received.mid(length);
        m_received.clear();
        CurrentFetchState = 3;
        sendLogin();
        return rest.isEmpty() || takeArrival(rest);
    }
    case 3: {
        m_received += data;
        // Replies are joined across arrivals before being cut to their last 256 bytes, so an "ok"
        // split between two arrivals is still recognized.
        if (m_received.size() > kKeptReply)
            m_received = m_received.right(kKeptReply);
        QByteArray lines = m_received;
        if (lines.endsWith('\n'))
            lines.chop(1);
        // Takes the text after the last line feed, once a final one is removed: "Hello\nbad
        // password\n" gives "bad password". Without a line feed the search gives -1 and the whole
        // text counts. onSocketError quotes this line.
        const QByteArray last = lines.mid(lines.lastIndexOf('\n') + 1).trimmed();
        if (!last.isEmpty())
            m_lastLine = last;
        // Other replies are waited past: only a welcome ending in "ok" lets the data go.
        if (!m_received.toLower().endsWith("ok\n"))
            return true;
        if (ComError) {
            Cleanup();
            return false;
        }
        sendData();
        return CurrentFetchState == 4;
    }
    default:
        // Nothing more is expected once the data is on its way.
        return true;
    }
}

void DataUpload::sendLogin() {
    // The password goes only here, as the server's login takes it.
    m_socket.write("L\n" + User.toUtf8() + '\n' + pass.toUtf8() + '\n');
}

// The state is set first, because onBytesWritten finishes the upload only in state 4. The size
// line counts the compressed bytes, which follow it directly.
void DataUpload::sendData() {
    CurrentFetchState = 4;
    m_received.clear();
    m_socket.write("Z\n" + QByteArray::number(UploadData.size()) + '\n');
    m_socket.write(UploadData);
    m_socket.write("P 1\n");
}

void DataUpload::onBytesWritten() {
    const LumoraContext::Scope scope(m_app);
    if (CurrentFetchState == 0 || m_closing)
        return;
    m_idle.start();
    // This signal also comes for the earlier commands and for parts of the data. Only in state 4
    // with an empty write buffer have the data and the closing line both left it.
    if (CurrentFetchState == 4 && m_socket.bytesToWrite() == 0)
        finishSent();
}

void DataUpload::finishSent() {
    m_idle.stop();
    // Set before disconnecting, so that a socket error or late input during the close cannot turn
    // a finished upload into a failed one.
    m_closing = true;
    // Unread input would turn the close into a reset that could drop the last bytes on their way.
    m_socket.readAll();
    m_socket.disconnectFromHost();
    logLine(
        QStringLiteral("Uploaded %1 bytes of game data to %2").arg(QString::number(DataSize), m_address.toString()));
    // Must come before Cleanup, which empties m_rewrites.
    rewriteSavedVariables();
    Cleanup();
}

// Each file is handled by itself; one that cannot be rewritten is logged and the others still get
// their turn.
void DataUpload::rewriteSavedVariables() {
    for (const PendingRewrite& pending : std::as_const(m_rewrites)) {
        QString error;
        if (!SavedVariablesRewrite::rewrite(pending.file, pending.original, pending.cut, &error, rewriteProbe))
            logWarning(QStringLiteral("The uploaded Lorekeep_Data block stays in %1 and goes up again with the next "
                                      "upload: %2")
                           .arg(pending.file.absolutePath(), error));
    }
    m_rewrites.clear();
}

void DataUpload::onSocketError() {
    const LumoraContext::Scope scope(m_app);
    if (CurrentFetchState == 0 || m_closing)
        return;
    QString reason = m_socket.errorString();
    // A server that refuses a login may say why and then close the connection, so its last line is
    // put before the plain socket error.
    if (CurrentFetchState == 3 && !m_lastLine.isEmpty())
        reason = QStringLiteral("the server answered \"%1\"; %2").arg(printable(m_lastLine), reason);
    fail(reason);
}

void DataUpload::onIdle() {
    const LumoraContext::Scope scope(m_app);
    if (CurrentFetchState == 0 || m_closing)
        return;
    fail(QStringLiteral("nothing came or went for %1 seconds").arg(m_timeoutSeconds));
}

// Completes the message in fail, which must therefore call it before Cleanup sets the state back
// to 0.
QString DataUpload::stage() const {
    switch (CurrentFetchState) {
    case 1:
        return QStringLiteral("while connecting");
    case 2:
        return QStringLiteral("while waiting for the distribution list");
    case 3:
        return QStringLiteral("while logging in as ") + User;
    case 4:
        return QStringLiteral("while sending the data");
    default:
        return QString();
    }
}

void DataUpload::fail(const QString& reason) {
    if (CurrentFetchState == 0)
        return;
    m_idle.stop();
    // From here the socket and timer slots return at once, so neither the abort nor anything
    // arriving while the message is shown can report a second failure.
    m_closing = true;
    m_socket.abort();
    ComError = true;
    QString because = reason;
    // The message adds its own full stop, so those ending the reason are removed first.
    while (because.endsWith(u'.'))
        because.chop(1);
    const QString where = m_address.isValid() ? m_address.toString() : QStringLiteral("the update server");
    const QString message =
        QString::fromLatin1(kCommunicationError) +
        QStringLiteral(". Uploading the game data to %1 failed %2: %3.").arg(where, stage(), because);
    if (m_app.log)
        m_app.log->ErrorString(message);
    MessageDialogRequest request;
    request.icon = DialogIcon::Stop;
    request.message = message;
    m_app.platform.prompter().showMessageDialog(request);
    Cleanup();
}

// The common end of success and failure. After a failure ErrorHandled makes further calls do
// nothing, so UploadDone is not reported twice.
void DataUpload::Cleanup() {
    if (ErrorHandled)
        return;
    if (ComError)
        m_app.progress().LumoraUpdateStatus(QStringLiteral("Error Uploading Data"));
    m_app.progress().LumoraUpdateProgressBar(99, 100);
    // Count 0 shows the empty text whatever step the progress texts are shown at.
    m_app.progress().LumoraUpdateProgressText(QString(), 0);
    // Back to idle, with the password and the pending rewrites dropped, before UploadDone tells
    // others that the upload is over.
    CurrentFetchState = 0;
    m_idle.stop();
    pass.clear();
    m_rewrites.clear();
    m_app.progress().UploadDone();
    if (ComError) {
        ErrorHandled = true;
        m_app.progress().SetWaitCursor(false);
    } else {
        m_app.progress().LumoraUpdateStatus(QStringLiteral("Uploaded ") + QString::number(DataSize) +
                                            QStringLiteral(" bytes"));
        m_app.progress().SetWaitCursor(false);
    }
}
