#include "platform/SecretStoreState.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFileInfo>

namespace {

QDBusMessage secretServiceCall(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    call.setArguments(arguments);
    return call;
}

} // namespace

namespace SecretStoreState {

bool reachable() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // The bus of a systemd user session, which the bus libraries find on their own without launching one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    const QFileInfo socket(runtime + QStringLiteral("/bus"));
    return socket.exists() && !socket.isDir() && !socket.isFile();
}

// True when the secret service's default collection, where the entry is written, is locked. A locked
// collection hides its entries from a lookup, so "not found" from it means nothing.
bool entriesHidden(std::chrono::milliseconds timeout) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const int ms = static_cast<int>(timeout.count());
    const QDBusMessage alias = bus.call(secretServiceCall(QStringLiteral("/org/freedesktop/secrets"),
                                                          QStringLiteral("org.freedesktop.Secret.Service"),
                                                          QStringLiteral("ReadAlias"), {QStringLiteral("default")}),
                                        QDBus::Block, ms);
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty())
        return false;
    const QString collection = qvariant_cast<QDBusObjectPath>(alias.arguments().constFirst()).path();
    if (collection.isEmpty() || collection == QStringLiteral("/"))
        return false;
    const QDBusMessage locked =
        bus.call(secretServiceCall(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                   {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")}),
                 QDBus::Block, ms);
    if (locked.type() != QDBusMessage::ReplyMessage || locked.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(locked.arguments().constFirst()).variant().toBool();
}

} // namespace SecretStoreState
