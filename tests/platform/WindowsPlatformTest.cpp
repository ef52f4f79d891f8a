// The platform layer on Windows keeps the promises it keeps on Linux: names the system refuses are unsafe,
// a replacing write waits for a file another program holds and then names it, the folder lock excludes a
// second holder, the spill file goes when closed, lookups ignore case without misfiring, long paths work,
// and the per-user folders are Windows' own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

#include "install/InstallFileLayer.h"
#include "platform/FileItem.h"
#include "platform/FileSystemCalls.h"
#include "platform/GameFolderLock.h"
#include "platform/NamelessFile.h"
#include "platform/Platform.h"
#include "platform/PlatformServices.h"
#include "platform/RunningPrograms.h"
#include "platform/StandardFolders.h"
#include "platform/SystemTrash.h"
#include "support/QtPrinters.h"

namespace {

// Gives each test a temporary folder of its own, and services that keep their data inside it, so
// nothing a test leaves there outlives it.
class WindowsPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The data folder shares the temporary folder with the test's files. The tests that list
        // the top folder ask for files alone, so a folder here does not upset their counts.
        services.setDataFolder(dir.path() + QStringLiteral("/data"));
    }

    QString path(const QString& name) const { return dir.path() + u'/' + name; }
    FileItem folder() const { return FileItem::fromPath(dir.path()); }
    // Makes no folders: the parent of the name must exist already. The data is in the file on
    // return, as the file is closed by then.
    void write(const QString& name, const QByteArray& data) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // Gives an empty array when the file cannot be opened, so a comparison with expected content
    // fails for a missing file as well.
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    PlatformServices services;
};

TEST_F(WindowsPlatformTest, NamesWindowsRefusesAreUnsafeComponents) {
    const struct {
        const char16_t* name;
        bool safe;
    } cases[] = {
        {u"Bartender4.lua", true}, {u"COM0", true},       {u"CONSOLE", true},    {u"NULL.txt", true}, {u"CON", false},
        {u"con", false},           {u"NUL.txt", false},   {u"AUX", false},       {u"PRN.lua", false}, {u"COM1", false},
        {u"LPT9.x", false},        {u"COM\u00B9", false}, {u"name.", false},     {u"name ", false},   {u"a<b", false},
        {u"a>b", false},           {u"a:b", false},       {u"a\"b", false},      {u"a|b", false},     {u"a?b", false},
        {u"a*b", false},           {u"a\\b", false},      {u"tab\tname", false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(FileItem::isSafeComponent(name), c.safe);
        // An unsafe name never resolves, so a server's name cannot reach a device or another stream.
        EXPECT_EQ(folder().child(name).isNull(), !c.safe);
    }
}

// Walking upwards ends with an empty string at a drive or a share. One step before that, the root
// comes back with its slash, as in "C:/" and "//server/share/".
TEST_F(WindowsPlatformTest, ParentsStopAtTheDriveAndTheShare) {
    EXPECT_EQ(FileSystemCalls::parentPath(QStringLiteral("C:/Games/WoW")), QStringLiteral("C:/Games"));
    EXPECT_EQ(FileSystemCalls::parentPath(QStringLiteral("C:/Games")), QStringLiteral("C:/"));
    EXPECT_EQ(FileSystemCalls::parentPath(QStringLiteral("C:/")), QString());
    EXPECT_EQ(FileSystemCalls::parentPath(QStringLiteral("//server/share/WoW")), QStringLiteral("//server/share/"));
    EXPECT_EQ(FileSystemCalls::parentPath(QStringLiteral("//server/share")), QString());
    EXPECT_TRUE(FileSystemCalls::isRootedPath(QStringLiteral("C:/Games")));
    EXPECT_TRUE(FileSystemCalls::isRootedPath(QStringLiteral("//server/share")));
    // A path without a drive depends on the current drive, so a leading slash alone does not make
    // it rooted here.
    EXPECT_FALSE(FileSystemCalls::isRootedPath(QStringLiteral("/Games")));
    EXPECT_FALSE(FileSystemCalls::isRootedPath(QStringLiteral("Games/WoW")));
    EXPECT_TRUE(FileItem::fromPath(QStringLiteral("C:/")).parent().isNull());
}

TEST_F(WindowsPlatformTest, AReplacingWriteWaitsForAHeldFileThenNamesIt) {
    write(QStringLiteral("Held.lua"), "old");
    QFile held(path(QStringLiteral("Held.lua")));
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    // Qt opens for reading with sharing of reads and writes but not of deletion, as the game does: a rename
    // over the file is refused while it is open.
    QString error;
    // Fails for want of a source, whoever holds the target. The message is overwritten by the next
    // attempt, which is the one examined.
    EXPECT_FALSE(
        FileSystemCalls::renameReplacing(path(QStringLiteral("missing")), path(QStringLiteral("Held.lua")), &error));
    write(QStringLiteral("New.lua"), "new");
    EXPECT_FALSE(
        FileSystemCalls::renameReplacing(path(QStringLiteral("New.lua")), path(QStringLiteral("Held.lua")), &error));
    // The message shows the path with backslashes, so the expected path is converted before the
    // search.
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path(QStringLiteral("Held.lua"))))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("open in another program"))) << error.toStdString();
    // Reading works while the file is held, because the holder shares reads; the failed
    // replacement has left the old content.
    EXPECT_EQ(read(QStringLiteral("Held.lua")), "old");

    // Let go within the retries, the replacement goes through.
    std::thread release([&held] {
        // The pause lets the first attempts of the rename below meet the open file. The retries
        // have to go on for longer than these 300 ms, or the replacement fails.
        QThread::msleep(300);
        held.close();
    });
    // EXPECT rather than ASSERT: an early return would destroy the thread before it is joined,
    // which ends the whole program.
    EXPECT_TRUE(
        FileSystemCalls::renameReplacing(path(QStringLiteral("New.lua")), path(QStringLiteral("Held.lua")), &error))
        << error.toStdString();
    release.join();
    EXPECT_EQ(read(QStringLiteral("Held.lua")), "new");
}

TEST_F(WindowsPlatformTest, WritesOfTheInstallLayerAndTheFileItemsAreWholeAndNeverOverAnItem) {
    InstallFileLayer& layer = InstallFileLayer::system();
    QString error;
    ASSERT_TRUE(layer.writeNew(path(QStringLiteral("a.lua")), "first", true, &error)) << error.toStdString();
    // The name is taken, so the call fails with a message. That "first" survived is shown by the
    // content after the append.
    EXPECT_FALSE(layer.writeNew(path(QStringLiteral("a.lua")), "second", false, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(layer.appendDurably(path(QStringLiteral("a.lua")), "+more", &error));
    EXPECT_EQ(read(QStringLiteral("a.lua")), "first+more");
    // Five bytes of "first" and five of "+more".
    EXPECT_EQ(layer.fileLength(path(QStringLiteral("a.lua"))), 10);
    bool ok = false;
    // md5("first+more")
    EXPECT_EQ(layer.digest(path(QStringLiteral("a.lua")), &ok),
              QString::fromLatin1(QCryptographicHash::hash("first+more", QCryptographicHash::Md5).toHex()));
    EXPECT_TRUE(ok);

    const FileItem file = folder().child(QStringLiteral("b.txt"));
    ASSERT_TRUE(file.writeAtomically("one", &error)) << error.toStdString();
    // The second write replaces the first. Deferred leaves the syncing to the syncFileSystem call
    // below, yet the new content can be read at once.
    ASSERT_TRUE(file.writeAtomically("two", &error, FileItem::Durability::Deferred)) << error.toStdString();
    EXPECT_EQ(read(QStringLiteral("b.txt")), "two");
    EXPECT_TRUE(file.syncFileSystem());
    // No temporary is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A move never lands on an existing item.
    ASSERT_TRUE(folder().child(QStringLiteral("sub")).createAsFolder());
    write(QStringLiteral("sub/b.txt"), "there");
    // The target folder already has a b.txt, so the move has to fail and leave that one as it was.
    EXPECT_FALSE(file.moveInto(folder().child(QStringLiteral("sub")), &error));
    EXPECT_EQ(read(QStringLiteral("sub/b.txt")), "there");
}

// Every step asks in the wrong case, and the item found answers with the spelling on the disk. As
// child also returns an item for a name that is not there yet, the exists flag is what proves the
// match.
TEST_F(WindowsPlatformTest, LookupsIgnoreCaseAndNameTheItemAsOnTheDisk) {
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Interface/AddOns/Bartender4"))));
    write(QStringLiteral("Interface/AddOns/Bartender4/Bartender4.toc"), "## Title: B");
    bool exists = false;
    const FileItem toc = folder()
                             .child(QStringLiteral("interface"))
                             .child(QStringLiteral("ADDONS"))
                             .child(QStringLiteral("bartender4"))
                             .child(QStringLiteral("bartender4.TOC"), &exists);
    EXPECT_TRUE(exists);
    EXPECT_EQ(toc.absolutePath(), path(QStringLiteral("Interface/AddOns/Bartender4/Bartender4.toc")));
    // A rename that changes only the case is one, not a rename over a twin.
    QString error;
    const FileItem addon =
        folder().child(QStringLiteral("Interface")).child(QStringLiteral("AddOns")).child(QStringLiteral("Bartender4"));
    ASSERT_TRUE(addon.renameTo(QStringLiteral("BARTENDER4"), &error)) << error.toStdString();
    // The folder is listed because a test for existence would succeed with either spelling; the
    // list shows the one on the disk.
    EXPECT_EQ(QDir(path(QStringLiteral("Interface/AddOns"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("BARTENDER4")});
}

TEST_F(WindowsPlatformTest, PathsLongerThanTheOldLimitWork) {
    // Twelve names of 30 or 31 characters, with a slash each, add up to 374 characters. That is
    // past the classic limit of 260 before the temporary folder is counted.
    QStringList parts;
    for (int i = 0; i < 12; ++i)
        parts.append(QStringLiteral("a-folder-name-of-some-length-%1").arg(i));
    FileItem at = folder();
    QString error;
    // Made one level at a time, so the path grows past the limit step by step and a failure comes
    // at the first length that does not work.
    for (const QString& part : parts) {
        at = at.child(part);
        ASSERT_TRUE(at.createAsFolder(&error)) << error.toStdString();
    }
    const FileItem file = at.child(QStringLiteral("Deep.lua"));
    // Guards the test itself: with shorter names the checks below would pass without proving
    // anything about long paths.
    ASSERT_GT(file.absolutePath().size(), 300);
    ASSERT_TRUE(file.writeAtomically("deep", &error)) << error.toStdString();
    bool ok = false;
    EXPECT_EQ(file.readAll(-1, &ok), "deep");
    EXPECT_TRUE(ok);
    EXPECT_EQ(file.shape().kind, FileItem::Kind::File);
    // value_or lets a missing identity fall back to a default one instead of being read through.
    // The size is the four bytes of "deep".
    EXPECT_EQ(file.identity().value_or(FileItem::Identity{}).size, 4);
    EXPECT_TRUE(file.remove(&error)) << error.toStdString();
    EXPECT_FALSE(file.exists());
}

// Both locks live in one process, so the exclusion has to hold between two objects and not just
// between two programs.
TEST_F(WindowsPlatformTest, TheFolderLockExcludesASecondHolderUntilTheFirstLetsGo) {
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("World of Warcraft"))));
    const FileItem game = FileItem::fromPath(path(QStringLiteral("World of Warcraft")));
    GameFolderLock first(services);
    ASSERT_EQ(first.tryLock(game, QStringLiteral("updating")), GameFolderLock::Result::Locked)
        << first.why().toStdString();
    GameFolderLock second(services);
    EXPECT_EQ(second.tryLock(game, QStringLiteral("managing addons")), GameFolderLock::Result::HeldElsewhere);
    // The refused lock reports the activity that the holder gave when it locked, which lets a
    // message say what is going on.
    EXPECT_TRUE(second.why().contains(QStringLiteral("updating since"))) << second.why().toStdString();
    // Taken again by its holder with a new activity, it is never let go in between.
    EXPECT_EQ(first.tryLock(game, QStringLiteral("rolling back")), GameFolderLock::Result::Locked);
    first.unlock();
    // The object that was refused before can be used again once the holder has let go.
    EXPECT_EQ(second.tryLock(game, QStringLiteral("managing addons")), GameFolderLock::Result::Locked);
}

// The file is used through its number alone, with a position given for each read and write;
// closing that number is what removes it.
TEST_F(WindowsPlatformTest, TheSpillFileHoldsWhatIsWrittenAndGoesWhenClosed) {
    int why = 0;
    const int fd = NamelessFile::open(dir.path(), 1 << 20, &why);
    ASSERT_GE(fd, 0) << NamelessFile::reason(why).toStdString();
    QString error;
    ASSERT_TRUE(NamelessFile::writeAt(fd, "abcdef", 6, 0, &error)) << error.toStdString();
    // Starts at position 6, right behind the six bytes at 0 to 5, so the file is eight bytes long.
    ASSERT_TRUE(NamelessFile::writeAt(fd, "XY", 2, 6, &error));
    char back[8] = {};
    ASSERT_TRUE(NamelessFile::readAt(fd, back, 8, 0));
    EXPECT_EQ(QByteArray(back, 8), "abcdefXY");
    // Eight bytes from position 4 would end at 12, but the file ends at 8. A read that cannot be
    // filled fails as a whole.
    EXPECT_FALSE(NamelessFile::readAt(fd, back, 8, 4));
    NamelessFile::close(fd);
    // Hidden files are counted too, so a spill file that stayed behind under a hidden name would
    // be found.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(WindowsPlatformTest, FreeSpaceVolumesAndWriteAccessAreTold) {
    EXPECT_GT(FileSystemCalls::freeSpace(dir.path()), 0);
    EXPECT_NE(FileSystemCalls::volumeOf(dir.path()), 0u);
    QString error;
    EXPECT_TRUE(FileSystemCalls::mayWriteIn(dir.path(), &error)) << error.toStdString();
    EXPECT_FALSE(FileSystemCalls::mayWriteIn(path(QStringLiteral("no such folder")), &error));
    EXPECT_FALSE(error.isEmpty());
    // Asking whether the folder may be written must leave nothing in it, not even a hidden file.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(WindowsPlatformTest, TheTrashIsTheRecycleBin) {
    write(QStringLiteral("Old.lua"), "old");
    SystemTrash trash;
    const FileItem item = folder().child(QStringLiteral("Old.lua"));
    EXPECT_TRUE(trash.moveToTrash(item)) << trash.lastError().toStdString();
    EXPECT_FALSE(item.exists());
    // The recycle bin has no files folder to offer, so callers must be ready for a null item here,
    // unlike with the freedesktop trash.
    EXPECT_TRUE(trash.filesFolderFor(item).isNull());
    // The item is gone by now, so a second attempt fails, and the message has to name the file.
    EXPECT_FALSE(trash.moveToTrash(item));
    EXPECT_TRUE(trash.lastError().contains(QStringLiteral("Old.lua"))) << trash.lastError().toStdString();
}

TEST_F(WindowsPlatformTest, ThePerUserFoldersAreAppDataAndTheProcessesAreListed) {
    // Preferences go to the roaming part of AppData and data to the local part; the paths are
    // compared with forward slashes.
    EXPECT_TRUE(StandardFolders::preferences().endsWith(QStringLiteral("/AppData/Roaming/Lumora")))
        << StandardFolders::preferences().toStdString();
    EXPECT_TRUE(StandardFolders::data().endsWith(QStringLiteral("/AppData/Local/Lumora")))
        << StandardFolders::data().toStdString();
    // Wine's own services run beside every program; this process itself is left out.
    const QList<RunningPrograms::Program> others = RunningPrograms::others({});
    // An empty list would let the loop below pass without checking anything. The ids are text, so
    // the number of this process is converted before the comparison.
    EXPECT_FALSE(others.isEmpty());
    for (const RunningPrograms::Program& program : others)
        EXPECT_NE(program.id, QString::number(QCoreApplication::applicationPid()));
}

} // namespace
