// The unattended run as a process: `lumora-patcher --headless` with no display and no session bus, its
// configuration and data in temporary folders, a temporary game folder and the reference server on
// loopback.
#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include "support/Outcome.h"
#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/TestPrograms.h"
#include "support/UpdateFlowSupport.h"

using namespace UpdateFlowSupport;

namespace {

// Names carry backslashes, as the keys of a FileTree and the program's own texts do; on disk the
// same file has forward slashes. Code that opens one of these files therefore spells out the path
// with slashes or converts it first.
const QString kAlphaToc = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc");
const QString kAlphaLua = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua");
const QString kBetaToc = QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc");
const QString kBetaMedia = QStringLiteral("Interface\\AddOns\\Beta\\Media\\music.ogg");

// Builds the five files of a release from its revision. The two .toc files do not depend on the
// number, so going from release(1) to release(2) changes three files: Alpha.lua, music.ogg and
// Lumora.txt. The tests count on that split, and on a second call with the same number giving the
// same bytes to compare with.
FileTree release(int revision) {
    QByteArray alpha;
    // Line i holds i times the revision: "local a1 = 1" in release 1 becomes "local a1 = 2" in
    // release 2. The first line, "local a0 = 0", is the same in both.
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

// Names as the JSON output writes them.
QString slashed(QString name) {
    // The parameter is taken by value, so replace() alters a copy and the constants above keep
    // their backslashes.
    return name.replace(u'\\', u'/');
}

// The list overload converts element by element through the overload for a single name; the
// argument's type picks between the two.
QStringList slashed(QStringList names) {
    for (QString& name : names)
        name = slashed(name);
    return names;
}

// Gives each test its own game, configuration and data folders, its own server, and the ways to
// run the program. The usual order is publishAndStart(), then
// run(updateArguments(server.address())), then a comparison of the outcome and of gameTree() with
// what was published. Successive runs inside one test share the folders, so what one run stores is
// what the next one finds.
class HeadlessRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so no test starts the
        // program with folders that are not there.
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"game", "config", "data"})
            ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + QLatin1String(folder)));
    }

    QString gamePath() const { return dir.path() + QStringLiteral("/game"); }

    // The game folder as the tests compare it: without the protection list the check creates.
    FileTree gameTree() const {
        // The keys are the same backslash names that release() uses, so the result can be compared
        // directly with a published tree. Backup copies ending in .PreUpdate stay in; a test that
        // expects one has to add it to its expected tree.
        FileTree tree = filesBelow(gamePath());
        tree.remove(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"));
        return tree;
    }

    // Puts a tree on the server as distribution 1 and leaves the server running with just the
    // switches given. Calling it again with another tree is how a test moves on to the next
    // release, and calling it without switches ends an earlier slow or damaging mode. A failed
    // assertion in here returns from this helper, not from the test that called it.
    void publishAndStart(const FileTree& tree, const QStringList& switches = {}) {
        ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"), tree)) << server.lastOutput().toStdString();
        // The switches are start arguments, so a server that is already running has to be stopped
        // before it can take new ones.
        if (server.isRunning())
            server.stop();
        ASSERT_TRUE(server.start(switches)) << server.lastOutput().toStdString();
    }

    // No display, no session bus, and the per-user folders in the test's own place.
    QProcessEnvironment environment() const {
        // The rest of the test's own environment is passed on, so PATH, the locale and the like
        // stay as they are. TERM is inherited too unless the test sets the term member.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        if (!term.isEmpty())
            env.insert(QStringLiteral("TERM"), term);
        return env;
    }

    // The ordinary arguments of an update, with a test's own switches placed after them. The
    // server address is a parameter because some tests pass one where nothing is listening.
    QStringList updateArguments(const QString& serverAddress, const QStringList& extra = {}) const {
        return QStringList{QStringLiteral("--headless"), QStringLiteral("--wow-folder"), gamePath(),
                           QStringLiteral("--server"), serverAddress} +
               extra;
    }

    // Returns without waiting, so the caller can watch or signal the running process and then hand
    // it to finish(). The environment has to be set before start(), since the child gets it at
    // that moment.
    void startProcess(QProcess& process, const QStringList& arguments) const {
        process.setProcessEnvironment(environment());
        process.setProgram(programPath());
        process.setArguments(arguments);
        process.start();
    }

    // Waits for the end and collects what is left to collect. Output a caller has already read
    // from the process is gone from QProcess and does not show up here, so such a caller has to
    // put it back itself.
    static Outcome finish(QProcess& process, int timeoutMs = 120000) {
        Outcome outcome;
        // waitForFinished() is false on a timeout, and also when the process had already ended
        // before the call. In the second case kill() has nothing to act on and the real exit code
        // is kept.
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
        }
        // A process killed after the timeout counts as crashed as well, because it ended by a
        // signal. A run that hangs therefore fails a test's check of the crashed flag after the
        // two minutes.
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

    // The same with standard output (and standard error, as in a terminal window, when asked) on a
    // pseudo-terminal of the given width, raw: the bytes as written.
    Outcome runOnTerminal(const QStringList& arguments, unsigned short columns, bool errorsToo = false) const {
        // Without a pseudo-terminal no process is started and this untouched Outcome goes back.
        Outcome outcome;
        int master = -1;
        int slave = -1;
        // The size is given to openpty(), so the terminal has it before the program starts and the
        // first line drawn can already depend on the width.
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            return outcome;
        // Raw mode turns off output processing. With the default settings the terminal would turn
        // each "\n" into "\r\n", and the tests could not tell those carriage returns from the ones
        // the program writes to redraw its line.
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        QProcess process;
        // Runs in the child between fork and exec, after QProcess has set up its own pipes, so
        // dup2() puts the terminal in place of the pipe. Code here must keep to calls allowed
        // after a fork, which dup2() is. Without errorsToo, standard error stays on QProcess's
        // pipe and is read separately at the end.
        process.setChildProcessModifier([slave, errorsToo] {
            ::dup2(slave, STDOUT_FILENO);
            if (errorsToo)
                ::dup2(slave, STDERR_FILENO);
        });
        // After the start the child holds its own copies of the slave end, so the parent closes
        // its copy. As long as the parent kept one open, the master would not see a hang-up when
        // the program ends.
        startProcess(process, arguments);
        ::close(slave);
        QByteArray bytes;
        // Reads what is waiting on the master end. It has to be called while the program runs, not
        // just afterwards: a pseudo-terminal buffers a limited amount, and a program writing to a
        // full one would block and not finish.
        const auto drain = [&](int waitMs) {
            pollfd readable{master, POLLIN, 0};
            while (::poll(&readable, 1, waitMs) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(master, buffer, sizeof buffer);
                // After the last slave descriptor is closed, poll() keeps reporting the hang-up
                // and read() fails once the buffer is empty. Leaving here is what ends the loop in
                // that state.
                if (got <= 0)
                    return;
                bytes.append(buffer, got);
                // The wait is for the first bytes. Once some have come, the loop takes what else
                // is there and returns as soon as nothing is ready.
                waitMs = 0;
            }
        };
        QElapsedTimer clock;
        clock.start();
        // waitForFinished(0) looks without waiting, and the pause in the loop comes from
        // drain(20). The limit of 120 seconds is the same as the default of finish().
        while (!process.waitForFinished(0) && clock.elapsed() < 120000)
            drain(20);
        // Reached with the process still running when the time is up. The kill makes the outcome
        // count as crashed, as in finish().
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        // The program may have written between the last drain and its end. Those bytes are still
        // in the terminal's buffer and would be lost once the master is closed, and the closing
        // "Done" or "Error" is likely to be among them.
        drain(0);
        ::close(master);
        outcome.crashed = process.exitStatus() != QProcess::NormalExit;
        outcome.exitCode = process.exitCode();
        outcome.out = QString::fromLocal8Bit(bytes);
        // Empty when errorsToo is set, because the messages then went to the terminal and are part
        // of the output above.
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }

    // Removed with its contents when the fixture goes. Declared before the server, it is destroyed
    // after it.
    QTemporaryDir dir;
    ReferenceServer server;
    // Read by environment() at the moment a process is started, so it has to be set before the run
    // it is meant for. Empty means that TERM is inherited.
    QString term; // the terminal's kind for the program, when set
};

// The second run gets the same arguments and the same folders as the first, so the difference in
// its output comes from what the first one left behind: the installed files and the stored
// preferences. It must say "Lumora is up to date" and leave the game folder equal to the release.
TEST_F(HeadlessRunTest, AFirstRunInstallsEverythingAndASecondFindsItUpToDate) {
    const FileTree tree = release(1);
    publishAndStart(tree);
    const Outcome first = run(updateArguments(server.address()));
    ASSERT_FALSE(first.crashed) << describe(first);
    EXPECT_EQ(first.exitCode, 0) << describe(first);
    EXPECT_EQ(first.lastLine(), QStringLiteral("Done")) << describe(first);
    EXPECT_TRUE(first.lines().contains(QStringLiteral("Checking Lumora Files")));
    EXPECT_EQ(treeDifference(tree, gameTree()), QString());
    // Shows that the program follows XDG_CONFIG_HOME, which is what keeps the test's preferences
    // apart from those of the user who runs it.
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs")));

    // Neither the folders nor the server are touched in between.
    const Outcome second = run(updateArguments(server.address()));
    EXPECT_EQ(second.exitCode, 0) << describe(second);
    EXPECT_TRUE(second.lines().contains(QStringLiteral("Lumora is up to date"))) << describe(second);
    EXPECT_EQ(second.lastLine(), QStringLiteral("Done")) << describe(second);
    EXPECT_EQ(treeDifference(tree, gameTree()), QString());
}

// ---- What the run writes -------------------------------------------------------------------------------

bool isPerFileText(const QString& line) {
    // The patterns are anchored at the start and chosen to spare the status lines: "Checking file
    // Lumora.txt" matches, while "Checking Lumora Files" does not, because "file " or "folder "
    // has to follow "Checking ". "Saving Interface" and "Saving Lumora" cover the five published
    // names.
    static const QRegularExpression perFile(
        QStringLiteral("^(Checking file |Checking folder |Extracting |Saving Interface|Saving Lumora|Downloading |"
                       "Cleaning Interface)"));
    return perFile.match(line).hasMatch();
}

// Off a terminal only the status lines; --verbose every text as before; --quiet the last line only.
TEST_F(HeadlessRunTest, OffATerminalTheStatusLinesOnlyVerboseEveryTextAndQuietTheLastLine) {
    struct Case {
        const char* what;
        QStringList switches;
    };
    // The order matters: the plain case fills plainLines, which the verbose case then compares
    // with its own output.
    const Case cases[] = {
        {"plain", {}}, {"verbose", {QStringLiteral("--verbose")}}, {"quiet", {QStringLiteral("--quiet")}}};
    const FileTree tree = release(1);
    publishAndStart(tree);
    QStringList plainLines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the installed files and the preferences go, so each case is a first installation
        // again. If the files stayed, the later cases would have nothing to download and would
        // print other lines.
        QDir(gamePath()).removeRecursively();
        QDir(dir.path() + QStringLiteral("/config")).removeRecursively();
        QDir().mkpath(gamePath());
        const Outcome outcome = run(updateArguments(server.address(), c.switches));
        ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
        EXPECT_EQ(treeDifference(tree, gameTree()), QString());
        const QStringList lines = outcome.lines();
        // filter() keeps the lines that match, so an empty result means that not one text about a
        // single file was printed.
        const QStringList perFile = lines.filter(QRegularExpression(
            QStringLiteral("^(Checking file |Extracting |Saving Interface|Saving Lumora|Downloading )")));
        EXPECT_EQ(outcome.lastLine(), QStringLiteral("Done"));
        if (c.switches.isEmpty()) {
            plainLines = lines;
            EXPECT_TRUE(perFile.isEmpty()) << describe(outcome);
            for (const char* status : {"Connecting to Server", "Checking Lumora Files", "Installing files"})
                EXPECT_TRUE(lines.contains(QString::fromLatin1(status))) << status << "\n" << describe(outcome);
            // The tree has five files, so the line must read "Requesting Changed Files (5 files)".
            EXPECT_TRUE(lines.contains(QStringLiteral("Requesting Changed Files (%1 files)").arg(tree.size())))
                << describe(outcome);
            // Each change once: no line repeats the one before it.
            for (qsizetype i = 1; i < lines.size(); ++i)
                EXPECT_NE(lines.at(i), lines.at(i - 1)) << describe(outcome);
        } else if (c.switches.first() == QStringLiteral("--verbose")) {
            // Every file checked, extracted and saved, and the download's texts, besides the same status lines.
            for (const QString& name : tree.keys()) {
                EXPECT_TRUE(lines.contains(QStringLiteral("Checking file ") + name)) << name.toStdString();
                EXPECT_TRUE(lines.contains(QStringLiteral("Saving ") + name)) << name.toStdString();
            }
            EXPECT_FALSE(lines.filter(QStringLiteral("Downloading changed files (")).isEmpty()) << describe(outcome);
            // Every status as the window shows it; the plain lines are those, each said once.
            QStringList statuses = lines;
            // Taking out the texts about single files leaves the statuses, in their order and with
            // repeats.
            statuses.removeIf([](const QString& line) { return isPerFileText(line); });
            qsizetype next = 0;
            for (const QString& plain : std::as_const(plainLines)) {
                // The count in brackets is cut off, as the verbose statuses do not carry it:
                // "Requesting Changed Files (5 files)" is looked up as "Requesting Changed Files".
                const QString status = plain.section(QStringLiteral(" ("), 0, 0);
                // Each search starts where the last one hit, so the plain lines have to turn up in
                // the same order, with other statuses allowed in between.
                next = statuses.indexOf(status, next);
                EXPECT_GE(next, 0) << status.toStdString() << "\n" << describe(outcome);
                // A miss gives -1, which indexOf() would take as a position counted from the end,
                // so the search stops instead of going on with it.
                if (next < 0)
                    break;
            }
            // The verbose run repeats statuses that the plain run says once, so more of them must
            // be left here.
            EXPECT_GT(statuses.size(), plainLines.size());
        } else {
            EXPECT_EQ(lines, QStringList{QStringLiteral("Done")}) << describe(outcome);
        }
    }

    // Quiet, and the update fails: the error on standard error, its last line on standard output.
    const QString address = server.address();
    server.stop();
    const Outcome failed = run(updateArguments(address, {QStringLiteral("--quiet")}));
    EXPECT_EQ(failed.exitCode, 1) << describe(failed);
    EXPECT_EQ(failed.lines(), QStringList{QStringLiteral("Error")}) << describe(failed);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("There was an error communicating with the server.")))
        << describe(failed);
}

// On a terminal every status line stays on a line of its own; below the last one the line being redrawn
// shows the status, a bar with the percentage, and the count of the files or, while downloading, the bytes
// and the rate.
TEST_F(HeadlessRunTest, OnATerminalTheProgressIsRedrawnInPlaceBelowTheStatusLines) {
    const FileTree tree = release(1);
    // Slow enough that the download has a rate to show.
    publishAndStart(tree, {QStringLiteral("--chunk"), QStringLiteral("65536"), QStringLiteral("--chunk-pause"),
                           QStringLiteral("60")});
    const unsigned short columns = 72;
    const Outcome outcome = runOnTerminal(updateArguments(server.address()), columns);
    ASSERT_FALSE(outcome.crashed) << describe(outcome);
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_EQ(treeDifference(tree, gameTree()), QString());

    // What stays on the screen: each line as its last redraw left it. What was drawn over: every redraw.
    const QString clear = QStringLiteral("\r\x1b[K");
    // shown collects the text that remains on each line, drawn every state a line went through,
    // including those that were overwritten.
    QStringList shown;
    QStringList drawn;
    const QStringList lines = outcome.out.split(u'\n');
    // Output that ends with "\n" splits into a last element that is empty. The loop below leaves
    // that element out, which is why it runs to size() - 1.
    ASSERT_EQ(lines.last(), QString()) << "the last line is not ended:\n" << describe(outcome);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // The carriage return goes to the start of the line and the escape sequence erases to its
        // end, so the pair marks one redraw. "A", the pair, then "B" splits into "A" and "B": both
        // were drawn, and "B" is what stays.
        const QStringList redraws = lines.at(i).split(clear);
        shown.append(redraws.last());
        drawn += redraws;
    }
    EXPECT_EQ(shown.last(), QStringLiteral("Done"));
    // On a terminal the line that stays is the bare status. "Requesting Changed Files" has to be
    // there without the "(5 files)" that it carries off a terminal, as the count belongs to the
    // line being redrawn.
    for (const char* status :
         {"Connecting to Server", "Checking Lumora Files", "Requesting Changed Files", "Installing files"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(status))) << status << "\n" << describe(outcome);
    // The bar is the one thing here that contains a square bracket, so a bracket in a line that
    // stays would mean a progress line was left behind instead of being cleared.
    for (const QString& line : std::as_const(shown))
        EXPECT_FALSE(isPerFileText(line) || line.contains(u'[')) << line.toStdString();
    for (const QString& line : std::as_const(drawn)) {
        EXPECT_FALSE(isPerFileText(line)) << line.toStdString();
        // Strictly less than the 72 columns. A longer line would wrap, and the carriage return
        // with the erase sequence reaches just the last screen row, so parts of old redraws would
        // stay visible.
        EXPECT_LT(line.size(), columns) << line.toStdString();
    }

    const qsizetype files = tree.size();
    // With five files this matches a line such as "Checking Lumora Files  [####................]
    // 20%  1/5". The bar has exactly 20 cells, and the two captures are the percentage and the
    // number of files done.
    const QRegularExpression counted(
        QStringLiteral("^Checking Lumora Files  \\[[#.]{20}\\] +(\\d+)%  (\\d+)/%1$").arg(files));
    // Matches an ending such as "25%  98.0 kB of 392.0 kB, 1.1 MB/s". The rate is optional because
    // a redraw may come before there is one, and the status in front is matched by its first
    // letters, whatever follows them.
    const QRegularExpression downloading(
        QStringLiteral("^Req.*  \\[[#.]{20}\\] +\\d+%  [\\d.]+ [kM]?B of [\\d.]+ kB(, [\\d.]+ [kM]?B/s)?$"));
    QStringList percentages;
    bool rate = false;
    for (const QString& line : std::as_const(drawn)) {
        const QRegularExpressionMatch match = counted.match(line);
        if (match.hasMatch())
            percentages.append(match.captured(1) + u'/' + match.captured(2));
        // One redraw with a rate is enough. Both "kB/s" and "MB/s" end in "B/s".
        if (downloading.match(line).hasMatch())
            rate = rate || line.endsWith(QStringLiteral("B/s"));
    }
    // The entries have the form percentage/count, so the finished check must appear as "100/5".
    EXPECT_TRUE(percentages.contains(QStringLiteral("100/%1").arg(files))) << percentages.join(u' ').toStdString();
    // A single match would show a bar that was drawn but not that it moved.
    EXPECT_GE(percentages.size(), 2) << describe(outcome);
    EXPECT_TRUE(rate) << describe(outcome);

    // A message on standard error, on the same terminal, never runs into the line being redrawn: here the
    // server has gone away.
    const QString address = server.address();
    server.stop();
    // The third argument puts standard error on the same terminal, so messages and progress arrive
    // in one stream in the order they were written.
    const Outcome failed = runOnTerminal(updateArguments(address), columns, true);
    EXPECT_EQ(failed.exitCode, 1) << describe(failed);
    QStringList screen;
    // Keeps for each line what its last redraw left, as a reader of the screen would see it.
    for (const QString& line : failed.out.split(u'\n'))
        screen.append(line.split(clear).last());
    ASSERT_GE(screen.size(), 4) << describe(failed);
    // Counted from the end, the screen holds the two lines of the message, then "Error", then the
    // empty element behind the final newline. Text from the redrawn line in front of the message
    // would make this exact comparison fail.
    EXPECT_EQ(screen.at(screen.size() - 4),
              QStringLiteral("lumora-patcher: There was an error communicating with the server."))
        << describe(failed);
    EXPECT_TRUE(screen.at(screen.size() - 3).startsWith(QStringLiteral("The update server ") + address))
        << describe(failed);
    EXPECT_EQ(screen.mid(screen.size() - 2), QStringList({QStringLiteral("Error"), QString()})) << describe(failed);
}

// A file that an entry in its place keeps out is named once on standard error, with what to move.
TEST_F(HeadlessRunTest, AFileKeptOutByAFolderInItsPlaceIsNamedOnce) {
    const FileTree tree = release(1);
    publishAndStart(tree);
    QString blocked = kAlphaLua;
    blocked.replace(u'\\', u'/');
    // Creates a folder called Alpha.lua where the file belongs, with another folder inside it, so
    // the entry is not empty.
    ASSERT_TRUE(QDir().mkpath(gamePath() + u'/' + blocked + QStringLiteral("/inside")));
    const Outcome outcome = run(updateArguments(server.address()));
    EXPECT_EQ(outcome.exitCode, 4) << describe(outcome);
    // count() counts occurrences in the whole of standard error, so naming the file again in a
    // second message would fail as well.
    EXPECT_EQ(outcome.err.count(kAlphaLua), 1) << describe(outcome);
    EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("lumora-patcher: "))) << describe(outcome);
}

// A terminal that cannot redraw a line (TERM=dumb), or one narrower than the bar, gets the plain lines:
// no escape sequence, each status once.
TEST_F(HeadlessRunTest, ADumbOrNarrowTerminalGetsPlainLinesSaidOnce) {
    const FileTree tree = release(1);
    publishAndStart(tree);
    struct Case {
        const char* term;
        unsigned short columns;
    };
    // Each case has one obstacle: the dumb terminal is wide enough at 80 columns, and the xterm
    // can redraw but has 25 columns, while the bar with its brackets already takes 22 before the
    // status and the numbers.
    for (const Case& c : {Case{"dumb", 80}, Case{"xterm", 25}}) {
        SCOPED_TRACE(c.term);
        QDir(gamePath()).removeRecursively();
        QDir(dir.path() + QStringLiteral("/config")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(gamePath()));
        // Picked up by environment() when runOnTerminal() starts the program.
        term = QString::fromLatin1(c.term);
        const Outcome outcome = runOnTerminal(updateArguments(server.address()), c.columns);
        ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
        EXPECT_FALSE(outcome.out.contains(u'\x1b')) << describe(outcome);
        // Accepts a line end with or without a carriage return, and SkipEmptyParts drops the empty
        // element behind the last one, so last() is the last line written.
        QStringList lines = outcome.out.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
        EXPECT_EQ(lines.last(), QStringLiteral("Done")) << describe(outcome);
        EXPECT_EQ(lines.count(QStringLiteral("Connecting to Server")), 1) << describe(outcome);
        EXPECT_TRUE(
            lines.filter(QRegularExpression(QStringLiteral("^Saving \\w+ preferences|^Preferences Saved"))).isEmpty())
            << describe(outcome);
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Requesting Changed TOCs Files \\(\\d+ files?\\)$")))
                      .size(),
                  1)
            << describe(outcome);
        // The filter looks for the text anywhere in a line. "Requesting Changed TOCs Files" does
        // not contain it, so just the request for the files themselves is counted, once and with
        // the count of five.
        EXPECT_EQ(lines.filter(QStringLiteral("Requesting Changed Files")),
                  QStringList{QStringLiteral("Requesting Changed Files (%1 files)").arg(tree.size())})
            << describe(outcome);
    }
    term.clear();
}

// --json: one object per status line, then a summary whose lists say what the update did.
TEST_F(HeadlessRunTest, JsonGivesTheStatusLinesAndASummaryOfWhatTheUpdateDid) {
    // Reads the output line by line, appends the status texts to the caller's list and returns the
    // summary, or an empty object if there was none. The checks inside are EXPECT ones because the
    // ASSERT macros need a function that returns nothing.
    const auto parse = [](const Outcome& outcome, QStringList* statuses) {
        QJsonObject summary;
        for (const QString& line : outcome.lines()) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            // The summary is filled when its line is met, so a further line of whatever type finds
            // it non-empty: the summary has to be the last line.
            EXPECT_TRUE(summary.isEmpty()) << "a line after the summary: " << line.toStdString();
            const QJsonObject object = document.object();
            if (object.value(QStringLiteral("type")) == QStringLiteral("status"))
                statuses->append(object.value(QStringLiteral("text")).toString());
            else if (object.value(QStringLiteral("type")) == QStringLiteral("summary"))
                summary = object;
            else if (object.value(QStringLiteral("type")) == QStringLiteral("progress"))
                EXPECT_LE(object.value(QStringLiteral("value")).toInteger(),
                          object.value(QStringLiteral("maximum")).toInteger())
                    << line.toStdString();
            else
                ADD_FAILURE() << line.toStdString();
        }
        return summary;
    };
    // Reads a list of the summary whose entries are either plain names or objects with a name and,
    // for instance, a reason. The result is sorted, so a test does not depend on the order in
    // which files were handled.
    const auto names = [](const QJsonObject& summary, const char* key) {
        QStringList list;
        for (const QJsonValue& value : summary.value(QLatin1String(key)).toArray())
            list.append(value.isObject() ? value.toObject().value(QStringLiteral("name")).toString()
                                         : value.toString());
        list.sort();
        return list;
    };

    // Kept clean, foreign items stay in the cleaned folder; backups on.
    QFile prefs(dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/config/Lumora")));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    // Distribution 1 is the number that publishAndStart() publishes. The other settings come into
    // play in the second run, where Alpha.lua gets a .PreUpdate copy and the foreign addon is
    // moved to the folder of cleaned addons.
    prefs.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n<LumoraPrefs>\n"
                "<UseDistribution>1</UseDistribution>\n<KeepClean>1</KeepClean>\n<DeleteCleaned>1</DeleteCleaned>\n"
                "<UsePreUpdate>1</UsePreUpdate>\n<UnifiedNoPatch>1</UnifiedNoPatch>\n</LumoraPrefs>\n");
    // Flushes the text to disk before the program is started and reads it.
    prefs.close();

    const FileTree one = release(1);
    publishAndStart(one);
    const Outcome first = run(updateArguments(server.address(), {QStringLiteral("--json")}));
    ASSERT_EQ(first.exitCode, 0) << describe(first);
    QStringList statuses;
    QJsonObject summary = parse(first, &statuses);
    ASSERT_FALSE(summary.isEmpty()) << describe(first);
    EXPECT_EQ(summary.value(QStringLiteral("status")), QStringLiteral("Done"));
    EXPECT_EQ(summary.value(QStringLiteral("exit")), 0);
    EXPECT_EQ(statuses.last(), QStringLiteral("Done"));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Installing files")));
    QStringList all = one.keys();
    // Sorted while the names still have backslashes, whereas names() sorts them with slashes. The
    // orders agree here because the five names first differ from one another at a letter.
    all.sort();
    EXPECT_EQ(names(summary, "installed"), slashed(all));
    for (const char* key : {"backed_up", "skipped", "failed", "cleaned"})
        EXPECT_EQ(names(summary, key), QStringList()) << key;
    // What the run learned of the release: all of it was to be installed, and it is now in place.
    EXPECT_EQ(summary.value(QStringLiteral("up_to_date")), false) << describe(first);
    // The tag is the part behind "Lumora-" in the text release() writes to Lumora.txt: "Lumora-r1"
    // gives "r1".
    EXPECT_EQ(summary.value(QStringLiteral("release")), QStringLiteral("r1")) << describe(first);
    EXPECT_EQ(summary.value(QStringLiteral("distribution")).toObject(),
              (QJsonObject{{QStringLiteral("number"), 1}, {QStringLiteral("name"), QStringLiteral("Lumora Full")}}));
    EXPECT_EQ(summary.value(QStringLiteral("files")), one.size());
    EXPECT_GT(summary.value(QStringLiteral("bytes")).toInteger(), 0);
    EXPECT_FALSE(summary.contains(QStringLiteral("error")));

    // The next release changes three files: one is protected, one arrives damaged. A foreign addon lies in
    // the addon folder.
    const FileTree two = release(2);
    // The list has one protected name per line, in backslash form and ended by a semicolon.
    // Opening for writing replaces the list that the first run may have created.
    QFile protection(gamePath() + QStringLiteral("/Interface/AddOns/NoPatch.nopatch"));
    ASSERT_TRUE(protection.open(QIODevice::WriteOnly));
    protection.write(kBetaMedia.toUtf8() + ";\n");
    protection.close();
    ASSERT_TRUE(QDir().mkpath(gamePath() + QStringLiteral("/Interface/AddOns/Foreign")));
    QFile foreign(gamePath() + QStringLiteral("/Interface/AddOns/Foreign/Foreign.toc"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("## Title: Foreign\n");
    foreign.close();
    // Damages the transfer of Lumora.txt, the third changed file. With that, each of the three
    // takes a different way: Alpha.lua is installed, music.ogg is skipped and Lumora.txt fails.
    publishAndStart(two, {QStringLiteral("--corrupt"), QStringLiteral("Lumora.txt")});
    const Outcome second = run(updateArguments(server.address(), {QStringLiteral("--json")}));
    EXPECT_EQ(second.exitCode, 4) << describe(second);
    // parse() appends, so the statuses of the first run are dropped first.
    statuses.clear();
    summary = parse(second, &statuses);
    EXPECT_EQ(summary.value(QStringLiteral("status")), QStringLiteral("Done, but 1 file could not be installed"));
    EXPECT_EQ(summary.value(QStringLiteral("exit")), 4);
    EXPECT_EQ(names(summary, "installed"), QStringList{slashed(kAlphaLua)});
    EXPECT_EQ(names(summary, "backed_up"), QStringList{slashed(kAlphaLua)});
    EXPECT_EQ(names(summary, "skipped"), QStringList{slashed(kBetaMedia)});
    // The release file arrived damaged: the game folder's copy is the old release, so the new one's tag
    // is not known.
    EXPECT_TRUE(summary.value(QStringLiteral("release")).isNull()) << describe(second);
    // Three files changed and the protected one is not requested, which leaves two: the one
    // installed and the one that failed.
    EXPECT_EQ(summary.value(QStringLiteral("files")), 2) << describe(second);
    EXPECT_EQ(names(summary, "failed"), QStringList{QStringLiteral("Lumora.txt")});
    EXPECT_TRUE(summary.value(QStringLiteral("failed"))
                    .toArray()
                    .at(0)
                    .toObject()
                    .value(QStringLiteral("reason"))
                    .toString()
                    .startsWith(QStringLiteral("its block could not be decompressed")))
        << describe(second);
    // The addon's folder is named as one entry; the file inside it is not listed separately.
    EXPECT_EQ(names(summary, "cleaned"), QStringList{QStringLiteral("Interface/AddOns/Foreign")});
    // What the summary says is what the game folder holds.
    const FileTree now = gameTree();
    // The .PreUpdate copy holds the text of release 1, and the protected and the damaged file
    // still have their old contents, so a failed file does not cost the player the copy that was
    // there.
    EXPECT_EQ(now.value(kAlphaLua), two.value(kAlphaLua));
    EXPECT_EQ(now.value(kAlphaLua + QStringLiteral(".PreUpdate")), one.value(kAlphaLua));
    EXPECT_EQ(now.value(kBetaMedia), one.value(kBetaMedia));
    EXPECT_EQ(now.value(QStringLiteral("Lumora.txt")), one.value(QStringLiteral("Lumora.txt")));
    EXPECT_FALSE(now.contains(QStringLiteral("Interface\\AddOns\\Foreign\\Foreign.toc")));
    EXPECT_TRUE(now.contains(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foreign\\Foreign.toc")))
        << QStringList(now.keys()).join(u'\n').toStdString();
}

// A release that dropped files: --json names the ones removed, and the one left in place with the reason.
TEST_F(HeadlessRunTest, JsonNamesTheFilesTheReleaseDroppedAsRemovedOrNoLongerInTheRelease) {
    const FileTree one = release(1);
    publishAndStart(one);
    ASSERT_EQ(run(updateArguments(server.address())).exitCode, 0);
    {
        // The scope closes the file, and so writes it out, before the next run looks at it. The
        // new text makes Alpha.lua differ from what was installed, which is the reason the summary
        // must give for leaving it.
        QFile file(gamePath() + QStringLiteral("/Interface/AddOns/Alpha/Alpha.lua"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("-- the player's own\n");
    }
    FileTree two = one;
    // The new release lacks both files. The media file is still as it was installed and is to be
    // removed, while the Lua file was changed and is to stay.
    two.remove(kBetaMedia);
    two.remove(kAlphaLua);
    publishAndStart(two);
    const Outcome outcome = run(updateArguments(server.address(), {QStringLiteral("--json")}));
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    // The summary is the last line, so the status lines before it need no parsing.
    const QJsonObject summary = QJsonDocument::fromJson(outcome.lastLine().toUtf8()).object();
    ASSERT_EQ(summary.value(QStringLiteral("type")), QStringLiteral("summary")) << describe(outcome);
    EXPECT_EQ(summary.value(QStringLiteral("removed")).toArray(), QJsonArray{slashed(kBetaMedia)}) << describe(outcome);
    const QJsonArray left = summary.value(QStringLiteral("no_longer_in_release")).toArray();
    ASSERT_EQ(left.size(), 1) << describe(outcome);
    EXPECT_EQ(left.at(0).toObject().value(QStringLiteral("name")), slashed(kAlphaLua));
    EXPECT_EQ(left.at(0).toObject().value(QStringLiteral("reason")),
              QStringLiteral("it was changed since it was installed"));
    // The folder must hold the three remaining files of the new release plus the player's own
    // text.
    FileTree expected = two;
    expected.insert(kAlphaLua, "-- the player's own\n");
    EXPECT_EQ(treeDifference(expected, gameTree()), QString());
}

// A refused connection must end the run by itself, with the message on standard error, "Error" as
// the last line and exit code 1. The same run with --json has to carry the message inside the
// summary.
TEST_F(HeadlessRunTest, AServerThatRefusesConnectionsEndsWithStatusOneAndTheMessage) {
    // A port that was just free: nothing listens there.
    QTcpServer probe;
    // Port 0 lets the system choose a free one. Closing the probe leaves that port with no
    // listener, so connecting to it is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();

    const Outcome outcome = run(updateArguments(QStringLiteral("127.0.0.1:%1").arg(port)));
    ASSERT_FALSE(outcome.crashed) << describe(outcome);
    EXPECT_EQ(outcome.exitCode, 1) << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("There was an error communicating with the server.")))
        << describe(outcome);
    EXPECT_EQ(outcome.lastLine(), QStringLiteral("Error")) << describe(outcome);
    // A run that never reached the server must not have put files into the game folder.
    EXPECT_EQ(gameTree(), FileTree());

    // The JSON summary carries the message; nothing about the release is known.
    const Outcome json = run(updateArguments(QStringLiteral("127.0.0.1:%1").arg(port), {QStringLiteral("--json")}));
    EXPECT_EQ(json.exitCode, 1) << describe(json);
    const QJsonObject summary = QJsonDocument::fromJson(json.lastLine().toUtf8()).object();
    // In the summary the two sentences of the message are joined by a space; on standard error a
    // line break separates them.
    EXPECT_TRUE(summary.value(QStringLiteral("error"))
                    .toString()
                    .startsWith(QStringLiteral("There was an error communicating with the server. The update server "
                                               "127.0.0.1:%1 ")
                                    .arg(port)))
        << describe(json);
    // isNull() is true for a JSON null and false for a key that is absent, so the summary must
    // contain these keys and say null for "not known". A false up_to_date would claim that
    // something was found out of date.
    EXPECT_TRUE(summary.value(QStringLiteral("up_to_date")).isNull()) << describe(json);
    EXPECT_TRUE(summary.value(QStringLiteral("release")).isNull()) << describe(json);
    EXPECT_EQ(summary.value(QStringLiteral("files")), 0) << describe(json);
}

TEST_F(HeadlessRunTest, AFileThatCouldNotBeInstalledEndsWithStatusFourAndIsNamed) {
    const FileTree tree = release(1);
    // The server damages one file of the release, here by its backslash name, and delivers the
    // others as they are.
    publishAndStart(tree, {QStringLiteral("--corrupt"), kAlphaLua});
    const Outcome damaged = run(updateArguments(server.address()));
    ASSERT_FALSE(damaged.crashed) << describe(damaged);
    EXPECT_EQ(damaged.exitCode, 4) << describe(damaged);
    EXPECT_EQ(damaged.lastLine(), QStringLiteral("Done, but 1 file could not be installed")) << describe(damaged);
    EXPECT_TRUE(damaged.err.contains(QStringLiteral("Not installed: ") + kAlphaLua +
                                     QStringLiteral(" (its block could not be decompressed (zlib: ")))
        << describe(damaged);
    // One bad file does not hold up the rest: the other four must be in place, with no partial
    // Alpha.lua beside them.
    FileTree expected = tree;
    expected.remove(kAlphaLua);
    EXPECT_EQ(treeDifference(expected, gameTree()), QString());

    // Started again without the switch, the server sends the same release undamaged. The next
    // ordinary run has to fetch the file that failed, which shows that the failure was not stored
    // as an installed file.
    publishAndStart(tree);
    const Outcome repaired = run(updateArguments(server.address()));
    EXPECT_EQ(repaired.exitCode, 0) << describe(repaired);
    EXPECT_EQ(repaired.lastLine(), QStringLiteral("Done")) << describe(repaired);
    EXPECT_FALSE(repaired.err.contains(QStringLiteral("Not installed"))) << describe(repaired);
    EXPECT_EQ(treeDifference(tree, gameTree()), QString());
}

// No one can press cancel in an unattended run: a server that sends nothing ends the update after the
// switch's or the preference's seconds, with an error that names the server.
TEST_F(HeadlessRunTest, AServerThatSendsNothingEndsTheRunWithStatusOneAfterTheIdleTimeout) {
    // Sets the stored preference against the switch. In the first case 600 seconds are stored and
    // the switch says 1; if the preference won, the run would outlast the 120 seconds of finish()
    // and be killed. In the second case the stored 1 acts alone.
    struct Case {
        const char* what;
        QStringList switches;
        const char* storedTimeout; // nullptr: not stored
    };
    const Case cases[] = {
        {"the switch", {QStringLiteral("--idle-timeout"), QStringLiteral("1")}, "600"},
        {"the preference", {}, "1"},
    };
    publishAndStart(release(1), {QStringLiteral("--never-answer")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A preferences file is there, so the very first start's distribution fetch does not wait first.
        QFile prefs(dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs"));
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/config/Lumora")));
        // Truncate matters in the second pass, when the file from the first one is already there.
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        prefs.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n<LumoraPrefs>\n"
                    "<UseDistribution>1</UseDistribution>\n<IdleTimeout>" +
                    QByteArray(c.storedTimeout) + "</IdleTimeout>\n</LumoraPrefs>\n");
        prefs.close();

        const Outcome outcome = run(updateArguments(server.address(), c.switches));
        ASSERT_FALSE(outcome.crashed) << describe(outcome);
        EXPECT_EQ(outcome.exitCode, 1) << describe(outcome);
        // The singular "1 second" is part of the check, as is the address of the server in the
        // second line of the message.
        EXPECT_TRUE(outcome.err.contains(QStringLiteral("There was an error communicating with the server.\nThe "
                                                        "update server %1 sent nothing for 1 second")
                                             .arg(server.address())))
            << describe(outcome);
        // The address belongs in the message once, not in a second report of the same failure.
        EXPECT_EQ(outcome.err.count(server.address()), 1) << describe(outcome);
        EXPECT_EQ(outcome.lastLine(), QStringLiteral("Error")) << describe(outcome);
        EXPECT_EQ(gameTree(), FileTree());
    }
}

// Runs the same interruption twice, on an empty game folder and on one with release 1, because the
// closing status differs: "Install Canceled" for a first installation and "Update Canceled" for an
// update. The server is slowed so that the signal arrives in the middle of the download.
TEST_F(HeadlessRunTest, AnInterruptDuringASlowDownloadCancelsWithStatusThree) {
    struct Case {
        const char* name;
        bool installedBefore;
        const char* status;
    };
    for (const Case& c : {Case{"first install", false, "Install Canceled"}, Case{"update", true, "Update Canceled"}}) {
        SCOPED_TRACE(c.name);
        QDir(gamePath()).removeRecursively();
        QDir(dir.path() + QStringLiteral("/config")).removeRecursively();
        QDir().mkpath(gamePath());
        // Stays empty for the first installation, so the comparison at the end then asks for an
        // empty game folder. For the update it is release 1, unchanged.
        FileTree before;
        if (c.installedBefore) {
            // Installs release 1 from a server at full speed; the slow one is started after that.
            publishAndStart(release(1));
            const Outcome install = run(updateArguments(server.address()));
            ASSERT_EQ(install.exitCode, 0) << describe(install);
            before = release(1);
        }
        publishAndStart(release(2), {QStringLiteral("--chunk"), QStringLiteral("1024"), QStringLiteral("--chunk-pause"),
                                     QStringLiteral("10")});

        QProcess process;
        // Every progress text, to see the download's.
        startProcess(process, updateArguments(server.address(), {QStringLiteral("--verbose")}));
        ASSERT_TRUE(process.waitForStarted());
        // Interrupted once some of the changed files' bytes have arrived.
        QByteArray seen;
        QElapsedTimer clock;
        clock.start();
        bool downloading = false;
        // Ends when the download is seen, after 60 seconds, or when the process ends by itself. In
        // the last two cases the assertion below reports what was printed up to then.
        while (!downloading && clock.elapsed() < 60000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            seen += process.readAllStandardOutput();
            // The whole of the output so far is split again after each read, since a read may end
            // in the middle of a line. A line starting with "(0 of" after the text does not count:
            // nothing has arrived at that point.
            for (const QByteArray& line : seen.split('\n'))
                downloading = downloading || (line.startsWith("Downloading changed files (") &&
                                              !line.startsWith("Downloading changed files (0 of"));
        }
        ASSERT_TRUE(downloading) << seen.toStdString();
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        Outcome outcome = finish(process);
        // finish() returns just what was still unread, so the part read in the loop is put in
        // front again to have the complete output for the checks.
        outcome.out.prepend(QString::fromLocal8Bit(seen));

        ASSERT_FALSE(outcome.crashed) << describe(outcome);
        EXPECT_EQ(outcome.exitCode, 3) << describe(outcome);
        EXPECT_TRUE(outcome.lines().contains(QString::fromLatin1(c.status))) << describe(outcome);
        EXPECT_FALSE(outcome.lines().contains(QStringLiteral("Done"))) << describe(outcome);
        // Nothing of the interrupted update was written, not even in part.
        EXPECT_EQ(treeDifference(before, gameTree()), QString());
    }
}

// Keeps one run busy with a slow download, starts a second on the same folder, then kills the
// first. It covers both sides of the lock: it holds while its owner lives, and it does not outlast
// an owner that had no chance to release it.
TEST_F(HeadlessRunTest, ASecondRunOnTheSameGameFolderFindsTheFirstOnesLockAndEndsWithStatusOne) {
    const FileTree tree = release(1);
    publishAndStart(tree, {QStringLiteral("--chunk"), QStringLiteral("1024"), QStringLiteral("--chunk-pause"),
                           QStringLiteral("10")});
    QProcess first;
    // Verbose, so that the progress lines show where it is.
    startProcess(first, updateArguments(server.address(), {QStringLiteral("--verbose")}));
    ASSERT_TRUE(first.waitForStarted());
    QByteArray seen;
    QElapsedTimer clock;
    clock.start();
    // The download's text shows that the first run is well past its start, so it must be holding
    // the lock when the second one comes. The slow server gives the second run time to be refused.
    while (!seen.contains("Downloading changed files (") && clock.elapsed() < 60000 &&
           first.state() == QProcess::Running) {
        first.waitForReadyRead(100);
        seen += first.readAllStandardOutput();
    }
    ASSERT_TRUE(seen.contains("Downloading changed files (")) << seen.toStdString();

    const Outcome second = run(updateArguments(server.address()));
    ASSERT_FALSE(second.crashed) << describe(second);
    EXPECT_EQ(second.exitCode, 1) << describe(second);
    // The message has to name the process that holds the lock, which is compared with the id
    // QProcess knows for the first run.
    EXPECT_TRUE(second.err.contains(
        QStringLiteral("The game folder \"%1\" is in use by another Lumora Patcher (process %2, updating since ")
            .arg(gamePath())
            .arg(first.processId())))
        << describe(second);
    EXPECT_EQ(second.lastLine(), QStringLiteral("Error")) << describe(second);

    // The first one dies without a word: the system frees its lock, and the next run installs.
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    // Waits until the killed process is really gone, because the system frees its lock when it
    // ends and not when the signal is sent.
    ASSERT_TRUE(first.waitForFinished());
    publishAndStart(tree);
    const Outcome third = run(updateArguments(server.address()));
    EXPECT_EQ(third.exitCode, 0) << describe(third);
    EXPECT_EQ(treeDifference(tree, gameTree()), QString());
}

// Shows the line between the two checks. The ordinary run compares the stored sums and does not
// see a change that keeps the length; --complete-check looks at the file itself and replaces it.
TEST_F(HeadlessRunTest, OnlyTheCompleteCheckRepairsAFileChangedBehindTheStoredList) {
    const FileTree tree = release(1);
    publishAndStart(tree);
    ASSERT_EQ(run(updateArguments(server.address())).exitCode, 0);

    // The same length, other bytes: the stored MD5 still says it is installed.
    QByteArray damaged = tree.value(kAlphaLua);
    // "local a0 = 0" and its newline take bytes 0 to 12, so byte 20 is the digit in "local a1". It
    // becomes "local a#", and the size of the file does not change.
    damaged[20] = '#';
    {
        QFile file(gamePath() + QStringLiteral("/Interface/AddOns/Alpha/Alpha.lua"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    const Outcome quick = run(updateArguments(server.address()));
    EXPECT_EQ(quick.exitCode, 0) << describe(quick);
    EXPECT_TRUE(quick.lines().contains(QStringLiteral("Lumora is up to date"))) << describe(quick);
    // The damaged bytes are still there, so the quick run neither repaired nor otherwise touched
    // the file.
    EXPECT_EQ(gameTree().value(kAlphaLua), damaged);

    const Outcome complete =
        run(updateArguments(server.address(), {QStringLiteral("--complete-check"), QStringLiteral("--verbose")}));
    EXPECT_EQ(complete.exitCode, 0) << describe(complete);
    EXPECT_TRUE(complete.lines().contains(QStringLiteral("Checking Lumora Files")));
    EXPECT_FALSE(complete.lines().contains(QStringLiteral("Lumora is up to date"))) << describe(complete);
    EXPECT_TRUE(complete.lines().contains(QStringLiteral("Saving ") + kAlphaLua)) << describe(complete);
    EXPECT_EQ(complete.lastLine(), QStringLiteral("Done"));
    FileTree expected = tree;
    // The replaced contents, damage included, are kept beside the repaired file.
    expected.insert(kAlphaLua + QStringLiteral(".PreUpdate"), damaged);
    EXPECT_EQ(treeDifference(expected, gameTree()), QString());
}

// In contrast to the change of the same length in the test above, an emptied file must be noticed
// without --complete-check.
TEST_F(HeadlessRunTest, AQuickRunReplacesAFileEmptiedSinceItWasInstalledAndKeepsItsOldCopy) {
    const FileTree tree = release(1);
    publishAndStart(tree);
    ASSERT_EQ(run(updateArguments(server.address())).exitCode, 0);
    ASSERT_TRUE(QFile::resize(gamePath() + QStringLiteral("/Interface/AddOns/Alpha/Alpha.lua"), 0));

    const Outcome quick = run(updateArguments(server.address(), {QStringLiteral("--verbose")}));
    EXPECT_EQ(quick.exitCode, 0) << describe(quick);
    EXPECT_FALSE(quick.lines().contains(QStringLiteral("Lumora is up to date"))) << describe(quick);
    EXPECT_TRUE(quick.lines().contains(QStringLiteral("Saving ") + kAlphaLua)) << describe(quick);
    EXPECT_EQ(quick.lastLine(), QStringLiteral("Done"));
    FileTree expected = tree;
    // The old copy is kept even though it has no bytes, so the expected tree has an empty file
    // under the backup's name.
    expected.insert(kAlphaLua + QStringLiteral(".PreUpdate"), QByteArray());
    EXPECT_EQ(treeDifference(expected, gameTree()), QString());
}

// The stored sums say what was installed in the folder they were made in; another folder's files are
// looked at themselves.
TEST_F(HeadlessRunTest, AnotherGameFolderIsCheckedCompletelyInsteadOfTrustingTheFirstOnesRecords) {
    // A second game folder beside the fixture's own. Both are updated with the same configuration,
    // so the records of one are what a run on the other finds.
    const QString other = dir.path() + QStringLiteral("/other game");
    ASSERT_TRUE(QDir().mkpath(other));
    // updateArguments() is tied to gamePath(), so the folder is passed in here instead.
    const auto updateIn = [&](const QString& folder) {
        return run({QStringLiteral("--headless"), QStringLiteral("--wow-folder"), folder, QStringLiteral("--server"),
                    server.address()});
    };
    // Does for a given folder what gameTree() does for the fixture's, and leaves out the backup
    // copies too, so the installed files alone are compared.
    const auto differences = [](const FileTree& expected, const QString& folder) {
        FileTree found = filesBelow(folder);
        found.remove(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"));
        // erase() returns the following element, so the iterator is advanced in one of the two
        // ways and no entry is passed over.
        for (auto it = found.begin(); it != found.end();)
            it = it.key().endsWith(QStringLiteral(".PreUpdate")) ? found.erase(it) : std::next(it);
        return treeDifference(expected, found);
    };
    publishAndStart(release(1));
    // The order builds the trap: the other folder gets release 1, then the fixture's folder gets
    // release 2, and the stored records now say that release 2 is installed. Going by them, the
    // next run would call the other folder up to date although it still holds release 1.
    ASSERT_EQ(updateIn(other).exitCode, 0);
    const FileTree newer = release(2);
    publishAndStart(newer);
    ASSERT_EQ(updateIn(gamePath()).exitCode, 0);
    ASSERT_EQ(differences(newer, gamePath()), QString());

    const Outcome outcome = updateIn(other);
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_FALSE(outcome.lines().contains(QStringLiteral("Lumora is up to date"))) << describe(outcome);
    EXPECT_EQ(outcome.lastLine(), QStringLiteral("Done")) << describe(outcome);
    EXPECT_EQ(differences(newer, other), QString());
    // The backup has the text of release 1, which proves that the old file was there and was
    // replaced.
    EXPECT_EQ(filesBelow(other).value(kAlphaLua + QStringLiteral(".PreUpdate")), release(1).value(kAlphaLua));

    // The first folder's files are looked at again too: they are up to date.
    const Outcome back = updateIn(gamePath());
    EXPECT_EQ(back.exitCode, 0) << describe(back);
    EXPECT_TRUE(back.lines().contains(QStringLiteral("Lumora is up to date"))) << describe(back);
    EXPECT_EQ(differences(newer, gamePath()), QString());
}

// A preferences file from before the stored list was marked with its game folder: the list is taken as
// made in the folder the file names, so the quick check goes on trusting it there, and only there.
TEST_F(HeadlessRunTest, AnUnmarkedStoredListBelongsToTheGameFolderOfThePreferences) {
    const FileTree tree = release(1);
    publishAndStart(tree);
    // A normal run writes the preferences and the stored list that the block below then edits.
    ASSERT_EQ(run(updateArguments(server.address())).exitCode, 0);
    const QString prefsPath = dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs");
    {
        QFile prefs(prefsPath);
        ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
        QByteArray bytes = prefs.readAll();
        prefs.close();
        // Takes in the line break after the element, so no empty line is left in its place.
        const QRegularExpression mark(QStringLiteral("<FilesWoWPath>[^<]*</FilesWoWPath>\n"));
        QString text = QString::fromLatin1(bytes);
        // If the element were not there, nothing would be removed and the test would pass without
        // having tested an unmarked list.
        ASSERT_TRUE(text.contains(mark)) << bytes.toStdString();
        text.remove(mark);
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Latin-1 maps each byte to one character and back, so the rest of the file is written
        // exactly as it was read.
        prefs.write(text.toLatin1());
    }
    // The same length, other bytes: only the complete check sees it.
    QByteArray damaged = tree.value(kAlphaLua);
    // Byte 20 is the digit of "a1" in the second line, as in the test of the complete check.
    damaged[20] = '#';
    {
        QFile file(gamePath() + QStringLiteral("/Interface/AddOns/Alpha/Alpha.lua"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    // The quick run has to overlook the damage. That is the visible sign that it went by the
    // stored list; a list treated as foreign would have led to a complete check and a repair.
    const Outcome quick = run(updateArguments(server.address()));
    EXPECT_EQ(quick.exitCode, 0) << describe(quick);
    EXPECT_TRUE(quick.lines().contains(QStringLiteral("Lumora is up to date"))) << describe(quick);
    EXPECT_EQ(gameTree().value(kAlphaLua), damaged);
}

// What a run learned about the installed files is kept however it ends: a complete check that found a
// file changed and then could not download it leaves the next quick run to repair it.
TEST_F(HeadlessRunTest, WhatAFailedRunLearnedIsKeptForTheNextRun) {
    const FileTree tree = release(1);
    publishAndStart(tree);
    // A good installation first, so that the stored list says Alpha.lua is in place.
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
    // The complete check comes before the download, so this run finds the damaged file and then
    // fails while fetching it. The exit code and "Error" confirm that it did not get as far as a
    // repair.
    const Outcome failed = run(updateArguments(server.address(), {QStringLiteral("--complete-check")}));
    EXPECT_EQ(failed.exitCode, 1) << describe(failed);
    EXPECT_EQ(failed.lastLine(), QStringLiteral("Error")) << describe(failed);

    publishAndStart(tree);
    // Run without --complete-check. Had the failed run not stored its finding, this one would
    // trust the old sums and leave the file as it is, as the quick run does in the test of the
    // complete check.
    const Outcome quick = run(updateArguments(server.address(), {QStringLiteral("--verbose")}));
    EXPECT_EQ(quick.exitCode, 0) << describe(quick);
    EXPECT_TRUE(quick.lines().contains(QStringLiteral("Saving ") + kAlphaLua)) << describe(quick);
    EXPECT_EQ(gameTree().value(kAlphaLua), tree.value(kAlphaLua));
}

// A file that cannot be parsed must neither stop the run nor be lost: it is kept under another
// name, the message gives both the place of the damage and the new name, and the update continues.
TEST_F(HeadlessRunTest, ADamagedPreferencesFileIsSetAsideAndNamedOnStandardError) {
    const FileTree tree = release(1);
    publishAndStart(tree);
    const QString prefsFolder = dir.path() + QStringLiteral("/config/Lumora");
    ASSERT_TRUE(QDir().mkpath(prefsFolder));
    const QByteArray damaged = "<?xml version=\"1.0\"?>\n<LumoraPrefs>\n<AutoPatch>0</Auto";
    {
        QFile file(prefsFolder + QStringLiteral("/Lumora Prefs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    const Outcome outcome = run(updateArguments(server.address()));
    ASSERT_FALSE(outcome.crashed) << describe(outcome);
    const QStringList aside = QDir(prefsFolder).entryList({QStringLiteral("Lumora Prefs.damaged-*")}, QDir::Files);
    // The name ends in a part that is not known beforehand, so the folder is searched by pattern.
    // Exactly one match also shows that the file was set aside once.
    ASSERT_EQ(aside.size(), 1) << describe(outcome);
    QFile kept(prefsFolder + u'/' + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Byte for byte what was there before, so the user can still recover the settings by hand.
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

// Runs without --wow-folder in two situations, with nothing stored and with a stored folder that
// has since been deleted. Each has a message of its own, and both must point to the switch, since
// nobody is there to answer a dialog.
TEST_F(HeadlessRunTest, WithoutAKnownGameFolderTheRunSaysHowToGiveOne) {
    publishAndStart(release(1));
    struct Case {
        const char* why;
        bool knownBefore; // an earlier run was given a folder, which is gone since
        QString told;
    };
    const QString gone = dir.path() + QStringLiteral("/gone");
    const Case cases[] = {
        {"none known", false,
         QStringLiteral("The World of Warcraft folder is not known; give it with "
                        "--wow-folder DIR.")},
        {"the known one is gone", true,
         QStringLiteral("The World of Warcraft folder %1 is not there; give it with --wow-folder DIR.").arg(gone)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString prefsFolder = dir.path() + QStringLiteral("/config/Lumora");
        // Removes the preferences, so no folder is known at the start of a case unless the case
        // stores one itself.
        QDir(prefsFolder).removeRecursively();
        if (c.knownBefore) {
            QDir().mkpath(gone);
            // A complete installation into the folder is what makes the program remember it.
            // Deleting the folder afterwards leaves a stored path that leads nowhere.
            const Outcome first = run({QStringLiteral("--headless"), QStringLiteral("--wow-folder"), gone,
                                       QStringLiteral("--server"), server.address()});
            ASSERT_EQ(first.exitCode, 0) << describe(first);
            QDir(gone).removeRecursively();
        }
        const Outcome outcome = run({QStringLiteral("--headless"), QStringLiteral("--server"), server.address()});
        ASSERT_FALSE(outcome.crashed) << describe(outcome);
        EXPECT_EQ(outcome.exitCode, 1) << describe(outcome);
        EXPECT_TRUE(outcome.err.contains(c.told)) << describe(outcome);
        // These two texts would belong to asking the user for a folder, which an unattended run
        // must not do, not even as repeated error messages.
        EXPECT_FALSE(outcome.err.contains(QStringLiteral("Please Select"))) << describe(outcome);
        EXPECT_FALSE(outcome.err.contains(QStringLiteral("after 3 tries"))) << describe(outcome);
    }
}

// Each case starts the program in an environment without a display and checks the exit code and
// both output streams: 0 for help and version, 2 for arguments that are refused, and 1 when the
// arguments are fine but a window would be needed.
TEST_F(HeadlessRunTest, HelpVersionAndBadSwitchesNeedNoDisplay) {
    // An empty stdoutStart or a null stderrPart is itself a demand: that stream must then stay
    // empty. Help therefore may not write to standard error, and an error may not write to
    // standard output.
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* stdoutStart;
        const char* stderrPart;
    };
    // The switches come in both spellings, with the value as the next argument and joined by an
    // equals sign. The row without arguments is a plain start of the window, which fails here
    // because environment() removed the display variables.
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "Usage: lumora-patcher [options]\n", nullptr},
        {{QStringLiteral("--version")}, 0, "lumora-patcher " LUMORA_VERSION_STRING "\n", nullptr},
        {{QStringLiteral("--headless"), QStringLiteral("--help")}, 0, "Usage: lumora-patcher", nullptr},
        {{QStringLiteral("--bogus")}, 2, "", "unknown option '--bogus'"},
        {{QStringLiteral("--headless"), QStringLiteral("--server")}, 2, "", "--server needs a value"},
        {{QStringLiteral("--headless"), QStringLiteral("--idle-timeout"), QStringLiteral("soon")},
         2,
         "",
         "--idle-timeout: 'soon' is not a number of seconds"},
        {{QStringLiteral("--headless"), QStringLiteral("--quiet"), QStringLiteral("--json")},
         2,
         "",
         "--verbose, --quiet and --json exclude each other"},
        {{QStringLiteral("--headless"), QStringLiteral("--idle-timeout=-1")},
         2,
         "",
         "--idle-timeout: '-1' is not a number of seconds"},
        {{QStringLiteral("--headless"), QStringLiteral("--wow-folder"), QStringLiteral("/nonexistent/folder")},
         2,
         "",
         "is not a folder"},
        // Read before the window system is touched, which cannot be reached here.
        {{QStringLiteral("-h")}, 0, "Usage: lumora-patcher [options]\n", nullptr},
        {{QStringLiteral("-V")}, 0, "lumora-patcher " LUMORA_VERSION_STRING "\n", nullptr},
        {{QStringLiteral("stray")}, 2, "", "unexpected argument 'stray'"},
        {{QStringLiteral("-bogus")}, 2, "", "unknown option '-bogus'"},
        {{QStringLiteral("-platform")}, 2, "", "-platform needs a value"},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("stray")},
         2,
         "",
         "unexpected argument 'stray'"},
        {{QStringLiteral("--json")}, 2, "", "--json goes with --headless or --check only"},
        {{QStringLiteral("--quiet")}, 2, "", "--quiet goes with --headless or --check only"},
        {{}, 1, "", "there is no display to show the window on"},
        {{QStringLiteral("--verbose"), QStringLiteral("--cancel-autorun")},
         2,
         "",
         "--verbose goes with --headless or --check only"},
    };
    // The joined arguments go into the trace, so a failure shows which row it came from. For the
    // row without arguments the trace is empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = run(c.arguments);
        ASSERT_FALSE(outcome.crashed) << describe(outcome);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
        // Tests the first character, so it needs a string in each row, even if an empty one. The
        // column for standard error uses nullptr for "nothing" and is tested as a pointer.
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
