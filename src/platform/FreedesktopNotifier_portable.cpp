#include "platform/FreedesktopNotifier.h"

// A system without the session bus has no notification service to talk to: a notice is not shown, and
// the caller is told so.
FreedesktopNotifier::FreedesktopNotifier() = default;

FreedesktopNotifier::~FreedesktopNotifier() = default;

bool FreedesktopNotifier::notify(const QString&, const QString&, const std::function<void()>&, int, QString* why) {
    if (why)
        *why = QStringLiteral("desktop notifications are not available on this system");
    return false;
}

void FreedesktopNotifier::onActionInvoked(uint, const QString&) {}

void FreedesktopNotifier::onNotificationClosed(uint, uint) {}
