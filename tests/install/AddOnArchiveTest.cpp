// Addon archives as published: unpacked only as plain files and folders below a folder of their own.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/LumoraError.h"
#include "install/AddOnArchive.h"
#include "install/ZipWriter.h"

namespace {

// Packs small zip archives, unpacks them with AddOnArchive::unpack and compares what then lies on
// the disk with what the entries should give. The archive and the unpacked files have a temporary
// directory each, so a listing of the second never shows the archive. One test unpacks a mixed
// archive; the other sends a table of archives that must be refused through the same two
// directories.
class AddOnArchiveTest : public ::testing::Test {
protected:
    QString zip(const QList<ZipEntry>& entries) {
        // The name is the same on each call, so the previous archive goes first. The write is
        // checked with EXPECT because ASSERT returns without a value, which a function giving a
        // QString can't do.
        const QString path = dir.path() + QStringLiteral("/addon.zip");
        QFile::remove(path);
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }
    /// Everything unpacked, as relative names, sorted.
    QStringList unpacked() const {
        QStringList names;
        // Hidden and System make dot names and links without a target show up too, so .hidden/x
        // could not be unpacked unnoticed.
        QDirIterator it(into.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names.append(QDir(into.path()).relativeFilePath(it.next()));
        // QDirIterator gives no fixed order. The sort goes by character code: '/' is below 'C', so
        // "Bars/libs" comes before "BarsConfig".
        names.sort();
        return names;
    }

    QTemporaryDir dir;
    QTemporaryDir into;
};

TEST_F(AddOnArchiveTest, UnpacksEveryAddonFolderAndLeavesOutWhatIsNoAddon) {
    const QString path = zip({{"Bars/", {}, ZipEntry::Folder},
                              {"Bars/Bars.toc", "## Title: Bars\n"},
                              {"Bars/libs/a.lua", "a"},
                              {"BarsConfig/BarsConfig.toc", "## Dependencies: Bars\n"}, // no folder entry
                              {"bars/Extra.lua", "x"}, // the same folder, as the game folder sees it
                              {"README.txt", "top-level file"},
                              {"__MACOSX/Bars/._Bars.toc", "resource fork"},
                              {".hidden/x", "x"}});
    const QStringList folders = AddOnArchive::unpack(path, FileItem::fromPath(into.path()));
    // bars/Extra.lua adds no third name: it joins the folder under the spelling that came first.
    EXPECT_EQ(folders, (QStringList{QStringLiteral("Bars"), QStringLiteral("BarsConfig")}));
    EXPECT_EQ(unpacked(),
              (QStringList{QStringLiteral("Bars"), QStringLiteral("Bars/Bars.toc"), QStringLiteral("Bars/Extra.lua"),
                           QStringLiteral("Bars/libs"), QStringLiteral("Bars/libs/a.lua"), QStringLiteral("BarsConfig"),
                           QStringLiteral("BarsConfig/BarsConfig.toc")}));
    QFile toc(into.path() + QStringLiteral("/Bars/Bars.toc"));
    ASSERT_TRUE(toc.open(QIODevice::ReadOnly));
    EXPECT_EQ(toc.readAll(), QByteArray("## Title: Bars\n"));
}

TEST_F(AddOnArchiveTest, RefusesEntriesThatCouldLeaveTheirFolderAndArchivesOverTheLimits) {
    struct Case {
        const char* what;
        QList<ZipEntry> entries;
        qint64 sizeLimit;
        qint64 entryLimit;
        const char* reason;
    };
    // One such file is below the limit of 6000 bytes, two make 8192, so that case is refused only
    // if sizes are added up over the archive.
    const QByteArray big(4096, 'x');
    const Case cases[] = {
        {"an absolute name", {{"/etc/evil", "x"}}, AddOnArchive::defaultSizeLimit, 100, "has an absolute name"},
        {"a drive letter", {{"C:/evil", "x"}}, AddOnArchive::defaultSizeLimit, 100, "has an absolute name"},
        {"a parent component", {{"Bars/../../evil", "x"}}, AddOnArchive::defaultSizeLimit, 100, "could leave"},
        {"a parent component written the Windows way",
         {{"Bars\\..\\..\\evil", "x"}},
         AddOnArchive::defaultSizeLimit,
         100,
         "could leave"},
        {"a symbolic link leaving the addon",
         {{"Bars/link", {}, ZipEntry::Symlink, "/etc"}},
         AddOnArchive::defaultSizeLimit,
         100,
         "is not a plain file or folder"},
        {"a symbolic link inside the addon",
         {{"Bars/a.lua", "a"}, {"Bars/link", {}, ZipEntry::Symlink, "a.lua"}},
         AddOnArchive::defaultSizeLimit,
         100,
         "is not a plain file or folder"},
        {"more bytes than the limit", {{"Bars/a.blp", big}, {"Bars/b.blp", big}}, 6000, 100, "unpacks to more than"},
        {"more entries than the limit",
         {{"Bars/a", "a"}, {"Bars/b", "b"}, {"Bars/c", "c"}},
         AddOnArchive::defaultSizeLimit,
         2,
         "more than 2 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // removeRecursively takes the directory itself away too, so it is made anew at the same
        // path. Each case then starts empty, whatever the one before it unpacked.
        QDir(into.path()).removeRecursively();
        QDir().mkpath(into.path());
        const QString path = zip(c.entries);
        try {
            AddOnArchive::unpack(path, FileItem::fromPath(into.path()), c.sizeLimit, c.entryLimit);
            ADD_FAILURE() << "not refused";
        } catch (const LumoraError& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("The archive ") + path))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QString::fromLatin1(c.reason))) << error.message().toStdString();
        }
        // Nothing ever lands outside the folder.
        EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/evil")));
        // isSymLink looks at the link itself; exists() would follow it and miss a link whose
        // target is not there.
        EXPECT_FALSE(QFileInfo(into.path() + QStringLiteral("/Bars/link")).isSymLink());
    }
    // Not an archive at all.
    QFile junk(dir.path() + QStringLiteral("/junk.zip"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip");
    // Closing writes out the buffered bytes, so unpack finds the text and not an empty file.
    junk.close();
    EXPECT_THROW(AddOnArchive::unpack(junk.fileName(), FileItem::fromPath(into.path())), LumoraError);
}

} // namespace
