// The unattended run as a process: `lumora-patcher --headless` with no display and no session bus, its
// configuration and data in temporary folders, a temporary game folder and the reference server on
// loopback.
#include <gtest/gtest.h>

#include <csignal>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/UpdateFlowSupport.h"

using namespace UpdateFlowSupport;

namespace {

// Keys of a FileTree separate folders with backslashes, as do the patcher's "Saving" lines. Tests
// that open the file itself spell the path with forward slashes.
const QString kAlphaToc = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc");
const QString kAlphaLua = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua");
const QString kBetaToc = QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc");
const QString kBetaMedia = QStringLiteral("Interface\\AddOns\\Beta\\Media\\music.ogg");

// Builds the content of one release from its number. Alpha.lua and Lumora.txt differ between
// revisions while both .toc files stay the same, so going from 1 to 2 mixes changed and unchanged
// files. The line for i = 5 reads "local a5 = 5" in revision 1 and "local a5 = 10" in revision 2.
FileTree release(int revision) {
    QByteArray alpha;
    for (int i = 0; i < 300; ++i)
        alpha += "local a" + QByteArray::number(i) + " = " + QByteArray::number(i * revision) + "\n";
    return {
        {kAlphaToc, "## Interface: 100200\n## Title: Alpha\nAlpha.lua\n"},
        {kAlphaLua, alpha},
        {kBetaToc, "## Interface: 100200\n## Title: Beta\n"},
        {kBetaMedia, noise(400'000, static_cast<quint32>(revision))},
        {QStringLiteral("Lumora.txt"), "Lumora-r" + QByteArray::number(revision) + " | 2026-12-20\n"},
    };
}

// The environment variable wins over the folder compiled in; set but empty counts as unset.
QString programPath() {
    QString binary = qEnvironmentVariable("LUMORA_BINARY_DIR");
    if (binary.isEmpty())
        binary = QStringLiteral(LUMORA_BINARY_DIR);
    return binary + QStringLiteral("/src/lumora-patcher");
}

// After a crash exitCode says nothing, so it has to be read together with crashed.
struct Outcome {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
    // Blank lines are dropped, so the newline that ends the output doesn't make lastLine() empty.
    QStringList lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
    // A run that printed nothing gives an empty string, since last() must not be called on an
    // empty list.
    QString lastLine() const {
        const QStringList all = lines();
        return all.isEmpty() ? QString() : all.last();
    }
};

// Every test gets its own folders and server. Runs within one test share them, which lets a later
// run find what an earlier one stored. The usual order is publishAndStart(), then run() with the
// server's address.
class HeadlessRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"game", "config", "data"})
            ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + QLatin1String(folder)));
    }

    QString gamePath() const { return dir.path() + QStringLiteral("/game"); }

    // The game folder as the tests compare it: without the protection list the check creates.
    FileTree gameTree() const {
        FileTree tree = filesBelow(gamePath());
        // No published tree contains this file, so leaving it in would show up as a difference
        // after a good install.
        tree.remove(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"));
        return tree;
    }

    // Publishes a tree and leaves the server running with just the given switches. It can be
    // called again within a test to change the content or to swap a slow server for a normal one.
    // Read server.address() after the call, as the tests do.
    void publishAndStart(const FileTree& tree, const QStringList& switches = {}) {
        ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"), tree)) << server.lastOutput().toStdString();
        // Switches are handed over at the start, so a running server has to be stopped before new
        // ones can apply.
        if (server.isRunning())
            server.stop();
        ASSERT_TRUE(server.start(switches)) << server.lastOutput().toStdString();
    }

    // No display, no session bus, and the per-user folders in the test's own place.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too: an inherited value such as "offscreen" would hide that the
        // program needs a display.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        return env;
    }

    QStringList updateArguments(const QString& serverAddress, const QStringList& extra = {}) const {
        return QStringList{QStringLiteral("--headless"), QStringLiteral("--wow-folder"), gamePath(),
                           QStringLiteral("--server"), serverAddress} +
               extra;
    }

    // Returns without waiting, so a test can watch or signal the process while it runs and call
    // finish() later.
    void startProcess(QProcess& process, const QStringList& arguments) const {
        process.setProcessEnvironment(environment());
        process.setProgram(programPath());
        process.setArguments(arguments);
        process.start();
    }

    // Waits for the end, two minutes by default, and collects the output not yet read. A process
    // killed at the timeout is reported as crashed, with what it had printed. If it had already
    // ended, the first wait also returns false; kill() then does nothing and the real status is
    // read.
    static Outcome finish(QProcess& process, int timeoutMs = 120000) {
        Outcome outcome;
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
        }
        outcome.crashed = process.exitStatus() != QProcess::NormalExit;
        outcome.exitCode = process.exitCode();
        outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }

    Outcome run(const QStringList& arguments) const {
        QProcess process;
        startProcess(process, arguments);
        return finish(process);
    }

    // Declared before the server and so destroyed after it: the folders outlive the server.
    QTemporaryDir dir;
    ReferenceServer server;
};

std::string describe(const Outcome& outcome) {
    return "exit " + std::to_string(outcome.exitCode) + "\n--- stdout\n" + outcome.out.toStdString() +
           "\n--- stderr\n" + outcome.err.toStdString();
}

TEST_F(HeadlessRunTest, AFirstRunInstallsEverythingAndASecondFindsItUpToDate) {
    const FileTree tree = release(1);
    publishAndStart(tree);
    const Outcome first = run(updateArguments(server.address()));
    ASSERT_FALSE(first.crashed) << describe(first);
    EXPECT_EQ(first.exitCode, 0) << describe(first);
    EXPECT_EQ(first.lastLine(), QStringLiteral("Done")) << describe(first);
    EXPECT_TRUE(first.lines().contains(QStringLiteral("Checking Lumora Files")));
    EXPECT_EQ(treeDifference(tree, gameTree()), QString());
    // No preferences existed before, so this run created them, below the folder given as
    // XDG_CONFIG_HOME.
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs")));

    // Nothing changed on the server or in the folder, so the different outcome rests on what the
    // first run left behind.
    const Outcome second = run(updateArguments(server.address()));
    EXPECT_EQ(second.exitCode, 0) << describe(second);
    EXPECT_TRUE(second.lines().contains(QStringLiteral("Lumora is up to date"))) << describe(second);
    EXPECT_EQ(second.lastLine(), QStringLiteral("Done")) << describe(second);
    EXPECT_EQ(treeDifference(tree, gameTree()), QString());
}

TEST_F(HeadlessRunTest, AServerThatRefusesConnectionsEndsWithStatusOneAndTheMessage) {
    // A port that was just free: nothing listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Read before close(), because a server that no longer listens reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();

    const Outcome outcome = run(updateArguments(QStringLiteral("127.0.0.1:%1").arg(port)));
    ASSERT_FALSE(outcome.crashed) << describe(outcome);
    EXPECT_EQ(outcome.exitCode, 1) << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("There was an error communicating with the server.")))
        << describe(outcome);
    EXPECT_EQ(outcome.lastLine(), QStringLiteral("Error")) << describe(outcome);
    // A failed connection must leave the game folder as empty as it was.
    EXPECT_EQ(gameTree(), FileTree());
}

// Cancels once with an empty folder and once over an installed release. Both must end with status
// 3 and the folder as it was before, but with a different closing message.
TEST_F(HeadlessRunTest, AnInterruptDuringASlowDownloadCancelsWithStatusThree) {
    struct Case {
        const char* name;
        bool installedBefore;
        const char* status;
    };
    for (const Case& c : {Case{"first install", false, "Install Canceled"}, Case{"update", true, "Update Canceled"}}) {
        SCOPED_TRACE(c.name);
        // The second case must not inherit anything from the first in the game folder or the
        // preferences. The game folder is made again because the patcher refuses one that doesn't
        // exist.
        QDir(gamePath()).removeRecursively();
        QDir(dir.path() + QStringLiteral("/config")).removeRecursively();
        QDir().mkpath(gamePath());
        // Stays empty for a first install, so the comparison at the end then demands an empty
        // folder.
        FileTree before;
        if (c.installedBefore) {
            // Without switches the server answers at full speed; the slow one is needed just for
            // the run to be interrupted.
            publishAndStart(release(1));
            const Outcome install = run(updateArguments(server.address()));
            ASSERT_EQ(install.exitCode, 0) << describe(install);
            before = release(1);
        }
        // Small chunks with a pause between them stretch the download, so there is time for the
        // signal to arrive in the middle of it.
        publishAndStart(release(2), {QStringLiteral("--chunk"), QStringLiteral("1024"), QStringLiteral("--chunk-pause"),
                                     QStringLiteral("10")});

        QProcess process;
        startProcess(process, updateArguments(server.address()));
        ASSERT_TRUE(process.waitForStarted());
        // Interrupted once some of the changed files' bytes have arrived.
        QByteArray seen;
        QElapsedTimer clock;
        clock.start();
        bool downloading = false;
        // Also stops when the process ends by itself, so a failed update is reported at once and
        // not after 60 seconds.
        while (!downloading && clock.elapsed() < 60000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            seen += process.readAllStandardOutput();
            // The text is searched from its start again on each pass, because a line may arrive
            // split over two reads. A count of "(0 of" doesn't qualify, as nothing has been
            // fetched by then.
            for (const QByteArray& line : seen.split('\n'))
                downloading = downloading || (line.startsWith("Downloading changed files (") &&
                                              !line.startsWith("Downloading changed files (0 of"));
        }
        // The signal must go to a live process: processId() is 0 once it has ended, and kill()
        // with 0 reaches the test's own process group.
        ASSERT_TRUE(downloading) << seen.toStdString();
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        Outcome outcome = finish(process);
        // finish() returns just what the loop hadn't read, so the earlier output is put back in
        // front.
        outcome.out.prepend(QString::fromLocal8Bit(seen));

        ASSERT_FALSE(outcome.crashed) << describe(outcome);
        EXPECT_EQ(outcome.exitCode, 3) << describe(outcome);
        EXPECT_TRUE(outcome.lines().contains(QString::fromLatin1(c.status))) << describe(outcome);
        EXPECT_FALSE(outcome.lines().contains(QStringLiteral("Done"))) << describe(outcome);
        // Nothing of the interrupted update was written, not even in part.
        EXPECT_EQ(treeDifference(before, gameTree()), QString());
    }
}

// Holds a first patcher in a slow download while a second tries the same folder, then kills the
// first and checks that a third run gets through.
TEST_F(HeadlessRunTest, ASecondRunOnTheSameGameFolderFindsTheFirstOnesLockAndEndsWithStatusOne) {
    const FileTree tree = release(1);
    // Slowed down so that the first run is still downloading when the second starts.
    publishAndStart(tree, {QStringLiteral("--chunk"), QStringLiteral("1024"), QStringLiteral("--chunk-pause"),
                           QStringLiteral("10")});
    QProcess first;
    startProcess(first, updateArguments(server.address()));
    ASSERT_TRUE(first.waitForStarted());
    QByteArray seen;
    QElapsedTimer clock;
    clock.start();
    // Here a count of 0 is enough: the lock must be held, but no bytes need to have arrived.
    while (!seen.contains("Downloading changed files (") && clock.elapsed() < 60000 &&
           first.state() == QProcess::Running) {
        first.waitForReadyRead(100);
        seen += first.readAllStandardOutput();
    }
    ASSERT_TRUE(seen.contains("Downloading changed files (")) << seen.toStdString();

    const Outcome second = run(updateArguments(server.address()));
    ASSERT_FALSE(second.crashed) << describe(second);
    EXPECT_EQ(second.exitCode, 1) << describe(second);
    // The message must name the first process by its number, which is available because that
    // process is still running.
    EXPECT_TRUE(second.err.contains(
        QStringLiteral("The game folder \"%1\" is in use by another Lumora Patcher (process %2, updating since ")
            .arg(gamePath())
            .arg(first.processId())))
        << describe(second);
    EXPECT_EQ(second.lastLine(), QStringLiteral("Error")) << describe(second);

    // The first one dies without a word: the system frees its lock, and the next run installs.
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    // The next run may start once the process is really gone, as the lock lasts as long as its
    // holder. SIGKILL can't be caught, so the patcher had no chance to clean up.
    ASSERT_TRUE(first.waitForFinished());
    // Restarts the server without the slow switches, so the third run downloads at full speed.
    publishAndStart(tree);
    const Outcome third = run(updateArguments(server.address()));
    EXPECT_EQ(third.exitCode, 0) << describe(third);
    EXPECT_EQ(treeDifference(tree, gameTree()), QString());
}

TEST_F(HeadlessRunTest, OnlyTheCompleteCheckRepairsAFileChangedBehindTheStoredList) {
    const FileTree tree = release(1);
    publishAndStart(tree);
    ASSERT_EQ(run(updateArguments(server.address())).exitCode, 0);

    // The same length, other bytes: the stored MD5 still says it is installed.
    QByteArray damaged = tree.value(kAlphaLua);
    // The first line, "local a0 = 0" with its newline, takes 13 bytes, so offset 20 is the digit
    // in "local a1 = 1". It becomes "local a# = 1", with the length unchanged.
    damaged[20] = '#';
    {
        // The block closes the file and so writes the bytes out before the patcher starts.
        QFile file(gamePath() + QStringLiteral("/Interface/AddOns/Alpha/Alpha.lua"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    const Outcome quick = run(updateArguments(server.address()));
    EXPECT_EQ(quick.exitCode, 0) << describe(quick);
    EXPECT_TRUE(quick.lines().contains(QStringLiteral("Lumora is up to date"))) << describe(quick);
    // The quick run trusts its stored list and leaves the damage in place, which is what the
    // complete check below has to find.
    EXPECT_EQ(gameTree().value(kAlphaLua), damaged);

    const Outcome complete = run(updateArguments(server.address(), {QStringLiteral("--complete-check")}));
    EXPECT_EQ(complete.exitCode, 0) << describe(complete);
    EXPECT_TRUE(complete.lines().contains(QStringLiteral("Checking Lumora Files")));
    EXPECT_FALSE(complete.lines().contains(QStringLiteral("Lumora is up to date"))) << describe(complete);
    EXPECT_TRUE(complete.lines().contains(QStringLiteral("Saving ") + kAlphaLua)) << describe(complete);
    EXPECT_EQ(complete.lastLine(), QStringLiteral("Done"));
    FileTree expected = tree;
    // The replaced file is kept beside the new one with ".PreUpdate" added to its name, so the
    // expected tree holds one entry more than the published one.
    expected.insert(kAlphaLua + QStringLiteral(".PreUpdate"), damaged);
    EXPECT_EQ(treeDifference(expected, gameTree()), QString());
}

// What a run learned about the installed files is kept however it ends: a complete check that found a
// file changed and then could not download it leaves the next quick run to repair it.
TEST_F(HeadlessRunTest, WhatAFailedRunLearnedIsKeptForTheNextRun) {
    const FileTree tree = release(1);
    publishAndStart(tree);
    ASSERT_EQ(run(updateArguments(server.address())).exitCode, 0);
    QByteArray damaged = tree.value(kAlphaLua);
    damaged[20] = '#';
    {
        QFile file(gamePath() + QStringLiteral("/Interface/AddOns/Alpha/Alpha.lua"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    publishAndStart(tree, {QStringLiteral("--close-after"), QStringLiteral("100"),
                           QStringLiteral("--close-after-request"), QStringLiteral("C")});
    // Ends with an error after the damage was found but before the file could be replaced.
    const Outcome failed = run(updateArguments(server.address(), {QStringLiteral("--complete-check")}));
    EXPECT_EQ(failed.exitCode, 1) << describe(failed);
    EXPECT_EQ(failed.lastLine(), QStringLiteral("Error")) << describe(failed);

    publishAndStart(tree);
    // Runs without --complete-check on purpose. In the test above such a run missed the same
    // damage, so "Saving" here shows that the failed run corrected the stored list.
    const Outcome quick = run(updateArguments(server.address()));
    EXPECT_EQ(quick.exitCode, 0) << describe(quick);
    EXPECT_TRUE(quick.lines().contains(QStringLiteral("Saving ") + kAlphaLua)) << describe(quick);
    EXPECT_EQ(gameTree().value(kAlphaLua), tree.value(kAlphaLua));
}

TEST_F(HeadlessRunTest, ADamagedPreferencesFileIsSetAsideAndNamedOnStandardError) {
    const FileTree tree = release(1);
    publishAndStart(tree);
    const QString prefsFolder = dir.path() + QStringLiteral("/config/Lumora");
    // No run has created this folder yet, so the test has to make it before writing the file.
    ASSERT_TRUE(QDir().mkpath(prefsFolder));
    const QByteArray damaged = "<?xml version=\"1.0\"?>\n<LumoraPrefs>\n<AutoPatch>0</Auto";
    {
        QFile file(prefsFolder + QStringLiteral("/Lumora Prefs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    const Outcome outcome = run(updateArguments(server.address()));
    ASSERT_FALSE(outcome.crashed) << describe(outcome);
    // The end of the new name varies, so it is matched by pattern. Exactly one match is required
    // before first() is used.
    const QStringList aside = QDir(prefsFolder).entryList({QStringLiteral("Lumora Prefs.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << describe(outcome);
    QFile kept(prefsFolder + u'/' + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Set aside means byte for byte, so the owner can still recover settings from it.
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("The preferences file \"%1/Lumora Prefs\" is damaged and could not "
                                                    "be read (line 3: ")
                                         .arg(prefsFolder)))
        << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("It was set aside as \"%1/%2\"").arg(prefsFolder, aside.first())))
        << describe(outcome);
    // The run goes on with the defaults: the whole compilation is installed.
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_EQ(treeDifference(tree, gameTree()), QString());
}

// None of these runs reaches a server, so none is started. The folder case also shows that a bad
// value is refused with status 2 like an unknown option.
TEST_F(HeadlessRunTest, HelpVersionAndBadSwitchesNeedNoDisplay) {
    // An empty stdoutStart demands an empty standard output, and a null stderrPart demands an
    // empty standard error. Where text is given, it must start the one or appear in the other.
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* stdoutStart;
        const char* stderrPart;
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "Usage: lumora-patcher [options]\n", nullptr},
        {{QStringLiteral("--version")}, 0, "lumora-patcher " LUMORA_VERSION_STRING "\n", nullptr},
        {{QStringLiteral("--headless"), QStringLiteral("--help")}, 0, "Usage: lumora-patcher", nullptr},
        {{QStringLiteral("--bogus")}, 2, "", "unknown option '--bogus'"},
        {{QStringLiteral("--headless"), QStringLiteral("--server")}, 2, "", "--server needs a value"},
        {{QStringLiteral("--headless"), QStringLiteral("--wow-folder"), QStringLiteral("/nonexistent/folder")},
         2,
         "",
         "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = run(c.arguments);
        ASSERT_FALSE(outcome.crashed) << describe(outcome);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
        // Looks at the first character, so stdoutStart must be "" and not null when nothing is
        // expected; stderrPart is tested as a pointer.
        if (*c.stdoutStart)
            EXPECT_TRUE(outcome.out.startsWith(QString::fromLatin1(c.stdoutStart))) << describe(outcome);
        else
            EXPECT_EQ(outcome.out, QString()) << describe(outcome);
        if (c.stderrPart)
            EXPECT_TRUE(outcome.err.contains(QString::fromLatin1(c.stderrPart))) << describe(outcome);
        else
            EXPECT_EQ(outcome.err, QString()) << describe(outcome);
    }
}

} // namespace
