// The main window's choice of installation: what its menu and title show, when a switch is refused, and
// that a switch opens the window's logic again on the other profile's preferences and game folder.
#include <gtest/gtest.h>

#include <QDir>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "install/InstallationFinder.h"
#include "install/ProfileStore.h"
#include "platform/LaunchCommand.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "windows/FakeViews.h"
#include "windows/WindowContext.h"
#include "windows/main/InstallationChoice.h"
#include "windows/main/LumoraMain.h"

namespace {

// Two profiles on two existing game folders: Default on the retail folder and Era on the classic
// one. The tests switch between them through an InstallationChoice over the shared store.
class InstallationChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QString& folder : {retail(), era()})
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Interface/AddOns")));
        QString error;
        // The store knows the profile Default without it being added, so it only gets its folder
        // here, while Era has to be added. The folders are made first, as a profile whose folder
        // is missing counts as gone.
        ASSERT_TRUE(store.relocate(QStringLiteral("Default"), retail(), &error)) << error.toStdString();
        ASSERT_TRUE(store.add(QStringLiteral("Era"), era(), QString(), &error)) << error.toStdString();
    }

    QString retail() const { return env.root() + QStringLiteral("/games/_retail_"); }
    QString era() const { return env.root() + QStringLiteral("/games/_classic_era_"); }

    TestEnvironment env;
    // Declared after env, because its initializer asks env for the preferences path and members
    // are initialized in the order of their declaration.
    ProfileStore store{LumoraContext::current(), env.prefsPath()};
};

TEST_F(InstallationChoiceTest, TheMenuAndTitleNameTheInstallationsAndASwitchIsRefusedWhenItCannotBe) {
    InstallationChoice choice(store);
    EXPECT_EQ(choice.current(), QStringLiteral("Default"));
    EXPECT_EQ(choice.windowTitle(), QStringLiteral("Lumora Patcher - Default"));
    const QList<InstallationChoice::Item> items = choice.items();
    // A size other than two ends the test here, before the lookups by index below could run past
    // the end.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).text, QStringLiteral("Default (Mainline)"));
    EXPECT_TRUE(items.at(0).current);
    EXPECT_EQ(items.at(1).text, QStringLiteral("Era (Vanilla)"));
    EXPECT_FALSE(items.at(1).current);
    EXPECT_TRUE(items.at(1).enabled);

    QString why;
    struct Case {
        const char* name;
        bool idle;
        const char* told;
    };
    // The first case names a real profile but says that the window is busy; the second is idle but
    // names no profile. Each is thus refused for one reason alone, and the current profile must
    // not change.
    const Case refused[] = {
        {"Era", false, "while an activity is running"},
        {"Nope", true, "There is no installation named \"Nope\"."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(choice.choose(QLatin1String(c.name), c.idle, &why));
        EXPECT_TRUE(why.contains(QLatin1String(c.told))) << why.toStdString();
        EXPECT_EQ(choice.current(), QStringLiteral("Default"));
    }
    // Names are found without regard to case, and the choice then carries the stored spelling:
    // "era" is asked for and "Era" is shown.
    EXPECT_TRUE(choice.choose(QStringLiteral("era"), true, &why)) << why.toStdString();
    EXPECT_EQ(choice.current(), QStringLiteral("Era"));
    EXPECT_EQ(choice.windowTitle(), QStringLiteral("Lumora Patcher - Era"));

    // A profile whose folder is gone is shown as such and cannot be switched to.
    QDir(retail()).removeRecursively();
    // The folder was removed behind the choice's back, so the profiles are read again before the
    // menu is looked at. The profile keeps its place in the list but can no longer be picked.
    choice.reload();
    EXPECT_EQ(choice.items().at(0).text, QStringLiteral("Default (game folder gone)"));
    EXPECT_FALSE(choice.items().at(0).enabled);
    EXPECT_FALSE(choice.choose(QStringLiteral("Default"), true, &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("The profile Default's game folder"))) << why.toStdString();

    // The one installation there always was: the title as it always was.
    EXPECT_EQ(
        InstallationChoice(ProfileStore(LumoraContext::current(), env.root() + QStringLiteral("/one"))).windowTitle(),
        QStringLiteral("Lumora Patcher"));
}

TEST_F(InstallationChoiceTest, ASwitchOpensTheWindowAgainOnTheOtherProfile) {
    FakeLumoraMainView view;
    FakeViewFactory views;
    // A context of its own, handed to the window through services.app, so the checks below see
    // what entering a profile changed here and not in the shared current context.
    LumoraContext context;
    context.platform = env.platform();
    WindowContext services;
    services.app = &context;
    InstallationChoice choice(store);
    // Goes through one life of the window on a profile. The profile has to be entered before the
    // window opens, since opening reads the folder and the preferences from the context. The
    // window is local, so it is gone before the next profile is entered.
    const auto open = [&](const QString& expectedFolder, const QString& expectedPrefs) {
        InstallationChoice::enter(*choice.currentProfile(), context);
        LumoraMain main(view, views, services);
        main.Open();
        EXPECT_EQ(context.installation.wowPath, expectedFolder);
        // A failed ASSERT leaves only this lambda, not the test: Close is then skipped and the
        // following steps still run.
        ASSERT_NE(context.installation.preferences, nullptr);
        EXPECT_EQ(context.installation.preferences->theFile.absolutePath(), expectedPrefs);
        main.Close();
    };
    open(retail(), env.prefsPath() + QStringLiteral("/Lumora Prefs"));
    QString why;
    ASSERT_TRUE(choice.choose(QStringLiteral("Era"), true, &why)) << why.toStdString();
    open(era(), env.prefsPath() + QStringLiteral("/Lumora Profiles/Era/Lumora Prefs"));
    // A profile added later keeps its reports beside its own preferences. For the first profile
    // the folder is empty, which the check after switching back shows to be reset and not left
    // over from Era.
    EXPECT_EQ(context.installation.reportsFolder, env.prefsPath() + QStringLiteral("/Lumora Profiles/Era"));
    ASSERT_TRUE(choice.choose(QStringLiteral("Default"), true, &why)) << why.toStdString();
    open(retail(), env.prefsPath() + QStringLiteral("/Lumora Prefs"));
    EXPECT_TRUE(context.installation.reportsFolder.isEmpty());
}

// The installations found and not kept yet are offered to add; one added is named after its flavour (made
// unique), keeps how its game starts, and the current profile stays the current one.
TEST_F(InstallationChoiceTest, FoundInstallationsAreOfferedToAddAndNamedAfterTheirFlavour) {
    const QString secondEra = env.root() + QStringLiteral("/other/_classic_era_");
    const QString ptr = env.root() + QStringLiteral("/games/_ptr_");
    for (const QString& folder : {secondEra, ptr})
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Interface/AddOns")));
    // Builds what a search would return. The start command is made from the folder, so two
    // installations never share one and the check of the stored command below can tell them apart.
    const auto found = [](const QString& folder, const char* flavor, bool test) {
        InstallationFinder::Installation installation;
        installation.folder = folder;
        installation.flavor = QLatin1String(flavor);
        installation.testRealm = test;
        installation.launch = LaunchCommand::wine(QStringLiteral("/p"), folder + QStringLiteral("/Wow.exe"));
        return installation;
    };
    InstallationChoice choice(store);
    // The retail folder is the first profile's already: not offered.
    choice.setFound(
        {found(retail(), "Mainline", false), found(secondEra, "Vanilla", false), found(ptr, "Mainline", true)});
    // The text is the folder followed by the flavour in brackets, with "test realm" added for a
    // test installation. The order is that of the search.
    EXPECT_EQ(choice.addable(),
              (QStringList{secondEra + QStringLiteral(" (Vanilla)"), ptr + QStringLiteral(" (Mainline, test realm)")}));
    QString added;
    QString why;
    // Index 0 is used twice on purpose: an added installation leaves the list, so the one behind
    // it moves up. The test realm gets "Test" after its flavour as its name.
    ASSERT_TRUE(choice.addFound(0, &added, &why)) << why.toStdString();
    EXPECT_EQ(added, QStringLiteral("Vanilla"));
    ASSERT_TRUE(choice.addFound(0, &added, &why)) << why.toStdString();
    EXPECT_EQ(added, QStringLiteral("Mainline Test"));
    EXPECT_TRUE(choice.addable().isEmpty());
    EXPECT_EQ(choice.current(), QStringLiteral("Default"));
    // Two profiles from SetUp and two added ones.
    EXPECT_EQ(choice.items().size(), 4);
    const std::optional<ProfileStore::Profile> vanilla = store.find(QStringLiteral("Vanilla"));
    ASSERT_TRUE(vanilla.has_value());
    EXPECT_EQ(vanilla->gameFolder, secondEra);
    LumoraPreferences prefs(LumoraContext::current());
    ASSERT_TRUE(store.load(*vanilla, prefs, &why)) << why.toStdString();
    QString command;
    ASSERT_TRUE(prefs.GetPref(QStringLiteral("GameCommand"), command));
    // The command is kept as text in the new profile's own preferences. Reading it back must give
    // the same command that was found, or the game would start in another way than before.
    EXPECT_EQ(LaunchCommand::fromText(command), found(secondEra, "Vanilla", false).launch);
    // The list is empty by now, so even index 0 is out of range and must be refused with a reason.
    EXPECT_FALSE(choice.addFound(0, &added, &why));
    EXPECT_EQ(why, QStringLiteral("There is no such installation to add."));
}

} // namespace
