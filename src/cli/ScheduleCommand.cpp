/*
 * Sets up, removes and reports the scheduled background updates. run() supplies the systemd timer
 * and the program's own path, and runWith() picks the action and hands both on. Enabling turns the
 * arguments into a timing and a command line, and the schedule is touched only once all of them
 * have been accepted. The status report goes the other way, turning the stored schedule and the
 * last exit status into sentences. Timings are checked and described through
 * SystemdUserTimer::onCalendar, so what is accepted and what is shown follow the same rule.
 */
#include "cli/ScheduleCommand.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/SystemdUserTimer.h"
#include "windows/app/CommandLine.h"
#include "windows/app/HeadlessApplication.h"
#include "windows/app/StartOptions.h"

namespace {

const char kName[] = "lumora-patcher schedule";

int badUsage(const QString& error) {
    return CommandLine::badUsage(QStringLiteral("schedule"), error);
}

int failure(const QString& error) {
    CommandLine::printError(error);
    return ScheduleCommand::Failed;
}

// Describes the calendar expression made from the timing, not the timing itself, so the user reads
// what the timer is really given.
QString describeTiming(const BackgroundSchedule::Timing& timing) {
    return SystemdUserTimer::describe(SystemdUserTimer::onCalendar(timing));
}

// Sorts the options into two groups: --every and --daily shape the timing, the others are
// collected in passOn for the command of each run. A bad argument returns before
// schedule.enable(), so an existing schedule stays as it is.
int enable(const QStringList& arguments, BackgroundSchedule& schedule, const QString& program) {
    // Without --every or --daily this goes to the schedule unchanged, so the defaults of Timing
    // decide when the updates run.
    BackgroundSchedule::Timing timing;
    bool timed = false;
    QStringList passOn;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Takes the next argument as the option's value and moves i onto it, so the loop does not
        // read it as an option. With "--every 2h --server host", i goes from 0 to 1 here and the
        // loop continues at 2. Answers false, leaving i and the output alone, when the option is
        // the last argument.
        const auto value = [&](QString* out) {
            if (i + 1 >= arguments.size())
                return false;
            *out = arguments.at(++i);
            return true;
        };
        QString text;
        if (argument == QStringLiteral("--every") || argument == QStringLiteral("--daily")) {
            // One flag covers both options, so giving --every twice is refused just like --every
            // together with --daily.
            if (timed)
                return badUsage(QStringLiteral("give one of --every and --daily"));
            timed = true;
            if (!value(&text))
                return badUsage(QStringLiteral("%1 needs a value").arg(argument));
            if (argument == QStringLiteral("--every")) {
                const std::optional<BackgroundSchedule::Timing> every = ScheduleCommand::parseEvery(text);
                if (!every)
                    return badUsage(QStringLiteral("--every: '%1' is not a period a calendar repeats: minutes that "
                                                   "divide an hour (15m, 30m), hours that divide a day (1h, 2h, 3h, "
                                                   "4h, 6h, 8h, 12h, 24h) or 1d")
                                        .arg(text));
                timing = *every;
            } else {
                // The hour may have one digit, the minutes need two: 7:05, 07:05 and 23:59 match,
                // 24:00 and 7:5 do not. The ranges are part of the pattern, so the QTime built
                // below is a valid time.
                static const QRegularExpression clock(QStringLiteral("^([01]?\\d|2[0-3]):([0-5]\\d)$"));
                const QRegularExpressionMatch match = clock.match(text);
                if (!match.hasMatch())
                    return badUsage(QStringLiteral("--daily: '%1' is not a time of day HH:MM").arg(text));
                timing.kind = BackgroundSchedule::Timing::Kind::Daily;
                timing.daily = QTime(match.captured(1).toInt(), match.captured(2).toInt());
            }
        } else if (argument == QStringLiteral("--wow-folder")) {
            if (!value(&text))
                return badUsage(QStringLiteral("--wow-folder needs a value"));
            const QFileInfo info(text);
            if (text.isEmpty() || !info.isDir())
                return badUsage(QStringLiteral("--wow-folder: '%1' is not a folder").arg(text));
            // Stored as an absolute path because the timer starts the runs later, from a working
            // directory that need not be the one the user typed a relative path in.
            passOn << argument << QDir::cleanPath(info.absoluteFilePath());
        } else if (argument == QStringLiteral("--server")) {
            if (!value(&text))
                return badUsage(QStringLiteral("--server needs a value"));
            // Checked now, while the user is at the terminal; a mistake would otherwise show up
            // only in a background run.
            if (!StartOptions::isValidServer(text))
                return badUsage(QStringLiteral("--server: '%1' is not HOST or HOST:PORT").arg(text));
            passOn << argument << text;
        } else if (argument == QStringLiteral("--distribution")) {
            // A value of blanks counts as missing. Whether such a distribution exists is not
            // checked here; the text is passed on with the blanks around it removed.
            if (!value(&text) || text.trimmed().isEmpty())
                return badUsage(QStringLiteral("--distribution needs a distribution's number or name"));
            passOn << argument << text.trimmed();
        } else {
            return badUsage(CommandLine::unexpected(argument));
        }
    }
    // The timing is not part of the command. For example, "--daily 4:30 --server host:80" gives
    // the program followed by --headless --notify --server host:80, while 4:30 reaches the
    // schedule separately.
    const QStringList command = QStringList{program, QStringLiteral("--headless"), QStringLiteral("--notify")} + passOn;
    QString why;
    if (!schedule.enable(command, timing, &why))
        return failure(QStringLiteral("The background updates could not be scheduled. ") + why);
    // The joined text is for reading only: the schedule was given the list, where a path with
    // spaces is still one argument.
    CommandLine::printLine(stdout, QStringLiteral("Lumora is updated in the background %1 (running %2).")
                                       .arg(describeTiming(timing), command.join(u' ')));
    return ScheduleCommand::Done;
}

int disable(BackgroundSchedule& schedule) {
    // Having nothing to remove counts as success, so disabling twice gives exit status 0 both
    // times.
    if (!schedule.status().installed) {
        CommandLine::printLine(stdout, QStringLiteral("No background updates are scheduled."));
        return ScheduleCommand::Done;
    }
    QString why;
    if (!schedule.disable(&why))
        return failure(QStringLiteral("The background updates could not be stopped completely. ") + why);
    CommandLine::printLine(stdout, QStringLiteral("The background updates are stopped and their schedule is removed."));
    return ScheduleCommand::Done;
}

// Prints from the general to the particular and stops where nothing more is known. Having no
// schedule, or no run yet, is an ordinary answer with status Done; only a problem in asking for
// the times gives Failed.
int status(BackgroundSchedule& schedule) {
    const BackgroundSchedule::Status now = schedule.status();
    if (!now.installed) {
        CommandLine::printLine(stdout,
                               QStringLiteral("No background updates are scheduled ('lumora-patcher schedule enable' "
                                              "schedules them)."));
        return ScheduleCommand::Done;
    }
    CommandLine::printLine(stdout, QStringLiteral("Background updates: ") +
                                       (now.schedule.isEmpty() ? QStringLiteral("scheduled") : now.schedule));
    // Comes after the schedule line, so the user still learns that updates are scheduled when the
    // times cannot be had.
    if (!now.problem.isEmpty())
        return failure(QStringLiteral("When they run could not be asked. ") + now.problem);
    CommandLine::printLine(
        stdout, QStringLiteral("Next run: ") +
                    (now.nextRun.isEmpty() ? QStringLiteral("not planned (the timer is not active)") : now.nextRun));
    // A negative exit status means that none is known. Both signs must be missing to say that
    // there was no run: with only one of them, the line below reports the known half and says that
    // the other is not known.
    if (now.lastRun.isEmpty() && now.lastExitStatus < 0) {
        CommandLine::printLine(stdout, QStringLiteral("Last run: none yet"));
        return ScheduleCommand::Done;
    }
    QString result =
        now.lastExitStatus >= 0 ? ScheduleCommand::resultOf(now.lastExitStatus) : QStringLiteral("not known yet");
    // "success" and "exit-code" add nothing to the exit status already described. Other results
    // do, so "timeout" for example appends " (systemd: timeout)".
    if (!now.lastResult.isEmpty() && now.lastResult != QStringLiteral("success") &&
        now.lastResult != QStringLiteral("exit-code"))
        result += QStringLiteral(" (systemd: %1)").arg(now.lastResult);
    // Both texts go into one arg() call, which fills the places in a single pass, so a percent
    // sign within the first text cannot be taken for a place of the second.
    CommandLine::printLine(
        stdout, QStringLiteral("Last run: %1, %2")
                    .arg(now.lastRun.isEmpty() ? QStringLiteral("at a time not known") : now.lastRun, result));
    return ScheduleCommand::Done;
}

} // namespace

// Reads a period such as 30m, 2h or 1d, with a lower-case unit and blanks allowed around it, and
// answers nothing for text of another form or a period the calendar cannot repeat. Only
// everyMinutes is set; kind stays as a new Timing has it.
std::optional<BackgroundSchedule::Timing> ScheduleCommand::parseEvery(const QString& text) {
    static const QRegularExpression period(QStringLiteral("^(\\d{1,4})([mhd])$"));
    const QRegularExpressionMatch match = period.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // Four digits at most keep the conversion and the product in range: the largest, 9999d, is
    // 14,398,560 minutes.
    const qint32 count = match.captured(1).toInt();
    const QChar unit = match.captured(2).at(0);
    BackgroundSchedule::Timing timing;
    // Everything is reduced to minutes, so 24h and 1d both become 1440 and are the same schedule.
    timing.everyMinutes = unit == u'm' ? count : unit == u'h' ? count * 60 : count * 24 * 60;
    // The pattern checks only the form: 45m passes it as 45 minutes, though it does not divide an
    // hour. An empty expression from onCalendar is what refuses a period.
    if (SystemdUserTimer::onCalendar(timing).isEmpty())
        return std::nullopt;
    return timing;
}

// Puts the exit status of an unattended run into words. A status without a case of its own, such
// as 2, is given as a bare number.
QString ScheduleCommand::resultOf(int exitStatus) {
    switch (exitStatus) {
    case 0:
        return QStringLiteral("done (exit status 0)");
    case 1:
        return QStringLiteral("failed (exit status 1; the user journal, journalctl --user -u %1, tells why)")
            .arg(SystemdUserTimer::serviceName());
    case 3:
        return QStringLiteral("cancelled (exit status 3)");
    case 4:
        return QStringLiteral("done, but some files could not be installed (exit status 4)");
    default:
        return QStringLiteral("ended with exit status %1").arg(exitStatus);
    }
}

// The periods named here and in the refusal of --every are plain text, while onCalendar decides
// what is accepted; a change there needs both texts changed too.
QString ScheduleCommand::usage() {
    return QStringLiteral("Usage: lumora-patcher schedule enable [--every PERIOD | --daily HH:MM]\n"
                          "                                      [--wow-folder DIR] [--server HOST[:PORT]]\n"
                          "                                      [--distribution N|NAME]\n"
                          "       lumora-patcher schedule disable\n"
                          "       lumora-patcher schedule status\n") +
           CommandLine::wrap(QStringLiteral(
               "Updates Lumora in the background on a schedule, as a systemd user timer and service in your own "
               "unit folder ($XDG_CONFIG_HOME/systemd/user, lumora-patcher-update.timer and .service). Each run is "
               "the unattended update (lumora-patcher --headless --notify); a run missed while the computer was off "
               "is made up, and each start is delayed by a random few minutes. After a run that changed something "
               "or failed a desktop notification says what happened; clicking it opens the window.")) +
           QStringLiteral("\nCommands:\n") +
           CommandLine::table({
               {QStringLiteral("enable"),
                QStringLiteral("write the units and start the timer (replacing an earlier schedule)")},
               {QStringLiteral("disable"), QStringLiteral("stop the timer and remove the units")},
               {QStringLiteral("status"),
                QStringLiteral("when the updates run, the next run, and the last run with its result")},
           }) +
           QStringLiteral("\nOptions of enable:\n") +
           CommandLine::table({
               {QStringLiteral("--every PERIOD"),
                QStringLiteral("15m, 30m, 1h, 2h, 3h, 4h, 6h (the default), 8h, 12h, 24h or 1d")},
               {QStringLiteral("--daily HH:MM"), QStringLiteral("once a day at that time")},
               {QStringLiteral("--wow-folder DIR"), QStringLiteral("passed on to each run")},
               {QStringLiteral("--server HOST[:PORT]"), QStringLiteral("passed on to each run")},
               {QStringLiteral("--distribution N|NAME"), QStringLiteral("passed on to each run")},
           }) +
           QStringLiteral("\nOptions:\n") + CommandLine::table(CommandLine::standardRows() + CommandLine::Rows{}) +
           QStringLiteral("\n") +
           CommandLine::wrap(QStringLiteral("Exit status: 0 when done, 1 when it failed (what and why on standard "
                                            "error, for example when there is no systemd user instance), 2 on bad "
                                            "usage."));
}

// Gets the schedule and the program path from its caller, so the choice of action does not depend
// on systemd or on how the path was found.
int ScheduleCommand::runWith(const QStringList& arguments, BackgroundSchedule& schedule, const QString& program) {
    // Help and version are looked for among all arguments before anything else, so "enable --every
    // 2h --help" prints the help and schedules nothing.
    for (const QString& argument : arguments) {
        if (CommandLine::isHelp(argument))
            return CommandLine::printHelp(usage());
        if (CommandLine::isVersion(argument))
            return CommandLine::printVersion();
    }
    if (arguments.isEmpty())
        return badUsage(QStringLiteral("say enable, disable or status"));
    const QString& action = arguments.first();
    const QStringList rest = arguments.mid(1);
    // A mistyped option in first place is reported as an unexpected argument, not as an unknown
    // action. A lone "-" is let through and ends as an unknown action.
    if (action.startsWith(u'-') && action.size() > 1)
        return badUsage(CommandLine::unexpected(action));
    if (action == QStringLiteral("enable"))
        return enable(rest, schedule, program);
    // Only enable takes arguments of its own, so it is handled above this check and the actions
    // below can rely on there being none.
    if (!rest.isEmpty())
        return badUsage(CommandLine::unexpected(rest.first()));
    if (action == QStringLiteral("disable"))
        return disable(schedule);
    if (action == QStringLiteral("status"))
        return status(schedule);
    return badUsage(QStringLiteral("unknown action '%1'; say enable, disable or status").arg(action));
}

// The application object is made before the timer and outlives it, and the fallback for the
// program's path needs it as well.
int ScheduleCommand::run(const QStringList& arguments) {
    int argc = 1;
    char program[] = "lumora-patcher";
    char* argv[] = {program, nullptr};
    HeadlessApplication app(argc, argv);
    SystemdUserTimer timer;
    // The program itself, by the path it runs from, so that the service starts this very program.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return runWith(arguments, timer, self.isEmpty() ? QCoreApplication::applicationFilePath() : self);
}
