/*
 * Reads host-and-port text and settles which server a session goes to. The command line and the
 * preference both pass through parse, so they accept the same forms. applyCommandLine stores its
 * result through setOverride in one variable shared by the whole process; current looks there
 * first, then at the preference, then takes the built-in host. The command line therefore has to
 * be applied before the first call of current that should follow it.
 */
#include "net/ServerAddress.h"

#include <optional>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"

namespace {

// The one place that names a host.
const char* const kDefaultHost = "127.0.0.1";

std::optional<ServerAddress> s_override;

// Five digits at most keep toUInt from overflowing, and the digit test refuses signs and blanks:
// "65536" passes both and fails on the range. The port is written only on success.
bool parsePort(const QString& text, quint16* port) {
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    const uint value = text.toUInt();
    if (value < 1 || value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

// Checks characters only, not whether the name can exist. A colon is let through because a bare
// IPv6 literal contains them.
bool plausibleHost(const QString& host) {
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (c.isSpace() || c == u'/' || c == u'[' || c == u']' || c.unicode() == 0)
            return false;
    }
    return true;
}

} // namespace

QString ServerAddress::toString() const {
    // Without brackets the port would run into an IPv6 host: "::1" with 8087 becomes "[::1]:8087",
    // which parse reads back.
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return h + u':' + QString::number(port);
}

bool ServerAddress::parse(const QString& text, ServerAddress* out) {
    const QString t = text.trimmed();
    ServerAddress result;
    QString portText;
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close < 0)
            return false;
        // For "[::1]:9000" the bracket closes at 4, so three characters from 1 give "::1" and the
        // rest is ":9000".
        result.host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return false;
            portText = rest.mid(1);
            if (portText.isEmpty())
                return false;
        }
    } else if (t.count(u':') == 1) {
        const qsizetype colon = t.indexOf(u':');
        result.host = t.left(colon);
        portText = t.mid(colon + 1);
        if (portText.isEmpty())
            return false;
    } else {
        result.host = t; // a name, an IPv4 address or a bare IPv6 literal
    }
    if (!plausibleHost(result.host))
        return false;
    // With no port text the result keeps DefaultPort.
    if (!portText.isEmpty() && !parsePort(portText, &result.port))
        return false;
    if (out)
        *out = result;
    return true;
}

QString ServerAddress::defaultHost() {
    return QString::fromLatin1(kDefaultHost);
}

bool ServerAddress::setOverride(const QString& text) {
    if (text.trimmed().isEmpty()) {
        s_override.reset();
        return true;
    }
    ServerAddress address;
    if (!parse(text, &address))
        return false;
    s_override = address;
    return true;
}

void ServerAddress::clearOverride() {
    s_override.reset();
}

bool ServerAddress::hasOverride() {
    return s_override.has_value();
}

bool ServerAddress::applyCommandLine(const QStringList& arguments) {
    const QString option = QStringLiteral("--server");
    // Argument 0 is the program itself. The first --server found decides; later ones are not
    // looked at.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == option) {
            if (i + 1 >= arguments.size())
                return false;
            const QString value = arguments.at(i + 1);
            // setOverride takes a blank text as a request to remove the override and answers true,
            // so a blank value has to be refused here.
            return !value.trimmed().isEmpty() && setOverride(value);
        }
        if (arg.startsWith(option + u'=')) {
            const QString value = arg.mid(option.size() + 1);
            return !value.trimmed().isEmpty() && setOverride(value);
        }
    }
    return true;
}

ServerAddress ServerAddress::current() {
    if (s_override)
        return *s_override;
    ServerAddress address;
    address.host = defaultHost();
    const QString text = PreferenceKeys::UpdateServer.read(LumoraContext::current().installation.preferences);
    if (!text.trimmed().isEmpty()) {
        if (!parse(text, &address))
            return ServerAddress{QString(), 0};
    }
    return address;
}
