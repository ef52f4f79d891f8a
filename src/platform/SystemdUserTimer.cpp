/*
 * Runs a command on a calendar by writing a service and a timer into the unit folder and steering
 * them through systemctl --user. enable() turns command and timing into unit texts, writes both
 * files, then has the manager reload and start the timer; disable() undoes this and carries on
 * past failures. status() takes the schedule from the timer file and the run times from the
 * manager. The object keeps just the folder and the program chosen at construction, so the files
 * and systemd hold the real state. Failures come back as sentences, in why or in the status's
 * problem.
 */
#include "platform/SystemdUserTimer.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Applies to the wait for the start and again to the wait for the end, so one call can block
// longer than this.
constexpr int kSystemctlMs = 30000;
// The most a start is delayed: spreads the clients over a quarter of the period, up to a quarter hour.
constexpr qint32 kMostDelaySeconds = 15 * 60;

// QSaveFile writes to a temporary file and replaces the target at commit(), so a failed write
// leaves an existing unit as it was.
bool writeFile(const QString& path, const QString& text, QString* why) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        *why = QStringLiteral("Could not write %1: %2.").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Begins with a blank because it is appended to a finished sentence. disable() searches for this
// exact text to drop repeats.
const QString kNoUserManager = QStringLiteral(
    " There is no systemd user instance to run the schedule here (as in a container, or outside a login session); it "
    "runs once your user's systemd does: log in to a desktop session, or let it run without one with `loginctl "
    "enable-linger`.");

// Returns the hint when the output shows that no user manager answered, otherwise an empty string,
// so the caller can append the result without a test.
QString withoutUserManagerHint(const QString& output) {
    static const QRegularExpression noManager(
        QStringLiteral("Failed to connect to bus|No medium found|XDG_RUNTIME_DIR|DBUS_SESSION_BUS_ADDRESS|"
                       "Failed to connect to user scope bus|System has not been booted with systemd"));
    return noManager.match(output).hasMatch() ? kNoUserManager : QString();
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

SystemdUserTimer::SystemdUserTimer(QString unitFolder, QString systemctl)
    : m_unitFolder(std::move(unitFolder))
    , m_systemctl(std::move(systemctl)) {
    if (m_unitFolder.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME counts as unset, as the XDG base directory rules demand.
        if (config.isEmpty() || !QDir::isAbsolutePath(config))
            config = QDir::homePath() + QStringLiteral("/.config");
        m_unitFolder = config + QStringLiteral("/systemd/user");
    }
}

// Builds one line from the command, checking each character before it is quoted. The words /opt/my
// app and 50% become "/opt/my app" "50%%". An empty result means failure, since a valid command
// yields at least one quoted word.
QString SystemdUserTimer::execStart(const QStringList& command, QString* why) {
    if (command.isEmpty() || !QDir::isAbsolutePath(command.first())) {
        *why = QStringLiteral("The program to run must be named by its absolute path, not \"%1\".")
                   .arg(command.isEmpty() ? QString() : command.first());
        return {};
    }
    QStringList words;
    for (const QString& word : command) {
        QString quoted;
        for (const QChar c : word) {
            // A line break would end the ExecStart line inside the unit file, so the whole command
            // is refused rather than the character dropped.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                *why = QStringLiteral("The argument \"%1\" holds a line break or another control character, which "
                                      "a systemd unit cannot carry.")
                           .arg(word);
                return {};
            }
            // The extra character goes in front of the original: a backslash before a quote or
            // backslash, a second copy before "%" or "$".
            if (c == u'\\' || c == u'"')
                quoted += u'\\';
            else if (c == u'%' || c == u'$')
                quoted += c;
            quoted += c;
        }
        words.append(u'"' + quoted + u'"');
    }
    return words.join(u' ');
}

QString SystemdUserTimer::serviceUnit(const QString& execStartLine) {
    return QStringLiteral("[Unit]\n"
                          "Description=Lumora Patcher: update the Lumora addons\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "ExecStart=%1\n")
        .arg(execStartLine);
}

// Accepts just the periods that repeat evenly from midnight, because the expression counts steps
// from the start of each hour or day. 15 minutes gives "*-*-* *:00/15:00" and 360 gives "*-*-*
// 00/6:00:00"; 45 and 90 give an empty string, which enable() turns into an error.
QString SystemdUserTimer::onCalendar(const Timing& timing) {
    if (timing.kind == Timing::Kind::Daily) {
        if (!timing.daily.isValid())
            return {};
        return QStringLiteral("*-*-* %1:%2:00").arg(twoDigits(timing.daily.hour()), twoDigits(timing.daily.minute()));
    }
    const qint32 minutes = timing.everyMinutes;
    if (minutes > 0 && minutes < 60 && 60 % minutes == 0)
        return QStringLiteral("*-*-* *:00/%1:00").arg(twoDigits(minutes));
    // 24 hours is written as plain midnight, so describe() reads it back as "daily at 00:00" and
    // not as "every 24 hours".
    if (minutes >= 60 && minutes % 60 == 0 && 24 % (minutes / 60) == 0)
        return minutes == 24 * 60 ? QStringLiteral("*-*-* 00:00:00")
                                  : QStringLiteral("*-*-* 00/%1:00:00").arg(minutes / 60);
    return {};
}

// The patterns mirror the forms onCalendar() writes, so a change to one needs the same change in
// the other. A value in another form, such as one edited by hand, is shown raw behind
// "OnCalendar=".
QString SystemdUserTimer::describe(const QString& value) {
    static const QRegularExpression hours(QStringLiteral("^\\*-\\*-\\* 00/(\\d+):00:00$"));
    static const QRegularExpression minutes(QStringLiteral("^\\*-\\*-\\* \\*:00/(\\d+):00$"));
    static const QRegularExpression daily(QStringLiteral("^\\*-\\*-\\* (\\d\\d):(\\d\\d):00$"));
    QRegularExpressionMatch match = hours.match(value);
    if (match.hasMatch())
        return match.captured(1) == QStringLiteral("1")
                   ? QStringLiteral("every hour")
                   : QStringLiteral("every %1 hours").arg(match.captured(1).toInt());
    match = minutes.match(value);
    // toInt() drops the leading zero that onCalendar() pads with: "05" is shown as 5.
    if (match.hasMatch())
        return QStringLiteral("every %1 minutes").arg(match.captured(1).toInt());
    match = daily.match(value);
    if (match.hasMatch())
        return QStringLiteral("daily at %1:%2").arg(match.captured(1), match.captured(2));
    return value.isEmpty() ? QString() : QStringLiteral("OnCalendar=") + value;
}

// Expects a timing that onCalendar() can express; enable() checks this before it calls here.
QString SystemdUserTimer::timerUnit(const Timing& timing) {
    const qint32 period = timing.kind == Timing::Kind::Daily ? 24 * 3600 : timing.everyMinutes * 60;
    // A quarter of the period, held between one minute and kMostDelaySeconds. Every 15 minutes
    // gives 900 / 4 = 225 seconds; every 6 hours gives 5400, cut to 900; every 2 minutes gives 30,
    // raised to 60.
    const qint32 delay = std::max(60, std::min(kMostDelaySeconds, period / 4));
    return QStringLiteral("[Unit]\n"
                          "Description=Lumora Patcher: update the Lumora addons %1\n"
                          "\n"
                          "[Timer]\n"
                          "OnCalendar=%2\n"
                          "RandomizedDelaySec=%3\n"
                          "Persistent=true\n"
                          "Unit=%4\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n")
        .arg(describe(onCalendar(timing)), onCalendar(timing))
        .arg(delay)
        .arg(serviceName());
}

// Blocks until systemctl ends or a wait runs out. output may be null when the caller needs no
// text; why must point to a string, as each failure writes to it.
bool SystemdUserTimer::systemctl(const QStringList& arguments, QString* output, QString* why) const {
    const QString program =
        m_systemctl.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("systemctl")) : m_systemctl;
    const QString shown = QStringLiteral("systemctl --user ") + arguments.join(u' ');
    if (program.isEmpty()) {
        *why = QStringLiteral("%1 could not be run: there is no systemctl in PATH (this system does not run systemd, "
                              "which runs the schedule).")
                   .arg(shown);
        return false;
    }
    QProcess process;
    process.setProgram(program);
    // The arguments are passed as a list without a shell, so they need no quoting.
    process.setArguments(QStringList{QStringLiteral("--user")} + arguments);
    process.start();
    if (!process.waitForStarted(kSystemctlMs)) {
        *why = QStringLiteral("%1 could not be started (%2): %3.").arg(shown, program, process.errorString());
        return false;
    }
    if (!process.waitForFinished(kSystemctlMs)) {
        // The process is killed and waited for, so that it is not still running when its QProcess
        // is destroyed.
        process.kill();
        process.waitForFinished();
        *why = QStringLiteral("%1 did not end within %2 seconds.").arg(shown).arg(kSystemctlMs / 1000);
        return false;
    }
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (output)
        *output = out;
    // After a crash the exit code alone means nothing, so the exit status is tested as well.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *why = QStringLiteral("%1 failed (exit status %2): %3.")
                   .arg(shown)
                   .arg(process.exitCode())
                   .arg(err.isEmpty() ? QStringLiteral("it said nothing") : err) +
               withoutUserManagerHint(err);
        return false;
    }
    return true;
}

// Command and timing are checked before the disk is touched, so a refused schedule leaves the
// existing units alone.
bool SystemdUserTimer::enable(const QStringList& command, const Timing& timing, QString* why) {
    const QString line = execStart(command, why);
    if (line.isEmpty())
        return false;
    if (onCalendar(timing).isEmpty()) {
        *why = QStringLiteral("The schedule has no calendar form: every N minutes must divide an hour, every N hours "
                              "a day.");
        return false;
    }
    if (!QDir().mkpath(m_unitFolder)) {
        *why = QStringLiteral("Could not create the unit folder %1.").arg(m_unitFolder);
        return false;
    }
    // The service is written first; if that fails, the timer that refers to it is not written.
    if (!writeFile(m_unitFolder + u'/' + serviceName(), serviceUnit(line), why) ||
        !writeFile(m_unitFolder + u'/' + timerName(), timerUnit(timing), why))
        return false;
    QString failed;
    // The manager must reload before it can see new or changed unit files, so this comes before
    // enabling the timer. If either call fails, the files stay in place and the message says
    // where.
    if (!systemctl({QStringLiteral("daemon-reload")}, nullptr, &failed) ||
        !systemctl({QStringLiteral("enable"), QStringLiteral("--now"), timerName()}, nullptr, &failed)) {
        *why = QStringLiteral("The units were written to %1, but %2").arg(m_unitFolder, failed);
        return false;
    }
    return true;
}

// Each step runs even when an earlier one failed, so that as much as possible is removed; the
// failures are gathered and reported together.
bool SystemdUserTimer::disable(QString* why) {
    QStringList problems;
    QString failed;
    // The timer is stopped while its unit file still exists, because systemctl reads the [Install]
    // section to find the links it must remove.
    if (!systemctl({QStringLiteral("disable"), QStringLiteral("--now"), timerName()}, nullptr, &failed))
        problems.append(failed);
    for (const QString& name : {timerName(), serviceName()}) {
        QFile unit(m_unitFolder + u'/' + name);
        // A unit that is already gone is no problem.
        if (unit.exists() && !unit.remove())
            problems.append(QStringLiteral("Could not remove %1: %2.").arg(unit.fileName(), unit.errorString()));
    }
    if (!systemctl({QStringLiteral("daemon-reload")}, nullptr, &failed))
        problems.append(failed);
    if (!problems.isEmpty()) {
        QString text = problems.join(u' ');
        // Said once, at the end, however many calls met the same want.
        if (text.count(kNoUserManager) > 1)
            text = text.remove(kNoUserManager) + kNoUserManager;
        *why = text;
        return false;
    }
    return true;
}

// Fills the status step by step and returns early with problem set when systemctl fails, so what
// was found until then, such as installed and schedule, is kept.
BackgroundSchedule::Status SystemdUserTimer::status() {
    Status status;
    QFile timer(m_unitFolder + u'/' + timerName());
    // Both files must exist; a timer without its service counts as not installed.
    status.installed = timer.exists() && QFile::exists(m_unitFolder + u'/' + serviceName());
    if (!status.installed)
        return status;
    if (timer.open(QIODevice::ReadOnly)) {
        for (const QString& line : QString::fromUtf8(timer.readAll()).split(u'\n')) {
            // 11 is the length of "OnCalendar=". If there are several such lines, the last one
            // wins.
            if (line.startsWith(QStringLiteral("OnCalendar=")))
                status.schedule = describe(line.mid(11).trimmed());
        }
    }
    // Reads the Key=Value lines of systemctl show. The split is at the first "=", so a value may
    // hold more of them; "n/a" becomes empty, the same as a missing value.
    const auto properties = [](const QString& text) {
        QHash<QString, QString> values;
        for (const QString& line : text.split(u'\n')) {
            const qsizetype equals = line.indexOf(u'=');
            if (equals > 0) {
                const QString value = line.mid(equals + 1).trimmed();
                values.insert(line.left(equals), value == QStringLiteral("n/a") ? QString() : value);
            }
        }
        return values;
    };
    QString out;
    QString why;
    if (!systemctl({QStringLiteral("show"), timerName(), QStringLiteral("--property=NextElapseUSecRealtime"),
                    QStringLiteral("--property=LastTriggerUSec")},
                   &out, &why)) {
        status.problem = why;
        return status;
    }
    const QHash<QString, QString> timerValues = properties(out);
    status.nextRun = timerValues.value(QStringLiteral("NextElapseUSecRealtime"));
    status.lastRun = timerValues.value(QStringLiteral("LastTriggerUSec"));
    if (!systemctl({QStringLiteral("show"), serviceName(), QStringLiteral("--property=Result"),
                    QStringLiteral("--property=ExecMainStatus"), QStringLiteral("--property=ExecMainExitTimestamp")},
                   &out, &why)) {
        status.problem = why;
        return status;
    }
    const QHash<QString, QString> serviceValues = properties(out);
    // Without an exit time the service has no finished run to report, and the result and exit
    // status systemd prints would be mere defaults.
    if (!serviceValues.value(QStringLiteral("ExecMainExitTimestamp")).isEmpty()) {
        bool isNumber = false;
        const int code = serviceValues.value(QStringLiteral("ExecMainStatus")).toInt(&isNumber);
        // -1 stands for an exit status that could not be read as a number.
        status.lastExitStatus = isNumber ? code : -1;
        status.lastResult = serviceValues.value(QStringLiteral("Result"));
        // The timer may have no trigger time although the service has run, for instance when it
        // was started by hand; the end of that run is shown instead.
        if (status.lastRun.isEmpty())
            status.lastRun = serviceValues.value(QStringLiteral("ExecMainExitTimestamp"));
    }
    return status;
}
