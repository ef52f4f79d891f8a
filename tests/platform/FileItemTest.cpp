#include <gtest/gtest.h>

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/FileItem.h"
#include "platform/FolderListingCache.h"

namespace {

class FileItemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    FileItem root() const { return FileItem::fromPath(dir.path()); }
    void touch(const QString& relative, const QByteArray& data = "x") {
        const QString path = dir.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QTemporaryDir dir;
};

TEST_F(FileItemTest, ChildPrefersExactNameThenIgnoresCase) {
    touch(QStringLiteral("Interface/AddOns/Foo/Foo.toc"));
    const FileItem interface = root().child(QStringLiteral("interface"));
    EXPECT_TRUE(interface.exists());
    EXPECT_EQ(interface.name(), QStringLiteral("Interface"));
    const FileItem toc =
        interface.child(QStringLiteral("ADDONS")).child(QStringLiteral("foo")).child(QStringLiteral("FOO.TOC"));
    EXPECT_TRUE(toc.exists());
    EXPECT_EQ(toc.absolutePath(), dir.path() + QStringLiteral("/Interface/AddOns/Foo/Foo.toc"));

    touch(QStringLiteral("Mixed/abc"));
    touch(QStringLiteral("Mixed/ABC"));
    EXPECT_EQ(root().child(QStringLiteral("Mixed")).child(QStringLiteral("ABC")).name(), QStringLiteral("ABC"));
    EXPECT_EQ(root().child(QStringLiteral("Mixed")).child(QStringLiteral("abc")).name(), QStringLiteral("abc"));
}

TEST_F(FileItemTest, MissingChildKeepsRequestedName) {
    const FileItem missing = root().child(QStringLiteral("New.lua"));
    EXPECT_FALSE(missing.isNull());
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.name(), QStringLiteral("New.lua"));
}

TEST_F(FileItemTest, UnsafeComponentsNeverResolve) {
    const QString unsafe[] = {QString(),
                              QStringLiteral("."),
                              QStringLiteral(".."),
                              QStringLiteral("a/b"),
                              QStringLiteral("/etc"),
                              QString(QChar(0)) + QStringLiteral("x")};
    for (const QString& name : unsafe) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(root().child(name).isNull());
        EXPECT_FALSE(FileItem::isSafeComponent(name));
    }
    EXPECT_TRUE(FileItem::isSafeComponent(QStringLiteral("...")));
    EXPECT_TRUE(FileItem::isSafeComponent(QStringLiteral(".hidden")));
}

TEST_F(FileItemTest, CachedLookupSeesOwnChanges) {
    FolderListingCache::Scope scope;
    const FileItem folder = root().child(QStringLiteral("Cache"));
    ASSERT_TRUE(folder.createAsFolder());
    EXPECT_FALSE(folder.child(QStringLiteral("ITEM")).exists());
    ASSERT_TRUE(folder.child(QStringLiteral("item")).writeAtomically("data"));
    EXPECT_TRUE(folder.child(QStringLiteral("ITEM")).exists());
    ASSERT_TRUE(folder.child(QStringLiteral("item")).renameTo(QStringLiteral("Other")));
    EXPECT_FALSE(folder.child(QStringLiteral("ITEM")).exists());
    EXPECT_TRUE(folder.child(QStringLiteral("other")).exists());
}

TEST_F(FileItemTest, CachedLookupSeesWhatItCreatesInFolderOrder) {
    FolderListingCache::Scope scope;
    const FileItem folder = root().child(QStringLiteral("Made"));
    ASSERT_TRUE(folder.createAsFolder());
    bool exists = false;
    root().child(QStringLiteral("MADE"), &exists);
    EXPECT_TRUE(exists);
    // Listed before anything is made in it, then kept up to date instead of being read again.
    EXPECT_FALSE(folder.child(QStringLiteral("b.lua")).exists());
    ASSERT_TRUE(folder.child(QStringLiteral("b.lua")).writeAtomically("1", nullptr, FileItem::Durability::Deferred));
    ASSERT_TRUE(folder.child(QStringLiteral("Sub")).createAsFolder());
    EXPECT_EQ(folder.child(QStringLiteral("B.LUA"), &exists).name(), QStringLiteral("b.lua"));
    EXPECT_TRUE(exists);
    EXPECT_EQ(folder.child(QStringLiteral("sub"), &exists).name(), QStringLiteral("Sub"));
    EXPECT_TRUE(exists);
    // Of two names equal but for case, the first in folder order answers for the others.
    ASSERT_TRUE(FileItem::fromPath(folder.absolutePath() + QStringLiteral("/B.lua"))
                    .writeAtomically("2", nullptr, FileItem::Durability::Deferred));
    EXPECT_EQ(folder.child(QStringLiteral("b.LUA")).name(), QStringLiteral("B.lua"));
    EXPECT_EQ(folder.child(QStringLiteral("b.lua")).name(), QStringLiteral("b.lua"));
    EXPECT_EQ(FolderListingCache::entryNames(folder.absolutePath()),
              (QStringList{QStringLiteral("B.lua"), QStringLiteral("b.lua"), QStringLiteral("Sub")}));
}

TEST_F(FileItemTest, AReplacingWriteSwapsTheWholeFileKeepsItsPermissionsAndLeavesNothingBehind) {
    using D = FileItem::Durability;
    for (const D durability : {D::Durable, D::Deferred}) {
        SCOPED_TRACE(durability == D::Durable ? "durable" : "deferred");
        const QString folderPath =
            dir.path() + (durability == D::Durable ? QStringLiteral("/durable") : QStringLiteral("/deferred"));
        ASSERT_TRUE(QDir().mkpath(folderPath));
        const FileItem file = FileItem::fromPath(folderPath + QStringLiteral("/a.lua"));
        ASSERT_TRUE(file.writeAtomically("first", nullptr, durability));
        EXPECT_EQ(file.readAll(), QByteArray("first"));
        ASSERT_TRUE(
            QFile::setPermissions(file.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        ASSERT_TRUE(file.writeAtomically("second", nullptr, durability));
        EXPECT_EQ(file.readAll(), QByteArray("second"));
        // The owner, group and others bits (the "user" ones depend on who runs the test).
        constexpr int kModeBits = 0x7077;
        EXPECT_EQ(QFile::permissions(file.absolutePath()) & kModeBits,
                  (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup) & kModeBits);

        // A write that cannot be put in place (a folder holds the name) fails and changes nothing.
        const FileItem taken = FileItem::fromPath(folderPath + QStringLiteral("/taken"));
        ASSERT_TRUE(taken.createAsFolder());
        QString error;
        EXPECT_FALSE(taken.writeAtomically("data", &error, durability));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(taken.isFolder());
        EXPECT_EQ(QDir(folderPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("a.lua"), QStringLiteral("taken")}));
        EXPECT_TRUE(file.syncFileSystem());
    }
    EXPECT_FALSE(FileItem().writeAtomically("x", nullptr, FileItem::Durability::Deferred));
    EXPECT_FALSE(FileItem().syncFileSystem());
    EXPECT_TRUE(root().child(QStringLiteral("not yet there")).syncFileSystem());
}

TEST_F(FileItemTest, ChildReportsExistenceWithAndWithoutTheCache) {
    touch(QStringLiteral("Same/Name"));
    touch(QStringLiteral("Same/name"));
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "uncached");
        std::optional<FolderListingCache::Scope> scope;
        if (cached)
            scope.emplace();
        const FileItem folder = root().child(QStringLiteral("Same"));
        bool exists = false;
        // The exact spelling wins over an entry that differs only in case.
        EXPECT_EQ(folder.child(QStringLiteral("name"), &exists).name(), QStringLiteral("name"));
        EXPECT_TRUE(exists);
        EXPECT_EQ(folder.child(QStringLiteral("NAME"), &exists).name(), QStringLiteral("Name"));
        EXPECT_TRUE(exists);
        EXPECT_EQ(folder.child(QStringLiteral("other"), &exists).name(), QStringLiteral("other"));
        EXPECT_FALSE(exists);
        folder.child(QStringLiteral(".."), &exists);
        EXPECT_FALSE(exists);
    }
}

TEST_F(FileItemTest, CachedListingsOfAMovedFolderAreDropped) {
    FolderListingCache::Scope scope;
    touch(QStringLiteral("Old/inner.lua"));
    const FileItem old = root().child(QStringLiteral("Old"));
    bool exists = false;
    old.child(QStringLiteral("inner.lua"), &exists);
    ASSERT_TRUE(exists);
    ASSERT_TRUE(old.renameTo(QStringLiteral("New")));
    old.child(QStringLiteral("inner.lua"), &exists);
    EXPECT_FALSE(exists);
    root().child(QStringLiteral("New")).child(QStringLiteral("inner.lua"), &exists);
    EXPECT_TRUE(exists);
}

TEST_F(FileItemTest, RemoveDeletesFolderOnlyWhenEmpty) {
    touch(QStringLiteral("Full/file"));
    const FileItem full = root().child(QStringLiteral("Full"));
    EXPECT_FALSE(full.remove());
    EXPECT_TRUE(full.exists());
    EXPECT_TRUE(full.child(QStringLiteral("file")).remove());
    EXPECT_TRUE(full.remove());
    EXPECT_FALSE(full.exists());
}

TEST_F(FileItemTest, MoveIntoRefusesTakenNameIgnoringCase) {
    touch(QStringLiteral("a/Foo"), "one");
    touch(QStringLiteral("b/foo"), "two");
    const FileItem foo = root().child(QStringLiteral("a")).child(QStringLiteral("Foo"));
    EXPECT_FALSE(foo.moveInto(root().child(QStringLiteral("b"))));
    EXPECT_TRUE(foo.exists());
    ASSERT_TRUE(foo.moveInto(root().child(QStringLiteral("c")).createAsFolder() ? root().child(QStringLiteral("c"))
                                                                                : FileItem()));
    EXPECT_TRUE(root().child(QStringLiteral("c")).child(QStringLiteral("Foo")).exists());
}

TEST_F(FileItemTest, EntriesComeSortedIgnoringCaseWithHiddenOnes) {
    touch(QStringLiteral("list/b"));
    touch(QStringLiteral("list/A"));
    touch(QStringLiteral("list/.hidden"));
    QStringList names;
    for (const FileItem& item : root().child(QStringLiteral("list")).entries())
        names.append(item.name());
    EXPECT_EQ(names, (QStringList{QStringLiteral(".hidden"), QStringLiteral("A"), QStringLiteral("b")}));
}

TEST_F(FileItemTest, ConvertedPathUsesBackslashes) {
    const FileItem item = FileItem::fromPath(QStringLiteral("/games/WoW/Interface"));
    EXPECT_EQ(item.convertedPath(), QStringLiteral("\\games\\WoW\\Interface"));
    EXPECT_EQ(item.parent().name(), QStringLiteral("WoW"));
    EXPECT_TRUE(FileItem::fromPath(QStringLiteral("relative/path")).isNull());
}

} // namespace
