// Finding one's way in the addon manager: the filter, the .toc columns, the context menu and the Delete key,
// enabling an addon together with the addons it requires, and installing from a .zip as addons are published.
#include "windows/addonmanager/AddonManagerFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/LumoraContext.h"
#include "install/ZipWriter.h"
#include "support/QtPrinters.h"

namespace {

using A = AddonManagerWin::RowAction;

// Drives the addon manager through the handlers its interface would call and checks what the
// player would see and what happens to the addon folders. A test typically puts addon folders in
// place with addAddOn, calls open() to build the list, then acts through manager. Results are read
// back from view, from the dialogs and messages recorded by env.prompter, and from the folders
// themselves. Answers for the prompter are queued before the action that asks, because the
// question is answered while that action runs. Rows are looked up by name through rowOf, so a test
// need not track positions as rows expand, move or get rebuilt. One plain test needs none of this
// and checks only the text comparison behind sorting.
class AddonManagerBrowsingTest : public AddonManagerTest {
protected:
    // Callers may append a file to the name, as in Pack\\new.lua, to reach inside the addon's
    // folder.
    QString inAddOns(const QString& name) const { return QStringLiteral("Interface\\AddOns\\") + name; }
    QString inDisabled(const QString& name) const { return QStringLiteral("Interface\\DisabledAddOns\\") + name; }
    QStringList shownNames() const {
        QStringList names;
        // Walks every row in list order, hidden ones included, and keeps those in sight. A row
        // with no entry in view.shown counts as shown, so this also works before any filter has
        // been typed.
        for (qint32 r = 0; r < manager->rows().rowCount(); ++r) {
            if (view.shown.value(r, true))
                names.append(manager->rows().row(r).cells.at(0));
        }
        return names;
    }
    // Writes to the same path on each call, so a zip made earlier in a test is gone once the next
    // one is made. The fixed name is also what lets a test look for addon.zip in a message.
    QString makeZip(const QList<ZipEntry>& entries) {
        const QString path = env.root() + QStringLiteral("/Downloads/addon.zip");
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }
};

// Bars matches by folder name and by title, and its title carries colour codes; Quests has a
// texture escape in front of its title and sits in the disabled folder, so both folders are
// covered.
TEST_F(AddonManagerBrowsingTest, TheFilterMatchesFolderNamesAndTitlesIgnoringCase) {
    addAddOn(addOns, QStringLiteral("Bars"), "## Title: |cff1784d1Action|r Bars\n", {QStringLiteral("Bars.lua")});
    addAddOn(addOns, QStringLiteral("Maps"), "## Title: World Map\n");
    addAddOn(disabled, QStringLiteral("Quests"), "## Title: |TInterface\\Icons\\q:0|tQuest Log\n");
    open();
    expand(QStringLiteral("Bars"));
    EXPECT_EQ(view.counts, QStringLiteral("3 AddOns"));
    // Three addons plus the two entries of the expanded Bars, its .lua and its .toc. The count
    // text above stays at 3 because entries are not addons.
    EXPECT_EQ(shownNames().size(), 5);

    struct Case {
        const char* typed;
        QStringList shown;
        const char* counts;
    };
    // The cases run in order on one manager, each text replacing the one before. "ACTION" occurs
    // only in the title of Bars, yet Bars.lua is listed too, since entries follow their addon. "
    // map " shows that surrounding spaces are ignored. The empty text comes last and must bring
    // back all five rows and the plain count.
    const Case cases[] = {
        {"ba",
         {QStringLiteral("Bars"), QStringLiteral("Bars.lua"), QStringLiteral("Bars.toc")},
         "1 of 3 shown"}, // an open row's entries follow
        {"ACTION",
         {QStringLiteral("Bars"), QStringLiteral("Bars.lua"), QStringLiteral("Bars.toc")},
         "1 of 3 shown"},            // the title, no colours
        {"cff", {}, "0 of 3 shown"}, // the escapes are not part of the title
        {"quest log", {QStringLiteral("Quests")}, "1 of 3 shown"},
        {"  map ", {QStringLiteral("Maps")}, "1 of 3 shown"},
        {"m", {QStringLiteral("Maps")}, "1 of 3 shown"},
        {"",
         {QStringLiteral("Bars"), QStringLiteral("Bars.lua"), QStringLiteral("Bars.toc"), QStringLiteral("Maps"),
          QStringLiteral("Quests")},
         "3 AddOns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        manager->filter_TextChanged(QString::fromLatin1(c.typed));
        EXPECT_EQ(shownNames(), c.shown);
        EXPECT_EQ(view.counts, QString::fromLatin1(c.counts));
    }

    // The stripes alternate over the rows in sight.
    ASSERT_EQ(rowOf(QStringLiteral("Maps")), 3);
    // Maps keeps row index 3 in the list, but with this filter it is the first row in sight,
    // position 0, and so gets the even colour. Without the filter three rows stand above it and it
    // is odd again. Striping by raw index would give the odd colour both times.
    manager->filter_TextChanged(QStringLiteral("map"));
    EXPECT_EQ(manager->addonlist_CellBackgroundPaint(rowOf(QStringLiteral("Maps")), 0).color,
              AddonManagerWin::evenRowColor);
    manager->filter_TextChanged(QString());
    EXPECT_EQ(manager->addonlist_CellBackgroundPaint(rowOf(QStringLiteral("Maps")), 0).color,
              AddonManagerWin::oddRowColor);

    // The filter stays over a rebuild, and Check All while filtering checks only what is in sight.
    manager->filter_TextChanged(QStringLiteral("bars"));
    // A rebuild creates the rows afresh, so the filter has to be applied to them again; otherwise
    // Maps and Quests would come back into sight here.
    manager->RebuildList();
    EXPECT_EQ(shownNames(),
              (QStringList{QStringLiteral("Bars"), QStringLiteral("Bars.lua"), QStringLiteral("Bars.toc")}));
    manager->checkall_Action();
    EXPECT_TRUE(row(QStringLiteral("Bars")).checked);
    EXPECT_TRUE(row(QStringLiteral("Bars.lua")).checked);
    EXPECT_FALSE(row(QStringLiteral("Maps")).checked);
    // Bars and its two entries. Counting Maps or Quests would mean that hidden rows had been
    // checked, and a later action would then reach addons the player cannot see.
    EXPECT_EQ(manager->CountSel, 3);
}

TEST_F(AddonManagerBrowsingTest, TheTocColumnsShowTitleVersionAndInterfaceAsThePlayerReadsThem) {
    // The title loses its colour codes and its |n line break becomes a single space, so it fits
    // one cell. The interface list is shown as written, with both numbers.
    addAddOn(addOns, QStringLiteral("Bars"),
             "## Interface: 110002, 40401\n## Title: |cff1784d1Bars|r|nDeluxe\n## Version: |cffff0000v11.0.7|r\n",
             {QStringLiteral("Bars.lua")});
    addAddOn(addOns, QStringLiteral("Bare"));
    open();
    expand(QStringLiteral("Bars"));
    EXPECT_EQ(cell(QStringLiteral("Bars"), AddonManagerWin::TitleColumn), QStringLiteral("Bars Deluxe"));
    EXPECT_EQ(cell(QStringLiteral("Bars"), AddonManagerWin::VersionColumn), QStringLiteral("v11.0.7"));
    EXPECT_EQ(cell(QStringLiteral("Bars"), AddonManagerWin::InterfaceColumn), QStringLiteral("110002, 40401"));
    // Bare is an addon without these values and Bars.lua is a file entry, which has none of its
    // own. Both must give empty cells rather than text borrowed from the addon above.
    for (const char* name : {"Bare", "Bars.lua"}) {
        for (const int column :
             {AddonManagerWin::TitleColumn, AddonManagerWin::VersionColumn, AddonManagerWin::InterfaceColumn})
            EXPECT_EQ(cell(QString::fromLatin1(name), column), QString()) << name << column;
    }
    // Sortable like the others.
    manager->addonlist_HeaderPressed(AddonManagerWin::TitleColumn);
    // An empty title sorts ahead of "Bars Deluxe", in line with the "" against "0" case of the
    // comparison test below.
    EXPECT_EQ(rowTexts().first(), QStringLiteral("Bare"));
}

// Runs of digits compare as numbers: 4.14.3 against 4.2 is equal at 4, then 14 beats 2, so the
// first is greater, where a plain text comparison would put it lower. Letters compare without case
// first, which puts alpha before Beta. Texts equal in that sense still get a fixed order, as with
// 007 and 7 or Beta and beta, and only identical texts give 0.
TEST(AddonManagerListOrder, NumbersSortByTheirValue) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"90000", "110002", -1}, {"4.14.3", "4.2", 1}, {"v9", "v10", -1}, {"Addon2", "addon10", -1}, {"007", "7", -1},
        {"alpha", "Beta", -1},   {"Beta", "beta", -1}, {"", "0", -1},     {"abc", "abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        const int order = AddonManagerList::compareTexts(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Only the sign of the result matters, so it is reduced to -1, 0 or 1 before comparing.
        EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order);
        // Swapping the arguments must flip the sign. Sorting relies on this: if both directions
        // claimed "less", the order of the rows would be undefined.
        const int back = AddonManagerList::compareTexts(QString::fromLatin1(c.b), QString::fromLatin1(c.a));
        EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.order);
    }
}

// The two requirements cover both ways of not loading: Lib is present but disabled, Gone is
// nowhere. The optional Extra is absent too, but it appears only in its own line and not among the
// missing requirements.
TEST_F(AddonManagerBrowsingTest, AMissingRequirementIsMarkedAndNamedInTheTooltip) {
    addAddOn(addOns, QStringLiteral("User"),
             "## Title: User\n## Version: 1.2\n## Author: Me\n## Interface: 110002\n"
             "## Dependencies: Lib, Gone\n## OptionalDeps: Extra\n");
    addAddOn(disabled, QStringLiteral("Lib"), "## Title: Lib\n");
    open();
    const qint32 user = rowOf(QStringLiteral("User"));
    EXPECT_EQ(manager->addonlist_CellTextPaint(user, 0).mark, AddonManagerWin::Mark::Warning);
    // The tooltip text is produced by the mouse moving over the row, so this has to come before
    // view.helpTag is read.
    manager->addonlist_MouseMove(user);
    EXPECT_TRUE(view.helpTag.contains(QStringLiteral("Not installed or not loading: Gone.")))
        << view.helpTag.toStdString();
    EXPECT_TRUE(view.helpTag.contains(QStringLiteral("Disabled: Lib."))) << view.helpTag.toStdString();
    for (const char* line : {"Title: User", "Version: 1.2", "Author: Me", "Interface: 110002",
                             "Required: Lib (disabled), Gone (missing)", "Optional: Extra (missing)"})
        EXPECT_TRUE(view.helpTag.contains(QString::fromLatin1(line))) << line << "\n" << view.helpTag.toStdString();
    // A disabled addon does not load, so nothing of it is missing.
    EXPECT_EQ(manager->addonlist_CellTextPaint(rowOf(QStringLiteral("Lib")), 0).mark, AddonManagerWin::Mark::None);
}

// Each answer leads to a different result. Action enables User and everything it needs, Cancel
// enables User alone, and closing the dialog calls off the whole step, so User stays disabled as
// well.
TEST_F(AddonManagerBrowsingTest, EnablingAnAddonOffersToEnableTheAddonsItRequires) {
    struct Case {
        const char* what;
        DialogButton answer;
        bool userEnabled;
        bool requirementsEnabled;
    };
    const Case cases[] = {
        {"Enable Them Too", DialogButton::Action, true, true},
        {"Don't Enable Them", DialogButton::Cancel, true, false},
        {"closed", DialogButton::Closed, false, false},
    };
    for (const bool byCell : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (byCell ? " by the Disabled cell" : " by the button"));
            // The previous pass may have moved addons to the enabled folder, so the game folder is
            // built anew. The recorded dialogs are cleared too, because the check below expects
            // exactly one.
            QDir(game).removeRecursively();
            env.makeGameFolder();
            env.prompter.dialogs.clear();
            addAddOn(disabled, QStringLiteral("User"), "## Dependencies: Lib\n");
            addAddOn(disabled, QStringLiteral("Lib"), "## Dependencies: Core\n"); // through Lib, Core too
            addAddOn(disabled, QStringLiteral("Core"), "## Title: Core\n");
            addAddOn(disabled, QStringLiteral("Other"), "## Title: Other\n");
            open();
            env.prompter.setNextAnswer(c.answer);
            if (byCell) {
                clickCell(QStringLiteral("User"), AddonManagerWin::DisabledColumn);
            } else {
                check(QStringLiteral("User"));
                manager->enableaddon_Action();
            }
            ASSERT_EQ(env.prompter.dialogs.size(), 1);
            // Core is named although User does not list it: it is reached through Lib, and follows
            // it in the text. Other is disabled as well but nothing requires it, so it is neither
            // named nor moved.
            EXPECT_EQ(env.prompter.dialogs.at(0).message,
                      QStringLiteral("The AddOn User requires AddOns that are disabled: Lib, Core.\n"
                                     "Do you wish to enable them too?"));
            EXPECT_EQ(env.prompter.dialogs.at(0).actionCaption, QStringLiteral("Enable Them Too"));
            EXPECT_EQ(env.prompter.dialogs.at(0).cancelCaption, QStringLiteral("Don't Enable Them"));
            EXPECT_EQ(exists(inAddOns(QStringLiteral("User"))), c.userEnabled);
            EXPECT_EQ(exists(inAddOns(QStringLiteral("Lib"))), c.requirementsEnabled);
            EXPECT_EQ(exists(inAddOns(QStringLiteral("Core"))), c.requirementsEnabled);
            EXPECT_TRUE(exists(inDisabled(QStringLiteral("Other"))));
        }
    }
    // Requirements checked as well are enabled by the walk itself, without a question.
    QDir(game).removeRecursively();
    env.makeGameFolder();
    env.prompter.dialogs.clear();
    addAddOn(disabled, QStringLiteral("User"), "## Dependencies: Lib\n");
    addAddOn(disabled, QStringLiteral("Lib"), "## Title: Lib\n");
    open();
    check(QStringLiteral("User"));
    check(QStringLiteral("Lib"));
    // Lib is among the checked rows and gets enabled in the same run, so nothing remains to ask
    // about.
    manager->enableaddon_Action();
    EXPECT_TRUE(env.prompter.dialogs.isEmpty());
    EXPECT_TRUE(env.prompter.messages.isEmpty());
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("User"))));
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("Lib"))));
}

// Covers an enabled addon, a disabled one, two that may not be uninstalled and a file entry. The
// order of the actions is compared as well as their presence.
TEST_F(AddonManagerBrowsingTest, TheContextMenuOffersWhatAppliesToTheRow) {
    addAddOn(addOns, QStringLiteral("Mine"), "## Title: Mine\n", {QStringLiteral("a.lua")});
    addAddOn(disabled, QStringLiteral("Off"));
    addAddOn(addOns, QStringLiteral("Blizzard_Map"));
    addAddOn(addOns, QStringLiteral("Lumo"));
    makeCompilationAddOn(QStringLiteral("Lumo"));
    open();
    expand(QStringLiteral("Mine"));
    struct Case {
        const char* row;
        QList<A> actions;
    };
    const Case cases[] = {
        {"Mine", {A::Info, A::Disable, A::Protect, A::Uninstall}},
        {"Off", {A::Info, A::Enable, A::Protect, A::Uninstall}},
        {"Blizzard_Map", {A::Info, A::Disable, A::Protect}}, // the game maker's and the compilation's stay
        {"Lumo", {A::Info, A::Disable, A::Protect}},
        {"a.lua", {A::Protect}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(manager->rowActions(rowOf(QString::fromLatin1(c.row))), c.actions);
    }
    // Row -1 stands for no row at all and must give an empty menu.
    EXPECT_TRUE(manager->rowActions(-1).isEmpty());

    // The actions do what the cells and the buttons do.
    manager->addonlist_RowAction(rowOf(QStringLiteral("Off")), A::Enable);
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("Off"))));
    manager->addonlist_RowAction(rowOf(QStringLiteral("Mine")), A::Protect);
    EXPECT_EQ(cell(QStringLiteral("Mine"), AddonManagerWin::ProtectedColumn), QStringLiteral("Yes"));
    // Index 2 is where Protect stood for Mine in the table above. Once the row is protected, the
    // same place offers the reverse.
    EXPECT_EQ(manager->rowActions(rowOf(QStringLiteral("Mine"))).at(2), A::Unprotect);
    // An action that does not apply does nothing.
    manager->addonlist_RowAction(rowOf(QStringLiteral("Lumo")), A::Uninstall);
    EXPECT_TRUE(env.prompter.dialogs.isEmpty());
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("Lumo"))));
}

// Three outcomes are tried on one addon: Cancel and closing the dialog both leave it alone, and
// only the Uninstall answer moves it to the trash.
TEST_F(AddonManagerBrowsingTest, UninstallingAsksNamingTheAddonsAndSayingTheyGoToTheTrash) {
    addAddOn(addOns, QStringLiteral("One"));
    addAddOn(addOns, QStringLiteral("Two"));
    addAddOn(addOns, QStringLiteral("Three"));
    open();

    // The Delete key with nothing checked: the selected addon alone; Cancel leaves it.
    manager->addonlist_Change(rowOf(QStringLiteral("Two")));
    env.prompter.setNextAnswer(DialogButton::Cancel);
    manager->addonlist_DeletePressed();
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_EQ(env.prompter.dialogs.at(0).message,
              QStringLiteral("Do you wish to uninstall Two?\nIt will be moved to the trash."));
    EXPECT_EQ(env.prompter.dialogs.at(0).actionCaption, QStringLiteral("Uninstall"));
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("Two"))));
    env.prompter.setNextAnswer(DialogButton::Closed);
    manager->addonlist_DeletePressed();
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("Two"))));
    EXPECT_TRUE(trashed().isEmpty());
    manager->addonlist_DeletePressed(); // "Uninstall" is the default
    EXPECT_FALSE(exists(inAddOns(QStringLiteral("Two"))));
    EXPECT_EQ(trashed(), QStringList{QStringLiteral("Two")});

    // With rows checked, the Delete key and the button take those.
    env.prompter.dialogs.clear();
    check(QStringLiteral("One"));
    check(QStringLiteral("Three"));
    // Clears the selection, so the names in the question can only come from the checked rows.
    manager->addonlist_Change(-1);
    env.prompter.setNextAnswer(DialogButton::Cancel);
    manager->addonlist_DeletePressed();
    // An answer serves one dialog only, so the button needs its own Cancel. Without it the default
    // would apply and the addons would be uninstalled.
    env.prompter.setNextAnswer(DialogButton::Cancel);
    manager->Remove_Action();
    ASSERT_EQ(env.prompter.dialogs.size(), 2);
    for (const MessageDialogRequest& request : env.prompter.dialogs)
        EXPECT_EQ(request.message, QStringLiteral("Do you wish to uninstall these 2 items: One, Three?\n"
                                                  "They will be moved to the trash."));
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("One"))));
    // One is a checked row, so the menu action takes the other checked row along: Three goes to
    // the trash too, though the action was called for One. No answer is queued, so the default,
    // Uninstall, applies.
    manager->addonlist_RowAction(rowOf(QStringLiteral("One")), A::Uninstall);
    EXPECT_EQ(trashed(), (QStringList{QStringLiteral("One"), QStringLiteral("Three"), QStringLiteral("Two")}));
}

// The zip holds two addons that depend on each other's presence and on outside ones, beside a
// loose file. An older Pack is already installed, so replacing it has to be confirmed first.
TEST_F(AddonManagerBrowsingTest, AZipInstallsEveryAddonFolderWithOneQuestionAboutMissingRequirements) {
    addAddOn(addOns, QStringLiteral("Pack"), QByteArray(), {QStringLiteral("old.lua")});
    open();
    const QString zip = makeZip({{"Pack/Pack.toc", "## Dependencies: PackCore, LibGone\n"},
                                 {"Pack/new.lua", "new"},
                                 {"PackCore/PackCore.toc", "## Dependencies: LibGone, LibAway\n"},
                                 {"PackCore/core.lua", "core"},
                                 {"README.md", "read me"}});
    env.prompter.setNextFolder(zip);
    // Answers are used in the order they are queued: first for the question about replacing Pack,
    // then for the one about missing addons.
    env.prompter.setNextAnswer(DialogButton::Action); // replace the old Pack
    env.prompter.setNextAnswer(DialogButton::Action); // "Install"
    manager->Install_Action();
    ASSERT_EQ(env.prompter.dialogs.size(), 2);
    EXPECT_TRUE(env.prompter.dialogs.at(0).message.endsWith(QStringLiteral("\nThe addon: Pack.")));
    // The requirements of both addons are gathered into one question. PackCore is left out because
    // the same zip brings it, and LibGone is named once although both addons require it.
    EXPECT_EQ(env.prompter.dialogs.at(1).message,
              QStringLiteral("The addon being install requires addons that are not currently installed.\n"
                             "These are the missing addons: LibGone, LibAway.\n"
                             "You can continue with the install or choose to install it to the disabled folder for "
                             "the the time being."));
    EXPECT_EQ(readFile(inAddOns(QStringLiteral("Pack\\new.lua"))), QByteArray("new"));
    // The old folder is replaced as a whole rather than merged with the new one, so a file that
    // the new version lacks does not linger. The old copy is the single item in the trash.
    EXPECT_FALSE(exists(inAddOns(QStringLiteral("Pack\\old.lua"))));
    EXPECT_EQ(readFile(inAddOns(QStringLiteral("PackCore\\core.lua"))), QByteArray("core"));
    // A file at the top of the zip belongs to no addon folder and is left out, without stopping
    // the install.
    EXPECT_FALSE(exists(inAddOns(QStringLiteral("README.md"))));
    EXPECT_EQ(trashed().size(), 1);
    // rowOf finds PackCore only if the list was brought up to date after the install.
    EXPECT_GE(rowOf(QStringLiteral("PackCore")), 0);
    // The chooser starts in the Downloads folder, or at home without one.
    ASSERT_EQ(env.prompter.startFolders.size(), 1);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    EXPECT_EQ(env.prompter.startFolders.first(), QFileInfo(downloads).isDir() ? downloads : QDir::homePath());

    // "Install in Disabled" puts them all there.
    env.prompter.dialogs.clear();
    // Only Side lacks a requirement, but the answer holds for the whole zip, so SideB is expected
    // in the disabled folder as well. Neither was installed before, so there is no question about
    // replacing.
    const QString other = makeZip({{"Side/Side.toc", "## Dependencies: Nowhere\n"}, {"SideB/SideB.toc", ""}});
    env.prompter.setNextFolder(other);
    env.prompter.setNextAnswer(DialogButton::Alternate);
    manager->Install_Action();
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("Side\\Side.toc"))));
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("SideB\\SideB.toc"))));
}

TEST_F(AddonManagerBrowsingTest, ARefusedZipInstallsNothingAndSaysWhy) {
    addAddOn(addOns, QStringLiteral("Keep"));
    open();
    // Taken before any install is tried. Comparing with it after each case shows that nothing was
    // added or removed.
    const QStringList before = allNames();
    struct Case {
        const char* what;
        QList<ZipEntry> entries;
        const char* says;
    };
    // The first two zips hold a proper Good folder beside the entry that gets them refused. Since
    // Good must not appear either, one bad entry has to turn down the whole zip and not just
    // itself. In the first, "Good/.." leads back to the top and the two further steps climb out of
    // it.
    const Case cases[] = {
        {"a way out", {{"Good/Good.toc", ""}, {"Good/../../../escaped.lua", "x"}}, "could leave"},
        {"a link", {{"Good/Good.toc", ""}, {"Good/link", {}, ZipEntry::Symlink, "/"}}, "not a plain file or folder"},
        {"no addon folder", {{"loose.lua", "x"}}, "holds no addon folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages pile up over the cases, so they are cleared for the check that each refusal
        // gives exactly one.
        env.prompter.messages.clear();
        env.prompter.setNextFolder(makeZip(c.entries));
        manager->Install_Action();
        ASSERT_EQ(env.prompter.messages.size(), 1);
        EXPECT_TRUE(env.prompter.messages.first().contains(QString::fromLatin1(c.says)))
            << env.prompter.messages.first().toStdString();
        EXPECT_TRUE(env.prompter.messages.first().contains(QStringLiteral("addon.zip")));
        EXPECT_EQ(allNames(), before);
    }
}

} // namespace
