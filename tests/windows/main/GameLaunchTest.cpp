/*
 * Checks what the window does when the user starts the game: which application reaches the
 * launcher, with which option text, and which state follows. Launcher and view are fakes that
 * record their calls, so no game is started. Preferences come through a callback that copies the
 * test's table when the window sets itself up, so a test fills the table, calls SetupGlobalState
 * and only then runs the action.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QHash>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "platform/Base64.h"
#include "platform/Launcher.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "windows/FakeViews.h"
#include "windows/main/LumoraMain.h"

namespace {

// Reports success for each launch, so the window follows its path for a started game. The two
// lists grow together: entry n of one belongs to entry n of the other.
class RecordingLauncher : public Launcher {
public:
    bool launch(const FileItem& application, const QString& argumentText) override {
        launched.append(application.absolutePath());
        arguments.append(argumentText);
        return true;
    }
    QStringList launched;
    QStringList arguments;
};

class GameLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.makeGameFolder();
        QDir().mkpath(env.gamePath() + QStringLiteral("/WoWTest"));
        main = std::make_unique<LumoraMain>(view, views, context());
    }

    // The callback reads stored only when it is called, so preferences that a test adds after
    // SetUp still count. The game path goes in as Base64 of its UTF-8 bytes, and the test's own
    // entries follow it, so one with the same key would replace it.
    WindowContext context() {
        WindowContext context;
        context.launcher = &launcher;
        context.loadPreferences = [this](LumoraPreferences& prefs) {
            prefs.SetPref(QStringLiteral("WoWPath"),
                          QString::fromLatin1(Base64::encode(env.gamePath().toUtf8(), true)));
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                prefs.SetPref(it.key(), it.value());
        };
        return context;
    }

    // An empty directory is enough to stand for an application, since a macOS bundle is itself a
    // directory.
    void app(const QString& relativeFolder) { QDir().mkpath(env.gamePath() + u'/' + relativeFolder); }

    TestEnvironment env;
    FakeLumoraMainView view;
    FakeViewFactory views;
    RecordingLauncher launcher;
    QHash<QString, QString> stored;
    std::unique_ptr<LumoraMain> main;
};

TEST_F(GameLaunchTest, TheLauncherOrTheGameStartsWithTheChosenOptions) {
    struct Case {
        const char* name;
        QHash<QString, QString> prefs;
        bool test;
        const char* app;
        const char* arguments;
    };
    const Case cases[] = {
        {"missing UseLauncher starts the launcher, without options",
         {{QStringLiteral("Windowed"), QStringLiteral("1")}},
         false,
         "World of Warcraft Launcher.app",
         ""},
        {"all three options join in order",
         {{QStringLiteral("UseLauncher"), QStringLiteral("0")},
          {QStringLiteral("Windowed"), QStringLiteral("1")},
          {QStringLiteral("Muted"), QStringLiteral("1")},
          {QStringLiteral("OpenGL"), QStringLiteral("1")}},
         false,
         "World of Warcraft.app",
         " -windowed -nosound -opengl"},
        {"the test client's launcher is the game folder's",
         {{QStringLiteral("UseLauncher"), QStringLiteral("1")}},
         true,
         "World of Warcraft Launcher.app",
         ""},
        {"the test client itself lies in its folder",
         {{QStringLiteral("UseLauncher"), QStringLiteral("0")}, {QStringLiteral("Muted"), QStringLiteral("1")}},
         true,
         "WoWTest/World of Warcraft.app",
         " -nosound"},
    };
    app(QStringLiteral("World of Warcraft Launcher.app"));
    app(QStringLiteral("World of Warcraft.app"));
    app(QStringLiteral("WoWTest/World of Warcraft.app"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preferences are replaced before SetupGlobalState reads them, and a new window starts
        // each case free of the state 13 that the case before ended in.
        stored = c.prefs;
        launcher.launched.clear();
        launcher.arguments.clear();
        view.quitCalls = 0;
        main = std::make_unique<LumoraMain>(view, views, context());
        main->SetupGlobalState();
        if (c.test)
            main->runtest_Action();
        else
            main->runwow_Action();
        // Comparing whole lists also proves that there was just one launch.
        EXPECT_EQ(launcher.launched, QStringList{env.gamePath() + u'/' + QString::fromUtf8(c.app)});
        EXPECT_EQ(launcher.arguments, QStringList{QString::fromUtf8(c.arguments)});
        EXPECT_EQ(main->MainState, 13);
        EXPECT_EQ(view.quitCalls, 1);
    }
}

// No app() call is made here, so the application is missing and the launcher is never reached. The
// program stays open in state 1 instead of quitting from 13.
TEST_F(GameLaunchTest, AMissingApplicationIsNamedAndTheWindowReturnsToIdle) {
    stored.insert(QStringLiteral("UseLauncher"), QStringLiteral("0"));
    main->SetupGlobalState();
    main->runwow_Action();
    EXPECT_TRUE(launcher.launched.isEmpty());
    EXPECT_EQ(env.prompter.messages, QStringList{QStringLiteral("The WoW app ") + env.gamePath() +
                                                 QStringLiteral("/World of Warcraft.app doesn't seem to exist")});
    EXPECT_EQ(main->MainState, 1);
    EXPECT_EQ(view.quitCalls, 0);
}

} // namespace
