/*
 * Compares RelativeNameLookup, which remembers folders between questions, with the plain
 * GetFileFolderItem on one prepared tree. Each name goes to both, and the path and the exists flag
 * must agree. The names cover other cases, missing folders, a file used as a folder, trailing and
 * doubled backslashes, parent steps and empty names.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "layout/LumraFunctions.h"
#include "layout/RelativeNameLookup.h"
#include "platform/FolderListingCache.h"
#include "support/TestEnvironment.h"

namespace {

// The remembered folders must never change an answer: every name, asked in any order and more than once,
// gives what the full lookup gives.
TEST(RelativeNameLookupTest, AnswersAsTheFullLookupDoesForEveryKindOfName) {
    TestEnvironment env;
    env.makeGameFolder();
    env.writeGameFile(QStringLiteral("Interface/AddOns/Foo/Foo.toc"), "t");
    env.writeGameFile(QStringLiteral("Interface/AddOns/Foo/Libs/Lib.lua"), "l");
    env.writeGameFile(QStringLiteral("Interface/AddOns/foo/other.lua"), "o"); // a second spelling of the folder
    env.writeGameFile(QStringLiteral("Interface/AddOns/Plain.txt"), "p");
    QDir().mkpath(env.gamePath() + QStringLiteral("/Interface/AddOns/Empty"));
    const QStringList names = {
        QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc"),
        QStringLiteral("interface\\addons\\FOO\\foo.toc"),
        QStringLiteral("Interface\\AddOns\\foo\\other.lua"),
        QStringLiteral("Interface\\AddOns\\Foo\\other.lua"),
        QStringLiteral("Interface\\AddOns\\Foo\\Libs\\Lib.lua"),
        QStringLiteral("Interface\\AddOns\\Foo\\Libs\\Missing.lua"),
        QStringLiteral("Interface\\AddOns\\Gone\\Gone.toc"),
        QStringLiteral("Interface\\AddOns\\Gone\\Deeper\\x.lua"),
        QStringLiteral("Interface\\AddOns\\Plain.txt\\inside.lua"),
        QStringLiteral("Interface\\AddOns\\Empty"),
        QStringLiteral("Interface\\AddOns\\Empty\\"),
        QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc\\"),
        QStringLiteral("Interface\\AddOns\\Foo\\\\"),
        QStringLiteral("Interface\\\\AddOns\\Foo\\Foo.toc"),
        QStringLiteral("Interface\\AddOns\\..\\..\\etc\\passwd"),
        QStringLiteral("Interface\\AddOns\\Foo\\.."),
        QStringLiteral("Interface"),
        QStringLiteral("Lumora.txt"),
        QStringLiteral("\\"),
        QString(),
    };
    // The tree is complete before this scope opens and nothing is written while it lasts, so both
    // lookups answer for the same state of the disk.
    FolderListingCache::Scope listings;
    RelativeNameLookup lookup(env.game());
    // The second pass repeats each name after all the others were asked, so a wrongly remembered
    // folder, or a wrongly remembered miss such as Gone, shows up.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            // Both flags start as true, so a lookup that forgets to clear its flag for a missing
            // name differs from one that does.
            bool expectedExists = true;
            const FileItem expected = LumraFunctions::GetFileFolderItem(name, env.game(), false, &expectedExists);
            bool exists = true;
            const FileItem item = lookup.item(name, &exists);
            EXPECT_EQ(item.absolutePath(), expected.absolutePath());
            EXPECT_EQ(exists, expectedExists);
        }
    }
    // Without a game folder even a name that exists in the tree gives a null item.
    EXPECT_TRUE(RelativeNameLookup(FileItem()).item(names.first()).isNull());
}

} // namespace
