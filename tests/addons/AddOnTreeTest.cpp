// The tree of addons over the two addon folders: built from disk with items kept across rebuilds, the
// inside of an addon read once, files of the server's list placed below their addons, and the lookups.
#include <gtest/gtest.h>

#include <QDir>

#include "addons/AddOnTree.h"
#include "addons/UnifiedNoPatch.h"
#include "core/LumoraPreferences.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

namespace {

class AddOnTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.makeGameFolder();
        tree.setGame(env.game());
    }

    /// One pass of a rebuild as the addon manager makes it: every folder entry not hidden becomes (or
    /// stays) an item, which in Interface\AddOns is enabled and otherwise disabled unless also enabled.
    void rebuild() {
        tree.markAllNotFound();
        AddOnTree::forEachAddOnFolderEntry(LumoraContext::current().installation,
                                           [this](AddOnTree::Folder folder, const FileItem& entry) {
                                               if (!entry.isFolder() || entry.name().startsWith(u'.'))
                                                   return;
                                               const AddOnItemPtr item = tree.addOn(entry.displayName());
                                               if (folder == AddOnTree::Folder::AddOns) {
                                                   item->addfolder = entry;
                                                   item->InAddon = true;
                                               } else if (item->InAddon) {
                                                   item->InDisabled = true;
                                               } else {
                                                   item->addfolder = entry;
                                                   item->disabled = true;
                                               }
                                           });
        tree.dropNotFound();
    }

    LumoraFilePtr file(const char* name, qint32 changeType = 1) {
        LumoraFilePtr f = makeLumoraFile(QString::fromLatin1(name));
        f->changeType = changeType;
        return f;
    }

    TestEnvironment env;
    AddOnTree tree;
};

TEST_F(AddOnTreeTest, ARebuildKeepsTheItemsOfAddonsStillFoundAndDropsTheRest) {
    env.writeGameFile(QStringLiteral("Interface/AddOns/Alpha/Alpha.toc"), "a");
    env.writeGameFile(QStringLiteral("Interface/AddOns/Gone/Gone.toc"), "g");
    env.writeGameFile(QStringLiteral("Interface/AddOns/Both/Both.toc"), "b");
    env.writeGameFile(QStringLiteral("Interface/DisabledAddOns/Both/Both.toc"), "b");
    env.writeGameFile(QStringLiteral("Interface/DisabledAddOns/Resting/Resting.toc"), "r");
    env.writeGameFile(QStringLiteral("Interface/AddOns/.hidden/x"), "x");
    env.writeGameFile(QStringLiteral("Interface/AddOns/loose.lua"), "l");
    rebuild();
    EXPECT_EQ(tree.addOns().keys(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Both"),
                                                 QStringLiteral("Gone"), QStringLiteral("Resting")}));
    const AddOnItemPtr alpha = tree.addOns().value(QStringLiteral("alpha"));
    ASSERT_TRUE(alpha);
    alpha->selected = true;
    alpha->expanded = true;

    QDir(env.gamePath() + QStringLiteral("/Interface/AddOns/Gone")).removeRecursively();
    QDir(env.gamePath() + QStringLiteral("/Interface/AddOns/Both")).removeRecursively();
    rebuild();
    EXPECT_EQ(tree.addOns().keys(),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Both"), QStringLiteral("Resting")}));
    EXPECT_EQ(tree.addOns().value(QStringLiteral("Alpha")), alpha);
    EXPECT_TRUE(alpha->selected);
    EXPECT_TRUE(alpha->expanded);
    // What the rebuild found anew replaces what the item said before.
    const AddOnItemPtr both = tree.addOns().value(QStringLiteral("Both"));
    EXPECT_TRUE(both->disabled);
    EXPECT_FALSE(both->InAddon);
    EXPECT_FALSE(both->InDisabled);
}

TEST_F(AddOnTreeTest, TheInsideOfAnAddonIsReadOnceWithoutMarkersBackupsOrHiddenEntries) {
    env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    for (const char* name : {"Kept/Kept.toc", "Kept/Sub/a.lua", "Kept/b.lua", "Kept/b.lua.PreUpdate",
                             "Kept/c.lua.NoPatch", "Kept/nopatch", "Kept/.git/config"})
        env.writeGameFile(QStringLiteral("Interface/DisabledAddOns/") + QString::fromLatin1(name), "x");
    rebuild();
    const AddOnItemPtr kept = tree.addOns().value(QStringLiteral("Kept"));
    ASSERT_TRUE(kept);
    kept->lumora = true;
    kept->blizzard = true;

    UnifiedNoPatch registry(LumoraContext::current());
    registry.OpenFile();
    registry.AddAddOn(QStringLiteral("Interface\\DisabledAddOns\\Kept\\b.lua"), FileItem());
    AddOnTree::readChildren(*kept, registry);
    EXPECT_EQ(kept->children.keys(), (QStringList{QStringLiteral("Interface\\DisabledAddOns\\Kept\\b.lua"),
                                                  QStringLiteral("Interface\\DisabledAddOns\\Kept\\Kept.toc"),
                                                  QStringLiteral("Interface\\DisabledAddOns\\Kept\\Sub")}));
    const AddOnItemPtr b = kept->children.value(QStringLiteral("Interface\\DisabledAddOns\\Kept\\b.lua"));
    EXPECT_EQ(b->name, QStringLiteral("b.lua"));
    EXPECT_EQ(b->depth, 1);
    EXPECT_TRUE(b->protect);
    EXPECT_TRUE(b->disabled && b->lumora && b->blizzard);
    EXPECT_FALSE(kept->children.value(QStringLiteral("Interface\\DisabledAddOns\\Kept\\Kept.toc"))->protect);

    // Read once: what is added later shows only in a new tree, and the children keep their identity.
    b->selected = true;
    env.writeGameFile(QStringLiteral("Interface/DisabledAddOns/Kept/late.lua"), "x");
    AddOnTree::readChildren(*kept, registry);
    EXPECT_EQ(kept->children.size(), 3);
    EXPECT_TRUE(kept->children.value(QStringLiteral("Interface\\DisabledAddOns\\Kept\\b.lua"))->selected);
}

TEST_F(AddOnTreeTest, AFileOfTheListIsPlacedBelowItsAddonThroughFoldersMadeOnce) {
    // An item the disk pass made keeps its identity and gets its fullname from the first file placed.
    const AddOnItemPtr known = tree.addOn(QStringLiteral("Alpha"));
    known->InDisabled = true;

    const AddOnTree::Placement toc = tree.insertFile(file("Interface\\AddOns\\alpha\\Alpha.toc"));
    ASSERT_EQ(toc.folders.size(), 1);
    EXPECT_EQ(toc.folders.first().first, known);
    EXPECT_TRUE(toc.folders.first().second);
    EXPECT_EQ(known->fullname, QStringLiteral("Interface\\AddOns\\alpha\\"));
    EXPECT_EQ(toc.nameInAddOn, QStringLiteral("Alpha.toc"));
    ASSERT_TRUE(toc.file);
    EXPECT_EQ(toc.file->fullname, QStringLiteral("Interface\\AddOns\\alpha\\Alpha.toc"));
    EXPECT_EQ(toc.file->depth, 1);
    EXPECT_TRUE(toc.file->InDisabled);

    const AddOnTree::Placement deep = tree.insertFile(file("Interface\\AddOns\\Alpha\\Sub\\Deeper\\x.lua"));
    ASSERT_EQ(deep.folders.size(), 3);
    EXPECT_FALSE(deep.folders.at(0).second);
    EXPECT_TRUE(deep.folders.at(1).second && deep.folders.at(2).second);
    // Named on the way down as this file spells it.
    EXPECT_EQ(deep.folders.at(2).first->fullname, QStringLiteral("Interface\\AddOns\\Alpha\\Sub\\Deeper\\"));
    EXPECT_EQ(deep.folders.at(2).first->depth, 2);
    EXPECT_TRUE(deep.folders.at(2).first->InDisabled);
    EXPECT_EQ(deep.nameInAddOn, QStringLiteral("Sub\\Deeper\\x.lua"));
    EXPECT_EQ(deep.file->depth, 3);

    // The same place again: the folders are found, the file is not placed twice.
    const AddOnTree::Placement again = tree.insertFile(file("Interface\\AddOns\\Alpha\\SUB\\Deeper\\X.lua"));
    EXPECT_EQ(again.folders.size(), 3);
    EXPECT_FALSE(again.folders.at(1).second);
    EXPECT_EQ(again.file, nullptr);

    // Files outside the addon folders stand at the top, with the name the list gives them.
    const AddOnTree::Placement release = tree.insertFile(file("Lumora.txt"));
    EXPECT_TRUE(release.folders.isEmpty());
    EXPECT_EQ(release.file->fullname, QStringLiteral("Lumora.txt"));
    EXPECT_EQ(tree.addOns().keys(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Lumora.txt")}));

    // Without a game folder nothing is placed.
    AddOnTree empty;
    const AddOnTree::Placement none = empty.insertFile(file("Interface\\AddOns\\B\\B.toc"));
    EXPECT_TRUE(none.folders.isEmpty());
    EXPECT_EQ(none.file, nullptr);
    EXPECT_TRUE(empty.addOns().isEmpty());
}

TEST_F(AddOnTreeTest, LookupsFindDisabledItemsAndForgetWhatTheDiskNoLongerSays) {
    env.writeGameFile(QStringLiteral("Interface/DisabledAddOns/Kept/Kept.toc"), "k");
    const FileItem toc = tree.itemOf(QStringLiteral("Interface\\AddOns\\kept\\Kept.toc"));
    EXPECT_EQ(toc.absolutePath(), env.gamePath() + QStringLiteral("/Interface/DisabledAddOns/Kept/Kept.toc"));
    EXPECT_TRUE(tree.parentFolderExists(QStringLiteral("Interface\\DisabledAddOns\\Kept\\Kept.toc")));
    EXPECT_FALSE(tree.parentFolderExists(QStringLiteral("Interface\\DisabledAddOns\\Moved\\Moved.toc")));
    EXPECT_FALSE(tree.parentFolderExists(QStringLiteral("Lumora.txt")));

    // A folder moved on disk: the lookups still answer from what they learned until told to forget.
    ASSERT_TRUE(QDir().rename(env.gamePath() + QStringLiteral("/Interface/DisabledAddOns/Kept"),
                              env.gamePath() + QStringLiteral("/Interface/DisabledAddOns/Moved")));
    EXPECT_FALSE(tree.parentFolderExists(QStringLiteral("Interface\\DisabledAddOns\\Moved\\Moved.toc")));
    tree.forgetLookups();
    EXPECT_TRUE(tree.parentFolderExists(QStringLiteral("Interface\\DisabledAddOns\\Moved\\Moved.toc")));
    EXPECT_FALSE(tree.itemOf(QStringLiteral("Interface\\AddOns\\Kept\\Kept.toc")).exists());
    EXPECT_TRUE(tree.itemOf(QStringLiteral("Interface\\AddOns\\Moved\\Kept.toc")).exists());
}

} // namespace
