#pragma once

#include <QAbstractSocket>
#include <QString>

#include "net/ServerAddress.h"

/// The words that follow the fixed message of a failed session: which update server, what went wrong,
/// and where the server is set, so that the user can tell a typing error from a server that is down.
class ServerProblem {
public:
    /// What a socket error means, as the end of "The update server HOST:PORT ...".
    static QString socketCause(QAbstractSocket::SocketError error, const QString& systemText);
    /// "The update server HOST:PORT CAUSE." and where the server is set.
    static QString about(const LumoraContext& context, const ServerAddress& address, const QString& cause);
    /// For a server setting that is not an address at all.
    static QString badSetting(const LumoraContext& context);
    /// Where the server of this run comes from, and how to set another.
    static QString whereSet(const LumoraContext& context);
};
