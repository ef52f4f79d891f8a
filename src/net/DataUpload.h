#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include "core/LumoraContext.h"
#include "core/PreferenceKeys.h"
#include "net/DistributionReply.h"
#include "net/SavedVariablesRewrite.h"
#include "net/ServerAddress.h"
#include "platform/FileItem.h"

/// The game-data upload: the "Lorekeep_Data" blocks of the saved-variables files and what the game's
/// caches gained since the last upload, compressed and sent to the update server over its own small
/// line protocol ("D", the login lines "L", user, password, then "Z", the length and the data).
///
/// The saved-variables files are only read while the upload text is built. Their blocks are cut out only
/// after the server has accepted the login and every byte has been handed to the network, so a failed
/// upload leaves them as they were; the cache positions are stored before sending, as the positions of
/// data taken. After a communication error every later upload of the run ends at once.
///
/// Reports go to the main window (MainWindowHooks: status, progress, cursor and UploadDone, once per
/// upload); errors are shown through the prompter and name the server and the reason. The password
/// travels only in the login lines: it is never logged, shown or put in an error text.
class DataUpload : public QObject {
    Q_OBJECT
public:
    explicit DataUpload(QObject* parent = nullptr);
    ~DataUpload() override;

    /// Mode 1 after an update, 2 at start-up instead of an automatic patch. Sets started to true once the
    /// preference test is passed (also when there is nothing to send); never sets it to false. An upload
    /// asked for while one is still running leaves that one to finish and report.
    void StartUpload(qint32 mode, bool& started);
    /// Builds UploadData (compressed) and notes the file rewrites that follow a successful upload; true
    /// when there is something to send. Stores and saves the cache positions.
    bool BuildUploadData();
    /// Cuts the first block out of the text and answers its upload section; an empty answer (and the text
    /// unchanged) when the text holds no complete block.
    static QByteArray BuildGameData(QByteArray& text);
    /// Appends the sections of the seven cache files.
    void BuildCacheInfo();
    /// The section of one cache file: the bytes added since the position stored under key, without the
    /// file's last 16 bytes. Stores the new position.
    QByteArray ExtractWDBData(const QString& fileName, const PreferenceKey& key);
    void Cleanup();

    /// The preference holding the seconds without any traffic after which an upload gives up.
    static QString timeoutKey() { return PreferenceKeys::UploadTimeout.key(); }
    static constexpr int defaultTimeoutSeconds = int(PreferenceKeys::UploadTimeout.missingNumber());

    qint32 CurrentFetchState = 0;
    bool ComError = false;
    bool ErrorHandled = false;
    QString User;
    QString pass;
    QByteArray UploadData;
    QList<FileItem> SavedVarFiles;
    qint32 DataSize = 0;

    /// Called at each step of rewriting a saved-variables file (tests stop the process at a chosen one).
    SavedVariablesRewrite::Probe rewriteProbe;

private:
    struct PendingRewrite {
        FileItem file;
        QByteArray original;
        QByteArray cut;
    };

    void onConnected();
    void onReadyRead();
    void onBytesWritten();
    void onSocketError();
    void onIdle();
    /// Takes what arrived in the current state; false when the upload is over.
    bool takeArrival(const QByteArray& data);
    void sendLogin();
    void sendData();
    void finishSent();
    void rewriteSavedVariables();
    /// Ends the upload with the communication-error message followed by what failed and why.
    void fail(const QString& reason);
    QString stage() const;
    QString preference(const PreferenceKey& key) const;

    /// The context this object was made in, entered again whenever the network calls back.
    LumoraContext& m_app = LumoraContext::current();
    QTcpSocket m_socket;
    QTimer m_idle;
    ServerAddress m_address;
    QByteArray m_received;
    DistributionReply m_distReply;
    QByteArray m_lastLine;
    qint64 m_maxListSize = 0;
    qint32 m_timeoutSeconds = defaultTimeoutSeconds;
    qint64 m_expandedSize = 0;
    bool m_closing = false;
    QList<PendingRewrite> m_rewrites;
};
