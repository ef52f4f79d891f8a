/*
 * Composes the explanation of a failed session. socketCause gives only the end of a sentence,
 * without subject or full stop; about puts the address before it and the advice of whereSet after
 * it, while badSetting is a complete text for a preference that does not parse. whereSet tests the
 * sources in the order ServerAddress::current uses, so the advice fits the address in use.
 */
#include "net/ServerProblem.h"

#include "core/LumoraContext.h"
#include "core/PreferenceKeys.h"

namespace {

QString preferenceText() {
    return PreferenceKeys::UpdateServer.read(LumoraContext::current().installation.preferences);
}

} // namespace

QString ServerProblem::socketCause(QAbstractSocket::SocketError error, const QString& systemText) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("refused the connection (nothing listens on that port)");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("was not found (no host has that name)");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("did not answer in time");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("closed the connection before its reply was complete");
    default:
        break;
    }
    // Errors without words of their own carry the system's text; about adds the full stop.
    return QStringLiteral("could not be reached: ") + systemText;
}

QString ServerProblem::about(const ServerAddress& address, const QString& cause) {
    // One arg call with all three texts fills the places in a single pass, so a "%1" inside the
    // system's text is not replaced in turn.
    return QStringLiteral("The update server %1 %2. %3").arg(address.toString(), cause, whereSet());
}

QString ServerProblem::badSetting() {
    return QStringLiteral("The preference UpdateServer (\"%1\") is not a server address; write HOST or HOST:PORT, "
                          "or name a server for one run with --server HOST[:PORT].")
        .arg(preferenceText());
}

QString ServerProblem::whereSet() {
    if (ServerAddress::hasOverride())
        return QStringLiteral("This run uses the server given with --server; without it the preference UpdateServer "
                              "(HOST or HOST:PORT) names the server.");
    // A preference of blanks counts as unset, as it does in ServerAddress::current.
    if (!preferenceText().trimmed().isEmpty())
        return QStringLiteral("The server is set in the preference UpdateServer (HOST or HOST:PORT; \"Update server\" "
                              "on the tab \"Lumora\" of Configure), or for one run with --server HOST[:PORT].");
    return QStringLiteral("No server is set, so the default is used; set one in the preference UpdateServer (HOST "
                          "or HOST:PORT; \"Update server\" on the tab \"Lumora\" of Configure), or for one run with "
                          "--server HOST[:PORT].");
}
