// `lumora-patcher uninstall` as a process: no display and no session bus, the per-user folders (and so the
// preferences and the trash) in a temporary folder, answering on a pseudo-terminal or through --yes.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

#include "core/LumoraContext.h"
#include "platform/GameFolderLock.h"
#include "platform/Platform.h"
#include "support/Outcome.h"
#include "support/QtPrinters.h"
#include "support/TerminalRun.h"
#include "support/TestPrograms.h"

namespace {

// Runs the `uninstall` subcommand in a child process against a small game folder and checks what
// was moved to the trash, what stayed and what the preferences still record. A test creates addons
// with installAddOn(), which also collects their file names, and then has to call
// writePrefs(installed), because the program learns from the preferences what it may remove. The
// child finds the same tree through HOME and the XDG folders that environment() sets. Tests that
// hold a lock do so from the test process through the shared LumoraContext and reset its data
// folder once the child has ended.
class UninstallCommandTest : public ::testing::Test {
protected:
    // Both addon folders are created, the active and the disabled one, since an uninstall looks at
    // each of them. A fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"config/Lumora", "data", "World of Warcraft/Interface/AddOns",
                                   "World of Warcraft/Interface/DisabledAddOns"})
            ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + QLatin1String(folder)));
    }

    QString gamePath() const { return dir.path() + QStringLiteral("/World of Warcraft"); }
    QString prefsPath() const { return dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs"); }
    // Uninstalled addons are gathered in a single folder in the trash, each under its own name.
    // That is why two addons with the same name can collide.
    QString collectedInTrash() const { return dir.path() + QStringLiteral("/data/Trash/files/Uninstalled Addons"); }

    void write(const QString& relativeName, const QByteArray& contents = "data") const {
        QString path = gamePath() + u'/' + relativeName;
        // Names are passed in the form the preferences use, with backslashes, and turned into real
        // paths here: Interface\AddOns\A\A.toc becomes Interface/AddOns/A/A.toc below the game
        // folder. Without this, Linux would create one file with backslashes in its name.
        path.replace(u'\\', u'/');
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // Accepts a folder as well as a file, so tests can ask for a whole addon by its folder name.
    bool exists(const QString& relativeName) const {
        QString path = gamePath() + u'/' + relativeName;
        path.replace(u'\\', u'/');
        return QFileInfo::exists(path);
    }

    // The preferences file of a program that installed the names (and knows the game folder when asked).
    void writePrefs(const QStringList& names, bool withGameFolder = true) const {
        // Replaces the file as a whole. The names go into the XML unescaped, so callers must not
        // pass characters such as & or <.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n<LumoraPrefs>\n";
        if (withGameFolder)
            xml += "<WoWPath>" + gamePath().toUtf8().toBase64() + "</WoWPath>\n";
        xml += "<Distributions>\n</Distributions>\n<DistributionFiles>\n";
        // With an empty list no <File> element is written at all, so tests can search for that tag
        // to learn whether anything is still recorded as installed.
        for (const QString& name : names)
            xml += "<File>\n<Name>" + name.toUtf8() + "</Name>\n<md5Sum>00</md5Sum>\n</File>\n";
        xml += "</DistributionFiles>\n</LumoraPrefs>";
        QFile file(prefsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }
    // Gives the raw bytes, so comparing two results shows whether the file was changed in any way.
    // A missing file reads as empty.
    QByteArray prefsText() const {
        QFile file(prefsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Creates the file and remembers its name, but does not touch the preferences. An addon made
    // with write() alone is never recorded and so counts as foreign.
    void installAddOn(const QString& name) {
        write(QStringLiteral("Interface\\AddOns\\%1\\%1.toc").arg(name));
        installed.append(QStringLiteral("Interface\\AddOns\\%1\\%1.toc").arg(name));
    }

    // No display, no session bus, and the home, configuration and data folders in the test's own place.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The display variables and the session bus address of the machine running the tests must
        // not reach the child, or it could work here and fail on a server without them.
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
        process.start(programPath(), arguments);
        // The child sees an end of file instead of waiting for input that never comes.
        process.closeWriteChannel();
        Outcome outcome;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        // A crash or a kill after the 60 seconds becomes -1, a status no test expects.
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }

    // Runs the program on a pseudo-terminal, types the answer once it asks, and answers its exit status and
    // everything the terminal showed.
    Outcome runOnTerminal(const QStringList& arguments, const QByteArray& answer) const {
        // Without the :: the call would find this member, which takes two arguments, and not
        // compile.
        const TerminalOutcome run = ::runOnTerminal(programPath(), arguments, environment(), answer);
        Outcome outcome;
        outcome.exitCode = run.exitCode;
        outcome.out = run.shown;
        return outcome;
    }

    QTemporaryDir dir;
    // Names of the files the program is supposed to have installed, in the backslash form. It
    // grows with each installAddOn(), so a test that loops has to clear it between rounds.
    QStringList installed;
};

TEST_F(UninstallCommandTest, WithYesItUninstallsWithoutAskingAndLeavesForeignAddons) {
    installAddOn(QStringLiteral("A"));
    // F lies in the same folder as A but is missing from the preferences, and that record alone
    // sets the two apart.
    write(QStringLiteral("Interface\\AddOns\\F\\F.toc"));
    writePrefs(installed);

    const Outcome outcome = run({QStringLiteral("uninstall"), QStringLiteral("--yes")});

    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("Deleting AddOn A"))) << describe(outcome);
    EXPECT_TRUE(outcome.out.contains(
        QStringLiteral("Uninstalled Addons have been moved to the trash under 'Uninstalled Addons'")))
        << describe(outcome);
    // The addon keeps its own folder inside the collecting folder, so the user can drag it back as
    // a whole.
    EXPECT_TRUE(QFileInfo::exists(collectedInTrash() + QStringLiteral("/A/A.toc")));
    EXPECT_FALSE(exists(QStringLiteral("Interface\\AddOns\\A")));
    EXPECT_TRUE(exists(QStringLiteral("Interface\\AddOns\\F\\F.toc")));
    EXPECT_FALSE(prefsText().contains("<File>"));
}

TEST_F(UninstallCommandTest, WhileAnotherInstanceHoldsTheGameFolderItSaysSoAndTouchesNothing) {
    installAddOn(QStringLiteral("A"));
    writePrefs(installed);
    // Kept for a byte-for-byte comparison at the end: a refused uninstall must not even rewrite
    // the preferences.
    const QByteArray prefs = prefsText();
    // This process holds the lock where the command looks for it, as an updating instance would.
    LumoraContext::current().platform.setDataFolder(dir.path() + QStringLiteral("/data/Lumora"));
    GameFolderLock other(LumoraContext::current().platform);
    ASSERT_EQ(other.tryLock(FileItem::fromPath(gamePath()), QStringLiteral("updating")),
              GameFolderLock::Result::Locked);

    const Outcome outcome = run({QStringLiteral("uninstall"), QStringLiteral("--yes")});
    // The lock has to be held until the child has ended, and run() returns after that. The data
    // folder is then reset for the tests that follow in this process.
    other.unlock();
    LumoraContext::current().platform.setDataFolder({});

    EXPECT_EQ(outcome.exitCode, 1) << describe(outcome);
    // The process named in the message is this test, since it holds the lock, and "updating" is
    // the word handed to tryLock(). The check stops before the time, which differs from run to
    // run.
    EXPECT_TRUE(outcome.err.contains(
        QStringLiteral("The game folder \"%1\" is in use by another Lumora Patcher (process %2, updating since ")
            .arg(gamePath())
            .arg(QCoreApplication::applicationPid())))
        << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Nothing was uninstalled."))) << describe(outcome);
    EXPECT_TRUE(exists(QStringLiteral("Interface\\AddOns\\A\\A.toc")));
    EXPECT_FALSE(QFileInfo::exists(collectedInTrash()));
    EXPECT_EQ(prefsText(), prefs);
}

TEST_F(UninstallCommandTest, WithoutATerminalAndWithoutYesItRefusesAndTouchesNothing) {
    installAddOn(QStringLiteral("A"));
    writePrefs(installed);
    const QByteArray prefsBefore = prefsText();

    const Outcome outcome = run({QStringLiteral("uninstall")});

    // A missing confirmation off a terminal is a usage error with status 2, unlike a no typed at
    // the question, which ends with 1.
    EXPECT_EQ(outcome.exitCode, 2) << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("standard input is not a terminal"))) << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("--yes"))) << describe(outcome);
    EXPECT_TRUE(exists(QStringLiteral("Interface\\AddOns\\A\\A.toc")));
    EXPECT_EQ(prefsText(), prefsBefore);
}

TEST_F(UninstallCommandTest, OnATerminalItAsksAndOnlyAYesUninstalls) {
    struct Case {
        const char* answer;
        int exitCode;
        bool uninstalled;
    };
    // Upper case counts as a yes too, and an empty answer as a no.
    const Case cases[] = {{"y", 0, true}, {"n", 1, false}, {"", 1, false}, {"YES", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Every round starts from the same state. Without the clearing, A would be listed twice in
        // the preferences from the second round on, and the copy a "y" left in the trash would
        // make the "n" round look like an uninstall.
        installed.clear();
        QDir(dir.path() + QStringLiteral("/data/Trash")).removeRecursively();
        installAddOn(QStringLiteral("A"));
        writePrefs(installed);

        const Outcome outcome = runOnTerminal({QStringLiteral("uninstall")}, QByteArray(c.answer));

        EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
        EXPECT_TRUE(outcome.out.contains(QStringLiteral("Uninstall Lumora from %1?").arg(gamePath())))
            << describe(outcome);
        // The addon folder, the trash and the preferences have to agree: after a yes A is gone,
        // collected and no longer recorded, after a no it is none of these.
        EXPECT_EQ(exists(QStringLiteral("Interface\\AddOns\\A\\A.toc")), !c.uninstalled) << describe(outcome);
        EXPECT_EQ(QFileInfo::exists(collectedInTrash() + QStringLiteral("/A/A.toc")), c.uninstalled);
        EXPECT_EQ(prefsText().contains("<File>"), !c.uninstalled);
        if (!c.uninstalled) {
            EXPECT_TRUE(outcome.out.contains(QStringLiteral("Nothing was uninstalled."))) << describe(outcome);
        }
    }
}

TEST_F(UninstallCommandTest, WhatCannotBeMovedEndsWithOneNamingTheItemAndTheReason) {
    // C is in both addon folders: the second copy finds its name taken in the collecting folder.
    installAddOn(QStringLiteral("A"));
    installAddOn(QStringLiteral("C"));
    // This copy is written but not recorded; the preferences list just the one in AddOns. It is
    // still taken for part of C, because the addon is found by its name in both folders.
    write(QStringLiteral("Interface\\DisabledAddOns\\C\\C.toc"));
    // Given on the command line, not stored: the preferences know no game folder.
    writePrefs(installed, false);

    const Outcome outcome =
        run({QStringLiteral("uninstall"), QStringLiteral("--yes"), QStringLiteral("--wow-folder"), gamePath()});

    // One item that cannot be moved does not stop the rest: A and the first C go to the trash, the
    // second C stays, and the status 1 reports the remainder.
    EXPECT_EQ(outcome.exitCode, 1) << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Interface\\DisabledAddOns\\C: an item named C is already there")))
        << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Not everything was uninstalled: 1 item stayed installed")))
        << describe(outcome);
    EXPECT_TRUE(exists(QStringLiteral("Interface\\DisabledAddOns\\C\\C.toc")));
    EXPECT_FALSE(exists(QStringLiteral("Interface\\AddOns\\A")));
    // Only C stays recorded, and the folder given for the run was not stored.
    EXPECT_TRUE(prefsText().contains("<Name>Interface\\AddOns\\C\\C.toc</Name>"));
    EXPECT_FALSE(prefsText().contains("A.toc"));
    EXPECT_FALSE(prefsText().contains("WoWPath"));
}

// A journal a stopped update left is settled before anything moves: put back (stopped while staging) or
// finished (stopped once every file was written), and told; one that cannot be settled stops the uninstall
// and names the journal; one of another game folder whose lock another instance holds is its installation
// in progress, and stays as it is.
TEST_F(UninstallCommandTest, AStoppedInstallationIsSettledFirstOrStopsTheUninstall) {
    // Staging and Committing use the same journal and differ in its last line. NotAJournal is text
    // that cannot be parsed, and OtherFolderInProgress is a staging journal for a second game
    // folder that is locked.
    enum class Journal { Staging, Committing, NotAJournal, OtherFolderInProgress };
    struct Case {
        Journal journal;
        int exitCode;
        const char* said;
        bool uninstalled;
    };
    const Case cases[] = {
        {Journal::Staging, 0, "the files it had written were removed and the old ones are back in place", true},
        {Journal::Committing, 0, "after its 1 files were written; it was finished", true},
        {Journal::NotAJournal, 1, "The last update could not be finished or undone. Nothing was uninstalled.", false},
        {Journal::OtherFolderInProgress, 0, "Uninstalled: 1 item moved", true},
    };
    const QString journalPath = dir.path() + QStringLiteral("/data/Lumora/Install Journal.txt");
    const QString otherGame = dir.path() + QStringLiteral("/Other WoW");
    // Percent-encodes a journal field and leaves slashes, spaces and brackets readable. Tabs and
    // line breaks separate fields and lines, so a path containing one would otherwise split the
    // entry. A backslash becomes %5C, as in the names written out below.
    auto field = [](const QString& text) {
        return QUrl::toPercentEncoding(text, "/ ()[]");
    };
    // One new file of the addon A, written beside its target under its temporary name.
    auto journalFor = [&](const QString& game, const char* step) {
        const QString target = game + QStringLiteral("/Interface/AddOns/A/New.lua");
        return "Lumora install journal 1\ngame\t" + field(game) + "\nfile\t" + field(target) + '\t' +
               field(target + QStringLiteral(".new-3w5e11264sgsg")) +
               "\t\t0\t0\tInterface%5CAddOns%5CA%5CNew.lua\tInterface%5CAddOns%5CA%5CNew.lua\tnewmd5\nend\nstep\t" +
               step + '\n';
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // Clears the journal, the locks and the trash of the previous round. The preferences lie
        // in the config folder and are rewritten further down.
        QDir(dir.path() + QStringLiteral("/data")).removeRecursively();
        // The unreadable journal leaves A and its temporary file in place, which the next round
        // would otherwise find.
        QDir(gamePath() + QStringLiteral("/Interface/AddOns/A")).removeRecursively();
        // Has to come after the removal above, because the journal is written into this folder and
        // QFile does not create it.
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/data/Lumora")));
        installed.clear();
        installAddOn(QStringLiteral("A"));
        writePrefs(installed);
        const QString game = c.journal == Journal::OtherFolderInProgress ? otherGame : gamePath();
        // The ending must equal the one in journalFor(), since the program finds the temporary
        // file through the name in the journal.
        const QString staged = game + QStringLiteral("/Interface/AddOns/A/New.lua.new-3w5e11264sgsg");
        // The second game folder is not created anywhere else, so its addon folder has to be made
        // before the file can be opened.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(staged).path()));
        {
            // Both files are closed at the end of this block, so their contents are on disk before
            // the child starts.
            QFile file(staged);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("new");
            QFile journal(journalPath);
            ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
            journal.write(c.journal == Journal::NotAJournal
                              ? QByteArray("half a line")
                              : journalFor(game, c.journal == Journal::Committing ? "committing" : "staging"));
        }
        GameFolderLock other(LumoraContext::current().platform);
        // The lock is on the other game folder and not on the one being uninstalled, so the
        // uninstall may go ahead. It just has to leave that folder's journal alone.
        if (c.journal == Journal::OtherFolderInProgress) {
            LumoraContext::current().platform.setDataFolder(dir.path() + QStringLiteral("/data/Lumora"));
            ASSERT_EQ(other.tryLock(FileItem::fromPath(otherGame), QStringLiteral("updating")),
                      GameFolderLock::Result::Locked);
        }

        const Outcome outcome = run({QStringLiteral("uninstall"), QStringLiteral("--yes")});
        other.unlock();
        // Done in every round, also where nothing was locked, so the next round starts with the
        // default data folder.
        LumoraContext::current().platform.setDataFolder({});

        EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
        // A settled update is told on standard output and a refusal on standard error, so the two
        // are searched together.
        EXPECT_TRUE((outcome.out + outcome.err).contains(QString::fromLatin1(c.said))) << describe(outcome);
        EXPECT_EQ(!exists(QStringLiteral("Interface\\AddOns\\A")), c.uninstalled) << describe(outcome);
        switch (c.journal) {
        case Journal::Staging:
            EXPECT_TRUE(outcome.out.contains(QStringLiteral("The last update was interrupted."))) << describe(outcome);
            EXPECT_FALSE(QFileInfo::exists(journalPath));
            // A.toc alone shows that the temporary file was removed before the addon was moved.
            // Otherwise it would have travelled to the trash with the folder.
            EXPECT_EQ(QDir(collectedInTrash() + QStringLiteral("/A")).entryList(QDir::Files),
                      QStringList{QStringLiteral("A.toc")});
            break;
        case Journal::Committing:
            // Finished, recorded, and then uninstalled with the rest of its addon.
            EXPECT_FALSE(QFileInfo::exists(journalPath));
            // New.lua appears under its final name, so the temporary file was renamed into place
            // before the uninstall moved the addon. entryList() sorts by name, which fixes the
            // order expected here.
            EXPECT_EQ(QDir(collectedInTrash() + QStringLiteral("/A")).entryList(QDir::Files),
                      (QStringList{QStringLiteral("A.toc"), QStringLiteral("New.lua")}));
            EXPECT_FALSE(prefsText().contains("<File>")) << prefsText().toStdString();
            break;
        case Journal::NotAJournal:
            EXPECT_TRUE(outcome.err.contains(journalPath)) << describe(outcome);
            EXPECT_TRUE(QFileInfo::exists(journalPath));
            // Without a readable journal the program cannot know that this file belongs to an
            // update, so it must not delete it.
            EXPECT_TRUE(QFileInfo::exists(staged));
            EXPECT_FALSE(QFileInfo::exists(collectedInTrash()));
            break;
        case Journal::OtherFolderInProgress:
            EXPECT_FALSE(outcome.out.contains(QStringLiteral("interrupted"))) << describe(outcome);
            EXPECT_TRUE(QFileInfo::exists(journalPath));
            // The temporary file still belongs to the instance that holds the lock, and removing
            // it would break that installation.
            EXPECT_TRUE(QFileInfo::exists(staged));
            break;
        }
    }
}

TEST_F(UninstallCommandTest, BadUsageHelpAndNothingToUninstallFrom) {
    // Arguments are what follows `uninstall`. The expected text is searched in both streams, as
    // help goes to standard output and errors do not.
    struct Case {
        QStringList arguments;
        bool withPrefs;
        int exitCode;
        const char* said;
    };
    const Case cases[] = {
        {{QStringLiteral("--bogus")},
         true,
         2,
         "lumora-patcher: unknown option '--bogus'\nTry 'lumora-patcher uninstall --help'."},
        {{QStringLiteral("stray")}, true, 2, "unexpected argument 'stray'"},
        {{QStringLiteral("-h")}, true, 0, "--yes"},
        {{QStringLiteral("--wow-folder")}, true, 2, "--wow-folder needs a value"},
        {{QStringLiteral("--wow-folder"), dir.path() + QStringLiteral("/missing")}, true, 2, "is not a folder"},
        {{QStringLiteral("--help")}, true, 0, "--yes"},
        {{QStringLiteral("--yes")}, false, 1, "there are no preferences at"},
        {{QStringLiteral("--yes")}, true, 0, "Uninstalled: 0 items moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // The row without preferences needs the file gone, and the rows before it have left one.
        QFile::remove(prefsPath());
        // An empty list with a known game folder means there is nothing to remove, which is a
        // success with 0 items moved rather than an error.
        if (c.withPrefs)
            writePrefs({});
        const Outcome outcome = run(QStringList{QStringLiteral("uninstall")} + c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
        EXPECT_TRUE((outcome.out + outcome.err).contains(QString::fromLatin1(c.said))) << describe(outcome);
    }
    // Called without a subcommand, the general help has to mention `uninstall` and its --yes
    // option.
    const Outcome help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("uninstall [--yes]"))) << describe(help);
}

} // namespace
