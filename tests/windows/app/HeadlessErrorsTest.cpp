// What an unattended run tells on standard error when an update fails: the fixed message and after it
// what failed, where and why. `lumora-patcher --headless` runs as a process with no display, its per-user
// folders in the test's own place, against the reference server on loopback.
#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include "support/Outcome.h"
#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/SmallFileSystem.h"
#include "support/TestPrograms.h"
#include "support/UpdateFlowSupport.h"
#include "support/WaitUntil.h"

using namespace UpdateFlowSupport;

namespace {

class HeadlessErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"game/Interface/AddOns", "config", "data"})
            ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + QLatin1String(folder)));
    }
    QString gamePath() const { return dir.path() + QStringLiteral("/game"); }

    Outcome run(const QString& serverAddress, const QStringList& more = {},
                const std::function<void()>& meanwhile = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(programPath(), QStringList{QStringLiteral("--headless"), QStringLiteral("--wow-folder"),
                                                 gamePath(), QStringLiteral("--server"), serverAddress} +
                                         more);
        if (meanwhile)
            meanwhile();
        Outcome outcome;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }

    QTemporaryDir dir;
    ReferenceServer server;
};

TEST_F(HeadlessErrorsTest, AFailedUpdateExitsWithOneAndTellsWhatFailedWhereAndWhy) {
    const QString addOns = gamePath() + QStringLiteral("/Interface/AddOns");
    const FileTree tree = {
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Title: Alpha\n"},
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"), "-- alpha\n"},
        {QStringLiteral("Interface\\AddOns\\Alpha\\Media.blp"), noise(300'000, 5)},
    };
    ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"), tree)) << server.lastOutput().toStdString();
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();

    struct Case {
        const char* why;
        QString message;
        // Sets the case up; answers the server to use, or an empty text when the case cannot run here.
        std::function<QString()> prepare;
        std::function<QString()> detail;
    };
    std::unique_ptr<SmallFileSystem> disk;
    QString refused;
    const Case cases[] = {
        {"the server refuses", QStringLiteral("There was an error communicating with the server."),
         [&] {
             QTcpServer probe;
             probe.listen(QHostAddress::LocalHost, 0);
             refused = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
             return refused;
         },
         [&] {
             return QStringLiteral("The update server %1 refused the connection (nothing listens on that port), while "
                                   "connecting. This run uses the server given with --server; without it the "
                                   "preference UpdateServer (HOST or HOST:PORT) names the server.")
                 .arg(refused);
         }},
        {"AddOns is a file", QStringLiteral("There was an unhandled exception."),
         [&] {
             QDir(addOns).removeRecursively();
             QFile file(addOns);
             return file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0 ? server.address() : QString();
         },
         [&] {
             return QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua cannot be installed: %1 is a file where the "
                                   "game's folder Interface\\AddOns belongs. Move it out of the way; the update then "
                                   "creates the folder.")
                 .arg(addOns);
         }},
        // Found before the download, by the free space of the disk the addons lie on.
        {"the disk is full", QStringLiteral("The update cannot be installed."),
         [&] {
             QFile::remove(addOns);
             disk = std::make_unique<SmallFileSystem>(addOns, QStringLiteral("64k"));
             if (!disk->mounted())
                 std::fprintf(stderr, "skipping the full disk: %s\n", qPrintable(disk->whyNot()));
             return disk->mounted() ? server.address() : QString();
         },
         [&] {
             return QStringLiteral("There is not enough free space for the update in %1: it needs ").arg(addOns);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString address = c.prepare();
        if (address.isEmpty())
            continue;
        const Outcome outcome = run(address);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.describe();
        // The fixed message, then on the next line what failed, where and why (sizes left out here).
        const QStringList lines = outcome.err.split(u'\n');
        const qsizetype at = lines.indexOf(QStringLiteral("lumora-patcher: ") + c.message);
        ASSERT_GE(at, 0) << outcome.describe();
        ASSERT_LT(at + 1, lines.size()) << outcome.describe();
        EXPECT_TRUE(lines.at(at + 1).startsWith(c.detail())) << outcome.describe();
        EXPECT_FALSE(outcome.out.split(u'\n').contains(QStringLiteral("Done"))) << outcome.describe();
        EXPECT_TRUE(outcome.out.split(u'\n').filter(QStringLiteral("Saving Interface")).isEmpty() ||
                    QLatin1String(c.why) == QLatin1String("the disk is full"))
            << outcome.describe();
    }
}

// The server takes one session from this machine; the test holds it.
class BusyServerTest : public HeadlessErrorsTest {
protected:
    void SetUp() override {
        HeadlessErrorsTest::SetUp();
        const FileTree tree = {{QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Title: Alpha\n"}};
        ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"), tree)) << server.lastOutput().toStdString();
        ASSERT_TRUE(server.start({QStringLiteral("--max-per-address"), QStringLiteral("1")}))
            << server.lastOutput().toStdString();
        holder.connectToHost(server.host(), server.port());
        ASSERT_TRUE(holder.waitForConnected(5000));
        holder.write("D\n");
        ASSERT_TRUE(holder.waitForReadyRead(5000));
    }
    QTcpSocket holder;
};

TEST_F(BusyServerTest, IsAskedAgainWithGrowingWaitsUntilTheTimeOutThenTheRunEndsWithTheMessage) {
    const Outcome outcome = run(server.address(), {QStringLiteral("--idle-timeout"), QStringLiteral("3")});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.describe();
    const QStringList lines = outcome.err.split(u'\n');
    const qsizetype at = lines.indexOf(QStringLiteral("lumora-patcher: The server is busy, try again in a minute."));
    ASSERT_GE(at, 0) << outcome.describe();
    ASSERT_LT(at + 1, lines.size()) << outcome.describe();
    EXPECT_TRUE(lines.at(at + 1).startsWith(
        QStringLiteral("The update server %1 takes no more sessions now (it answered \"busy: the server is busy, try "
                       "again in a minute\"), while sending the distribution list.")
            .arg(server.address())))
        << outcome.describe();
    // The update asks at once, after 2 s and after the 1 s left of the 3 (a first start fetches the
    // distributions once before it), and tells the message once. The server notes a refused session once
    // it has gone, which may be just after the program has ended.
    const QString refused = QStringLiteral("result=refused: 1 sessions from 127.0.0.1");
    waitUntil([&] { return server.serverLog().count(refused) >= 4; }, 5000);
    EXPECT_EQ(server.serverLog().count(refused), 4) << server.serverLog().toStdString();
    EXPECT_EQ(outcome.err.count(QStringLiteral("The server is busy, try again in a minute.")), 1) << outcome.describe();
}

TEST_F(BusyServerTest, GoesOnOnceTheServerHasRoom) {
    const Outcome outcome = run(server.address(), {QStringLiteral("--idle-timeout"), QStringLiteral("30")}, [&] {
        // The first try is refused; the session held here ends before the next one.
        ASSERT_TRUE(server.waitForLog(QStringLiteral("result=refused"), 20000)) << server.serverLog().toStdString();
        holder.abort();
    });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.describe();
    EXPECT_TRUE(QFile::exists(gamePath() + QStringLiteral("/Interface/AddOns/Alpha/Alpha.toc"))) << outcome.describe();
    EXPECT_FALSE(outcome.err.contains(QStringLiteral("The server is busy"))) << outcome.describe();
}

} // namespace
