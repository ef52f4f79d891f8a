/*
 * Takes, lists, prunes and restores snapshots of a game folder's WTF tree and checks what each
 * step leaves on disk. Most of the restore tests follow one path: write a WTF tree, take() it into
 * a .tar.zst, change the tree, restore() it, then compare maps of relative path to bytes read
 * before and after. Besides WTF they look at the trash, which must hold what was replaced, and at
 * the names in the game root, where no working files may stay. Input that take() would not produce
 * is built by hand, either as dummy files for the retention or as archives written directly with
 * libarchive.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "install/SavedVariablesSnapshots.h"
#include "support/FolderTrash.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

namespace {

using Snapshots = SavedVariablesSnapshots;
using Files = QMap<QString, QByteArray>;

// The text has no offset, so Qt parses it as local time; setTimeSpec then keeps the clock digits
// and only relabels them as UTC. Without it the ids would shift with the machine's time zone,
// while "2026-12-21T05:00:00" has to give 20261221-050000 everywhere.
QDateTime at(const char* utc) {
    QDateTime time = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate);
    time.setTimeSpec(Qt::UTC);
    return time;
}

// A small WTF folder: settings, two accounts, a character, two addons and the game's .bak copies.
Files wtfFiles(const QByteArray& revision) {
    // The revision is part of the bytes of all eight files, so two revisions share their names but
    // differ in every file, and one file left unrestored breaks the comparison. Keys are relative
    // to WTF, the same form filesBelow() returns.
    return {
        {QStringLiteral("Config.wtf"), "SET gxWindow \"1\"\n" + revision},
        {QStringLiteral("Account/ALICE/SavedVariables/Alpha.lua"), "AlphaDB = {" + revision + "}\n"},
        {QStringLiteral("Account/ALICE/SavedVariables/Alpha.lua.bak"), "AlphaDB = {old " + revision + "}\n"},
        {QStringLiteral("Account/ALICE/SavedVariables/Beta.lua"), "BetaDB = {" + revision + "}\n"},
        {QStringLiteral("Account/ALICE/Realm/Hero/SavedVariables/Alpha.lua"), "AlphaCharDB = {" + revision + "}\n"},
        {QStringLiteral("Account/ALICE/Realm/Hero/layout-local.txt"), "layout " + revision},
        {QStringLiteral("Account/BOB/SavedVariables/Alpha.lua"), "AlphaDB = {bob " + revision + "}\n"},
        {QStringLiteral("Account/BOB/SavedVariables/Gamma.lua"), "GammaDB = {" + revision + "}\n"},
    };
}

// GoogleTest builds a new fixture for each test, so no snapshot, trashed file or preference object
// is carried from one test to the next through these members.
class SnapshotsTest : public ::testing::Test {
protected:
    // The game folder starts without a WTF. Tests that need one write it themselves, and the test
    // of a game folder without WTF relies on its absence.
    void SetUp() override { env.makeGameFolder(); }

    QString wtfPath() const { return env.gamePath() + QStringLiteral("/WTF"); }
    QString folder() const { return snapshots.folder(); }

    // Overwrites and adds but never deletes: files on disk that are not in the map stay, so a test
    // that wants a file gone has to remove it itself.
    void writeWtf(const Files& files) {
        for (auto it = files.begin(); it != files.end(); ++it)
            env.writeGameFile(QStringLiteral("WTF/") + it.key(), it.value());
    }
    Files readWtf() const { return filesBelow(wtfPath()); }
    // Reads a whole tree into a map, so one comparison covers missing, extra and changed files.
    // Empty folders do not appear in it, and a root that does not exist gives an empty map.
    static Files filesBelow(const QString& root) {
        Files files;
        // Hidden and System entries are listed too, so a leftover dot file or an odd file type
        // makes the comparison fail instead of going unnoticed. Linked folders are not entered, as
        // FollowSymlinks is not set.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            files.insert(QDir(root).relativeFilePath(path), file.readAll());
        }
        return files;
    }
    // Keeps the order of list(), so comparing ids checks the sorting as well as the contents.
    QStringList ids() const {
        QStringList list;
        for (const Snapshots::Snapshot& snapshot : snapshots.list())
            list.append(snapshot.id);
        return list;
    }
    // A snapshot file of a given size that is not a real archive: the retention only looks at the listing.
    void placeSnapshot(const QString& id, qint64 size) {
        // The retention test removes the whole folder before each case, so it has to be made again
        // here.
        QDir().mkpath(folder());
        QFile file(folder() + u'/' + id + QStringLiteral(".tar.zst"));
        // ASSERT_TRUE needs a function returning void and leaves only this helper; the calling
        // test runs on with the failure recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    // Hidden names are included so that a working folder with a leading dot would show up. The
    // sort is case-sensitive, which is why outside.txt comes after WTF in the expected lists.
    QStringList gameRootNames() const {
        return QDir(env.gamePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Has to be declared before trash, whose path is built from env.root(). Members are destroyed
    // in reverse order, so env also outlives the other two.
    TestEnvironment env;
    // No call hands this to restore(), yet the tests expect the replaced files in it: constructing
    // it is what puts it into effect.
    FolderTrash trash{env.root() + QStringLiteral("/trash")};
    Snapshots snapshots;
};

TEST_F(SnapshotsTest, AWholeRestorePutsTheSnapshotBackAndSendsTheCurrentWtfToTheTrash) {
    const Files one = wtfFiles("1");
    writeWtf(one);
    // A link in WTF could lead anywhere: it is neither followed nor archived.
    env.writeGameFile(QStringLiteral("outside.txt"), "not saved variables");
    // The link is present while the snapshot is taken. The map it is later compared with has no
    // link.txt, so an archived link or a copy of its target would fail the test.
    ASSERT_TRUE(QFile::link(env.gamePath() + QStringLiteral("/outside.txt"), wtfPath() + QStringLiteral("/link.txt")));
    const std::optional<Snapshots::Snapshot> taken = snapshots.take(env.game(), at("2026-12-21T05:00:00"));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, QStringLiteral("20261221-050000"));
    EXPECT_EQ(ids(), QStringList{taken->id});
    EXPECT_GT(taken->size, 0);
    // Only the whole archive lies in the folder, with the record of its game folder.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{taken->id + QStringLiteral(".folder"), taken->id + QStringLiteral(".tar.zst")}));

    // The game changes every file, adds one and loses one.
    QFile::remove(wtfPath() + QStringLiteral("/link.txt"));
    writeWtf(wtfFiles("2"));
    env.writeGameFile(QStringLiteral("WTF/Account/CAROL/SavedVariables/Alpha.lua"), "new account");
    QFile::remove(wtfPath() + QStringLiteral("/Config.wtf"));
    // Read from disk after the edits: revision 2 without Config.wtf but with CAROL's file. This
    // exact state has to turn up in the trash.
    const Files current = readWtf();

    const Snapshots::Restored restored = snapshots.restore(taken->id, env.game());
    // Equality also means that CAROL's file is gone: a whole restore replaces the tree and does
    // not merge into it.
    EXPECT_EQ(readWtf(), one);
    EXPECT_EQ(restored.files, one.size());
    // Counts items moved to the trash, not files: WTF goes there as one folder, whatever it holds.
    EXPECT_EQ(restored.trashed, 1);
    EXPECT_EQ(trash.trashedNames(), QStringList{QStringLiteral("WTF")});
    EXPECT_EQ(filesBelow(trash.filesPath() + QStringLiteral("/WTF")), current);
    // Nothing of the restore is left beside WTF.
    EXPECT_EQ(gameRootNames(),
              (QStringList{QStringLiteral("Interface"), QStringLiteral("WTF"), QStringLiteral("outside.txt")}));
}

// Each game folder (one per flavour of the game) keeps its own saved variables: a snapshot goes back only
// into the folder it was taken of. One taken before snapshots recorded their folder counts as one of the
// stored game folder.
TEST_F(SnapshotsTest, ASnapshotGoesBackOnlyIntoTheGameFolderItWasTakenOf) {
    writeWtf(wtfFiles("retail"));
    const std::optional<Snapshots::Snapshot> taken = snapshots.take(env.game(), at("2026-12-21T05:00:00"));
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->folderRecorded);
    const QString classicPath = env.root() + QStringLiteral("/World of Warcraft Classic");
    ASSERT_TRUE(QDir().mkpath(classicPath + QStringLiteral("/WTF")));
    QFile config(classicPath + QStringLiteral("/WTF/Config.wtf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("classic");
    config.close();
    const FileItem classic = FileItem::fromPath(classicPath);

    // Looked up afresh, so the game folder checked below is the one find() reports and not just
    // what take() returned.
    const std::optional<Snapshots::Snapshot> listed = snapshots.find(taken->id);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->gameFolder, env.gamePath());
    EXPECT_TRUE(Snapshots::belongsTo(*listed, env.game()));
    EXPECT_FALSE(Snapshots::belongsTo(*listed, classic));
    // The same folder through a link is the same folder.
    ASSERT_TRUE(QFile::link(env.gamePath(), env.root() + QStringLiteral("/retail-link")));
    EXPECT_TRUE(Snapshots::belongsTo(*listed, FileItem::fromPath(env.root() + QStringLiteral("/retail-link"))));

    // The first round restores everything, the second only one addon. Both have to check the
    // folder before they touch anything.
    for (const QString& addon : {QString(), QStringLiteral("Alpha")}) {
        SCOPED_TRACE(addon.toStdString());
        try {
            snapshots.restore(taken->id, classic, addon);
            ADD_FAILURE() << "restored into another game folder";
        } catch (const LumoraError& error) {
            EXPECT_TRUE(error.message().contains(
                QStringLiteral("was taken of the game folder %1, not of %2").arg(env.gamePath(), classicPath)))
                << error.message().toStdString();
        }
        // The refused restore must leave the other folder's single file as it was and put nothing
        // beside it.
        EXPECT_EQ(filesBelow(classicPath + QStringLiteral("/WTF")), (Files{{QStringLiteral("Config.wtf"), "classic"}}));
        EXPECT_TRUE(trash.trashedNames().isEmpty());
    }

    // Without its record: the stored game folder's, unless none is stored.
    ASSERT_TRUE(QFile::remove(folder() + u'/' + taken->id + QStringLiteral(".folder")));
    // The fallback tested next is the stored game folder, so the stored path has to be this one or
    // the expectations after it would prove nothing.
    ASSERT_EQ(LumoraContext::current().installation.wowPath, env.gamePath());
    EXPECT_FALSE(snapshots.find(taken->id)->folderRecorded);
    EXPECT_EQ(snapshots.find(taken->id)->gameFolder, env.gamePath());
    EXPECT_THROW(snapshots.restore(taken->id, classic), LumoraError);
    // With no folder to fall back on, a snapshot without a record belongs to no folder, and even
    // the one it was taken of is refused.
    snapshots.setUnrecordedFolder(QString());
    EXPECT_THROW(snapshots.restore(taken->id, env.game()), LumoraError);
    snapshots.setUnrecordedFolder(env.gamePath());
    EXPECT_EQ(snapshots.restore(taken->id, env.game()).files, wtfFiles("retail").size());
}

TEST_F(SnapshotsTest, AGameFolderWithoutWtfTakesNoSnapshotAndARestoreMakesIt) {
    // Having nothing to archive is not an error: take() returns an empty optional here, while a
    // snapshot that cannot be written throws.
    EXPECT_FALSE(snapshots.take(env.game()));
    EXPECT_TRUE(ids().isEmpty());

    // A WTF folder spelled in another case is the same folder, and keeps its spelling.
    const Files one = wtfFiles("1");
    for (auto it = one.begin(); it != one.end(); ++it)
        env.writeGameFile(QStringLiteral("wtf/") + it.key(), it.value());
    const std::optional<Snapshots::Snapshot> taken = snapshots.take(env.game());
    ASSERT_TRUE(taken);
    // With the folder gone the restore has nothing to move away, so trashed is 0, and the new
    // folder gets the standard spelling WTF although the snapshot was taken of wtf.
    QDir(env.gamePath() + QStringLiteral("/wtf")).removeRecursively();
    EXPECT_EQ(snapshots.restore(taken->id, env.game()).trashed, 0);
    EXPECT_EQ(filesBelow(env.gamePath() + QStringLiteral("/WTF")), one);

    env.writeGameFile(QStringLiteral("WTF/Config.wtf"), "changed");
    // Now the folder exists again in lower case. On a case-sensitive file system a restore that
    // insisted on WTF would leave two folders side by side.
    QDir(env.gamePath()).rename(QStringLiteral("WTF"), QStringLiteral("wtf"));
    snapshots.restore(taken->id, env.game());
    EXPECT_EQ(filesBelow(env.gamePath() + QStringLiteral("/wtf")), one);
    EXPECT_FALSE(QFileInfo::exists(env.gamePath() + QStringLiteral("/WTF")));
}

TEST_F(SnapshotsTest, TheListIsNewestFirstWithLaterSnapshotsOfTheSameSecondNumbered) {
    writeWtf(wtfFiles("1"));
    // The times are deliberately out of order, and one second comes three times, so neither the
    // sorting nor the numbering can pass just by following the order of the calls.
    for (const char* time : {"2026-12-20T10:00:00", "2026-12-21T09:30:00", "2026-12-21T09:30:00", "2026-12-19T23:59:59",
                             "2026-12-21T09:30:00"})
        ASSERT_TRUE(snapshots.take(env.game(), at(time)));
    // What is not a whole snapshot is not listed, and a stopped one is cleaned by the next.
    QFile(folder() + QStringLiteral("/.20261222-000000.tar.zst.part")).open(QIODevice::WriteOnly);
    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // name has the right ending but no time in front.
    QFile(folder() + QStringLiteral("/notes.tar.zst")).open(QIODevice::WriteOnly);
    QFile(folder() + QStringLiteral("/20261222-000000.tar")).open(QIODevice::WriteOnly);
    // Within one second the highest number is the newest, so -3 comes before -2 and the id without
    // a number comes last of the three.
    const QStringList expected = {QStringLiteral("20261221-093000-3"), QStringLiteral("20261221-093000-2"),
                                  QStringLiteral("20261221-093000"), QStringLiteral("20261220-100000"),
                                  QStringLiteral("20261219-235959")};
    EXPECT_EQ(ids(), expected);
    // The first entry is 20261221-093000-3: the number is not part of the time read from the id.
    EXPECT_EQ(snapshots.list().first().taken, at("2026-12-21T09:30:00"));

    ASSERT_TRUE(snapshots.take(env.game(), at("2026-12-18T00:00:00")));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/.20261222-000000.tar.zst.part")));
    // The snapshot written last has the earliest time and sorts last, so the order follows the
    // time in the id and not the moment of writing.
    EXPECT_EQ(ids().last(), QStringLiteral("20261218-000000"));
}

TEST_F(SnapshotsTest, RetentionKeepsTheNewestWithinCountAndSizeAndAlwaysTheNewest) {
    struct Case {
        const char* what;
        int count;
        qint64 maxBytes;
        QList<qint64> sizesNewestFirst;
        int kept;
    };
    // Sizes add up from the newest. With a limit of 250 and files of 100, two make 200 and fit,
    // the third would make 300, so 2 are kept; with a limit of 300 the third just fits. In the
    // case of 100, 200, 10 the second already makes 300 and ends the run, though 100 and 10 alone
    // would be 110.
    const Case cases[] = {
        {"within both limits", 10, 1000, {100, 100, 100}, 3},
        {"over the count", 2, 1000, {100, 100, 100, 100}, 2},
        {"over the size", 10, 250, {100, 100, 100, 100}, 2},
        {"exactly the size", 10, 300, {100, 100, 100, 100}, 3},
        {"a newest larger than the limit stays alone", 10, 50, {100, 10, 10}, 1},
        // Once one does not fit, the older ones go too, though a small one would fit.
        {"an older small one after a large one", 10, 250, {100, 200, 10}, 1},
        {"count of one", 1, 1000, {10, 10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        QStringList all;
        for (qsizetype i = 0; i < c.sizesNewestFirst.size(); ++i) {
            // The day counts down from 28 as the index goes up, giving 20261228, 20261227 and so
            // on, so the order of the sizes is also the order list() returns. Seven or fewer
            // entries keep the day at two digits.
            const QString id = QStringLiteral("202612%1-120000").arg(28 - i, 2, 10, QChar(u'0'));
            placeSnapshot(id, c.sizesNewestFirst.at(i));
            all.append(id);
        }
        const QList<Snapshots::Snapshot> deleted = snapshots.prune({c.count, c.maxBytes});
        // The kept ones have to be the front of the list without gaps, not just the right number.
        EXPECT_EQ(ids(), all.mid(0, c.kept));
        EXPECT_EQ(deleted.size(), all.size() - c.kept);
    }
}

TEST_F(SnapshotsTest, RetentionComesFromThePreferencesWithTheDefaultsForMissingOrBadValues) {
    struct Case {
        const char* count;
        const char* maxSize;
        int expectedCount;
        qint64 expectedBytes;
    };
    // Sizes are given in units of 1,000,000 bytes, so "20" becomes 20,000,000. Zero, negative
    // numbers, words and "1e3" fall back to the defaults, while spaces around a number are
    // ignored. The last size times 1,000,000 is about 10^23, beyond the 9.2 * 10^18 a qint64
    // holds, so it has to stop at the maximum instead of wrapping.
    const Case cases[] = {
        {nullptr, nullptr, 10, 500'000'000},
        {"3", "20", 3, 20'000'000},
        {"0", "-5", 10, 500'000'000},
        {"many", "1e3", 10, 500'000'000},
        {" 4 ", "99999999999999999", 4, std::numeric_limits<qint64>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count ? c.count : "missing");
        // The case without values has to come first: the preferences keep what earlier rounds set,
        // and nothing here removes them.
        if (c.count) {
            env.prefs->SetPref(PreferenceKeys::SnapshotCount.key(), QString::fromLatin1(c.count));
            env.prefs->SetPref(PreferenceKeys::SnapshotMaxSize.key(), QString::fromLatin1(c.maxSize));
        }
        const Snapshots::Retention retention = Snapshots::retention(env.prefs);
        EXPECT_EQ(retention.count, c.expectedCount);
        EXPECT_EQ(retention.maxBytes, c.expectedBytes);
    }
    // The switch has not been set at this point, so this checks that snapshots are on by default.
    EXPECT_TRUE(Snapshots::enabled(env.prefs));
    env.prefs->SetPref(PreferenceKeys::Snapshots.key(), QStringLiteral("0"));
    EXPECT_FALSE(Snapshots::enabled(env.prefs));
}

TEST_F(SnapshotsTest, TheFilesOfAnAddonAreItsSavedVariablesOfEveryAccountAndCharacter) {
    // SavedVariables counts only at two depths: one folder below Account (an account) or three
    // (account, realm, character). With two, as in ALICE/Realm, or four, as in
    // ALICE/Realm/Hero/Pet, the file belongs to no addon. The file name has to be the whole addon
    // name plus .lua or .lua.bak, ignoring case.
    const struct {
        const char* name;
        bool alpha;
    } cases[] = {
        {"Account/ALICE/SavedVariables/Alpha.lua", true},
        {"Account/ALICE/SavedVariables/Alpha.lua.bak", true},
        {"account/alice/savedvariables/ALPHA.LUA", true},
        {"Account/ALICE/Realm/Hero/SavedVariables/Alpha.lua", true},
        {"Account/ALICE/Realm/Hero/SavedVariables/Alpha.lua.bak", true},
        {"Account/ALICE/SavedVariables/AlphaExtra.lua", false},
        {"Account/ALICE/SavedVariables/Alpha.lua.old", false},
        {"Account/ALICE/SavedVariables/Alpha", false},
        {"Account/ALICE/Alpha.lua", false},
        {"Account/ALICE/Realm/SavedVariables/Alpha.lua", false},
        {"Account/ALICE/Realm/Hero/Pet/SavedVariables/Alpha.lua", false},
        {"Other/ALICE/SavedVariables/Alpha.lua", false},
        {"Account/ALICE/Realm/Hero/Alpha.lua", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Snapshots::isAddonFile(QString::fromLatin1(c.name), QStringLiteral("Alpha")), c.alpha);
    }
    // An empty addon name plus ".lua" would match this very file, so an empty name has to be
    // refused before names are compared.
    for (const char* bad : {"", "..", "A/B"})
        EXPECT_FALSE(Snapshots::isAddonFile(QStringLiteral("Account/A/SavedVariables/.lua"), QString::fromLatin1(bad)));
}

TEST_F(SnapshotsTest, RestoringOneAddonPutsBackOnlyItsFilesAndTrashesTheCurrentOnes) {
    const Files one = wtfFiles("1");
    writeWtf(one);
    const std::optional<Snapshots::Snapshot> taken = snapshots.take(env.game());
    ASSERT_TRUE(taken);
    const Files two = wtfFiles("2");
    writeWtf(two);
    // One account the addon's files were in is gone meanwhile; another has appeared.
    QDir(wtfPath() + QStringLiteral("/Account/BOB")).removeRecursively();
    env.writeGameFile(QStringLiteral("WTF/Account/CAROL/SavedVariables/Alpha.lua"), "carol");
    // Starts from the disk as it is now, with BOB gone and CAROL present, so everything outside
    // the addon is expected to stay, including BOB's missing Gamma.lua.
    Files expected = readWtf();

    // The addon is named in lower case while its files are spelled Alpha, so the lookup has to
    // ignore case here too.
    const Snapshots::Restored restored = snapshots.restore(taken->id, env.game(), QStringLiteral("alpha"));
    const QStringList alpha = {
        QStringLiteral("Account/ALICE/SavedVariables/Alpha.lua"),
        QStringLiteral("Account/ALICE/SavedVariables/Alpha.lua.bak"),
        QStringLiteral("Account/ALICE/Realm/Hero/SavedVariables/Alpha.lua"),
        QStringLiteral("Account/BOB/SavedVariables/Alpha.lua"),
    };
    for (const QString& name : alpha)
        expected.insert(name, one.value(name));
    EXPECT_EQ(readWtf(), expected);
    EXPECT_EQ(restored.files, 4);
    // Four files come back but only ALICE's three had a current version to move away. CAROL's
    // Alpha.lua is not in the snapshot, so it is neither replaced nor trashed.
    EXPECT_EQ(restored.trashed, 3);
    QStringList trashed = trash.trashedNames();
    // Only the number is compared: two of the three files are both called Alpha.lua, and the trash
    // has to keep them apart.
    EXPECT_EQ(trashed.size(), 3) << trashed.join(u',').toStdString();
    EXPECT_EQ(gameRootNames(), (QStringList{QStringLiteral("Interface"), QStringLiteral("WTF")}));

    // An addon the snapshot knows nothing of changes nothing.
    const Files before = readWtf();
    // Asking for an addon without files in the snapshot is an error, not a restore of zero files.
    EXPECT_THROW(snapshots.restore(taken->id, env.game(), QStringLiteral("Delta")), LumoraError);
    EXPECT_EQ(readWtf(), before);
    EXPECT_THROW(snapshots.restore(QStringLiteral("20990101-000000"), env.game()), LumoraError);
}

// Writes an archive whose entries a test chooses, as someone who replaced a snapshot file could.
struct HostileEntry {
    const char* name;
    // A libarchive file type. Anything but a regular file is written without contents.
    int type = AE_IFREG;
    const char* link = nullptr;
    // A tar hard link is not a file type of its own but an entry with a link name, so it needs
    // this flag beside the type.
    bool hardlink = false;
};

// Goes around take() and writes the names exactly as listed. It returns void because ASSERT_EQ
// needs that; a failure leaves only this function.
void writeArchive(const QString& path, const QList<HostileEntry>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_zstd(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const HostileEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name);
        archive_entry_set_filetype(entry, unsigned(e.type));
        archive_entry_set_perm(entry, 0644);
        // Links and special files get no bytes and thus size 0; only a plain file carries the
        // payload that tests look for after a restore.
        const QByteArray data = e.type == AE_IFREG && !e.hardlink ? QByteArray("payload") : QByteArray();
        if (e.link && e.hardlink)
            archive_entry_set_hardlink(entry, e.link);
        else if (e.link)
            archive_entry_set_symlink(entry, e.link);
        // The size is part of the tar header, so it has to be set before the header is written,
        // and libarchive accepts no more data than it announces.
        archive_entry_set_size(entry, data.size());
        archive_write_header(a, entry);
        if (!data.isEmpty())
            archive_write_data(a, data.constData(), size_t(data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and flushes the compressor; the file is complete only
    // after this.
    archive_write_close(a);
    archive_write_free(a);
}

TEST_F(SnapshotsTest, AnArchiveWithAnEntryThatCouldLeaveWtfIsRefusedWholeAndChangesNothing) {
    // Two of the names, WTF//Config.wtf and ./WTF/Config.wtf, would still land inside WTF. They
    // are refused as well, so a name has to be in plain form and not merely resolve to a place in
    // WTF.
    const QList<HostileEntry> hostile = {
        {"../escaped.lua"},
        {"WTF/../../escaped.lua"},
        {"WTF/Account/../../../escaped.lua"},
        {"/tmp/escaped.lua"},
        {"WTF//Config.wtf"},
        {"./WTF/Config.wtf"},
        {"Interface/AddOns/Evil/Evil.lua"},
        {"escaped.lua"},
        {"WTF/Account/link", AE_IFLNK, "/etc"},
        {"WTF/Account/up", AE_IFLNK, "../../.."},
        {"WTF/Account/hard.lua", AE_IFREG, "WTF/Config.wtf", true},
        {"WTF/fifo", AE_IFIFO},
        {"WTF/dev", AE_IFCHR},
    };
    const Files current = wtfFiles("current");
    writeWtf(current);
    QDir().mkpath(folder());
    for (const HostileEntry& entry : hostile) {
        SCOPED_TRACE(entry.name);
        const QString id = QStringLiteral("20261221-000000");
        const QString path = folder() + u'/' + id + QStringLiteral(".tar.zst");
        QFile::remove(path);
        // A harmless entry first: the bad one comes after something was already extracted.
        writeArchive(path, {{"WTF", AE_IFDIR}, {"WTF/Config.wtf"}, entry});
        for (const QString& addon : {QString(), QStringLiteral("Alpha")}) {
            try {
                snapshots.restore(id, env.game(), addon);
                ADD_FAILURE() << "the archive was restored";
            } catch (const LumoraError& error) {
                // An error alone is not enough: the message has to say that nothing was changed,
                // and the checks below hold the restore to that.
                EXPECT_TRUE(error.message().contains(QStringLiteral("nothing was changed")))
                    << error.message().toStdString();
            }
            EXPECT_EQ(readWtf(), current);
            EXPECT_TRUE(trash.trashedNames().isEmpty());
            EXPECT_EQ(gameRootNames(), (QStringList{QStringLiteral("Interface"), QStringLiteral("WTF")}));
            // How far a name with ../ climbs depends on the folder the extraction works in, so
            // both the folder above the game folder and the game folder itself are checked.
            EXPECT_FALSE(QFileInfo::exists(env.root() + QStringLiteral("/escaped.lua")));
            EXPECT_FALSE(QFileInfo::exists(env.gamePath() + QStringLiteral("/escaped.lua")));
            EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/escaped.lua")));
        }
    }
    // A file that is no archive at all is refused the same way.
    const QString path = folder() + QStringLiteral("/20261221-000000.tar.zst");
    QFile::remove(path);
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not an archive");
    // QFile buffers its writes, so it has to be closed before the restore reads the file. The id
    // is well formed, which leaves the contents as the reason for the refusal.
    garbage.close();
    EXPECT_THROW(snapshots.restore(QStringLiteral("20261221-000000"), env.game()), LumoraError);
    EXPECT_EQ(readWtf(), current);
}

TEST_F(SnapshotsTest, AFileNamedTwiceInDifferentCaseIsRestoredOnce) {
    writeWtf({{QStringLiteral("Account/A/SavedVariables/Alpha.lua"), "current"}});
    QDir().mkpath(folder());
    const QString id = QStringLiteral("20261221-000000");
    writeArchive(
        folder() + u'/' + id + QStringLiteral(".tar.zst"),
        {{"WTF", AE_IFDIR}, {"WTF/Account/A/SavedVariables/Alpha.lua"}, {"WTF/account/a/savedvariables/ALPHA.lua"}});
    // The first round replaces "current" with the payload. The second starts from that result, so
    // there the count and the single name are what show that the duplicate was dropped; on a
    // case-sensitive file system two spellings would give two files.
    for (const QString& addon : {QStringLiteral("Alpha"), QString()}) {
        SCOPED_TRACE(addon.toStdString());
        const Snapshots::Restored restored = snapshots.restore(id, env.game(), addon);
        EXPECT_EQ(restored.files, 1);
        EXPECT_EQ(readWtf(), (Files{{QStringLiteral("Account/A/SavedVariables/Alpha.lua"), "payload"}}));
    }
}

TEST_F(SnapshotsTest, ARestoreWhoseTrashFailsLeavesTheCurrentWtf) {
    writeWtf(wtfFiles("1"));
    const std::optional<Snapshots::Snapshot> taken = snapshots.take(env.game());
    ASSERT_TRUE(taken);
    const Files two = wtfFiles("2");
    // The disk has to differ from the snapshot, or a restore that went through despite the error
    // would look the same as one that changed nothing.
    writeWtf(two);
    trash.failMoves = true;
    for (const QString& addon : {QString(), QStringLiteral("Alpha")}) {
        EXPECT_THROW(snapshots.restore(taken->id, env.game(), addon), LumoraError);
        EXPECT_EQ(readWtf(), two);
    }
}

TEST_F(SnapshotsTest, ASnapshotThatCannotBeWrittenFailsNamingWhyAndLeavesNoArchive) {
    writeWtf(wtfFiles("1"));
    // The snapshots' folder cannot be made where a file stands in its way.
    QDir().mkpath(QFileInfo(folder()).path());
    // Creates an empty file at the path where the folder belongs, so making the folder fails
    // whatever rights the test runs with.
    QFile(folder()).open(QIODevice::WriteOnly);
    try {
        snapshots.take(env.game());
        ADD_FAILURE() << "the snapshot was taken";
    } catch (const LumoraError& error) {
        EXPECT_TRUE(error.message().contains(folder())) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("in the way"))) << error.message().toStdString();
    }
    // Clears the way for the second half, which needs a real folder at this path as its mount
    // point.
    QFile::remove(folder());

    // A full disk: a file system of its own, smaller than the WTF folder (only where the test may mount).
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    QDir().mkpath(folder());
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(folder()).constData(), "tmpfs", 0, "size=256k"), 0);
    // 2,000,000 bytes against a file system of 256 KiB: the data must hardly compress, or zstd
    // would make the snapshot fit and nothing would fail.
    QByteArray noise(2'000'000, Qt::Uninitialized);
    quint32 state = 12345;
    for (char& c : noise) {
        // A linear congruential generator with a fixed start, so each run writes the same bytes.
        // Unsigned arithmetic wraps at 2^32, which it relies on.
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short periods,
        // which a compressor could exploit.
        c = char(state >> 24);
    }
    env.writeGameFile(QStringLiteral("WTF/Account/ALICE/SavedVariables/Huge.lua"), noise);
    try {
        snapshots.take(env.game());
        ADD_FAILURE() << "the snapshot was taken";
    } catch (const LumoraError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("space"), Qt::CaseInsensitive))
            << error.message().toStdString();
    }
    // Has to be checked while still mounted: afterwards the folder underneath would show, which is
    // empty in any case. Hidden files count, so a partly written archive would be found.
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    ::umount(QFile::encodeName(folder()).constData());
}

} // namespace
