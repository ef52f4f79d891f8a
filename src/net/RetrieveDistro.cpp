/*
 * Fetches the distribution list in one session of its own and leaves the result in the
 * preferences. StartSession connects, onConnected sends the request, onReadyRead gathers the
 * reply, and finish parses and stores it. FetchState carries the session through these steps: 1
 * while connecting, 2 while the reply is awaited, 0 after success. Success and failure both end in
 * cleanUp, which closes the socket, sets Completed and emits completed; handlers that find
 * Completed set do nothing. FetchAndWait wraps the whole in a local event loop for callers that
 * need to block.
 */
#include "net/RetrieveDistro.h"

#include <algorithm>
#include <chrono>

#include <QEventLoop>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/TextUtil.h"
#include "net/ParseDistributions.h"
#include "net/ServerAddress.h"
#include "net/ServerProblem.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

RetrieveDistro::RetrieveDistro(QObject* parent)
    : QObject(parent) {
    connect(&m_socket, &QTcpSocket::connected, this, &RetrieveDistro::onConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &RetrieveDistro::onReadyRead);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &RetrieveDistro::onSocketError);
    // One deadline covers the whole session. Arriving bytes do not restart it, so a server that
    // trickles its list still runs out of time.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        const LumoraContext::Scope scope(m_app);
        fail(serverDetail(QStringLiteral("did not send its distribution list within the time allowed (the "
                                         "preference %1, in seconds)")
                              .arg(timeoutKey())));
    });
}

RetrieveDistro::~RetrieveDistro() {
    // Disconnected first, so nothing abort() emits can reach the handlers of an object being
    // destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
}

void RetrieveDistro::StartSession() {
    ComError = false;
    // Must be cleared for each session: left true, it would make cleanUp return early on the next
    // failure and completed would not be emitted.
    errorHandled = false;
    Completed = false;
    FetchState = 1;
    m_received.clear();
    m_reply.reset();
    m_limits = DownloadLimits::fromPreferences();
    const qint64 wanted =
        TextUtil::leadingNumber(PreferenceKeys::DistroFetchTimeout.read(m_app.installation.preferences));
    // Zero or a negative number selects the default, and anything above a day is cut to it: 100000
    // becomes 86400.
    const qint64 seconds = wanted > 0 ? std::min<qint64>(wanted, 24 * 3600) : defaultTimeoutSeconds;
    m_deadline.start(std::chrono::seconds(seconds));
    m_socket.abort();
    m_address = ServerAddress::current();
    if (!m_address.isValid()) {
        fail(ServerProblem::badSetting());
        return;
    }
    m_socket.connectToHost(m_address.host, m_address.port, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void RetrieveDistro::onConnected() {
    const LumoraContext::Scope scope(m_app);
    // Sends the request once: the first call moves to state 2, so a connected signal after an
    // early readyRead does nothing.
    if (FetchState != 1)
        return;
    m_socket.write("D\n", 2);
    m_socket.flush();
    FetchState = 2;
}

void RetrieveDistro::onReadyRead() {
    const LumoraContext::Scope scope(m_app);
    if (Completed)
        return;
    if (FetchState == 1) {
        onConnected();
        return;
    }
    if (FetchState != 2)
        return;
    // The reply may come in several pieces: gather them until the list and its version line are complete.
    for (;;) {
        const qsizetype old = m_received.size();
        // One byte more than the limit may be read, which is how an overlong list shows: with a
        // limit of 1000 and 990 bytes held, room is 11, and 1001 bytes without an end fail below.
        const qint64 room = m_limits.maxListSize + 1 - old;
        // The 64 KiB floor matters when bytesAvailable() reports 0; a want of 0 would be taken for
        // a list that is too long.
        const qint64 want = std::min<qint64>(room, std::max<qint64>(64 * 1024, m_socket.bytesAvailable()));
        if (want <= 0) {
            fail(serverDetail(QStringLiteral("sent a list longer than %1 bytes without its end (the limit is the "
                                             "preference MaxListSize)")
                                  .arg(m_limits.maxListSize)));
            return;
        }
        m_received.resize(old + want);
        const qint64 got = m_socket.read(m_received.data() + old, want);
        // Trims the buffer to what really came: 100 bytes held and 20 read leave 120. An error
        // (-1) counts as 0, so the earlier bytes stay.
        m_received.resize(old + std::max<qint64>(got, 0));
        if (got < 0) {
            fail(serverDetail(ServerProblem::socketCause(m_socket.error(), m_socket.errorString())));
            return;
        }
        if (got == 0)
            return;
        const qsizetype length = m_reply.completeLength(m_received);
        if (length >= 0) {
            finish();
            return;
        }
        if (m_received.size() > m_limits.maxListSize) {
            fail(serverDetail(QStringLiteral("sent a list longer than %1 bytes without its end (the limit is the "
                                             "preference MaxListSize)")
                                  .arg(m_limits.maxListSize)));
            return;
        }
    }
}

void RetrieveDistro::finish() {
    // Only the bytes up to the end of the list are parsed; whatever follows is ignored. "1
    // Full\nD\n7\n" gives one distribution, number 1 named "Full", and dbversion 7.
    const qsizetype length = m_reply.completeLength(m_received);
    CurrentDists = ParseDistributions(QString::fromUtf8(m_received.constData(), length), dbversion);
    // The list and the settings below must be in the preferences before cleanUp, which writes them
    // out with SavePrefs.
    SaveDists();
    if (LumoraPreferences* prefs = m_app.installation.preferences) {
        prefs->SetPref(PreferenceKeys::DBVersion.key(), QString::number(dbversion));
        prefs->SetPref(PreferenceKeys::UseDistribution.key(), QStringLiteral("1"));
    }
    cleanUp();
}

void RetrieveDistro::onSocketError() {
    const LumoraContext::Scope scope(m_app);
    if (Completed || FetchState == 0)
        return;
    fail(serverDetail(ServerProblem::socketCause(m_socket.error(), m_socket.errorString())));
}

QString RetrieveDistro::serverDetail(const QString& cause) const {
    const char* stage = FetchState == 1   ? ", while connecting"
                        : FetchState == 2 ? ", while sending the distribution list"
                                          : "";
    return ServerProblem::about(m_address, cause + QLatin1String(stage));
}

void RetrieveDistro::fail(const QString& detail) {
    // A failed read and the socket's error signal can report the same trouble; once the session is
    // completed, the second report shows no message.
    if (Completed)
        return;
    m_app.platform.prompter().showMessage(QStringLiteral("There was an error communicating with the server.\n") +
                                          detail);
    ComError = true;
    cleanUp();
}

void RetrieveDistro::cleanUp() {
    if (ComError && errorHandled)
        return;
    // Closed before the event loop runs, so no late event of this connection can arrive meanwhile.
    m_deadline.stop();
    m_socket.abort();
    Platform::yieldToEventLoop();
    // A failed session saves nothing and opens no chooser. FetchState keeps the step it failed in.
    if (ComError) {
        errorHandled = true;
        Completed = true;
        emit completed();
        return;
    }
    FetchState = 0;
    if (m_app.installation.preferences)
        m_app.installation.preferences->SavePrefs();
    // Set before the signal, so a slot connected to completed already sees the session as over.
    Completed = true;
    emit completed();
    if (m_app.showDistroChooser)
        m_app.showDistroChooser();
}

void RetrieveDistro::SaveDists() {
    LumoraPreferences* prefs = m_app.installation.preferences;
    if (!prefs)
        return;
    // Cleared first so the new list replaces the stored one instead of adding to it.
    prefs->ClearDists();
    for (const LumoraDistributionPtr& dist : std::as_const(CurrentDists))
        prefs->SetDist(-1, makeLumoraDistribution(dist->DistValue, dist->DistName));
}

void RetrieveDistro::FetchAndWait() {
    RetrieveDistro fetch;
    QEventLoop loop;
    connect(&fetch, &RetrieveDistro::completed, &loop, &QEventLoop::quit);
    fetch.StartSession();
    // StartSession can fail at once, for instance on an invalid address. completed has then been
    // emitted before the loop runs, and exec() would wait for a quit that never comes.
    if (!fetch.Completed)
        loop.exec();
}
