// lumora-publish run as maintainers run it, and the store it leaves behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/DistributionStore.h"
#include "common/Md5Digest.h"
#include "common/StreamInflater.h"
#include "support/ReferenceServer.h"

namespace {

// Runs the publishing tool with real arguments and judges it from outside, by its exit code, its
// output and the files it leaves on disk. The fixture gives each test a fresh temporary folder
// with a source tree and a store side by side. write and writeBasicTree fill the tree, publish or
// publishTool runs the tool, and index, entries and indexBytes read the store back from disk, so
// they show its state at the moment of the call. The tests expect exit code 2 for a wrong command
// line and 1 for a request that was understood but refused. The last test feeds trees from the
// demo generator through the same path.
struct ToolRun {
    int code = -1;
    QString out;
    QString err;
};

ToolRun publishTool(const QStringList& args) {
    QByteArray out;
    QByteArray err;
    ToolRun run;
    run.code = ReferenceServer::runTool(QStringLiteral("lumora-publish"), args, &out, &err);
    run.out = QString::fromUtf8(out);
    run.err = QString::fromUtf8(err);
    return run;
}

class PublishTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Gives the path without creating the folder; tests of refused publishes rely on finding no
    // index there.
    QString store() const { return dir.path() + QStringLiteral("/store"); }
    QString tree(const QString& name = QStringLiteral("tree")) const { return dir.path() + u'/' + name; }

    // An empty root means the default tree. The relative name goes to the file system as given, so
    // a backslash in it becomes part of a file name on Linux. A failed ASSERT here leaves this
    // helper only; the calling test goes on.
    void write(const QString& relative, const QByteArray& contents, const QString& root = {}) {
        const QString path = (root.isEmpty() ? tree() : root) + u'/' + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile is closed when it goes out of scope, which flushes the bytes before the tool
        // reads the tree.
        file.write(contents);
    }

    // Six files, of which Alpha.lua and Copy.lua are equal, so they need five blocks. The counts
    // in the tests and the length of 23 bytes for Lumora.txt depend on this exact tree.
    void writeBasicTree() {
        write(QStringLiteral("Interface/AddOns/Alpha/Alpha.toc"), "## Title: Alpha\n");
        write(QStringLiteral("Interface/AddOns/Alpha/Alpha.lua"), QByteArray(20000, 'a'));
        write(QStringLiteral("Interface/AddOns/Alpha/Copy.lua"), QByteArray(20000, 'a'));
        write(QStringLiteral("Interface/AddOns/Beta/Beta.toc"), "## Title: Beta\n");
        write(QStringLiteral("Interface/AddOns/Beta/.hidden"), "kept too\n");
        write(QStringLiteral("Lumora.txt"), "Lumora-r1 | 2026-12-20\n");
    }

    // An empty name leaves --name out altogether, which is how a re-publish keeps the stored name.
    // Extra options go before the tree, which is the positional argument.
    ToolRun publish(int number, const QString& name, const QStringList& extra = {}) {
        QStringList args{QStringLiteral("--store"), store(), QStringLiteral("--number"), QString::number(number)};
        if (!name.isEmpty())
            args << QStringLiteral("--name") << name;
        return publishTool(args << extra << tree());
    }

    StoreIndex index() const {
        StoreIndex result;
        QString error;
        // ASSERT cannot be used in a function that returns a value, so a failed read is recorded
        // here and the function still returns.
        EXPECT_TRUE(DistributionStore(store()).readIndex(&result, &error)) << error.toStdString();
        return result;
    }

    QList<StoreEntry> entries(int number) const {
        // The range refers to a member of the temporary that index() returns, which keeps the
        // whole temporary alive until the loop ends.
        for (const StoreDistribution& d : index().distributions) {
            if (d.number == number) {
                QList<StoreEntry> result;
                QString error;
                EXPECT_TRUE(DistributionStore(store()).readManifest(d, &result, &error)) << error.toStdString();
                return result;
            }
        }
        // A missing number fails the test and gives an empty list, so callers that index into the
        // result must name a distribution that exists.
        ADD_FAILURE() << "no distribution " << number;
        return {};
    }

    // The raw bytes allow a check that nothing at all in the index changed, the version included.
    // An index that cannot be opened reads as empty.
    QByteArray indexBytes() const {
        QFile file(DistributionStore(store()).indexPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(PublishTest, PublishStoresEveryFileUnderItsRelativeName) {
    writeBasicTree();
    // The doubled blank and the trailing one are deliberate: the name must come back below as
    // "Full Set".
    const ToolRun run = publish(1, QStringLiteral("Full  Set "));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // Two files with the same contents share one block.
    EXPECT_TRUE(run.out.contains(QStringLiteral("6 files"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("5 compressed, 1 reused"))) << run.out.toStdString();

    const StoreIndex idx = index();
    EXPECT_EQ(idx.version, 1);
    ASSERT_EQ(idx.distributions.size(), 1);
    EXPECT_EQ(idx.distributions[0].name, QStringLiteral("Full Set"));

    const QList<StoreEntry> files = entries(1);
    QStringList names;
    for (const StoreEntry& e : files)
        names << e.name;
    // The names use backslashes and are sorted. The hidden file comes before Beta.toc because a
    // dot sorts before letters, and it is published like the others.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"),
                                  QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"),
                                  QStringLiteral("Interface\\AddOns\\Alpha\\Copy.lua"),
                                  QStringLiteral("Interface\\AddOns\\Beta\\.hidden"),
                                  QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc"), QStringLiteral("Lumora.txt")}));
    const DistributionStore s(store());
    for (const StoreEntry& e : files) {
        SCOPED_TRACE(e.name.toStdString());
        // replace() changes the string in place, so it works on a copy and leaves the entry's own
        // name for the checks below.
        QString relative = e.name;
        QFile source(tree() + u'/' + relative.replace(u'\\', u'/'));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray contents = source.readAll();
        EXPECT_EQ(e.size, contents.size());
        EXPECT_EQ(e.md5, Md5Digest::hexOf(contents));
        // The block path is built from digest and size alone, not from the name, which is why two
        // equal files lead to one block.
        QFile block(s.blockPath(e.md5, e.size));
        ASSERT_TRUE(block.open(QIODevice::ReadOnly));
        const QByteArray compressed = block.readAll();
        EXPECT_EQ(compressed.size(), e.compressedSize);
        QByteArray out;
        // Closes the circle from source to block and back: the announced size must fit exactly and
        // the bytes must match.
        ASSERT_TRUE(StreamInflater::inflateExact(compressed, e.size, &out));
        EXPECT_EQ(out, contents);
    }
}

TEST_F(PublishTest, RepublishCompressesOnlyWhatChanged) {
    writeBasicTree();
    ASSERT_EQ(publish(1, QStringLiteral("Full")).code, 0);
    const QString firstManifest = index().distributions[0].manifest;
    const DistributionStore s(store());
    // Entries are sorted by name, so position 1 is Alpha.toc, a file this test leaves alone. Its
    // block must survive the second publish untouched.
    const StoreEntry toc = entries(1)[1];
    const QString tocBlock = s.blockPath(toc.md5, toc.size);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(tocBlock).constData(), &before), 0);

    // The new text has the same length as the old one, 23 bytes, so the change shows in the
    // contents and not in the size.
    write(QStringLiteral("Lumora.txt"), "Lumora-r2 | 2026-12-21\n");
    ASSERT_TRUE(QFile::remove(tree() + QStringLiteral("/Interface/AddOns/Beta/.hidden")));
    // Without --name a re-publish keeps the name.
    const ToolRun run = publish(1, QString(), {QStringLiteral("--verbose")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // Lumora.txt is the one new block. The two .toc files and the two equal .lua files are counted
    // as reused one by one, which makes four.
    EXPECT_TRUE(run.out.contains(QStringLiteral("1 compressed, 4 reused"))) << run.out.toStdString();
    // Filtering the verbose output for its "compressed" lines shows which file was compressed, not
    // just how many.
    const QStringList compressedLines = run.out.split(u'\n').filter(QRegularExpression(QStringLiteral("^compressed ")));
    EXPECT_EQ(compressedLines, QStringList{QStringLiteral("compressed Lumora.txt")});

    const StoreIndex idx = index();
    EXPECT_EQ(idx.version, 2);
    EXPECT_EQ(idx.distributions[0].name, QStringLiteral("Full"));
    EXPECT_NE(idx.distributions[0].manifest, firstManifest);
    // Manifests no longer in use go at once on a re-publish. Blocks stay until --prune, as the
    // prune test shows.
    EXPECT_FALSE(QFileInfo::exists(s.manifestPath(firstManifest)));
    EXPECT_EQ(entries(1).size(), 5);
    // Lumora.txt sorts after the names beginning with Interface, so it is the last entry.
    EXPECT_EQ(entries(1).last().md5, Md5Digest::hexOf("Lumora-r2 | 2026-12-21\n"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(tocBlock).constData(), &after), 0);
    // The same inode means the block was not replaced by a new file, and the same modification
    // time means it was not rewritten in place.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
}

TEST_F(PublishTest, VersionGrowsWithEveryChangeOfTheStore) {
    writeBasicTree();
    // Number 2 is published before number 1 so that the listing below can show sorting by number.
    // Together with the rename these are three changes, hence version 3.
    ASSERT_EQ(publish(2, QStringLiteral("Lite")).code, 0);
    ASSERT_EQ(publish(1, QStringLiteral("Full")).code, 0);
    ASSERT_EQ(publish(1, QStringLiteral("Full Renamed")).code, 0);
    EXPECT_EQ(index().version, 3);
    ToolRun list = publishTool({QStringLiteral("--store"), store(), QStringLiteral("--list")});
    ASSERT_EQ(list.code, 0);
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("version 3\n1 Full Renamed (6 files")) &&
                list.out.contains(QStringLiteral("\n2 Lite (6 files")))
        << list.out.toStdString();

    // Position 1 holds distribution 2 because the index is in number order. The manifest name is
    // taken now, since the entry is gone after the removal.
    const QString liteManifest = index().distributions[1].manifest;
    ToolRun removed =
        publishTool({QStringLiteral("--store"), store(), QStringLiteral("--remove"), QStringLiteral("2")});
    ASSERT_EQ(removed.code, 0) << removed.err.toStdString();
    EXPECT_EQ(index().version, 4);
    EXPECT_EQ(index().distributions.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(DistributionStore(store()).manifestPath(liteManifest)));

    // The last distribution stays: an empty list would never end for a client.
    ToolRun last = publishTool({QStringLiteral("--store"), store(), QStringLiteral("--remove"), QStringLiteral("1")});
    // A refused removal leaves the version alone: after both refusals it is still the 4 that the
    // successful removal made.
    EXPECT_EQ(last.code, 1);
    EXPECT_TRUE(last.err.contains(QStringLiteral("last one"))) << last.err.toStdString();
    ToolRun unknown =
        publishTool({QStringLiteral("--store"), store(), QStringLiteral("--remove"), QStringLiteral("7")});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(index().version, 4);
}

TEST_F(PublishTest, PruneKeepsOnlyWhatTheIndexUses) {
    writeBasicTree();
    ASSERT_EQ(publish(1, QStringLiteral("Full")).code, 0);
    write(QStringLiteral("Lumora.txt"), "Lumora-r2 | 2026-12-21\n");
    ASSERT_EQ(publish(1, QString()).code, 0);
    const DistributionStore s(store());
    // The index no longer names the old block, so its path is worked out from the old contents and
    // their length: 9 characters of tag, 3 of separator, 10 of date and the line feed make 23.
    const QString oldBlock = s.blockPath(Md5Digest::hexOf("Lumora-r1 | 2026-12-20\n"), 23);
    ASSERT_TRUE(QFileInfo::exists(oldBlock));
    ToolRun run = publishTool({QStringLiteral("--store"), store(), QStringLiteral("--prune")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // Just one file is left over, because the second publish has already removed the first
    // manifest.
    EXPECT_TRUE(run.out.contains(QStringLiteral("pruned 1 files"))) << run.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(oldBlock));
    // Blocks still named by the manifest must outlive the pruning, including the one that two
    // files share.
    for (const StoreEntry& e : entries(1))
        EXPECT_TRUE(QFileInfo::exists(s.blockPath(e.md5, e.size))) << e.name.toStdString();
}

TEST_F(PublishTest, TreesThatCannotBeServedSafelyAreRefused) {
    writeBasicTree();
    ASSERT_EQ(publish(1, QStringLiteral("Full")).code, 0);
    const QByteArray indexBefore = indexBytes();

    // Each row spoils a valid tree in one way and names a part of the expected message.
    // Backslashes are refused because the store writes them between folders: a folder called
    // "..\..\x" would read as a path leading upwards. In the row about case, the two folders Alpha
    // and alpha clash although their files have different names.
    const struct {
        const char* what;
        std::function<void(const QString& root)> spoil;
        const char* message;
    } cases[] = {
        {"a symbolic link to a file",
         [](const QString& root) {
             // The arguments are the target and then the link. A symbolic link can be made whether
             // or not its target exists, so the row does not depend on the machine having this
             // file.
             QFile::link(QStringLiteral("/etc/hostname"), root + QStringLiteral("/Interface/AddOns/Alpha/link.lua"));
         },
         "symbolic links"},
        {"a symbolic link to a folder",
         [](const QString& root) {
             QFile::link(QStringLiteral("/etc"), root + QStringLiteral("/Interface/AddOns/Etc"));
         },
         "symbolic links"},
        {"a name holding a backslash",
         [this](const QString& root) { write(QStringLiteral("Interface/AddOns/Alpha/a\\b.lua"), "x", root); },
         "\"\\\""},
        {"a folder name holding a backslash",
         [this](const QString& root) { write(QStringLiteral("Interface/AddOns/..\\..\\x/a.lua"), "x", root); },
         "\"\\\""},
        {"a name holding a line feed",
         [this](const QString& root) { write(QStringLiteral("Interface/AddOns/Alpha/a\nb.lua"), "x", root); },
         "control characters"},
        {"a name holding a control character",
         [this](const QString& root) { write(QStringLiteral("Interface/AddOns/Alpha/a\x01.lua"), "x", root); },
         "control characters"},
        {"a named pipe",
         [](const QString& root) {
             ::mkfifo(QFile::encodeName(root + QStringLiteral("/Interface/AddOns/Alpha/pipe")).constData(), 0600);
         },
         "not a regular file"},
        {"names that differ only in case",
         [this](const QString& root) { write(QStringLiteral("Interface/AddOns/alpha/Other.lua"), "x", root); },
         "differ only in case"},
        {"a name that is not UTF-8",
         [](const QString& root) {
             // The byte 0xff cannot occur in UTF-8, so the path is put together from raw bytes and
             // opened with fopen rather than through a QString.
             const QByteArray raw = QFile::encodeName(root) + "/Interface/AddOns/Alpha/bad\xff.lua";
             FILE* f = std::fopen(raw.constData(), "w");
             if (f)
                 std::fclose(f);
         },
         "not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = tree(QStringLiteral("spoilt"));
        // Anything left under this name would get in the way of the rename below, and would mix
        // one case's fault into the next.
        QDir(root).removeRecursively();
        writeBasicTree();
        // writeBasicTree fills the default tree; the rename turns it into this round's copy and
        // leaves the default name free for the next round.
        ASSERT_TRUE(QDir().rename(tree(), root));
        c.spoil(root);
        // No --name is needed because distribution 1 was published at the start, so the fault in
        // the tree is the only reason to refuse.
        const ToolRun run =
            publishTool({QStringLiteral("--store"), store(), QStringLiteral("--number"), QStringLiteral("1"), root});
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        // Comparing bytes shows that the refusal came before the index was written, without even a
        // new version.
        EXPECT_EQ(indexBytes(), indexBefore);
        // Qt cannot remove what it cannot name.
        ::unlink((QFile::encodeName(root) + "/Interface/AddOns/Alpha/bad\xff.lua").constData());
        QDir(root).removeRecursively();
    }
}

TEST_F(PublishTest, SourcesThatAreNotTreesAreRefused) {
    write(QStringLiteral("file.txt"), "x");
    // Folders alone do not make a tree: this one has the usual layout but not one file in it.
    QDir().mkpath(tree(QStringLiteral("empty/Interface/AddOns")));
    const struct {
        QString source;
        const char* message;
    } cases[] = {
        {tree(QStringLiteral("missing")), "does not exist"},
        {tree() + QStringLiteral("/file.txt"), "is not a folder"},
        {tree(QStringLiteral("empty")), "holds no files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Number and name are valid, which leaves the source as the only possible cause of the
        // failure.
        const ToolRun run = publishTool({QStringLiteral("--store"), store(), QStringLiteral("--number"),
                                         QStringLiteral("1"), QStringLiteral("--name"), QStringLiteral("x"), c.source});
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.message))) << run.err.toStdString();
        // The store has not been published to yet, so a refused first publish must not leave an
        // index behind.
        EXPECT_FALSE(QFileInfo::exists(DistributionStore(store()).indexPath()));
    }
}

TEST_F(PublishTest, BadArgumentsAreRefused) {
    writeBasicTree();
    const QString s = store();
    const QString t = tree();
    // Rows with code 2 fail on the command line itself, such as no action, two actions or a
    // missing source. Rows with code 1 pass that stage and fail on the name or on reading the
    // store. A missing --name is of the second kind, because it is allowed once the store holds a
    // name for that number.
    const struct {
        QStringList args;
        int code;
        const char* message;
    } cases[] = {
        {{QStringLiteral("--number"), QStringLiteral("1"), QStringLiteral("--name"), QStringLiteral("x"), t},
         2,
         "--store DIR is required"},
        {{QStringLiteral("--store"), s, t}, 2, "exactly one of"},
        {{QStringLiteral("--store"), s, QStringLiteral("--number"), QStringLiteral("one"), t}, 2, "--number must be"},
        {{QStringLiteral("--store"), s, QStringLiteral("--number"), QStringLiteral("-3"), t}, 2, "--number must be"},
        {{QStringLiteral("--store"), s, QStringLiteral("--number"), QStringLiteral("1")}, 2, "exactly one SOURCE_DIR"},
        {{QStringLiteral("--store"), s, QStringLiteral("--number"), QStringLiteral("1"), t, t},
         2,
         "exactly one SOURCE_DIR"},
        {{QStringLiteral("--store"), s, QStringLiteral("--list"), QStringLiteral("--prune")}, 2, "exactly one of"},
        {{QStringLiteral("--store"), s, QStringLiteral("--level"), QStringLiteral("0"), QStringLiteral("--list")},
         2,
         "--level"},
        {{QStringLiteral("--store"), s, QStringLiteral("--bogus")}, 2, "bogus"},
        {{QStringLiteral("--store"), s, QStringLiteral("--number"), QStringLiteral("1"), t}, 1, "give it a name"},
        {{QStringLiteral("--store"), s, QStringLiteral("--number"), QStringLiteral("1"), QStringLiteral("--name"),
          QStringLiteral("two\nlines"), t},
         1,
         "one line of printable text"},
        {{QStringLiteral("--store"), s, QStringLiteral("--number"), QStringLiteral("1"), QStringLiteral("--name"),
          QStringLiteral("   "), t},
         1,
         "one line of printable text"},
        {{QStringLiteral("--store"), s, QStringLiteral("--list")}, 1, "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ToolRun run = publishTool(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    }
    // Checked once after all rows: none of them, not even those with a readable source tree, has
    // started a store.
    EXPECT_FALSE(QFileInfo::exists(DistributionStore(s).indexPath()));
}

TEST_F(PublishTest, ADamagedStoreIsNotOverwritten) {
    writeBasicTree();
    ASSERT_EQ(publish(1, QStringLiteral("Full")).code, 0);
    const QString path = DistributionStore(store()).indexPath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The version line is plausible but the dist line carries a path that climbs out of the store,
    // so the index must be refused as a whole.
    file.write("lumora-store 1\nversion 3\ndist 1 ../../../etc/passwd Full\n");
    // Closing flushes the damaged text; while it sat in the buffer the tool would read an empty
    // index instead.
    file.close();
    // The same publish succeeded a moment ago, so the refusal comes from the index that is already
    // there.
    const ToolRun run = publish(1, QStringLiteral("Full"));
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("malformed"))) << run.err.toStdString();
}

// --- The demo compilation ----------------------------------------------------------------------------

QMap<QString, QString> digestsOf(const QString& root) {
    // Keys are paths relative to the root, so the maps of two trees in different places can be
    // compared directly. Empty folders leave no trace in them.
    QMap<QString, QString> digests;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        digests.insert(QDir(root).relativeFilePath(path), Md5Digest::hexOfFile(path));
    }
    return digests;
}

// Only the exit code matters to the callers; what the generator made is read from the folder it
// filled.
int runDemo(const QStringList& args) {
    return ReferenceServer::runTool(QStringLiteral("lumora-demo-distribution"), args);
}

TEST_F(PublishTest, DemoCompilationIsRepeatableAndPlausible) {
    const QString first = tree(QStringLiteral("demo1"));
    const QString second = tree(QStringLiteral("demo2"));
    ASSERT_EQ(runDemo({first}), 0);
    ASSERT_EQ(runDemo({second}), 0);
    const QMap<QString, QString> files = digestsOf(first);
    // Equal maps mean the same names with the same contents, so nothing in the output may depend
    // on the time or the target folder.
    EXPECT_EQ(files, digestsOf(second));
    // It refuses to write over an existing tree.
    EXPECT_EQ(runDemo({first}), 1);

    const QStringList addons =
        QDir(first + QStringLiteral("/Interface/AddOns")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_GE(addons.size(), 20);
    EXPECT_LE(addons.size(), 40);
    int withDependencies = 0;
    int withOptional = 0;
    qint64 total = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        total += QFileInfo(first + u'/' + it.key()).size();
    EXPECT_GT(total, 1'000'000);
    EXPECT_LT(total, 10'000'000);
    for (const QString& addon : addons) {
        SCOPED_TRACE(addon.toStdString());
        // The .toc file must carry the name of its folder, so the path uses the addon's name
        // twice.
        QFile toc(first + QStringLiteral("/Interface/AddOns/") + addon + u'/' + addon + QStringLiteral(".toc"));
        ASSERT_TRUE(toc.open(QIODevice::ReadOnly));
        const QByteArray text = toc.readAll();
        for (const char* field : {"## Interface: ", "## Title: ", "## Notes: ", "## Author: "})
            EXPECT_TRUE(text.contains(field)) << field;
        withDependencies += text.contains("## Dependencies: ") ? 1 : 0;
        withOptional += text.contains("## OptionalDeps: ") ? 1 : 0;
        // Every file the .toc names exists.
        for (const QByteArray& line : text.split('\n')) {
            // Lines starting with "##" are header fields and empty ones are skipped, among them
            // the piece after the last line feed. What remains is taken as a file name.
            if (!line.isEmpty() && !line.startsWith("##")) {
                // A .toc may write paths with backslashes, which have to become slashes before the
                // file can be found here.
                const QString file = QString::fromUtf8(line).replace(u'\\', u'/');
                EXPECT_TRUE(QFileInfo::exists(first + QStringLiteral("/Interface/AddOns/") + addon + u'/' + file))
                    << file.toStdString();
            }
        }
    }
    EXPECT_GT(withDependencies, 5);
    EXPECT_GT(withOptional, 5);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key().endsWith(QStringLiteral(".lua"))) {
            const qint64 size = QFileInfo(first + u'/' + it.key()).size();
            EXPECT_GE(size, 1000) << it.key().toStdString();
            EXPECT_LE(size, 500'000) << it.key().toStdString();
        }
    }
    QFile tag(first + QStringLiteral("/Lumora.txt"));
    ASSERT_TRUE(tag.open(QIODevice::ReadOnly));
    // Looks for a revision such as "-r1234 |" without fixing the number or what follows it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("-r\\d+ \\|")).match(QString::fromUtf8(tag.readAll())).hasMatch());

    // It publishes as it is, and a later revision changes only a few files.
    const QString next = tree(QStringLiteral("demo3"));
    ASSERT_EQ(runDemo({QStringLiteral("--revision"), QStringLiteral("1235"), next}), 0);
    const QMap<QString, QString> nextFiles = digestsOf(next);
    // Counts files of the first tree that are different or gone in the second; value() gives an
    // empty digest for a missing name. Files that are new in the later revision are not counted.
    int changed = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        changed += nextFiles.value(it.key()) != it.value() ? 1 : 0;
    EXPECT_GE(changed, 2);
    // The bound is an integer division: with 100 files at most 33 may change. The lower bound of 2
    // shows that the revision has an effect at all.
    EXPECT_LE(changed, files.size() / 3);
    const ToolRun run =
        publishTool({QStringLiteral("--store"), store(), QStringLiteral("--number"), QStringLiteral("1"),
                     QStringLiteral("--name"), QStringLiteral("Lumora Full"), first});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();

    const QString lite = tree(QStringLiteral("lite"));
    ASSERT_EQ(runDemo({QStringLiteral("--lite"), lite}), 0);
    // The lite tree is measured against the full one, so this still holds when the number of
    // generated addons changes.
    const int liteAddons =
        int(QDir(lite + QStringLiteral("/Interface/AddOns")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    EXPECT_GT(liteAddons, 5);
    EXPECT_LT(liteAddons, addons.size());
}

} // namespace
