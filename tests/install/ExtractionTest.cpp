/*
 * Tests how the blocks of a download become installed files. A test lists its files through
 * changed(), which appends a record and its compressed block, then runs ExtractFiles to fill
 * Decompressed or to mark the record as failed, SaveExtractedFiles to write to the game and
 * program folders, and SaveFiles, which must record only what was installed. The steps share the
 * records in ChangedFiles: a block that fails clears install, and the later steps go by that mark.
 * Blocks carry no names, so their order in the buffer has to match the order of the records, and a
 * test that starts another round clears both together.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "InstallTestSupport.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/UpdateRecord.h"
#include "install/Extraction.h"
#include "install/FileVerification.h"
#include "install/InstallFileLayer.h"
#include "layout/UpdateFindings.h"
#include "layout/UpdateRun.h"
#include "net/DownloadResult.h"
#include "net/DownloadSpill.h"
#include "support/QtPrinters.h"

using namespace FileCheckingAndInstallFunctions;

namespace {

// Names are written with backslashes and relative to the game folder, as the file list gives them;
// assertions that look at the disk directly spell the same path with slashes.
const QString XLua = QStringLiteral("Interface\\AddOns\\X\\X.lua");
const QString XToc = QStringLiteral("Interface\\AddOns\\X\\X.toc");

class ExtractionTest : public ::testing::Test {
protected:
    // The body runs once all members are built, world first, so run replaces whatever update the
    // context held by then. CurrentFiles points into run's own list, so run has to live as long as
    // the fetcher is used.
    ExtractionTest() {
        LumoraContext::current().update = run;
        world.fetcher.CurrentFiles = &run->fileList;
    }
    // Runs before the members are destroyed and takes run out of the shared context, so the next
    // test does not start with these records.
    ~ExtractionTest() override { LumoraContext::current().update.reset(); }

    // Returns the first reason recorded for the name, or a null string if there is none. A
    // startsWith() test on the result therefore fails, as it should, when no failure was recorded.
    QString failureOf(const QString& name) const {
        for (const UpdateRecord::Failure& failure : record.failed) {
            if (failure.name == name)
                return failure.reason;
        }
        return {};
    }

    // A file of the download: its record in ChangedFiles with its compressed block, or without one.
    LumoraFilePtr changed(const QString& name, const QByteArray& contents, qint32 changeType = 1,
                          bool downloaded = true) {
        LumoraFilePtr f = InstallWorld::record(name, contents);
        const QByteArray block = InstallWorld::compress(contents);
        // Set even when the file gets no block. Extraction that moved ahead by CompressedSize for
        // such a file would look for every later block in the wrong place.
        f->CompressedSize = static_cast<qint32>(block.size());
        f->changeType = changeType;
        f->install = true;
        f->download = downloaded;
        if (downloaded)
            blocks += block;
        // The list and the caller hold the same record, so a test can still alter its sum or size
        // between this call and extract().
        world.fetcher.ChangedFiles.append(f);
        return f;
    }
    // What the session client would hand over once the blocks had arrived.
    void extract() { ExtractFiles(LumoraContext::current(), DownloadResult(world.fetcher.ChangedFiles, blocks)); }
    void usePreUpdate(const QString& value) { world.env.prefs->SetPref(QStringLiteral("UsePreUpdate"), value); }
    // Runs the three steps in the order they depend on each other: contents and install marks
    // first, then the files on disk, then the stored sums. The log starts empty, so it holds only
    // the lines of this installation.
    QString install() {
        QString log;
        extract();
        SaveExtractedFiles(LumoraContext::current(), world.fetcher.ChangedFiles, log);
        SaveFiles(LumoraContext::current(), world.fetcher.ChangedFiles);
        return log;
    }
    // A null string means that no record is stored under exactly this name, which differs from
    // every real sum.
    QString storedSum(const QString& name) const {
        const LumoraFilePtr stored = world.env.prefs->GetFile(world.env.prefs->GetFileIndex(name));
        return stored ? stored->md5Sum : QString();
    }
    InstallWorld world;
    QByteArray blocks;
    std::shared_ptr<UpdateRun> run = std::make_shared<UpdateRun>();
    // Refers into *run and must stay declared after it, since members are initialised in the order
    // of their declaration.
    UpdateRecord& record = run->record;
};

// Puts a file without a block and an empty file between two ordinary ones. The last file gets its
// contents only if the first kind moves the read position by nothing and the second by its whole
// block.
TEST_F(ExtractionTest, BlocksFollowEachOtherOnlyForDownloadedFiles) {
    const QByteArray first = InstallWorld::contents(5000, 1);
    const QByteArray third = InstallWorld::contents(7000, 3);
    const LumoraFilePtr a = changed(QStringLiteral("Interface\\AddOns\\X\\a.lua"), first);
    const LumoraFilePtr b =
        changed(QStringLiteral("Interface\\AddOns\\X\\b.lua"), InstallWorld::contents(100, 2), 1, false);
    const LumoraFilePtr empty = changed(QStringLiteral("Interface\\AddOns\\X\\empty.lua"), {});
    const LumoraFilePtr c = changed(QStringLiteral("Interface\\AddOns\\X\\c.lua"), third);
    // Even no bytes at all compress to a block of some length. Without this the empty file would
    // not show whether its block is stepped over.
    ASSERT_GT(empty->CompressedSize, 0);

    extract();

    EXPECT_EQ(a->Decompressed, first);
    EXPECT_TRUE(b->Decompressed.isEmpty());
    // Not having been downloaded is no failure: the file has no contents, yet its install mark
    // stays.
    EXPECT_TRUE(b->install);
    EXPECT_TRUE(empty->Decompressed.isEmpty());
    EXPECT_TRUE(empty->install);
    EXPECT_EQ(c->Decompressed, third);
    EXPECT_TRUE(c->install);
    EXPECT_EQ(world.window.textsOnly(), (QStringList{QStringLiteral("Extracting Interface\\AddOns\\X\\a.lua"),
                                                     QStringLiteral("Extracting Interface\\AddOns\\X\\empty.lua"),
                                                     QStringLiteral("Extracting Interface\\AddOns\\X\\c.lua")}));
    // Progress counts the downloaded files only, starting at one: the third text carries 3 and the
    // bar runs to 3, although the list has four entries.
    EXPECT_EQ(world.window.texts.at(2).count, 3);
    EXPECT_EQ(world.window.bars.first(), qMakePair(0, 3));
}

// Damages the first of two blocks in several ways. The file must lose its contents and both marks,
// one failure with the right reason must be recorded, and the block behind it must still be read
// from the right place.
TEST_F(ExtractionTest, BadBlocksAreLeftOutAndTheNextBlockIsStillFound) {
    const QByteArray good = InstallWorld::contents(3000, 9);
    // Each with the reason the update reports for it (its beginning where the damage decides the rest).
    struct Case {
        const char* what;
        // Gets the record as well as the block, because some cases leave the block intact and
        // falsify what the list says about it.
        std::function<void(LumoraFilePtr&, QByteArray& block)> damage;
        const char* reason;
    };
    // The file has 2000 bytes, so adding 10 to fileSize gives the 2010 in one message and taking
    // 10 away the 1990 in the next. A block full of 'q' fails at the zlib header: its first two
    // bytes are 0x7171, or 29041, which leaves 25 when divided by 31 where a valid header leaves
    // 0. Expecting the sum of an empty file must not make 2000 real bytes pass as an empty file.
    const QList<Case> cases = {
        {"damaged bytes", [](LumoraFilePtr&, QByteArray& block) { block[block.size() / 2] ^= 0x55; }, "its block "},
        {"another file's contents",
         [](LumoraFilePtr& f, QByteArray& block) {
             // The substitute inflates to exactly fileSize bytes, so neither zlib nor the length
             // check can object and only the MD5 sum tells the contents apart.
             block = InstallWorld::compress(InstallWorld::contents(f->fileSize, 77));
             // The other block may have another length. The record has to follow it, or the next
             // block would be missed for a reason this case is not about.
             f->CompressedSize = static_cast<qint32>(block.size());
         },
         "its contents do not have the MD5 sum of the file list"},
        {"inflates shorter", [](LumoraFilePtr& f, QByteArray&) { f->fileSize += 10; },
         "its block decompresses to 2000 bytes, not the 2010 of the file list"},
        {"inflates longer", [](LumoraFilePtr& f, QByteArray&) { f->fileSize -= 10; },
         "its block decompresses to more than the 1990 bytes of the file list"},
        // A size no block of its length can inflate to is refused before anything is allocated for it.
        {"claims far more than its block can hold",
         [](LumoraFilePtr& f, QByteArray&) { f->fileSize = 1024 * 1024 * 1024; }, "its block of "},
        {"not zlib", [](LumoraFilePtr&, QByteArray& block) { block.fill('q'); },
         "its block could not be decompressed (zlib: data error)"},
        {"sum of the empty file expected", [](LumoraFilePtr& f, QByteArray&) { f->md5Sum = InstallWorld::md5({}); },
         "its contents do not have the MD5 sum of the file list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.fetcher.ChangedFiles.clear();
        blocks.clear();
        record.clear();
        // Built by hand instead of with changed(), because the damage has to be done after
        // compressing and before the block joins the buffer.
        LumoraFilePtr bad = InstallWorld::record(XLua, InstallWorld::contents(2000, 5));
        QByteArray block = InstallWorld::compress(InstallWorld::contents(2000, 5));
        bad->CompressedSize = static_cast<qint32>(block.size());
        c.damage(bad, block);
        bad->changeType = 1;
        bad->install = true;
        bad->download = true;
        world.fetcher.ChangedFiles.append(bad);
        blocks = block;
        // Appends its block behind the damaged one, so its position depends on the CompressedSize
        // of the file that failed.
        const LumoraFilePtr next = changed(XToc, good);

        extract();

        EXPECT_TRUE(bad->Decompressed.isEmpty());
        // With changeType 0 and install false the record reads as nothing to do, which is how the
        // later steps leave the file alone.
        EXPECT_EQ(bad->changeType, 0);
        EXPECT_FALSE(bad->install);
        EXPECT_EQ(next->Decompressed, good);
        EXPECT_TRUE(next->install);
        ASSERT_EQ(record.failed.size(), 1);
        EXPECT_TRUE(failureOf(XLua).startsWith(QString::fromLatin1(c.reason))) << failureOf(XLua).toStdString();
    }
}

// The blocks are inflated on worker threads ahead of the loop: with any number of them every file gets
// its own block, in order, and a bad block fails only its own file.
TEST_F(ExtractionTest, WorkerThreadsGiveEachFileItsOwnBlock) {
    // With 0 no worker threads are used; 1 and 4 must lead to the same results.
    for (const int threads : {0, 1, 4}) {
        SCOPED_TRACE(threads);
        setDigestThreads(threads);
        world.fetcher.ChangedFiles.clear();
        blocks.clear();
        QList<QByteArray> expected;
        for (int i = 0; i < 60; ++i) {
            // Lengths grow by 97 bytes per file and each file has its own seed, so contents that
            // end up with the wrong file cannot match. Files 0, 7, 14 and so on up to 56 are
            // empty.
            const QByteArray contents = i % 7 == 0 ? QByteArray() : InstallWorld::contents(500 + 97 * i, quint32(i));
            // Leaves out files 5, 16, 27, 38 and 49, which have records but add nothing to the
            // buffer.
            const bool downloaded = i % 11 != 5;
            const LumoraFilePtr f =
                changed(QStringLiteral("Interface\\AddOns\\X\\f%1.lua").arg(i), contents, 1, downloaded);
            // Files 4, 17, 30, 43 and 56 expect a sum their contents do not have. File 56 is also
            // empty, so an empty file with a wrong sum has to fail too.
            if (i % 13 == 4)
                f->md5Sum = InstallWorld::md5("something else");
            expected.append(downloaded && i % 13 != 4 ? contents : QByteArray());
        }
        extract();
        for (int i = 0; i < 60; ++i) {
            const LumoraFile& f = *world.fetcher.ChangedFiles.at(i);
            EXPECT_EQ(f.Decompressed, expected.at(i)) << i;
            // Files that were not downloaded keep install, and no file below 60 is both left out
            // and given a wrong sum; the first such number would be 82. That is why the one
            // condition covers the whole list.
            EXPECT_EQ(f.install, i % 13 != 4) << i;
        }
    }
    setDigestThreads(-1);
}

// Sizes that do not fit the buffer have to end as failures of their files, each with its own
// reason, while the file in front of them is extracted as usual.
TEST_F(ExtractionTest, BlocksBeyondTheBufferAreFailuresNotReads) {
    const LumoraFilePtr a = changed(XLua, InstallWorld::contents(4000, 1));
    const LumoraFilePtr b = changed(XToc, InstallWorld::contents(4000, 2));
    // Only the block of a 10-byte file follows, far less than the 1000 bytes added, so the claimed
    // range runs past the end of the buffer.
    b->CompressedSize += 1000;
    const LumoraFilePtr c = changed(QStringLiteral("Interface\\AddOns\\X\\c.lua"), InstallWorld::contents(10, 3));
    // Added as it is, a negative size would move the read position backwards, so it needs a reason
    // of its own and not the one for a short download.
    c->CompressedSize = -5;
    extract();
    EXPECT_TRUE(a->install);
    EXPECT_FALSE(b->install);
    EXPECT_TRUE(b->Decompressed.isEmpty());
    EXPECT_FALSE(c->install);
    EXPECT_EQ(failureOf(XToc), QStringLiteral("the download ended before its block"));
    EXPECT_EQ(failureOf(c->fileName), QStringLiteral("the file list gives it a negative size"));
}

// The sum is hexadecimal text, and the case of its letters carries no meaning, so the comparison
// has to ignore it.
TEST_F(ExtractionTest, UpperCaseSumStillMatches) {
    const LumoraFilePtr a = changed(XLua, "print(1)");
    a->md5Sum = a->md5Sum.toUpper();
    extract();
    EXPECT_EQ(a->Decompressed, QByteArray("print(1)"));
    EXPECT_TRUE(a->install);
}

// The request is made while the first file's text is shown. That file is still finished, and the
// flag is looked at before the second begins.
TEST_F(ExtractionTest, CancelStopsBeforeTheNextFile) {
    const LumoraFilePtr a = changed(XLua, "one");
    const LumoraFilePtr b = changed(XToc, "two");
    world.window.onText = [](const QString&, qint32) {
        UpdateRun::of(LumoraContext::current()).cancelRequested = true;
    };
    extract();
    EXPECT_EQ(a->Decompressed, QByteArray("one"));
    EXPECT_TRUE(b->Decompressed.isEmpty());
    // A cancel is not a failure, so the file keeps install although it has no contents. The mark
    // alone does not tell whether a file was extracted.
    EXPECT_TRUE(b->install);
}

// Follows one update with changed, new, empty, program and deselected files through to the disk,
// with backups on. changeType decides the word in the log: 1 gives "Changed: " and 2 gives "New:
// ".
TEST_F(ExtractionTest, InstallsWritesBackupsAndTheChangeLog) {
    usePreUpdate(QStringLiteral("1"));
    world.env.writeGameFile(XLua, "old lua");
    world.env.writeGameFile(QStringLiteral("Lumora.txt"), "old version");
    // This backup is already there and must give way to a copy of "old version", the contents in
    // place when the update starts.
    world.env.writeGameFile(QStringLiteral("Lumora.txt.PreUpdate"), "older version");
    // Belongs to a file that is not part of this update. It has to go all the same, since backups
    // are kept for the latest update only.
    world.env.writeGameFile(QStringLiteral("Interface\\AddOns\\Gone\\Gone.lua.PreUpdate"), "from the last update");
    world.writeAppFile(QStringLiteral("Lumora.app"), "old app");
    changed(XLua, "new lua", 1);
    changed(QStringLiteral("Interface\\AddOns\\Fresh\\Sub\\Fresh.lua"), "fresh", 2);
    changed(QStringLiteral("Lumora.txt"), "new version", 1);
    changed(QStringLiteral("Interface\\AddOns\\X\\Empty.txt"), {}, 2);
    changed(QStringLiteral("Lumora.app"), "new app", 1);
    const LumoraFilePtr skipped = changed(QStringLiteral("Interface\\AddOns\\X\\Skipped.lua"), "skip", 1);
    // Extracted like the others but deselected before saving: it must leave no file, no log line
    // and no progress text.
    skipped->install = false;
    QString log = QStringLiteral("earlier\n");

    extract();
    SaveExtractedFiles(LumoraContext::current(), world.fetcher.ChangedFiles, log);

    EXPECT_EQ(world.env.readGameFile(XLua), QByteArray("new lua"));
    EXPECT_EQ(world.env.readGameFile(XLua + QStringLiteral(".PreUpdate")), QByteArray("old lua"));
    EXPECT_EQ(world.env.readGameFile(QStringLiteral("Interface\\AddOns\\Fresh\\Sub\\Fresh.lua")), QByteArray("fresh"));
    // A new file replaces nothing, so there is nothing to back up.
    EXPECT_FALSE(world.env.gameFileExists(QStringLiteral("Interface\\AddOns\\Fresh\\Sub\\Fresh.lua.PreUpdate")));
    EXPECT_EQ(world.env.readGameFile(QStringLiteral("Lumora.txt.PreUpdate")), QByteArray("old version"));
    EXPECT_FALSE(world.env.gameFileExists(QStringLiteral("Interface\\AddOns\\Gone\\Gone.lua.PreUpdate")));
    // Existence is checked apart from the contents, because an empty Decompressed must still lead
    // to a file of no bytes and not to a skipped one.
    EXPECT_TRUE(world.env.gameFileExists(QStringLiteral("Interface\\AddOns\\X\\Empty.txt")));
    EXPECT_TRUE(world.env.readGameFile(QStringLiteral("Interface\\AddOns\\X\\Empty.txt")).isEmpty());
    EXPECT_FALSE(world.env.gameFileExists(QStringLiteral("Interface\\AddOns\\X\\Skipped.lua")));
    EXPECT_EQ(world.readAppFile(QStringLiteral("Lumora.app")), QByteArray("new app"));
    EXPECT_EQ(world.readAppFile(QStringLiteral("Lumora.app.PreUpdate")), QByteArray("old app"));
    // The program's own file belongs in the program folder, with its backup beside it, and must
    // not turn up in the game folder.
    EXPECT_FALSE(world.env.gameFileExists(QStringLiteral("Lumora.app")));
    // New lines are added behind what the caller's log already holds, in the order of the list.
    EXPECT_EQ(log, QStringLiteral("earlier\nChanged: Interface\\AddOns\\X\\X.lua\n"
                                  "New: Interface\\AddOns\\Fresh\\Sub\\Fresh.lua\nChanged: Lumora.txt\n"
                                  "New: Interface\\AddOns\\X\\Empty.txt\nChanged: Lumora.app\n"));
    // The old backups go once every new file is written and on the disk, just before the renames; the
    // files are recorded once they are in place.
    EXPECT_EQ(
        world.window.statuses.mid(0, 4),
        (QStringList{QStringLiteral("Installing files"), QStringLiteral("Cleaning PreUpdate files"),
                     QStringLiteral("Installing files"), QStringLiteral("Saving preferences this may take a moment")}));
    // SaveFiles is not called in this test, so the saving of the preferences seen here is part of
    // SaveExtractedFiles itself.
    EXPECT_EQ(world.window.statuses.last(), QStringLiteral("Preferences Saved"));
    const QStringList texts = world.window.textsOnly();
    EXPECT_TRUE(texts.contains(QStringLiteral("Saving Interface\\AddOns\\X\\X.lua")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Saving Lumora.app")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Saving Interface\\AddOns\\X\\Skipped.lua")));
}

/// The system's layer, writing one byte wrong into the new copy of one file: a disk that took the bytes and
/// gave back others.
class CorruptingFileLayer : public InstallFileLayer {
public:
    // Takes the bare file name without folders, since writeNew compares it with the last part of
    // the path.
    explicit CorruptingFileLayer(QString fileName)
        : m_fileName(std::move(fileName)) {}
    bool writeNew(const QString& path, const QByteArray& data, bool durable, QString* error) override {
        QByteArray written = data;
        // New contents are first written under the file's name followed by ".new-", so this
        // matches the copy and not the installed file. Flipping one bit in the middle keeps the
        // length, which leaves the contents as the only thing that can give it away. Empty data is
        // passed on as it is, because it has no middle byte.
        if (QFileInfo(path).fileName().startsWith(m_fileName + QStringLiteral(".new-")) && !written.isEmpty())
            written[written.size() / 2] = char(written[written.size() / 2] ^ 0x20);
        return system().writeNew(path, written, durable, error);
    }
    // From here on the calls go straight to the system's layer, so the one wrong byte is the only
    // difference from a normal installation.
    bool appendDurably(const QString& path, const QByteArray& data, QString* error) override {
        return system().appendDurably(path, data, error);
    }
    bool rename(const QString& from, const QString& to, QString* error) override {
        return system().rename(from, to, error);
    }
    bool remove(const QString& path, QString* error) override { return system().remove(path, error); }
    bool makeFolder(const QString& path, QString* error) override { return system().makeFolder(path, error); }
    bool syncFileSystem(const QString& path, QString* error) override { return system().syncFileSystem(path, error); }
    bool exists(const QString& path) const override { return system().exists(path); }
    qint64 fileLength(const QString& path) const override { return system().fileLength(path); }
    QByteArray read(const QString& path, bool* ok) const override { return system().read(path, ok); }

private:
    QString m_fileName;
};

// Past the memory a download may take, the extraction only checks each block and lets its contents go; the
// files are inflated again as they are written, from blocks in memory or on the disk alike, and their copies
// on the disk are checked against their MD5 before anything is put in place.
TEST_F(ExtractionTest, AnUpdateTooLargeForMemoryIsInflatedAgainAsItIsWrittenAndCheckedOnTheDisk) {
    // Set low enough to be exceeded by the files below, which come to 50350 bytes before
    // compression. Only then does extraction drop the contents after checking them.
    world.env.prefs->SetPref(QStringLiteral("MaxDownloadInMemory"), QStringLiteral("1000"));
    usePreUpdate(QStringLiteral("1"));
    QTemporaryDir spillFolder;
    ASSERT_TRUE(spillFolder.isValid());
    for (const bool onDisk : {false, true}) {
        for (const bool corrupt : {false, true}) {
            SCOPED_TRACE(std::string(onDisk ? "on the disk" : "in memory") + (corrupt ? ", read back wrong" : ""));
            world.fetcher.ChangedFiles.clear();
            blocks.clear();
            // Every round starts from the same state. A round that succeeds leaves the new X.lua
            // and its backup behind, and one that fails stops before old backups are cleaned away,
            // so both files are put right here.
            world.env.writeGameFile(XLua, "old lua");
            QFile::remove(world.env.gamePath() + QStringLiteral("/Interface/AddOns/X/X.lua.PreUpdate"));
            QList<QByteArray> contents;
            // File 7 is empty and the others grow by 50 bytes each, so both ways of inflating have
            // to cope with an empty file among larger ones.
            for (int i = 0; i < 40; ++i)
                contents.append(i == 7 ? QByteArray() : InstallWorld::contents(300 + 50 * i, quint32(i + 1)));
            changed(XLua, contents.at(0));
            for (int i = 1; i < 40; ++i)
                changed(QStringLiteral("Interface\\AddOns\\Big\\f%1.lua").arg(i), contents.at(i), 2);
            // Kept in a variable, unlike in extract(), because the same blocks are needed a second
            // time when the files are written.
            DownloadResult download(world.fetcher.ChangedFiles, blocks);
            if (onDisk) {
                QString why;
                const std::shared_ptr<DownloadSpill> spill = DownloadSpill::create(spillFolder.path(), 0, &why);
                ASSERT_TRUE(spill && spill->append(blocks.constData(), blocks.size(), &why)) << why.toStdString();
                download = DownloadResult(world.fetcher.ChangedFiles, std::shared_ptr<const DownloadSpill>(spill));
            }

            ExtractFiles(LumoraContext::current(), download);
            for (const LumoraFilePtr& f : std::as_const(world.fetcher.ChangedFiles)) {
                // Here empty contents together with install mean that the block was checked and
                // let go, not that the file is empty or has failed.
                EXPECT_TRUE(f->Decompressed.isEmpty()) << f->fileName.toStdString();
                EXPECT_TRUE(f->install) << f->fileName.toStdString();
            }
            // The file is the thirteenth in the list and has 900 bytes, so the byte at 450 gets
            // changed. Twelve sound files come before it, which shows that none of them is put in
            // place early.
            CorruptingFileLayer layer(QStringLiteral("f12.lua"));
            if (corrupt)
                InstallFileLayer::setCurrent(&layer);
            QString log;
            QString error;
            try {
                // Decompressed is empty for every file, so the writer depends on this last
                // argument for the contents.
                SaveExtractedFiles(LumoraContext::current(), world.fetcher.ChangedFiles, log, &download);
            } catch (const LumoraError& e) {
                error = e.message();
            }
            // The layer is a local object and the current layer only a pointer to it, so it is
            // taken out before the object ends and before the assertions read the disk.
            InstallFileLayer::setCurrent(nullptr);

            if (corrupt) {
                EXPECT_TRUE(error.contains(QStringLiteral("f12.lua reads back other than it was written")))
                    << error.toStdString();
                EXPECT_EQ(world.env.readGameFile(XLua), QByteArray("old lua"));
                EXPECT_FALSE(world.env.gameFileExists(QStringLiteral("Interface\\AddOns\\Big")));
                // Hidden files are listed as well, so a leftover copy with a temporary name would
                // show, as would a backup.
                EXPECT_EQ(QDir(world.env.gamePath() + QStringLiteral("/Interface/AddOns/X"))
                              .entryList(QDir::Files | QDir::Hidden),
                          QStringList{QStringLiteral("X.lua")});
                continue;
            }
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(world.env.readGameFile(XLua), contents.at(0));
            EXPECT_EQ(world.env.readGameFile(XLua + QStringLiteral(".PreUpdate")), QByteArray("old lua"));
            for (int i = 1; i < 40; ++i) {
                EXPECT_EQ(world.env.readGameFile(QStringLiteral("Interface\\AddOns\\Big\\f%1.lua").arg(i)),
                          contents.at(i))
                    << i;
            }
            EXPECT_TRUE(log.startsWith(QStringLiteral("Changed: Interface\\AddOns\\X\\X.lua\nNew: ")));
            // Removed so that the next round, which expects no such folder after its failure, does
            // not find the one installed here.
            QDir(world.env.gamePath() + QStringLiteral("/Interface/AddOns/Big")).removeRecursively();
        }
    }
}

// The first round backs up v1 and the second has to replace that backup with v2. Keeping the first
// backup for good would leave v1 here.
TEST_F(ExtractionTest, SecondInstallReplacesTheBackupWithTheThenCurrentVersion) {
    usePreUpdate(QStringLiteral("1"));
    world.env.writeGameFile(XLua, "v1");
    for (const char* version : {"v2", "v3"}) {
        world.fetcher.ChangedFiles.clear();
        blocks.clear();
        changed(XLua, version);
        install();
    }
    EXPECT_EQ(world.env.readGameFile(XLua), QByteArray("v3"));
    EXPECT_EQ(world.env.readGameFile(XLua + QStringLiteral(".PreUpdate")), QByteArray("v2"));
}

// An empty list must not reach the cleaning step. Otherwise an update with nothing to do would
// remove the backups of the last one that did something. The single status shows that cleaning was
// never begun.
TEST_F(ExtractionTest, NothingToInstallKeepsTheLastUpdatesBackups) {
    usePreUpdate(QStringLiteral("1"));
    world.env.writeGameFile(XLua + QStringLiteral(".PreUpdate"), "v1");
    QString log;
    SaveExtractedFiles(LumoraContext::current(), {}, log);
    EXPECT_TRUE(world.env.gameFileExists(XLua + QStringLiteral(".PreUpdate")));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(world.window.statuses, QStringList{QStringLiteral("Installing files")});
}

TEST_F(ExtractionTest, NoBackupsUnlessTheOptionIsOn) {
    for (const char* value : {"", "0"}) {
        SCOPED_TRACE(*value ? "UsePreUpdate 0" : "UsePreUpdate missing");
        world.fetcher.ChangedFiles.clear();
        blocks.clear();
        // An empty string stands for the option not being there at all, so the preference is
        // removed instead of being set to an empty value.
        if (*value)
            usePreUpdate(QString::fromLatin1(value));
        else
            world.env.prefs->RemovePref(QStringLiteral("UsePreUpdate"));
        world.env.writeGameFile(XLua, "old");
        changed(XLua, "new");
        install();
        EXPECT_EQ(world.env.readGameFile(XLua), QByteArray("new"));
        EXPECT_FALSE(world.env.gameFileExists(XLua + QStringLiteral(".PreUpdate")));
    }
}

// A file is written where its name says, the disabled folder included, but recorded under the name
// it has when enabled. A file whose block is damaged must be neither written nor recorded.
TEST_F(ExtractionTest, RecordsInstalledFilesAtTheirEnabledName) {
    world.storeFile(XLua, "old");
    const qint32 before = world.env.prefs->GetFileCount();
    changed(XLua, "new");
    changed(QStringLiteral("Interface\\DisabledAddOns\\Y\\Y.toc"), "## Title: Y");
    const LumoraFilePtr failed = changed(XToc, "toc");
    // The toc file was added last, so the third byte from the end lies in its block and the other
    // two stay intact.
    blocks[blocks.size() - 3] ^= 0x7f;

    install();

    EXPECT_EQ(world.env.readGameFile(QStringLiteral("Interface\\DisabledAddOns\\Y\\Y.toc")), QByteArray("## Title: Y"));
    EXPECT_FALSE(world.env.gameFileExists(QStringLiteral("Interface\\AddOns\\Y")));
    // Three files were listed but the count rises by one: X.lua already has a record, which is
    // updated in place, Y.toc gets a new one, and the failed file gets none.
    EXPECT_EQ(world.env.prefs->GetFileCount(), before + 1);
    EXPECT_EQ(storedSum(XLua), InstallWorld::md5("new"));
    EXPECT_EQ(storedSum(QStringLiteral("Interface\\AddOns\\Y\\Y.toc")), InstallWorld::md5("## Title: Y"));
    EXPECT_EQ(world.env.prefs->GetFileIndex(QStringLiteral("Interface\\DisabledAddOns\\Y\\Y.toc")), -1);
    EXPECT_EQ(world.env.prefs->GetFileIndex(XToc), -1);
    EXPECT_FALSE(world.env.gameFileExists(XToc));
    // The changed records have been written out by now, not just altered in memory.
    EXPECT_FALSE(world.env.prefs->Dirty);
}

// Goes once round the whole cycle of check, download and installation, then checks again. The file
// that failed keeps its old record, and this is what makes the next quick check offer it again.
TEST_F(ExtractionTest, DamagedBlockKeepsTheOldCopyAndTheNextQuickCheckFindsIt) {
    usePreUpdate(QStringLiteral("1"));
    world.env.writeGameFile(XLua, "lua v1");
    world.env.writeGameFile(XToc, "toc v1");
    world.storeFile(XLua, "lua v1");
    world.storeFile(XToc, "toc v1");
    world.serverFile(XLua, "lua v2");
    world.serverFile(XToc, "toc v2");
    world.check(&PerformQuickCheck);
    ASSERT_EQ(world.changedNames(), (QStringList{XLua, XToc}));
    for (const LumoraFilePtr& f : std::as_const(world.fetcher.ChangedFiles)) {
        // Stands in for the download by filling in what changed() would otherwise set. Blocks are
        // added in the order of the check's list, so the one for X.lua comes first.
        const QByteArray block = InstallWorld::compress(f->fileName == XLua ? "lua v2" : "toc v2");
        f->CompressedSize = static_cast<qint32>(block.size());
        f->download = true;
        blocks += block;
    }
    // The fourth byte of the buffer belongs to the first block, that of X.lua.
    blocks[3] ^= 0x21;

    const QString log = install();

    EXPECT_EQ(world.env.readGameFile(XLua), QByteArray("lua v1"));
    EXPECT_FALSE(world.env.gameFileExists(XLua + QStringLiteral(".PreUpdate")));
    EXPECT_EQ(world.env.readGameFile(XToc), QByteArray("toc v2"));
    EXPECT_EQ(log, QStringLiteral("Changed: ") + XToc + u'\n');
    // Recording the new sum here would hide the failure: the quick check would then see the record
    // agree with the list. Both versions have six bytes, so the length could not reveal it either.
    EXPECT_EQ(storedSum(XLua), InstallWorld::md5("lua v1"));

    // A check adds to this list without clearing it, so the names from the first check would
    // otherwise still be there.
    world.fetcher.ChangedFiles.clear();
    world.check(&PerformQuickCheck);
    EXPECT_EQ(world.changedNames(), QStringList{XLua});
}

TEST_F(ExtractionTest, NamesThatCouldLeaveTheGameFolderWriteNothing) {
    usePreUpdate(QStringLiteral("1"));
    // Covers parent steps at the start, in the middle and at the end, a single dot as the last
    // part, slashes in place of backslashes, a leading and a doubled backslash, which give empty
    // parts, and a NUL, at which C file functions would end the path.
    const QStringList names = {
        QStringLiteral("..\\outside.txt"),
        QStringLiteral("Interface\\..\\..\\outside.txt"),
        QStringLiteral("Interface\\AddOns\\X\\.."),
        QStringLiteral("Interface\\AddOns\\X\\."),
        QStringLiteral("Interface\\AddOns/../../../outside.txt"),
        QStringLiteral("\\outside.txt"),
        QStringLiteral("Interface\\\\outside.txt"),
        QStringLiteral("Interface\\AddOns\\a") + QChar(0) + QStringLiteral("b"),
    };
    for (const QString& name : names)
        changed(name, "payload");
    const auto listing = [this] {
        QStringList all;
        // Starts at root() and not at the game folder, so that a file written beside that folder
        // would be seen too. Hidden entries are included for the same reason.
        QDirIterator it(world.env.root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The preferences file is the program's own and is saved after every installation.
            if (!path.startsWith(world.env.prefsPath()))
                all.append(path);
        }
        // The iterator promises no order, so the paths are sorted before the two listings are
        // compared.
        all.sort();
        return all;
    };
    const QStringList before = listing();

    const QString log = install();

    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(log.isEmpty());
    // The count is -1 when nothing at all is recorded, so none of the names has found its way into
    // the preferences.
    EXPECT_EQ(world.env.prefs->GetFileCount(), -1);
    for (const LumoraFilePtr& f : std::as_const(world.fetcher.ChangedFiles))
        EXPECT_FALSE(f->install);
}

// A folder under the backup's name holds something of the user's: it is never deleted, the file it blocks
// is left as it is and named for the user, and the rest of the update goes on.
TEST_F(ExtractionTest, BackupNameHeldByAFolderLeavesThatFileAloneAndInstallsTheRest) {
    usePreUpdate(QStringLiteral("1"));
    world.env.writeGameFile(XLua, "old lua");
    // Writing a file below X.lua.PreUpdate makes that name a folder, so the backup of X.lua has
    // nowhere to go.
    world.env.writeGameFile(XLua + QStringLiteral(".PreUpdate/notes.txt"), "the user's");
    world.storeFile(XLua, "old lua");
    // One new file stands before the blocked one and one behind it, so the test sees both that
    // earlier work is kept and that the loop goes on afterwards.
    const LumoraFilePtr first = changed(XToc, "toc", 2);
    const LumoraFilePtr blocked = changed(XLua, "new lua");
    const LumoraFilePtr after = changed(QStringLiteral("Interface\\AddOns\\X\\after.lua"), "after", 2);
    UpdateRun::of(LumoraContext::current()).findings.clear();
    install();

    EXPECT_EQ(world.env.readGameFile(XLua), QByteArray("old lua"));
    EXPECT_EQ(world.env.readGameFile(XLua + QStringLiteral(".PreUpdate/notes.txt")), QByteArray("the user's"));
    EXPECT_EQ(world.env.readGameFile(XToc), QByteArray("toc"));
    EXPECT_EQ(world.env.readGameFile(QStringLiteral("Interface\\AddOns\\X\\after.lua")), QByteArray("after"));
    EXPECT_TRUE(first->install);
    // Clearing the mark keeps SaveFiles from recording a sum for contents that were never put in
    // place.
    EXPECT_FALSE(blocked->install);
    EXPECT_TRUE(after->install);
    ASSERT_EQ(UpdateRun::of(LumoraContext::current()).findings.notInstalled().size(), 1);
    EXPECT_EQ(UpdateRun::of(LumoraContext::current()).findings.notInstalled().first().fileName, XLua);
    // The finding names the folder that is in the way by its full path, apart from the file it
    // blocks, since the folder is what the user has to move.
    EXPECT_EQ(UpdateRun::of(LumoraContext::current()).findings.notInstalled().first().entry,
              world.env.gamePath() + QStringLiteral("/Interface/AddOns/X/X.lua.PreUpdate"));

    EXPECT_EQ(storedSum(XToc), InstallWorld::md5("toc"));
    EXPECT_EQ(storedSum(XLua), InstallWorld::md5("old lua"));
    EXPECT_EQ(storedSum(QStringLiteral("Interface\\AddOns\\X\\after.lua")), InstallWorld::md5("after"));
}

// The blocks extract as usual, but with an empty game path there is no place to write to, and no
// record may claim otherwise.
TEST_F(ExtractionTest, WithoutAGameFolderNothingIsWrittenOrRecorded) {
    LumoraContext::current().installation.wowPath.clear();
    changed(XLua, "new");
    install();
    EXPECT_FALSE(world.env.gameFileExists(XLua));
    EXPECT_EQ(world.env.prefs->GetFileCount(), -1);
}

// A small file system of its own gives a real "No space left on device" in the middle of a write.
class FullDiskTest : public ExtractionTest {
protected:
    // Only the folder of addon X lies on the small file system. Files of other addons are written
    // elsewhere and still have room when X runs out.
    void SetUp() override {
        m_mountPoint = world.env.gamePath() + QStringLiteral("/Interface/AddOns/X");
        QDir().mkpath(m_mountPoint);
        // Any result but 0 skips the test, whether the command is missing or the rights to mount
        // are.
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=256k"), QStringLiteral("tmpfs"), m_mountPoint}) != 0)
            GTEST_SKIP() << "cannot mount a small file system here";
        m_mounted = true;
    }
    // Also runs after a skipped SetUp, hence the flag. The unmount has to come before world goes
    // and its folders with it.
    void TearDown() override {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_mountPoint});
    }
    QString m_mountPoint;
    bool m_mounted = false;
};

// The whole update is left out, the files that fitted included: a release is installed whole or not at all.
TEST_F(FullDiskTest, FailedWriteStopsAndLosesNothing) {
    for (const char* value : {"1", "0"}) {
        SCOPED_TRACE(*value == '1' ? "with backups" : "without backups");
        world.fetcher.ChangedFiles.clear();
        blocks.clear();
        // The records of the first round would otherwise let the second find files it did not
        // record itself.
        world.env.prefs->ClearFiles();
        usePreUpdate(QString::fromLatin1(value));
        const QByteArray old = InstallWorld::contents(20000, 1);
        world.env.writeGameFile(XLua, old);
        world.storeFile(XLua, old);
        const LumoraFilePtr elsewhere = changed(QStringLiteral("Interface\\AddOns\\Y\\Y.lua"), "fits", 2);
        // 400 KiB cannot fit into the 256 KiB of the mounted file system, while the old copy of
        // 20000 bytes does. The write therefore fails part of the way through.
        const LumoraFilePtr tooBig = changed(XLua, InstallWorld::contents(400 * 1024, 2));
        const LumoraFilePtr later = changed(QStringLiteral("Interface\\AddOns\\X\\later.lua"), "later", 2);
        QString log;
        extract();
        try {
            SaveExtractedFiles(LumoraContext::current(), world.fetcher.ChangedFiles, log);
            FAIL() << "no error raised";
        } catch (const LumoraError& error) {
            // What failed, where, and the system's reason (closing the file used to lose it).
            EXPECT_EQ(error.message(),
                      QStringLiteral("The file %1 could not be written: %2/X.lua: No space left on device")
                          .arg(XLua, m_mountPoint));
        }
        EXPECT_EQ(world.env.readGameFile(XLua), old);
        // Neither the half-written copy nor the file listed after it may be left in the folder,
        // hidden names included.
        EXPECT_EQ(QDir(m_mountPoint).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("X.lua")});
        EXPECT_FALSE(world.env.gameFileExists(QStringLiteral("Interface\\AddOns\\Y")));

        // Saving after the error must change nothing: the file that would have fitted and the one
        // never reached get no record, and X.lua keeps its old sum.
        SaveFiles(LumoraContext::current(), world.fetcher.ChangedFiles);
        EXPECT_EQ(world.env.prefs->GetFileIndex(elsewhere->fileName), -1);
        EXPECT_EQ(storedSum(XLua), InstallWorld::md5(old));
        EXPECT_EQ(world.env.prefs->GetFileIndex(later->fileName), -1);
        EXPECT_FALSE(tooBig->install);
        QFile::remove(world.env.gamePath() + QStringLiteral("/Interface/AddOns/Y/Y.lua"));
    }
}

} // namespace
