/*
 * Checks the removal of files and folders whose names end in .PreUpdate, in whatever letter case,
 * from a game folder on disk. The tests write files through the fixture, run CleanPreUpdateFiles
 * or the search RollBackFind on the current LumoraContext, and then compare what is left on disk
 * and what the recording window was told. Name clashes reach the cleaning through the findings of
 * the context's UpdateRun, so they have to be noted before the call.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "InstallTestSupport.h"
#include "core/LumoraContext.h"
#include "install/PreUpdateBackups.h"
#include "layout/UpdateFindings.h"
#include "layout/UpdateRun.h"

using namespace Install;

namespace {

// gtest builds a new fixture for each test, so the files written and the window's recorded
// statuses and texts start afresh with its InstallWorld.
class PreUpdateBackupsTest : public ::testing::Test {
protected:
    // The content does not matter here: the tests tell a backup from other files by name and place
    // alone.
    void write(const QString& name) { world.env.writeGameFile(name, "x"); }
    bool exists(const QString& name) const { return world.env.gameFileExists(name); }
    InstallWorld world;
};

TEST_F(PreUpdateBackupsTest, CleaningDeletesEveryBackupAndNothingElse) {
    // One backup for each place and spelling: beside Lumora.txt, in an add-on, deep below one,
    // under DisabledAddOns, and inside a folder that is itself named as a backup.
    const QStringList backups = {
        QStringLiteral("Lumora.txt.PreUpdate"),
        QStringLiteral("Interface/AddOns/X/X.lua.PreUpdate"),
        QStringLiteral("Interface/AddOns/X/Libs/Deep/lib.lua.preupdate"),
        QStringLiteral("Interface/DisabledAddOns/Y/Y.toc.PREUPDATE"),
        QStringLiteral("Interface/AddOns/X/Empty.PreUpdate/inner.lua.PreUpdate"),
    };
    // Live files stay beside their backups. Other.PreUpdate shows that at the top of the game
    // folder the ending alone is not enough, and user.lua that a backup folder's name does not
    // condemn an ordinary file in it.
    const QStringList kept = {
        QStringLiteral("Lumora.txt"),
        QStringLiteral("Interface/AddOns/X/X.lua"),
        QStringLiteral("Interface/AddOns/X/Libs/Deep/lib.lua"),
        QStringLiteral("Interface/AddOns/X/Full.PreUpdate/user.lua"),
        QStringLiteral("Other.PreUpdate"),
    };
    for (const QString& name : backups + kept)
        write(name);

    CleanPreUpdateFiles(LumoraContext::current(), 3);

    for (const QString& name : backups) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(exists(name));
    }
    for (const QString& name : kept) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(exists(name));
    }
    // A backup folder goes once its contents have gone; one that still holds items stays.
    EXPECT_FALSE(exists(QStringLiteral("Interface/AddOns/X/Empty.PreUpdate")));
    EXPECT_TRUE(exists(QStringLiteral("Interface/AddOns/X/Full.PreUpdate")));
    // Comparing the whole list also proves that the status is set once, not once per file or
    // folder.
    EXPECT_EQ(world.window.statuses, QStringList{QStringLiteral("Cleaning PreUpdate files")});
}

// The two folders differ only in case, so this needs a file system that tells them apart. The last
// name given to noteSameNames is the one the update works on; the backups of the other stay, at
// any depth.
TEST_F(PreUpdateBackupsTest, ATwinTheUpdateLeavesAloneKeepsItsBackups) {
    write(QStringLiteral("Interface/AddOns/Bartender4/Bartender4.lua.PreUpdate"));
    write(QStringLiteral("Interface/AddOns/bartender4/Bartender4.lua.PreUpdate"));
    write(QStringLiteral("Interface/AddOns/bartender4/Deep/x.lua.PreUpdate"));
    // The findings hang on the context's run and not on a fixture member, so the test empties them
    // before noting its own clash and again once the cleaning has read them.
    UpdateRun::of(LumoraContext::current()).findings.clear();
    UpdateRun::of(LumoraContext::current())
        .findings.noteSameNames(QStringLiteral("Interface\\AddOns"),
                                {QStringLiteral("Bartender4"), QStringLiteral("bartender4")},
                                QStringLiteral("Bartender4"));
    CleanPreUpdateFiles(LumoraContext::current(), 3);
    UpdateRun::of(LumoraContext::current()).findings.clear();
    EXPECT_FALSE(exists(QStringLiteral("Interface/AddOns/Bartender4/Bartender4.lua.PreUpdate")));
    EXPECT_TRUE(exists(QStringLiteral("Interface/AddOns/bartender4/Bartender4.lua.PreUpdate")));
    EXPECT_TRUE(exists(QStringLiteral("Interface/AddOns/bartender4/Deep/x.lua.PreUpdate")));
}

TEST_F(PreUpdateBackupsTest, NothingToInstallDeletesNothingAndLeavesTheStatusAlone) {
    write(QStringLiteral("Lumora.txt.PreUpdate"));
    write(QStringLiteral("Interface/AddOns/X/X.lua.PreUpdate"));
    // With -1 neither disk nor window changes, although the first test deletes these same two
    // names when it passes 3.
    CleanPreUpdateFiles(LumoraContext::current(), -1);
    EXPECT_TRUE(exists(QStringLiteral("Lumora.txt.PreUpdate")));
    EXPECT_TRUE(exists(QStringLiteral("Interface/AddOns/X/X.lua.PreUpdate")));
    EXPECT_TRUE(world.window.statuses.isEmpty());
    EXPECT_TRUE(world.window.texts.isEmpty());
}

TEST_F(PreUpdateBackupsTest, SearchIsDepthFirstWithFoldersAfterTheirContents) {
    write(QStringLiteral("Interface/AddOns/A/a.PreUpdate"));
    write(QStringLiteral("Interface/AddOns/B.PreUpdate/b.PreUpdate"));
    write(QStringLiteral("Interface/AddOns/B.PreUpdate/Sub/c.PreUpdate"));
    write(QStringLiteral("Interface/AddOns/z.PreUpdate"));
    const FileItem addOns = FileItem::fromPath(world.env.gamePath() + QStringLiteral("/Interface/AddOns"));

    QList<FileItem> found;
    RollBackFind(LumoraContext::current(), addOns, found, false);
    QStringList relative;
    // Cutting the folder's path and one more character, the slash, leaves paths relative to
    // AddOns.
    for (const FileItem& item : found)
        relative.append(item.absolutePath().mid(addOns.absolutePath().size() + 1));
    // B.PreUpdate follows all it holds, so deleting in list order would meet it already emptied.
    // Files and folders are mixed by name, without regard to case: b.PreUpdate comes before Sub.
    EXPECT_EQ(relative, (QStringList{QStringLiteral("A/a.PreUpdate"), QStringLiteral("B.PreUpdate/b.PreUpdate"),
                                     QStringLiteral("B.PreUpdate/Sub/c.PreUpdate"), QStringLiteral("B.PreUpdate"),
                                     QStringLiteral("z.PreUpdate")}));
    // Every folder is reported before and after its contents, with its position in its folder.
    const QList<RecordingMainWindow::Text> expected = {
        {QStringLiteral("Checking folder A"), 1},           {QStringLiteral("Checking folder A"), 1},
        {QStringLiteral("Checking folder B.PreUpdate"), 2}, {QStringLiteral("Checking folder Sub"), 2},
        {QStringLiteral("Checking folder Sub"), 2},         {QStringLiteral("Checking folder B.PreUpdate"), 2},
    };
    // Files take a position but send no text: Sub is 2 because b.PreUpdate is 1 in the same
    // folder, and z.PreUpdate, third in AddOns, is not mentioned.
    EXPECT_EQ(world.window.texts, expected);

    world.window.texts.clear();
    QList<FileItem> quietly;
    // The last argument silences the window only; the items found and their order are the same.
    RollBackFind(LumoraContext::current(), addOns, quietly, true);
    EXPECT_EQ(quietly, found);
    EXPECT_TRUE(world.window.texts.isEmpty());

    QList<FileItem> none;
    // A default-constructed item names no folder, and the search then adds nothing.
    RollBackFind(LumoraContext::current(), FileItem(), none, false);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(PreUpdateBackupsTest, LinkedFoldersAreNotEntered) {
    const QString outside = world.env.root() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(outside + QStringLiteral("/keep.PreUpdate")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside, world.env.gamePath() + QStringLiteral("/Interface/AddOns/Linked")));
    // A link back into its own tree would otherwise be walked forever.
    ASSERT_TRUE(QFile::link(world.env.gamePath() + QStringLiteral("/Interface"),
                            world.env.gamePath() + QStringLiteral("/Interface/AddOns/Loop")));

    CleanPreUpdateFiles(LumoraContext::current(), 0);

    // The file's name fits a backup, so it would be deleted if the search went in through Linked.
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.PreUpdate")));
}

} // namespace
