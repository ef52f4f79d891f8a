// `lumora-patcher schedule` as a process: the program copied into a folder whose name has blanks, its
// configuration in a temporary folder, and a stand-in systemctl first in PATH that writes down its calls.
#include <gtest/gtest.h>

#include "support/Outcome.h"
#include "support/TestPrograms.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Checks the scheduling commands from the outside: the unit files they write, the systemctl calls
// they make, and what they print. SetUp lays out a private copy of the program and a systemctl
// script; run() starts that copy with the script ahead in PATH unless told otherwise; readText()
// then fetches the units and the script's log. The log only grows within a test, so it has to be
// compared before further commands add to it. A missing file reads as an empty string, which fails
// the comparisons with expected text.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ScheduleCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"config", "bin", "runtime", "Lumora Patcher", "World of Warcraft"})
            ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + QLatin1String(folder)));
        // The copy keeps the permissions of the original and so stays executable. Its folder name
        // has a blank, so a unit that did not quote the path would name the wrong program.
        ASSERT_TRUE(QFile::copy(programPath(), program()));
        QFile stand(dir.path() + QStringLiteral("/bin/systemctl"));
        ASSERT_TRUE(stand.open(QIODevice::WriteOnly));
        // Each call is appended to a file named calls beside the script. The first argument is
        // --user, so the action is $2 and, for show, the unit is $3. The timer and the service get
        // fixed answers; other actions are only logged and succeed.
        stand.write("#!/bin/sh\n"
                    "echo \"$@\" >> \"$(dirname \"$0\")/calls\"\n"
                    "if [ \"$2\" = show ]; then\n"
                    "  case \"$3\" in\n"
                    "    *.timer) echo 'NextElapseUSecRealtime=Tue 2027-01-05 06:34:10 UTC'; "
                    "echo 'LastTriggerUSec=Mon 2027-01-04 06:31:02 UTC';;\n"
                    "    *.service) echo 'Result=success'; echo 'ExecMainStatus=0'; "
                    "echo 'ExecMainExitTimestamp=Mon 2027-01-04 06:31:40 UTC';;\n"
                    "  esac\n"
                    "fi\n");
        stand.close();
        // Without the right to execute it, the search through PATH would pass over the script and
        // reach the machine's own systemctl.
        stand.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString program() const { return dir.path() + QStringLiteral("/Lumora Patcher/lumora-patcher"); }
    // The place where systemd looks for a user's own units, below XDG_CONFIG_HOME.
    QString units() const { return dir.path() + QStringLiteral("/config/systemd/user"); }

    // With standIn false PATH stays as it is, so the program meets the real systemctl.
    Outcome run(const QStringList& arguments, bool standIn = true) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        // The folder is put in front, not in place of PATH, because the script itself needs tools
        // such as dirname.
        if (standIn)
            env.insert(QStringLiteral("PATH"),
                       dir.path() + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program(), QStringList{QStringLiteral("schedule")} + arguments);
        process.waitForFinished(60000);
        return Outcome{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                       QString::fromLocal8Bit(process.readAllStandardError())};
    }

    QTemporaryDir dir;
};

TEST_F(ScheduleCommandTest, EnableStatusAndDisableRunTheProgramByItsPathWithBlanks) {
    const QString game = dir.path() + QStringLiteral("/World of Warcraft");
    const Outcome enabled = run({QStringLiteral("enable"), QStringLiteral("--daily"), QStringLiteral("06:30"),
                                 QStringLiteral("--wow-folder"), game});
    ASSERT_EQ(enabled.exitCode, 0) << describe(enabled);
    EXPECT_TRUE(enabled.out.startsWith(QStringLiteral("Lumora is updated in the background daily at 06:30")))
        << describe(enabled);
    const QString service = readText(units() + QStringLiteral("/lumora-patcher-update.service"));
    // Each argument has its own double quotes, since both paths hold blanks and systemd would
    // split them there. The line breaks at both ends make sure the whole line is compared.
    EXPECT_TRUE(
        service.contains(QStringLiteral("\nExecStart=\"%1\" \"--headless\" \"--notify\" \"--wow-folder\" \"%2\"\n")
                             .arg(program(), game)))
        << service.toStdString();
    // 06:30 becomes a calendar entry for any date with the seconds filled in: *-*-* 06:30:00.
    EXPECT_TRUE(readText(units() + QStringLiteral("/lumora-patcher-update.timer"))
                    .contains(QStringLiteral("\nOnCalendar=*-*-* 06:30:00\n")));
    // Exactly two calls in this order: systemd has to reload before it knows a newly written timer
    // it is asked to enable.
    EXPECT_EQ(readText(dir.path() + QStringLiteral("/bin/calls")),
              QStringLiteral("--user daemon-reload\n--user enable --now lumora-patcher-update.timer\n"));

    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    // Prints a note instead of using GTEST_SKIP, which would leave the test and lose the checks of
    // status and disable below.
    if (analyze.isEmpty()) {
        std::cout << "[ SKIPPED ] systemd-analyze is not installed (apt-get install systemd): the units were not "
                     "checked by systemd\n";
    } else {
        QProcess verify;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Gives the check a runtime folder of its own, so it does not depend on a login session.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path() + QStringLiteral("/runtime"));
        verify.setProcessEnvironment(env);
        verify.start(analyze, {QStringLiteral("--user"), QStringLiteral("verify"),
                               units() + QStringLiteral("/lumora-patcher-update.service"),
                               units() + QStringLiteral("/lumora-patcher-update.timer")});
        verify.waitForFinished(60000);
        EXPECT_EQ(verify.exitCode(), 0) << verify.readAllStandardError().toStdString();
        // A warning counts as a failure too, even with exit code 0. The output is still unread
        // here, because the message of the line above is only evaluated when that check fails.
        EXPECT_EQ(verify.readAllStandardError(), QByteArray());
    }

    const Outcome status = run({QStringLiteral("status")});
    EXPECT_EQ(status.exitCode, 0) << describe(status);
    // The times are the script's answers: the next run and the last trigger from the timer, and
    // "done (exit status 0)" from the service's success and status 0. The last run shows the start
    // at 06:31:02, not the end at 06:31:40.
    EXPECT_EQ(status.out, QStringLiteral("Background updates: daily at 06:30\n"
                                         "Next run: Tue 2027-01-05 06:34:10 UTC\n"
                                         "Last run: Mon 2027-01-04 06:31:02 UTC, done (exit status 0)\n"))
        << describe(status);

    const Outcome disabled = run({QStringLiteral("disable")});
    EXPECT_EQ(disabled.exitCode, 0) << describe(disabled);
    EXPECT_FALSE(QFile::exists(units() + QStringLiteral("/lumora-patcher-update.timer")));
    EXPECT_FALSE(QFile::exists(units() + QStringLiteral("/lumora-patcher-update.service")));
    // The script would still report the same times, so this answer cannot rest on systemctl alone.
    // Having no schedule is a valid state and exits with 0.
    const Outcome none = run({QStringLiteral("status")});
    EXPECT_EQ(none.exitCode, 0) << describe(none);
    EXPECT_TRUE(none.out.startsWith(QStringLiteral("No background updates are scheduled"))) << describe(none);
}

TEST_F(ScheduleCommandTest, BadUsageExitsWithTwoAndSaysWhy) {
    struct Case {
        QStringList arguments;
        const char* error;
    };
    // Covers a missing and an unknown action, values out of range (a day ends before 24:00), two
    // options that exclude each other, and a surplus argument.
    const Case cases[] = {
        {{}, "say enable, disable or status"},
        {{QStringLiteral("start")}, "unknown action 'start'"},
        {{QStringLiteral("enable"), QStringLiteral("--every"), QStringLiteral("7h")}, "--every: '7h' is not a period"},
        {{QStringLiteral("enable"), QStringLiteral("--daily"), QStringLiteral("24:00")},
         "--daily: '24:00' is not a time"},
        {{QStringLiteral("enable"), QStringLiteral("--every"), QStringLiteral("6h"), QStringLiteral("--daily"),
          QStringLiteral("06:00")},
         "give one of --every and --daily"},
        {{QStringLiteral("status"), QStringLiteral("now")}, "unexpected argument 'now'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exitCode, 2) << describe(outcome);
        EXPECT_TRUE(outcome.err.contains(QString::fromLatin1(c.error))) << describe(outcome);
    }
    // SetUp creates only config, so a units folder here would mean that something was written
    // before the command line had been checked.
    EXPECT_FALSE(QFile::exists(units()));
}

// The machine's own systemctl, where no user instance of systemd runs (a container, a build machine).
TEST_F(ScheduleCommandTest, WithoutAUserSystemdEnableSaysWhatFailedAndExitsWithOne) {
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (systemctl.isEmpty())
        GTEST_SKIP() << "systemctl is not installed";
    QProcess probe;
    // Succeeds only when a user instance answers. In that case the test is skipped, as enable
    // would schedule updates in the real session.
    probe.start(systemctl, {QStringLiteral("--user"), QStringLiteral("show-environment")});
    probe.waitForFinished(30000);
    if (probe.exitCode() == 0)
        GTEST_SKIP() << "a user instance of systemd runs here";
    // Without a period given, enable is still a valid command, so the failure comes from systemctl
    // and gives 1, not the 2 of bad usage.
    const Outcome outcome = run({QStringLiteral("enable")}, false);
    EXPECT_EQ(outcome.exitCode, 1) << describe(outcome);
    // The reload is the first call, so it is the one reported. By then the units are on disk, and
    // the message says where.
    EXPECT_TRUE(
        outcome.err.contains(QStringLiteral("The background updates could not be scheduled. The units were written "
                                            "to %1, but systemctl --user daemon-reload failed")
                                 .arg(units())))
        << describe(outcome);
}

} // namespace
