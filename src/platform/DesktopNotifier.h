#pragma once

#include <functional>

#include <QString>

/// Notifications on the user's desktop, for what a run without a window did.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;

    /// Shows a notification and waits, at most waitMs, until the user clicks it (then onClicked runs) or
    /// it is closed. False, with why, when it could not be shown.
    virtual bool notify(const QString& summary, const QString& body, const std::function<void()>& onClicked, int waitMs,
                        QString* why) = 0;
};
