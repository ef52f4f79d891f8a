#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include "core/LumoraContext.h"
#include "core/LumoraDistribution.h"
#include "core/LumoraFile.h"
#include "net/DistributionReply.h"
#include "net/DownloadLimits.h"
#include "net/DownloadResult.h"
#include "net/ServerAddress.h"

class DownloadSpill;
class LumoraDownloaderSupport;

/// The client side of the update server's line protocol. One session per fetch: the distribution list
/// (FetchTo 0), the file list of the chosen distribution (1), or the compressed blocks of changed files (2).
/// Replies are outside input: sizes, names and lengths are checked and a bad reply ends the session with
/// an error instead of being trusted.
///
/// Everything runs in the socket's event handlers on the event-loop thread. The compressed blocks of a
/// small download are read from the socket straight into one buffer sized in advance (the socket is
/// unbuffered, so no copy is made on the way); those of a large one go through a small buffer to a
/// nameless file in the game folder.
///
/// Files are asked for in rounds of at most filesPerRound() "c" requests, each ended by "C", all sent at
/// once; the blocks of the rounds follow one another. A server refuses a round longer than it takes with
/// a line in place of its blocks ("refused: more than N file requests before C") and ends the session;
/// the download then goes on from that round in a new session, in rounds of at most N.
class LumoraRetrieveData : public QObject {
    Q_OBJECT
public:
    explicit LumoraRetrieveData(QObject* parent = nullptr);
    ~LumoraRetrieveData() override;

    void FetchDistro();
    void FetchFileList();
    void FetchChangedFiles();
    void FetchChangedTOCs();
    void CancelUpdate();
    void ClearChangedFiles();
    void ClearCurrentFiles();
    void ClearVariables();
    /// Runs the last fetch again (after the server was busy): the same FetchTo, and the same files.
    void RetryFetch();

    /// The busy line a server sends instead of the distribution list when it takes no more sessions: a
    /// first line that starts with "busy". A distribution list starts with a number or "D", so no list is
    /// taken for it, and an older client that does not know it waits for the list and sees the close.
    static bool isBusyReply(const QByteArray& received);
    /// The message of a busy server.
    static QString busyMessage();

    /// What the last download of blocks brought, for the files of ChangedFiles (their download flags say
    /// which have a block): the value the extraction works on.
    DownloadResult downloadResult() const;
    /// Drops the blocks of the last download.
    void ClearDownload();

    /// Reads a file-list reply into CurrentFiles. A malformed or unsafe record sets ComError and the format
    /// message and stops; the records read before it stay.
    void ParseFiles(const QByteArray& text);

    /// A byte count as the progress texts show it: thousands, in the default number-to-text form (1500 bytes
    /// "1.5"), or from a gigabyte on as whole thousands with grouped digits ("1,234,568").
    static QString Kb(qint64 bytes);

    /// "c" requests in one round: well below what servers take by default (100,000).
    static constexpr qint32 kFilesPerRound = 10000;
    /// The round length of the next download: kFilesPerRound, or less once the server refused more.
    qint32 filesPerRound() const { return m_filesPerRound; }
    /// The limit a refusal line names, or nothing when the line is no refusal.
    static std::optional<qint32> refusalLimit(const QByteArray& line);

    /// Runs the sessions over this open device instead of a connection to the update server: a session
    /// starts as if just connected, requests are written to the device and replies read from it whenever
    /// it signals readyRead. Null goes back to the server. Lets a program feed replies without a network.
    void setWire(QIODevice* wire);

    /// Seconds a session may go without a byte from the server before it ends with an error that names the
    /// server; 0, the default, waits as long as the user does (the window's cancel button ends a session).
    void setIdleTimeout(qint32 seconds) { m_idleTimeoutSeconds = seconds > 0 ? seconds : 0; }
    qint32 idleTimeout() const { return m_idleTimeoutSeconds; }

    qint32 CurrentFetchState = 0;
    bool ComError = false;
    /// The file list received; points at the program-wide array once the main window hands it over.
    LumoraFileList* CurrentFiles = &m_ownCurrentFiles;
    LumoraDistributionList CurrentDists;
    qint32 DBVersion = 0;
    QByteArray FilesReceived;
    LumoraFileList ChangedFiles;
    qint64 totalFileSize = 0;
    qint64 blockPos = 0;
    bool errorHandled = false;
    QString UsingVersion;
    QString ErrorString;
    /// What follows ErrorString for the user: the server, what went wrong and where the server is set (or,
    /// for a file list that cannot be read, what is wrong with it). Set with every error.
    QString ErrorDetail;
    qint32 FetchTo = 0;
    bool DownloadCanceled = false;
    LumoraDownloaderSupport* theWindow = nullptr;
    bool tocs = false;
    LumoraFileList TocFiles;
    /// The last session ended because the server was busy; a later try may get through.
    bool ServerBusy = false;

private:
    void StartSession();
    /// Runs the step of the current state once; answers true when it consumed data and may go on.
    bool ContinueFetch();
    void RequestDistro();
    bool ReceiveDistro();
    bool ReceiveFilesList();
    void RequestChangedFiles();
    /// Sends the "c" requests of the files from `first` on, in rounds, and notes where each round's
    /// blocks begin.
    void sendRounds(qsizetype first);
    bool ReceiveChangedFiles();
    /// The round whose blocks would begin within the `length` bytes just read at blockPos but whose place
    /// holds a refusal instead (a block's zlib header never begins with 'r'); -1 when none.
    qsizetype refusedRoundIn(const char* data, qint64 length);
    /// Reads the rest of a refusal line; acts on it once whole.
    bool ReceiveRefusal();
    /// Goes on in a new session with smaller rounds, or ends this one with an error naming the refusal.
    void actOnRefusal();
    void reconnect();
    void CleanUp(bool close);

    void onConnected();
    void onReadyRead();
    void onSocketError();
    void failWith(const QString& message, const QString& detail);
    /// The detail of a failure of the server: "The update server HOST:PORT CAUSE, STAGE." and where it is set.
    QString serverDetail(const QString& cause) const;
    /// The request whose reply was being read, for the detail of a failure.
    QString stage() const;
    void formatError(const QString& detail);
    void onIdleTimeout();
    /// Starts the idle time-out again, after the session began or something arrived.
    void heardFromServer();
    /// Reads what the socket holds now onto the end of FilesReceived: 1 data, 0 nothing yet, -1 closed.
    int readListChunk();
    /// Reads what arrived of a list reply and lets events run once; false when nothing arrived or the
    /// session is over (an error, or a cancel during the yield).
    bool takeListChunk(quint64 session);
    /// A list reply without its end yet: true to wait for more, false (the session failed) past the limit.
    bool waitForRestOfList();
    bool sessionAlive(quint64 session) const { return m_session == session && CurrentFetchState != 0; }
    void status(const QString& text);
    void progressBar(qint64 value, qint64 maximum);
    void progressText(const QString& text);
    QIODevice& wire() { return m_wire ? *m_wire : m_socket; }
    void send(const QByteArray& bytes);

    /// The context this object was made in, entered again whenever the network calls back.
    LumoraContext& m_app = LumoraContext::current();
    QTcpSocket m_socket;
    QIODevice* m_wire = nullptr;
    ServerAddress m_address;
    QTimer m_idleTimer;
    qint32 m_idleTimeoutSeconds = 0;
    quint64 m_session = 0;
    DownloadLimits m_limits;
    DistributionReply m_distReply;
    LumoraFileList m_ownCurrentFiles;
    /// The blocks of the last download, read from the socket straight into place, or for a large one the
    /// file they went to and the buffer they pass through.
    QByteArray m_compressedData;
    std::shared_ptr<DownloadSpill> m_spill;
    QByteArray m_spillChunk;

    struct Round {
        qsizetype firstFile = 0;
        qsizetype files = 0;
        qint64 start = 0; // where its blocks begin in the download
    };
    /// The rounds asked for in this session, and the first one whose blocks have not begun yet.
    QList<Round> m_rounds;
    qsizetype m_nextRound = 0;
    qint32 m_filesPerRound = kFilesPerRound;
    QString m_roundsServer; // the server m_filesPerRound was learnt from
    /// The first file to ask for when a session goes on with a download; -1 for a new download.
    qsizetype m_resumeFile = -1;
    /// A refused round and the refusal line read so far.
    qsizetype m_refusedRound = -1;
    QByteArray m_refusal;
};
