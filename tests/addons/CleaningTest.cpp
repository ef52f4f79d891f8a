/*
 * Runs PerformCleaning against a temporary game folder and checks three results: which items moved
 * on disk, what the report says, and what the main window was told. The fixture registers a small
 * distribution and creates its files, then each test adds foreign items, adjusts preferences or
 * the trash, and calls clean(). Items that do not belong go to Interface\Cleaned Addons with their
 * path below Interface kept, and that folder may then go to the trash as a whole. The fake window
 * and fake trash hold the state that the tests read back after a run. Preferences and foreign
 * items have to be in place before clean(), because a run acts on what it finds at that moment.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "addons/Cleaning.h"
#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/LumoraFile.h"
#include "core/LumoraPreferences.h"
#include "core/MainWindowHooks.h"
#include "layout/LumraFunctions.h"
#include "support/FolderTrash.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

namespace {

using LumraFunctions::PerformCleaning;

// Stands in for the main window and stores each call in order, so a test can compare whole
// sequences, repeats included, instead of just the last value shown.
class RecordingMainWindow : public MainWindowHooks {
public:
    void LumoraUpdateStatus(const QString& text) override { statuses.append(text); }
    void LumoraUpdateProgressBar(qint32 value, qint32 maximum) override { bars.append({value, maximum}); }
    void LumoraUpdateProgressText(const QString& text, qint32 count) override { texts.append({text, count}); }
    void SetQuitAllowed(bool) override {}

    QStringList statuses;
    QList<std::pair<qint32, qint32>> bars;
    QList<std::pair<QString, qint32>> texts;
};

// Has no line end of its own, since the report stops right after this sentence; the tests append
// it to the last "Cleaned:" line, which brings its own newline.
const QString kTrashLine = QStringLiteral("Cleaned items have been moved to the trash under 'Cleaned Addons'");

// Gives each test a distribution with cleaning switched on and the trash step switched off, so a
// test that wants the trash has to change DeleteCleaned itself.
class CleaningTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.makeGameFolder();
        // PerformCleaning gets the context and no window, so the recorder must be installed here
        // before the first clean().
        LumoraContext::current().mainWindow = &window;
        env.prefs->SetPref(QStringLiteral("KeepClean"), QStringLiteral("1"));
        env.prefs->SetPref(QStringLiteral("DeleteCleaned"), QStringLiteral("1"));
        // The installed distribution: the addons X and Y, a folder of sounds in X, and a file outside.
        for (const char* name : {"Interface\\AddOns\\X\\X.toc", "Interface\\AddOns\\X\\X.lua",
                                 "Interface\\AddOns\\X\\Sounds\\a.wav", "Interface\\AddOns\\Y\\Y.toc", "Lumora.txt"})
            env.prefs->SetFile(-1, makeLumoraFile(QString::fromUtf8(name)));
        // Lumora.txt is registered above but not created on disk; it lies outside Interface and
        // plays no part in what gets cleaned.
        for (const char* name : {"Interface\\AddOns\\X\\X.toc", "Interface\\AddOns\\X\\X.lua",
                                 "Interface\\AddOns\\X\\Sounds\\a.wav", "Interface\\AddOns\\Y\\Y.toc"})
            touch(QString::fromUtf8(name));
    }

    // The fixed content "data" lets later checks tell a moved file from a newly made or emptied
    // one.
    void touch(const QString& relativeName) { env.writeGameFile(relativeName, "data"); }
    void makeFolder(const QString& relativeName) {
        QString path = relativeName;
        path.replace(u'\\', u'/');
        QDir().mkpath(env.gamePath() + u'/' + path);
    }
    bool exists(const QString& relativeName) const { return env.gameFileExists(relativeName); }
    // Takes a path with forward slashes relative to the trash's files folder, unlike exists(),
    // which takes a game name with backslashes.
    bool inTrash(const QString& path) const { return QFileInfo::exists(trash.filesPath() + u'/' + path); }
    // Starts from a new report on each call, so when a test cleans twice the second result holds
    // just the second run's lines.
    QString clean() {
        QString report;
        PerformCleaning(LumoraContext::current(), report);
        return report;
    }

    // Must be declared before trash: members are initialised in declaration order, and the trash
    // builds its folder path from env.root().
    TestEnvironment env;
    FolderTrash trash{env.root() + QStringLiteral("/trash")};
    RecordingMainWindow window;
    /// A file system mounted in the game folder by a test, unmounted by it.
    bool mounted = false;
};

TEST_F(CleaningTest, WithCleaningOffNothingIsTouched) {
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the loop's element type undeducible.
    for (const char* value : {static_cast<const char*>(nullptr), "0"}) {
        SCOPED_TRACE(value ? value : "(absent)");
        // SetUp stored "1", so the preference has to be removed first, or the absent case would
        // run with cleaning on.
        env.prefs->RemovePref(QStringLiteral("KeepClean"));
        if (value)
            env.prefs->SetPref(QStringLiteral("KeepClean"), QString::fromUtf8(value));
        touch(QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc"));
        // Qt treats a null and an empty QString as equal, so this accepts either form of an empty
        // report.
        EXPECT_EQ(clean(), QString());
        EXPECT_TRUE(exists(QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc")));
        EXPECT_FALSE(exists(QStringLiteral("Interface\\Cleaned Addons")));
        // An empty status list shows that the run stops before it announces the first folder, not
        // merely that it found nothing to move.
        EXPECT_TRUE(window.statuses.isEmpty());
    }
}

TEST_F(CleaningTest, WithoutAGameFolderNothingHappens) {
    LumoraContext::current().installation.wowPath.clear();
    touch(QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc"));
    EXPECT_EQ(clean(), QString());
    EXPECT_TRUE(exists(QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc")));
    EXPECT_FALSE(exists(QStringLiteral("Interface\\Cleaned Addons")));
}

TEST_F(CleaningTest, ForeignAddonsMoveIntoTheCleanedFolderKeepingTheirPath) {
    touch(QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc"));
    touch(QStringLiteral("Interface\\DisabledAddOns\\Bar\\Bar.toc"));
    // The AddOns folder is reported before the DisabledAddOns folder. Each line names the topmost
    // item that moved, so Foo.toc does not get a line of its own.
    EXPECT_EQ(clean(), QStringLiteral("Cleaned: Interface\\AddOns\\Foo\nCleaned: Interface\\DisabledAddOns\\Bar\n"));
    EXPECT_FALSE(exists(QStringLiteral("Interface\\AddOns\\Foo")));
    EXPECT_FALSE(exists(QStringLiteral("Interface\\DisabledAddOns\\Bar")));
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foo\\Foo.toc")), "data");
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface\\Cleaned Addons\\DisabledAddOns\\Bar\\Bar.toc")), "data");
    // With DeleteCleaned "1" the cleaned folder stays for the user to empty.
    EXPECT_TRUE(trash.trashedNames().isEmpty());
}

TEST_F(CleaningTest, InsideCompilationAddonsOnlyTheirDirectEntriesAreCleaned) {
    touch(QStringLiteral("Interface\\AddOns\\X\\notes.txt"));
    touch(QStringLiteral("Interface\\AddOns\\X\\Extra\\e.lua"));
    // Sounds is a registered entry of X, and the check does not go below that level, so a stray
    // file inside it stays. Extra is not registered and goes as one folder with its contents.
    touch(QStringLiteral("Interface\\AddOns\\X\\Sounds\\stray.wav"));
    touch(QStringLiteral("Interface\\AddOns\\readme.txt"));
    // A disabled compilation addon is kept; what does not belong in it is cleaned.
    QDir().rename(env.gamePath() + QStringLiteral("/Interface/AddOns/Y"),
                  env.gamePath() + QStringLiteral("/Interface/DisabledAddOns/Y"));
    // Y is registered under AddOns only, yet it is recognised in DisabledAddOns too. Its own Y.toc
    // must stay there while this file goes.
    touch(QStringLiteral("Interface\\DisabledAddOns\\Y\\notes.txt"));

    EXPECT_EQ(clean(), QStringLiteral("Cleaned: Interface\\AddOns\\readme.txt\n"
                                      "Cleaned: Interface\\AddOns\\X\\Extra\n"
                                      "Cleaned: Interface\\AddOns\\X\\notes.txt\n"
                                      "Cleaned: Interface\\DisabledAddOns\\Y\\notes.txt\n"));
    // The last name also proves that the rename above took effect, because Y.toc was created under
    // AddOns.
    for (const char* kept :
         {"Interface\\AddOns\\X\\X.toc", "Interface\\AddOns\\X\\X.lua", "Interface\\AddOns\\X\\Sounds\\a.wav",
          "Interface\\AddOns\\X\\Sounds\\stray.wav", "Interface\\DisabledAddOns\\Y\\Y.toc"}) {
        SCOPED_TRACE(kept);
        EXPECT_TRUE(exists(QString::fromUtf8(kept)));
    }
    for (const char* cleaned :
         {"Interface\\Cleaned Addons\\AddOns\\X\\notes.txt", "Interface\\Cleaned Addons\\AddOns\\X\\Extra\\e.lua",
          "Interface\\Cleaned Addons\\AddOns\\readme.txt", "Interface\\Cleaned Addons\\DisabledAddOns\\Y\\notes.txt"}) {
        SCOPED_TRACE(cleaned);
        EXPECT_TRUE(exists(QString::fromUtf8(cleaned)));
    }
}

TEST_F(CleaningTest, HiddenItemsMarkersBackupsAndTheGameMakersAddonsAreLeftAlone) {
    // The names cover both levels, directly in AddOns or DisabledAddOns and inside the compilation
    // addon X. The entry blizzard_lower shows that the prefix is matched without regard to case,
    // and the .nopatch and .PreUpdate files stay even though the items they are named after do not
    // exist.
    const QString left[] = {
        QStringLiteral("Interface\\AddOns\\.svn\\entries"),
        QStringLiteral("Interface\\AddOns\\.DS_Store"),
        QStringLiteral("Interface\\AddOns\\Blizzard_Foo\\Blizzard_Foo.toc"),
        QStringLiteral("Interface\\AddOns\\blizzard_lower\\b.toc"),
        QStringLiteral("Interface\\AddOns\\Foo.PreUpdate"),
        QStringLiteral("Interface\\AddOns\\Other.nopatch"),
        QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"),
        QStringLiteral("Interface\\AddOns\\Cleaned Addons\\Old\\old.toc"),
        QStringLiteral("Interface\\DisabledAddOns\\Blizzard_Bar\\Blizzard_Bar.toc"),
        QStringLiteral("Interface\\AddOns\\X\\X.lua.PreUpdate"),
        QStringLiteral("Interface\\AddOns\\X\\.hidden"),
        QStringLiteral("Interface\\AddOns\\X\\stray.lua.nopatch"),
    };
    for (const QString& name : left)
        touch(name);
    // An empty report rules out failed attempts as well, since a move that fails would leave a
    // "Not cleaned:" line.
    EXPECT_EQ(clean(), QString());
    for (const QString& name : left) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(exists(name));
    }
}

TEST_F(CleaningTest, TheGameMakersAddonsAreCleanedWhenAskedFor) {
    LumoraContext::current().cleanBlizzard = true;
    touch(QStringLiteral("Interface\\AddOns\\Blizzard_Foo\\Blizzard_Foo.toc"));
    EXPECT_EQ(clean(), QStringLiteral("Cleaned: Interface\\AddOns\\Blizzard_Foo\n"));
    EXPECT_TRUE(exists(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Blizzard_Foo\\Blizzard_Foo.toc")));
}

// ---- Protected items stay, in either form of the registry ----

struct ProtectionCase {
    const char* label;
    const char* unified;       // contents of NoPatch.nopatch; nullptr: marker form
    // Unused places are nullptr and are skipped by the loops, so a case may give fewer than two
    // markers.
    const char* markers[2];    // marker files to make
    // Compared with the report text as well as looked up on disk, so it must be spelled exactly as
    // PerformCleaning would print it.
    const char* protectedItem; // the relative name of the item that must stay
};

// Combines the fixture's prepared game folder with one ProtectionCase per test, so each case
// starts from its own fresh folder and preferences.
class ProtectedItemsTest : public CleaningTest, public ::testing::WithParamInterface<ProtectionCase> {};

TEST_P(ProtectedItemsTest, ProtectedItemStaysAndForeignNeighboursGo) {
    const ProtectionCase& c = GetParam();
    touch(QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc"));
    touch(QStringLiteral("Interface\\DisabledAddOns\\Bar\\Bar.toc"));
    touch(QStringLiteral("Interface\\AddOns\\X\\notes.txt"));
    // Other is named by none of the cases and acts as the control: if it stayed, a pass could mean
    // that cleaning did nothing at all.
    touch(QStringLiteral("Interface\\AddOns\\Other\\Other.toc"));
    // The unified form needs both the preference and the list file. The marker form leaves the
    // preference unset and relies on separate files.
    if (c.unified) {
        env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
        env.writeGameFile(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"), c.unified);
    }
    for (const char* marker : c.markers) {
        // The markers are written empty, so their presence alone has to protect the item.
        if (marker)
            env.writeGameFile(QString::fromUtf8(marker), QByteArray());
    }
    const QString report = clean();
    const QString item = QString::fromUtf8(c.protectedItem);
    EXPECT_TRUE(exists(item));
    // The newline ends the match at the full name; without it a longer name that starts the same
    // way, such as a file inside the item, would match too.
    EXPECT_FALSE(report.contains(QStringLiteral("Cleaned: ") + item + u'\n')) << report.toStdString();
    // A marker has to survive the run as well, or the item would lose its protection at the next
    // one.
    for (const char* marker : c.markers) {
        if (marker) {
            EXPECT_TRUE(exists(QString::fromUtf8(marker))) << marker;
        }
    }
    // What is not protected is still cleaned.
    EXPECT_FALSE(exists(QStringLiteral("Interface\\AddOns\\Other")));
    EXPECT_TRUE(report.contains(QStringLiteral("Cleaned: Interface\\AddOns\\Other\n")));
}

// Each way of protecting is tried against Foo, the disabled Bar or the stray notes.txt in X. The
// two Bar cases name it under AddOns although it lies in DisabledAddOns, so protection must carry
// over when an addon is disabled.
INSTANTIATE_TEST_SUITE_P(
    BothForms, ProtectedItemsTest,
    ::testing::Values(
        ProtectionCase{
            "marker beside the addon", nullptr, {"Interface\\AddOns\\Foo.nopatch", nullptr}, "Interface\\AddOns\\Foo"},
        ProtectionCase{"nopatch inside the addon",
                       nullptr,
                       {"Interface\\AddOns\\Foo\\nopatch", nullptr},
                       "Interface\\AddOns\\Foo"},
        ProtectionCase{"disabled addon marked in AddOns",
                       nullptr,
                       {"Interface\\AddOns\\Bar.nopatch", nullptr},
                       "Interface\\DisabledAddOns\\Bar"},
        ProtectionCase{"marker beside a stray file",
                       nullptr,
                       {"Interface\\AddOns\\X\\notes.txt.nopatch", nullptr},
                       "Interface\\AddOns\\X\\notes.txt"},
        ProtectionCase{"listed by bare name", "Foo;\n", {nullptr, nullptr}, "Interface\\AddOns\\Foo"},
        ProtectionCase{
            "listed by relative name", "Interface\\AddOns\\Foo;\n", {nullptr, nullptr}, "Interface\\AddOns\\Foo"},
        ProtectionCase{"disabled addon listed under AddOns",
                       "Interface\\AddOns\\Bar;\n",
                       {nullptr, nullptr},
                       "Interface\\DisabledAddOns\\Bar"},
        ProtectionCase{"stray file listed",
                       "Interface\\AddOns\\X\\notes.txt;\n",
                       {nullptr, nullptr},
                       "Interface\\AddOns\\X\\notes.txt"}),
    [](const ::testing::TestParamInfo<ProtectionCase>& param) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name and needs
        // the names to be unique, so two labels must not differ in punctuation alone. For example,
        // "listed by bare name" becomes "listed_by_bare_name".
        std::string name;
        // The cast matters because isalnum has undefined behaviour for negative values, which a
        // plain char can hold.
        for (const char* p = param.param.label; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// ---- The trash ----

TEST_F(CleaningTest, TwoRunsLeaveTwoCleanedFoldersInTheTrash) {
    // An absent DeleteCleaned and "0" must behave alike: both send the cleaned folder to the
    // trash, and "1" keeps it.
    for (const char* value : {static_cast<const char*>(nullptr), "0"}) {
        SCOPED_TRACE(value ? value : "(absent)");
        QDir(trash.filesPath()).removeRecursively();
        // removeRecursively also deletes the folder itself, so it is made again to give the second
        // pass an empty trash.
        QDir().mkpath(trash.filesPath());
        env.prefs->RemovePref(QStringLiteral("DeleteCleaned"));
        if (value)
            env.prefs->SetPref(QStringLiteral("DeleteCleaned"), QString::fromUtf8(value));

        touch(QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc"));
        EXPECT_EQ(clean(), QStringLiteral("Cleaned: Interface\\AddOns\\Foo\n") + kTrashLine);
        EXPECT_FALSE(exists(QStringLiteral("Interface\\Cleaned Addons")));
        EXPECT_TRUE(inTrash(QStringLiteral("Cleaned Addons/AddOns/Foo/Foo.toc")));

        touch(QStringLiteral("Interface\\DisabledAddOns\\Baz\\Baz.toc"));
        EXPECT_EQ(clean(), QStringLiteral("Cleaned: Interface\\DisabledAddOns\\Baz\n") + kTrashLine);
        // After the second run the plain name holds the newer folder with Baz, and the older one
        // with Foo is found under "(1)". Its recorded origin is still the cleaned folder in the
        // game folder, without the number.
        EXPECT_EQ(trash.trashedNames(),
                  (QStringList{QStringLiteral("Cleaned Addons"), QStringLiteral("Cleaned Addons (1)")}));
        EXPECT_TRUE(inTrash(QStringLiteral("Cleaned Addons/DisabledAddOns/Baz/Baz.toc")));
        EXPECT_TRUE(inTrash(QStringLiteral("Cleaned Addons (1)/AddOns/Foo/Foo.toc")));
        EXPECT_EQ(trash.originalPath(QStringLiteral("Cleaned Addons (1)")),
                  env.gamePath() + QStringLiteral("/Interface/Cleaned Addons"));
    }
}

TEST_F(CleaningTest, NothingToCleanAddsNoLineAndTrashesNothing) {
    env.prefs->SetPref(QStringLiteral("DeleteCleaned"), QStringLiteral("0"));
    EXPECT_EQ(clean(), QString());
    EXPECT_TRUE(trash.trashedNames().isEmpty());
    // The cleaned folder is made even when no item moves, unlike a run with cleaning off. It stays
    // empty and is not trashed.
    const QString cleaned = env.gamePath() + QStringLiteral("/Interface/Cleaned Addons");
    EXPECT_TRUE(QFileInfo(cleaned).isDir());
    EXPECT_TRUE(QDir(cleaned).isEmpty());
}

TEST_F(CleaningTest, WhenTheTrashRefusesTheCleanedFolderStaysAndTheReportSaysNothingOfTheTrash) {
    env.prefs->SetPref(QStringLiteral("DeleteCleaned"), QStringLiteral("0"));
    // Only the step into the trash fails; the move of Foo into the cleaned folder comes before it
    // and still counts as done.
    trash.failMoves = true;
    touch(QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc"));
    EXPECT_EQ(clean(), QStringLiteral("Cleaned: Interface\\AddOns\\Foo\n"));
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foo\\Foo.toc")), "data");
    EXPECT_TRUE(trash.trashedNames().isEmpty());
}

TEST_F(CleaningTest, AnItemWhosePlaceIsTakenStaysWhereItWas) {
    // The folder Foo already exists at the destination, so the new Foo cannot take that place. The
    // two are not merged, and neither file is overwritten.
    env.writeGameFile(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foo\\old.txt"), "old");
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\Foo\\new.txt"), "new");
    touch(QStringLiteral("Interface\\AddOns\\Quux\\Quux.toc"));
    // The run goes on after the failure: Foo is reported with its reason and Quux is still moved.
    // The message names the cleaned folder first and then the subfolder where the clash is.
    EXPECT_EQ(clean(), QStringLiteral("Not cleaned: Interface\\AddOns\\Foo (not moved into ") + env.gamePath() +
                           QStringLiteral("/Interface/Cleaned Addons: an item of that name is already in ") +
                           env.gamePath() + QStringLiteral("/Interface/Cleaned Addons/AddOns)\n") +
                           QStringLiteral("Cleaned: Interface\\AddOns\\Quux\n"));
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface\\AddOns\\Foo\\new.txt")), "new");
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foo\\old.txt")), "old");
    EXPECT_FALSE(exists(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foo\\new.txt")));
    EXPECT_TRUE(exists(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Quux\\Quux.toc")));
}

// The cleaned folder has content from before, and DeleteCleaned would allow trashing, but a run
// that moved nothing must leave that older content where it is.
TEST_F(CleaningTest, WhenNoMoveSucceedsNothingGoesToTheTrash) {
    env.prefs->SetPref(QStringLiteral("DeleteCleaned"), QStringLiteral("0"));
    env.writeGameFile(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foo\\old.txt"), "old");
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\Foo\\new.txt"), "new");
    EXPECT_TRUE(clean().startsWith(QStringLiteral("Not cleaned: Interface\\AddOns\\Foo (")));
    EXPECT_TRUE(trash.trashedNames().isEmpty());
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface\\AddOns\\Foo\\new.txt")), "new");
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foo\\old.txt")), "old");
}

// Sets up one obstacle per case, runs the cleaning on the same foreign addon Foo, and expects the
// reason in the brackets of the "Not cleaned:" line.
TEST_F(CleaningTest, AMoveThatFailsIsReportedWithItsReason) {
    struct Case {
        const char* name;
        std::function<bool()> arrange; // false: the case cannot be set up here
        QString reason;
    };
    const QString cleanedAddOns = env.gamePath() + QStringLiteral("/Interface/Cleaned Addons/AddOns");
    const QString addOns = env.gamePath() + QStringLiteral("/Interface/AddOns");
    const Case cases[] = {
        {"its place is taken",
         [this] {
             touch(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foo\\old.txt"));
             return true;
         },
         QStringLiteral("an item of that name is already in ") + cleanedAddOns},
        {"a file where its folder should be",
         [this] {
             // Creates a plain file named AddOns inside the cleaned folder, which blocks the
             // making of the subfolder with that name.
             touch(QStringLiteral("Interface\\Cleaned Addons\\AddOns"));
             return true;
         },
         QStringLiteral("the folder ") + cleanedAddOns + QStringLiteral(" could not be made")},
        {"the addon folder on another file system",
         [this, addOns] {
             // Mounting usually needs special rights, and any exit code but 0 makes the case skip.
             // The mount hides the X and Y below it, and Foo is created afterwards on the new file
             // system, so a rename out of it crosses devices and gives the Linux error text
             // expected here.
             mounted = QProcess::execute(QStringLiteral("mount"),
                                         {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=1m"), QStringLiteral("tmpfs"), addOns}) == 0;
             return mounted;
         },
         QStringLiteral("Invalid cross-device link")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leftovers of the previous case would block the next one for the wrong reason, for
        // example old.txt keeping Foo's place taken.
        QDir(env.gamePath() + QStringLiteral("/Interface/Cleaned Addons")).removeRecursively();
        if (!c.arrange()) {
            std::fprintf(stderr, "skipped: %s (cannot be set up here)\n", c.name);
            continue;
        }
        touch(QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc"));
        EXPECT_EQ(clean(), QStringLiteral("Not cleaned: Interface\\AddOns\\Foo (not moved into ") + env.gamePath() +
                               QStringLiteral("/Interface/Cleaned Addons: ") + c.reason + QStringLiteral(")\n"));
        // Has to be checked before the unmount, because a Foo created on the mounted file system
        // disappears with it.
        EXPECT_TRUE(exists(QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc")));
        // The unmount must come before the removal below and before the test ends, since the game
        // folder cannot be deleted while something is mounted in it.
        if (mounted) {
            EXPECT_EQ(QProcess::execute(QStringLiteral("umount"), {addOns}), 0);
            mounted = false;
        }
        QDir(env.gamePath() + QStringLiteral("/Interface/AddOns/Foo")).removeRecursively();
    }
}

// ---- What the main window is shown ----

TEST_F(CleaningTest, ProgressNamesEachFolderAndEachCleanedItem) {
    touch(QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc"));
    touch(QStringLiteral("Interface\\DisabledAddOns\\Bar\\Bar.toc"));
    clean();
    EXPECT_EQ(window.statuses,
              (QStringList{QStringLiteral("Cleaning Addon Folder"), QStringLiteral("Cleaning Disabled Folder")}));
    // Counts start at 1 in each folder and survive a descent: AddOns reaches 2 at X, X counts its
    // own entries 1 to 3, and AddOns goes on with 3. Foo gets no scan of its own because it is
    // foreign. The cleaning texts count from 0 instead.
    const QList<std::pair<QString, qint32>> expected = {
        {QStringLiteral("Checking folder AddOns"), 1}, // Foo
        {QStringLiteral("Checking folder AddOns"), 2}, // X
        {QStringLiteral("Checking folder X"), 1},      // Sounds
        {QStringLiteral("Checking folder X"), 2},      // X.lua
        {QStringLiteral("Checking folder X"), 3},      // X.toc
        {QStringLiteral("Checking folder AddOns"), 3}, // Y
        {QStringLiteral("Checking folder Y"), 1},      // Y.toc
        {QStringLiteral("Checking folder DisabledAddOns"), 1},
        {QStringLiteral("Cleaning Interface\\AddOns\\Foo"), 0},
        {QStringLiteral("Cleaning Interface\\DisabledAddOns\\Bar"), 1},
    };
    EXPECT_EQ(window.texts, expected);
    // The last pair is 1 of 1, which agrees with the zero-based count shown for Bar, the second of
    // two items.
    const QList<std::pair<qint32, qint32>> bars = {{0, 0}, {0, 1}, {0, 1}, {1, 1}};
    EXPECT_EQ(window.bars, bars);
}

// Uses a bare environment instead of the fixture, because the files registered by SetUp would add
// names to the result.
TEST(CompilationAddons, AreTheFolderNamesOfFourComponentNamesInInterface) {
    TestEnvironment env;
    for (const char* name :
         {"Interface\\AddOns\\X\\X.toc", "Interface\\AddOns\\X\\X.lua", "interface\\AddOns\\Low\\Low.toc",
          "Interface\\DisabledAddOns\\D\\D.toc", "Interface\\AddOns\\Deep\\Sub\\d.lua", "WTF\\Account\\A\\b.lua",
          "Interface\\AddOns\\x\\again.lua", "Lumora.txt", "Interface\\AddOns\\Short"})
        env.prefs->SetFile(-1, makeLumoraFile(QString::fromUtf8(name)));
    const LumraFunctions::LumoraItemDictionary addons = LumraFunctions::BuildLumoraAddOns();
    // Deep has five components, Short has three, and the WTF name has four but does not start with
    // Interface, so they drop out. The first component is matched without regard to case, which
    // lets Low in. The later x counts as a duplicate of X, and the first spelling is kept.
    EXPECT_EQ(addons.keys(), (QStringList{QStringLiteral("X"), QStringLiteral("Low"), QStringLiteral("D")}));
    for (const auto& entry : addons.entries())
        EXPECT_EQ(entry.value, 0);
}

} // namespace
