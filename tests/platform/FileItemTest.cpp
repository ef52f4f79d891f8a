/*
 * Checks path lookups, writes, renames, moves and removals against a real temporary folder, and
 * checks that a cached folder listing answers as the disk does. A test lays out files, mostly with
 * touch, and then asks for them through child() or the cache's static functions. The cache is in
 * force while a FolderListingCache::Scope lives, so tests that compare both ways open the scope
 * only for some passes, or ask again from a thread that has no scope. Changes made through
 * FileItem have to show up in an open scope at once. Files made by plain Qt calls are laid out
 * before their folder is first listed in a scope.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/FileItem.h"
#include "platform/FolderListingCache.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder of its
// own and no names left by another.
class FileItemTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a temporary
    // folder that could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    FileItem root() const { return FileItem::fromPath(dir.path()); }
    // Creates or overwrites a file below the temporary folder with plain Qt calls, so an open
    // cache scope is not told of it: call this before the folder is first listed there. The ASSERT
    // returns from this helper only; the test is marked as failed but goes on.
    void touch(const QString& relative, const QByteArray& data = "x") {
        const QString path = dir.path() + u'/' + relative;
        // Makes all missing parents: for "Interface/AddOns/Foo/Foo.toc" that is three folders.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Removed with all it holds when the fixture is destroyed, after the locals of the test body
    // are gone.
    QTemporaryDir dir;
};

// Asks for names in the wrong case and expects the spelling on disk. With two entries that differ
// only in case, the exact one has to win.
TEST_F(FileItemTest, ChildPrefersExactNameThenIgnoresCase) {
    touch(QStringLiteral("Interface/AddOns/Foo/Foo.toc"));
    const FileItem interface = root().child(QStringLiteral("interface"));
    EXPECT_TRUE(interface.exists());
    EXPECT_EQ(interface.name(), QStringLiteral("Interface"));
    // Every step takes over the name found on disk, so the path at the end has the real spelling
    // although no step asked for it that way.
    const FileItem toc =
        interface.child(QStringLiteral("ADDONS")).child(QStringLiteral("foo")).child(QStringLiteral("FOO.TOC"));
    EXPECT_TRUE(toc.exists());
    EXPECT_EQ(toc.absolutePath(), dir.path() + QStringLiteral("/Interface/AddOns/Foo/Foo.toc"));

    // This part needs a file system that tells case apart; otherwise the second touch would open
    // the first file again.
    touch(QStringLiteral("Mixed/abc"));
    touch(QStringLiteral("Mixed/ABC"));
    EXPECT_EQ(root().child(QStringLiteral("Mixed")).child(QStringLiteral("ABC")).name(), QStringLiteral("ABC"));
    EXPECT_EQ(root().child(QStringLiteral("Mixed")).child(QStringLiteral("abc")).name(), QStringLiteral("abc"));
}

// A name that is not on disk still gives a usable item, not a null one. Other tests rely on this
// to create files and folders through child().
TEST_F(FileItemTest, MissingChildKeepsRequestedName) {
    const FileItem missing = root().child(QStringLiteral("New.lua"));
    EXPECT_FALSE(missing.isNull());
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.name(), QStringLiteral("New.lua"));
}

TEST_F(FileItemTest, UnsafeComponentsNeverResolve) {
    // None of these is a single plain name: an empty one, the folder itself, its parent, two with
    // a separator, and one with a NUL, which would end the path early in a system call. A null
    // item, rather than a missing one, means nothing can be created there either.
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
    // Only exactly one or two dots have a special meaning, so three dots, or a dot before other
    // letters, make an ordinary name.
    EXPECT_TRUE(FileItem::isSafeComponent(QStringLiteral("...")));
    EXPECT_TRUE(FileItem::isSafeComponent(QStringLiteral(".hidden")));
}

// Write and rename through FileItem inside one scope, with a lookup after each change that a stale
// listing would get wrong.
TEST_F(FileItemTest, CachedLookupSeesOwnChanges) {
    FolderListingCache::Scope scope;
    const FileItem folder = root().child(QStringLiteral("Cache"));
    ASSERT_TRUE(folder.createAsFolder());
    // Looked up while still missing, so that a remembered "not there" would fail the lookup after
    // the write.
    EXPECT_FALSE(folder.child(QStringLiteral("ITEM")).exists());
    ASSERT_TRUE(folder.child(QStringLiteral("item")).writeAtomically("data"));
    EXPECT_TRUE(folder.child(QStringLiteral("ITEM")).exists());
    // The rename has to do two things to the cached listing: take out "item" and put in "Other".
    // The two lookups below check one each.
    ASSERT_TRUE(folder.child(QStringLiteral("item")).renameTo(QStringLiteral("Other")));
    EXPECT_FALSE(folder.child(QStringLiteral("ITEM")).exists());
    EXPECT_TRUE(folder.child(QStringLiteral("other")).exists());
}

// The same cache rule for folders and deferred writes, and where a new name goes in the folder
// order.
TEST_F(FileItemTest, CachedLookupSeesWhatItCreatesInFolderOrder) {
    FolderListingCache::Scope scope;
    const FileItem folder = root().child(QStringLiteral("Made"));
    ASSERT_TRUE(folder.createAsFolder());
    bool exists = false;
    // The lookup above already found "Made" missing in the root, so this one passes only if
    // creating the folder reached what the scope knows of the root.
    root().child(QStringLiteral("MADE"), &exists);
    EXPECT_TRUE(exists);
    // Listed before anything is made in it, then kept up to date instead of being read again.
    EXPECT_FALSE(folder.child(QStringLiteral("b.lua")).exists());
    ASSERT_TRUE(folder.child(QStringLiteral("b.lua")).writeAtomically("1", nullptr, FileItem::Durability::Deferred));
    ASSERT_TRUE(folder.child(QStringLiteral("Sub")).createAsFolder());
    // The returned item has the name to use, and the flag tells whether it is there, both from one
    // lookup.
    EXPECT_EQ(folder.child(QStringLiteral("B.LUA"), &exists).name(), QStringLiteral("b.lua"));
    EXPECT_TRUE(exists);
    EXPECT_EQ(folder.child(QStringLiteral("sub"), &exists).name(), QStringLiteral("Sub"));
    EXPECT_TRUE(exists);
    // Of two names equal but for case, the first in folder order answers for the others.
    ASSERT_TRUE(FileItem::fromPath(folder.absolutePath() + QStringLiteral("/B.lua"))
                    .writeAtomically("2", nullptr, FileItem::Durability::Deferred));
    // "b.LUA" matches neither name exactly. "B.lua" sorts ahead of "b.lua" because capital letters
    // have the lower codes, so it answers here, while the exact "b.lua" below still finds itself.
    EXPECT_EQ(folder.child(QStringLiteral("b.LUA")).name(), QStringLiteral("B.lua"));
    EXPECT_EQ(folder.child(QStringLiteral("b.lua")).name(), QStringLiteral("b.lua"));
    // Folder order ignores case first and uses the codes only between equals. By codes alone "Sub"
    // would come before "b.lua".
    EXPECT_EQ(FolderListingCache::entryNames(folder.absolutePath()),
              (QStringList{QStringLiteral("B.lua"), QStringLiteral("b.lua"), QStringLiteral("Sub")}));
}

TEST_F(FileItemTest, AReplacingWriteSwapsTheWholeFileKeepsItsPermissionsAndLeavesNothingBehind) {
    using D = FileItem::Durability;
    // Both durabilities have to behave alike. Each gets a folder of its own, so the full listing
    // at the end of the pass holds just what that pass made.
    for (const D durability : {D::Durable, D::Deferred}) {
        SCOPED_TRACE(durability == D::Durable ? "durable" : "deferred");
        const QString folderPath =
            dir.path() + (durability == D::Durable ? QStringLiteral("/durable") : QStringLiteral("/deferred"));
        ASSERT_TRUE(QDir().mkpath(folderPath));
        const FileItem file = FileItem::fromPath(folderPath + QStringLiteral("/a.lua"));
        ASSERT_TRUE(file.writeAtomically("first", nullptr, durability));
        EXPECT_EQ(file.readAll(), QByteArray("first"));
        // Set by hand after the first write, so that the check below sees whether the second write
        // took over the permissions of the file it replaced.
        ASSERT_TRUE(
            QFile::setPermissions(file.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        ASSERT_TRUE(file.writeAtomically("second", nullptr, durability));
        EXPECT_EQ(file.readAll(), QByteArray("second"));
        // The owner, group and others bits (the "user" ones depend on who runs the test).
        constexpr int kModeBits = 0x7077;
        // Owner read and write with group read are 0x6040 in Qt's flags, which the mask keeps
        // whole. The user bits, such as 0x0400, fall outside it and cannot upset the comparison.
        EXPECT_EQ(QFile::permissions(file.absolutePath()) & kModeBits,
                  (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup) & kModeBits);

        // A write that cannot be put in place (a folder holds the name) fails and changes nothing.
        const FileItem taken = FileItem::fromPath(folderPath + QStringLiteral("/taken"));
        // A file cannot be renamed over a folder, so the write gets as far as its last step and
        // has to clean up after itself.
        ASSERT_TRUE(taken.createAsFolder());
        QString error;
        EXPECT_FALSE(taken.writeAtomically("data", &error, durability));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(taken.isFolder());
        // Lists hidden entries as well, so a temporary file left by either the good writes or the
        // failed one would show up here.
        EXPECT_EQ(QDir(folderPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("a.lua"), QStringLiteral("taken")}));
        EXPECT_TRUE(file.syncFileSystem());
    }
    // An item made without a path has nowhere to write and no file system to sync, so both calls
    // report failure. The path of a missing file is enough for a sync, as the last check shows.
    EXPECT_FALSE(FileItem().writeAtomically("x", nullptr, FileItem::Durability::Deferred));
    EXPECT_FALSE(FileItem().syncFileSystem());
    EXPECT_TRUE(root().child(QStringLiteral("not yet there")).syncFileSystem());
}

// A disk without room: the write fails with the system's reason, and the file keeps what it held (a
// buffered write that failed would otherwise be committed as an empty file).
TEST_F(FileItemTest, AReplacingWriteOnAFullDiskFailsAndKeepsTheOldFile) {
    const QString mountPoint = dir.path() + QStringLiteral("/small");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    // Mounting commonly needs special rights. A mount that fails, or a command that cannot be
    // started, gives a result other than 0, and the test is skipped rather than failed.
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mountPoint}) !=
        0)
        GTEST_SKIP() << "cannot mount a small file system here";
    // Unmounts when the test body ends, also when an ASSERT returns early. It runs before the
    // fixture's folder is deleted, which could not succeed with a file system still mounted
    // inside.
    struct Unmount {
        QString at;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {at}); }
    } unmount{mountPoint};
    using D = FileItem::Durability;
    for (const D durability : {D::Durable, D::Deferred}) {
        SCOPED_TRACE(durability == D::Durable ? "durable" : "deferred");
        const FileItem file = FileItem::fromPath(mountPoint + QStringLiteral("/prefs"));
        // Written while there is still room; this is the content that has to survive the failed
        // write.
        ASSERT_TRUE(file.writeAtomically("old contents", nullptr, durability));
        {
            // Unbuffered, so a block that does not fit is reported by that very write and ends the
            // loop. The braces close the file before the write under test starts.
            QFile filler(mountPoint + QStringLiteral("/filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(512, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        QString error;
        // Larger than the 512-byte block that just failed to fit.
        EXPECT_FALSE(file.writeAtomically(QByteArray(800, 'n'), &error, durability));
        EXPECT_EQ(error, QStringLiteral("No space left on device"));
        EXPECT_EQ(file.readAll(), QByteArray("old contents"));
        // Only the two known files may be left: the temporary of the failed write must be gone, or
        // it would go on taking room on a disk that has none.
        EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("filler"), QStringLiteral("prefs")}));
        // Gives the space back, since the next pass begins with a write that has to succeed.
        QFile::remove(mountPoint + QStringLiteral("/filler"));
    }
}

TEST_F(FileItemTest, ChildReportsExistenceWithAndWithoutTheCache) {
    touch(QStringLiteral("Same/Name"));
    touch(QStringLiteral("Same/name"));
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "uncached");
        // Filled only in the cached pass and emptied at the end of the pass, so the same checks
        // run once with a scope and once without.
        std::optional<FolderListingCache::Scope> scope;
        if (cached)
            scope.emplace();
        const FileItem folder = root().child(QStringLiteral("Same"));
        bool exists = false;
        // The exact spelling wins over an entry that differs only in case.
        EXPECT_EQ(folder.child(QStringLiteral("name"), &exists).name(), QStringLiteral("name"));
        EXPECT_TRUE(exists);
        // Neither entry is spelled this way, so the first in folder order answers: "Name" before
        // "name".
        EXPECT_EQ(folder.child(QStringLiteral("NAME"), &exists).name(), QStringLiteral("Name"));
        EXPECT_TRUE(exists);
        EXPECT_EQ(folder.child(QStringLiteral("other"), &exists).name(), QStringLiteral("other"));
        EXPECT_FALSE(exists);
        folder.child(QStringLiteral(".."), &exists);
        EXPECT_FALSE(exists);
    }
}

// Large folders are looked up through an index, small ones name by name; both answer as the disk does,
// also after names are added in every place of the folder order, and when read ahead of the lookups.
TEST_F(FileItemTest, LookupsInLargeAndSmallFoldersAnswerAsTheDiskDoes) {
    // Makes count numbered files and three more names. Numbers have two digits, so i = 7 gives
    // "f07.lua"; with a count of 3 the files end at "f02.lua", and "f05.lua", "f07.lua" and
    // "F29.lua" are then asked for in vain.
    const auto fill = [this](const QString& folder, int count) {
        for (int i = 0; i < count; ++i)
            touch(folder + QStringLiteral("/f%1.lua").arg(i, 2, 10, QChar(u'0')));
        touch(folder + QStringLiteral("/Same"));
        touch(folder + QStringLiteral("/SAME"));
        touch(folder + QStringLiteral("/\u00c4rger.lua"));
    };
    // A mix of exact names, names in another case, a capital beyond ASCII, names that are added
    // later, and one that stays missing.
    const QStringList asked = {QStringLiteral("f07.lua"), QStringLiteral("F07.LUA"), QStringLiteral("same"),
                               QStringLiteral("Same"),    QStringLiteral("SAME"),    QStringLiteral("\u00e4rger.LUA"),
                               QStringLiteral("a_first"), QStringLiteral("A_FIRST"), QStringLiteral("f05.lua"),
                               QStringLiteral("F05.lua"), QStringLiteral("zz"),      QStringLiteral("none"),
                               QStringLiteral("F29.lua")};
    // What a lookup answers: the name used and whether it exists.
    const auto answers = [&asked](const FileItem& folder) {
        QStringList found;
        // One line of text per name, so a mismatch shows which lookup differed. With Same and SAME
        // present, asking for "same" gives "same -> SAME (exists) same: SAME,Same".
        for (const QString& name : asked) {
            bool exists = false;
            const QString used = folder.child(name, &exists).name();
            found.append(name + QStringLiteral(" -> ") + used + (exists ? QStringLiteral(" (exists)") : QString()) +
                         QStringLiteral(" same: ") +
                         FolderListingCache::namesDifferingOnlyInCase(folder.absolutePath(), name).join(u','));
        }
        return found;
    };
    // With the three extra names these are folders of 6 and 33 entries, so both ways of looking up
    // are run.
    for (const int count : {3, 30}) {
        for (const bool readAhead : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 files%2")
                             .arg(count)
                             .arg(readAhead ? QStringLiteral(", read ahead") : QString())
                             .toStdString());
            // The flag becomes 0 or 1, so the four passes use the folders F30, F31, F300 and F301
            // and do not meet each other's files.
            const QString name = QStringLiteral("F%1%2").arg(count).arg(readAhead);
            fill(name, count);
            const FileItem folder = root().child(name);
            FolderListingCache::Scope scope;
            // Besides the folder itself, asks for one that does not exist and for the folder's
            // name in lower case. Neither may disturb the answers for the real one.
            if (readAhead)
                FolderListingCache::readAhead({folder.absolutePath(), root().absolutePath() + QStringLiteral("/none"),
                                               root().absolutePath() + u'/' + name.toLower()});
            // A scope counts for the thread that opened it, so a new thread reads the disk and
            // gives the answers to compare with. Joining at once keeps the captured references
            // valid and the two lookups from overlapping.
            const auto uncached = [&] {
                QStringList found;
                std::thread([&] { found = answers(folder); }).join();
                return found;
            };
            EXPECT_EQ(answers(folder), uncached());
            // The names go to different places of the order: "a_first" to the front, "F05.lua"
            // among the numbered files, "zz" behind the Same group, and "same" into that group as
            // a third spelling. All answers are compared again after each one.
            for (const QString& added :
                 {QStringLiteral("a_first"), QStringLiteral("F05.lua"), QStringLiteral("zz"), QStringLiteral("same")}) {
                SCOPED_TRACE(added.toStdString());
                ASSERT_TRUE(FileItem::fromPath(folder.absolutePath() + u'/' + added)
                                .writeAtomically("x", nullptr, FileItem::Durability::Deferred));
                EXPECT_EQ(answers(folder), uncached());
            }
            // Not an exact name in either folder. In the large one "F05.lua" stands before
            // "f05.lua" and so answers for both; in the small one it is the only match.
            EXPECT_EQ(folder.child(QStringLiteral("F05.LUA")).name(), QStringLiteral("F05.lua"));
        }
    }
}

// Listings read ahead in the background are taken by the next read-ahead, unless anything was changed
// through FileItem since the prefetch began; one that no read-ahead took is given up for the next.
TEST_F(FileItemTest, PrefetchedListingsAreTakenUnlessAChangeCameBetween) {
    touch(QStringLiteral("A/a.lua"));
    touch(QStringLiteral("B/b.lua"));
    const QString a = root().child(QStringLiteral("A")).absolutePath();
    const QString b = root().child(QStringLiteral("B")).absolutePath();
    // Reads ahead with an empty list, so a folder can be cached afterwards only if a prefetched
    // listing was taken. The scope ends with the call, and its listings with it.
    const auto cachedAfterReadAhead = [](const QString& folder) {
        FolderListingCache::Scope scope;
        FolderListingCache::readAhead({});
        return FolderListingCache::isCached(folder);
    };

    // The list of folders comes from a function that may run later in the background, so it
    // captures the path by value.
    FolderListingCache::prefetch([a] { return QStringList{a}; });
    // The test does not wait for the prefetch, so the read-ahead has to wait for one that is still
    // running.
    EXPECT_TRUE(cachedAfterReadAhead(a));
    // Taken once: the next scope reads for itself.
    EXPECT_FALSE(cachedAfterReadAhead(a));

    FolderListingCache::prefetch([a] { return QStringList{a}; });
    // The change is in B while the prefetch was for A. It still voids the listing, because one
    // change anywhere through FileItem is enough.
    ASSERT_TRUE(root().child(QStringLiteral("B")).child(QStringLiteral("new.lua")).writeAtomically("x", nullptr));
    EXPECT_FALSE(cachedAfterReadAhead(a));

    // Two prefetches with no read-ahead between them: the second replaces the first, so A is not
    // cached below and B is.
    FolderListingCache::prefetch([a] { return QStringList{a}; });
    FolderListingCache::prefetch([b] { return QStringList{b}; });
    {
        FolderListingCache::Scope scope;
        FolderListingCache::readAhead({});
        EXPECT_FALSE(FolderListingCache::isCached(a));
        EXPECT_TRUE(FolderListingCache::isCached(b));
        bool exists = false;
        // "new.lua" was written before this prefetch began, so the listing that was taken has to
        // hold it.
        root().child(QStringLiteral("B")).child(QStringLiteral("NEW.LUA"), &exists);
        EXPECT_TRUE(exists);
    }
}

// Folders are read ahead parents first whatever the order asked in; below a folder that is not there
// nothing is read, and the lookups there still answer as the disk does.
TEST_F(FileItemTest, ReadAheadTakesParentsFirstAndSkipsWhatLiesBelowAMissingFolder) {
    touch(QStringLiteral("A/B/C/c.lua"));
    const QString base = root().absolutePath();
    FolderListingCache::Scope scope;
    // Children are named before their parents on purpose, both in the branch that exists and in
    // the one that does not.
    FolderListingCache::readAhead({base + QStringLiteral("/A/B/C"), base + QStringLiteral("/Gone/X/Y"),
                                   base + QStringLiteral("/A/B"), base + QStringLiteral("/Gone/X"),
                                   base + QStringLiteral("/Gone"), base + QStringLiteral("/A")});
    for (const char* folder : {"/A", "/A/B", "/A/B/C"})
        EXPECT_TRUE(FolderListingCache::isCached(base + QLatin1String(folder))) << folder;
    // The missing folder itself counts as not cached too, not as cached and empty.
    for (const char* folder : {"/Gone", "/Gone/X", "/Gone/X/Y"})
        EXPECT_FALSE(FolderListingCache::isCached(base + QLatin1String(folder))) << folder;
    // Starts as true, so the false below can only come from the lookup.
    bool exists = true;
    root().child(QStringLiteral("Gone"), &exists);
    EXPECT_FALSE(exists);
    root()
        .child(QStringLiteral("a"))
        .child(QStringLiteral("b"))
        .child(QStringLiteral("C"))
        .child(QStringLiteral("C.LUA"), &exists);
    EXPECT_TRUE(exists);
}

// A listing is kept under the folder's path. Once the folder has moved, that path must not go on
// answering with the old contents.
TEST_F(FileItemTest, CachedListingsOfAMovedFolderAreDropped) {
    FolderListingCache::Scope scope;
    touch(QStringLiteral("Old/inner.lua"));
    const FileItem old = root().child(QStringLiteral("Old"));
    bool exists = false;
    // Brings the listing of Old into the cache; without this lookup there would be nothing to
    // drop.
    old.child(QStringLiteral("inner.lua"), &exists);
    ASSERT_TRUE(exists);
    ASSERT_TRUE(old.renameTo(QStringLiteral("New")));
    // The item still stands for the old path after the rename, so it now has to report its former
    // child as missing.
    old.child(QStringLiteral("inner.lua"), &exists);
    EXPECT_FALSE(exists);
    root().child(QStringLiteral("New")).child(QStringLiteral("inner.lua"), &exists);
    EXPECT_TRUE(exists);
}

TEST_F(FileItemTest, RemoveDeletesFolderOnlyWhenEmpty) {
    touch(QStringLiteral("Full/file"));
    const FileItem full = root().child(QStringLiteral("Full"));
    // remove() does not empty a folder first. A refusal leaves the folder and its file in place,
    // and the same call works once the file is gone.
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
    // A disk that tells case apart could hold both Foo and foo, but lookups that ignore case could
    // then find the wrong one. The move is refused and the source stays where it was.
    EXPECT_FALSE(foo.moveInto(root().child(QStringLiteral("b"))));
    EXPECT_TRUE(foo.exists());
    // Creates the target, then looks it up anew. If it cannot be created, the move is given a null
    // item and the ASSERT stops the test.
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
    // The dotted file is listed like the others, and a dot sorts ahead of the letters.
    EXPECT_EQ(names, (QStringList{QStringLiteral(".hidden"), QStringLiteral("A"), QStringLiteral("b")}));
}

// What an entry is, the same whether the folder's cached listing answers or the file system itself.
TEST_F(FileItemTest, ShapesOfFilesFoldersLinksAndOthers) {
    using K = FileItem::Kind;
    touch(QStringLiteral("kinds/file"));
    QDir().mkpath(dir.path() + QStringLiteral("/kinds/folder"));
    const QString kinds = dir.path() + QStringLiteral("/kinds/");
    ASSERT_TRUE(QFile::link(kinds + QStringLiteral("file"), kinds + QStringLiteral("toFile")));
    ASSERT_TRUE(QFile::link(kinds + QStringLiteral("folder"), kinds + QStringLiteral("toFolder")));
    // A link can be made to a name that does not exist, which gives an entry that is present as a
    // link but leads nowhere.
    ASSERT_TRUE(QFile::link(kinds + QStringLiteral("nothing"), kinds + QStringLiteral("dangling")));
    // A named pipe stands for entries that are neither file nor folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(kinds + QStringLiteral("pipe")).constData(), 0600), 0);
    struct Case {
        const char* name;
        FileItem::Shape shape;
    };
    // The first value is the kind of what the name leads to, the second whether the name itself is
    // a link. "toFile" is thus a file and a link, and "dangling" differs from "absent" only in the
    // second value.
    const Case cases[] = {
        {"file", {K::File, false}},      {"folder", {K::Folder, false}},   {"toFile", {K::File, true}},
        {"toFolder", {K::Folder, true}}, {"dangling", {K::Missing, true}}, {"pipe", {K::Other, false}},
        {"absent", {K::Missing, false}},
    };
    for (bool cached : {false, true}) {
        std::optional<FolderListingCache::Scope> scope;
        if (cached)
            scope.emplace();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (cached ? ", cached" : ""));
            const FileItem item = root().child(QStringLiteral("kinds")).child(QString::fromLatin1(c.name));
            EXPECT_EQ(item.shape(), c.shape);
            EXPECT_EQ(item.shape().present(), item.exists());
        }
    }
    // The target is read from the link itself, so it is known even though nothing exists there.
    EXPECT_EQ(root().child(QStringLiteral("kinds")).child(QStringLiteral("dangling")).linkTarget(),
              kinds + QStringLiteral("nothing"));
}

TEST_F(FileItemTest, LengthsOfFilesAsTheListingsReadThem) {
    touch(QStringLiteral("lengths/file"), "12345");
    touch(QStringLiteral("lengths/empty"), QByteArray());
    QDir().mkpath(dir.path() + QStringLiteral("/lengths/folder"));
    const QString folder = dir.path() + QStringLiteral("/lengths");
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/file"), folder + QStringLiteral("/toFile")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/nothing"), folder + QStringLiteral("/dangling")));
    // A link has the length of the file it leads to, here 5. Folders and names that lead to no
    // file give -1, which keeps them apart from an empty file with its 0.
    const std::pair<const char*, qint64> cases[] = {
        {"file", 5}, {"empty", 0}, {"toFile", 5}, {"folder", -1}, {"dangling", -1}, {"absent", -1},
    };
    // Cached leaves the listing to the first question, while ReadAhead has the folder read before
    // it. The answers must not depend on which of them took place.
    enum class Mode { Uncached, Cached, ReadAhead };
    for (Mode mode : {Mode::Uncached, Mode::Cached, Mode::ReadAhead}) {
        std::optional<FolderListingCache::Scope> scope;
        if (mode != Mode::Uncached)
            scope.emplace();
        if (mode == Mode::ReadAhead)
            FolderListingCache::readAhead({folder});
        for (const auto& [name, length] : cases) {
            SCOPED_TRACE(std::string(name) + " in mode " + std::to_string(int(mode)));
            EXPECT_EQ(FolderListingCache::lengthOf(folder + u'/' + QString::fromLatin1(name)), length);
        }
        // What the program writes itself is seen at once.
        ASSERT_TRUE(FileItem::fromPath(folder + QStringLiteral("/file")).writeAtomically("1234567"));
        EXPECT_EQ(FolderListingCache::lengthOf(folder + QStringLiteral("/file")), 7);
        // Back to five bytes, since the next mode checks the same table again.
        ASSERT_TRUE(FileItem::fromPath(folder + QStringLiteral("/file")).writeAtomically("12345"));
    }
}

TEST_F(FileItemTest, ANameHeldByEntriesThatDifferOnlyInCaseListsThemAll) {
    touch(QStringLiteral("same/AddOns/x"));
    touch(QStringLiteral("same/Addons/y"));
    touch(QStringLiteral("same/other"));
    const QString folder = dir.path() + QStringLiteral("/same");
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "uncached");
        std::optional<FolderListingCache::Scope> scope;
        if (cached)
            scope.emplace();
        // The name asked for need not be one of the entries. Both spellings come back in folder
        // order, "AddOns" first because a capital O has the lower code.
        EXPECT_EQ(FolderListingCache::namesDifferingOnlyInCase(folder, QStringLiteral("ADDONS")),
                  (QStringList{QStringLiteral("AddOns"), QStringLiteral("Addons")}));
        // A single entry that matches but for case is no clash, so the list stays empty, just as
        // for a name that is not there at all.
        EXPECT_TRUE(FolderListingCache::namesDifferingOnlyInCase(folder, QStringLiteral("Other")).isEmpty());
        EXPECT_TRUE(FolderListingCache::namesDifferingOnlyInCase(folder, QStringLiteral("none")).isEmpty());
    }
    // One made while the listing is cached joins the others.
    FolderListingCache::Scope scope;
    // Puts the listing in the cache while "other" stands alone, so the write below has to turn a
    // single name into a pair there.
    ASSERT_TRUE(FolderListingCache::namesDifferingOnlyInCase(folder, QStringLiteral("other")).isEmpty());
    ASSERT_TRUE(FileItem::fromPath(folder + QStringLiteral("/OTHER"))
                    .writeAtomically("x", nullptr, FileItem::Durability::Deferred));
    EXPECT_EQ(FolderListingCache::namesDifferingOnlyInCase(folder, QStringLiteral("other")),
              (QStringList{QStringLiteral("OTHER"), QStringLiteral("other")}));
}

// A link is renamed and removed itself; what it points to stays as it was.
TEST_F(FileItemTest, RenamingAndRemovingALinkNeverTouchItsTarget) {
    touch(QStringLiteral("target/file"), "kept");
    const QString links = dir.path() + QStringLiteral("/links/");
    QDir().mkpath(links);
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/target"), links + QStringLiteral("folder")));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/target/file"), links + QStringLiteral("file")));
    const FileItem folderLink = FileItem::fromPath(links + QStringLiteral("folder"));
    const FileItem fileLink = FileItem::fromPath(links + QStringLiteral("file"));
    ASSERT_TRUE(fileLink.renameTo(QStringLiteral("file.PreUpdate")));
    EXPECT_TRUE(FileItem::fromPath(links + QStringLiteral("file.PreUpdate")).shape().link);
    EXPECT_TRUE(FileItem::fromPath(links + QStringLiteral("file.PreUpdate")).remove());
    // The folder behind this link is not empty, so the removal can succeed only by taking away the
    // link itself.
    EXPECT_TRUE(folderLink.remove());
    // The System flag also lists links that lead nowhere, so a broken one left behind would be
    // seen.
    EXPECT_EQ(QDir(links).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/target")).entryList(QDir::Files), QStringList{QStringLiteral("file")});
}

// Failing operations say why in the system's words.
TEST_F(FileItemTest, FailuresGiveTheSystemsReason) {
    touch(QStringLiteral("reasons/full/file"));
    touch(QStringLiteral("reasons/plain"));
    const FileItem reasons = root().child(QStringLiteral("reasons"));
    QString why;
    // Each case makes the system refuse for another reason: a folder that is not empty, a plain
    // file used as a folder, a missing source. The text has to be the one for that very error.
    EXPECT_FALSE(reasons.child(QStringLiteral("full")).remove(&why));
    EXPECT_EQ(why, QStringLiteral("Directory not empty"));
    EXPECT_FALSE(FileItem::fromPath(reasons.absolutePath() + QStringLiteral("/plain/sub")).createAsFolder(&why));
    EXPECT_EQ(why, QStringLiteral("Not a directory"));
    EXPECT_FALSE(reasons.child(QStringLiteral("absent")).renameTo(QStringLiteral("x"), &why));
    EXPECT_EQ(why, QStringLiteral("No such file or directory"));
    // The name is held by a folder, and a rename does not replace what holds the name. Only part
    // of the message is compared, so the words around it are free.
    EXPECT_FALSE(reasons.child(QStringLiteral("plain")).renameTo(QStringLiteral("full"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("already exists"))) << why.toStdString();
}

TEST_F(FileItemTest, LeftoverTemporariesAreKnownByTheirWholePattern) {
    // What a replacing write of deferred durability leaves behind when the program is killed in between.
    const FileItem file = root().child(QStringLiteral("a.lua"));
    ASSERT_TRUE(file.writeAtomically("x", nullptr, FileItem::Durability::Deferred));
    // An empty replaced name means that the name is not one of a temporary.
    struct Case {
        const char* name;
        const char* replaced;
    };
    // The last ".new-" counts, so "a.new-b" can itself be the name of the replaced file. After it
    // come lower-case letters and digits: 10 and 13 of them are accepted, while 2, 14 or capitals
    // are not. Nothing before the ".new-" is refused as well, so an ordinary file such as
    // "notes.new-v2" is not mistaken for a leftover.
    const Case cases[] = {
        {"X.lua.new-3w5e11264sgsg", "X.lua"},
        {"Lumora.txt.new-1y2p0ij32e8e7", "Lumora.txt"},
        {"a.new-b.new-0000000000", "a.new-b"},
        {"notes.new-v2", ""},
        {"X.lua.new-3W5E11264SGSG", ""},
        {"X.lua.new-3w5e11264sgsg1", ""},
        {".new-3w5e11264sgsg", ""},
        {"X.lua", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileItem::replacedNameOfTemporary(QString::fromLatin1(c.name)), QString::fromLatin1(c.replaced));
    }
    // A cached listing knows whether it holds one, also after one was made in the folder since.
    FolderListingCache::Scope scope;
    FolderListingCache::readAhead({root().absolutePath()});
    // The folder holds "a.lua" from the write above, whose own temporary must be gone by now.
    EXPECT_FALSE(FolderListingCache::mayHoldTemporaries(root().absolutePath()));
    ASSERT_TRUE(root()
                    .child(QStringLiteral("a.lua.new-3w5e11264sgsg"))
                    .writeAtomically("x", nullptr, FileItem::Durability::Deferred));
    // Makes sure the listing was kept and updated rather than dropped, so the next answer really
    // comes from it.
    EXPECT_TRUE(FolderListingCache::isCached(root().absolutePath()));
    EXPECT_TRUE(FolderListingCache::mayHoldTemporaries(root().absolutePath()));
}

// Works on the path alone; nothing of this name has to exist. The leading slash is converted like
// the others, and a path that does not start at the root gives a null item.
TEST_F(FileItemTest, ConvertedPathUsesBackslashes) {
    const FileItem item = FileItem::fromPath(QStringLiteral("/games/WoW/Interface"));
    EXPECT_EQ(item.convertedPath(), QStringLiteral("\\games\\WoW\\Interface"));
    EXPECT_EQ(item.parent().name(), QStringLiteral("WoW"));
    EXPECT_TRUE(FileItem::fromPath(QStringLiteral("relative/path")).isNull());
}

} // namespace
