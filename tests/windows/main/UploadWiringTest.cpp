// The game-data upload as the main window starts it: at start-up instead of an automatic patch, and after
// every update, against the reference server with a real game folder and preferences file.
#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QFile>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "net/DataUpload.h"
#include "net/LumoraRetrieveData.h"
#include "net/ServerAddress.h"
#include "platform/Launcher.h"
#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "windows/FakeViews.h"
#include "windows/main/LumoraMain.h"

using C = LumoraMainView::Control;

namespace {

// The path below the game folder in the backslash form that the game file helpers of
// TestEnvironment take.
const QString kVariables = QStringLiteral("WTF\\Account\\ALICE\\SavedVariables.lua");
// Two top-level values. The upload takes the first out of the file, from its name to the closing
// brace, and leaves the line break behind it, so "\nOther = 2\n" is what remains.
const QByteArray kVariablesText = "Lorekeep_Data = {\n\t[\"Hero\"] = 1,\n}\nOther = 2\n";

// Keeps the order of the main states whose control states were applied, so that a state which
// comes and goes while a test waits can still be checked.
class CountingView : public FakeLumoraMainView {
public:
    void controlStatesApplied(qint32 mainState) override { applied.append(mainState); }
    QList<qint32> applied;
};

class RecordingLauncher : public Launcher {
public:
    // Reports success without starting anything, so the window goes on as after a real start of
    // the game.
    bool launch(const FileItem& application, const QString&) override {
        launched.append(application.name());
        return true;
    }
    QStringList launched;
};

class UploadWiringTest : public ::testing::Test {
protected:
    // The version is published before the server starts, and the override takes the address of the
    // running server. A window may be opened only after that.
    void SetUp() override {
        env.makeGameFolder();
        QDir().mkpath(env.gamePath() + QStringLiteral("/World of Warcraft.app"));
        QDir().mkpath(env.gamePath() + QStringLiteral("/World of Warcraft Launcher.app"));
        ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"),
                                   {{QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Title: Alpha\n"},
                                    {QStringLiteral("Lumora.txt"), "Lumora-r1 | 2026-12-20\n"}}))
            << server.lastOutput().toStdString();
        ASSERT_TRUE(server.start()) << server.serverLog().toStdString();
        ASSERT_TRUE(ServerAddress::setOverride(server.address()));
    }
    void TearDown() override {
        // The window goes first, so that it never runs without the override.
        closeWindow();
        ServerAddress::clearOverride();
    }

    // A start of the program on the preferences file on disk, with these settings applied over it.
    void openWindow() {
        closeWindow();
        LumoraContext::current().resetToDefaults();
        view = std::make_unique<CountingView>();
        WindowContext context;
        context.launcher = &launcher;
        // The settings come after LoadPrefs() so that they win over what the file holds. They are
        // read when the window loads its preferences, so a test must fill them before
        // openWindow().
        context.loadPreferences = [this](LumoraPreferences& prefs) {
            prefs.LoadPrefs();
            for (auto it = settings.cbegin(); it != settings.cend(); ++it)
                prefs.SetPref(it.key(), it.value());
        };
        main = std::make_unique<LumoraMain>(*view, views, context);
        // Set before Open(), which already starts work on the game folder.
        main->setGameFolderOverride(env.gamePath());
        main->Open();
        ASSERT_NE(LumoraContext::current().dataUploader, nullptr);
    }
    // Returns at once when no window exists, so openWindow() and TearDown() can both call it
    // freely. LumoraMain was built on a reference to the view, which is why the view is released
    // last.
    void closeWindow() {
        if (!main)
            return;
        main->Close();
        main.reset();
        view.reset();
    }

    bool idle() const {
        return main->MainState == 1 && LumoraContext::current().dataFetcher->CurrentFetchState == 0 &&
               LumoraContext::current().dataUploader->CurrentFetchState == 0;
    }
    void waitIdle() {
        ASSERT_TRUE(waitUntil([this] { return idle(); })) << view->controlText(C::status).toStdString();
        // State 1 may be a mere gap between two steps: the start-up passes through 1 before it
        // enters 3. Running on for a moment and asking again catches work that follows the gap.
        runFor(50);
        ASSERT_TRUE(idle());
    }
    // Uploads the server has taken so far, once those in flight have arrived.
    qsizetype uploads() {
        runFor(100);
        // The count runs over the whole life of the server, across windows, so a test with several
        // passes must compare differences.
        return server.uploadFiles().size();
    }

    TestEnvironment env;
    ReferenceServer server;
    RecordingLauncher launcher;
    QHash<QString, QString> settings;
    std::unique_ptr<CountingView> view;
    FakeViewFactory views;
    // Declared after both views, and so destroyed before them.
    std::unique_ptr<LumoraMain> main;
};

TEST_F(UploadWiringTest, TheStartUpUploadHoldsTheWindowBusyAndEndsItOnce) {
    settings = {{QStringLiteral("UploadData"), QStringLiteral("2")},
                {QStringLiteral("AutoPatch"), QStringLiteral("0")}};
    // Written before the window opens, because the upload begins within Open().
    env.writeGameFile(kVariables, kVariablesText);
    openWindow();
    // The upload runs in the start-up state: nothing can be pressed until it is over.
    EXPECT_EQ(main->MainState, 3);
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Connecting to server for data upload"));
    EXPECT_TRUE(view->controls[C::LumoraProgress].visible);
    EXPECT_FALSE(view->controls[C::quitButton].enabled);
    EXPECT_EQ(view->cursor, MouseCursor::Wait);
    waitIdle();
    // The start-up applies 0 and 1, the upload holds the window in 3, and one return to 1 ends it.
    // A second end would add another 1 to the list.
    EXPECT_EQ(view->applied, (QList<qint32>{0, 1, 3, 1}));
    EXPECT_EQ(view->controlText(C::status),
              QStringLiteral("Uploaded %1 bytes").arg(LumoraContext::current().dataUploader->DataSize));
    EXPECT_EQ(view->cursor, MouseCursor::Standard);
    EXPECT_FALSE(view->controls[C::LumoraProgress].visible);
    EXPECT_FALSE(view->controls[C::uploaddata].visible);
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(env.readGameFile(kVariables), "\nOther = 2\n");
}

TEST_F(UploadWiringTest, TheUploadDataSettingAtStartUpAndAfterEachUpdate) {
    // Both counts start from the beginning of the pass. With {"2", "1"} the start-up and the
    // manual update bring one upload each, so 1 and then 2; with {"2", "0"} the manual update adds
    // none, so the count stays at 1.
    const struct {
        const char* uploadData;
        const char* autoPatch;
        qsizetype afterStart; // uploads once the start-up (and its automatic patch) is over
        qsizetype afterManualUpdate;
    } cases[] = {
        {"1", "0", 0, 1},
        {"2", "1", 1, 2},
        {"2", "0", 1, 1},
        {"0", "1", 0, 0},
    };
    qsizetype before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("UploadData %1, AutoPatch %2")
                         .arg(QLatin1String(c.uploadData), QLatin1String(c.autoPatch))
                         .toStdString());
        settings = {{QStringLiteral("UploadData"), QString::fromLatin1(c.uploadData)},
                    {QStringLiteral("AutoPatch"), QString::fromLatin1(c.autoPatch)}};
        env.writeGameFile(kVariables, kVariablesText);
        openWindow();
        waitIdle();
        EXPECT_EQ(uploads() - before, c.afterStart);

        // An upload at start-up has taken the table out of the file. It is put back so that an
        // upload missing here cannot be due to missing data.
        env.writeGameFile(kVariables, kVariablesText);
        main->patch_Action();
        waitIdle();
        EXPECT_EQ(uploads() - before, c.afterManualUpdate);
        EXPECT_EQ(env.prompter.dialogs.size(), 0);
        // The next pass counts from here, as the server keeps the uploads of this one.
        before = server.uploadFiles().size();
    }
}

TEST_F(UploadWiringTest, AnUploadAfterAnUpdateHoldsBackTheAutomaticStartOfTheGame) {
    for (const char* uploadData : {"1", "0"}) {
        SCOPED_TRACE(uploadData);
        // Within this loop the name hides the fixture's uploads().
        const bool uploads = QLatin1String(uploadData) == QLatin1String("1");
        settings = {{QStringLiteral("UploadData"), QString::fromLatin1(uploadData)},
                    {QStringLiteral("AutoRun"), QStringLiteral("1")}};
        env.writeGameFile(kVariables, kVariablesText);
        // The launcher outlives the windows, so starts from the pass before would still be listed.
        launcher.launched.clear();
        openWindow();
        waitIdle();
        main->patch_Action();
        if (uploads) {
            waitIdle();
            EXPECT_TRUE(launcher.launched.isEmpty());
            EXPECT_EQ(view->controlText(C::status),
                      QStringLiteral("Uploaded %1 bytes").arg(LumoraContext::current().dataUploader->DataSize));
        } else {
            // Waits for the start itself and not for idleness, as here the window quits once the
            // game is launched.
            ASSERT_TRUE(waitUntil([this] { return !launcher.launched.isEmpty(); }));
            EXPECT_EQ(view->quitCalls, 1);
        }
    }
}

} // namespace
