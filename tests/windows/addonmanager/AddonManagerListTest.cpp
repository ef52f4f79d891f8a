// The addon manager's tree and list through a scripted view: what the rows show, the counters and button
// states, opening and closing rows, the rebuild after an action, the help tag and the cells' looks.
#include "windows/addonmanager/AddonManagerFixture.h"

#include <QDir>
#include <QFile>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/UsefulFunctions.h"
#include "support/QtPrinters.h"
#include "windows/ProgramWindows.h"
#include "windows/addonmanager/ContrastColors.h"

namespace {

using C = AddonManagerWinView::Control;

class AddonManagerListTest : public AddonManagerTest {
protected:
    // Alpha: the compilation's, with a subfolder; Beta: only disabled; Gamma: in both folders;
    // MyBlizzard_Tools: the game maker's by its name; Delta: a plain foreign addon.
    void addStandardAddOns() {
        addAddOn(addOns, QStringLiteral("Alpha"), "## Interface: 110002\n## Notes: Maps\n",
                 {QStringLiteral("Alpha.lua"), QStringLiteral("Media/one.ogg"), QStringLiteral("Media/two.ogg"),
                  QStringLiteral("Alpha.lua.PreUpdate"), QStringLiteral("Alpha.lua.nopatch"),
                  QStringLiteral(".svn/entries")});
        makeCompilationAddOn(QStringLiteral("Alpha"));
        addAddOn(disabled, QStringLiteral("Beta"), "## Notes: Bags\n");
        addAddOn(addOns, QStringLiteral("Gamma"), "## Notes: Twice\n");
        addAddOn(disabled, QStringLiteral("Gamma"), "## Notes: The older one\n");
        addAddOn(addOns, QStringLiteral("MyBlizzard_Tools"));
        addAddOn(addOns, QStringLiteral("Delta"),
                 "## Notes: |cFF00FF00Green|r notes|nsecond line\n"
                 "## Dependencies: Beta\n");
        addAddOn(addOns, QStringLiteral(".hidden"));
        writeFile(QStringLiteral("Interface\\AddOns\\loose.lua"), "-- not an addon");
    }

    /// The controls that are enabled now, of those SetButtonStates sets.
    QList<C> enabledControls() const {
        QList<C> on;
        for (const C control : {C::Remove, C::protection, C::unprotect, C::Protectall, C::UnprotectAll, C::enableaddon,
                                C::disableaddon, C::enableall, C::disableall}) {
            if (view.isEnabled(control))
                on.append(control);
        }
        return on;
    }
    std::array<qint32, 5> counters() const {
        return {manager->CountSel, manager->CountLumora, manager->CountBlizzard, manager->CountSubs,
                manager->CountMulti};
    }
};

TEST_F(AddonManagerListTest, RowsShowBothFoldersWithTheirFlags) {
    addStandardAddOns();
    open();
    EXPECT_EQ(LumoraContext::current().programState, 4);
    EXPECT_TRUE(ProgramWindows::isOpen(4));

    struct Expected {
        const char* name;
        const char* text;
        const char* lumora;
        const char* blizzard;
        const char* disabledCell;
        bool folder;
    };
    const Expected expected[] = {
        {"Alpha", "Alpha", "Yes", "No", "No", true},
        {"Delta", "Delta", "No", "No", "No", true},
        {"Gamma", "Gamma (AddOn Folder)", "No", "No", "No", true},
        {"MyBlizzard_Tools", "MyBlizzard_Tools", "No", "Yes", "No", true},
        {"Beta", "Beta", "No", "No", "Yes", true},
    };
    ASSERT_EQ(manager->rows().rowCount(), static_cast<qint32>(std::size(expected)));
    for (qint32 r = 0; r < manager->rows().rowCount(); ++r) {
        const Expected& e = expected[r];
        const AddonManagerList::Row& data = manager->rows().row(r);
        SCOPED_TRACE(e.name);
        EXPECT_EQ(data.item->name, QString::fromLatin1(e.name));
        EXPECT_EQ(data.cells.at(0), QString::fromLatin1(e.text));
        EXPECT_EQ(data.cells.at(1), QString());
        EXPECT_EQ(data.cells.at(2), QString::fromLatin1(e.lumora));
        EXPECT_EQ(data.cells.at(3), QString::fromLatin1(e.blizzard));
        EXPECT_EQ(data.cells.at(4), QStringLiteral("No"));
        EXPECT_EQ(data.cells.at(5), QString::fromLatin1(e.disabledCell));
        EXPECT_EQ(data.folder, e.folder);
    }
    // Only disabled: disabled, in neither both-folder state; in both: the enabled copy, not disabled.
    EXPECT_TRUE(item(QStringLiteral("Beta"))->disabled);
    EXPECT_FALSE(item(QStringLiteral("Beta"))->InAddon);
    EXPECT_FALSE(item(QStringLiteral("Beta"))->InDisabled);
    EXPECT_EQ(item(QStringLiteral("Gamma"))->addfolder.parent().name(), QStringLiteral("AddOns"));
    EXPECT_EQ(item(QStringLiteral("Beta"))->fullname, QStringLiteral("Interface\\DisabledAddOns\\Beta"));
    // Every addon with a .toc is registered, with the reverse relation.
    EXPECT_EQ(tocs.tocs.size(), 4);
    EXPECT_TRUE(tocs.GetToc(QStringLiteral("Beta"))->Uses(QStringLiteral("Delta")));
    expectMirrored();

    // Inside an addon: hidden entries, backups and protection markers are left out.
    expand(QStringLiteral("Alpha"));
    EXPECT_EQ(rowTexts().mid(1, 3),
              (QStringList{QStringLiteral("Alpha.lua"), QStringLiteral("Alpha.toc"), QStringLiteral("Media")}));
    EXPECT_EQ(manager->rows().row(1).depth(), 1);
    EXPECT_FALSE(row(QStringLiteral("Alpha.lua")).folder);
    EXPECT_TRUE(row(QStringLiteral("Media")).folder);
    EXPECT_EQ(item(QStringLiteral("Media"))->fullname, QStringLiteral("Interface\\AddOns\\Alpha\\Media"));
    EXPECT_EQ(cell(QStringLiteral("Media"), 2), QStringLiteral("Yes")); // the flags come from the addon
    EXPECT_EQ(manager->selectedRow(), 0);                               // the row opened for the first time is selected
    expectMirrored();

    manager->done_Action();
    EXPECT_EQ(LumoraContext::current().programState, 0);
    EXPECT_FALSE(ProgramWindows::isOpen(4));
}

TEST_F(AddonManagerListTest, CountersCountRowsThroughCheckingClosingAndReopening) {
    addStandardAddOns();
    open();
    EXPECT_EQ(counters(), (std::array<qint32, 5>{0, 0, 0, 0, 0}));
    check(QStringLiteral("Alpha"));
    check(QStringLiteral("MyBlizzard_Tools"));
    check(QStringLiteral("Gamma"));
    EXPECT_EQ(counters(), (std::array<qint32, 5>{3, 1, 1, 0, 1}));
    check(QStringLiteral("MyBlizzard_Tools"), false);
    EXPECT_EQ(counters(), (std::array<qint32, 5>{2, 1, 0, 0, 1}));

    // A checked file inside an addon leaves the counters with its row and comes back with it.
    expand(QStringLiteral("Alpha"));
    expand(QStringLiteral("Media"));
    check(QStringLiteral("one.ogg"));
    EXPECT_EQ(counters(), (std::array<qint32, 5>{3, 2, 0, 1, 1}));
    collapse(QStringLiteral("Alpha"));
    EXPECT_EQ(counters(), (std::array<qint32, 5>{2, 1, 0, 0, 1}));
    EXPECT_TRUE(manager->AddOns.value(QStringLiteral("Alpha"))
                    ->children.value(QStringLiteral("Interface\\AddOns\\Alpha\\Media"))
                    ->expanded);
    expand(QStringLiteral("Alpha"));
    // The subfolder open before opens again, with the file checked and counted.
    EXPECT_TRUE(row(QStringLiteral("Media")).open);
    EXPECT_TRUE(row(QStringLiteral("one.ogg")).checked);
    EXPECT_EQ(counters(), (std::array<qint32, 5>{3, 2, 0, 1, 1}));
    expectMirrored();

    // Check All counts every row once, also those checked before; Uncheck All brings all back to 0.
    manager->checkall_Action();
    const qint32 rows = manager->rows().rowCount();
    EXPECT_EQ(manager->CountSel, rows);
    EXPECT_EQ(manager->CountSubs, 5); // the five rows inside Alpha
    EXPECT_EQ(manager->CountMulti, 1);
    expectMirrored();
    manager->uncheckall_Action();
    EXPECT_EQ(counters(), (std::array<qint32, 5>{0, 0, 0, 0, 0}));
    for (const AddonManagerList::Row& data : manager->rows().rows())
        EXPECT_FALSE(data.item->selected);
    expectMirrored();
}

TEST_F(AddonManagerListTest, ButtonStatesFollowTheCheckedRows) {
    addStandardAddOns();
    open();
    struct Case {
        const char* description;
        QStringList checked;
        QList<C> enabled;
    };
    // Delta is the only foreign addon that is not protected, so both "all" protection buttons are on
    // until everything outside the compilation is protected.
    const QList<C> always = {C::Protectall, C::enableall, C::disableall};
    const Case cases[] = {
        {"nothing", {}, always},
        {"a foreign addon",
         {QStringLiteral("Delta")},
         {C::Remove, C::protection, C::unprotect, C::Protectall, C::enableaddon, C::disableaddon, C::enableall,
          C::disableall}},
        {"a compilation addon",
         {QStringLiteral("Alpha")},
         {C::protection, C::unprotect, C::Protectall, C::enableaddon, C::disableaddon, C::enableall, C::disableall}},
        {"a game maker's addon",
         {QStringLiteral("MyBlizzard_Tools")},
         {C::protection, C::unprotect, C::Protectall, C::enableaddon, C::disableaddon, C::enableall, C::disableall}},
        {"an addon in both folders with a compilation addon",
         {QStringLiteral("Gamma"), QStringLiteral("Alpha")},
         {C::Remove, C::protection, C::unprotect, C::Protectall, C::enableaddon, C::disableaddon, C::enableall,
          C::disableall}},
        {"a file inside an addon",
         {QStringLiteral("Alpha.lua")},
         {C::protection, C::unprotect, C::Protectall, C::enableall, C::disableall}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        manager->uncheckall_Action();
        if (c.checked.contains(QStringLiteral("Alpha.lua")))
            expand(QStringLiteral("Alpha"));
        for (const QString& name : c.checked)
            check(name);
        EXPECT_EQ(enabledControls(), c.enabled);
    }
}

TEST_F(AddonManagerListTest, TheAllButtonsFollowTheWholeList) {
    struct Case {
        const char* description;
        std::function<void(AddonManagerListTest&)> layout;
        QList<C> enabled;
    };
    const Case cases[] = {
        {"an empty game folder", [](AddonManagerListTest&) {}, {C::Protectall, C::enableall}},
        {"only compilation addons",
         [](AddonManagerListTest& t) {
             t.addAddOn(addOns, QStringLiteral("Alpha"));
             t.makeCompilationAddOn(QStringLiteral("Alpha"));
         },
         {C::Protectall, C::disableall}},
        {"every addon disabled and every foreign one protected",
         [](AddonManagerListTest& t) {
             t.addAddOn(disabled, QStringLiteral("Beta"));
             t.writeFile(QStringLiteral("Interface\\AddOns\\Beta.nopatch"), "");
         },
         {C::UnprotectAll, C::enableall}},
        {"some of each",
         [](AddonManagerListTest& t) {
             t.addAddOn(disabled, QStringLiteral("Beta"));
             t.addAddOn(addOns, QStringLiteral("Delta"));
             t.writeFile(QStringLiteral("Interface\\AddOns\\Beta.nopatch"), "");
         },
         {C::Protectall, C::UnprotectAll, C::enableall, C::disableall}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        QDir(game).removeRecursively();
        env.makeGameFolder();
        env.prefs->ClearFiles();
        c.layout(*this);
        open();
        QList<C> on;
        for (const C control : {C::Protectall, C::UnprotectAll, C::enableall, C::disableall}) {
            if (view.isEnabled(control))
                on.append(control);
        }
        EXPECT_EQ(on, c.enabled);
    }
}

TEST_F(AddonManagerListTest, TheRebuildKeepsCheckedAndOpenRowsAndTheSort) {
    addStandardAddOns();
    open();
    expand(QStringLiteral("Alpha"));
    expand(QStringLiteral("Media"));
    check(QStringLiteral("two.ogg"));
    check(QStringLiteral("Delta"));
    manager->addonlist_HeaderPressed(5);
    manager->addonlist_HeaderPressed(5); // the second press turns the order round
    EXPECT_EQ(view.sortColumn, 5);
    EXPECT_FALSE(view.sortAscending);
    ASSERT_EQ(rowTexts().first(), QStringLiteral("Beta")); // "Yes" before "No"
    const AddOnItemPtr media = item(QStringLiteral("Media"));
    view.scroll = QPoint(0, 3);

    // An action rebuilds everything from disk: the same items, open, checked, sorted and scrolled as before.
    clickCell(QStringLiteral("Delta"), 4);
    EXPECT_EQ(cell(QStringLiteral("Delta"), 4), QStringLiteral("Yes"));
    EXPECT_EQ(item(QStringLiteral("Media")), media);
    EXPECT_TRUE(row(QStringLiteral("Media")).open);
    EXPECT_TRUE(row(QStringLiteral("two.ogg")).checked);
    EXPECT_TRUE(row(QStringLiteral("Delta")).checked);
    EXPECT_EQ(manager->CountSel, 2);
    EXPECT_EQ(manager->CountSubs, 1);
    EXPECT_EQ(manager->sortColumn(), 5);
    EXPECT_EQ(rowTexts().first(), QStringLiteral("Beta"));
    // Children stay below their parents in a sorted list.
    EXPECT_EQ(rowOf(QStringLiteral("Media")), rowOf(QStringLiteral("Alpha")) + 3);
    EXPECT_EQ(view.scroll, QPoint(0, 3));
    expectMirrored();

    // With LumoraContext::current().clearAddOnSelections an action unchecks every row it walked, also one it left
    // alone.
    LumoraContext::current().clearAddOnSelections = true;
    check(QStringLiteral("Alpha"));
    manager->protection_Action();
    EXPECT_FALSE(row(QStringLiteral("Delta")).checked); // already protected, walked all the same
    EXPECT_FALSE(row(QStringLiteral("Alpha")).checked);
    EXPECT_FALSE(row(QStringLiteral("two.ogg")).checked);
    EXPECT_EQ(manager->CountSel, 0);
    EXPECT_EQ(cell(QStringLiteral("Alpha"), 4), QStringLiteral("Yes"));
    expectMirrored();
}

TEST_F(AddonManagerListTest, ACheckedCompilationAddonStaysCheckedAndRemoveStaysOff) {
    addStandardAddOns();
    open();
    check(QStringLiteral("Alpha"));
    manager->protection_Action();
    EXPECT_TRUE(row(QStringLiteral("Alpha")).checked);
    EXPECT_EQ(manager->CountSel, 1);
    EXPECT_EQ(manager->CountLumora, 1);
    EXPECT_FALSE(view.isEnabled(C::Remove));
}

TEST_F(AddonManagerListTest, KeptEntriesFollowTheirAddonIntoTheOtherFolder) {
    addStandardAddOns();
    open();
    expand(QStringLiteral("Delta"));
    addAddOn(addOns, QStringLiteral("Delta"), QByteArray(), {QStringLiteral("Later.lua")});
    clickCell(QStringLiteral("Delta"), 5); // Delta requires nothing known, so nothing is asked
    ASSERT_TRUE(exists(QStringLiteral("Interface\\DisabledAddOns\\Delta\\Delta.toc")));
    const AddOnItemPtr toc = item(QStringLiteral("Delta.toc"));
    ASSERT_TRUE(toc);
    EXPECT_EQ(cell(QStringLiteral("Delta.toc"), 5), QStringLiteral("Yes"));
    EXPECT_EQ(toc->fullname, QStringLiteral("Interface\\DisabledAddOns\\Delta\\Delta.toc"));
    EXPECT_TRUE(toc->addfolder.exists());
    // A file added after the first opening appears only when the window is opened anew.
    EXPECT_EQ(rowOf(QStringLiteral("Later.lua")), -1);

    // An action on the entry works on it where it now lies.
    check(QStringLiteral("Delta.toc"));
    manager->Remove_Action();
    EXPECT_FALSE(exists(QStringLiteral("Interface\\DisabledAddOns\\Delta\\Delta.toc")));
    EXPECT_EQ(trashed(), QStringList{QStringLiteral("Delta.toc")});
    EXPECT_EQ(rowOf(QStringLiteral("Delta.toc")), -1);
    expectMirrored();
}

TEST_F(AddonManagerListTest, LinksAreNeverOpenedAsFolders) {
    const QString outside = env.root() + QStringLiteral("/outside");
    QDir().mkpath(outside + QStringLiteral("/Secret"));
    QFile keep(outside + QStringLiteral("/Secret/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    addAddOn(addOns, QStringLiteral("Linked"), "## Notes: lives elsewhere\n");
    ASSERT_TRUE(QFile::link(outside, game + QStringLiteral("/Interface/AddOns/Linked/Out")));
    ASSERT_TRUE(QFile::link(outside, game + QStringLiteral("/Interface/AddOns/Elsewhere")));
    open();

    // A linked addon is listed (the game loads it) but cannot be opened.
    EXPECT_FALSE(row(QStringLiteral("Elsewhere")).folder);
    expand(QStringLiteral("Elsewhere"));
    EXPECT_FALSE(row(QStringLiteral("Elsewhere")).open);
    EXPECT_TRUE(item(QStringLiteral("Elsewhere"))->children.isEmpty());
    // A link inside an addon is a plain row; removing it moves the link, not what it points at.
    expand(QStringLiteral("Linked"));
    EXPECT_FALSE(row(QStringLiteral("Out")).folder);
    check(QStringLiteral("Out"));
    manager->Remove_Action();
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/Secret/keep.txt")));
    EXPECT_TRUE(QFileInfo(trash->filesPath() + QStringLiteral("/Out")).isSymLink());
}

TEST_F(AddonManagerListTest, AnAddonWithoutATocForTheFlavourDoesNotLoadAndRequiresNothing) {
    addAddOn(addOns, QStringLiteral("Lib"), "## Title: Lib\n");
    // Only classic era files: under Mainline the game does not load it, so it neither uses Lib nor is red.
    writeFile(QStringLiteral("Interface\\AddOns\\Auras\\Auras_Vanilla.toc"), "## Dependencies: Lib, Gone\n");
    writeFile(QStringLiteral("Interface\\AddOns\\Auras\\Auras-Cata.toc"), "## Dependencies: Lib\n");
    addAddOn(addOns, QStringLiteral("Needs"), "## Dependencies: Gone, Lib\n");
    open();
    EXPECT_FALSE(manager->loads(*item(QStringLiteral("Auras"))));
    EXPECT_TRUE(manager->loads(*item(QStringLiteral("Needs"))));
    EXPECT_EQ(tocs.GetToc(QStringLiteral("Lib"))->UtilizedBy.keys(), QStringList{QStringLiteral("Needs")});
    manager->addonlist_MouseMove(rowOf(QStringLiteral("Auras")));
    EXPECT_EQ(view.helpTag, QStringLiteral("Auras\n\nThis Addon does not load in the game's flavour Mainline: it has "
                                           "no .toc file for it."));
    EXPECT_EQ(manager->addonlist_CellTextPaint(rowOf(QStringLiteral("Auras")), 0).mark, AddonManagerWin::Mark::None);
    // A required addon that is not there is flagged as a disabled one is.
    manager->addonlist_MouseMove(rowOf(QStringLiteral("Needs")));
    EXPECT_EQ(view.helpTag,
              QStringLiteral("Needs:\n\n\nA Required Addon is missing.\nNot installed or not loading: Gone.\n\n"
                             "Required: Gone (missing), Lib"));
    EXPECT_EQ(manager->addonlist_CellTextPaint(rowOf(QStringLiteral("Needs")), 0).mark, AddonManagerWin::Mark::Warning);

    // Under the classic era it loads, and its requirements count.
    env.prefs->SetPref(QStringLiteral("TocFlavor"), QStringLiteral("Vanilla"));
    manager->RebuildList();
    EXPECT_TRUE(manager->loads(*item(QStringLiteral("Auras"))));
    EXPECT_EQ(manager->requiredNotFound(*item(QStringLiteral("Auras"))), QStringList{QStringLiteral("Gone")});
    EXPECT_TRUE(tocs.GetToc(QStringLiteral("Lib"))->Uses(QStringLiteral("Auras")));
}

TEST_F(AddonManagerListTest, AFlavourTheGameDoesNotKnowIsRefusedWhenTheWindowOpens) {
    writeFile(QStringLiteral("Interface\\AddOns\\Bars\\Bars_Mainline.toc"), "## Notes: today\n");
    env.prefs->SetPref(QStringLiteral("TocFlavor"), QStringLiteral("Retail"));
    open();
    ASSERT_EQ(env.prompter.messages.size(), 1);
    EXPECT_EQ(env.prompter.messages.first(),
              QStringLiteral("The game flavour 'Retail' of the setting TocFlavor is not one the game knows; the valid "
                             "ones are Mainline, Vanilla, Classic, TBC, BCC, Wrath, WOTLKC, Cata and Mists. The addons "
                             "are shown as the flavour Mainline reads them."));
    EXPECT_TRUE(manager->loads(*item(QStringLiteral("Bars"))));
}

TEST_F(AddonManagerListTest, HelpTagShowsTheNotesAsTheUserReadsThem) {
    addStandardAddOns();
    addAddOn(addOns, QStringLiteral("Epsilon"));
    open();
    struct Case {
        const char* name;
        QString tag;
    };
    const Case cases[] = {
        {"Delta", QStringLiteral("Delta:\nGreen notes\nsecond line\n\nA Required Addon is missing.\nDisabled: Beta.\n\n"
                                 "Required: Beta (disabled)")},
        {"Gamma", QStringLiteral("Gamma:\nTwice\n\nThis Addon Exists in Both the Addon and DisabledAddon folder.")},
        // No .toc: the game does not load it.
        {"Epsilon",
         QStringLiteral(
             "Epsilon\n\nThis Addon does not load in the game's flavour Mainline: it has no .toc file for it.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->addonlist_MouseMove(rowOf(QString::fromLatin1(c.name)));
        EXPECT_EQ(view.helpTag, c.tag);
    }
    manager->addonlist_MouseMove(-1);
    EXPECT_EQ(view.helpTag, QString());
}

TEST_F(AddonManagerListTest, CellsArePaintedFromTheirTexts) {
    addStandardAddOns();
    LumoraContext::current().selectedColor = 0xFF3366CCu;
    open();
    expand(QStringLiteral("Alpha")); // selects row 0
    const qint32 alpha = rowOf(QStringLiteral("Alpha"));
    const qint32 file = rowOf(QStringLiteral("Alpha.lua"));
    const qint32 delta = rowOf(QStringLiteral("Delta"));
    const qint32 gamma = rowOf(QStringLiteral("Gamma"));

    // Stripes, and the Info cell of addon rows with the icon, in the selection colour when selected.
    EXPECT_EQ(manager->addonlist_CellBackgroundPaint(0, 0).color, AddonManagerWin::evenRowColor);
    EXPECT_EQ(manager->addonlist_CellBackgroundPaint(1, 3).color, AddonManagerWin::oddRowColor);
    const AddonManagerWin::CellBackground selectedInfo = manager->addonlist_CellBackgroundPaint(alpha, 1);
    EXPECT_TRUE(selectedInfo.drawInfo && selectedInfo.painted);
    EXPECT_EQ(selectedInfo.color, 0xFF3366CCu);
    EXPECT_EQ(manager->addonlist_CellBackgroundPaint(delta, 1).color,
              delta % 2 == 0 ? AddonManagerWin::evenRowColor : AddonManagerWin::oddRowColor);
    EXPECT_FALSE(manager->addonlist_CellBackgroundPaint(file, 1).drawInfo);

    // Every text reads at 4.5:1 on its row, the selected one included, and "Yes", "No" and a missing
    // requirement carry a shape besides their hue.
    enum Hue { Plain, Red, Green };
    struct Case {
        qint32 row;
        qint32 column;
        Hue hue;
        AddonManagerWin::Mark mark;
        bool bold;
        bool italic;
    };
    using M = AddonManagerWin::Mark;
    const Case cases[] = {
        {alpha, 0, Plain, M::None, false, false},
        {delta, 0, Red, M::Warning, false, false}, // requires Beta, which is disabled
        {gamma, 0, Plain, M::None, false, true},
        {alpha, 2, Green, M::Yes, false, false},
        {alpha, 3, Red, M::No, false, false},
        {alpha, 4, Red, M::No, true, false},
        {alpha, 5, Red, M::No, true, false},
        {file, 5, Red, M::No, false, false},   // bold only in addon rows
        {file, 4, Green, M::Yes, true, false}, // its marker Alpha.lua.nopatch protects it
        {alpha, AddonManagerWin::TitleColumn, Plain, M::None, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const AddonManagerWin::CellText text = manager->addonlist_CellTextPaint(c.row, c.column);
        const quint32 background = manager->rowBackground(c.row);
        EXPECT_EQ(background, c.row == alpha   ? 0xFF3366CCu
                              : c.row % 2 == 0 ? AddonManagerWin::evenRowColor
                                               : AddonManagerWin::oddRowColor);
        EXPECT_GE(ContrastColors::contrastRatio(text.color, background), ContrastColors::textMinimum);
        const int red = int((text.color >> 16) & 0xFF);
        const int green = int((text.color >> 8) & 0xFF);
        const int blue = int(text.color & 0xFF);
        if (c.hue == Plain)
            EXPECT_EQ(text.color, c.row == alpha ? 0xFFFFFFFFu : AddonManagerWin::plainTextColor);
        else if (c.hue == Red)
            EXPECT_TRUE(red > green && red > blue) << std::hex << text.color;
        else
            EXPECT_TRUE(green > red && green > blue) << std::hex << text.color;
        EXPECT_EQ(text.mark, c.mark);
        EXPECT_EQ(text.bold, c.bold);
        EXPECT_EQ(text.italic, c.italic);
    }

    // A dark palette stripes in its own colours, and the hues turn light enough to read on them.
    AddonManagerWin::ListPalette dark;
    dark.base = 0xFF1E1E1Eu;
    dark.alternateBase = 0xFF2A2A2Au;
    dark.text = 0xFFE0E0E0u;
    dark.highlight = 0xFF2A82DAu;
    dark.highlightedText = 0xFFFFFFFFu;
    manager->setListPalette(dark);
    EXPECT_EQ(manager->addonlist_CellBackgroundPaint(1, 3).color, 0xFF1E1E1Eu);
    for (const qint32 r : {alpha, delta, file}) {
        for (qint32 column = 0; column <= AddonManagerWin::DisabledColumn; ++column) {
            // Plain text is the palette's own.
            if (column == AddonManagerWin::InfoColumn || (column == 0 && r != delta))
                continue;
            SCOPED_TRACE(testing::Message() << "dark, row " << r << " column " << column);
            EXPECT_GE(ContrastColors::contrastRatio(manager->addonlist_CellTextPaint(r, column).color,
                                                    manager->rowBackground(r)),
                      ContrastColors::textMinimum);
        }
    }
}

} // namespace
