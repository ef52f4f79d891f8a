#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "platform/BackgroundSchedule.h"

/// `lumora-patcher schedule enable [--every 6h | --daily HH:MM] | disable | status`: updates in the
/// background on a schedule (a systemd user timer) by the unattended run with a desktop notification, or
/// stops doing so, or tells when it runs next and how the last run went. Needs no display.
class ScheduleCommand {
public:
    enum ExitStatus { Done = 0, Failed = 1, BadUsage = 2 };

    static int run(const QStringList& arguments);
    /// The same with the schedule and the program it runs given (tests).
    static int runWith(const QStringList& arguments, BackgroundSchedule& schedule, const QString& program);
    static QString usage();
    /// "6h", "90m", "1d"; nothing for a text that is not one, or not one a calendar can repeat (minutes
    /// that do not divide an hour, hours that do not divide a day).
    static std::optional<BackgroundSchedule::Timing> parseEvery(const QString& text);
    /// What an exit status of the unattended run says.
    static QString resultOf(int exitStatus);
};
