// The background run (`lumora-patcher --headless --notify`, what the schedule starts) tells the desktop
// what it did: on a session bus of the test's own, to a notification service of the test's own.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include "support/NotificationService.h"
#include "support/ReferenceServer.h"
#include "support/SessionBus.h"
#include "support/TestPrograms.h"

namespace {

// Each test gets a fresh fixture, so its folders, bus and server start out empty. Within one test,
// every call of runInBackground uses the same folders, so a later run finds what an earlier one
// installed.
class BackgroundNotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"game", "config", "data"})
            ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + QLatin1String(folder)));
        // Skipping in SetUp keeps the test body from running, so a machine that cannot start a bus
        // does not count as a failure.
        if (!bus.start())
            GTEST_SKIP() << "no session bus for the test: " << bus.problem().toStdString();
    }

    // Runs the background update and lets events run meanwhile, so that this process's service answers.
    int runInBackground(const QString& serverAddress, QString* err) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child inherits the rest of the environment. Without these names it can neither reach
        // the desktop of whoever runs the tests nor take over their choice of Qt platform.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        // This must be the same address the test gives to NotificationService, or the run and the
        // service would not meet.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        QProcess process;
        process.setProcessEnvironment(env);
        QEventLoop loop;
        // Connected before the start, so that the end of even a very short run is not missed. The
        // loop ends with the process or after 120 s, whichever comes first.
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        process.start(programPath(), {QStringLiteral("--headless"), QStringLiteral("--notify"),
                                      QStringLiteral("--quiet"), QStringLiteral("--wow-folder"),
                                      dir.path() + QStringLiteral("/game"), QStringLiteral("--server"), serverAddress});
        loop.exec();
        // Only a run that outlasted the timer is still alive here. Killing it makes its exit
        // status a crash, so the result below is -1, which matches neither of the expected codes 0
        // and 1.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        *err = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Members are destroyed in reverse order, so the folder is removed only after the server and
    // the bus are gone.
    QTemporaryDir dir;
    SessionBus bus;
    ReferenceServer server;
};

TEST_F(BackgroundNotificationTest, ARunThatChangedSomethingOrFailedNotifiesAndOneUpToDateDoesNot) {
    // The service has to be on the bus before the first run, which would otherwise find nobody to
    // show its notification.
    NotificationService service(bus.address());
    ASSERT_TRUE(service.isRegistered());
    // Three files give the "3 files updated." below. The release is published as number 1; r5
    // stands only in the text of Lumora.txt.
    ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"),
                               {{QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Title: Alpha\n"},
                                {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"), "print(1)\n"},
                                {QStringLiteral("Lumora.txt"), "Lumora-r5 | 2026-12-20\n"}}))
        << server.lastOutput().toStdString();
    ASSERT_TRUE(server.start());
    const QString address = server.address();

    // Installed, and the user clicks the notification: the run opens the window and ends as it would.
    service.setAnswer(NotificationService::Answer::Click);
    QString err;
    EXPECT_EQ(runInBackground(address, &err), 0) << err.toStdString();
    // An assertion, because at(0) needs an entry to exist.
    ASSERT_EQ(service.shown().size(), 1) << err.toStdString();
    EXPECT_EQ(service.shown().at(0).summary, QStringLiteral("Lumora was updated (release r5)"));
    EXPECT_EQ(service.shown().at(0).body, QStringLiteral("3 files updated."));
    // In the desktop notification protocol, "default" is the key of the action invoked by clicking
    // the notification itself.
    EXPECT_EQ(service.shown().at(0).actions.value(0), QStringLiteral("default"));

    // The same release is already in the game folder, so this run changes nothing and the count
    // stays at 1.
    service.setAnswer(NotificationService::Answer::Close);
    EXPECT_EQ(runInBackground(address, &err), 0) << err.toStdString();
    EXPECT_EQ(service.shown().size(), 1) << "up to date, yet notified: "
                                         << service.shown().last().summary.toStdString();

    // The address was taken while the server ran; now nothing answers there, so the run exits with
    // 1 and adds a second notification.
    server.stop();
    EXPECT_EQ(runInBackground(address, &err), 1) << err.toStdString();
    ASSERT_EQ(service.shown().size(), 2) << err.toStdString();
    EXPECT_EQ(service.shown().at(1).summary, QStringLiteral("The Lumora update failed"));
    EXPECT_TRUE(
        service.shown().at(1).body.startsWith(QStringLiteral("There was an error communicating with the server.")))
        << service.shown().at(1).body.toStdString();
}

TEST_F(BackgroundNotificationTest, WithoutANotificationServiceTheRunSaysSoAndKeepsItsExitStatus) {
    // The bus runs, but no NotificationService is created on it, so the name has no owner. The
    // update itself still succeeds with 0, and the text after the last colon, the reason, is left
    // open.
    ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"),
                               {{QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Title: Alpha\n"}}));
    ASSERT_TRUE(server.start());
    QString err;
    EXPECT_EQ(runInBackground(server.address(), &err), 0) << err.toStdString();
    EXPECT_TRUE(
        err.contains(QStringLiteral("lumora-patcher: no desktop notification was shown: the notification service "
                                    "org.freedesktop.Notifications did not show it: ")))
        << err.toStdString();
}

} // namespace
