/*
 * Runs the trash against real folders and checks what lies on the disk afterwards: the items,
 * their information files, and whatever had to stay in place. The first fixture points HOME into a
 * temporary folder and hands its trash object to the shared LumoraContext, since
 * LumraFunctions::PrepareTrashForMove is given nothing but a name. The second fixture adds a tmpfs
 * mount, set up after the base fixture and taken down before it, so that items lie on another
 * device. Tests that change the current folder put it back before they check the results.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "core/LumoraContext.h"
#include "layout/LumraFunctions.h"
#include "platform/FreedesktopTrash.h"
#include "platform/Platform.h"
#include "support/TestEnvironment.h"

namespace {

// The numbered names expected below, such as "Cleaned Addons (1)", are written out in full, so a
// change here needs the same change there.
const QString kCleaned = QStringLiteral("Cleaned Addons");
// Trash folders at the top of a mount carry the user's number: for user 1000 they are .Trash-1000,
// or 1000 inside .Trash.
const QString kUid = QString::number(::getuid());

// Makes the missing parent folders first, so a test can name a deep path in one call. The file is
// closed on return, so its data can be read by then. A failed ASSERT leaves this helper but not
// the test that called it.
void makeFile(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Hidden and system entries are listed too, so dot folders such as .Trash and broken links show
// up. Sorting by name lets the result be compared with a fixed list. A missing folder gives an
// empty list, just as an empty one does.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened reads as empty, so comparing with some expected content also proves
// that the file is there.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The world of one trash test: the temporary folders of TestEnvironment, with the home folder moved
// into them too, so the game folder lies on the home file system whatever the machine's layout.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", env.root().toUtf8());
        LumoraContext::current().platform.setTrash(&trash);
        env.makeGameFolder();
    }
    // The context holds a pointer to the member trash, so it is cleared here, while that member
    // still lives; the fixture's destructor runs later.
    void TearDown() override {
        LumoraContext::current().platform.setTrash(nullptr);
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. Testing for null restores both cases as they were.
        if (m_oldHome.isNull())
            qunsetenv("HOME");
        else
            qputenv("HOME", m_oldHome);
    }

    QString homeTrash() const { return env.dataHome() + QStringLiteral("/Trash"); }
    QString homeFiles() const { return homeTrash() + QStringLiteral("/files"); }
    QString interfacePath() const { return env.gamePath() + QStringLiteral("/Interface"); }

    // Moves a folder of the given name from the interface folder to the trash, as cleaning does.
    void trashCollectingFolder(const QString& name) {
        const QString path = interfacePath() + u'/' + name;
        // The file inside makes the trashed item a tree, not an empty folder. As the folder is
        // built anew on each call, one name can be trashed several times in a test.
        makeFile(path + QStringLiteral("/AddOns/Foreign/Foreign.toc"));
        ASSERT_TRUE(trash.moveToTrash(FileItem::fromPath(path)));
    }

    // Declared before the trash, so it is destroyed after it: the temporary folders outlast the
    // object that works in them.
    TestEnvironment env;
    FreedesktopTrash trash;

private:
    QByteArray m_oldHome;
};

// Takes a plain file, a folder with a space and a percent sign, and a file with a line end in its
// name through the same checks: gone from the old place, present in the trash, and described by an
// information file.
TEST_F(TrashTest, MovesFilesAndFoldersIntoTheHomeTrashWithInformationFiles) {
    // A null item still gets an answer here, the home trash, although moveToTrash refuses such an
    // item at the end of this test.
    EXPECT_EQ(trash.filesFolderFor(FileItem()).absolutePath(), homeFiles());

    const QString file = interfacePath() + QStringLiteral("/AddOns/Old/Old.lua");
    const QString folder = interfacePath() + QStringLiteral("/AddOns/Old Stuff 100%");
    // Written unescaped, this name would end the Path line early and add a second DeletionDate
    // line. The line count and the check for 1999 below would both notice.
    const QString lineEnd = interfacePath() + QStringLiteral("/AddOns/two\nDeletionDate=1999-01-01T00:00:00");
    makeFile(file, "print()");
    makeFile(folder + QStringLiteral("/Sub/inner.txt"));
    makeFile(lineEnd);
    for (const QString& path : {file, folder, lineEnd}) {
        SCOPED_TRACE(path.toStdString());
        const FileItem item = FileItem::fromPath(path);
        // Asked before the move, so the folder foretold can be compared with the place where the
        // item is then found.
        EXPECT_EQ(trash.filesFolderFor(item).absolutePath(), homeFiles());
        ASSERT_TRUE(trash.moveToTrash(item));
        EXPECT_FALSE(QFileInfo::exists(path));
        // The name was free in the trash, so it is kept whole, and the information file adds its
        // ending to it: Old.lua goes with Old.lua.trashinfo.
        const QString name = QFileInfo(path).fileName();
        EXPECT_TRUE(QFileInfo::exists(homeFiles() + u'/' + name));
        const QByteArray info = readFile(homeTrash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        // Three lines, the original place escaped as URLs are ("%" and line ends included).
        const QList<QByteArray> lines = info.split('\n');
        // Three lines that each end in a line end split into four pieces, the last one empty. This
        // must be an ASSERT, because the checks below index into the list.
        ASSERT_EQ(lines.size(), 4) << info.toStdString();
        EXPECT_EQ(lines[0], QByteArray("[Trash Info]"));
        // The slash is left out of the escaping so the path keeps its folders: "Old Stuff 100%"
        // becomes Old%20Stuff%20100%25, and a line end becomes %0A.
        EXPECT_EQ(lines[1], "Path=" + QUrl::toPercentEncoding(path, "/"));
        EXPECT_TRUE(lines[2].startsWith("DeletionDate=") && !lines[2].contains("1999")) << lines[2].toStdString();
        EXPECT_EQ(lines[3], QByteArray());
    }
    EXPECT_EQ(readFile(homeFiles() + QStringLiteral("/Old.lua")), QByteArray("print()"));
    EXPECT_TRUE(QFileInfo::exists(homeFiles() + QStringLiteral("/Old Stuff 100%/Sub/inner.txt")));
    EXPECT_FALSE(trash.moveToTrash(FileItem::fromPath(file))); // gone already
    EXPECT_FALSE(trash.moveToTrash(FileItem()));
}

// The number goes after the whole name, ending included, so the second notes.txt becomes
// notes.txt-0001. Its information file follows the new name, while the Path inside still tells the
// place it came from.
TEST_F(TrashTest, SameNameTwiceGetsQtsNumberedName) {
    const QString first = interfacePath() + QStringLiteral("/A/notes.txt");
    const QString second = interfacePath() + QStringLiteral("/B/notes.txt");
    makeFile(first, "first");
    makeFile(second, "second");
    ASSERT_TRUE(trash.moveToTrash(FileItem::fromPath(first)));
    ASSERT_TRUE(trash.moveToTrash(FileItem::fromPath(second)));
    EXPECT_EQ(namesIn(homeFiles()), (QStringList{QStringLiteral("notes.txt"), QStringLiteral("notes.txt-0001")}));
    EXPECT_EQ(readFile(homeFiles() + QStringLiteral("/notes.txt-0001")), QByteArray("second"));
    EXPECT_TRUE(readFile(homeTrash() + QStringLiteral("/info/notes.txt-0001.trashinfo"))
                    .contains("Path=" + QUrl::toPercentEncoding(second, "/")));
}

// The current folder is an empty temporary one here, so an item that strayed into it would show up
// in the last check.
TEST_F(TrashTest, MissingDataFolderIsMadeRatherThanTrashingIntoTheCurrentFolder) {
    ASSERT_TRUE(QDir(env.dataHome()).removeRecursively());
    QTemporaryDir current;
    ASSERT_TRUE(current.isValid());
    const QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));

    const QString file = interfacePath() + QStringLiteral("/stray.txt");
    makeFile(file);
    const bool moved = trash.moveToTrash(FileItem::fromPath(file));
    // The result is kept and checked later, so no failing check can return while the process still
    // stands in the temporary folder, which is removed when the test ends.
    QDir::setCurrent(oldCurrent);

    EXPECT_TRUE(moved);
    EXPECT_TRUE(QFileInfo::exists(homeFiles() + QStringLiteral("/stray.txt")));
    EXPECT_EQ(namesIn(current.path()), QStringList());
}

// A reported success is not enough: when the item did not end up in the trash, moveToTrash has to
// bring it back and return false. The content at the old place and the empty current folder show
// that both happened.
TEST_F(TrashTest, ItemThatQtPutsOutsideTheTrashComesBack) {
    // With the home trash's name taken by a file, Qt trashes into the current folder and says it worked.
    makeFile(homeTrash());
    QTemporaryDir current;
    ASSERT_TRUE(current.isValid());
    const QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));

    const QString file = interfacePath() + QStringLiteral("/AddOns/Keep/Keep.toc");
    makeFile(file, "keep");
    const bool moved = trash.moveToTrash(FileItem::fromPath(file));
    QDir::setCurrent(oldCurrent);

    EXPECT_FALSE(moved);
    EXPECT_EQ(readFile(file), QByteArray("keep"));
    EXPECT_EQ(namesIn(current.path()), QStringList());
}

// The information file changes its name but not a byte of its content, so the Path still leads to
// the place the folder was trashed from.
TEST_F(TrashTest, RenameInTrashRenamesTheItemAndItsInformationFile) {
    trashCollectingFolder(kCleaned);
    const QByteArray info = readFile(homeTrash() + QStringLiteral("/info/Cleaned Addons.trashinfo"));
    ASSERT_FALSE(info.isEmpty());

    // The item is given by its place in the files folder, not by where it came from. The new name
    // has a space and brackets, which appear unescaped in the name of the information file.
    ASSERT_TRUE(trash.renameInTrash(FileItem::fromPath(homeFiles() + u'/' + kCleaned), QStringLiteral("Renamed (1)")));
    EXPECT_EQ(namesIn(homeFiles()), QStringList{QStringLiteral("Renamed (1)")});
    EXPECT_EQ(namesIn(homeTrash() + QStringLiteral("/info")), QStringList{QStringLiteral("Renamed (1).trashinfo")});
    // Still a valid information file that names where the item came from.
    EXPECT_EQ(readFile(homeTrash() + QStringLiteral("/info/Renamed (1).trashinfo")), info);
    EXPECT_TRUE(info.contains("Path=" + QUrl::toPercentEncoding(interfacePath() + u'/' + kCleaned, "/")));
    EXPECT_TRUE(QFileInfo::exists(homeFiles() + QStringLiteral("/Renamed (1)/AddOns/Foreign/Foreign.toc")));
}

// A refused rename must return false and leave the files and info folders as they were.
TEST_F(TrashTest, RenameInTrashRefusesUnsafeTakenAndOutsideNames) {
    trashCollectingFolder(kCleaned);
    trashCollectingFolder(QStringLiteral("Taken"));
    // An information file without an item: the name Orphan is free among the files but taken in
    // the info folder, so a rename to it would collide there.
    makeFile(homeTrash() + QStringLiteral("/info/Orphan.trashinfo"), "[Trash Info]\n");
    const QString outside = interfacePath() + QStringLiteral("/AddOns/Mine");
    makeFile(outside + QStringLiteral("/Mine.toc"));
    const FileItem trashed = FileItem::fromPath(homeFiles() + u'/' + kCleaned);

    struct Case {
        FileItem item;
        QString newName;
    };
    // In order: an empty name, the parent folder, a path, a taken name, the same name in capitals,
    // a name taken in the info folder alone, an item outside the trash, and an item that does not
    // exist. "TAKEN" is refused although it differs from "Taken" in case.
    const Case cases[] = {
        {trashed, QString()},
        {trashed, QStringLiteral("..")},
        {trashed, QStringLiteral("a/b")},
        {trashed, QStringLiteral("Taken")},
        {trashed, QStringLiteral("TAKEN")},
        {trashed, QStringLiteral("Orphan")},
        {FileItem::fromPath(outside), QStringLiteral("Moved")},
        {FileItem::fromPath(homeFiles() + QStringLiteral("/Missing")), QStringLiteral("Moved")},
    };
    // Listed once before the loop, so every case is measured against the same state and the first
    // one that changes something is named by its trace.
    const QStringList files = namesIn(homeFiles());
    const QStringList infos = namesIn(homeTrash() + QStringLiteral("/info"));
    for (const Case& c : cases) {
        SCOPED_TRACE((c.item.name() + QStringLiteral(" -> ") + c.newName).toStdString());
        EXPECT_FALSE(trash.renameInTrash(c.item, c.newName));
        EXPECT_EQ(namesIn(homeFiles()), files);
        EXPECT_EQ(namesIn(homeTrash() + QStringLiteral("/info")), infos);
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
}

// PrepareTrashForMove frees the plain name by giving the batch that holds it the next free number,
// so that the following batch can be trashed under that name.
TEST_F(TrashTest, PrepareTrashForMoveNumbersTheOlderBatch) {
    struct Case {
        QStringList inTrash;  // trashed in this order, each prepared for like cleaning does
        QStringList expected; // the trash afterwards, after one more PrepareTrashForMove
    };
    const QString one = QStringLiteral("Cleaned Addons (1)");
    const QString two = QStringLiteral("Cleaned Addons (2)");
    const QString other = QStringLiteral("Uninstalled Addons");
    // For two plain batches: the first is trashed as "Cleaned Addons", the second prepare renames
    // it to (1), the second batch takes the plain name, and the last prepare makes that one (2).
    // Where (1) is in the trash beforehand, the plain batch becomes (2). Other names are left
    // alone.
    const Case cases[] = {
        {{kCleaned}, {one}},
        {{kCleaned, kCleaned}, {one, two}},
        {{one, kCleaned}, {one, two}},
        {{one}, {one}},
        {{other}, {other}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inTrash.join(u',').toStdString());
        // Each case starts without any trash folder, so the empty case also covers a prepare that
        // finds nothing to look in. Removing a folder that does not exist counts as success.
        ASSERT_TRUE(QDir(homeTrash()).removeRecursively());
        for (const QString& name : c.inTrash) {
            // Without this step a second plain batch would meet a taken name, and the trash would
            // number it in its own way.
            if (name == kCleaned)
                LumraFunctions::PrepareTrashForMove(kCleaned);
            trashCollectingFolder(name);
        }
        LumraFunctions::PrepareTrashForMove(kCleaned);
        QStringList expected = c.expected;
        expected.sort();
        QStringList expectedInfos;
        for (const QString& name : std::as_const(expected))
            expectedInfos.append(name + QStringLiteral(".trashinfo"));
        EXPECT_EQ(namesIn(homeFiles()), expected);
        EXPECT_EQ(namesIn(homeTrash() + QStringLiteral("/info")), expectedInfos);
    }
}

// A small file system of its own, mounted for the test, so that items lie on another device than the
// home folder. Needs the right to mount (root on the build machines); skipped elsewhere.
class OtherFileSystemTrashTest : public TrashTest {
protected:
    // A skip or a failed ASSERT here keeps the test body from running, but TearDown still runs;
    // m_mounted then tells it that there is nothing to unmount.
    void SetUp() override {
        TrashTest::SetUp();
        ASSERT_TRUE(m_mountDir.isValid());
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=8m"), QStringLiteral("tmpfs"), m_mountDir.path()});
        // A mount program that cannot be started ends up here too, because waitForFinished then
        // returns false.
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.readAllStandardError().toStdString();
        m_mounted = true;
    }
    void TearDown() override {
        // Unmounting has to come before the fixture is destroyed, because QTemporaryDir then
        // removes its folder, and a folder that is still a mount point cannot be removed.
        if (m_mounted) {
            QProcess umount;
            umount.start(QStringLiteral("umount"), {m_mountDir.path()});
            if (!umount.waitForFinished(10000) || umount.exitCode() != 0) {
                // A lazy unmount detaches the file system at once even if something still uses it,
                // which frees the folder for removal.
                QProcess lazy;
                lazy.start(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountDir.path()});
                lazy.waitForFinished(10000);
            }
        }
        TrashTest::TearDown();
    }

    QString mountPath() const { return m_mountDir.path(); }
    // Empties the file system but keeps it mounted, so several cases can share one mount. Since
    // namesIn lists hidden entries, .Trash and .Trash-UID go as well.
    void clearMount() {
        for (const QString& name : namesIn(mountPath())) {
            const QFileInfo entry(mountPath() + u'/' + name);
            // isDir follows links, so a link to a folder has to be told apart here: it is removed
            // itself, without emptying the folder it points to.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }
    // Changes the options of the mounted file system and keeps its content. Going read-only is
    // refused while a file on it is open for writing, so files must be closed first, as makeFile
    // does.
    bool remount(const QString& options) {
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,") + options, mountPath()});
        return mount.waitForFinished(10000) && mount.exitCode() == 0;
    }

private:
    QTemporaryDir m_mountDir;
    bool m_mounted = false;
};

// The trash belongs at the top of the mount, not beside the item or in the home folder, and has
// the same files and info folders as the home trash.
TEST_F(OtherFileSystemTrashTest, ItemGoesToTheTrashAtTheTopOfItsMount) {
    const QString game = mountPath() + QStringLiteral("/World of Warcraft");
    const QString file = game + QStringLiteral("/Interface/AddOns/X/X.toc");
    makeFile(file, "## Title: X");
    const FileItem item = FileItem::fromPath(file);
    const QString expected = mountPath() + QStringLiteral("/.Trash-") + kUid;
    EXPECT_EQ(trash.filesFolderFor(item).absolutePath(), expected + QStringLiteral("/files"));
    // A place that does not exist yet goes by the nearest folder that does.
    EXPECT_EQ(trash.filesFolderFor(FileItem::fromPath(game + QStringLiteral("/Not/Yet/There"))).absolutePath(),
              expected + QStringLiteral("/files"));

    ASSERT_TRUE(trash.moveToTrash(item));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(readFile(expected + QStringLiteral("/files/X.toc")), QByteArray("## Title: X"));
    EXPECT_TRUE(QFileInfo::exists(expected + QStringLiteral("/info/X.toc.trashinfo")));
    EXPECT_FALSE(QFileInfo::exists(homeFiles() + QStringLiteral("/X.toc")));
}

// Asks filesFolderFor first, then moves the item and compares. A real, sticky .Trash wins, with a
// folder for the user inside; otherwise .Trash-UID is used. Where neither can be had, the answer
// is the home trash and the move fails.
TEST_F(OtherFileSystemTrashTest, FilesFolderForAgreesWithWhereQtMoves) {
    const QString sharedTrash = mountPath() + QStringLiteral("/.Trash");
    const QString ownTrash = mountPath() + QStringLiteral("/.Trash-") + kUid;
    const QString sharedOwn = sharedTrash + u'/' + kUid;
    struct Case {
        // Serves as trace text and also picks the branch below. A label that matches no branch
        // prepares nothing and so runs like "none".
        const char* setup;
        QString expectedTrash; // empty: Qt picks the home trash, which cannot take an item from here
    };
    const Case cases[] = {
        {"none", ownTrash},
        {"shared sticky .Trash", sharedOwn},
        {"shared .Trash without the sticky bit", ownTrash},
        {"shared .Trash as a link to a sticky folder", ownTrash},
        {"own trash already there", ownTrash},
        {".Trash-UID taken by a file", QString()},
        {"read-only mount", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        clearMount();
        const std::string setup = c.setup;
        if (setup == "shared sticky .Trash" || setup == "shared .Trash without the sticky bit") {
            ASSERT_TRUE(QDir().mkdir(sharedTrash));
            // The mode given to mkdir is cut by the umask, so it is set exactly afterwards. The
            // two modes differ in the sticky bit alone, which decides the case.
            ASSERT_EQ(
                ::chmod(QFile::encodeName(sharedTrash).constData(), setup == "shared sticky .Trash" ? 01777 : 0777), 0);
        } else if (setup == "shared .Trash as a link to a sticky folder") {
            const QString real = mountPath() + QStringLiteral("/real-trash");
            ASSERT_TRUE(QDir().mkdir(real));
            // The target is sticky, so being a link is the one thing that rules this .Trash out.
            ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 01777), 0);
            ASSERT_TRUE(QFile::link(real, sharedTrash));
        } else if (setup == "own trash already there") {
            // The info folder is left out, so the check for the information file also shows that a
            // missing one is added.
            ASSERT_TRUE(QDir().mkpath(ownTrash + QStringLiteral("/files")));
        } else if (setup == ".Trash-UID taken by a file") {
            makeFile(ownTrash);
        }
        const QString file = mountPath() + QStringLiteral("/Game/item.txt");
        // Has to exist before the remount, as nothing can be written to the mount after it.
        makeFile(file);
        if (setup == "read-only mount") {
            ASSERT_TRUE(remount(QStringLiteral("ro")));
        }

        const FileItem item = FileItem::fromPath(file);
        const QString predicted = trash.filesFolderFor(item).absolutePath();
        const bool moved = trash.moveToTrash(item);
        // Made writable again before the checks, so that clearMount could empty the mount for a
        // case added after this one.
        if (setup == "read-only mount") {
            ASSERT_TRUE(remount(QStringLiteral("rw")));
        }

        if (c.expectedTrash.isEmpty()) {
            EXPECT_EQ(predicted, homeFiles());
            EXPECT_FALSE(moved);
            EXPECT_TRUE(QFileInfo::exists(file)); // left in place
            EXPECT_FALSE(QFileInfo::exists(homeFiles() + QStringLiteral("/item.txt")));
        } else {
            EXPECT_EQ(predicted, c.expectedTrash + QStringLiteral("/files"));
            EXPECT_TRUE(moved);
            EXPECT_FALSE(QFileInfo::exists(file));
            EXPECT_TRUE(QFileInfo::exists(predicted + QStringLiteral("/item.txt")));
            EXPECT_TRUE(QFileInfo::exists(c.expectedTrash + QStringLiteral("/info/item.txt.trashinfo")));
        }
    }
}

// The older batches must be renamed in the trash of the mount that holds the game, while a batch
// of the same name in the home trash stays untouched.
TEST_F(OtherFileSystemTrashTest, PrepareTrashForMoveRenamesInTheMountsTrash) {
    const QString game = mountPath() + QStringLiteral("/World of Warcraft");
    QDir().mkpath(game + QStringLiteral("/Interface/AddOns"));
    // PrepareTrashForMove receives no path, so the context has to name the game folder on the
    // mount.
    LumoraContext::current().installation.wowPath = game;
    trashCollectingFolder(kCleaned); // one batch in the home trash, which must stay as it is
    // Round one finds no batch in the mount's trash and leaves a plain one. Round two renames that
    // to (1) and trashes another, which the call after the loop turns into (2).
    for (int batch = 0; batch < 2; ++batch) {
        LumraFunctions::PrepareTrashForMove(kCleaned);
        const QString folder = game + QStringLiteral("/Interface/") + kCleaned;
        makeFile(folder + QStringLiteral("/AddOns/X/X.toc"));
        ASSERT_TRUE(trash.moveToTrash(FileItem::fromPath(folder)));
    }
    LumraFunctions::PrepareTrashForMove(kCleaned);

    const QString mountTrash = mountPath() + QStringLiteral("/.Trash-") + kUid;
    EXPECT_EQ(namesIn(mountTrash + QStringLiteral("/files")),
              (QStringList{QStringLiteral("Cleaned Addons (1)"), QStringLiteral("Cleaned Addons (2)")}));
    EXPECT_EQ(
        namesIn(mountTrash + QStringLiteral("/info")),
        (QStringList{QStringLiteral("Cleaned Addons (1).trashinfo"), QStringLiteral("Cleaned Addons (2).trashinfo")}));
    EXPECT_EQ(namesIn(homeFiles()), QStringList{kCleaned});
}

} // namespace
