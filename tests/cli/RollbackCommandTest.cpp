// `lumora-patcher rollback` as a process: no display and no session bus, the per-user folders (and so the
// preferences, the record of the last update and the trash) in a temporary folder.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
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
#include "support/TestPrograms.h"

namespace {

// Builds by hand the files an update or an interrupted roll-back leaves behind, runs the program
// on them, and checks its answer and the state of the game folder, preferences, trash and
// journals. updated() lays down the common starting point; a test then adds its own disturbance,
// such as a half-done roll-back, a held lock or a broken journal, before it calls run(). The
// preferences, the record of the last update and the files on disk describe the same two addon
// files, so a change to one of them in updated() has to be carried through to the others.
class RollbackCommandTest : public ::testing::Test {
protected:
    // Makes the folders up front, because write() opens files but does not create the folders they
    // lie in.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"config/Lumora", "data/Lumora", "World of Warcraft/Interface/AddOns/A"})
            ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + QLatin1String(folder)));
    }
    // With an empty name the result ends in a slash, and that is the form in which the preferences
    // and journals here store the game folder.
    QString game(const QString& name) const { return dir.path() + QStringLiteral("/World of Warcraft/") + name; }
    QString lastInstall() const { return dir.path() + QStringLiteral("/data/Lumora/Last Install.txt"); }
    // A failed ASSERT leaves only this helper; the test is marked as failed but carries on.
    void write(const QString& path, const QByteArray& contents) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(contents);
    }
    // A file that cannot be opened gives "(missing)" rather than an empty array, so a comparison
    // that fails shows whether the file was absent or empty.
    QByteArray read(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    // The state a finished update leaves: A.lua replaced (its backup beside it), New.lua added, both
    // recorded, and the record of what it did.
    void updated() const {
        write(game(QStringLiteral("Interface/AddOns/A/A.lua")), "new A");
        write(game(QStringLiteral("Interface/AddOns/A/A.lua.PreUpdate")), "old A");
        write(game(QStringLiteral("Interface/AddOns/A/New.lua")), "added");
        // The game path is stored in Base64 and the file names with backslashes. The md5Sum
        // entries are plain words, not digests, so a real digest found here later must have been
        // written by the program.
        write(dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs"),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n<LumoraPrefs>\n<WoWPath>" +
                  game(QString()).toUtf8().toBase64() +
                  "</WoWPath>\n<Distributions>\n</Distributions>\n<DistributionFiles>\n"
                  "<File>\n<Name>Interface\\AddOns\\A\\A.lua</Name>\n<md5Sum>new</md5Sum>\n</File>\n"
                  "<File>\n<Name>Interface\\AddOns\\A\\New.lua</Name>\n<md5Sum>added</md5Sum>\n</File>\n"
                  "</DistributionFiles>\n</LumoraPrefs>");
        // The journal separates its fields with tabs and its entries with line breaks.
        // Percent-encoding turns both into %09 and %0A inside a path, so a path cannot split a
        // line; slashes, blanks, parentheses and brackets stay readable.
        auto field = [](const QString& text) {
            return QUrl::toPercentEncoding(text, "/ ()[]");
        };
        const QString a = game(QStringLiteral("Interface/AddOns/A/A.lua"));
        const QString added = game(QStringLiteral("Interface/AddOns/A/New.lua"));
        // One line for each file: its path, the path of the new copy, the path of the backup, two
        // flags, the recorded name twice and a checksum. A.lua has a backup and the flags 1 and 1.
        // New.lua did not exist before, so its backup field is empty, seen as two tabs in a row,
        // and its flags are 0 and 0. The lines "end" and "step installed" close the record.
        write(lastInstall(), "Lumora install journal 1\ngame\t" + field(game(QString())) + "\nfile\t" + field(a) +
                                 '\t' + field(a + QStringLiteral(".new-x")) + '\t' +
                                 field(a + QStringLiteral(".PreUpdate")) +
                                 "\t1\t1\tInterface%5CAddOns%5CA%5CA.lua\tInterface%5CAddOns%5CA%5CA.lua\t" +
                                 QCryptographicHash::hash("new A", QCryptographicHash::Md5).toHex() +
                                 "\n"
                                 "file\t" +
                                 field(added) + '\t' + field(added + QStringLiteral(".new-y")) +
                                 "\t\t0\t0\tInterface%5CAddOns%5CA%5CNew.lua\tInterface%5CAddOns%5CA%5CNew.lua\t"
                                 "added\nend\nstep\tinstalled\n");
    }

    Outcome run(const QStringList& arguments) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        // HOME and both XDG folders point into the temporary folder, so the preferences, the
        // records and the trash are all found below dir.
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(programPath(), QStringList{QStringLiteral("rollback")} + arguments);
        // Standard input is a pipe that is closed at once. The program therefore sees no terminal,
        // which the case without --yes depends on, and cannot wait for an answer.
        process.closeWriteChannel();
        Outcome outcome;
        // A killed process does not count as a normal exit, so a run past the time limit yields -1
        // below, together with whatever it had printed.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }

    QTemporaryDir dir;
};

// The table runs before updated(), because its last case needs a configuration without
// preferences.
TEST_F(RollbackCommandTest, UsageAndNothingToRollBackAreRefused) {
    struct Case {
        QStringList arguments;
        bool withPrefs;
        int exitCode;
        const char* said;
    };
    // Help exits with 0 and a faulty command line with 2. Without --yes a confirmation is needed,
    // which is refused with 2 when there is no terminal to ask on. With --yes the command line is
    // fine, and the missing preferences give 1.
    const Case cases[] = {
        {{QStringLiteral("--help")}, false, 0, "Usage: lumora-patcher rollback [--yes]"},
        {{QStringLiteral("-h")}, false, 0, "Usage: lumora-patcher rollback [--yes]"},
        {{QStringLiteral("--now")},
         false,
         2,
         "lumora-patcher: unknown option '--now'\nTry 'lumora-patcher rollback --help'."},
        {{QStringLiteral("now")}, false, 2, "unexpected argument 'now'"},
        {{QStringLiteral("--wow-folder"), QStringLiteral("/nonexistent/wow"), QStringLiteral("--yes")},
         false,
         2,
         "--wow-folder: '/nonexistent/wow' is not a folder"},
        {{QStringLiteral("--wow-folder")}, false, 2, "--wow-folder needs a value"},
        {{}, false, 2, "standard input is not a terminal"},
        {{QStringLiteral("--yes")}, false, 1, "there are no preferences at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.out.toStdString() << outcome.err.toStdString();
        // Both streams are joined, so a case need not say whether its text is help or an error.
        EXPECT_TRUE((outcome.out + outcome.err).contains(QLatin1String(c.said)))
            << outcome.out.toStdString() << outcome.err.toStdString();
    }
    updated();
    // Now the preferences exist and only the record of the last update is missing, which has to
    // give a different message.
    QFile::remove(lastInstall());
    const Outcome none = run({QStringLiteral("--yes")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(QStringLiteral("there is no update to roll back"))) << none.err.toStdString();
}

TEST_F(RollbackCommandTest, TheLastUpdateIsRolledBackAndTheRecordsFollow) {
    updated();
    const Outcome outcome = run({QStringLiteral("--yes")});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out.toStdString() << outcome.err.toStdString();
    // The counts follow from updated(): A.lua is the one file with a backup, New.lua the one file
    // the update added.
    EXPECT_TRUE(outcome.out.contains(QStringLiteral(
        "The last update was rolled back: 1 file put back from their backups, 1 file moved to the trash.")))
        << outcome.out.toStdString();
    EXPECT_EQ(read(game(QStringLiteral("Interface/AddOns/A/A.lua"))), QByteArray("old A"));
    // The backup was moved back rather than copied, so nothing is left beside A.lua.
    EXPECT_FALSE(QFileInfo::exists(game(QStringLiteral("Interface/AddOns/A/A.lua.PreUpdate"))));
    EXPECT_FALSE(QFileInfo::exists(game(QStringLiteral("Interface/AddOns/A/New.lua"))));
    // The added file goes to the trash with its contents intact; it is not deleted outright.
    EXPECT_EQ(read(dir.path() + QStringLiteral("/data/Trash/files/New.lua")), QByteArray("added"));
    // The records have to match the disk again: the entry for New.lua is gone, and A.lua carries
    // the checksum of the restored contents, where updated() had written the word new.
    const QByteArray prefs = read(dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs"));
    EXPECT_FALSE(prefs.contains("New.lua")) << prefs.constData();
    // MD5 of "old A".
    EXPECT_TRUE(prefs.contains(QCryptographicHash::hash("old A", QCryptographicHash::Md5).toHex()))
        << prefs.constData();
    // The record is used up, so the same update cannot be rolled back a second time.
    EXPECT_FALSE(QFileInfo::exists(lastInstall()));
}

// A roll-back stopped after it moved the first file aside (its journal in the game folder's own folder of
// the data folder) is finished before anything else, and the records follow.
TEST_F(RollbackCommandTest, ARollBackStoppedHalfWayIsFinishedFirst) {
    updated();
    auto field = [](const QString& text) {
        return QUrl::toPercentEncoding(text, "/ ()[]");
    };
    const QString a = game(QStringLiteral("Interface/AddOns/A/A.lua"));
    const QString added = game(QStringLiteral("Interface/AddOns/A/New.lua"));
    // The journal below must name exactly this path, as it is how the program can find the file
    // moved aside.
    const QString aside = a + QStringLiteral(".rollback-3w5e11264sgsg");
    // A.lua is now missing, its new contents lie under the aside name, and the old ones still wait
    // in the .PreUpdate backup.
    ASSERT_TRUE(QFile::rename(a, aside));
    // The folder's key is the SHA-1 of its canonical path in hex. Canonical means without the
    // closing slash and with symbolic links resolved, so the folder has to exist: for a missing
    // one Qt returns an empty path.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(QFileInfo(game(QString())).canonicalFilePath().toUtf8(), QCryptographicHash::Sha1)
            .toHex());
    const QString journal =
        dir.path() + QStringLiteral("/data/Lumora/Install Journals/") + key + QStringLiteral("/Rollback Journal.txt");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(journal).path()));
    // The layout is that of updated(), but the paths have other roles: the backup is now the copy
    // to move in, and the aside name is where the present file went. The entry for New.lua has an
    // empty third path, as nothing was moved aside for it. The step is staging, not installed,
    // which marks the work as unfinished.
    write(journal, "Lumora install journal 1\ngame\t" + field(game(QString())) + "\nfile\t" + field(a) + '\t' +
                       field(a + QStringLiteral(".PreUpdate")) + '\t' + field(aside) +
                       "\t1\t0\tInterface%5CAddOns%5CA%5CA.lua\tInterface%5CAddOns%5CA%5CA.lua\t" +
                       QCryptographicHash::hash("new A", QCryptographicHash::Md5).toHex() + "\nfile\t" + field(added) +
                       '\t' + field(added + QStringLiteral(".PreUpdate")) +
                       "\t\t0\t0\tInterface%5CAddOns%5CA%5CNew.lua\tInterface%5CAddOns%5CA%5CNew.lua\tadded\nend\n"
                       "step\tstaging\n");
    const Outcome outcome = run({QStringLiteral("--yes")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out.toStdString() << outcome.err.toStdString();
    // The exit code alone would not show that the stopped roll-back was picked up, so the message
    // is checked as well.
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("was stopped; it was finished")))
        << outcome.out.toStdString() << outcome.err.toStdString();
    EXPECT_EQ(read(a), QByteArray("old A"));
    // The replaced contents must not stay behind under the aside name once A.lua is back.
    EXPECT_FALSE(QFileInfo::exists(aside));
    EXPECT_FALSE(QFileInfo::exists(added));
    EXPECT_EQ(read(dir.path() + QStringLiteral("/data/Trash/files/New.lua")), QByteArray("added"));
    const QByteArray prefs = read(dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs"));
    EXPECT_FALSE(prefs.contains("New.lua")) << prefs.constData();
    EXPECT_TRUE(prefs.contains(QCryptographicHash::hash("old A", QCryptographicHash::Md5).toHex()))
        << prefs.constData();
    // Both the journal and the record of the update have to go, or the next run would find work
    // that is already done.
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_FALSE(QFileInfo::exists(lastInstall()));
}

// Another run writing in the game folder holds its lock: nothing is rolled back, and the user hears who.
TEST_F(RollbackCommandTest, NothingIsRolledBackWhileAnotherRunHoldsTheGameFolder) {
    updated();
    // The test process takes the lock itself, so its platform object must use the same data folder
    // that run() gives the program through XDG_DATA_HOME.
    LumoraContext::current().platform.setDataFolder(dir.path() + QStringLiteral("/data/Lumora"));
    GameFolderLock lock(LumoraContext::current().platform);
    // chopped(1) takes off the closing slash that game() leaves. The word "updating" is stored
    // with the lock and is looked for in the error below.
    ASSERT_EQ(lock.tryLock(FileItem::fromPath(game(QString()).chopped(1)), QStringLiteral("updating")),
              GameFolderLock::Result::Locked);
    const Outcome outcome = run({QStringLiteral("--yes")});
    // The lock is kept until the program has ended, then released, and the data folder is reset
    // because the context is shared by the whole test process.
    lock.unlock();
    LumoraContext::current().platform.setDataFolder({});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out.toStdString() << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("updating"))) << outcome.err.toStdString();
    // The refusal has to come before any change: the updated file and the record are both still
    // there, so the roll-back can be tried again later.
    EXPECT_EQ(read(game(QStringLiteral("Interface/AddOns/A/A.lua"))), QByteArray("new A"));
    EXPECT_TRUE(QFileInfo::exists(lastInstall()));
}

TEST_F(RollbackCommandTest, AStoppedInstallationThatCannotBeSettledStopsTheRollBackAndNamesItsJournal) {
    updated();
    const QString journal = dir.path() + QStringLiteral("/data/Lumora/Install Journal.txt");
    // The text lacks the heading line with which the other journals here begin, so it says nothing
    // about what was under way.
    write(journal, "half a line");
    const Outcome outcome = run({QStringLiteral("--yes")});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out.toStdString() << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(
        QStringLiteral("The last update could not be finished or undone. Nothing was rolled back.")))
        << outcome.err.toStdString();
    // The user is given the full path, since the journal has to be dealt with by hand.
    EXPECT_TRUE(outcome.err.contains(journal)) << outcome.err.toStdString();
    EXPECT_EQ(read(game(QStringLiteral("Interface/AddOns/A/A.lua"))), QByteArray("new A"));
    EXPECT_TRUE(QFileInfo::exists(lastInstall()));
    // The unreadable journal is kept, as are the updated file and the record: nothing is thrown
    // away on a guess.
    EXPECT_TRUE(QFileInfo::exists(journal));
}

} // namespace
