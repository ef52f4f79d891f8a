// The main window's logic, driven through a scripted view: the control-state table, start-up, progress
// reports, the release tag, the window position and the keys.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "install/InstallFileLayer.h"
#include "install/InstallJournal.h"
#include "layout/UpdateRun.h"
#include "net/LumoraRetrieveData.h"
#include "platform/Base64.h"
#include "platform/GameFolderLock.h"
#include "support/TestEnvironment.h"
#include "windows/FakeViews.h"
#include "windows/main/LumoraMain.h"

using C = LumoraMainView::Control;

namespace {

// Holds one window over a fake view. The tests either put the window into a state directly with
// setState, or fill stored and let SetupGlobalState or Open read it, as a real start would.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowContext context;
        // Stands in for reading the preferences file and counts its calls, so a test can tell that
        // a start reads the preferences just once.
        context.loadPreferences = [this](LumoraPreferences& prefs) {
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                prefs.SetPref(it.key(), it.value());
            loads++;
        };
        main = std::make_unique<LumoraMain>(view, views, context);
    }

    // A game folder with its test client, known as the game folder, and the compilation installed.
    void makeFullSituation() {
        env.makeGameFolder();
        QDir().mkpath(env.gamePath() + QStringLiteral("/WoWTest"));
        // This flag decides between the two sets of captions: "Patch Lumora" and "Cancel Patch"
        // when it is on, "Install Lumora" and "Cancel Install" when it is off.
        LumoraContext::current().lumoraInstalled = true;
    }

    // Changes only the table. The window learns of the path when it next loads its preferences, so
    // this has to come before SetupGlobalState or Open.
    void storeGamePath(const QString& path) {
        stored.insert(QStringLiteral("WoWPath"), QString::fromLatin1(Base64::encode(path.toUtf8(), true)));
    }

    // Skips the actions that normally lead to a state, so each row of the table can be tested
    // without a server or a running update.
    void setState(qint32 state) {
        main->MainState = state;
        main->SetButtonStates();
    }

    // A log that cannot be opened reads as empty text, which then fails the check on its contents.
    QString logText() const {
        QFile file(env.appPath() + QStringLiteral("/Lumora Run Log.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The order matters at the end: members are destroyed from last to first, so the window goes
    // before the view and the environment that it uses.
    TestEnvironment env;
    FakeLumoraMainView view;
    FakeViewFactory views;
    QHash<QString, QString> stored; // what the preferences file holds
    int loads = 0;
    std::unique_ptr<LumoraMain> main;
};

// ---- The control-state table ---------------------------------------------------------------------------

// V visible, H hidden, E enabled, D disabled, K unchanged. The patch column may name the caption it gets;
// without one the caption is kept.
struct TableRow {
    // The states that share one row; the columns that follow tell what each control does in them.
    QList<qint32> states;
    const char* status;
    const char* progressText;
    const char* bar;
    const char* patch;
    const char* quit;
    const char* uninstall;
    const char* addons;
    const char* configure;
    const char* runwow;
    const char* runtest;
};

// State 7 is the only one that leaves runtest alone, and the last row the only one that leaves
// uninstalllumora alone. That row also holds 2, 5, 15 and -1, which shows what happens for numbers
// that have no row of their own: they are treated like 13.
const TableRow kFullSituationTable[] = {
    {{0}, "H", "H", "H", "D", "E", "D", "D", "D", "D", "D"},
    {{1}, "V", "H", "H", "E:Patch Lumora", "E", "E", "E", "E", "E", "E"},
    {{3, 10}, "V", "V", "V", "D", "D", "D", "D", "D", "D", "D"},
    {{4, 6}, "V", "V", "V", "E:Cancel Patch", "E", "D", "D", "D", "D", "D"},
    {{7}, "V", "V", "V", "D", "D", "D", "D", "D", "D", "K"},
    {{8, 9}, "V", "V", "V", "E", "E", "D", "D", "D", "D", "D"},
    {{11, 12, 14}, "H", "H", "H", "D", "D", "D", "D", "D", "D", "D"},
    {{13, 2, 5, 15, -1}, "V", "H", "H", "E", "E", "K", "E", "E", "E", "E"},
};

// For "K" the control is compared with its value before the change, so the check works for either
// prior. Anything but "V" and "K" counts as hidden.
void expectVisible(const FakeControl& now, const FakeControl& prior, const char* expected, const char* what) {
    SCOPED_TRACE(what);
    const QString code = QString::fromLatin1(expected);
    if (code == QStringLiteral("K"))
        EXPECT_EQ(now.visible, prior.visible);
    else
        EXPECT_EQ(now.visible, code == QStringLiteral("V"));
}

// Only the first letter counts, because the patch column may carry a caption: "E:Cancel Patch"
// means enabled just as "E" does.
void expectEnabled(const FakeControl& now, const FakeControl& prior, const char* expected, const char* what) {
    SCOPED_TRACE(what);
    const QString code = QString::fromLatin1(expected);
    if (code == QStringLiteral("K"))
        EXPECT_EQ(now.enabled, prior.enabled);
    else
        EXPECT_EQ(now.enabled, code.startsWith(u'E'));
}

TEST_F(MainWindowTest, EveryStateOfTheTableWithTheGameFolderAndTheTestClientPresent) {
    makeFullSituation();
    LumoraContext::current().installation.preferences->SetPref(
        QStringLiteral("AutoRun"), QStringLiteral("1")); // "Hit k" is for the automatic start
    // Each state from two opposite priors, so that "unchanged" cannot pass by chance.
    for (const bool prior : {true, false}) {
        for (const TableRow& row : kFullSituationTable) {
            for (const qint32 state : row.states) {
                SCOPED_TRACE(QStringLiteral("state %1, prior %2").arg(state).arg(prior).toStdString());
                // Gives the controls the same visibility, enabled flag and text, so that whatever
                // differs afterwards was changed by the table.
                view.setAll(prior, prior, QStringLiteral("prior"));
                // A copy, taken before the state changes. The name now below is a reference to the
                // live controls, so it must not be used for the values from before.
                const auto before = view.controls;
                setState(state);
                const auto& now = view.controls;
                expectVisible(now.at(C::status), before.at(C::status), row.status, "status");
                expectVisible(now.at(C::ProgressText), before.at(C::ProgressText), row.progressText, "ProgressText");
                expectVisible(now.at(C::LumoraProgress), before.at(C::LumoraProgress), row.bar, "LumoraProgress");
                expectEnabled(now.at(C::patch), before.at(C::patch), row.patch, "patch");
                const QString patchCode = QString::fromLatin1(row.patch);
                // Takes what follows the first colon: "E:Patch Lumora" gives "Patch Lumora".
                // Without a colon the caption must still be the text set above.
                const QString caption = patchCode.contains(u':') ? patchCode.section(u':', 1) : QStringLiteral("prior");
                EXPECT_EQ(now.at(C::patch).text, caption);
                expectEnabled(now.at(C::quitButton), before.at(C::quitButton), row.quit, "quitButton");
                expectEnabled(now.at(C::uninstalllumora), before.at(C::uninstalllumora), row.uninstall,
                              "uninstalllumora");
                expectEnabled(now.at(C::addonmanager), before.at(C::addonmanager), row.addons, "addonmanager");
                expectEnabled(now.at(C::Configure), before.at(C::Configure), row.configure, "Configure");
                expectEnabled(now.at(C::runwow), before.at(C::runwow), row.runwow, "runwow");
                expectEnabled(now.at(C::runtest), before.at(C::runtest), row.runtest, "runtest");
                EXPECT_FALSE(now.at(C::uploaddata).visible);
                EXPECT_FALSE(now.at(C::autoruncancel).visible);
                // AutoRun is on and not cancelled, so the hint shows in all these states and its
                // counterpart stays hidden.
                EXPECT_TRUE(now.at(C::autorunkey).visible);
                // Texts are set only on status, ProgressText and patch, and only when not empty.
                EXPECT_EQ(now.at(C::status).text, QStringLiteral("prior"));
                EXPECT_EQ(now.at(C::ProgressText).text, QStringLiteral("prior"));
                // Idle is the only state with the normal pointer. OldMouse has to follow, because
                // leaving a button puts back the pointer remembered there.
                EXPECT_EQ(view.cursor, state == 1 ? MouseCursor::Standard : MouseCursor::Wait);
                EXPECT_EQ(main->OldMouse, view.cursor);
            }
        }
    }
}

TEST_F(MainWindowTest, TheSituationFragmentsChangeTheirControlsInEveryState) {
    // State 7 is in the list although two situations treat it differently: there the check
    // compares runtest with its value before the change.
    const QList<qint32> allStates = {0, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14};

    // One departure from the full situation: arrange makes it, and check gets the state, the view
    // after the change and the controls as they were before it.
    struct Situation {
        const char* name;
        std::function<void()> arrange;
        std::function<void(qint32, const FakeLumoraMainView&, const std::map<C, FakeControl>&)> check;
    };
    const Situation situations[] = {
        {"no game folder", [] { LumoraContext::current().installation.wowPath.clear(); },
         [](qint32 state, const FakeLumoraMainView& v, const std::map<C, FakeControl>& before) {
             EXPECT_FALSE(v.controls.at(C::runwow).enabled);
             // The table leaves runtest alone while the installer is open.
             if (state == 7)
                 EXPECT_EQ(v.controls.at(C::runtest).enabled, before.at(C::runtest).enabled);
             else
                 EXPECT_FALSE(v.controls.at(C::runtest).enabled);
         }},
        {"no test client folder", [this] { QDir(env.gamePath() + QStringLiteral("/WoWTest")).removeRecursively(); },
         [](qint32 state, const FakeLumoraMainView& v, const std::map<C, FakeControl>& before) {
             if (state == 7)
                 EXPECT_EQ(v.controls.at(C::runtest).enabled, before.at(C::runtest).enabled);
             else
                 EXPECT_FALSE(v.controls.at(C::runtest).enabled);
             // In these states the table enables both start buttons, so this shows that a missing
             // test folder turns off only the one for the test client.
             if (state == 1 || state == 13) {
                 EXPECT_TRUE(v.controls.at(C::runwow).enabled);
             }
         }},
        {"HideProgressText on",
         [this] { env.prefs->SetPref(QStringLiteral("HideProgressText"), QStringLiteral("yes")); },
         [](qint32, const FakeLumoraMainView& v, const std::map<C, FakeControl>&) {
             EXPECT_FALSE(v.controls.at(C::ProgressText).visible);
         }},
        {"not installed", [] { LumoraContext::current().lumoraInstalled = false; },
         [](qint32 state, const FakeLumoraMainView& v, const std::map<C, FakeControl>&) {
             // Only these three states name a caption in the table, so only there can the one for
             // installing appear. In state 1 there is also nothing to uninstall.
             if (state == 1) {
                 EXPECT_EQ(v.controls.at(C::patch).text, QStringLiteral("Install Lumora"));
                 EXPECT_FALSE(v.controls.at(C::uninstalllumora).enabled);
             } else if (state == 4 || state == 6) {
                 EXPECT_EQ(v.controls.at(C::patch).text, QStringLiteral("Cancel Install"));
             }
         }},
        {"autorun cancelled", [this] { main->cancelAR = true; },
         [](qint32, const FakeLumoraMainView& v, const std::map<C, FakeControl>&) {
             EXPECT_TRUE(v.controls.at(C::autoruncancel).visible);
             EXPECT_FALSE(v.controls.at(C::autorunkey).visible);
         }},
    };

    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        // Takes back what the situation before changed: the game path, the test folder and the
        // installed flag here, the preference and the cancelled start in the two lines that
        // follow. Without this the situations would add up.
        makeFullSituation();
        env.prefs->RemovePref(QStringLiteral("HideProgressText"));
        main->cancelAR = false;
        situation.arrange();
        for (const bool prior : {true, false}) {
            for (const qint32 state : allStates) {
                SCOPED_TRACE(QStringLiteral("state %1").arg(state).toStdString());
                view.setAll(prior, prior, QStringLiteral("prior"));
                const auto before = view.controls;
                setState(state);
                situation.check(state, view, before);
            }
        }
    }
}

TEST_F(MainWindowTest, TheButtonReadsPatchLumoraAgainAfterACancelledFetchAndKeepsCancelDuringCheckAndDownload) {
    // Follows the one button through its two roles. In the idle state it starts a fetch, and while
    // a fetch, check or download is running the same action cancels it.
    makeFullSituation();
    setState(1);
    main->patch_Action();
    EXPECT_EQ(main->MainState, 4);
    EXPECT_EQ(view.controls[C::patch].text, QStringLiteral("Cancel Patch"));
    EXPECT_EQ(view.cursor, MouseCursor::Standard); // the button stays usable

    // The table names no caption for 8 and 9, so the one set in state 4 has to survive. Without
    // passing through 4 first there would be nothing to keep.
    for (const qint32 state : {8, 9}) {
        setState(state);
        EXPECT_EQ(view.controls[C::patch].text, QStringLiteral("Cancel Patch"));
        EXPECT_TRUE(view.controls[C::patch].enabled);
    }
    // The window is in state 9 here, the last of the loop, so this press cancels. The request flag
    // tells the running update to stop, while the window itself is idle at once.
    main->patch_Action();
    EXPECT_EQ(main->MainState, 1);
    EXPECT_TRUE(UpdateRun::of(LumoraContext::current()).cancelRequested);
    EXPECT_EQ(view.controls[C::status].text, QStringLiteral("Update Canceled"));
    EXPECT_EQ(view.controls[C::patch].text, QStringLiteral("Patch Lumora"));

    // The same path with nothing installed yet: both the caption and the status text speak of
    // installing.
    LumoraContext::current().lumoraInstalled = false;
    setState(4);
    EXPECT_EQ(view.controls[C::patch].text, QStringLiteral("Cancel Install"));
    main->patch_Action();
    EXPECT_EQ(view.controls[C::status].text, QStringLiteral("Install Canceled"));
    EXPECT_EQ(view.controls[C::patch].text, QStringLiteral("Install Lumora"));
    // Cancelling leaves the flag set, and it would stop a later run on this context, so the test
    // clears it.
    UpdateRun::of(LumoraContext::current()).cancelRequested = false;
}

TEST_F(MainWindowTest, PatchStartsAQuickOrACompleteFetchAsAlwaysCompleteCheckSays) {
    // With the preference on, the button leads to state 6, the complete fetch. Without it, as in
    // the test before, it leads to 4.
    makeFullSituation();
    stored.insert(QStringLiteral("AlwaysCompleteCheck"), QStringLiteral("1"));
    storeGamePath(env.gamePath());
    main->SetupGlobalState();
    // Leftovers of an earlier run are planted in both lists, so the checks for empty lists prove
    // that the start clears them.
    UpdateRun::of(LumoraContext::current())
        .fileList.append(makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\A.toc")));
    LumoraContext::current().dataFetcher->ChangedFiles.append(makeLumoraFile(QStringLiteral("x")));
    setState(1);
    main->patch_Action();
    EXPECT_EQ(main->MainState, 6);
    EXPECT_EQ(LumoraContext::current().dataFetcher->theWindow, main.get());
    // The fetcher holds a pointer to the run's own list, so what it receives lands there without
    // being copied over.
    EXPECT_EQ(LumoraContext::current().dataFetcher->CurrentFiles, &UpdateRun::of(LumoraContext::current()).fileList);
    EXPECT_TRUE(UpdateRun::of(LumoraContext::current()).fileList.isEmpty());
    EXPECT_TRUE(LumoraContext::current().dataFetcher->ChangedFiles.isEmpty());
}

TEST_F(MainWindowTest, AStoredFolderThatHasGoneAwayLeadsToTheFolderPromptWhenTheStatesAreSet) {
    makeFullSituation();
    // A path that does not exist, with the answer for the prompt prepared beforehand. Setting the
    // states is enough to notice this; no start is needed.
    LumoraContext::current().installation.wowPath = env.root() + QStringLiteral("/gone");
    env.prompter.setNextFolder(env.gamePath());
    setState(1);
    ASSERT_EQ(env.prompter.folderPrompts.size(), 1);
    EXPECT_EQ(LumoraContext::current().installation.wowPath, env.gamePath());
    // The chosen folder holds the test client, so the states are worked out from the new folder
    // and not from the old one.
    EXPECT_TRUE(view.controls[C::runtest].enabled);
}

TEST_F(MainWindowTest, WhileTheProgramQuitsSetButtonStatesChangesNothing) {
    makeFullSituation();
    setState(1);
    // Sets AppQuitting, the flag that makes SetButtonStates return without touching the view.
    main->CancelClose(true);
    EXPECT_TRUE(main->AppQuitting);
    const auto before = view.controls;
    // Set by hand to the normal pointer, since each of the four states below would otherwise
    // switch to the wait cursor, and a change would then show.
    view.cursor = MouseCursor::Standard;
    for (const qint32 state : {0, 3, 4, 11}) {
        setState(state);
        for (const auto& [control, state_] : before) {
            EXPECT_EQ(view.controls[control].visible, state_.visible);
            EXPECT_EQ(view.controls[control].enabled, state_.enabled);
            EXPECT_EQ(view.controls[control].text, state_.text);
        }
        EXPECT_EQ(view.cursor, MouseCursor::Standard);
    }
}

TEST_F(MainWindowTest, TheSettingsTextGrammar) {
    // A settings text is a list of items separated by commas, each of the form number:kind:value.
    // The number picks the control; V sets visible and E enabled, with T or F as the value, and C
    // or T sets the text.
    struct Case {
        const char* settings;
        C control;
        const char* field; // "visible", "enabled" or "text"
        const char* expected;
    };
    const Case cases[] = {
        {"1:V:F", C::status, "visible", "0"},
        {"1:v:f", C::status, "visible", "0"},
        {"3:V:T", C::LumoraProgress, "visible", "1"},
        {"4:E:F", C::patch, "enabled", "0"},
        {"4:e:t", C::patch, "enabled", "1"},
        {"4:C:Hello", C::patch, "text", "Hello"},
        {"4:T:Synonym", C::patch, "text", "Synonym"},
        {"4:c:lower", C::patch, "text", "lower"},
        {"1:C:Status text", C::status, "text", "Status text"},
        {"2:C:Progress", C::ProgressText, "text", "Progress"},
        {"4:C:", C::patch, "text", "start"},               // empty text: no effect
        {"10:C:Run", C::runwow, "text", "start"},          // text only for 1, 2 and 4
        {"1:V", C::status, "visible", "1"},                // two fields: skipped
        {"1:V:F:X", C::status, "visible", "1"},            // four fields: skipped
        {"13:V:F", C::runwow, "visible", "1"},             // unknown number: skipped
        {"x:V:F", C::status, "visible", "1"},              // not a number: skipped
        {"1:Q:F", C::status, "visible", "1"},              // unknown kind: skipped
        {"5:E:F,5:E:T", C::quitButton, "enabled", "1"},    // a later item wins
        {"5:E:F,bad,,5:E", C::quitButton, "enabled", "0"}, // malformed items between are skipped
        {"18:E:F", C::runtest, "enabled", "0"},
        {"11:V:F,12:V:F", C::autorunkey, "visible", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // All flags start as true and the text as "start", so an expected "1" or "start" in a row
        // about a bad item means that the item had no effect.
        view.setAll(true, true, QStringLiteral("start"));
        main->ApplyControlSettings(QString::fromLatin1(c.settings));
        const FakeControl& state = view.controls[c.control];
        const QString field = QString::fromLatin1(c.field);
        const QString expected = QString::fromLatin1(c.expected);
        if (field == QStringLiteral("visible"))
            EXPECT_EQ(state.visible, expected == QStringLiteral("1"));
        else if (field == QStringLiteral("enabled"))
            EXPECT_EQ(state.enabled, expected == QStringLiteral("1"));
        else
            EXPECT_EQ(state.text, expected);
    }
}

TEST_F(MainWindowTest, TheWaitCursorAndThePointerOverTheTwoUsableButtons) {
    makeFullSituation();
    setState(4); // busy, patch and quit usable
    EXPECT_EQ(view.cursor, MouseCursor::Wait);
    // Entering a usable button changes only the pointer on screen. OldMouse keeps the wait cursor,
    // which leaving the button then restores.
    main->quitButton_MouseEnter();
    EXPECT_EQ(view.cursor, MouseCursor::Standard);
    EXPECT_EQ(main->OldMouse, MouseCursor::Wait);
    main->quitButton_MouseExit();
    EXPECT_EQ(view.cursor, MouseCursor::Wait);
    main->patch_MouseEnter();
    EXPECT_EQ(view.cursor, MouseCursor::Standard);
    main->patch_MouseExit();
    EXPECT_EQ(view.cursor, MouseCursor::Wait);

    setState(3); // busy, nothing usable: the buttons leave the cursor alone
    main->quitButton_MouseEnter();
    main->patch_MouseEnter();
    EXPECT_EQ(view.cursor, MouseCursor::Wait);
    // Unlike entering, a move over the patch button sets the normal pointer even in a state where
    // the button is disabled.
    main->patch_MouseMove();
    EXPECT_EQ(view.cursor, MouseCursor::Standard);
}

TEST_F(MainWindowTest, TheQuitButtonStaysDisabledWhileThePreferencesAreWritten) {
    makeFullSituation();
    setState(1);
    // The calls nest: two saves that overlap give two calls with false, and only the second call
    // with true allows quitting again. A plain flag would release the button while the second save
    // is still writing.
    main->SetQuitAllowed(false);
    EXPECT_FALSE(view.controls[C::quitButton].enabled);
    EXPECT_FALSE(view.quitMenuEnabled);
    // The button is redrawn as part of the call, so the disabled look does not wait for a later
    // repaint.
    EXPECT_GT(view.controls[C::quitButton].redraws, 0);
    main->SetQuitAllowed(false); // a save that starts while one is writing
    setState(1);                 // the table would enable it meanwhile
    EXPECT_FALSE(view.controls[C::quitButton].enabled);
    main->SetQuitAllowed(true);
    EXPECT_FALSE(view.controls[C::quitButton].enabled);
    main->SetQuitAllowed(true);
    EXPECT_TRUE(view.controls[C::quitButton].enabled);
    EXPECT_TRUE(view.quitMenuEnabled);

    // A save while the table keeps quitting off gives the button back as the table had it.
    setState(3);
    main->SetQuitAllowed(false);
    main->SetQuitAllowed(true);
    EXPECT_FALSE(view.controls[C::quitButton].enabled);
    EXPECT_TRUE(view.quitMenuEnabled);
}

// ---- Start-up ------------------------------------------------------------------------------------------

TEST_F(MainWindowTest, WithNoPreferencesTheFlagsTakeTheirDefaultsAndGivingUpTheFolderPromptQuitsBeforeShowing) {
    // Flags set the other way round beforehand, so that defaults cannot pass by chance.
    LumoraContext::current().dontAutoUpdate = false;
    LumoraContext::current().skipMissingCheck = LumoraContext::current().removeFileProtection =
        LumoraContext::current().clearAddOnSelections = LumoraContext::current().cleanBlizzard = true;
    // Any number but the default 1 would do here.
    LumoraContext::current().fileProgressMod = 9;
    LumoraContext::current().installSetsProtected = false;
    main->Open();

    // The preferences are read a single time, even though the folder prompt comes back several
    // times.
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(LumoraContext::current().dontAutoUpdate);
    EXPECT_FALSE(LumoraContext::current().skipMissingCheck);
    EXPECT_FALSE(LumoraContext::current().removeFileProtection);
    EXPECT_FALSE(LumoraContext::current().clearAddOnSelections);
    EXPECT_FALSE(LumoraContext::current().cleanBlizzard);
    EXPECT_EQ(LumoraContext::current().fileProgressMod, 1);
    EXPECT_TRUE(LumoraContext::current().installSetsProtected);
    // With stored empty no path was read, and since no folder was chosen in the prompt either, the
    // reference remains empty.
    EXPECT_TRUE(LumoraContext::current().installation.wowPath.isEmpty());
    // The empty reference led to the prompt, three times, and the user gave up.
    EXPECT_EQ(env.prompter.folderPrompts.size(), 3);
    EXPECT_TRUE(env.prompter.messages.contains(
        QStringLiteral("You didn't select the World of Warcraft folder after 3 tries. The app will now exit.")));
    EXPECT_TRUE(LumoraContext::current().quitting);
    EXPECT_FALSE(view.shown);
    EXPECT_FALSE(view.moved);
    // Startup never ran: the window never went through the upload state or idle.
    EXPECT_EQ(main->MainState, 0);
    EXPECT_FALSE(view.statesSeen.contains(3));
    EXPECT_FALSE(view.statesSeen.contains(1));
    // Activation normally runs the start-up work the first time. After giving up it must not, or
    // the program would begin an upload while it quits.
    main->Activate();
    EXPECT_EQ(main->MainState, 0);
}

TEST_F(MainWindowTest, TheProgramWideFlagsReadFromThePreferences) {
    // Each row stores one value, or none, and names the flag that it drives. The flag is a pointer
    // into the shared context, so the loop can set and check it without knowing which one it is.
    struct Case {
        const char* key;
        const char* value; // nullptr: missing
        bool* flag;
        bool expected;
    };
    // Any stored text other than "0" counts as on, even "no" or the empty one.
    // InstallSetsProtected works the other way round: the flag is true for "0" or a missing value
    // and false for anything else.
    const Case cases[] = {
        {"DontAutoUpdate", "0", &LumoraContext::current().dontAutoUpdate, false},
        {"DontAutoUpdate", nullptr, &LumoraContext::current().dontAutoUpdate, true},
        {"SkipMissing", "no", &LumoraContext::current().skipMissingCheck, true}, // only "0" is off
        {"SkipMissing", "1", &LumoraContext::current().skipMissingCheck, true},
        {"SkipMissing", "", &LumoraContext::current().skipMissingCheck, true},
        {"RemoveFileProtection", "yes", &LumoraContext::current().removeFileProtection, true},
        {"ClearAddOnSelections", "1", &LumoraContext::current().clearAddOnSelections, true},
        {"CleanBlizzard", "0", &LumoraContext::current().cleanBlizzard, false},
        {"InstallSetsProtected", "0", &LumoraContext::current().installSetsProtected, true},
        {"InstallSetsProtected", nullptr, &LumoraContext::current().installSetsProtected, true},
        {"InstallSetsProtected", "1", &LumoraContext::current().installSetsProtected, false},
        {"InstallSetsProtected", "yes", &LumoraContext::current().installSetsProtected, false},
    };
    env.makeGameFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1=%2")
                         .arg(QString::fromLatin1(c.key), QString::fromLatin1(c.value ? c.value : "(missing)"))
                         .toStdString());
        // Each case starts from an empty table with only the game path in it, and its flag is set
        // to the opposite of what is expected, so that reading really has to change it.
        stored.clear();
        storeGamePath(env.gamePath());
        if (c.value)
            stored.insert(QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        *c.flag = !c.expected;
        main->SetupGlobalState();
        EXPECT_EQ(*c.flag, c.expected);
    }

    // The leading whole number counts: "3.7" gives 3 and "12abc" gives 12. Text without one gives
    // 0, while a missing value gives 1. A later test shows that 0 makes the progress text show
    // each count.
    const std::pair<const char*, qint32> numbers[] = {{nullptr, 1}, {"5", 5}, {"3.7", 3}, {"12abc", 12}, {"abc", 0}};
    for (const auto& [text, expected] : numbers) {
        SCOPED_TRACE(text ? text : "(missing)");
        stored.clear();
        storeGamePath(env.gamePath());
        if (text)
            stored.insert(QStringLiteral("FileUpdateNum"), QString::fromLatin1(text));
        main->SetupGlobalState();
        EXPECT_EQ(LumoraContext::current().fileProgressMod, expected);
    }
}

// Only a run without a cancel button gives up on a silent server; the window waits as long as its user.
TEST_F(MainWindowTest, TheServerIdleTimeoutIsTheUnattendedRunsAndComesFromItsSwitchOrThePreference) {
    // An override of -1 means that no switch was given, so the preference decides. 0 is a real
    // value and means no limit, which is why it cannot stand for "not given".
    struct Case {
        const char* what;
        bool unattended;
        qint32 override;
        const char* stored; // nullptr: missing
        qint32 expected;
    };
    // A stored value that is negative or no number falls back to 120 seconds, like a missing one;
    // only a stored 0 turns the limit off. The switch comes before the preference.
    const Case cases[] = {
        {"the window, whatever is stored", false, -1, "30", 0},
        {"unattended, nothing stored", true, -1, nullptr, 120},
        {"unattended, stored", true, -1, "30", 30},
        {"unattended, stored 0 waits for ever", true, -1, "0", 0},
        {"unattended, stored text that is no number", true, -1, "soon", 120},
        {"unattended, stored negative", true, -1, "-5", 120},
        {"unattended, the switch wins", true, 7, "30", 7},
        {"unattended, the switch 0 waits for ever", true, 0, "30", 0},
    };
    env.makeGameFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stored.clear();
        storeGamePath(env.gamePath());
        if (c.stored)
            stored.insert(QStringLiteral("IdleTimeout"), QString::fromLatin1(c.stored));
        // A new window each time: the setting is made before the window opens.
        main.reset();
        // Built again by hand instead of through SetUp, with the same callback but without
        // counting the loads.
        WindowContext context;
        context.loadPreferences = [this](LumoraPreferences& prefs) {
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                prefs.SetPref(it.key(), it.value());
        };
        main = std::make_unique<LumoraMain>(view, views, context);
        // Calling the setter at all marks the run as unattended, even with -1. The first case
        // leaves it out and gets 0 although 30 is stored.
        if (c.unattended)
            main->setServerIdleTimeout(c.override);
        main->SetupGlobalState();
        // The fetcher is made in SetupGlobalState; without it the next line would follow a null
        // pointer, so the test stops here.
        ASSERT_NE(LumoraContext::current().dataFetcher, nullptr);
        EXPECT_EQ(LumoraContext::current().dataFetcher->idleTimeout(), c.expected);
    }
}

TEST_F(MainWindowTest, OpeningWithAKnownGameFolderShowsTheWindowAndRunsTheStartUpUpload) {
    env.makeGameFolder();
    // Removed so that the check further down proves that opening creates the folder again.
    QDir(env.gamePath() + QStringLiteral("/Interface/DisabledAddOns")).removeRecursively();
    // The tag stands on the second line, after a year, so the search has to find "-r987 |" within
    // the text. The label then ends with a space, as the tag is taken up to the bar.
    env.writeGameFile(QStringLiteral("Lumora.txt"), "Lumora release\n2024-r987 | built\n");
    storeGamePath(env.gamePath());
    stored.insert(QStringLiteral("ScreenPosition"), QStringLiteral("40,50"));
    main->Open();

    EXPECT_TRUE(env.prompter.folderPrompts.isEmpty());
    EXPECT_TRUE(view.shown);
    EXPECT_EQ(view.position, QPoint(40, 50));
    EXPECT_EQ(LumoraContext::current().installation.wowPath, env.gamePath());
    EXPECT_NE(LumoraContext::current().dataFetcher, nullptr);
    EXPECT_NE(LumoraContext::current().installation.preferences, nullptr);
    EXPECT_NE(LumoraContext::current().rollBackCritical, nullptr);
    EXPECT_NE(LumoraContext::current().log, nullptr);
    // 0 is the value that the program state returns to when no window or activity has set another
    // one.
    EXPECT_EQ(LumoraContext::current().programState, 0);
    EXPECT_EQ(view.controls[C::lumoraVersion].text, QStringLiteral("Lumora Version r987 "));
    EXPECT_TRUE(QDir(env.gamePath() + QStringLiteral("/Interface/DisabledAddOns")).exists());
    EXPECT_TRUE(view.controls[C::status].text.isEmpty());
    // 0 while opening, 1 when shown, then the upload at start (3), which UploadData (missing: "0") does
    // not want, back to idle.
    EXPECT_EQ(view.statesSeen, (QList<qint32>{0, 1, 3, 1}));
    EXPECT_EQ(main->MainState, 1);
    // The log is looked at only by its fixed beginning and one word, since the rest of the line
    // holds the time of the run.
    EXPECT_TRUE(logText().startsWith(QStringLiteral("Lumora Starting up at ")));
    EXPECT_TRUE(logText().contains(QStringLiteral(" on ")));

    // The activation after opening does not run the start-up again.
    main->Activate();
    // Still four states, so the start-up is tied to the first activation and not to each time the
    // window comes to the front.
    EXPECT_EQ(view.statesSeen.size(), 4);
}

// The start settles a journal a stopped update left, but never the journal of an update another instance
// is running: that instance holds the game folder's lock.
TEST_F(MainWindowTest, AtTheStartAStoppedInstallationIsPutBackButNotOneAnotherInstanceIsRunning) {
    env.makeGameFolder();
    storeGamePath(env.gamePath());
    const QString target = env.gamePath() + QStringLiteral("/Interface/AddOns/A/New.lua");
    // A new file lies beside its target under a marked name until the installation finishes. This
    // one is left half written, and its target does not exist.
    const QString staged = target + QStringLiteral(".new-3w5e11264sgsg");
    QDir().mkpath(env.gamePath() + QStringLiteral("/Interface/AddOns/A"));
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\A\\New.lua.new-3w5e11264sgsg"), "half");
    InstallJournal journal;
    journal.game = env.gamePath();
    InstallJournal::Entry entry;
    entry.target = target;
    // Cuts the target off the front, so only the mark ".new-3w5e11264sgsg" is kept. The journal
    // can thus find the staged file from the target and the mark.
    entry.stagedMark = staged.mid(target.size());
    entry.name = QStringLiteral("Interface\\AddOns\\A\\New.lua");
    entry.recordName = entry.name;
    journal.entries.append(entry);
    QString error;
    // Writes the journal to the game folder and stops there, which is the situation an interrupted
    // installation leaves behind.
    ASSERT_TRUE(journal.begin(InstallFileLayer::current(), &error)) << error.toStdString();

    // The running case has to come first: it must leave the journal alone, and the second pass
    // needs that same journal to put the installation back.
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "another instance is installing" : "stopped");
        env.prompter.dialogs.clear();
        GameFolderLock other(LumoraContext::current().platform);
        if (running) {
            // The lock has to be held before the window opens, for opening is when the journal is
            // looked at.
            ASSERT_EQ(other.tryLock(env.game(), QStringLiteral("updating")), GameFolderLock::Result::Locked);
        }
        SetUp(); // a new main window: another start
        main->Open();
        // Only now, after the start is over, is the lock given up, so that the next pass meets a
        // free folder. In that pass nothing was locked.
        other.unlock();
        // Journal and staged file share one fate: both stay while another instance is at work, and
        // both are gone once the start has put things back.
        EXPECT_EQ(QFileInfo::exists(InstallJournal::path(env.gamePath())), running);
        EXPECT_EQ(QFileInfo::exists(staged), running);
        if (running) {
            // The user is told only of an installation that was really put back.
            EXPECT_TRUE(env.prompter.dialogs.isEmpty());
        } else {
            ASSERT_EQ(env.prompter.dialogs.size(), 1);
            EXPECT_EQ(env.prompter.dialogs.first().message, QStringLiteral("The last update was interrupted."));
            EXPECT_TRUE(env.prompter.dialogs.first().explanation.contains(QStringLiteral("the old ones are back")))
                << env.prompter.dialogs.first().explanation.toStdString();
        }
    }
}

TEST_F(MainWindowTest, AGameFolderGivenOnTheCommandLineIsUsedAsIfChosenInThePrompt) {
    env.makeGameFolder();
    LumoraContext::current().installation.wowPath.clear();
    // The path points into the game folder, two levels down, and the window has to find the folder
    // itself from there.
    main->setGameFolderOverride(env.gamePath() + QStringLiteral("/Interface/AddOns"));
    main->Open();
    EXPECT_TRUE(env.prompter.folderPrompts.isEmpty());
    EXPECT_EQ(LumoraContext::current().installation.wowPath, env.gamePath());
    QString storedPath;
    ASSERT_TRUE(LumoraContext::current().installation.preferences->GetPref(QStringLiteral("WoWPath"), storedPath));
    // The path given is also kept in the preferences, in the encoded form, so the next start finds
    // it without a switch.
    EXPECT_EQ(QString::fromUtf8(Base64::decode(storedPath.toLatin1())), env.gamePath());
    EXPECT_TRUE(view.shown);
}

TEST_F(MainWindowTest, AMissingReleaseFileLeavesTheVersionLabelAsItWas) {
    env.makeGameFolder();
    // No Lumora.txt is written in this test, so there is no text to take a tag from. The label is
    // filled beforehand to show that it is neither cleared nor replaced.
    storeGamePath(env.gamePath());
    view.controls[C::lumoraVersion].text = QStringLiteral("as before");
    main->SetupGlobalState();
    EXPECT_EQ(view.controls[C::lumoraVersion].text, QStringLiteral("as before"));
}

TEST_F(MainWindowTest, KeysHeldAtStartAndTheirSwitches) {
    // P cancels the automatic patch and K the automatic start of the game. Each can come from a
    // key held down or from a start switch, and both ways must end alike.
    struct Case {
        const char* name;
        QSet<QChar> held;
        bool switchK;
        bool switchP;
        const char* autoPatch;
        bool expectAR;
        bool expectAP;
        qint32 stateAfterStartup; // 1: the upload logic ran; 4: the automatic patch began
    };
    // State 4 is expected in one row only, where AutoPatch is on and P was not used. The P rows
    // have AutoPatch on as well, so state 1 there is the work of the key or the switch.
    const Case cases[] = {
        {"nothing held, autopatch off", {}, false, false, "0", false, false, 1},
        {"nothing held, autopatch on", {}, false, false, "1", false, false, 4},
        {"P held", {u'p'}, false, false, "1", false, true, 1},
        {"--cancel-autopatch", {}, false, true, "1", false, true, 1},
        {"K held", {u'k'}, false, false, "0", true, false, 1},
        {"--cancel-autorun", {}, true, false, "0", true, false, 1},
        {"both held", {u'k', u'p'}, false, false, "1", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own environment, view and window, because the cancel flags last for
        // the rest of a run and would carry over to the next case.
        TestEnvironment local;
        local.makeGameFolder();
        FakeLumoraMainView localView;
        localView.heldKeys = c.held;
        const QString path = local.gamePath();
        const QString autoPatch = QString::fromLatin1(c.autoPatch);
        WindowContext context;
        // Copies of the path and the setting are captured, so the callback depends on nothing of
        // the fixture.
        context.loadPreferences = [path, autoPatch](LumoraPreferences& prefs) {
            prefs.SetPref(QStringLiteral("WoWPath"), QString::fromLatin1(Base64::encode(path.toUtf8(), true)));
            prefs.SetPref(QStringLiteral("AutoPatch"), autoPatch);
            prefs.SetPref(QStringLiteral("AutoRun"), QStringLiteral("1"));
        };
        LumoraMain window(localView, views, context);
        // Has to come before Open, which is where the switches and the held keys are looked at.
        window.setStartSwitches(c.switchK, c.switchP);
        window.Open();
        EXPECT_EQ(window.cancelAR, c.expectAR);
        EXPECT_EQ(window.cancelAP, c.expectAP);
        // Only cancelling the patch is announced with a message; cancelling the automatic start
        // shows in the two labels instead.
        EXPECT_EQ(local.prompter.messages.contains(QStringLiteral("AutoPatching has been canceled.")), c.expectAP);
        EXPECT_EQ(window.MainState, c.stateAfterStartup);
        EXPECT_EQ(localView.controls[C::autoruncancel].visible, c.expectAR);
        EXPECT_EQ(localView.controls[C::autorunkey].visible, !c.expectAR);
    }
}

TEST_F(MainWindowTest, TheKKeyCancelsTheAutomaticLaunchForTheRestOfTheRun) {
    makeFullSituation();
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("AutoRun"), QStringLiteral("1"));
    setState(4);
    // The result tells whether the key was used. For "x" it is false and nothing changes.
    EXPECT_FALSE(main->KeyDown(QStringLiteral("x")));
    EXPECT_FALSE(main->cancelAR);
    EXPECT_TRUE(view.controls[C::autorunkey].visible);
    EXPECT_TRUE(main->KeyDown(QStringLiteral("k")));
    EXPECT_TRUE(main->cancelAR);
    EXPECT_FALSE(view.controls[C::autorunkey].visible);
    EXPECT_TRUE(view.controls[C::autoruncancel].visible);
    // The capital letter works too, and a second press is still taken as handled although the
    // start is cancelled already.
    EXPECT_TRUE(main->KeyDown(QStringLiteral("K")));
    // The table is applied anew in each of these states and must not bring the hint back, since
    // the cancelling holds until the program ends.
    for (const qint32 state : {8, 9, 10, 1}) {
        setState(state);
        EXPECT_TRUE(view.controls[C::autoruncancel].visible);
        EXPECT_FALSE(view.controls[C::autorunkey].visible);
    }
}

// "Hit k to cancel autorun" only while the game is to start by itself after the update.
TEST_F(MainWindowTest, TheAutorunHintShowsOnlyWhileTheAutomaticStartIsOn) {
    makeFullSituation();
    const struct {
        const char* autoRun; // nullptr: no such preference
        bool hint;
    } cases[] = {{nullptr, false}, {"0", false}, {"1", true}};
    // AutoRun is on only for "1" among these cases; a missing value and "0" both hide the hint.
    // The label for a cancelled start stays hidden, as nothing was cancelled.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autoRun ? c.autoRun : "missing");
        if (c.autoRun)
            LumoraContext::current().installation.preferences->SetPref(QStringLiteral("AutoRun"),
                                                                       QString::fromLatin1(c.autoRun));
        else
            LumoraContext::current().installation.preferences->RemovePref(QStringLiteral("AutoRun"));
        for (const qint32 state : {1, 4, 9}) {
            setState(state);
            EXPECT_EQ(view.controls[C::autorunkey].visible, c.hint) << state;
            EXPECT_FALSE(view.controls[C::autoruncancel].visible) << state;
        }
    }
}

// ---- The window position -------------------------------------------------------------------------------

TEST_F(MainWindowTest, TheStoredWindowPositionIsTestedAgainstTheOnlyScreen) {
    // moved tells whether the window is placed, and removed whether the stored value is thrown
    // away. Both are false when the text has fewer than two parts: it is then ignored but kept.
    struct Case {
        const char* stored; // nullptr: missing
        QList<QRect> screens;
        bool moved;
        QPoint position;
        bool removed;
    };
    const QRect one(0, 0, 1024, 768);
    // From the last accepted position, 1024 - 488 = 536 and 768 - 565 = 203 points are left, the
    // room that the window takes up. One point further, at 489 or 566, it would leave the screen.
    // Of three numbers the first two are used.
    const Case cases[] = {
        {"100,100", {one}, true, {100, 100}, false},
        {"488,565", {one}, true, {488, 565}, false}, // touches the right and bottom edges
        {"489,100", {one}, false, {}, true},         // one point too far right
        {"100,566", {one}, false, {}, true},
        {"-5,10", {one}, false, {}, true},
        {"10,-1", {one}, false, {}, true},
        {"10,20,30", {one}, true, {10, 20}, false},
        {"abc", {one}, false, {}, false}, // one part: nothing happens
        {nullptr, {one}, false, {}, false},
        {"3000,100", {one, QRect(1024, 0, 2560, 1440)}, true, {3000, 100}, false}, // several: no test
        {"-900,-900", {one, QRect(-1024, -768, 1024, 768)}, true, {-900, -900}, false},
        {"200,20", {QRect(100, 0, 1024, 768)}, true, {200, 20}, false},
        {"50,20", {QRect(100, 0, 1024, 768)}, false, {}, true}, // left of the screen's edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        // The view and the preference are carried from case to case, so both are reset before each
        // one.
        view.moved = false;
        view.screens = c.screens;
        env.prefs->RemovePref(QStringLiteral("ScreenPosition"));
        if (c.stored)
            env.prefs->SetPref(QStringLiteral("ScreenPosition"), QString::fromLatin1(c.stored));
        // Set by hand so that the check at the end can see a save: saving clears the flag.
        env.prefs->Dirty = true;
        main->SetWindowPosFromPrefs();
        EXPECT_EQ(view.moved, c.moved);
        if (c.moved) {
            EXPECT_EQ(view.position, c.position);
        }
        QString value;
        // The preference has to be missing when the call removed it or when the case never stored
        // one; otherwise it must still be there.
        EXPECT_EQ(!env.prefs->GetPref(QStringLiteral("ScreenPosition"), value), c.removed || !c.stored);
        if (c.removed) {
            EXPECT_FALSE(env.prefs->Dirty); // saved at once
        }
    }
}

TEST_F(MainWindowTest, MovingTheWindowStoresItsPositionOnlyWhenItChanged) {
    main->Moved(0, 0);
    QString value;
    EXPECT_FALSE(env.prefs->GetPref(QStringLiteral("ScreenPosition"), value)); // equals the default
    main->Moved(120, 45);
    ASSERT_TRUE(env.prefs->GetPref(QStringLiteral("ScreenPosition"), value));
    EXPECT_EQ(value, QStringLiteral("120,45"));
    // Cleared so that a second report of the same place can be seen to write nothing. Systems may
    // report a move many times, and each change would call for a save.
    env.prefs->Dirty = false;
    main->Moved(120, 45);
    EXPECT_FALSE(env.prefs->Dirty);
}

// ---- Progress reports ----------------------------------------------------------------------------------

TEST_F(MainWindowTest, TheProgressBarTakesAbsoluteValuesAndScalesLargeMaximaToAHundred) {
    // value and maximum are what a caller passes in, the shown pair is what the view's bar must
    // receive.
    struct Case {
        qint32 value;
        qint32 maximum;
        qint32 shownMaximum;
        qint32 shownValue;
    };
    // A maximum above 100 becomes a percentage, cut off and not rounded: 2999 * 100 / 3000 is 99.
    // With 2000000000 the product no longer fits into 32 bits, so a result of 95 needs a wider
    // type. A maximum of 0 gives 0 without a division, and 120 of 100 stops at 100.
    const Case cases[] = {
        {50, 100, 100, 50},    {5, 10, 10, 5},
        {150, 300, 100, 50},   {1, 3000, 100, 0},
        {2999, 3000, 100, 99}, {3000, 3000, 100, 100},
        {7, 0, 0, 0},          {-3, 50, 50, 3},
        {120, 100, 100, 100},  {2000000000, 2100000000, 100, 95},
        {3, -4, 4, 3},         {-150, -300, 100, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 of %2").arg(c.value).arg(c.maximum).toStdString());
        const int redraws = view.controls[C::LumoraProgress].redraws;
        main->LumoraUpdateProgressBar(c.value, c.maximum);
        EXPECT_EQ(view.progressMax, c.shownMaximum);
        EXPECT_EQ(view.progress, c.shownValue);
        // One redraw for each report, even if the numbers shown are the same as before.
        EXPECT_EQ(view.controls[C::LumoraProgress].redraws, redraws + 1);
    }
    // The maximum is set only when it differs.
    main->LumoraUpdateProgressBar(1, 100);
    // The count is taken after a report with maximum 100. Neither 100 again nor 500, which is
    // scaled to 100, may set the maximum another time.
    const int sets = view.progressMaximumSets;
    main->LumoraUpdateProgressBar(2, 100);
    main->LumoraUpdateProgressBar(2, 500);
    EXPECT_EQ(view.progressMaximumSets, sets);
}

TEST_F(MainWindowTest, TheProgressTextShowsEveryNthCountWhileItIsVisible) {
    struct Case {
        qint32 mod;
        qint32 count;
        bool visible;
        bool shown;
    };
    // With a step of 3, counts 0, 3 and 6 show and 4 does not. A step of 0 or below shows each
    // count, which also avoids dividing by zero. A negative count shows as well, although -2 is no
    // multiple of 3.
    const Case cases[] = {
        {3, 3, true, true}, {3, 4, true, false}, {3, 0, true, true},  {3, 6, true, true},   {3, -2, true, true},
        {1, 7, true, true}, {0, 7, true, true},  {-2, 5, true, true}, {3, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("mod %1 count %2").arg(c.mod).arg(c.count).toStdString());
        LumoraContext::current().fileProgressMod = c.mod;
        // The last case hides the label. Its count would be due, but nothing is written or redrawn
        // for a text that cannot be seen.
        view.controls[C::ProgressText].visible = c.visible;
        view.controls[C::ProgressText].text = QStringLiteral("before");
        const int redraws = view.controls[C::ProgressText].redraws;
        main->LumoraUpdateProgressText(QStringLiteral("file"), c.count);
        EXPECT_EQ(view.controls[C::ProgressText].text, c.shown ? QStringLiteral("file") : QStringLiteral("before"));
        EXPECT_EQ(view.controls[C::ProgressText].redraws, redraws + (c.shown ? 1 : 0));
    }
}

TEST_F(MainWindowTest, StatusTextsAndSessionErrors) {
    makeFullSituation();
    setState(4);
    main->LumoraUpdateStatus(QStringLiteral("Connecting"));
    EXPECT_EQ(view.controls[C::status].text, QStringLiteral("Connecting"));
    // Exactly one redraw, and it comes from the status report: applying the table for state 4 does
    // not redraw this label.
    EXPECT_EQ(view.controls[C::status].redraws, 1);

    // An error goes two ways: the label gets only the word "Error", while the full text appears in
    // a dialog. The window then returns to idle and the button can start a new try.
    main->LumoraDownloadError(QStringLiteral("Could not reach the server."));
    EXPECT_EQ(view.controls[C::status].text, QStringLiteral("Error"));
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_EQ(env.prompter.dialogs.first().message, QStringLiteral("Could not reach the server."));
    EXPECT_EQ(main->MainState, 1);
    EXPECT_EQ(view.controls[C::patch].text, QStringLiteral("Patch Lumora"));
}

TEST_F(MainWindowTest, CancelStateReturnsEveryActivityToIdle) {
    makeFullSituation();
    for (const qint32 state : {0, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
        SCOPED_TRACE(state);
        // The flag stays set once a case has set it, so it is cleared before each state.
        UpdateRun::of(LumoraContext::current()).cancelRequested = false;
        setState(state);
        main->CancelState();
        EXPECT_EQ(main->MainState, 1);
        // Here only the check, state 8, asks the running update to stop. That differs from the
        // patch button, which in an earlier test sets the flag from state 9.
        EXPECT_EQ(UpdateRun::of(LumoraContext::current()).cancelRequested, state == 8);
        EXPECT_TRUE(view.controls[C::Configure].enabled);
    }
    UpdateRun::of(LumoraContext::current()).cancelRequested = false;
}

TEST_F(MainWindowTest, TheWindowsItOpensPassThroughTheirStatesAndComeBackToIdle) {
    makeFullSituation();
    // Pointers to member functions, so that one loop can drive the three buttons. The number
    // beside each is the state held while its window is open.
    const std::pair<void (LumoraMain::*)(), qint32> buttons[] = {
        {&LumoraMain::Configure_Action, 12},
        {&LumoraMain::addonmanager_Action, 11},
        {&LumoraMain::uninstalllumora_Action, 14},
    };
    for (const auto& [action, state] : buttons) {
        SCOPED_TRACE(state);
        setState(1);
        // Cleared after going to idle, so the list holds only what the action itself causes: the
        // state of the opened window and then 1.
        view.statesSeen.clear();
        (main.get()->*action)();
        EXPECT_EQ(view.statesSeen, (QList<qint32>{state, 1}));
    }
    setState(1);
    // The entry used to demand a complete check, whatever AlwaysCompleteCheck says; it leads to
    // the same state 6.
    main->DoCompleteCheck();
    EXPECT_EQ(main->MainState, 6);
}

TEST_F(MainWindowTest, ClosingAndQuittingSaveThePreferences) {
    // Any value but 0 would do, to show that closing resets it. Dirty is set for the same reason:
    // only a save clears it.
    LumoraContext::current().programState = 4;
    env.prefs->Dirty = true;
    main->Close();
    EXPECT_EQ(LumoraContext::current().programState, 0);
    EXPECT_FALSE(env.prefs->Dirty);

    env.prefs->Dirty = true;
    // The button saves by itself before it asks the view to quit, so nothing is lost if the window
    // is never closed in the ordinary way.
    main->quitButton_Action();
    EXPECT_FALSE(env.prefs->Dirty);
    EXPECT_EQ(view.quitCalls, 1);
}

// ---- The release tag -----------------------------------------------------------------------------------

TEST(GetLumoraVersion, FindsTheReleaseTagInTheText) {
    // A tag is "-r", one or more digits, one space and a bar. The result runs from the letter to
    // the space: "Lumora 2024-r987 | built on Tuesday" gives "r987 ". No space, two spaces or a
    // missing digit give no tag. Case does not matter and is kept, and the first tag wins.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Lumora-r987 |", "r987 "},
        {"Lumora 2024-r987 | built on Tuesday", "r987 "},
        {"first -r1 | then -r2 |", "r1 "},
        {"-R12 | upper case", "R12 "},
        {"-r\n9\n87 |", "r987 "}, // line feeds are removed before the search
        {"line one\n-r55 |\nline three", "r55 "},
        {"-r987|", ""},
        {"-r987  |", ""},
        {"-r |", ""},
        {"r987 |", ""},
        {"-x987 |", ""},
        {"-r987 \r\n|", ""}, // only line feeds are removed
        {"no tag here", ""},
    };
    for (const auto& [text, expected] : cases) {
        // The trace is the raw text, so a case with line feeds spreads over several lines in a
        // failure message.
        SCOPED_TRACE(text);
        EXPECT_EQ(LumoraMain::GetLumoraVersion(QString::fromLatin1(text)), QString::fromLatin1(expected));
    }
}

// ---- The end of an update ------------------------------------------------------------------------------

TEST_F(MainWindowTest, RunPostUpdateWritesTheReportShowsTheChangeLogAndEndsIdle) {
    makeFullSituation();
    env.writeGameFile(QStringLiteral("Lumora.txt"), "Release -r1234 | notes");
    // Turned off beforehand, so the check at the end proves that finishing an update marks the
    // compilation as installed.
    LumoraContext::current().lumoraInstalled = false;
    setState(10);
    QString report = QStringLiteral("Updated Interface\\AddOns\\A\\A.lua");
    // Takes the report by reference and appends the release text to it, so the variable holds more
    // afterwards than was passed in.
    main->RunPostUpdate(report);

    QFile written(env.appPath() + QStringLiteral("/Lumora Changelog.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file gets the report as it was before the release text was added, while the window shows
    // both, joined by a line feed.
    EXPECT_EQ(written.readAll(), QByteArray("Updated Interface\\AddOns\\A\\A.lua"));
    ASSERT_EQ(views.changeLogsShown.size(), 1);
    EXPECT_EQ(views.changeLogsShown.first(),
              QStringLiteral("Updated Interface\\AddOns\\A\\A.lua\nRelease -r1234 | notes"));
    EXPECT_EQ(report, views.changeLogsShown.first());
    // The program state is 6 only while the change log is open. The fake notes it at that moment,
    // since it is back at 0 when the call returns.
    EXPECT_EQ(views.programStateWhileChangeLogOpen, 6);
    EXPECT_EQ(LumoraContext::current().programState, 0);
    EXPECT_EQ(view.controls[C::lumoraVersion].text, QStringLiteral("Lumora Version r1234 "));
    EXPECT_EQ(view.controls[C::status].text, QStringLiteral("Done"));
    EXPECT_TRUE(LumoraContext::current().lumoraInstalled);
    EXPECT_EQ(main->MainState, 1);
}

TEST_F(MainWindowTest, TheChangeLogIsShownOnlyWithTextAndWhenNotSwitchedOff) {
    struct Case {
        const char* name;
        const char* report;
        const char* release; // nullptr: no Lumora.txt
        const char* dontShow;
        bool shown;
    };
    // Either part is enough: a report alone or a release file alone is shown, and only without
    // both is there nothing to show. As with other switches, any text but "0" turns the log off,
    // even "no".
    const Case cases[] = {
        {"nothing changed, no release file", "", nullptr, nullptr, false},
        {"nothing changed, release file", "", "-r5 | text", nullptr, true},
        {"report, switched off", "changes", "-r5 |", "1", false},
        {"report, switched off with other text", "changes", nullptr, "no", false},
        {"report", "changes", nullptr, "0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeFullSituation();
        // Making the situation again does not remove a release file that the case before has
        // written, so this is done here.
        QFile::remove(env.gamePath() + QStringLiteral("/Lumora.txt"));
        if (c.release)
            env.writeGameFile(QStringLiteral("Lumora.txt"), c.release);
        env.prefs->RemovePref(QStringLiteral("DontShowChangeLog"));
        if (c.dontShow)
            env.prefs->SetPref(QStringLiteral("DontShowChangeLog"), QString::fromLatin1(c.dontShow));
        views.changeLogsShown.clear();
        QString report = QString::fromLatin1(c.report);
        main->RunPostUpdate(report);
        EXPECT_EQ(views.changeLogsShown.size(), c.shown ? 1 : 0);
        // Holds whether or not the log was shown: leaving it out must not keep the update from
        // finishing.
        EXPECT_EQ(view.controls[C::status].text, QStringLiteral("Done"));
    }
}

TEST_F(MainWindowTest, NothingChangedEndsAsDone) {
    makeFullSituation();
    storeGamePath(env.gamePath());
    // Makes the fetcher that the next steps need. Its list of changed files has nothing in it, and
    // that is what "nothing changed" means here.
    main->SetupGlobalState();
    setState(9);
    // Called directly, as the fetcher would do after its download. With nothing left to fetch the
    // window goes from 9 straight to the end of the update.
    main->LumoraDownloadTOCsDone();
    EXPECT_EQ(view.controls[C::status].text, QStringLiteral("Done"));
    EXPECT_EQ(main->MainState, 1);
    EXPECT_TRUE(LumoraContext::current().lumoraInstalled);
}

TEST_F(MainWindowTest, WithoutTheInstallerProtectedAndUnchangedFilesAreDroppedFromTheDownload) {
    makeFullSituation();
    storeGamePath(env.gamePath());
    main->SetupGlobalState();
    // Makes one entry of the download list. Only the kind of change and the protection matter for
    // what is kept.
    auto file = [](const char* name, qint32 changeType, bool protectedFile) {
        LumoraFilePtr record = makeLumoraFile(QString::fromLatin1(name));
        record->changeType = changeType;
        record->ProtectedFile = protectedFile;
        return record;
    };
    // b is dropped for its change type 0 and c because it is protected, although it has changed.
    // The rest must keep their order.
    LumoraContext::current().dataFetcher->ChangedFiles = {file("a", 1, false), file("b", 0, false), file("c", 2, true),
                                                          file("d", 2, false), file("e", 1, false)};
    setState(9);
    main->LumoraDownloadTOCsDone();
    QStringList names;
    for (const LumoraFilePtr& record : std::as_const(LumoraContext::current().dataFetcher->ChangedFiles))
        names.append(record->fileName);
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("e")}));
    // Files remain to be fetched, so the window stays in the download state instead of ending the
    // update.
    EXPECT_EQ(main->MainState, 9);
}

TEST_F(MainWindowTest, TheFileListArrivalStoresTheDistributionsAndTheFirstFileList) {
    makeFullSituation();
    storeGamePath(env.gamePath());
    main->SetupGlobalState();
    // An entry from an earlier run, which the arriving distributions have to replace and not
    // merely follow.
    LumoraContext::current().installation.preferences->SetDist(-1, makeLumoraDistribution(9, QStringLiteral("Old")));
    const LumoraDistributionPtr full = makeLumoraDistribution(1, QStringLiteral("Full"));
    LumoraContext::current().dataFetcher->CurrentDists = {full, makeLumoraDistribution(2, QStringLiteral("Lite"))};
    LumoraContext::current().dataFetcher->DBVersion = 77;
    // Installed and equal, so the first complete check finds nothing to do and the update ends at once.
    env.writeGameFile(QStringLiteral("Interface/AddOns/A/A.toc"), "## Title: A");
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash("## Title: A", QCryptographicHash::Md5).toHex());
    LumoraFilePtr server = makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\A.toc"), md5);
    // The length of the text written above, so size and checksum both agree with the file on disk.
    server->fileSize = 11;
    server->changeType = 2;
    LumoraContext::current().dataFetcher->CurrentFiles->append(server);
    // Planted to show that the arrival of a new list clears what an earlier run had left to
    // download.
    LumoraContext::current().dataFetcher->ChangedFiles.append(makeLumoraFile(QStringLiteral("left over")));
    setState(4);
    main->LumoraDownloadFileListDone();

    // The count is the index of the last entry and not the number of entries: 1 stands for two
    // distributions, and 0 further down for a single file.
    ASSERT_EQ(LumoraContext::current().installation.preferences->GetDistCount(), 1);
    EXPECT_EQ(LumoraContext::current().installation.preferences->GetDist(0)->DistName, QStringLiteral("Full"));
    EXPECT_EQ(LumoraContext::current().installation.preferences->GetDist(1)->DistValue, 2);
    EXPECT_NE(LumoraContext::current().installation.preferences->GetDist(0), full); // copies
    QString dbVersion;
    ASSERT_TRUE(LumoraContext::current().installation.preferences->GetPref(QStringLiteral("DBVersion"), dbVersion));
    EXPECT_EQ(dbVersion, QStringLiteral("77"));
    ASSERT_EQ(LumoraContext::current().installation.preferences->GetFileCount(), 0);
    const LumoraFilePtr storedFile = LumoraContext::current().installation.preferences->GetFile(0);
    // The preferences keep a record of their own, so later changes to the run's list do not reach
    // what is stored. Name and checksum are carried over, but the size of 11 is not and reads as
    // 0.
    EXPECT_NE(storedFile, server);
    EXPECT_EQ(storedFile->fileName, server->fileName);
    EXPECT_EQ(storedFile->md5Sum, md5);
    EXPECT_EQ(storedFile->fileSize, 0);
    EXPECT_TRUE(LumoraContext::current().dataFetcher->ChangedFiles.isEmpty());
    // The check ran and was passed through, although the window is idle again by the time the call
    // returns.
    EXPECT_TRUE(view.statesSeen.contains(8));
    EXPECT_EQ(view.controls[C::status].text, QStringLiteral("Done"));
    EXPECT_EQ(main->MainState, 1);
}

} // namespace
