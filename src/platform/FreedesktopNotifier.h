#pragma once

#include <QObject>
#include <QString>

#include "platform/DesktopNotifier.h"

/// Desktop notifications through the notification service of the session bus
/// (org.freedesktop.Notifications). A click on the notification is its "default" action.
class FreedesktopNotifier : public QObject, public DesktopNotifier {
    Q_OBJECT
public:
    /// The bus named by DBUS_SESSION_BUS_ADDRESS, or the one Qt finds for the session.
    FreedesktopNotifier();
    ~FreedesktopNotifier() override;

    bool notify(const QString& summary, const QString& body, const std::function<void()>& onClicked, int waitMs,
                QString* why) override;

    /// The application name the notifications carry.
    static QString applicationName() { return QStringLiteral("Lumora Patcher"); }

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    uint m_id = 0;
    bool m_clicked = false;
    bool m_closed = false;
};
