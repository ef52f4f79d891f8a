/*
 * Checks the systemd units that run the background update, from their text to their installation.
 * The first tests compare the command line and the timer settings with exact expected strings. The
 * others run enable(), status() and disable() against a scripted systemctl in a temporary folder,
 * which logs each call and answers from files the test writes. No user timer of the machine is
 * touched. Where systemd-analyze is installed, it also judges the written units.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/SystemdUserTimer.h"

namespace {

void writeExecutable(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    // This sets the permissions as a whole and does not add to them. Reading has to be included,
    // since the shell must read a script in order to run it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A file that is absent reads as empty text, so a systemctl that was never called gives an empty
// list of calls.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// systemd's own reading of the units: skipped, saying so, where systemd-analyze is not installed.
QString verify(const QString& unitFolder, const QString& runtime) {
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        return QStringLiteral("skip");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the check at the test's own runtime folder instead of the one of the user's session.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    process.setProcessEnvironment(env);
    process.start(analyze, {QStringLiteral("--user"), QStringLiteral("verify"),
                            unitFolder + QStringLiteral("/lumora-patcher-update.service"),
                            unitFolder + QStringLiteral("/lumora-patcher-update.timer")});
    process.waitForFinished(60000);
    const QString said = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
    // An empty result means accepted. Any output counts against the units even when the exit
    // status is 0, because systemd warns about settings it ignores without failing.
    return process.exitCode() == 0 && said.trimmed().isEmpty()
               ? QString()
               : said + QStringLiteral("(exit ") + QString::number(process.exitCode()) + u')';
}

TEST(SystemdUserTimerTest, ExecStartQuotesEveryWordSoThatItReachesTheProgramAsItIs) {
    struct Case {
        QStringList command;
        const char* expected; // nullptr: refused
    };
    // Each word is put in quotes, with quotes and backslashes inside it escaped: C:\games becomes
    // "C:\\games". An empty argument stays as a pair of quotes, or it would be lost. Refused are a
    // program without an absolute path, a line break, which would end the setting in the unit
    // file, and an empty command.
    const Case cases[] = {
        {{QStringLiteral("/opt/Lumora Patcher/lumora-patcher"), QStringLiteral("--headless")},
         "\"/opt/Lumora Patcher/lumora-patcher\" \"--headless\""},
        {{QStringLiteral("/bin/p"), QStringLiteral("say \"hi\""), QStringLiteral("C:\\games")},
         "\"/bin/p\" \"say \\\"hi\\\"\" \"C:\\\\games\""},
        // Neither a specifier nor a variable is expanded.
        {{QStringLiteral("/bin/p"), QStringLiteral("100% $HOME ${USER}")}, "\"/bin/p\" \"100%% $$HOME $${USER}\""},
        {{QStringLiteral("/bin/p"), QString()}, "\"/bin/p\" \"\""},
        {{QStringLiteral("lumora-patcher")}, nullptr},
        {{QStringLiteral("/bin/p"), QStringLiteral("two\nlines")}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.join(u'|').toStdString());
        QString why;
        const QString line = SystemdUserTimer::execStart(c.command, &why);
        if (c.expected) {
            EXPECT_EQ(line, QString::fromUtf8(c.expected));
        } else {
            // A refusal is told by an empty line together with a reason, so the caller has to look
            // at the result before writing it to a unit.
            EXPECT_EQ(line, QString());
            EXPECT_FALSE(why.isEmpty());
        }
    }
}

TEST(SystemdUserTimerTest, TheTimerMakesUpMissedRunsWaitsARandomDelayAndSaysItsSchedule) {
    using Timing = BackgroundSchedule::Timing;
    struct Case {
        Timing timing;
        const char* onCalendar; // nullptr: none
        const char* described;
        int delay;
    };
    // An interval must fit evenly into the day or the hour. Every 7 hours would run at 0, 7, 14
    // and 21 and then again after only 3 hours, and every 45 minutes would alternate between gaps
    // of 45 and 15, so both are refused. A full 24 hours becomes a daily run at midnight. The
    // delay is 900 seconds, but 225 for 15 minutes, a quarter of that interval.
    const Case cases[] = {
        {Timing{Timing::Kind::Every, 6 * 60, {}}, "*-*-* 00/6:00:00", "every 6 hours", 900},
        {Timing{Timing::Kind::Every, 60, {}}, "*-*-* 00/1:00:00", "every hour", 900},
        {Timing{Timing::Kind::Every, 15, {}}, "*-*-* *:00/15:00", "every 15 minutes", 225},
        {Timing{Timing::Kind::Every, 24 * 60, {}}, "*-*-* 00:00:00", "daily at 00:00", 900},
        {Timing{Timing::Kind::Daily, 0, QTime(6, 5)}, "*-*-* 06:05:00", "daily at 06:05", 900},
        {Timing{Timing::Kind::Every, 7 * 60, {}}, nullptr, "", 0},
        {Timing{Timing::Kind::Every, 45, {}}, nullptr, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.described);
        const QString calendar = SystemdUserTimer::onCalendar(c.timing);
        // A refused timing gives an empty calendar text, and there is no unit worth checking for
        // it.
        if (!c.onCalendar) {
            EXPECT_EQ(calendar, QString());
            continue;
        }
        EXPECT_EQ(calendar, QString::fromLatin1(c.onCalendar));
        // The description is made from the calendar text alone, so each form that onCalendar()
        // writes must also be understood by describe(). A new form needs both.
        EXPECT_EQ(SystemdUserTimer::describe(calendar), QString::fromLatin1(c.described));
        const QString unit = SystemdUserTimer::timerUnit(c.timing);
        // The line breaks on both sides make sure that the setting is a whole line of its own and
        // not part of another.
        EXPECT_TRUE(unit.contains(QStringLiteral("\nOnCalendar=") + calendar + u'\n')) << unit.toStdString();
        // With this setting systemd remembers the last run and catches up on one that was missed
        // while the machine was off.
        EXPECT_TRUE(unit.contains(QStringLiteral("\nPersistent=true\n"))) << unit.toStdString();
        EXPECT_TRUE(unit.contains(QStringLiteral("\nRandomizedDelaySec=%1\n").arg(c.delay))) << unit.toStdString();
        // Without an install target, enabling the timer would not bring it back at the next login.
        EXPECT_TRUE(unit.contains(QStringLiteral("\nWantedBy=timers.target\n"))) << unit.toStdString();
    }
}

// Holds the unit folder, the program and the scripted systemctl in one temporary folder. In a call
// such as "--user show UNIT" the script takes the third word as the name of the file to print.
// Once a file named "fail" exists, each call prints it as an error and exits with 1.
class SystemdUserTimerRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(runtime()));
        // The blanks and the percent sign are there on purpose: both need care in a unit file, and
        // a plain path would not show whether they got it.
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/Lumora Patcher 100%")));
        // The program the service starts: a path with blanks and a percent sign.
        writeExecutable(program(), "#!/bin/sh\nexit 0\n");
        // A systemctl that writes down how it was called and answers `show` from files.
        writeExecutable(systemctl(), "#!/bin/sh\n"
                                     "echo \"$@\" >> \"$(dirname \"$0\")/calls\"\n"
                                     "if [ -f \"$(dirname \"$0\")/fail\" ]; then cat \"$(dirname \"$0\")/fail\" >&2; "
                                     "exit 1; fi\n"
                                     "if [ \"$2\" = show ]; then cat \"$(dirname \"$0\")/$3\"; fi\n"
                                     "exit 0\n");
    }
    // SetUp does not create this folder, so enable() has to make it.
    QString units() const { return dir.path() + QStringLiteral("/config/systemd/user"); }
    QString runtime() const { return dir.path() + QStringLiteral("/runtime"); }
    QString program() const { return dir.path() + QStringLiteral("/Lumora Patcher 100%/lumora-patcher"); }
    QString systemctl() const { return dir.path() + QStringLiteral("/systemctl"); }
    // One line per call, oldest first, with the arguments joined by blanks; the script only ever
    // appends.
    QStringList calls() const {
        return readText(dir.path() + QStringLiteral("/calls")).split(u'\n', Qt::SkipEmptyParts);
    }
    // Sets what the scripted systemctl prints for a unit, replacing an earlier answer. The name
    // "fail" makes it fail instead.
    void answer(const QString& name, const QByteArray& text) const {
        QFile file(dir.path() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir dir;
};

TEST_F(SystemdUserTimerRunTest, EnableWritesUnitsSystemdAcceptsAndStartsTheTimerStatusAndDisableFollow) {
    // Both the unit folder and the systemctl to run are passed in, which keeps the test away from
    // the user's own systemd.
    SystemdUserTimer timer(units(), systemctl());
    BackgroundSchedule::Timing timing;
    timing.kind = BackgroundSchedule::Timing::Kind::Daily;
    timing.daily = QTime(6, 30);
    QString why;
    ASSERT_TRUE(timer.enable({program(), QStringLiteral("--headless"), QStringLiteral("--notify"),
                              QStringLiteral("--wow-folder"), QStringLiteral("/games/World of Warcraft")},
                             timing, &why))
        << why.toStdString();
    // The reload has to come first: systemd must have read the new files before it can enable the
    // timer and start it.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("--user daemon-reload"),
                                    QStringLiteral("--user enable --now lumora-patcher-update.timer")}));
    const QString service = readText(units() + QStringLiteral("/lumora-patcher-update.service"));
    // The percent sign of the folder's name is doubled, as systemd reads a single one as the start
    // of a specifier. The verification below confirms that the result still leads to the program.
    EXPECT_TRUE(service.contains(QStringLiteral("\nExecStart=\"") + dir.path() +
                                 QStringLiteral("/Lumora Patcher 100%%/lumora-patcher\" \"--headless\" \"--notify\" "
                                                "\"--wow-folder\" \"/games/World of Warcraft\"\n")))
        << service.toStdString();
    EXPECT_TRUE(service.contains(QStringLiteral("\nType=oneshot\n")));
    const QString verified = verify(units(), runtime());
    if (verified == QStringLiteral("skip"))
        std::cout << "[ SKIPPED ] systemd-analyze is not installed (apt-get install systemd): the units were not "
                     "checked by systemd\n";
    else
        EXPECT_EQ(verified, QString());

    // The answers have the form "systemctl show" uses, one property per line. The next run lies 4
    // minutes and 10 seconds after 06:30, as a random delay would have it.
    answer(QStringLiteral("lumora-patcher-update.timer"),
           "NextElapseUSecRealtime=Tue 2027-01-05 06:34:10 UTC\nLastTriggerUSec=Mon 2027-01-04 06:31:02 UTC\n");
    answer(QStringLiteral("lumora-patcher-update.service"),
           "Result=exit-code\nExecMainStatus=4\nExecMainExitTimestamp=Mon 2027-01-04 06:31:40 UTC\n");
    BackgroundSchedule::Status status = timer.status();
    EXPECT_TRUE(status.installed);
    // Neither answer mentions the schedule, so it has to come from elsewhere than these
    // properties.
    EXPECT_EQ(status.schedule, QStringLiteral("daily at 06:30"));
    EXPECT_EQ(status.nextRun, QStringLiteral("Tue 2027-01-05 06:34:10 UTC"));
    EXPECT_EQ(status.lastRun, QStringLiteral("Mon 2027-01-04 06:31:02 UTC"));
    // The exit status of the last run is passed on as it is. A failed run is not a problem of the
    // timer, so problem stays empty.
    EXPECT_EQ(status.lastExitStatus, 4);
    EXPECT_EQ(status.problem, QString());
    // Never run: no last run.
    answer(QStringLiteral("lumora-patcher-update.timer"), "NextElapseUSecRealtime=Tue 2027-01-05 06:34:10 UTC\n"
                                                          "LastTriggerUSec=n/a\n");
    answer(QStringLiteral("lumora-patcher-update.service"),
           "Result=success\nExecMainStatus=0\nExecMainExitTimestamp=\n");
    status = timer.status();
    EXPECT_EQ(status.lastRun, QString());
    // ExecMainStatus is 0 here although nothing has run yet. The empty exit timestamp tells the
    // two cases apart, and -1 keeps "never run" from looking like a success.
    EXPECT_EQ(status.lastExitStatus, -1);

    // The log still holds the calls of enable() and status(); without it the next comparison sees
    // those of disable() alone.
    QFile(dir.path() + QStringLiteral("/calls")).remove();
    ASSERT_TRUE(timer.disable(&why)) << why.toStdString();
    // The reverse of enabling: the timer is stopped first, and the reload comes last so that
    // systemd forgets the units.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("--user disable --now lumora-patcher-update.timer"),
                                    QStringLiteral("--user daemon-reload")}));
    EXPECT_FALSE(QFile::exists(units() + QStringLiteral("/lumora-patcher-update.service")));
    EXPECT_FALSE(QFile::exists(units() + QStringLiteral("/lumora-patcher-update.timer")));
    // The scripted systemctl would still print its answers for both units, so those alone must not
    // make the timer count as installed.
    EXPECT_FALSE(timer.status().installed);
}

TEST_F(SystemdUserTimerRunTest, WithoutAUserSystemdItSaysWhatFailedAndWhy) {
    // From here on each call fails with this text, as on a system where no user instance of
    // systemd is running.
    answer(QStringLiteral("fail"), "Failed to connect to bus: No medium found\n");
    SystemdUserTimer timer(units(), systemctl());
    QString why;
    EXPECT_FALSE(timer.enable({program()}, BackgroundSchedule::Timing{}, &why));
    // The message tells how far enable() got: the files are in place and the first call after
    // writing them failed. It joins the command, its exit status, its own error text and an
    // explanation.
    EXPECT_TRUE(why.startsWith(QStringLiteral("The units were written to %1, but systemctl --user daemon-reload failed "
                                              "(exit status 1): Failed to connect to bus: No medium found. There is "
                                              "no systemd user instance")
                                   .arg(units())))
        << why.toStdString();
    // status() has no return value for failure, so the reason is found in the problem field.
    EXPECT_TRUE(timer.status().problem.contains(QStringLiteral("systemctl --user show"))) << why.toStdString();
    // A failing first call does not end the work: the reload is still tried and the files are
    // still removed, and the result is false all the same.
    EXPECT_FALSE(timer.disable(&why));
    // Both calls are named; the reason they share is given once.
    EXPECT_TRUE(why.contains(QStringLiteral("systemctl --user disable --now lumora-patcher-update.timer failed")));
    EXPECT_TRUE(why.contains(QStringLiteral("systemctl --user daemon-reload failed")));
    EXPECT_EQ(why.count(QStringLiteral("There is no systemd user instance")), 1) << why.toStdString();
    // The units went all the same: nothing is left to start the service.
    EXPECT_FALSE(QFile::exists(units() + QStringLiteral("/lumora-patcher-update.timer")));

    // A program that cannot be started at all has no exit status or error text to quote, so it
    // gets a wording of its own.
    SystemdUserTimer missing(units(), dir.path() + QStringLiteral("/no-systemctl"));
    EXPECT_FALSE(missing.enable({program()}, BackgroundSchedule::Timing{}, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("could not be started"))) << why.toStdString();
}

} // namespace
