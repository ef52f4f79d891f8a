/*
 * Runs the recursive folder copy on real files and checks what ends up on disk. Each test builds a
 * source and usually a destination below a temporary folder, calls CopyDirectoryToDest with the
 * destination first, then compares a sorted listing or file contents. Beyond plain copying, the
 * tests cover merging into an existing folder, arguments that are not folders, links on either
 * side, copying a folder into itself, and pipes.
 */
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/UsefulFunctions.h"

namespace {

class CopyDirectoryTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }
    FileItem item(const QString& relative) const { return FileItem::fromPath(path(relative)); }
    // Creates the parent folders first and replaces a file already there. The ASSERT needs a void
    // function and leaves only this helper, so after a failed open the calling test still runs on.
    void write(const QString& relative, const QByteArray& contents) {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // The marker text keeps a file that cannot be opened apart from one that is empty.
    QByteArray read(const QString& relative) const {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void mkdir(const QString& relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    /// Every entry below the folder, relative, sorted; folders end in "/", links in " -> target".
    QStringList tree(const QString& relative) const {
        QStringList out;
        const QString root = path(relative);
        // A std::function, because the lambda has to call itself by name.
        std::function<void(const QString&)> walk = [&](const QString& at) {
            // Hidden is needed to see .git and .hidden. System makes pipes show up on Unix;
            // without it the pipe test would pass even if a pipe had been copied.
            const QFileInfoList infos = QDir(at).entryInfoList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo& info : infos) {
                // Cuts the root and the slash after it, so dest/A/f.lua listed from dest becomes
                // "A/f.lua".
                const QString rel = info.absoluteFilePath().mid(root.size() + 1);
                // Links must be tested before folders, since isDir() also holds for a link to a
                // folder. The walk would then enter it, and A/loop leads back to its own parent.
                if (info.isSymLink()) {
                    out.append(rel + QStringLiteral(" -> ") +
                               QFile::symLinkTarget(info.absoluteFilePath()).mid(dir.path().size()));
                } else if (info.isDir()) {
                    out.append(rel + u'/');
                    walk(info.absoluteFilePath());
                } else {
                    out.append(rel);
                }
            }
        };
        walk(root);
        // The walk lists a folder's contents right after the folder; a plain sort of the full
        // names gives the fixed order that the expected lists are written in.
        out.sort();
        return out;
    }

    // GoogleTest builds a new fixture for each test, so every test starts with an empty folder,
    // which is removed along with its contents afterwards.
    QTemporaryDir dir;
};

TEST_F(CopyDirectoryTest, CopiesTheWholeTreeIntoAFolderOfTheSourcesName) {
    write(QStringLiteral("src/MyAddon/MyAddon.toc"), "## Interface: 11200\n");
    write(QStringLiteral("src/MyAddon/libs/Lib/Lib.lua"), "lib");
    write(QStringLiteral("src/MyAddon/.hidden"), "dot");
    write(QStringLiteral("src/MyAddon/.git/config"), "cfg");
    // No file lies in this folder, so it reaches the destination only if folders are created for
    // their own sake.
    mkdir(QStringLiteral("src/MyAddon/empty"));
    mkdir(QStringLiteral("dest"));

    UsefulFunctions::CopyDirectoryToDest(item(QStringLiteral("dest")), item(QStringLiteral("src/MyAddon")));

    EXPECT_EQ(
        tree(QStringLiteral("dest")),
        (QStringList{QStringLiteral("MyAddon/"), QStringLiteral("MyAddon/.git/"), QStringLiteral("MyAddon/.git/config"),
                     QStringLiteral("MyAddon/.hidden"), QStringLiteral("MyAddon/MyAddon.toc"),
                     QStringLiteral("MyAddon/empty/"), QStringLiteral("MyAddon/libs/"),
                     QStringLiteral("MyAddon/libs/Lib/"), QStringLiteral("MyAddon/libs/Lib/Lib.lua")}));
    EXPECT_EQ(read(QStringLiteral("dest/MyAddon/libs/Lib/Lib.lua")), QByteArray("lib"));
    EXPECT_EQ(read(QStringLiteral("dest/MyAddon/.hidden")), QByteArray("dot"));
}

TEST_F(CopyDirectoryTest, AnExistingFolderIsUsedAsItIs) {
    write(QStringLiteral("src/A/new.lua"), "new");
    write(QStringLiteral("src/A/same.lua"), "fresh");
    write(QStringLiteral("dest/A/old.lua"), "old");
    write(QStringLiteral("dest/A/same.lua"), "stale");
    // The two folders are merged: old.lua exists only in the destination and stays, while same.lua
    // exists in both and takes the source's contents.
    UsefulFunctions::CopyDirectoryToDest(item(QStringLiteral("dest")), item(QStringLiteral("src/A")));
    EXPECT_EQ(read(QStringLiteral("dest/A/old.lua")), QByteArray("old"));
    EXPECT_EQ(read(QStringLiteral("dest/A/new.lua")), QByteArray("new"));
    EXPECT_EQ(read(QStringLiteral("dest/A/same.lua")), QByteArray("fresh"));
}

TEST_F(CopyDirectoryTest, DoesNothingUnlessBothAreFolders) {
    write(QStringLiteral("file.txt"), "x");
    mkdir(QStringLiteral("dest"));
    mkdir(QStringLiteral("src/A"));
    UsefulFunctions::CopyDirectoryToDest(item(QStringLiteral("dest")), item(QStringLiteral("file.txt")));
    UsefulFunctions::CopyDirectoryToDest(item(QStringLiteral("dest")), item(QStringLiteral("missing")));
    // A default FileItem, built from no path, is tried on each side in turn.
    UsefulFunctions::CopyDirectoryToDest(item(QStringLiteral("dest")), FileItem());
    UsefulFunctions::CopyDirectoryToDest(FileItem(), item(QStringLiteral("src/A")));
    // With a plain file as the destination, nothing may be created and the file must keep its "x".
    UsefulFunctions::CopyDirectoryToDest(item(QStringLiteral("file.txt")), item(QStringLiteral("src/A")));
    EXPECT_TRUE(tree(QStringLiteral("dest")).isEmpty());
    EXPECT_EQ(read(QStringLiteral("file.txt")), QByteArray("x"));
}

TEST_F(CopyDirectoryTest, LinksAreCopiedAsLinksAndNeverFollowed) {
    write(QStringLiteral("outside/secret.txt"), "secret");
    write(QStringLiteral("outside/sub/deep.txt"), "deep");
    mkdir(QStringLiteral("src/A"));
    write(QStringLiteral("src/A/real.lua"), "real");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside/secret.txt")), path(QStringLiteral("src/A/file-link"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside/sub")), path(QStringLiteral("src/A/folder-link"))));
    // The first argument is the target. A relative one is stored as given and resolved from the
    // link's own folder, so it names the real.lua beside it.
    ASSERT_TRUE(QFile::link(QStringLiteral("real.lua"), path(QStringLiteral("src/A/relative-link"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("src/A")), path(QStringLiteral("src/A/loop"))));
    mkdir(QStringLiteral("dest"));

    UsefulFunctions::CopyDirectoryToDest(item(QStringLiteral("dest")), item(QStringLiteral("src/A")));

    // Absolute links still point to where they did, so the copied loop leads to /src/A and not to
    // /dest/A. The relative link now resolves to the copied real.lua; as this listing shows
    // resolved targets only, the stored text is read separately below.
    EXPECT_EQ(tree(QStringLiteral("dest")),
              (QStringList{QStringLiteral("A/"), QStringLiteral("A/file-link -> /outside/secret.txt"),
                           QStringLiteral("A/folder-link -> /outside/sub"), QStringLiteral("A/loop -> /src/A"),
                           QStringLiteral("A/real.lua"), QStringLiteral("A/relative-link -> /dest/A/real.lua")}));
    // The relative link keeps its own text.
    EXPECT_EQ(
        std::filesystem::read_symlink(QFile::encodeName(path(QStringLiteral("dest/A/relative-link"))).toStdString()),
        std::filesystem::path("real.lua"));
}

TEST_F(CopyDirectoryTest, NeverWritesThroughALinkInTheDestination) {
    mkdir(QStringLiteral("outside"));
    write(QStringLiteral("src/A/sub/f.lua"), "f");
    mkdir(QStringLiteral("dest/A"));
    // Here the link sits one level below the copied folder, where src/A/sub would go. Following it
    // would put f.lua into outside.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("dest/A/sub"))));
    UsefulFunctions::CopyDirectoryToDest(item(QStringLiteral("dest")), item(QStringLiteral("src/A")));
    EXPECT_TRUE(tree(QStringLiteral("outside")).isEmpty());

    // Now the link stands in the place of the copied folder itself, so the top level needs the
    // same check as the levels below.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("dest/B"))));
    write(QStringLiteral("src/B/g.lua"), "g");
    UsefulFunctions::CopyDirectoryToDest(item(QStringLiteral("dest")), item(QStringLiteral("src/B")));
    EXPECT_TRUE(tree(QStringLiteral("outside")).isEmpty());
}

TEST_F(CopyDirectoryTest, RefusesToCopyAFolderIntoItself) {
    write(QStringLiteral("src/A/f.lua"), "f");
    // Copying A into A would create src/A/A inside the folder being read. The next call aims
    // deeper, putting src into its own subfolder A, where the copy could keep finding its own
    // output.
    UsefulFunctions::CopyDirectoryToDest(item(QStringLiteral("src/A")), item(QStringLiteral("src/A")));
    UsefulFunctions::CopyDirectoryToDest(item(QStringLiteral("src/A")), item(QStringLiteral("src")));
    EXPECT_EQ(tree(QStringLiteral("src")), (QStringList{QStringLiteral("A/"), QStringLiteral("A/f.lua")}));
}

TEST_F(CopyDirectoryTest, SkipsPipesInsteadOfBlocking) {
    write(QStringLiteral("src/A/f.lua"), "f");
    // Opening a pipe for reading waits for a writer, and none ever comes here, so a copy that
    // treated it as a file would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("src/A/pipe"))).constData(), 0600), 0);
    mkdir(QStringLiteral("dest"));
    UsefulFunctions::CopyDirectoryToDest(item(QStringLiteral("dest")), item(QStringLiteral("src/A")));
    EXPECT_EQ(tree(QStringLiteral("dest")), (QStringList{QStringLiteral("A/"), QStringLiteral("A/f.lua")}));
}

} // namespace
