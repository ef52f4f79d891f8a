/*
 * Exercises the functions that turn backslash-separated game names into items on disk, find or
 * create the game's folders, ask the user for the game folder and move files below a base path.
 * Each test gets its own TestEnvironment, whose temporary folders, preferences and recording
 * prompter take the place of the real disk and user. The functions share the current
 * LumoraContext: a test sets the installation's wowPath there, directly or through makeGameFolder,
 * before it calls them. Answers for folder prompts are queued before the call, and the prompts and
 * messages are read back afterwards.
 */
#include <gtest/gtest.h>

#include <QFileInfo>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "layout/LumraFunctions.h"
#include "platform/Base64.h"
#include "support/TestEnvironment.h"

using namespace LumraFunctions;

namespace {

class LayoutTest : public ::testing::Test {
protected:
    TestEnvironment env;
};

TEST_F(LayoutTest, GetFileFolderItemMapsNamesIgnoringCaseAndTrailingBackslash) {
    env.makeGameFolder();
    env.writeGameFile(QStringLiteral("Interface/AddOns/Foo/Foo.toc"), "## Title: Foo");
    const FileItem game = env.game();

    const FileItem toc = GetFileFolderItem(QStringLiteral("interface\\addons\\FOO\\foo.toc"), game, false);
    ASSERT_FALSE(toc.isNull());
    EXPECT_TRUE(toc.exists());
    EXPECT_EQ(toc.absolutePath(), env.gamePath() + QStringLiteral("/Interface/AddOns/Foo/Foo.toc"));

    // The name differs from the folder on disk in the case of one letter and has a trailing
    // backslash; neither keeps it from being found.
    EXPECT_TRUE(GetFileFolderItem(QStringLiteral("Interface\\DisabledAddons\\"), game, false).exists());

    // The look without creation has to come first: the folder X is still absent, so the result is
    // null. The same name with creation makes X but not the file, and returns an item for Y.lua
    // that does not exist yet, ready to be written.
    EXPECT_TRUE(GetFileFolderItem(QStringLiteral("Interface\\AddOns\\X\\Y.lua\\"), game, false).isNull());
    const FileItem created = GetFileFolderItem(QStringLiteral("Interface\\AddOns\\X\\Y.lua\\"), game, true);
    ASSERT_FALSE(created.isNull());
    EXPECT_FALSE(created.exists());
    EXPECT_EQ(created.name(), QStringLiteral("Y.lua"));
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface/AddOns/X")));
}

TEST_F(LayoutTest, TraversalNamesGiveNothingAndCreateNothing) {
    env.makeGameFolder();
    // The names cover parent steps, a single dot, an empty part between two backslashes, a leading
    // backslash and a null character. The one with forward slashes would pass a check that splits
    // at backslashes alone, and the file system would then follow its parent steps up out of the
    // game folder.
    const QString names[] = {
        QStringLiteral("..\\outside.txt"),
        QStringLiteral("Interface\\..\\..\\outside.txt"),
        QStringLiteral("Interface\\AddOns\\.\\x.lua"),
        QStringLiteral("Interface\\\\AddOns\\x.lua"),
        QStringLiteral("Interface\\AddOns/../../../outside.txt"),
        QStringLiteral("\\etc\\passwd"),
        QStringLiteral(""),
        QStringLiteral("Interface\\AddOns\\a") + QChar(0) + QStringLiteral("b"),
    };
    // Creation is switched on, so a name has to be refused before a folder is made for its first
    // parts.
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(GetFileFolderItem(name, env.game(), true).isNull());
    }
    EXPECT_FALSE(QFileInfo::exists(env.root() + QStringLiteral("/outside.txt")));
}

TEST_F(LayoutTest, FolderPromptAsksThreeTimesThenQuits) {
    // No answer is queued, so each of the three prompts comes back without a folder. The second
    // and third share the firmer wording, and giving up sets the quitting flag and stores no path.
    EXPECT_TRUE(ChooseWoWFolder(LumoraContext::current()).isNull());
    EXPECT_EQ(env.prompter.folderPrompts,
              (QStringList{QStringLiteral("Please Select the World of Warcraft folder."),
                           QStringLiteral("You must select the World of Warcraft folder before continuing."),
                           QStringLiteral("You must select the World of Warcraft folder before continuing.")}));
    EXPECT_EQ(env.prompter.messages,
              QStringList{QStringLiteral(
                  "You didn't select the World of Warcraft folder after 3 tries. The app will now exit.")});
    EXPECT_TRUE(LumoraContext::current().quitting);
    QString stored;
    EXPECT_FALSE(env.prefs->GetPref(QStringLiteral("WoWPath"), stored));
}

TEST_F(LayoutTest, ChoosingAFolderInsideInterfaceStoresTheGameFolder) {
    env.makeGameFolder();
    // makeGameFolder has already set the path, and a usable path would be returned without a
    // prompt.
    LumoraContext::current().installation.wowPath.clear();
    // The first prompt is answered with nothing and the second with a folder two levels below the
    // game folder, so the test covers both asking again and climbing out of Interface.
    env.prompter.setNextFolder(QString());
    env.prompter.setNextFolder(env.gamePath() + QStringLiteral("/Interface/AddOns"));
    const FileItem game = ChooseWoWFolder(LumoraContext::current());
    EXPECT_EQ(game.absolutePath(), env.gamePath());
    EXPECT_EQ(LumoraContext::current().installation.wowPath, env.gamePath());
    QString stored;
    ASSERT_TRUE(env.prefs->GetPref(QStringLiteral("WoWPath"), stored));
    // The preference holds the path as UTF-8 in Base64, broken into lines of at most 76
    // characters, and the decoder has to accept those line breaks. The context keeps the plain
    // path.
    EXPECT_EQ(QString::fromUtf8(Base64::decode(stored.toLatin1())), env.gamePath());
    EXPECT_TRUE(
        env.prefs->GetPrefMessage(QStringLiteral("wowpath")).startsWith(QStringLiteral("This path is encoded")));
    for (const QString& line : stored.split(u'\n'))
        EXPECT_LE(line.size(), 76);
}

TEST_F(LayoutTest, InterfaceFoldersAreCreatedWithTheirMessages) {
    // Only the bare game folder exists, so asking for the innermost folder makes its parent first.
    // That is why the Interface message comes before the one for DisabledAddOns.
    QDir().mkpath(env.gamePath());
    LumoraContext::current().installation.wowPath = env.gamePath();
    EXPECT_TRUE(GetWowDisabledAddonFolder(LumoraContext::current().installation).exists());
    EXPECT_EQ(
        env.prompter.messages,
        (QStringList{
            QStringLiteral("There was a problem getting the Interface folder, one will be created for you."),
            QStringLiteral("There was a problem getting the DisabledAddOns folder, one will be created for you.")}));
}

TEST_F(LayoutTest, MoveFileWithDirPathKeepsPathBelowBase) {
    env.makeGameFolder();
    env.writeGameFile(QStringLiteral("Interface/AddOns/Foo/Foo.toc"), "x");
    const FileItem cleaned = env.game().child(QStringLiteral("Interface")).child(QStringLiteral("Cleaned Addons"));
    ASSERT_TRUE(cleaned.createAsFolder());
    MoveFileWithDirPath(cleaned, GetFileFolderItem(QStringLiteral("Interface\\AddOns\\Foo"), env.game(), false),
                        QStringLiteral("Interface\\"));
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface/Cleaned Addons/AddOns/Foo/Foo.toc")));
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface/AddOns/Foo")));
}

TEST_F(LayoutTest, InstallationStatusFollowsStoredAddons) {
    env.makeGameFolder();
    // A stored name alone does not count as installed. The file that later settles it lies in the
    // disabled folder, under a folder name in another case than the stored one.
    env.prefs->SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\Bar\\Bar.toc")));
    DetermineInstallationStatus();
    EXPECT_FALSE(LumoraContext::current().lumoraInstalled);
    env.writeGameFile(QStringLiteral("Interface/DisabledAddOns/bar/Bar.toc"), "x");
    DetermineInstallationStatus();
    EXPECT_TRUE(LumoraContext::current().lumoraInstalled);
}

TEST_F(LayoutTest, TestFolderIsFoundOnlyWhenPresent) {
    env.makeGameFolder();
    EXPECT_TRUE(GetWoWTestFolder(LumoraContext::current().installation).isNull());
    QDir().mkpath(env.gamePath() + QStringLiteral("/wowtest"));
    EXPECT_TRUE(GetWoWTestFolder(LumoraContext::current().installation).exists());
    EXPECT_TRUE(env.prompter.folderPrompts.isEmpty());
}

TEST_F(LayoutTest, VanishedGameFolderLeadsToThePrompt) {
    LumoraContext::current().installation.wowPath = env.root() + QStringLiteral("/gone");
    // The real game folder is made by hand here, because makeGameFolder would also set the path
    // that this test needs to point at nothing.
    QDir().mkpath(env.gamePath() + QStringLiteral("/Interface"));
    env.prompter.setNextFolder(env.gamePath() + QStringLiteral("/Interface"));
    EXPECT_EQ(ChooseWoWFolder(LumoraContext::current()).absolutePath(), env.gamePath());
    EXPECT_EQ(env.prompter.folderPrompts.size(), 1);
}

// Only where the folder is chosen is the user asked: the steps of an update, the cleaning and the
// windows' actions take the installation's folder as it stands, and a folder that has gone is no folder.
TEST_F(LayoutTest, AGoneGameFolderIsNoFolderToTheStepsAndNothingAsks) {
    LumoraContext::current().installation.wowPath = env.root() + QStringLiteral("/gone");
    // The queued answer is a tripwire: had a step asked, it would have received a valid folder,
    // and the prompt list, the path and the results below would all show it.
    env.prompter.setNextFolder(env.gamePath());
    EXPECT_TRUE(LumoraContext::current().installation.GetWoWFolder().isNull());
    EXPECT_TRUE(GetWowInterfaceFolder(LumoraContext::current().installation).isNull());
    EXPECT_TRUE(GetWowAddOnFolder(LumoraContext::current().installation).isNull());
    EXPECT_TRUE(GetWowDisabledAddonFolder(LumoraContext::current().installation).isNull());
    EXPECT_TRUE(GetWoWTestFolder(LumoraContext::current().installation).isNull());
    CheckAndBuildWowFolders(LumoraContext::current().installation);
    EXPECT_TRUE(env.prompter.folderPrompts.isEmpty());
    EXPECT_TRUE(env.prompter.messages.isEmpty());
    EXPECT_FALSE(LumoraContext::current().quitting);
    EXPECT_EQ(LumoraContext::current().installation.wowPath, env.root() + QStringLiteral("/gone"));
    EXPECT_FALSE(QFileInfo::exists(env.root() + QStringLiteral("/gone")));
}

TEST_F(LayoutTest, ClimbStopsAtTheInterfaceFolderOnly) {
    // The parent folder's name begins with the word interface, so a climb that searched the path
    // for that text would stop too high. Only a whole folder name counts: the game folder itself
    // comes back unchanged, and Interface/AddOns/Foo climbs three levels.
    const QString games = env.root() + QStringLiteral("/interface-games/WoW");
    QDir().mkpath(games + QStringLiteral("/Interface/AddOns/Foo"));
    EXPECT_EQ(ClimbOutOfInterface(FileItem::fromPath(games)).absolutePath(), games);
    EXPECT_EQ(ClimbOutOfInterface(FileItem::fromPath(games + QStringLiteral("/Interface/AddOns/Foo"))).absolutePath(),
              games);
}

TEST_F(LayoutTest, CheckAndBuildCreatesTheThreeFoldersSilently) {
    QDir().mkpath(env.gamePath());
    // With no path set yet, the call has to do nothing rather than build the folders somewhere
    // else. The second call, with the path set, builds them without the messages that the folder
    // getters show.
    CheckAndBuildWowFolders(LumoraContext::current().installation);
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface")));
    LumoraContext::current().installation.wowPath = env.gamePath();
    CheckAndBuildWowFolders(LumoraContext::current().installation);
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface/AddOns")));
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface/DisabledAddOns")));
    EXPECT_TRUE(env.prompter.messages.isEmpty());
}

} // namespace
