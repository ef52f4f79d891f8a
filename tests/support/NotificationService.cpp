/*
 * Answers desktop notification calls over D-Bus and plays the user's part. The constructor
 * connects and exports the slots; Notify then stores what it was given, returns an id and
 * schedules the signals chosen by setAnswer. Those signals come from a timer, so the thread needs
 * a running event loop.
 */
#include "support/NotificationService.h"

#include <QDBusMessage>
#include <QTimer>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

NotificationService::NotificationService(const QString& busAddress)
    : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("test-notification-service"))) {
    // Stops at the first step that fails. The object is exported before the service name is taken,
    // so a client that sees the name can call it at once.
    m_registered =
        m_bus.isConnected() &&
        m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
        m_bus.registerService(kInterface);
}

NotificationService::~NotificationService() {
    m_bus.unregisterService(kInterface);
    m_bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("test-notification-service"));
}

uint NotificationService::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                 const QString& summary, const QString& body, const QStringList& actions,
                                 const QVariantMap& hints, int expireTimeout) {
    // Replacement is not carried out: a call with replacesId set still adds an entry to m_shown
    // and gets a new id.
    Q_UNUSED(replacesId);
    Q_UNUSED(appIcon);
    Q_UNUSED(hints);
    Q_UNUSED(expireTimeout);
    m_shown.append(Shown{appName, summary, body, actions});
    const uint id = m_nextId++;
    // After the reply, as a desktop's would come.
    const Answer answer = m_answer;
    // The answer is copied, so a later setAnswer does not alter a notification already waiting.
    // With this as the context object, the timer is dropped if the service is destroyed first.
    QTimer::singleShot(20, this, [this, id, answer] {
        if (answer == Answer::Click) {
            // A click sends the action first and the close after it. "default" is the key for
            // clicking the notification itself, and reason 2 means dismissed by the user.
            emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
            emitSignal(QStringLiteral("NotificationClosed"), {id, uint(2)});
        } else if (answer == Answer::Close) {
            emitSignal(QStringLiteral("NotificationClosed"), {id, uint(2)});
        }
    });
    return id;
}

void NotificationService::CloseNotification(uint id) {
    // Reason 3 means closed by a CloseNotification call. The entry stays in m_shown.
    emitSignal(QStringLiteral("NotificationClosed"), {id, uint(3)});
}

QStringList NotificationService::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

// Qt sends the return value first and then the reference parameters, so the reply is name, vendor,
// version and specification version.
QString NotificationService::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notification-service");
}

void NotificationService::emitSignal(const QString& name, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
    // The argument types decide the D-Bus signature, which is why callers pass ids and reasons as
    // uint.
    signal.setArguments(arguments);
    m_bus.send(signal);
}
