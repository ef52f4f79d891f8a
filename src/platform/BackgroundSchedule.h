#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

/// Runs a command on a schedule in the background, for the user who asks, without a window open.
class BackgroundSchedule {
public:
    /// When the command runs: every so many minutes (a divisor of an hour, or whole hours dividing a
    /// day) counted from midnight, or once a day at a time. Runs missed while the machine was off are
    /// made up, and each start is delayed by a random part of a few minutes so that many machines do
    /// not ask the server at the same moment.
    struct Timing {
        enum class Kind { Every, Daily };
        Kind kind = Kind::Every;
        qint32 everyMinutes = 6 * 60;
        QTime daily;
    };

    struct Status {
        /// The schedule is installed (its units exist).
        bool installed = false;
        /// When it runs, as written in it ("every 6 hours", "daily at 06:30").
        QString schedule;
        /// As the system tells them; empty when it does not know.
        QString nextRun;
        QString lastRun;
        /// The last run's exit status; -1 when there was none or it is not known.
        int lastExitStatus = -1;
        /// The system's word on the last run ("success", "exit-code", ...); empty when not known.
        QString lastResult;
        /// Why the system could not be asked; empty when it could.
        QString problem;
    };

    virtual ~BackgroundSchedule() = default;

    /// Installs the schedule (replacing one there was) for the command, an absolute program path and its
    /// arguments, and starts it. False, with what failed, where and why.
    virtual bool enable(const QStringList& command, const Timing& timing, QString* why) = 0;
    /// Stops the schedule and removes it. False, with what failed and why.
    virtual bool disable(QString* why) = 0;
    virtual Status status() = 0;
};
