// Where an addon's files lie in the two addon folders: the text rules, and moving a download's names to
// the folder its addon is kept in.
#include <gtest/gtest.h>

#include "core/LumoraFile.h"
#include "layout/AddOnPlaces.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

using namespace Layout;

namespace {

TEST(AddOnPlaces, SplitInterfacePrefixCutsOnlyTheFirstLeadingMarker) {
    struct Case {
        const char* name;
        const char* prefix;
        const char* rest;
    };
    // The prefix comes back in its standard spelling whatever the case of the name, while the rest
    // keeps its own. The longest marker wins: only a name outside both addon folders, such as
    // FrameXML, is cut after Interface alone. A name without a marker has an empty prefix and
    // stays whole.
    const Case cases[] = {
        {"Interface\\AddOns\\X\\X.toc", "Interface\\AddOns\\", "X\\X.toc"},
        {"interface\\addons\\X\\X.toc", "Interface\\AddOns\\", "X\\X.toc"},
        {"Interface\\DisabledAddOns\\X\\X.lua", "Interface\\DisabledAddOns\\", "X\\X.lua"},
        // An addon's own subfolder called Interface stays inside the addon.
        {"Interface\\AddOns\\X\\Interface\\AddOns\\y.lua", "Interface\\AddOns\\", "X\\Interface\\AddOns\\y.lua"},
        {"Interface\\FrameXML\\a.xml", "Interface\\", "FrameXML\\a.xml"},
        {"Lumora.txt", "", "Lumora.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InterfacePlace place = SplitInterfacePrefix(QString::fromLatin1(c.name));
        EXPECT_EQ(place.prefix, QString::fromLatin1(c.prefix));
        EXPECT_EQ(place.rest, QString::fromLatin1(c.rest));
    }
}

TEST(AddOnPlaces, NamesForTheFolderAnAddonIsIn) {
    // A file loose in Interface\AddOns has no addon folder.
    EXPECT_TRUE(IsInsideAddOnFolder(QStringLiteral("Interface\\AddOns\\X\\X.toc")));
    // IsInsideAddOnFolder() accepts only files in an addon's own folder below AddOns;
    // IsInAddOnFolders() accepts the disabled side as well.
    EXPECT_FALSE(IsInsideAddOnFolder(QStringLiteral("Interface\\AddOns\\loose.lua")));
    EXPECT_FALSE(IsInsideAddOnFolder(QStringLiteral("Interface\\DisabledAddOns\\X\\X.toc")));
    EXPECT_TRUE(IsInAddOnFolders(QStringLiteral("Interface\\DisabledAddOns\\X\\")));
    EXPECT_FALSE(IsInAddOnFolders(QStringLiteral("Interface\\FrameXML\\")));

    struct Case {
        const char* name;
        bool disabled;
        const char* placed;
    };
    // A name already on the wanted side comes back unchanged, so placing a name twice does no
    // harm. Only the leading marker is exchanged.
    const Case cases[] = {
        {"Interface\\AddOns\\X\\X.lua", true, "Interface\\DisabledAddOns\\X\\X.lua"},
        {"Interface\\DisabledAddOns\\X\\X.lua", true, "Interface\\DisabledAddOns\\X\\X.lua"},
        {"Interface\\DisabledAddOns\\X\\X.lua", false, "Interface\\AddOns\\X\\X.lua"},
        {"Interface\\AddOns\\X\\X.lua", false, "Interface\\AddOns\\X\\X.lua"},
        // An addon folder called AddOns inside a disabled addon is never renamed.
        {"Interface\\DisabledAddOns\\X\\AddOns\\y.lua", true, "Interface\\DisabledAddOns\\X\\AddOns\\y.lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlacedName(QString::fromLatin1(c.name), c.disabled), QString::fromLatin1(c.placed));
    }
    // The marker is matched ignoring case and replaced by the standard spelling.
    EXPECT_EQ(DisabledName(QStringLiteral("Interface\\addons\\X\\")), QStringLiteral("Interface\\DisabledAddOns\\X\\"));
    EXPECT_EQ(DisabledAddOnFileName(QStringLiteral("X"), QStringLiteral("X.toc")),
              QStringLiteral("Interface\\DisabledAddOns\\X\\X.toc"));

    // An empty result means that the file is in no enabled addon: loose files, the disabled side
    // and other roots all give it. The addon folder itself is returned without a trailing
    // backslash.
    const std::pair<const char*, const char*> folders[] = {
        {"Interface\\AddOns\\X\\X.toc", "Interface\\AddOns\\X"},
        {"interface\\ADDONS\\X\\Sub\\a.lua", "Interface\\AddOns\\X"},
        {"Interface\\AddOns\\loose.lua", ""},
        {"Interface\\DisabledAddOns\\X\\X.toc", ""},
        {"Other\\AddOns\\X\\X.toc", ""},
    };
    for (const auto& [name, folder] : folders) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AddOnFolderOfFile(QString::fromLatin1(name)), QString::fromLatin1(folder));
    }
}

TEST(AddOnPlaces, OnlyTheFilesOfAnAddonKeptDisabledMoveToItsDisabledFolder) {
    TestEnvironment env;
    env.makeGameFolder();
    // Each addon stands for one state on disk: Kept is only disabled, Both is on both sides,
    // Enabled only in AddOns. Only the first may have its files moved.
    env.writeGameFile(QStringLiteral("Interface/DisabledAddOns/Kept/Kept.toc"), "## Title: Kept");
    env.writeGameFile(QStringLiteral("Interface/AddOns/Both/Both.toc"), "## Title: Both");
    env.writeGameFile(QStringLiteral("Interface/DisabledAddOns/Both/Both.toc"), "## Title: Both");
    env.writeGameFile(QStringLiteral("Interface/AddOns/Enabled/Enabled.toc"), "## Title: Enabled");
    // A plain file of that name is no disabled addon, so the lookup has to ask for a folder and
    // not just for an existing path.
    env.writeGameFile(QStringLiteral("Interface/DisabledAddOns/NotAFolder"), "a file");

    // For KEPT the marker changes but the addon's name keeps the spelling of the download,
    // although the folder on disk is called Kept. Both stays in AddOns because the enabled copy
    // wins, and Kept.lua stays because a loose file has no addon folder.
    const std::pair<const char*, const char*> cases[] = {
        {"Interface\\AddOns\\Kept\\Kept.toc", "Interface\\DisabledAddOns\\Kept\\Kept.toc"},
        // Looked up ignoring case, once per addon.
        {"Interface\\addons\\KEPT\\Sub\\new.lua", "Interface\\DisabledAddOns\\KEPT\\Sub\\new.lua"},
        {"Interface\\AddOns\\Both\\Both.toc", "Interface\\AddOns\\Both\\Both.toc"},
        {"Interface\\AddOns\\Enabled\\Enabled.toc", "Interface\\AddOns\\Enabled\\Enabled.toc"},
        {"Interface\\AddOns\\New\\New.toc", "Interface\\AddOns\\New\\New.toc"},
        {"Interface\\AddOns\\NotAFolder\\x.lua", "Interface\\AddOns\\NotAFolder\\x.lua"},
        {"Interface\\AddOns\\Kept.lua", "Interface\\AddOns\\Kept.lua"},
        {"Lumora.txt", "Lumora.txt"},
    };
    LumoraFileList files;
    for (const auto& [name, placed] : cases)
        files.append(makeLumoraFile(QString::fromLatin1(name)));
    // Changes fileName on the listed objects themselves and returns nothing. The order of the list
    // has to stay, as the loop below pairs files and cases by index.
    KeepDisabledAddOnsInPlace(files, env.game());
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(files.at(i)->fileName, QString::fromLatin1(cases[i].second));
    }

    // Without a game folder nothing is renamed.
    const LumoraFileList alone{makeLumoraFile(QStringLiteral("Interface\\AddOns\\Kept\\Kept.toc"))};
    // This is the very name that was moved above, so the missing game folder is the only reason it
    // stays.
    KeepDisabledAddOnsInPlace(alone, FileItem());
    EXPECT_EQ(alone.first()->fileName, QStringLiteral("Interface\\AddOns\\Kept\\Kept.toc"));
}

} // namespace
