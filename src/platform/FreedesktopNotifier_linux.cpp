/*
 * Shows a single notification through a bus call, then waits in a local event loop until it is
 * clicked, closed or the time runs out. The signal slots only set flags, and only for the id the
 * service returned; the waiting loop reads those flags. The click callback runs inside notify,
 * after the signals are disconnected. Other events of the calling thread are handled during the
 * wait, so unrelated slots can run before notify returns.
 */
#include "platform/FreedesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// How long the service may take to answer the request to show one.
constexpr int kReplyMs = 10000;

} // namespace

FreedesktopNotifier::FreedesktopNotifier() = default;

FreedesktopNotifier::~FreedesktopNotifier() = default;

// The subscription is not limited to one notification, so the id has to match; an id of 0 means
// that no request has been answered yet.
void FreedesktopNotifier::onActionInvoked(uint id, const QString& action) {
    if (m_id != 0 && id == m_id && action == QStringLiteral("default"))
        m_clicked = true;
}

void FreedesktopNotifier::onNotificationClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    if (m_id != 0 && id == m_id)
        m_closed = true;
}

bool FreedesktopNotifier::notify(const QString& summary, const QString& body, const std::function<void()>& onClicked,
                                 int waitMs, QString* why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (why)
            *why = QStringLiteral("there is no session bus to reach the notification service (%1)")
                       .arg(bus.lastError().message().isEmpty() ? QStringLiteral("DBUS_SESSION_BUS_ADDRESS is not set")
                                                                : bus.lastError().message());
        return false;
    }
    m_id = 0;
    m_clicked = m_closed = false;
    // Connected before the request, so that a click that comes at once is not missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
    const auto disconnectAll = [&] {
        bus.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                       SLOT(onActionInvoked(uint, QString)));
        bus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                       SLOT(onNotificationClosed(uint, uint)));
    };

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Actions are pairs of key and label; this key is the one onActionInvoked compares with.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Open Lumora Patcher")};
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("lumora-patcher"));
    // The service checks argument types, hence the explicit uint and int: 0 replaces no earlier
    // notification, and -1 leaves the expiry to the service.
    call << applicationName() << uint(0) << QStringLiteral("lumora-patcher") << summary << body << actions << hints
         << int(-1);
    // Asked without blocking the event loop: the service may live in this very process (the tests).
    QDBusPendingCall pending = bus.asyncCall(call, kReplyMs);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // An answer, an error or the kReplyMs timeout ends this loop, so it lasts about ten seconds at
    // most.
    if (!watcher.isFinished())
        loop.exec();
    const QDBusPendingReply<uint> reply = pending;
    if (reply.isError()) {
        disconnectAll();
        if (why)
            *why = QStringLiteral("the notification service %1 did not show it: %2")
                       .arg(kService, reply.error().message());
        return false;
    }
    m_id = reply.value();

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    // The slots cannot reach this local loop, so their flags are polled: with a waitMs of 5000, a
    // click after 1010 ms ends the wait at about 1050 ms.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (m_clicked || m_closed)
            loop.quit();
    });
    if (!m_clicked && !m_closed) {
        deadline.start(waitMs);
        poll.start(50);
        loop.exec();
    }
    // The notification is not withdrawn when the deadline passes, but a click from here on has no
    // effect.
    disconnectAll();
    if (m_clicked && onClicked)
        onClicked();
    // True means that the service accepted the request, clicked or not.
    return true;
}
