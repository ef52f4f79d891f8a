// `lumora-patcher snapshots` as a process: no display and no session bus, the per-user folders (and so the
// preferences, the snapshots and the trash) in a temporary folder. The snapshots are taken in the test
// with the same class the update uses.
#include <gtest/gtest.h>

#include <vector>

#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/LumoraContext.h"
#include "install/SavedVariablesSnapshots.h"
#include "platform/GameFolderLock.h"
#include "platform/Platform.h"
#include "support/Outcome.h"
#include "support/QtPrinters.h"
#include "support/TerminalRun.h"
#include "support/TestPrograms.h"

namespace {

// Starts the program's `snapshots` subcommand in a child process and checks its exit status, its
// printed text and the files it leaves behind. A test first writes files below WTF and takes a
// snapshot inside the test process, then often changes those files, so that restored and current
// contents can be told apart. run() and runOnTerminal() start the child with HOME and the XDG
// folders pointing into the fixture's temporary folder, which is how both processes come to use
// the same snapshots, preferences and trash. The lock test also changes the shared LumoraContext
// and has to reset it afterwards.
QDateTime at(const char* utc) {
    QDateTime time = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate);
    // The text carries no zone, so fromString() reads it as local time. setTimeSpec() keeps the
    // clock reading and changes what it means: "2026-12-20T08:00:00" becomes 08:00 UTC on any
    // machine. A conversion with toUTC() would shift the hour, and with it the snapshot id the
    // tests expect.
    time.setTimeSpec(Qt::UTC);
    return time;
}

// GoogleTest builds a new fixture for each test, so the temporary folder and the snapshot store
// start out empty every time and no test depends on another's files.
class SnapshotsCommandTest : public ::testing::Test {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so no test goes on without
    // its folders.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // QFile does not create missing folders, so the preferences folder has to exist before
        // writePrefsWithGameFolder(). The WTF folder and the trash are left out on purpose:
        // write() creates the first, and some tests check that the second never appears.
        for (const char* folder : {"config/Lumora", "data/Lumora", "World of Warcraft/Interface/AddOns"})
            ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + QLatin1String(folder)));
    }

    // The name contains spaces. It reaches the program as one argument because QProcess takes a
    // list and no shell splits it.
    QString gamePath() const { return dir.path() + QStringLiteral("/World of Warcraft"); }
    QString wtfPath() const { return gamePath() + QStringLiteral("/WTF"); }
    // The desktop trash lies in Trash/files below XDG_DATA_HOME, which environment() sets to the
    // data folder.
    QString trashPath() const { return dir.path() + QStringLiteral("/data/Trash/files"); }
    FileItem game() const { return FileItem::fromPath(gamePath()); }

    // Replaces a file that is already there, which is how tests turn "old" contents into "new"
    // after a snapshot. The assertion leaves this helper alone, not the calling test.
    void write(const QString& nameBelowWtf, const QByteArray& contents) const {
        const QString path = wtfPath() + u'/' + nameBelowWtf;
        // WTF and the account folders do not exist before the first write, and open() would fail
        // without them.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // A file that is missing and one that is empty both give an empty result. The tests compare
    // with non-empty text, so either one fails the comparison.
    QByteArray read(const QString& nameBelowWtf) const {
        QFile file(wtfPath() + u'/' + nameBelowWtf);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Stores the game folder as the Base64 form of its UTF-8 path. Tests that skip this call run
    // the command with no stored folder and pass --wow-folder where one is needed.
    void writePrefsWithGameFolder() const {
        QFile file(dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n<LumoraPrefs>\n<WoWPath>" +
                   gamePath().toUtf8().toBase64() + "</WoWPath>\n</LumoraPrefs>");
    }

    QProcessEnvironment environment() const {
        // Starting from the real environment keeps what the child needs to load and run, such as
        // its library paths. The entries below then override any inherited folders.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too, because a value set for the test run, such as offscreen, would
        // hide a command that needs a display.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        return env;
    }

    // Standard input is a pipe: not a terminal.
    Outcome run(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(programPath(), QStringList{QStringLiteral("snapshots")} + arguments);
        // Closing the pipe gives the child an end of file at once, so a command that reads an
        // answer by mistake ends instead of waiting out the 60 seconds.
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) {
            process.kill();
            // The second wait collects the killed process, so that the exit status read below is
            // its final one.
            process.waitForFinished();
        }
        Outcome outcome;
        // A crashed or killed child counts as -1, which matches none of the statuses 0, 1 and 2
        // the tests expect.
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }

    // Runs the command on a pseudo-terminal, types the answer once it asks, and answers its exit status and
    // everything the terminal showed.
    Outcome runOnTerminal(const QStringList& arguments, const QByteArray& answer) const {
        // The leading :: is needed: inside the class the plain name finds this two-argument member
        // and hides the free function.
        const TerminalOutcome run =
            ::runOnTerminal(programPath(), QStringList{QStringLiteral("snapshots")} + arguments, environment(), answer);
        Outcome outcome;
        outcome.exitCode = run.exitCode;
        // A terminal mixes standard output and standard error, so everything lands in out and err
        // is not filled. Tests on the terminal look for error messages in out as well.
        outcome.out = run.shown;
        return outcome;
    }

    // A second game folder (another flavour of the game) with a WTF folder of its own.
    QString classicPath() const { return dir.path() + QStringLiteral("/World of Warcraft Classic"); }
    // This folder stands beside the first one and is created on demand, so it exists just in the
    // tests that call this.
    void writeClassic(const QByteArray& contents) const {
        ASSERT_TRUE(QDir().mkpath(classicPath() + QStringLiteral("/WTF")));
        QFile file(classicPath() + QStringLiteral("/WTF/Config.wtf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    QByteArray readClassic() const {
        QFile file(classicPath() + QStringLiteral("/WTF/Config.wtf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Must stay declared before the snapshots member, whose initializer calls dir.path(): members
    // are initialized in the order of their declaration. Its destructor removes the whole tree
    // after the test.
    QTemporaryDir dir;
    // The same folder the child derives from XDG_DATA_HOME, so snapshots taken here are the ones
    // the command lists and restores.
    SavedVariablesSnapshots snapshots{dir.path() + QStringLiteral("/data/Lumora/snapshots")};
};

// Writes no preferences, so no game folder is stored, and the list still has to show all three
// snapshots. The first run covers the empty store, which is a success with a message rather than
// an error.
TEST_F(SnapshotsCommandTest, ListPrintsOneLinePerSnapshotNewestFirstWithItsDateAndSize) {
    Outcome outcome = run({QStringLiteral("list")});
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(outcome.out.startsWith(QStringLiteral("No snapshots in "))) << describe(outcome);

    write(QStringLiteral("Config.wtf"), "SET a 1\n");
    // Taken in the order 20th, 21st, 19th, so neither the order of taking nor its reverse passes
    // for newest first.
    for (const char* time : {"2026-12-20T08:00:00", "2026-12-21T07:15:30", "2026-12-19T00:00:01"})
        ASSERT_TRUE(snapshots.take(game(), at(time)));
    outcome = run({QStringLiteral("list")});
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    const QStringList lines = outcome.out.split(u'\n', Qt::SkipEmptyParts);
    // Fatal, because the loop below indexes ids and dates by line number and a fourth line would
    // run past their end.
    ASSERT_EQ(lines.size(), 3) << describe(outcome);
    // Group 1 is the id, 2 the date and 5 the folder. Groups 3 and 4 are the optional decimal and
    // the unit, which the test leaves unchecked because the exact size is not its concern.
    const QRegularExpression line(
        QStringLiteral("^(\\S+)  (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) UTC  \\d+(\\.\\d)? (bytes|kB)  (.*)$"));
    // An id is the UTC time of the snapshot without its separators: 2026-12-21T07:15:30 gives
    // 20261221-071530.
    const QStringList ids = {QStringLiteral("20261221-071530"), QStringLiteral("20261220-080000"),
                             QStringLiteral("20261219-000001")};
    const QStringList dates = {QStringLiteral("2026-12-21 07:15:30"), QStringLiteral("2026-12-20 08:00:00"),
                               QStringLiteral("2026-12-19 00:00:01")};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = line.match(lines.at(i));
        ASSERT_TRUE(match.hasMatch()) << lines.at(i).toStdString();
        EXPECT_EQ(match.captured(1), ids.at(i));
        EXPECT_EQ(match.captured(2), dates.at(i));
        EXPECT_EQ(match.captured(5), gamePath());
    }
}

// Two restores from one snapshot, in this order: the addon restore must leave Beta.lua and
// Config.wtf new, so that the whole restore after it still has something to put back.
TEST_F(SnapshotsCommandTest, RestorePutsTheWholeFolderOrOneAddonBackAndTheCurrentFilesInTheTrash) {
    write(QStringLiteral("Config.wtf"), "old config");
    write(QStringLiteral("Account/A/SavedVariables/Alpha.lua"), "old alpha");
    write(QStringLiteral("Account/A/SavedVariables/Beta.lua"), "old beta");
    const std::optional<SavedVariablesSnapshots::Snapshot> taken = snapshots.take(game());
    ASSERT_TRUE(taken);
    // From here on "old" marks what is in the snapshot and "new" what lies in the game folder.
    write(QStringLiteral("Config.wtf"), "new config");
    write(QStringLiteral("Account/A/SavedVariables/Alpha.lua"), "new alpha");
    write(QStringLiteral("Account/A/SavedVariables/Beta.lua"), "new beta");

    // One addon, into the game folder the preferences know.
    writePrefsWithGameFolder();
    Outcome outcome = run({QStringLiteral("restore"), taken->id, QStringLiteral("--addon"), QStringLiteral("Alpha"),
                           QStringLiteral("--yes")});
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_EQ(read(QStringLiteral("Account/A/SavedVariables/Alpha.lua")), "old alpha");
    EXPECT_EQ(read(QStringLiteral("Account/A/SavedVariables/Beta.lua")), "new beta");
    EXPECT_EQ(read(QStringLiteral("Config.wtf")), "new config");
    // For one addon the replaced file itself goes to the trash, directly below files, and the
    // exact list shows that nothing else was moved.
    EXPECT_EQ(QDir(trashPath()).entryList(QDir::Files), QStringList{QStringLiteral("Alpha.lua")});

    // The whole folder, into a folder given on the command line.
    outcome = run(
        {QStringLiteral("restore"), taken->id, QStringLiteral("--wow-folder"), gamePath(), QStringLiteral("--yes")});
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("3 files put back"))) << describe(outcome);
    EXPECT_EQ(read(QStringLiteral("Config.wtf")), "old config");
    EXPECT_EQ(read(QStringLiteral("Account/A/SavedVariables/Beta.lua")), "old beta");
    // For the whole restore the WTF folder moves to the trash as one item, so the replaced file is
    // found there under its full path below WTF.
    QFile trashed(trashPath() + QStringLiteral("/WTF/Account/A/SavedVariables/Beta.lua"));
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(trashed.readAll(), "new beta");
}

// Two game folders: the list shows the current one's snapshots (the stored folder, or --wow-folder) unless
// --all, each with its folder; a snapshot taken before snapshots recorded their folder counts as one of the
// stored folder.
TEST_F(SnapshotsCommandTest, ListShowsTheSnapshotsOfTheCurrentGameFolderWithTheirFolderUnlessAll) {
    write(QStringLiteral("Config.wtf"), "retail");
    writeClassic("classic");
    const std::optional<SavedVariablesSnapshots::Snapshot> retail = snapshots.take(game(), at("2026-12-20T08:00:00"));
    const std::optional<SavedVariablesSnapshots::Snapshot> classic =
        snapshots.take(FileItem::fromPath(classicPath()), at("2026-12-21T08:00:00"));
    // Taken last but dated earliest, so it has to end up at the bottom of each list it appears in.
    const std::optional<SavedVariablesSnapshots::Snapshot> old = snapshots.take(game(), at("2026-12-19T08:00:00"));
    ASSERT_TRUE(retail && classic && old);
    // The game folder of a snapshot is recorded in a file beside it, named after its id with
    // .folder added. Removing that file gives a snapshot without a recorded folder.
    ASSERT_TRUE(QFile::remove(snapshots.folder() + u'/' + old->id + QStringLiteral(".folder")));
    writePrefsWithGameFolder();
    // Takes the text before the first space of each line, which is the id. Comparing the resulting
    // lists checks the selection and the order together.
    const auto ids = [](const Outcome& outcome) {
        QStringList list;
        for (const QString& line : outcome.out.split(u'\n', Qt::SkipEmptyParts))
            list.append(line.section(u' ', 0, 0));
        return list;
    };

    Outcome outcome = run({QStringLiteral("list")});
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_EQ(ids(outcome), (QStringList{retail->id, old->id})) << describe(outcome);
    // The line break pins the end of the path. Without it the check would also match the classic
    // folder, whose name starts with the retail one, and the line with the "not recorded" note.
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("  ") + gamePath() + u'\n')) << describe(outcome);
    EXPECT_TRUE(outcome.out.contains(gamePath() + QStringLiteral(" (not recorded; taken as the stored game folder)")))
        << describe(outcome);

    outcome = run({QStringLiteral("list"), QStringLiteral("--wow-folder"), classicPath()});
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    // The option wins over the stored retail folder. The unrecorded snapshot is missing here
    // because it counts as one of the stored folder, not of whichever folder is asked for.
    EXPECT_EQ(ids(outcome), QStringList{classic->id}) << describe(outcome);
    EXPECT_TRUE(outcome.out.contains(classicPath())) << describe(outcome);

    outcome = run({QStringLiteral("list"), QStringLiteral("--all")});
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_EQ(ids(outcome), (QStringList{classic->id, retail->id, old->id})) << describe(outcome);

    const QString empty = dir.path() + QStringLiteral("/World of Warcraft PTR");
    // The folder has to exist: --wow-folder with a missing one is bad usage and exits with 2.
    ASSERT_TRUE(QDir().mkpath(empty));
    outcome = run({QStringLiteral("list"), QStringLiteral("--wow-folder"), empty});
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(outcome.out.startsWith(QStringLiteral("No snapshots of %1 in ").arg(empty))) << describe(outcome);
    // The count takes in the unrecorded snapshot: two of retail and one of classic make 3.
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("3 snapshots of other game folders"))) << describe(outcome);
}

// Restoring retail's snapshot while classic is the current folder must not replace classic's saved
// variables: it is refused before any question, whole or for one addon.
TEST_F(SnapshotsCommandTest, ARestoreIntoAnotherGameFolderThanTheSnapshotsIsRefusedAndTouchesNothing) {
    write(QStringLiteral("Config.wtf"), "retail");
    const std::optional<SavedVariablesSnapshots::Snapshot> taken = snapshots.take(game());
    ASSERT_TRUE(taken);
    writeClassic("classic");
    // The snapshot holds no Alpha.lua, yet the second round expects the same message, so the
    // folder is compared before the addon is looked for.
    for (const QStringList& extra : {QStringList{}, QStringList{QStringLiteral("--addon"), QStringLiteral("Alpha")}}) {
        SCOPED_TRACE(extra.join(u' ').toStdString());
        const Outcome outcome = run(QStringList{QStringLiteral("restore"), taken->id, QStringLiteral("--wow-folder"),
                                                classicPath(), QStringLiteral("--yes")} +
                                    extra);
        // The status is 1 and not 2: the command line is well formed, but the request cannot be
        // carried out. --yes does not override the refusal.
        EXPECT_EQ(outcome.exitCode, 1) << describe(outcome);
        EXPECT_TRUE(
            outcome.err.contains(QStringLiteral("was taken of the game folder %1, not of %2; nothing was restored")
                                     .arg(gamePath(), classicPath())))
            << describe(outcome);
        EXPECT_EQ(readClassic(), "classic");
        EXPECT_FALSE(QFileInfo::exists(trashPath()));
    }
}

// On a terminal the restore asks as the uninstall does; only a yes restores.
TEST_F(SnapshotsCommandTest, OnATerminalARestoreAsksAndOnlyAYesRestores) {
    write(QStringLiteral("Config.wtf"), "old config");
    const std::optional<SavedVariablesSnapshots::Snapshot> taken = snapshots.take(game());
    ASSERT_TRUE(taken);
    writePrefsWithGameFolder();
    // An empty answer counts as no, so the restore needs an explicit yes.
    const struct {
        const char* answer;
        int exitCode;
        QByteArray config;
    } cases[] = {{"n", 1, "new config"}, {"", 1, "new config"}, {"y", 0, "old config"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Written anew in every round, so a restore in one case cannot decide the result of the
        // next.
        write(QStringLiteral("Config.wtf"), "new config");
        const Outcome outcome = runOnTerminal({QStringLiteral("restore"), taken->id}, QByteArray(c.answer));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
        EXPECT_TRUE(outcome.out.contains(
            QStringLiteral("Restore the WTF folder of %1 from snapshot %2 (taken ").arg(gamePath(), taken->id)))
            << describe(outcome);
        EXPECT_EQ(read(QStringLiteral("Config.wtf")), c.config);
        // Comparing two truth values checks both directions: the message has to appear after a
        // refusal and has to be absent after a restore.
        EXPECT_EQ(outcome.out.contains(QStringLiteral("Nothing was restored.")), c.exitCode != 0) << describe(outcome);
    }
}

TEST_F(SnapshotsCommandTest, WhileAnotherInstanceHoldsTheGameFolderARestoreTouchesNothing) {
    write(QStringLiteral("Config.wtf"), "old config");
    const std::optional<SavedVariablesSnapshots::Snapshot> taken = snapshots.take(game());
    ASSERT_TRUE(taken);
    write(QStringLiteral("Config.wtf"), "new config");
    // This process holds the lock where the command looks for it, as an updating instance would.
    LumoraContext::current().platform.setDataFolder(dir.path() + QStringLiteral("/data/Lumora"));
    GameFolderLock other(LumoraContext::current().platform);
    ASSERT_EQ(other.tryLock(game(), QStringLiteral("updating")), GameFolderLock::Result::Locked);
    const Outcome outcome = run(
        {QStringLiteral("restore"), taken->id, QStringLiteral("--wow-folder"), gamePath(), QStringLiteral("--yes")});
    // Released and reset before the checks, because LumoraContext outlives this test and a later
    // one in the same process would otherwise inherit this temporary data folder.
    other.unlock();
    LumoraContext::current().platform.setDataFolder({});

    EXPECT_EQ(outcome.exitCode, 1) << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Nothing was restored."))) << describe(outcome);
    EXPECT_EQ(read(QStringLiteral("Config.wtf")), "new config");
    EXPECT_FALSE(QFileInfo::exists(trashPath()));
}

TEST_F(SnapshotsCommandTest, BadUsageAndAMissingSnapshotAreRefusedWithTheirExitStatus) {
    // Status 2 stands for a command line that is wrong or incomplete, 1 for a valid one that
    // fails, here because no snapshot has that id, and 0 for help. The id is well formed in most
    // rows, so that the other argument decides the result.
    const struct {
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {{}, 2},
        {{QStringLiteral("forget")}, 2},
        {{QStringLiteral("restore")}, 2},
        {{QStringLiteral("list"), QStringLiteral("extra")}, 2},
        {{QStringLiteral("restore"), QStringLiteral("20261221-000000"), QStringLiteral("--addon")}, 2},
        {{QStringLiteral("restore"), QStringLiteral("20261221-000000"), QStringLiteral("--addon"),
          QStringLiteral("..")},
         2},
        {{QStringLiteral("restore"), QStringLiteral("a"), QStringLiteral("b")}, 2},
        {{QStringLiteral("restore"), QStringLiteral("20261221-000000"), QStringLiteral("--yes")}, 1},
        // Off a terminal there is no one to ask.
        {{QStringLiteral("restore"), QStringLiteral("20261221-000000")}, 2},
        {{QStringLiteral("list"), QStringLiteral("--yes")}, 2},
        {{QStringLiteral("restore"), QStringLiteral("20261221-000000"), QStringLiteral("--all")}, 2},
        {{QStringLiteral("list"), QStringLiteral("--wow-folder"), QStringLiteral("/no/such/folder")}, 2},
        {{QStringLiteral("--help")}, 0},
        {{QStringLiteral("restore"), QStringLiteral("--help")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
        // Errors go to standard error and help to standard output, so err has to be empty exactly
        // when the status is 0.
        EXPECT_EQ(outcome.err.isEmpty(), c.exitCode == 0) << describe(outcome);
    }
}

TEST_F(SnapshotsCommandTest, AStoppedInstallationThatCannotBeSettledStopsARestoreAndNamesItsJournal) {
    write(QStringLiteral("Config.wtf"), "old config");
    const std::optional<SavedVariablesSnapshots::Snapshot> taken = snapshots.take(game());
    ASSERT_TRUE(taken);
    write(QStringLiteral("Config.wtf"), "new config");
    const QString journal = dir.path() + QStringLiteral("/data/Lumora/Install Journal.txt");
    {
        // The block closes the file, and so flushes its buffer, before the child starts and reads
        // it.
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Text that does not parse as a journal leaves nothing to finish or to undo. The restore
        // then has to stop before it moves a file, even with --yes.
        file.write("half a line");
    }
    const Outcome outcome = run(
        {QStringLiteral("restore"), taken->id, QStringLiteral("--wow-folder"), gamePath(), QStringLiteral("--yes")});

    EXPECT_EQ(outcome.exitCode, 1) << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Nothing was restored."))) << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(journal)) << describe(outcome);
    EXPECT_EQ(read(QStringLiteral("Config.wtf")), "new config");
    EXPECT_FALSE(QFileInfo::exists(trashPath()));
}

} // namespace
