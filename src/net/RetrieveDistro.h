#pragma once

#include <functional>

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include "core/LumoraContext.h"
#include "core/LumoraDistribution.h"
#include "core/PreferenceKeys.h"
#include "net/DistributionReply.h"
#include "net/DownloadLimits.h"
#include "net/ServerAddress.h"

/// Fetches the server's distribution list on its own, when the preferences are created for the first
/// time: stores the distributions, the list's version ("DBVersion") and "UseDistribution" "1", saves the
/// preferences and lets the user choose a distribution. A failure shows one message and stores nothing.
class RetrieveDistro : public QObject {
    Q_OBJECT
public:
    explicit RetrieveDistro(QObject* parent = nullptr);
    ~RetrieveDistro() override;

    void StartSession();
    void SaveDists();

    bool ComError = false;
    LumoraDistributionList CurrentDists;
    bool errorHandled = false;
    qint32 FetchState = 0;
    qint32 dbversion = 0;
    bool Completed = false;

    /// Runs one fetch and waits in a local event loop until it has completed or failed. This is what the
    /// preferences store calls while it writes its defaults.
    static void FetchAndWait();

    /// The preference that bounds the whole fetch, in seconds. This fetch runs while the program starts,
    /// before any window could offer a cancel, so a server that accepts and never answers must not keep
    /// the program waiting for ever.
    static QString timeoutKey() { return PreferenceKeys::DistroFetchTimeout.key(); }
    static constexpr int defaultTimeoutSeconds = int(PreferenceKeys::DistroFetchTimeout.missingNumber());

signals:
    void completed();

private:
    void onConnected();
    void onReadyRead();
    void onSocketError();
    /// Ends the fetch with the message, followed by the detail (the server, the cause, where it is set).
    void fail(const QString& detail);
    QString serverDetail(const QString& cause) const;
    void cleanUp();
    void finish();

    /// The context this object was made in, entered again whenever the network calls back.
    LumoraContext& m_app = LumoraContext::current();
    QTcpSocket m_socket;
    QTimer m_deadline;
    QByteArray m_received;
    DistributionReply m_reply;
    DownloadLimits m_limits;
    ServerAddress m_address;
};
