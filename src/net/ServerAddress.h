#pragma once

#include <QString>
#include <QStringList>

class LumoraContext;

/// Where the update server is: a host and a TCP port. The address comes from, in this order, the
/// run's override (the command line's "--server HOST[:PORT]"), the preference "UpdateServer"
/// ("HOST" or "HOST:PORT"), or the built-in default host. The port is 8087 unless the text names one.
class ServerAddress {
public:
    static constexpr quint16 DefaultPort = 8087;

    QString host;
    quint16 port = DefaultPort;

    /// False for an address whose text could not be read; a session to it fails at once.
    bool isValid() const { return !host.isEmpty() && port != 0; }
    /// "HOST:PORT", with an IPv6 host in brackets.
    QString toString() const;

    /// Reads "HOST", "HOST:PORT", "[IPV6]" or "[IPV6]:PORT" (a bare IPv6 literal without brackets takes the
    /// default port). Answers false for an empty host, a blank inside the host, or a port outside 1..65535.
    static bool parse(const QString& text, ServerAddress* out);

    /// The host used when neither the override nor the preference names one.
    static QString defaultHost();

    /// Sets the override of the run of `context`; an empty text removes it. Answers false (and changes
    /// nothing) when the text is not a valid address.
    static bool setOverride(LumoraContext& context, const QString& text);
    static void clearOverride(LumoraContext& context);
    static bool hasOverride(const LumoraContext& context);

    /// Finds "--server VALUE" or "--server=VALUE" in the program's arguments and sets the override from it.
    /// Answers false when the option is given without a valid address; true when it is absent or valid.
    static bool applyCommandLine(LumoraContext& context, const QStringList& arguments);

    /// The address the next session of `context` connects to. A malformed preference gives an invalid
    /// address rather than silently going somewhere else.
    static ServerAddress current(const LumoraContext& context);
};
