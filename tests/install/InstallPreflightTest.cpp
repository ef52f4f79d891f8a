/*
 * Runs the checks made before an update against a throwaway game folder and compares the text they
 * return, where an empty string means the update may go ahead. The tests queue files in a shared
 * list, build an InstallPreflight and pass that list to check(). Two of its inputs can be swapped
 * first: freeSpace, the function that reports room on a disk, and processRoot, the folder read in
 * place of the system's process tree. The table tests use these to fake disks and processes, while
 * two others work on a mounted tmpfs and a live process.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "InstallTestSupport.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "install/InstallPreflight.h"
#include "support/QtPrinters.h"

namespace {

// Googletest builds a new fixture for each test, so the world and the file list start afresh and
// nothing queued by one test reaches the next.
class InstallPreflightTest : public ::testing::Test {
protected:
    // The entry goes into files and is also returned, so a test can still adjust it afterwards,
    // for example by clearing install or setting CompressedSize. Sizes are 32-bit here, so a
    // single file must stay below 2 GiB.
    LumoraFilePtr file(const QString& name, qint32 size) {
        LumoraFilePtr f = makeLumoraFile(name, QStringLiteral("0123456789abcdef0123456789abcdef"));
        f->fileSize = size;
        f->install = true;
        files.append(f);
        return f;
    }
    InstallPreflight preflight() const {
        InstallPreflight p(LumoraContext::current().installation.preferences, world.env.game(),
                           FileItem::fromPath(world.env.appPath()));
        // Without this, a game running on the machine that runs the tests could change the result.
        // Tests that never call process() leave this folder uncreated, and the check must take
        // that as no game running.
        p.processRoot = world.env.root() + QStringLiteral("/proc");
        return p;
    }
    // A process of the fake process tree: its executable and command line, and its environment.
    void process(int pid, const QString& exe, const QByteArrayList& arguments, const QByteArrayList& environment = {}) {
        const QString folder = world.env.root() + QStringLiteral("/proc/") + QString::number(pid);
        QDir().mkpath(folder);
        // The link mirrors Linux, where exe is a symbolic link to the program. Its target need not
        // exist, so the Wine cases work on a machine without Wine.
        QFile::link(exe, folder + QStringLiteral("/exe"));
        // Linux ends each argument and each environment entry with a zero byte, so {"true",
        // "Wow.exe"} is written as true\0Wow.exe\0. An empty list gives an empty file.
        auto write = [&](const QString& name, const QByteArrayList& parts) {
            QFile out(folder + u'/' + name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            for (const QByteArray& part : parts)
                out.write(part + '\0');
        };
        write(QStringLiteral("cmdline"), arguments);
        write(QStringLiteral("environ"), environment);
    }

    InstallWorld world;
    LumoraFileList files;
};

TEST_F(InstallPreflightTest, TheNewFilesMustFitBesideTheOnesTheyReplace) {
    file(QStringLiteral("Interface\\AddOns\\A\\A.lua"), 3 * 1024 * 1024);
    file(QStringLiteral("Interface\\AddOns\\B\\B.lua"), 1024 * 1024);
    const LumoraFilePtr skipped = file(QStringLiteral("Interface\\AddOns\\C\\C.lua"), 100 * 1024 * 1024);
    // At 100 MB this file exceeds even the 50 MB of the roomiest case, so counting it would make
    // that case fail.
    skipped->install = false;
    struct Case {
        const char* what;
        qint64 free;
        bool fits;
    };
    // The two installed files take 4194304 bytes and the margin is 4096 for each, so 4202496 bytes
    // are just enough and 4202495 are not. A negative figure means the free space is unknown,
    // which must not block the update, unlike a true zero.
    const Case cases[] = {
        {"ample room", 50LL * 1024 * 1024, true},
        {"just the files and their margin", 4LL * 1024 * 1024 + 2 * 4096, true},
        {"one byte short", 4LL * 1024 * 1024 + 2 * 4096 - 1, false},
        {"a full disk", 0, false},
        {"a file system that does not say", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallPreflight p = preflight();
        QString asked;
        // Recording the path proves that the space is measured in the game folder and not on some
        // other disk.
        p.freeSpace = [&](const QString& path) {
            asked = path;
            return c.free;
        };
        const QString problem = p.check(files);
        EXPECT_EQ(asked, world.env.gamePath());
        if (c.fits) {
            EXPECT_EQ(problem, QString());
        } else {
            EXPECT_TRUE(problem.startsWith(QStringLiteral("There is not enough free space for the update in ") +
                                           world.env.gamePath() + QStringLiteral(": it needs 4.0 MB")))
                << problem.toStdString();
            EXPECT_TRUE(problem.contains(QStringLiteral("Free at least"))) << problem.toStdString();
        }
    }
}

// A download too large for memory waits in the game folder while it is installed: its blocks need room there
// too, and the message says so.
TEST_F(InstallPreflightTest, ADownloadKeptOnTheDiskNeedsRoomBesideTheNewFiles) {
    // The compressed sizes below add up to 1572864 bytes, above this limit of 1048576, although
    // neither file exceeds it alone.
    world.env.prefs->SetPref(QStringLiteral("MaxDownloadInMemory"), QStringLiteral("1048576"));
    file(QStringLiteral("Interface\\AddOns\\A\\A.lua"), 3 * 1024 * 1024)->CompressedSize = 1024 * 1024;
    file(QStringLiteral("Interface\\AddOns\\B\\B.lua"), 1024 * 1024)->CompressedSize = 512 * 1024;
    const qint64 newFiles = 4LL * 1024 * 1024 + 2 * 4096;
    const qint64 download = 1536LL * 1024;
    struct Case {
        const char* what;
        qint64 free;
        bool fits;
    };
    // The files need 4202496 bytes and the download 1572864, together 5775360, which the message
    // rounds to 5.5 MB. The second case has room for the files alone, so it fails only if the
    // download is counted.
    const Case cases[] = {
        {"the files and the download", newFiles + download, true},
        {"the files only", newFiles, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallPreflight p = preflight();
        p.freeSpace = [&](const QString&) {
            return c.free;
        };
        const QString problem = p.check(files);
        if (c.fits) {
            EXPECT_EQ(problem, QString());
        } else {
            EXPECT_TRUE(problem.contains(QStringLiteral("it needs 5.5 MB for the new files and the download")))
                << problem.toStdString();
        }
    }
}

// Real small file systems: the free space they report, and one mounted read-only.
TEST_F(InstallPreflightTest, ARealFullOrReadOnlyDiskIsNamedBeforeAnythingIsWritten) {
    const QString addOns = world.env.gamePath() + QStringLiteral("/Interface/AddOns");
    QDir().mkpath(addOns);
    // Mounting normally needs root rights, so the test is skipped where it is refused.
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=1m"), QStringLiteral("tmpfs"), addOns}) != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    // Created only once the mount has succeeded, this unmounts on every way out, including an
    // early return from a failed ASSERT. As a local it is destroyed before the fixture, so the
    // mount is gone before the world is torn down.
    struct Unmount {
        QString at;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {at}); }
    } unmount{addOns};
    file(QStringLiteral("Interface\\AddOns\\A\\A.lua"), 2 * 1024 * 1024);
    // The mounted folder itself serves as the game folder, and freeSpace keeps its default, so the
    // 1 MB limit comes from the real file system.
    InstallPreflight p(LumoraContext::current().installation.preferences, FileItem::fromPath(addOns),
                       FileItem::fromPath(world.env.appPath()));
    p.processRoot = world.env.root() + QStringLiteral("/no-processes");
    // Names are relative to the game folder, which is now AddOns, so the leading part has to go.
    files.first()->fileName = QStringLiteral("A\\A.lua");
    EXPECT_TRUE(p.check(files).startsWith(QStringLiteral("There is not enough free space for the update in ") + addOns))
        << p.check(files).toStdString();

    // With 1000 bytes the file fits, so the refusal after the remount can only come from the
    // folder being read-only. A read-only mount also stops root, whom permission bits would not.
    files.first()->fileSize = 1000;
    EXPECT_EQ(p.check(files), QString());
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), addOns}),
              0);
    EXPECT_EQ(p.check(files), QStringLiteral("The update cannot write in the folder %1 (Read-only file system), where "
                                             "A\\A.lua goes. Give your user write access to it (or mount its disk "
                                             "writable), then patch again.")
                                  .arg(addOns));
}

TEST_F(InstallPreflightTest, TheGameRunningFromThisFolderNativelyOrUnderWineStopsTheUpdate) {
    file(QStringLiteral("Interface\\AddOns\\A\\A.lua"), 10);
    const QString game = world.env.gamePath();
    world.env.writeGameFile(QStringLiteral("Wow.exe"), "game");
    world.env.writeGameFile(QStringLiteral("wow-native"), "game");
    const QString prefix = world.env.root() + QStringLiteral("/prefix");
    QDir().mkpath(prefix + QStringLiteral("/dosdevices"));
    // Wine maps drive letters through links in dosdevices. With c: pointing at the world's root,
    // C:\World of Warcraft\Wow.exe leads to the game folder.
    QFile::link(world.env.root(), prefix + QStringLiteral("/dosdevices/c:"));
    const QString home = world.env.root() + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/.wine/dosdevices"));
    // This prefix is reached only through HOME, as Wine falls back to .wine there when WINEPREFIX
    // is not set.
    QFile::link(world.env.root(), home + QStringLiteral("/.wine/dosdevices/d:"));
    QDir().mkpath(world.env.root() + QStringLiteral("/elsewhere"));
    // A program of the same name in another folder shows that the folder decides, not the name
    // Wow.exe.
    QFile other(world.env.root() + QStringLiteral("/elsewhere/Wow.exe"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    struct Case {
        const char* what;
        QString exe;
        QByteArrayList arguments;
        QByteArrayList environment;
        QString found; ///< the program named, empty for none
    };
    // For Wine the exe link names the loader, so the game has to be found from the first argument.
    // The drive case sets HOME to a useless folder, so WINEPREFIX must take precedence. In the
    // differently cased one, the folder matches regardless of case, yet the message keeps the
    // spelling of the command line. The last case mentions Wow.exe only as an argument of an
    // unrelated program.
    const Case cases[] = {
        {"natively", game + QStringLiteral("/wow-native"), {"wow-native"}, {}, game + QStringLiteral("/wow-native")},
        {"under Wine, on a drive of its prefix",
         QStringLiteral("/usr/bin/wine64-preloader"),
         {"C:\\World of Warcraft\\Wow.exe", "-console"},
         {"HOME=/nowhere", "WINEPREFIX=" + prefix.toLocal8Bit()},
         game + QStringLiteral("/Wow.exe")},
        {"under Wine, in the default prefix and another case",
         QStringLiteral("/usr/bin/wine-preloader"),
         {"D:\\WORLD OF WARCRAFT\\wow.EXE"},
         {"HOME=" + home.toLocal8Bit()},
         world.env.root() + QStringLiteral("/WORLD OF WARCRAFT/wow.EXE")},
        {"under Wine, by its Unix path",
         QStringLiteral("/usr/bin/wine"),
         {(game + QStringLiteral("/Wow.exe")).toLocal8Bit()},
         {},
         game + QStringLiteral("/Wow.exe")},
        {"a game of another folder",
         QStringLiteral("/usr/bin/wine64-preloader"),
         {"C:\\elsewhere\\Wow.exe"},
         {"WINEPREFIX=" + prefix.toLocal8Bit()},
         {}},
        {"something else", QStringLiteral("/usr/bin/true"), {"true", "Wow.exe"}, {}, {}},
    };
    int pid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A process left from an earlier case would still be found and would break the cases that
        // expect none.
        QDir(world.env.root() + QStringLiteral("/proc")).removeRecursively();
        process(++pid, c.exe, c.arguments, c.environment);
        const QString problem = preflight().check(files);
        if (c.found.isEmpty()) {
            EXPECT_EQ(problem, QString());
        } else {
            EXPECT_EQ(problem, QStringLiteral("The game is running from this game folder (%1, process %2). Quit the "
                                              "game, then patch again.")
                                   .arg(c.found)
                                   .arg(pid));
        }
    }
}

TEST_F(InstallPreflightTest, ARealProcessRunningFromTheGameFolderIsFound) {
    file(QStringLiteral("Interface\\AddOns\\A\\A.lua"), 10);
    const QString copy = world.env.gamePath() + QStringLiteral("/WowClassic");
    // A copied system program gives a real process whose executable lies in the game folder; its
    // 30 seconds outlast the check.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    QProcess game;
    game.start(copy, {QStringLiteral("30")});
    ASSERT_TRUE(game.waitForStarted());
    // Built without the preflight() helper, so processRoot keeps its default and the live process
    // can be seen.
    InstallPreflight p(LumoraContext::current().installation.preferences, world.env.game(),
                       FileItem::fromPath(world.env.appPath()));
    const QString problem = p.check(files);
    // The result is already stored, so the process is ended before anything is compared. Waiting
    // for it to finish matters, since the last check expects it to be gone.
    game.kill();
    game.waitForFinished();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("The game is running from this game folder (") + copy))
        << problem.toStdString();
    // The same object is asked again, so it must look at the processes anew on each call.
    EXPECT_EQ(p.check(files), QString());
}

} // namespace
