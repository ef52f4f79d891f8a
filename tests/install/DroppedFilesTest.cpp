/*
 * Removes files that a new release no longer lists and checks each place where that shows: the
 * disk, the stored file list, the trash, the report and the record of the update run. A test
 * installs files with matching records, calls removeDropped with a release list and then compares.
 * The run is shared between the context and the fixture, which reads the results from it. The last
 * two tests go on to the written record of the removals and restore from it, or are refused.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "InstallTestSupport.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/UpdateRecord.h"
#include "install/DroppedFiles.h"
#include "layout/UpdateRun.h"
#include "support/FolderTrash.h"
#include "support/QtPrinters.h"

namespace {

const QString kKept = QStringLiteral("Interface\\AddOns\\X\\X.toc");
// Two folders deep below AddOns, so a test can see which of the emptied folders go. The release
// used in the tests lists kKept and not this one.
const QString kDropped = QStringLiteral("Interface\\AddOns\\Y\\Sub\\y.lua");

class DroppedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The context must hold the run before removeDropped is called, as the tests read the
        // outcome from this same run's record.
        LumoraContext::current().update = run;
        world.fetcher.setCurrentFiles(&run->fileList);
    }
    // Gives up the context's share of the run, so the next test does not start with this one's.
    void TearDown() override { LumoraContext::current().update.reset(); }

    // Installed and recorded, each as it was installed.
    void install(const QString& placed, const QString& recordName) {
        // The text is made from the place, and the record gets the same text, so file and record
        // agree. The two names differ only for a disabled addon.
        world.env.writeGameFile(placed, "contents of " + placed.toUtf8());
        world.storeFile(recordName, "contents of " + placed.toUtf8());
    }
    void removeDropped(const LumoraFileList& release, bool installed = true) {
        // Leaves only this call's lines in the report, which one test compares as a whole.
        report.clear();
        DroppedFiles::removeDropped(LumoraContext::current(), release, *world.env.prefs, world.env.game(), installed,
                                    report);
    }
    LumoraFileList releaseOfKept() const { return {InstallWorld::record(kKept, "x")}; }

    InstallWorld world;
    // Needs world's root for its path, so it must stay declared after world; members are
    // initialised in the order of declaration.
    FolderTrash trash{world.env.root() + QStringLiteral("/trash")};
    std::shared_ptr<UpdateRun> run = std::make_shared<UpdateRun>();
    // Refers into *run, so it must come after run, and run must not be pointed at another object
    // while a test uses it.
    UpdateRecord& record = run->record;
    QString report;
};

TEST_F(DroppedFilesTest, AServerListOfNoFilesRemovesNothing) {
    install(kKept, kKept);
    install(kDropped, kDropped);
    removeDropped({});
    EXPECT_TRUE(world.env.gameFileExists(kDropped));
    // Two records are stored and 1 is expected; further down, three give 2. The count is thus one
    // less than the number of records.
    EXPECT_EQ(world.env.prefs->GetFileCount(), 1);
    EXPECT_TRUE(trash.trashedNames().isEmpty());
}

// A disabled addon's file lies at its disabled place and is recorded at its enabled one; the folders it
// leaves empty go, the addon folders stay.
TEST_F(DroppedFilesTest, ADroppedFileOfADisabledAddonGoesWithTheFoldersItLeavesEmpty) {
    install(kKept, kKept);
    const QString disabled = QStringLiteral("Interface\\DisabledAddOns\\Y\\Sub\\y.lua");
    install(disabled, kDropped);
    removeDropped(releaseOfKept());
    // The run's record names the place on the disk, while the stored list below loses the entry
    // under its enabled name.
    EXPECT_EQ(record.removed, QStringList{disabled});
    // Only the file went to the trash; the emptied folders Sub and Y are not among the trashed
    // names.
    EXPECT_EQ(trash.trashedNames(), QStringList{QStringLiteral("y.lua")});
    EXPECT_FALSE(QFileInfo::exists(world.env.gamePath() + QStringLiteral("/Interface/DisabledAddOns/Y")));
    EXPECT_TRUE(QFileInfo::exists(world.env.gamePath() + QStringLiteral("/Interface/DisabledAddOns")));
    EXPECT_EQ(world.env.prefs->BuildFileList(), QStringList{kKept});
    EXPECT_EQ(report, QStringLiteral("Removed: ") + disabled + u'\n');
}

// A stored list may name a file twice, in another case: one file on the disk, removed once, both records
// gone.
TEST_F(DroppedFilesTest, AFileStoredTwiceInAnotherCaseIsRemovedOnceAndBothRecordsGo) {
    install(kKept, kKept);
    install(kDropped, kDropped);
    // Index -1 adds a record instead of replacing one. Its checksum is that of the text on the
    // disk, so both records match the one file.
    world.env.prefs->SetFile(-1,
                             makeLumoraFile(kDropped.toUpper(), InstallWorld::md5("contents of " + kDropped.toUtf8())));
    ASSERT_EQ(world.env.prefs->GetFileCount(), 2);
    removeDropped(releaseOfKept());
    EXPECT_EQ(record.removed, QStringList{kDropped});
    // The streamed text is evaluated only when the check fails, which is when the list has a first
    // element.
    EXPECT_TRUE(record.leftInPlace.isEmpty()) << record.leftInPlace.first().reason.toStdString();
    EXPECT_EQ(world.env.prefs->BuildFileList(), QStringList{kKept});
}

TEST_F(DroppedFilesTest, ADroppedFileInALinkedAddonIsLeftAloneAndLosesItsRecord) {
    install(kKept, kKept);
    const QString elsewhere = world.env.root() + QStringLiteral("/elsewhere/Y/Sub");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QFile target(elsewhere + QStringLiteral("/y.lua"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("contents of " + kDropped.toUtf8());
    target.close();
    // The link stands in for the addon folder Y, two levels above the file, so y.lua itself is a
    // plain file that is merely reached through a link.
    ASSERT_TRUE(QFile::link(world.env.root() + QStringLiteral("/elsewhere/Y"),
                            world.env.gamePath() + QStringLiteral("/Interface/AddOns/Y")));
    // Only the record is stored, as the file is already there through the link. The contents
    // agree, so a difference in them can't be why the file is left.
    world.storeFile(kDropped, "contents of " + kDropped.toUtf8());
    removeDropped(releaseOfKept());
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/y.lua")));
    EXPECT_TRUE(trash.trashedNames().isEmpty());
    ASSERT_EQ(record.leftInPlace.size(), 1);
    EXPECT_EQ(record.leftInPlace.first().reason, QStringLiteral("it lies in an addon that is a symbolic link"));
    EXPECT_EQ(world.env.prefs->BuildFileList(), QStringList{kKept});
}

// The record of the removals is outside input: one that names a place outside the game folder is refused
// whole, and nothing is written.
TEST_F(DroppedFilesTest, ARecordNamingAPlaceOutsideTheGameFolderIsRefused) {
    install(kKept, kKept);
    install(kDropped, kDropped);
    removeDropped(releaseOfKept());
    ASSERT_EQ(record.removed, QStringList{kDropped});
    QString problem;
    // The record passes before it is edited, so the refusal further down comes from the edit
    // alone.
    ASSERT_TRUE(DroppedFiles::checkRestorable(world.env.game().absolutePath(), &problem)) << problem.toStdString();

    QFile list(DroppedFiles::recordFolder(world.env.game().absolutePath()) + QStringLiteral("/Removed Files.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QByteArray text = list.readAll();
    list.close();
    // The two names on the line are equal for an enabled addon; only the second is changed. Its
    // first ".." leaves Interface and its second leaves the game folder.
    text.replace("Interface\\AddOns\\Y\\Sub\\y.lua\tInterface\\AddOns\\Y\\Sub\\y.lua",
                 "Interface\\AddOns\\Y\\Sub\\y.lua\tInterface\\..\\..\\escaped.lua");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(text);
    list.close();

    EXPECT_FALSE(DroppedFiles::checkRestorable(world.env.game().absolutePath(), &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("cannot be used"))) << problem.toStdString();
    QStringList restored;
    // Called in spite of the failed check, to show that restore refuses by itself as well.
    EXPECT_FALSE(DroppedFiles::restore(world.env.game().absolutePath(), *world.env.prefs, &restored, &problem));
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(world.env.root() + QStringLiteral("/escaped.lua")));
    EXPECT_FALSE(world.env.gameFileExists(kDropped));
}

// Something the player put where a removed file was is never overwritten by a roll-back.
TEST_F(DroppedFilesTest, ARestoreIsRefusedWhileSomethingElseLiesInARemovedFilesPlace) {
    install(kKept, kKept);
    install(kDropped, kDropped);
    removeDropped(releaseOfKept());
    world.env.writeGameFile(kDropped, "the player's own");
    QString problem;
    EXPECT_FALSE(DroppedFiles::checkRestorable(world.env.game().absolutePath(), &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("Move it away"))) << problem.toStdString();
    EXPECT_EQ(world.env.readGameFile(kDropped), "the player's own");

    // With the other file gone, the same record is accepted again: the refusal did not use it up.
    ASSERT_TRUE(QFile::remove(world.env.gamePath() + QStringLiteral("/Interface/AddOns/Y/Sub/y.lua")));
    ASSERT_TRUE(DroppedFiles::checkRestorable(world.env.game().absolutePath(), &problem)) << problem.toStdString();
    QStringList restored;
    ASSERT_TRUE(DroppedFiles::restore(world.env.game().absolutePath(), *world.env.prefs, &restored, &problem))
        << problem.toStdString();
    EXPECT_EQ(restored, QStringList{kDropped});
    EXPECT_EQ(world.env.readGameFile(kDropped), "contents of " + kDropped.toUtf8());
    EXPECT_GE(world.env.prefs->GetFileIndex(kDropped), 0);
    // A completed restore takes the record folder away, so the same removals are not offered a
    // second time.
    EXPECT_FALSE(QFileInfo::exists(DroppedFiles::recordFolder(world.env.game().absolutePath())));
}

} // namespace
