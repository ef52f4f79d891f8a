// lumora-load against the reference server: a run is right only when every byte is, and a re-publish in
// the middle of the run must split the sessions into the two versions.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/ReferenceServer.h"

namespace {

// The tag goes only into Lumora.txt, so two releases with different tags share their addon files
// and differ in that one file.
QMap<QString, QByteArray> release(const QByteArray& tag) {
    QByteArray lua;
    for (int i = 0; i < 300; ++i)
        lua += "local value" + QByteArray::number(i) + " = frame:GetWidth() * " + QByteArray::number(i % 9) + "\n";
    return {
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Title: Alpha\nAlpha.lua\n"},
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"), lua},
        {QStringLiteral("Lumora.txt"), "Lumora-" + tag + " | 2026-12-20\n"},
    };
}

// Each test gets a new fixture and with it a new store, so a publish in one test does not change
// the version numbers another one expects. The server itself is not started here, because the
// tests need different switches.
class LoadClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The two publishes are why the tests below expect version 2 from an untouched store.
        ASSERT_TRUE(server.publish(1, QStringLiteral("Full"), release("r1234"))) << server.lastOutput().toStdString();
        ASSERT_TRUE(server.publish(2, QStringLiteral("Lite"), {{QStringLiteral("Lumora.txt"), "lite\n"}}))
            << server.lastOutput().toStdString();
    }

    // Runs four sessions over both distributions and returns the tool's exit code. The server must
    // be running, since its address is taken at the time of the call.
    int runLoad(const QStringList& extra, QByteArray* out, QByteArray* err) {
        QStringList args{
            QStringLiteral("--server"),   server.address(),    QStringLiteral("--store"),         server.storePath(),
            QStringLiteral("--sessions"), QStringLiteral("4"), QStringLiteral("--distributions"), QStringLiteral("1,2"),
            QStringLiteral("--timeout"),  QStringLiteral("30")};
        // The extra switches come last, and the test that repeats --timeout counts on the later
        // value being used. The 60 seconds given to the process exceed the 30 of the run, so the
        // tool can report its own timeout before it is killed.
        return ReferenceServer::runTool(QStringLiteral("lumora-load"), args + extra, out, err, {}, 60000);
    }

    ReferenceServer server;
};

TEST_F(LoadClientTest, WrongBytesFailTheRun) {
    // Each case makes the server misbehave in one way and names the part of the error that shows
    // the client noticed that very fault, not just some failure. Cases that leave out the last
    // value run with 30 seconds.
    const struct {
        QStringList serverArgs;
        int exitCode;
        const char* message;        // on stderr; nullptr for a clean run
        const char* timeout = "30"; // seconds for the whole run: room for a busy machine
    } cases[] = {
        {{}, 0, nullptr},
        {{QStringLiteral("--corrupt"), QStringLiteral("lumora.txt")}, 1, "the block of Lumora.txt"},
        {{QStringLiteral("--wrong-sizes")}, 1, "the file list of distribution"},
        {{QStringLiteral("--inject-d")}, 1, "the file list of distribution 1 differs"},
        {{QStringLiteral("--extra-bytes"), QStringLiteral("10")}, 1, "bytes after the last block"},
        {{QStringLiteral("--close-after"), QStringLiteral("100"), QStringLiteral("--close-after-request"),
          QStringLiteral("C")},
         1,
         "the server closed"},
        // The list never ends, so only the run's deadline ends the wait.
        {{QStringLiteral("--oversize-distributions"), QStringLiteral("200")}, 1, "the distribution list", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverArgs.join(u' ').toStdString());
        // Starting also stops the server of the case before, so each case runs with its own
        // switches on the same store.
        ASSERT_TRUE(server.start(c.serverArgs)) << server.lastOutput().toStdString();
        QByteArray out;
        QByteArray err;
        EXPECT_EQ(runLoad({QStringLiteral("--timeout"), QString::fromLatin1(c.timeout)}, &out, &err), c.exitCode)
            << err.toStdString();
        // The summary is expected from failing runs too, so it is checked before the cases divide.
        EXPECT_TRUE(out.startsWith("sessions=4 ")) << out.toStdString();
        if (c.message == nullptr) {
            // All four sessions must be right, have been open together and have seen version 2;
            // "2:4" is the version followed by its number of sessions.
            EXPECT_TRUE(out.contains(" right=4 failed=0 at-once=4 versions=2:4 ")) << out.toStdString();
            EXPECT_TRUE(out.trimmed().endsWith("result=ok")) << out.toStdString();
        } else {
            EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
            EXPECT_TRUE(out.trimmed().endsWith("result=FAILED")) << out.toStdString();
        }
    }
}

TEST_F(LoadClientTest, AMidwayPublishSplitsTheSessionsByVersion) {
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    // The new release is only laid out on disk here; publishing it now would give all sessions the
    // new version.
    const QString next = server.scratchPath() + QStringLiteral("/next");
    const QMap<QString, QByteArray> files = release("r1235");
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // The key is copied first because replace() changes the text in place and the map's keys
        // are constant.
        const QString path = next + u'/' + QString(it.key()).replace(u'\\', u'/');
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
    // The publish is a shell command because runLoad() blocks until the tool has ended, so the
    // test cannot publish in the middle itself. The quotes keep paths with spaces whole.
    const QString publish =
        QStringLiteral("'%1' --store '%2' --number 1 '%3' >/dev/null")
            .arg(ReferenceServer::toolPath(QStringLiteral("lumora-publish")), server.storePath(), next);
    QByteArray out;
    QByteArray err;
    // This third publish makes version 3, so the four sessions are expected as two on version 2
    // and two on version 3.
    EXPECT_EQ(runLoad({QStringLiteral("--midway"), publish}, &out, &err), 0) << err.toStdString();
    // The first two sessions began before the publish and still got release r1234 whole.
    EXPECT_TRUE(out.contains(" right=4 failed=0 at-once=4 versions=2:2,3:2 ")) << out.toStdString();

    // A midway command that publishes nothing leaves both halves on one version: the run proves nothing.
    EXPECT_EQ(runLoad({QStringLiteral("--midway"), QStringLiteral("true")}, &out, &err), 1);
    // Each run replaces the contents of err, so the message comes from this run and not from the
    // one before.
    EXPECT_TRUE(err.contains("not newer")) << err.toStdString();
    // A command that fails must be told apart from one that succeeds without publishing: both runs
    // exit with 1, and only the message differs.
    EXPECT_EQ(runLoad({QStringLiteral("--midway"), QStringLiteral("false")}, &out, &err), 1);
    EXPECT_TRUE(err.contains("the midway command failed")) << err.toStdString();
}

} // namespace
