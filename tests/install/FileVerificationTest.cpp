/*
 * Tests the two checks that compare installed files with the server's list and mark each record
 * with changeType 0 for nothing to do, 1 for changed and 2 for missing. The complete check
 * compares the length and the contents on disk, while the quick check compares the stored sums and
 * looks at the disk only for existence and length. A test fills the list with serverFile(), the
 * disk with writeGameFile() or writeAppFile() and the stored sums with storeFile(), then runs
 * world.check(). Marks are read back from the list of the current UpdateRun by position, so the
 * order in which files are added matters.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

#include "InstallTestSupport.h"
#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "install/FileVerification.h"
#include "layout/UpdateFindings.h"
#include "layout/UpdateRun.h"

using namespace FileCheckingAndInstallFunctions;

namespace {

const QString Toc = QStringLiteral("Interface\\AddOns\\X\\X.toc");
const QString Lua = QStringLiteral("Interface\\AddOns\\X\\Core.lua");

// Runs every complete-check test once digesting on the checking thread and once on worker threads.
class CompleteCheckTest : public ::testing::TestWithParam<int> {
protected:
    // Runs after world has been built, and TearDown runs before it is destroyed, so the thread
    // count is set and given back while the fixture's context is in use.
    void SetUp() override { setDigestThreads(LumoraContext::current(), GetParam()); }
    void TearDown() override { setDigestThreads(LumoraContext::current(), -1); }
    InstallWorld world;
};

// A parameter of 0 keeps the digesting on the checking thread, and 3 uses that many workers. The
// names take the place of the numbers in the test output.
INSTANTIATE_TEST_SUITE_P(Threads, CompleteCheckTest, ::testing::Values(0, 3),
                         [](const auto& param) { return param.param == 0 ? "OnCheckingThread" : "OnWorkers"; });

// One row for each file of the list, in the same order.
struct Expected {
    QString name;
    qint32 changeType;
    bool install;
};

// Compares by position and checks the name first, since marks read from the wrong record would
// mislead. The assertion ends only this helper, so the calling test goes on. The table may cover
// just the start of the list but must not be longer than it.
void expectMarks(const QList<Expected>& table) {
    for (qsizetype i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table.at(i).name.toStdString());
        const LumoraFilePtr& f = UpdateRun::of(LumoraContext::current()).fileList.at(i);
        ASSERT_EQ(f->fileName, table.at(i).name);
        EXPECT_EQ(f->changeType, table.at(i).changeType);
        EXPECT_EQ(f->install, table.at(i).install);
    }
}

TEST_P(CompleteCheckTest, MarksFilesByLengthAndContentsInListOrder) {
    const QByteArray same = "## Title: X\n";
    const QByteArray lua = InstallWorld::contents(4000, 1);
    QByteArray oneByte = lua;
    // Keeps the length at 4000, so only a comparison of the contents can find the change.
    oneByte[1234] = 'Z';
    // 17 bytes more than 3 MiB, so a reader that works in blocks of a round size is left with a
    // short last one.
    const QByteArray big = InstallWorld::contents(3 * 1024 * 1024 + 17, 2);
    QByteArray bigChangedAtEnd = big;
    // Changes the byte at 3145743, which lies among the last 17. A digest that dropped the short
    // end would call the file unchanged.
    bigChangedAtEnd[big.size() - 2] = '!';

    struct Case {
        QString name;
        QByteArray server;
        QString writtenAs; // empty: not installed
        QByteArray installed;
        qint32 changeType;
    };
    const QString gone = QStringLiteral("Interface\\AddOns\\X\\Gone.lua");
    const QString shortFile = QStringLiteral("Interface\\AddOns\\X\\Short.lua");
    const QString movedToc = QStringLiteral("Interface\\AddOns\\Moved\\Moved.toc");
    const QString movedLua = QStringLiteral("Interface\\AddOns\\Moved\\Edited.lua");
    const QString big2 = QStringLiteral("Interface\\AddOns\\X\\Big2.lua");
    // A file found in the disabled folder counts as installed and is compared there, which gives 0
    // for Moved.toc and 1 for the edited file beside it. BIG.LUA finds Big.lua because names are
    // matched without regard to case. The two empty files differ only in being there: Empty.txt
    // gives 0 and Absent.txt gives 2, so having no contents must not be taken for being missing,
    // or the other way round.
    const QList<Case> cases = {
        {Toc, same, Toc, same, 0},
        {Lua, lua, Lua, oneByte, 1},
        {gone, lua, {}, {}, 2},
        {QStringLiteral("Interface\\AddOns\\NoFolder\\NoFolder.toc"), same, {}, {}, 2},
        {shortFile, lua, shortFile, lua.left(3999), 1},
        {movedToc, same, QStringLiteral("Interface\\DisabledAddOns\\Moved\\Moved.toc"), same, 0},
        {movedLua, lua, QStringLiteral("Interface\\DisabledAddOns\\Moved\\Edited.lua"), oneByte, 1},
        {QStringLiteral("interface\\addons\\x\\BIG.LUA"), big, QStringLiteral("Interface\\AddOns\\X\\Big.lua"), big, 0},
        {big2, big, big2, bigChangedAtEnd, 1},
        {QStringLiteral("Interface\\AddOns\\X\\Empty.txt"),
         {},
         QStringLiteral("Interface\\AddOns\\X\\Empty.txt"),
         {},
         0},
        {QStringLiteral("Interface\\AddOns\\X\\Absent.txt"), {}, {}, {}, 2},
    };
    for (const Case& c : cases) {
        world.serverFile(c.name, c.server);
        if (!c.writtenAs.isEmpty())
            world.env.writeGameFile(c.writtenAs, c.installed);
    }
    // Marks from an earlier run are reset for every file.
    for (const LumoraFilePtr& f : std::as_const(UpdateRun::of(LumoraContext::current()).fileList)) {
        // 7 is a value the check does not set, so a record it passed over would show.
        f->changeType = 7;
        f->install = true;
    }

    world.check(&PerformCompleteCheck);

    QList<Expected> table;
    QStringList changed;
    for (const Case& c : cases) {
        // For every file here install follows from the mark: it is set exactly when changeType is
        // not 0.
        table.append({c.name, c.changeType, c.changeType != 0});
        if (c.changeType != 0)
            changed.append(c.name);
    }
    expectMarks(table);
    EXPECT_EQ(world.changedNames(), changed);
    EXPECT_EQ(world.window.statuses, QStringList{QStringLiteral("Checking Lumora Files")});
    ASSERT_EQ(world.window.texts.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(world.window.texts.at(i),
                  (RecordingMainWindow::Text{QStringLiteral("Checking file ") + cases.at(i).name, qint32(i)}));
    // Positions count from zero, so with eleven files the bar runs from 0 to 10 and the last text
    // carries 10.
    const qint32 n = qint32(cases.size()) - 1;
    EXPECT_EQ(world.window.bars.first(), qMakePair(0, n));
    EXPECT_EQ(world.window.bars.last(), qMakePair(n, n));
}

// The digest made here is in lower case, so the comparison must not depend on the case of the
// server's letters.
TEST_P(CompleteCheckTest, UpperCaseSumFromTheServerMatches) {
    world.env.writeGameFile(Toc, "## Title: X\n");
    world.serverFile(Toc, "## Title: X\n")->md5Sum = InstallWorld::md5("## Title: X\n").toUpper();
    world.check(&PerformCompleteCheck);
    EXPECT_EQ(UpdateRun::of(LumoraContext::current()).fileList.at(0)->changeType, 0);
    EXPECT_TRUE(world.fetcher.changedFiles().isEmpty());
}

// Lumora.exe is never offered, even though its copy differs from the list. The updater's own file
// is looked for in the program folder, whatever the case of its name, and is left alone while
// automatic updates are off.
TEST_P(CompleteCheckTest, ProgramFilesFollowTheirOwnRules) {
    struct Case {
        const char* what;
        bool dontAutoUpdate;
        QByteArray inAppFolder; // empty: not there
        qint32 appChangeType;
    };
    const QList<Case> cases = {
        {"auto update off", true, {}, 0},
        {"missing", false, {}, 2},
        {"up to date", false, "app v1", 0},
        {"changed", false, "app v0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallWorld w;
        // Set again after w is built, so that the count under test holds whatever a new world does
        // to the shared context.
        setDigestThreads(LumoraContext::current(), GetParam());
        LumoraContext::current().dontAutoUpdate = c.dontAutoUpdate;
        w.serverFile(QStringLiteral("Lumora.exe"), "exe v1");
        // Differs from the server's version on purpose: the 0 expected below comes from the rule
        // for this name and not from equal contents.
        w.env.writeGameFile(QStringLiteral("Lumora.exe"), "exe v0");
        w.serverFile(QStringLiteral("lumora.APP"), "app v1");
        // A copy in the game folder is not the program's.
        w.env.writeGameFile(QStringLiteral("lumora.APP"), "app v1");
        // "app v0" and "app v1" have the same length, so the changed case is decided by the
        // contents.
        if (!c.inAppFolder.isEmpty())
            w.writeAppFile(QStringLiteral("lumora.APP"), c.inAppFolder);

        w.check(&PerformCompleteCheck);

        EXPECT_EQ(UpdateRun::of(LumoraContext::current()).fileList.at(0)->changeType, 0);
        EXPECT_FALSE(UpdateRun::of(LumoraContext::current()).fileList.at(0)->install);
        EXPECT_EQ(UpdateRun::of(LumoraContext::current()).fileList.at(1)->changeType, c.appChangeType);
        EXPECT_EQ(w.changedNames(), c.appChangeType ? QStringList{QStringLiteral("lumora.APP")} : QStringList());
    }
}

TEST_P(CompleteCheckTest, CancelStopsBeforeTheNextFileAndLeavesLaterFilesAlone) {
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("Interface\\AddOns\\X\\f%1.lua").arg(i);
        world.serverFile(name, InstallWorld::contents(20000, i));
        // Every installed copy has the right length but other contents, so without the cancel all
        // 40 files would be marked 1.
        world.env.writeGameFile(name, InstallWorld::contents(20000, i + 100));
    }
    for (const LumoraFilePtr& f : std::as_const(UpdateRun::of(LumoraContext::current()).fileList)) {
        f->changeType = 7;
        f->install = true;
        f->ProtectedFile = true;
    }
    // Asks for the cancel while the text of the third file is shown. That file is still compared
    // and marked, so three changes are found.
    world.window.onText = [](const QString&, qint32 index) {
        if (index == 2)
            UpdateRun::of(LumoraContext::current()).cancelRequested = true;
    };

    world.check(&PerformCompleteCheck);

    EXPECT_EQ(world.fetcher.changedFiles().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(UpdateRun::of(LumoraContext::current()).fileList.at(i)->changeType, 1);
    // The file at which the cancel is seen has its marks reset, and the loop stops there.
    EXPECT_EQ(UpdateRun::of(LumoraContext::current()).fileList.at(3)->changeType, 0);
    EXPECT_FALSE(UpdateRun::of(LumoraContext::current()).fileList.at(3)->install);
    // With worker threads, files ahead of the loop may already have been digested by now. Their
    // records must still be untouched, so only the loop itself may write marks.
    for (int i = 4; i < 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(UpdateRun::of(LumoraContext::current()).fileList.at(i)->changeType, 7);
        EXPECT_TRUE(UpdateRun::of(LumoraContext::current()).fileList.at(i)->install);
        EXPECT_TRUE(UpdateRun::of(LumoraContext::current()).fileList.at(i)->ProtectedFile);
    }
    EXPECT_EQ(world.window.texts.size(), 3);
}

// The check adds to the list of changed files and does not clear it, so the entry from before
// stays. A caller that checks twice has to clear the list itself.
TEST_P(CompleteCheckTest, EmptyListShowsTheStatusOnly) {
    const LumoraFilePtr earlier = makeLumoraFile(Toc);
    world.fetcher.addChangedFile(earlier);
    world.check(&PerformCompleteCheck);
    EXPECT_EQ(world.window.statuses, QStringList{QStringLiteral("Checking Lumora Files")});
    EXPECT_TRUE(world.window.texts.isEmpty());
    EXPECT_EQ(world.fetcher.changedFiles(), LumoraFileList{earlier});
}

// What has a file's name but is no file (a folder, a link to nothing) is missing for the check: it is never
// read, and the installation replaces the link or says what to move.
TEST_P(CompleteCheckTest, AnEntryOfAnotherKindIsMissingAndNotRead) {
    world.env.writeGameFile(Toc, "## Title: X\n");
    world.serverFile(Toc, "## Title: X\n");
    // The list expects an empty file here, so the folder must not pass for a file without
    // contents.
    const QString folder = QStringLiteral("Interface\\AddOns\\X\\Data");
    QDir().mkpath(world.env.gamePath() + QStringLiteral("/Interface/AddOns/X/Data"));
    world.serverFile(folder, {});
    const QString dangling = QStringLiteral("Interface\\AddOns\\X\\Gone.lua");
    // The target is given first and the name of the link second. Nothing exists at the target, so
    // the link is there while the file it stands for is not.
    ASSERT_TRUE(QFile::link(world.env.root() + QStringLiteral("/nowhere.lua"),
                            world.env.gamePath() + QStringLiteral("/Interface/AddOns/X/Gone.lua")));
    world.serverFile(dangling, "gone");

    world.check(&PerformCompleteCheck);
    expectMarks({{Toc, 0, false}, {folder, 2, true}, {dangling, 2, true}});
}

// A file that cannot be read (here: gone between the folder's listing and the read) stops the check with
// an error naming it.
TEST(CompleteCheckErrorTest, AFileThatCannotBeReadRaisesAnErrorNamingIt) {
    InstallWorld world;
    // With worker threads the file could be read before its text is shown and removed. On the
    // checking thread the read comes after the text.
    setDigestThreads(LumoraContext::current(), 0);
    world.env.writeGameFile(Toc, "## Title: X\n");
    world.serverFile(Toc, "## Title: X\n");
    world.env.writeGameFile(Lua, "lua");
    world.serverFile(Lua, "lua");
    // The text appears after the folder has been listed and before the file is read, so removing
    // the file here makes it vanish between the two.
    world.window.onText = [&](const QString& text, qint32) {
        if (text == QStringLiteral("Checking file ") + Lua)
            QFile::remove(world.env.gamePath() + QStringLiteral("/Interface/AddOns/X/Core.lua"));
    };
    try {
        world.check(&PerformCompleteCheck);
        // Records the failure without leaving the test, so the thread count is still put back
        // below.
        ADD_FAILURE() << "no error raised";
    } catch (const LumoraError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The file %1 could not be read to check it: %2/Interface/AddOns/X/"
                                                  "Core.lua: No such file or directory")
                                       .arg(Lua, world.env.gamePath()));
    }
    setDigestThreads(LumoraContext::current(), -1);
    // The mark was reset when the file's turn came, and the error stopped the check before a new
    // one was set.
    EXPECT_EQ(UpdateRun::of(LumoraContext::current()).fileList.at(1)->changeType, 0);
}

// Tests the comparison of a single file. It answers whether the file has to be installed, and it
// writes changeType only when the answer is yes.
TEST(CheckFileTest, MarksMissingLengthAndContents) {
    InstallWorld world;
    world.env.writeGameFile(Toc, "abc");
    const FileItem item = world.env.game().child(QStringLiteral("Interface")).child(QStringLiteral("AddOns"));
    const FileItem toc = item.child(QStringLiteral("X")).child(QStringLiteral("X.toc"));
    struct Case {
        FileItem item;
        QByteArray server;
        bool install;
        qint32 changeType;
    };
    // "abcd" differs from the installed "abc" in length, "abd" only in contents; both give 1. For
    // the equal file the 5 set beforehand stays, so the caller has to reset the marks before it
    // calls this.
    const QList<Case> cases = {
        {item.child(QStringLiteral("X")).child(QStringLiteral("none.lua")), "abc", true, 2},
        {toc, "abcd", true, 1},
        {toc, "abd", true, 1},
        {toc, "abc", false, 5},
    };
    for (const Case& c : cases) {
        const LumoraFilePtr f = InstallWorld::record(Toc, c.server);
        f->changeType = 5;
        EXPECT_EQ(CheckFile(c.item, *f), c.install);
        EXPECT_EQ(f->changeType, c.changeType);
    }
}

class QuickCheckTest : public ::testing::Test {
protected:
    InstallWorld world;
};

// Runs the same files with and without the existence test. The stored sum decides first: an absent
// record gives 2 and a different sum gives 1 in both rounds. Only a file whose record agrees with
// the list depends on the disk, and it becomes 2 only when the test is on and the file is gone.
TEST_F(QuickCheckTest, TrustsTheStoredSumsAndTestsExistence) {
    const QByteArray v1 = "version 1";
    const QByteArray v2 = "version 2";
    struct Case {
        QString name;
        QByteArray server;
        QByteArray stored; // empty: not in the stored list
        QString storedAs;  // stored under another name
        QString writtenAs; // empty: not installed
        qint32 changeType;
        qint32 withoutExistence; // the mark when LumoraContext::current().skipMissingCheck is set
    };
    const QString moved = QStringLiteral("Interface\\AddOns\\Moved\\Moved.toc");
    const QString movedDisabled = QStringLiteral("Interface\\DisabledAddOns\\Moved\\Moved.toc");
    const QString storedDisabled = QStringLiteral("Interface\\AddOns\\Off\\Off.toc");
    // Off.toc has its record under the disabled name and is still found by its enabled one. The
    // file under WTF is absent but stays 0, so the existence test does not reach it, and
    // Lumora.exe stays 0 although its sums differ.
    const QList<Case> cases = {
        {Toc, v1, v1, {}, Toc, 0, 0},
        // One changed byte at the right length: only the recorded sum counts.
        {Lua, v1, v1, {}, Lua, 0, 0},
        {QStringLiteral("Interface\\AddOns\\X\\New.lua"),
         v2,
         v1,
         {},
         QStringLiteral("Interface\\AddOns\\X\\New.lua"),
         1,
         1},
        {QStringLiteral("Interface\\AddOns\\X\\Unknown.lua"),
         v1,
         {},
         {},
         QStringLiteral("Interface\\AddOns\\X\\Unknown.lua"),
         2,
         2},
        {QStringLiteral("Interface\\AddOns\\X\\Deleted.lua"), v1, v1, {}, {}, 2, 0},
        {moved, v1, v1, {}, movedDisabled, 0, 0},
        {storedDisabled, v1, v1, QStringLiteral("Interface\\DisabledAddOns\\Off\\Off.toc"),
         QStringLiteral("Interface\\DisabledAddOns\\Off\\Off.toc"), 0, 0},
        {QStringLiteral("Interface\\AddOns\\Nowhere\\Nowhere.toc"), v1, v1, {}, {}, 2, 0},
        {QStringLiteral("Lumora.txt"), v1, v1, {}, QStringLiteral("Lumora.txt"), 0, 0},
        {QStringLiteral("WTF\\Config.wtf"), v1, v1, {}, {}, 0, 0},
        {QStringLiteral("Lumora.exe"), v2, v1, {}, {}, 0, 0},
    };
    for (bool skipMissing : {false, true}) {
        SCOPED_TRACE(skipMissing ? "without existence test" : "with existence test");
        InstallWorld w;
        // Set once w exists, so it applies to the world this round checks.
        LumoraContext::current().skipMissingCheck = skipMissing;
        for (const Case& c : cases) {
            w.serverFile(c.name, c.server);
            if (!c.stored.isEmpty())
                w.storeFile(c.storedAs.isEmpty() ? c.name : c.storedAs, c.stored);
            // Unknown.lua has no stored contents and is written empty. Its length is therefore
            // wrong as well, yet it is expected as 2 and not 1, since the absent record outranks
            // what lies on the disk.
            if (!c.writtenAs.isEmpty())
                w.env.writeGameFile(c.writtenAs, c.name == Lua ? QByteArray("version X") : c.stored);
        }
        // The server's sum in upper case matches the stored one.
        UpdateRun::of(LumoraContext::current()).fileList.at(0)->md5Sum =
            UpdateRun::of(LumoraContext::current()).fileList.at(0)->md5Sum.toUpper();

        w.check(&PerformQuickCheck);

        QList<Expected> table;
        QStringList changed;
        for (const Case& c : cases) {
            const qint32 mark = skipMissing ? c.withoutExistence : c.changeType;
            // A file marked in either round is also selected for installation and added to the
            // changed files.
            table.append({c.name, mark, mark != 0});
            if (mark != 0)
                changed.append(c.name);
        }
        expectMarks(table);
        EXPECT_EQ(w.changedNames(), changed);
        EXPECT_EQ(w.window.statuses, QStringList{QStringLiteral("Checking Lumora Files")});
        // Every file but the never-checked program shows its progress text.
        EXPECT_EQ(w.window.texts.size(), cases.size() - 1);
        EXPECT_EQ(w.window.texts.first(), (RecordingMainWindow::Text{QStringLiteral("Checking file ") + Toc, 0}));
    }
}

TEST_F(QuickCheckTest, AProtectedFileThatIsNotInstalledIsLeftOutAndNamed) {
    const QByteArray v1 = "version 1";
    // Gone is in neither addon folder; a file of Here is missing; Off lies in the disabled folder.
    const QString goneToc = QStringLiteral("Interface\\AddOns\\Gone\\Gone.toc");
    const QString goneLua = QStringLiteral("Interface\\AddOns\\Gone\\Gone.lua");
    const QString hereToc = QStringLiteral("Interface\\AddOns\\Here\\Here.toc");
    const QString kept = QStringLiteral("Interface\\AddOns\\Here\\Kept.lua");
    const QString offToc = QStringLiteral("Interface\\AddOns\\Off\\Off.toc");
    // Each file has a record that agrees with the list, so nothing but its absence from the disk
    // can make it stand out.
    for (const QString& name : {goneToc, goneLua, hereToc, kept, offToc}) {
        world.serverFile(name, v1);
        world.storeFile(name, v1);
    }
    world.env.writeGameFile(hereToc, v1);
    world.env.writeGameFile(QStringLiteral("Interface\\DisabledAddOns\\Off\\Off.toc"), v1);
    world.env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    {
        // Closed off in a block of its own, so the registry is saved and gone before the check
        // runs.
        UnifiedNoPatch registry(LumoraContext::current());
        registry.OpenFile();
        // Protection is given in three forms: by the addon's bare name, by the full name of a
        // single file and by the addon's folder. All three have to be understood, which leaves
        // Here.toc as the only unprotected file.
        for (const char* key : {"Gone", "Interface\\AddOns\\Here\\Kept.lua", "Interface\\AddOns\\Off"})
            registry.AddAddOn(QString::fromLatin1(key), FileItem());
        registry.SaveAddOns();
    }

    world.check(&PerformQuickCheck);

    for (const LumoraFilePtr& file : UpdateRun::of(LumoraContext::current()).fileList) {
        SCOPED_TRACE(file->fileName.toStdString());
        EXPECT_EQ(file->ProtectedFile, file->fileName != hereToc);
    }
    const QList<UpdateFindings::ProtectedMissing>& found =
        UpdateRun::of(LumoraContext::current()).findings.protectedMissing();
    // Two findings come from four protected files. Both files of Gone are joined into one entry
    // because the whole addon is absent, Kept.lua is named alone because its addon is installed,
    // and Off is not named because it lies in the disabled folder.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0).name, QStringLiteral("Interface\\AddOns\\Gone"));
    EXPECT_EQ(found.at(0).files, 2);
    EXPECT_TRUE(found.at(0).addOn);
    EXPECT_EQ(found.at(1).name, kept);
    EXPECT_FALSE(found.at(1).addOn);
    EXPECT_EQ(UpdateRun::of(LumoraContext::current()).findings.reportText(),
              QStringLiteral("Not installed: Interface\\AddOns\\Gone (2 files) is protected from updates but is in "
                             "neither addon folder; unprotect it in the addon manager to have the next update install "
                             "it.\nNot installed: Interface\\AddOns\\Here\\Kept.lua is protected from updates but is "
                             "not in the game folder; unprotect it in the addon manager to have the next update "
                             "install it.\n"));
    // The two texts have the same wording; the report ends in a line break and this one does not.
    EXPECT_EQ(UpdateRun::of(LumoraContext::current()).findings.attentionText(),
              UpdateRun::of(LumoraContext::current()).findings.reportText().chopped(1));
    // Installed after all (chosen in the installer), a file is not named.
    UpdateRun::of(LumoraContext::current())
        .findings.forgetProtectedMissingIn({kept, QStringLiteral("Interface\\DisabledAddOns\\Gone\\Gone.lua")});
    // One file of Gone was enough to drop the entry for both, and its name in the disabled folder
    // counted for the addon as well.
    EXPECT_TRUE(UpdateRun::of(LumoraContext::current()).findings.protectedMissing().isEmpty());
}

// The list gives every file's length: an installed copy of another length is not what its record says,
// however the record reads.
TEST_F(QuickCheckTest, AFileOfAnotherLengthThanTheListsIsChanged) {
    const QByteArray v1 = "version 1 of the file";
    struct Case {
        // An empty writtenAs here means that the file lies under its own name. In the table of the
        // test on existence it means that the file is not installed.
        QString name;
        QString writtenAs;
        QByteArray installed;
        qint32 changeType;
    };
    const QString disabled = QStringLiteral("Interface\\AddOns\\Off\\Off.lua");
    // The list's version has 21 bytes. Same.lua also has 21 but other contents and is left at 0,
    // as the quick check does not read files. The copies with 0, 7, 22 and 3 bytes are marked 1,
    // also in the disabled folder and for Lumora.txt.
    const QList<Case> cases = {
        {QStringLiteral("Interface\\AddOns\\X\\Same.lua"), {}, "version 2 of the file", 0},
        {QStringLiteral("Interface\\AddOns\\X\\Emptied.lua"), {}, {}, 1},
        {QStringLiteral("Interface\\AddOns\\X\\Cut.lua"), {}, v1.left(7), 1},
        {QStringLiteral("Interface\\AddOns\\X\\Grown.lua"), {}, v1 + "\n", 1},
        {disabled, QStringLiteral("Interface\\DisabledAddOns\\Off\\Off.lua"), {}, 1},
        {QStringLiteral("Lumora.txt"), {}, v1.left(3), 1},
    };
    for (bool skipMissing : {false, true}) {
        SCOPED_TRACE(skipMissing ? "without looking at the files" : "looking at the files");
        InstallWorld w;
        LumoraContext::current().skipMissingCheck = skipMissing;
        for (const Case& c : cases) {
            w.serverFile(c.name, v1);
            // The record always agrees with the list, so the marks expected below can only come
            // from the length.
            w.storeFile(c.name, v1);
            w.env.writeGameFile(c.writtenAs.isEmpty() ? c.name : c.writtenAs, c.installed);
        }
        w.check(&PerformQuickCheck);
        QList<Expected> table;
        QStringList changed;
        for (const Case& c : cases) {
            // Without a look at the files the length is unknown, and the agreeing record gives 0
            // for every one of them.
            const qint32 mark = skipMissing ? 0 : c.changeType;
            table.append({c.name, mark, mark != 0});
            if (mark != 0)
                changed.append(c.name);
        }
        expectMarks(table);
        EXPECT_EQ(w.changedNames(), changed);
    }
}

TEST_F(QuickCheckTest, UpdaterIsLookedForInTheProgramFolder) {
    struct Case {
        const char* what;
        bool dontAutoUpdate;
        bool inAppFolder;
        QByteArray stored;
        qint32 changeType;
    };
    // With updates off neither the missing file nor the differing record matters. In the last case
    // the file on disk is the right one and only its record is old, which is enough for 1.
    const QList<Case> cases = {
        {"auto update off", true, false, "v0", 0},
        {"missing from the program folder", false, false, "v1", 2},
        {"up to date", false, true, "v1", 0},
        {"recorded sum differs", false, true, "v0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallWorld w;
        LumoraContext::current().dontAutoUpdate = c.dontAutoUpdate;
        w.serverFile(QStringLiteral("Lumora.app"), "v1");
        w.storeFile(QStringLiteral("Lumora.app"), c.stored);
        if (c.inAppFolder)
            w.writeAppFile(QStringLiteral("Lumora.app"), "v1");
        w.check(&PerformQuickCheck);
        EXPECT_EQ(UpdateRun::of(LumoraContext::current()).fileList.at(0)->changeType, c.changeType);
        EXPECT_EQ(w.fetcher.changedFiles().size(), c.changeType ? 1 : 0);
    }
}

// Both versions have three bytes and the stored sums differ from the list, so every file reached
// is marked 1. The cancel comes with the second text: files 0 and 1 are finished, file 2 only has
// its mark reset, and files 3 to 5 keep their 7.
TEST_F(QuickCheckTest, CancelStopsBeforeTheNextFile) {
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("Interface\\AddOns\\X\\f%1.lua").arg(i);
        world.serverFile(name, "new");
        world.storeFile(name, "old");
        world.env.writeGameFile(name, "old");
    }
    for (const LumoraFilePtr& f : std::as_const(UpdateRun::of(LumoraContext::current()).fileList))
        f->changeType = 7;
    world.window.onText = [](const QString&, qint32 index) {
        if (index == 1)
            UpdateRun::of(LumoraContext::current()).cancelRequested = true;
    };
    world.check(&PerformQuickCheck);
    EXPECT_EQ(world.fetcher.changedFiles().size(), 2);
    EXPECT_EQ(UpdateRun::of(LumoraContext::current()).fileList.at(2)->changeType, 0);
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(UpdateRun::of(LumoraContext::current()).fileList.at(i)->changeType, 7);
}

// A click on cancel, or Ctrl-C, reaches the check as an event of the window system or of a signal, which
// only a whole turn of the event loop takes in. The checks make such turns on a time budget, not per file.
TEST(CheckCancelTest, ACancelThatComesThroughTheEventLoopStopsEitherCheck) {
    struct Case {
        const char* name;
        InstallWorld::Check check;
    };
    for (const Case& c : {Case{"quick", &PerformQuickCheck}, Case{"complete", &PerformCompleteCheck}}) {
        SCOPED_TRACE(c.name);
        InstallWorld world;
        constexpr int count = 50;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Interface\\AddOns\\X\\f%1.lua").arg(i);
            world.serverFile(name, "new");
            // Four bytes against the three of the list, with another sum as well, so either check
            // finds every file it reaches changed.
            world.storeFile(name, "old!");
            world.env.writeGameFile(name, "old!");
        }
        for (const LumoraFilePtr& f : std::as_const(UpdateRun::of(LumoraContext::current()).fileList))
            f->changeType = 7;
        QTimer click;
        click.setSingleShot(true);
        // The default coarse timer may be some way off its interval; the precise one keeps to
        // milliseconds, on which the order of events below depends.
        click.setTimerType(Qt::PreciseTimer);
        QObject::connect(&click, &QTimer::timeout, &click,
                         [] { UpdateRun::of(LumoraContext::current()).cancelRequested = true; });
        world.window.onText = [&click](const QString&, qint32 index) {
            if (index != 2)
                return;
            // The timeout can only be delivered by the event loop. The sleep that follows blocks
            // the loop beyond the one millisecond, so the cancel is waiting when the check next
            // lets events in.
            click.start(1);
            // As if this file took a while: the next whole turn is due before the next file.
            QThread::msleep(10);
        };

        world.check(c.check);

        EXPECT_TRUE(UpdateRun::of(LumoraContext::current()).cancelRequested);
        // Files 0 to 2 were finished before the event was taken in. File 3 only had its mark
        // reset, so the request was noticed before its comparison and not some files later.
        EXPECT_EQ(world.fetcher.changedFiles().size(), 3);
        EXPECT_EQ(UpdateRun::of(LumoraContext::current()).fileList.at(3)->changeType, 0);
        for (int i = 4; i < count; ++i)
            EXPECT_EQ(UpdateRun::of(LumoraContext::current()).fileList.at(i)->changeType, 7) << i;
    }
}

// The quick check must manage with no files at all: it shows its status but no progress text, and
// marks nothing.
TEST_F(QuickCheckTest, EmptyListShowsTheStatusOnly) {
    world.check(&PerformQuickCheck);
    EXPECT_EQ(world.window.statuses, QStringList{QStringLiteral("Checking Lumora Files")});
    EXPECT_TRUE(world.window.texts.isEmpty());
    EXPECT_TRUE(world.fetcher.changedFiles().isEmpty());
}

} // namespace
