// The installer window's check boxes: install, ID and NU at every level, the dependency questions and
// the buttons that tick or untick every row, each followed through to what continue makes of it.
#include "windows/installer/InstallerFixture.h"

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "support/QtPrinters.h"

namespace {

// Path of an enabled addon's file in the form the changed files and the protection list use:
// "Alpha" becomes Interface\AddOns\Alpha. The argument is read as Latin-1.
QString a(const char* name) {
    return QStringLiteral("Interface\\AddOns\\") + QString::fromLatin1(name);
}

// The same for an addon that is disabled, whose files lie under DisabledAddOns instead.
QString d(const char* name) {
    return QStringLiteral("Interface\\DisabledAddOns\\") + QString::fromLatin1(name);
}

/// The check boxes of every row, to see that an action changed nothing else.
QList<QList<bool>> boxesOf(const InstallerList& rows) {
    // Each entry pairs the three boxes on screen with the three flags of the node behind them, so
    // a box that drifts from its node shows up too. Entries follow the current rows, so two
    // results compare only while the same rows are open.
    QList<QList<bool>> boxes;
    for (const InstallerList::Row& r : rows.rows())
        boxes.append({r.check0, r.check2, r.check3, r.node()->install, r.node()->disabled, r.node()->protect});
    return boxes;
}

} // namespace

// Base of the tests below, which share one distribution. Boxes are addressed by column: 0 is
// install, 2 is ID (disabled) and 3 is NU (never update). A test clicks while the window is shown,
// then either continues, and looks at the changed files, the protection list or the game folder,
// or aborts and looks at the boxes alone.
class InstallerChoicesTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        addStandardDistribution();
    }
    /// Shows the window, runs the clicks and continues.
    void continueAfter(const std::function<void()>& clicks) {
        // The clicks run inside the modal call, followed by continue. A failing ASSERT in the
        // clicks returns from their lambda alone, so continue still runs and the window still gets
        // its closing action.
        showAnd([this, clicks] {
            clicks();
            installer->install_Action();
        });
    }
};

// An untick travels upwards because a parent's tick stands for everything below it. Ticking does
// not travel up, so the parents stay off even when their last unticked child comes back.
TEST_F(InstallerChoicesTest, UntickingAFileUnticksTheRowsAboveButKeepsItsSiblings) {
    continueAfter([this] {
        expand("Alpha");
        expand("Media");
        click("sound.ogg", 0);
        EXPECT_FALSE(box("sound.ogg", 0));
        EXPECT_FALSE(box("Media", 0));
        EXPECT_FALSE(box("Alpha", 0));
        // Siblings keep their boxes.
        EXPECT_TRUE(box("other.ogg", 0));
        EXPECT_TRUE(box("Alpha.lua", 0));
        // Ticking it again does not tick the rows above.
        click("sound.ogg", 0);
        EXPECT_TRUE(box("sound.ogg", 0));
        EXPECT_FALSE(box("Media", 0));
        EXPECT_FALSE(box("Alpha", 0));
        // The third click leaves the file unticked again (off, on, off), which is the state
        // continue has to honour.
        click("sound.ogg", 0);
        // The addon row was unticked without asking: the question belongs to the addon's own box.
        EXPECT_TRUE(env.prompter.dialogs.isEmpty());
    });
    const QStringList names = changedNames();
    EXPECT_FALSE(names.contains(a("Alpha\\Media\\sound.ogg")));
    EXPECT_TRUE(names.contains(a("Alpha\\Media\\other.ogg")));
    EXPECT_TRUE(names.contains(a("Alpha\\Alpha.lua")));
    EXPECT_TRUE(names.contains(a("Alpha\\Alpha.toc")));
}

// Run with the folder open and closed, because a closed folder has no rows for its files: the
// choice then has to be kept in the nodes and appear when the rows are made.
TEST_F(InstallerChoicesTest, UntickingAFolderTakesEverythingBelowIt) {
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "open" : "closed");
        continueAfter([this, opened] {
            expand("Alpha");
            if (opened)
                expand("Media");
            click("Media", 0);
            EXPECT_FALSE(box("Media", 0));
            EXPECT_FALSE(box("Alpha", 0));
            EXPECT_TRUE(box("Alpha.lua", 0));
            if (opened) {
                EXPECT_FALSE(box("sound.ogg", 0));
                EXPECT_FALSE(box("other.ogg", 0));
            }
            // Opened later, the rows show what was chosen.
            if (!opened) {
                expand("Media");
                EXPECT_FALSE(box("sound.ogg", 0));
                EXPECT_FALSE(box("other.ogg", 0));
            }
        });
        const QStringList names = changedNames();
        EXPECT_FALSE(names.contains(a("Alpha\\Media\\sound.ogg")));
        EXPECT_FALSE(names.contains(a("Alpha\\Media\\other.ogg")));
        EXPECT_TRUE(names.contains(a("Alpha\\Alpha.lua")));
        // Emptied so that the closed round is judged by its own files.
        fetcher.ChangedFiles.clear();
    }
}

// A protected file that the user ticked by hand must still go when its addon is unticked, even
// while its row is hidden. Neither the way it is protected (by its own entry or its folder's) nor
// the installSetsProtected setting may change that.
TEST_F(InstallerChoicesTest, UntickingAnAddonTakesProtectedFilesTickedByHandBelowClosedRows) {
    struct Case {
        const char* name;
        QByteArray protection;
    };
    const Case cases[] = {
        {"the file protected", "Interface\\AddOns\\New\\Sub\\deep.lua;\n"},
        {"its folder protected", "Interface\\AddOns\\New\\Sub;\n"},
    };
    for (const bool installSetsProtected : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (installSetsProtected ? "" : " (install leaves NU)"));
            LumoraContext::current().installSetsProtected = installSetsProtected;
            // Written again each round, since continuing with the window also writes the
            // protection list.
            writeProtectionList(c.protection);
            fetcher.ChangedFiles.clear();
            continueAfter([this] {
                expand("New");
                expand("Sub");
                // A click toggles, so it is made only when the box is off; clicking a ticked box
                // would remove the very state the test needs.
                if (!box("deep.lua", 0))
                    click("deep.lua", 0);
                ASSERT_TRUE(box("deep.lua", 0));
                // Closing the folder hides the ticked file, so unticking the addon has to reach it
                // through the nodes rather than through a row.
                collapse("Sub");
                click("New", 0);
                EXPECT_FALSE(box("Sub", 0));
                expand("Sub");
                EXPECT_FALSE(box("deep.lua", 0));
            });
            EXPECT_FALSE(changedNames().contains(a("New\\Sub\\deep.lua")));
            EXPECT_FALSE(changedNames().contains(a("New\\New.lua")));
        }
    }
}

// NU differs from install here: unticking it on a folder inside an addon does not clear the files
// below. The folder and the addon lose their ticks, because they no longer stand for a wholly
// protected subtree, while each file keeps its own.
TEST_F(InstallerChoicesTest, UntickingNeverUpdateInsideAnAddonUnticksOnlyTheRowsAbove) {
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "open" : "closed");
        // A single entry for the addon covers everything in it, which is why Media starts with NU
        // ticked.
        writeProtectionList("Interface\\AddOns\\Alpha;\n");
        continueAfter([this, opened] {
            expand("Alpha");
            if (opened)
                expand("Media");
            EXPECT_TRUE(box("Media", 3));
            click("Media", 3);
            EXPECT_FALSE(box("Media", 3));
            EXPECT_FALSE(box("Alpha", 3));
            EXPECT_TRUE(box("Alpha.lua", 3));
            if (!opened)
                expand("Media");
            EXPECT_TRUE(box("sound.ogg", 3));
            EXPECT_TRUE(box("icon.tga", 3));
        });
        // The files of the folder stay protected, each recorded on its own now that the rows above are not.
        EXPECT_EQ(protectionList(), QByteArray("Interface\\AddOns\\Alpha\\Alpha.toc;\n"
                                               "Interface\\AddOns\\Alpha\\Alpha.lua;\n"
                                               "Interface\\AddOns\\Alpha\\Media\\icon.tga;\n"
                                               "Interface\\AddOns\\Alpha\\Media\\sound.ogg;\n"
                                               "Interface\\AddOns\\Alpha\\Media\\other.ogg;\n"));
        EXPECT_FALSE(changedNames().contains(a("Alpha\\Media\\sound.ogg")));
    }
}

// Ticking a row also ticks the changed files below it, whether their rows exist yet or not. The
// first half does this on a closed addon and opens it afterwards, the second on open rows.
TEST_F(InstallerChoicesTest, TickingARowTicksItsChangedRowsOpenOrNot) {
    continueAfter([this] {
        // Untick the whole new addon, then tick it again while closed.
        click("New", 0);
        EXPECT_FALSE(box("New", 0));
        click("New", 0);
        expand("New");
        EXPECT_TRUE(box("New.lua", 0));
        expand("Sub");
        EXPECT_TRUE(box("deep.lua", 0));
        // Open: the rows below are ticked on screen as well.
        click("New", 0);
        EXPECT_FALSE(box("New.lua", 0));
        EXPECT_FALSE(box("Sub", 0));
        EXPECT_FALSE(box("deep.lua", 0));
        // Ticking Sub goes down to deep.lua but neither sideways to New.lua nor up to New, so
        // exactly one of the two files is left for continue.
        click("Sub", 0);
        EXPECT_TRUE(box("deep.lua", 0));
        EXPECT_FALSE(box("New.lua", 0));
        EXPECT_FALSE(box("New", 0));
    });
    EXPECT_TRUE(changedNames().contains(a("New\\Sub\\deep.lua")));
    EXPECT_FALSE(changedNames().contains(a("New\\New.lua")));
}

// A click on a file with nothing to install must be undone on the box and on the node, and it must
// not disturb the parents or siblings on the way.
TEST_F(InstallerChoicesTest, AnUnchangedFileCannotBeTickedAndTheClickChangesNothingElse) {
    showAnd([this] {
        expand("Alpha");
        expand("Media");
        // Taken after the folders are opened, because opening adds rows and would make the
        // comparison fail by itself.
        const QList<QList<bool>> before = boxesOf(installer->rows());
        click("icon.tga", 0);
        EXPECT_FALSE(box("icon.tga", 0));
        EXPECT_FALSE(row("icon.tga").node()->install);
        EXPECT_EQ(boxesOf(installer->rows()), before);
        // An unchanged addon that others depend on: no question either.
        click("Beta", 0);
        EXPECT_FALSE(box("Beta", 0));
        EXPECT_TRUE(env.prompter.dialogs.isEmpty());
        installer->abort_Action();
    });
}

// The question comes before any change, so declining it must leave the addon, its open children
// and their nodes exactly as they were.
TEST_F(InstallerChoicesTest, UntickingAnAddonOthersNeedAsksAndInstallKeepsEverything) {
    // "Install", or the question closed without a button: nothing changes.
    for (const DialogButton answer : {DialogButton::Cancel, DialogButton::Closed}) {
        env.prompter.dialogs.clear();
        showAnd([this, answer] {
            expand("Alpha");
            const QList<QList<bool>> before = boxesOf(installer->rows());
            // The answer has to be set before the click, because the question is asked and
            // answered within it.
            env.prompter.setNextAnswer(answer);
            click("Alpha", 0);
            // The next line reads the first dialog, so the script stops here if there is none.
            ASSERT_EQ(env.prompter.dialogs.size(), 1);
            const MessageDialogRequest& question = env.prompter.dialogs.first();
            EXPECT_EQ(question.icon, DialogIcon::Caution);
            EXPECT_EQ(question.message,
                      QStringLiteral("The AddOn Alpha has other AddOns that depend on it being installed.\n"
                                     "Do you still wish to not install the AddOn?"));
            EXPECT_EQ(question.explanation,
                      QStringLiteral("If you don't install the AddOn other AddOns may not work. "));
            EXPECT_EQ(question.actionCaption, QStringLiteral("Don't Install"));
            // The cancel button is the one that keeps the addon. Cancel and a closed dialog
            // therefore lead to the same result, and only Action goes on to untick.
            EXPECT_EQ(question.cancelCaption, QStringLiteral("Install"));
            EXPECT_TRUE(box("Alpha", 0));
            EXPECT_EQ(boxesOf(installer->rows()), before);
            installer->abort_Action();
        });
    }
}

// After "Don't Install" a second question offers to disable the addons that need Alpha. Its answer
// decides about Beta alone; Alpha is unticked either way.
TEST_F(InstallerChoicesTest, DontInstallThenAsksAboutTheDependants) {
    // The round that moves Beta comes last, so the other one still finds it in the AddOns folder.
    for (const bool cascade : {false, true}) {
        SCOPED_TRACE(cascade ? "Disable" : "Don't Disable");
        continueAfter([this, cascade] {
            env.prompter.dialogs.clear();
            env.prompter.setNextAnswer(DialogButton::Action); // "Don't Install"
            // Answers are used in the order they are set: this one goes to the second question.
            env.prompter.setNextAnswer(cascade ? DialogButton::Action : DialogButton::Cancel);
            const int redraws = view.redraws;
            click("Alpha", 0);
            ASSERT_EQ(env.prompter.dialogs.size(), 2);
            EXPECT_TRUE(env.prompter.dialogs.at(1).message.startsWith(
                QStringLiteral("It is recommended that you disable any AddOn that required Alpha")));
            EXPECT_FALSE(box("Alpha", 0));
            EXPECT_FALSE(row("Alpha").node()->install);
            EXPECT_EQ(box("Beta", 2), cascade);
            EXPECT_EQ(row("Beta").node()->disabled, cascade);
            // The click is on Alpha's row, but disabling Beta changes another row, so the list has
            // to be drawn again. Without the cascade no redraw is expected.
            EXPECT_EQ(view.redraws > redraws, cascade);
        });
        const QStringList names = changedNames();
        EXPECT_FALSE(names.contains(a("Alpha\\Alpha.lua")));
        EXPECT_FALSE(names.contains(a("Alpha\\Media\\sound.ogg")));
        // A disabled dependant moves into the disabled folder.
        EXPECT_EQ(env.gameFileExists(d("Beta\\Beta.toc")), cascade);
        // Beta is in exactly one of the two folders: moved, not copied.
        EXPECT_NE(env.gameFileExists(a("Beta\\Beta.toc")), cascade);
    }
}

// The two questions have their buttons the opposite way round. In the first, Action is "Don't
// Disable" and ends the matter; in the second, Action is "Disable" and takes the dependants along.
// So Cancel followed by Action disables both Alpha and Beta, while Action alone disables neither.
TEST_F(InstallerChoicesTest, DisablingAnAddonOthersNeedAsksTwice) {
    struct Case {
        DialogButton first;  // "Don't Disable" / "Disable"
        DialogButton second; // "Disable" / "Don't Disable"
        bool alphaDisabled;
        bool betaDisabled;
        int questions;
    };
    const Case cases[] = {
        {DialogButton::Action, DialogButton::Action, false, false, 1},
        {DialogButton::Cancel, DialogButton::Cancel, true, false, 2},
        {DialogButton::Cancel, DialogButton::Action, true, true, 2},
        // A question closed without a button changes nothing, whichever button is its default.
        {DialogButton::Closed, DialogButton::Action, false, false, 1},
        {DialogButton::Cancel, DialogButton::Closed, true, false, 2},
    };
    for (const Case& c : cases) {
        showAnd([&] {
            env.prompter.dialogs.clear();
            env.prompter.setNextAnswer(c.first);
            // Set only when a second question is due, so that no unused answer is left for the
            // next round.
            if (c.questions == 2)
                env.prompter.setNextAnswer(c.second);
            click("Alpha", 2);
            EXPECT_EQ(env.prompter.dialogs.size(), c.questions);
            EXPECT_EQ(env.prompter.dialogs.first().actionCaption, QStringLiteral("Don't Disable"));
            EXPECT_EQ(box("Alpha", 2), c.alphaDisabled);
            EXPECT_EQ(row("Alpha").node()->disabled, c.alphaDisabled);
            EXPECT_EQ(box("Beta", 2), c.betaDisabled);
            // Whether Beta misses what it requires follows at once.
            EXPECT_EQ(tocs.IsRequiredMissing(QStringLiteral("Beta"), row("Beta").node()->disabled), !c.betaDisabled);
            // Aborting drops the choices: the third case ends with both addons disabled, yet the
            // fourth expects both to be enabled after a question that changes nothing.
            installer->abort_Action();
        });
        env.prompter.dialogs.clear();
    }
    // Unticking ID asks nothing.
    showAnd([this] {
        // Delta is disabled from the start, so this click unticks the box.
        click("Delta", 2);
        EXPECT_TRUE(env.prompter.dialogs.isEmpty());
        EXPECT_FALSE(row("Delta").node()->disabled);
        installer->abort_Action();
    });
}

// The list written on continue names the topmost node whose whole content is protected instead of
// each file below it. Each case gives its clicks and the exact list expected afterwards, order
// included.
TEST_F(InstallerChoicesTest, NeverUpdateRecordsTheHighestProtectedNode) {
    struct Case {
        const char* name;
        std::function<void(InstallerChoicesTest&)> clicks;
        QByteArray protection;
    };
    const Case cases[] = {
        {"NU on an open folder ticks its own rows, not its siblings",
         [](InstallerChoicesTest& t) {
             // Media is ticked as a folder, so one entry for it suffices and its files are not
             // listed.
             t.expand("Alpha");
             t.expand("Media");
             t.click("Media", 3);
             EXPECT_TRUE(t.box("sound.ogg", 3));
             EXPECT_TRUE(t.box("icon.tga", 3));
             EXPECT_FALSE(t.box("Alpha.lua", 3));
             EXPECT_FALSE(t.box("Alpha", 3));
         },
         "Interface\\AddOns\\Gamma\\Gamma.lua;\nInterface\\AddOns\\Eps;\nInterface\\AddOns\\Alpha\\Media;\n"},
        {"NU on a closed addon",
         [](InstallerChoicesTest& t) {
             t.click("Alpha", 3);
             t.expand("Alpha");
             EXPECT_TRUE(t.box("Media", 3));
         },
         "Interface\\AddOns\\Gamma\\Gamma.lua;\nInterface\\AddOns\\Eps;\nInterface\\AddOns\\Alpha;\n"},
        {"unticking NU on a file unticks the rows above it",
         [](InstallerChoicesTest& t) {
             t.expand("Gamma");
             // This file had an entry of its own, which simply disappears; the entry for Eps is
             // untouched.
             t.click("Gamma.lua", 3);
             EXPECT_FALSE(t.box("Gamma.lua", 3));
         },
         "Interface\\AddOns\\Eps;\n"},
        {"unticking NU on a file of a protected addon keeps its siblings protected",
         [](InstallerChoicesTest& t) {
             t.expand("Eps");
             // Eps was protected by one entry for the folder. With Eps.lua taken out, the entry
             // has to be replaced by one for the file that remains, Eps.toc.
             t.click("Eps.lua", 3);
             EXPECT_FALSE(t.box("Eps", 3));
             EXPECT_TRUE(t.box("Eps.toc", 3));
         },
         "Interface\\AddOns\\Gamma\\Gamma.lua;\nInterface\\AddOns\\Eps\\Eps.toc;\n"},
        {"unticking NU on a closed protected addon unprotects all of it",
         [](InstallerChoicesTest& t) {
             // On the addon's own row the untick goes all the way down, unlike on a folder inside
             // an addon, where the files keep their NU.
             t.click("Eps", 3);
             t.expand("Eps");
             EXPECT_FALSE(t.box("Eps.lua", 3));
         },
         "Interface\\AddOns\\Gamma\\Gamma.lua;\n"},
    };
    // The setting concerns what an install tick does to protected files, so the recorded list must
    // come out the same with it on or off.
    for (const bool installSetsProtected : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (installSetsProtected ? "" : " (install leaves NU)"));
            LumoraContext::current().installSetsProtected = installSetsProtected;
            // Every case starts from one protected file and one protected addon, whatever the
            // previous case wrote.
            writeProtectionList("Interface\\AddOns\\Gamma\\Gamma.lua;\nInterface\\AddOns\\Eps;\n");
            continueAfter([&] { c.clicks(*this); });
            EXPECT_EQ(protectionList(), c.protection);
        }
    }
}

// With this preference at 0, protection is kept as marker files instead of a list: an item is
// protected when a file with its name plus .nopatch lies beside it. The first window reads the
// markers and changes them, the second has to get its boxes back from what the first one wrote.
TEST_F(InstallerChoicesTest, NeverUpdateInTheMarkerFormMakesAndRemovesMarkers) {
    env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("0"));
    // The marker is empty, since its presence is what counts. It lies next to the Eps folder, not
    // in it, and so covers the whole addon.
    env.writeGameFile(a("Eps.nopatch"), QByteArray());
    // A marked file in a folder of a disabled addon protects the file, not its folder.
    addFile(a("Delta\\Sounds\\ping.ogg"), 1, d("Delta\\Sounds\\ping.ogg"));
    addFile(a("Delta\\Sounds\\pong.ogg"), 1, d("Delta\\Sounds\\pong.ogg"));
    env.writeGameFile(d("Delta\\Sounds\\ping.ogg.nopatch"), QByteArray());
    continueAfter([this] {
        expand("Delta");
        EXPECT_FALSE(box("Sounds", 3));
        EXPECT_TRUE(box("Sounds", 0));
        expand("Sounds");
        EXPECT_TRUE(box("ping.ogg", 3));
        EXPECT_FALSE(box("pong.ogg", 3));
        collapse("Delta");
        EXPECT_TRUE(box("Eps", 3));
        expand("Alpha");
        click("Alpha.lua", 3);
        expand("Media");
        click("Media", 3);
        // Eps was ticked through its marker, so this click removes the protection and continue has
        // to delete the marker.
        click("Eps", 3);
        // A disabled addon's file is marked where it lies.
        expand("Delta");
        click("Delta.lua", 3);
    });
    EXPECT_TRUE(env.gameFileExists(a("Alpha\\Alpha.lua.nopatch")));
    // As in the list, a folder protected as a whole gets one marker of its own.
    EXPECT_TRUE(env.gameFileExists(a("Alpha\\Media.nopatch")));
    EXPECT_FALSE(env.gameFileExists(a("Eps.nopatch")));
    EXPECT_TRUE(env.gameFileExists(d("Delta\\Delta.lua.nopatch")));
    EXPECT_FALSE(env.gameFileExists(d("Delta\\Sounds.nopatch")));
    EXPECT_TRUE(env.gameFileExists(d("Delta\\Sounds\\ping.ogg.nopatch")));
    // The files of a disabled addon are fetched to where they lie, so the changed name has the
    // DisabledAddOns path.
    EXPECT_TRUE(changedNames().contains(d("Delta\\Sounds\\pong.ogg")));
    EXPECT_FALSE(changedNames().contains(d("Delta\\Sounds\\ping.ogg")));
    // Protected files are not downloaded unless ticked; the marked ones were ticked.
    EXPECT_TRUE(changedNames().contains(a("Alpha\\Alpha.lua")));

    continueAfter([this] {
        expand("Alpha");
        EXPECT_TRUE(box("Alpha.lua", 3));
        EXPECT_TRUE(box("Media", 3));
        click("Alpha.lua", 3);
        click("Media", 3);
    });
    EXPECT_FALSE(env.gameFileExists(a("Alpha\\Alpha.lua.nopatch")));
    EXPECT_FALSE(env.gameFileExists(a("Alpha\\Media.nopatch")));
}

// Gamma.lua is protected and starts unticked. Whether ticking its addon takes it along depends on
// installSetsProtected alone, and the changed files must agree with the box.
TEST_F(InstallerChoicesTest, InstallTicksProtectedFilesOnlyWhenSoSet) {
    for (const bool installSetsProtected : {true, false}) {
        SCOPED_TRACE(installSetsProtected);
        LumoraContext::current().installSetsProtected = installSetsProtected;
        continueAfter([this, installSetsProtected] {
            expand("Gamma");
            click("Gamma", 0);
            EXPECT_EQ(box("Gamma.lua", 0), installSetsProtected);
        });
        EXPECT_EQ(changedNames().contains(a("Gamma\\Gamma.lua")), installSetsProtected);
        fetcher.ChangedFiles.clear();
    }
}

// Both buttons pass over rows with NU ticked, in whatever state they are: Uncheck All leaves a
// hand-ticked Eps on, and Check All leaves an unticked Eps off. On the other rows they also reach
// the files that closed rows hide.
TEST_F(InstallerChoicesTest, UncheckAllLeavesNeverUpdateRowsAndWhatClosedRowsHideGoesWithIt) {
    continueAfter([this] {
        // Eps is protected: tick it by hand first, so that Uncheck All has something to leave alone.
        click("Eps", 0);
        EXPECT_TRUE(box("Eps", 0));
        installer->uncheck_Action();
        EXPECT_TRUE(box("Eps", 0));
        for (const char* name : {"Alpha", "Both (AddOn Folder)", "Delta", "Lumora.txt", "New", "Zeta"})
            EXPECT_FALSE(box(name, 0)) << name;
    });
    // The exact list shows that nothing hidden in a closed addon survived Uncheck All; the
    // hand-ticked Eps supplies the only file.
    EXPECT_EQ(changedNames(), QStringList{a("Eps\\Eps.lua")});

    continueAfter([this] {
        installer->uncheck_Action();
        // Alpha is opened while New stays closed, so Check All has to work on visible child rows
        // and on hidden ones in the same pass.
        expand("Alpha");
        installer->checkall_Action();
        EXPECT_TRUE(box("Alpha", 0));
        EXPECT_TRUE(box("Alpha.lua", 0));
        EXPECT_FALSE(box("Eps", 0));
        // Gamma's row is ticked, its protected file is not.
        EXPECT_TRUE(box("Gamma", 0));
    });
    const QStringList names = changedNames();
    // This file lies in Media, which was closed even though Alpha was open, and deep.lua below
    // lies in an addon that was not opened at all.
    EXPECT_TRUE(names.contains(a("Alpha\\Media\\sound.ogg")));
    EXPECT_TRUE(names.contains(a("New\\Sub\\deep.lua")));
    EXPECT_FALSE(names.contains(a("Gamma\\Gamma.lua")));
    EXPECT_FALSE(names.contains(a("Eps\\Eps.lua")));
}

// Opening and closing shifts the position of the rows that follow, so the link from a row to its
// parent and the selection must hold while rows come and go.
TEST_F(InstallerChoicesTest, RowsKeepTheirParentsThroughOpeningClosingAndSorting) {
    showAnd([this] {
        expand("New");
        expand("Sub");
        expand("Alpha");
        expand("Media");
        // Unticking deep inside walks up through the right rows even after rows were added above them.
        click("deep.lua", 0);
        EXPECT_FALSE(box("Sub", 0));
        EXPECT_FALSE(box("New", 0));
        // Alpha and Media were opened after New. A parent link left pointing at an old position
        // could untick one of these rows instead.
        EXPECT_TRUE(box("Alpha", 0));
        EXPECT_TRUE(box("Media", 0));
        collapse("Alpha");
        EXPECT_EQ(rowOf("Media"), -1);
        EXPECT_FALSE(row("Alpha").open);
        // Opened again, its open folder opens with it.
        expand("Alpha");
        EXPECT_TRUE(row("Media").open);
        EXPECT_GE(rowOf("sound.ogg"), 0);
        // A selected row that is closed away leaves no selection.
        const qint32 sound = rowOf("sound.ogg");
        // The logic is told of the selection and the view is set to the same row, so both sides
        // hold it before the folder closes.
        installer->installList_Change(sound);
        view.setSelectedRow(sound);
        EXPECT_TRUE(row("sound.ogg").node()->selected);
        // Kept before closing, because afterwards there is no row through which to look up the
        // node, though its selected flag must still be cleared.
        const AddOnItem* node = row("sound.ogg").node();
        collapse("Media");
        EXPECT_EQ(installer->selectedRow(), -1);
        EXPECT_FALSE(node->selected);
        installer->abort_Action();
    });
}
