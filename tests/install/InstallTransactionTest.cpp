// An update stopped at every step it takes on the disk (killed, or failing there), and what the next
// start makes of it: the old release or the new one, whole, and nothing of the program's own left.

#include <gtest/gtest.h>

#include <atomic>

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QUrl>

#include "InstallTestSupport.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "install/Extraction.h"
#include "install/InstallFileLayer.h"
#include "install/InstallJournal.h"
#include "install/UpdateRollback.h"
#include "net/DownloadResult.h"
#include "platform/Platform.h"
#include "support/FolderTrash.h"
#include "support/QtPrinters.h"

using namespace FileCheckingAndInstallFunctions;

namespace {

/// Thrown by the failing layer to stand for the program being killed at that operation.
struct Killed {};

/// The system's layer, failing (or stopping the program) from the operation after the first allowed ones
/// of one kind on.
class FailingFileLayer : public InstallFileLayer {
public:
    // Writes covers both new files and appends to a file. Removing, making folders and
    // synchronising are not counted and go straight to the system.
    enum class Counted { Writes, Renames };
    // Kill leaves through an exception that is not a LumoraError. Fail returns false with an error
    // text, as a disk that reports an error would.
    enum class How { Kill, Fail };

    // The first allowed operations of the counted kind succeed and the later ones are refused: 0
    // refuses the very first, 2 lets two pass and refuses the third.
    FailingFileLayer(Counted counted, How how, int allowed)
        : m_counted(counted)
        , m_how(how)
        , m_allowed(allowed) {}

    // Stays false when the update needed no more operations than were allowed, which tells a test
    // that it has gone past the last step.
    bool triggered() const { return m_triggered; }

    bool writeNew(const QString& path, const QByteArray& data, bool durable, QString* error) override {
        if (refuse(Counted::Writes, error)) {
            // A write killed half-way leaves half a file.
            if (m_how == How::Kill)
                system().writeNew(path, data.left(data.size() / 2), false, nullptr);
            return stop();
        }
        return system().writeNew(path, data, durable, error);
    }
    // A refused append writes nothing in either mode, so the file keeps exactly the lines it had.
    bool appendDurably(const QString& path, const QByteArray& data, QString* error) override {
        if (refuse(Counted::Writes, error))
            return stop();
        return system().appendDurably(path, data, error);
    }
    bool rename(const QString& from, const QString& to, QString* error) override {
        // The refusal lasts: once one rename has failed, those meant to undo earlier ones fail
        // too, and putting things right is left to the next start.
        if (refuse(Counted::Renames, error))
            return stop();
        return system().rename(from, to, error);
    }
    // Still works after a refusal, so an update that fails can remove the files it has already
    // written.
    bool remove(const QString& path, QString* error) override { return system().remove(path, error); }
    bool makeFolder(const QString& path, QString* error) override { return system().makeFolder(path, error); }
    bool syncFileSystem(const QString& path, QString* error) override { return system().syncFileSystem(path, error); }
    bool exists(const QString& path) const override { return system().exists(path); }
    qint64 fileLength(const QString& path) const override { return system().fileLength(path); }
    QByteArray read(const QString& path, bool* ok) const override { return system().read(path, ok); }

private:
    bool refuse(Counted kind, QString* error) {
        // The kind is compared first, so other operations do not use up the allowance. The atomic
        // increment gives each thread its own number: with 2 allowed, the numbers 0 and 1 pass and
        // 2 is refused.
        if (kind != m_counted || m_done++ < m_allowed)
            return false;
        m_triggered = true;
        if (error)
            *error = QStringLiteral("Input/output error");
        return true;
    }
    // Called only after refuse() has filled in the error. The return value is what the refused
    // operation reports to its caller.
    bool stop() {
        if (m_how == How::Kill)
            throw Killed{};
        return false;
    }

    Counted m_counted;
    How m_how;
    int m_allowed;
    // The files are written and renamed on several threads at once.
    std::atomic<int> m_done{0};
    std::atomic<bool> m_triggered{false};
};

using Tree = QMap<QString, QByteArray>;

class InstallTransactionTest : public ::testing::Test {
protected:
    // The layers are locals of the test bodies, so the global pointer is reset here as well in
    // case a failed assertion left a test before its own reset.
    ~InstallTransactionTest() override { InstallFileLayer::setCurrent(nullptr); }

    // The game folder and the program's folder, file by file (relative to the test's root).
    Tree tree() const {
        Tree files;
        for (const QString& top : {world.env.gamePath(), world.env.appPath()}) {
            // Hidden and system entries are included so that a leftover temporary file shows up as
            // a difference between two trees.
            QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile file(path);
                EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
                // Cuts off the root and the slash after it: with the root /tmp/t, the file
                // /tmp/t/app/x is stored as app/x.
                files.insert(path.mid(world.env.root().size() + 1), file.readAll());
            }
        }
        return files;
    }
    // Lets two states be compared as releases, whatever backups lie beside the files. The
    // .PreUpdate mark is looked for anywhere in the path.
    static Tree withoutBackups(const Tree& files) {
        Tree release;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!it.key().contains(QStringLiteral(".PreUpdate")))
                release.insert(it.key(), it.value());
        }
        return release;
    }
    // An empty folder does not appear in tree(), so folders are listed on their own. The list is
    // sorted because the iterator promises no order.
    QStringList folders() const {
        QStringList found;
        QDirIterator it(world.env.gamePath(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        found.sort();
        return found;
    }

    // The installed release 1, with the backups its own update left, and its stored records.
    void installOldRelease() {
        // Both folders and the stored records are rebuilt from nothing, so a round that stopped
        // half-way cannot influence the next one.
        QDir(world.env.gamePath()).removeRecursively();
        QDir(world.env.appPath()).removeRecursively();
        world.env.makeGameFolder();
        QDir().mkpath(world.env.appPath());
        world.env.prefs->ClearFiles();
        for (auto it = oldRelease.cbegin(); it != oldRelease.cend(); ++it) {
            world.env.writeGameFile(it.key(), it.value());
            world.storeFile(it.key(), it.value());
        }
        // These backups hold text that differs from release 1, so a test can tell whether a backup
        // is the earlier one or was made by the update. A.toc has none, which covers a file
        // without an earlier backup.
        world.env.writeGameFile(QStringLiteral("Interface\\AddOns\\A\\A.lua.PreUpdate"), "release 0 of A");
        world.env.writeGameFile(QStringLiteral("Lumora.txt.PreUpdate"), "release 0");
        // The program's own file lies in the application's folder and gets no stored record here,
        // unlike the four files of oldRelease.
        world.writeAppFile(QStringLiteral("Lumora.app"), "old program");
    }

    // Release 2: A and Lumora.txt change, a new addon arrives in new folders, the program is replaced.
    void update() {
        world.fetcher.ChangedFiles.clear();
        QByteArray blocks;
        auto add = [&](const QString& name, const QByteArray& contents, qint32 changeType) {
            LumoraFilePtr f = InstallWorld::record(name, contents);
            const QByteArray block = InstallWorld::compress(contents);
            f->CompressedSize = static_cast<qint32>(block.size());
            f->changeType = changeType;
            f->install = true;
            f->download = true;
            blocks += block;
            world.fetcher.ChangedFiles.append(f);
        };
        add(QStringLiteral("Interface\\AddOns\\A\\A.lua"), InstallWorld::contents(3000, 7), 1);
        add(QStringLiteral("Interface\\AddOns\\A\\A.toc"), "## Title: A 2", 1);
        add(QStringLiteral("Interface\\AddOns\\New\\Sub\\New.lua"), "new addon", 2);
        add(QStringLiteral("Lumora.txt"), "release 2", 1);
        add(QStringLiteral("Lumora.app"), "new program", 1);
        ExtractFiles(LumoraContext::current(), DownloadResult(world.fetcher.ChangedFiles, blocks));
        QString log;
        SaveExtractedFiles(LumoraContext::current(), world.fetcher.ChangedFiles, log);
        SaveFiles(LumoraContext::current(), world.fetcher.ChangedFiles);
    }

    // Gives an empty string when the name has no record, which is how the tests check that a new
    // file was not recorded.
    QString storedSum(const QString& name) const {
        const qint32 index = world.env.prefs->GetFileIndex(name);
        return index < 0 ? QString() : world.env.prefs->GetFile(index)->md5Sum;
    }

    InstallWorld world;
    // The names use backslashes, as the records do. B is not part of the update and must come
    // through it unchanged.
    const Tree oldRelease{
        {QStringLiteral("Interface\\AddOns\\A\\A.lua"), "release 1 of A"},
        {QStringLiteral("Interface\\AddOns\\A\\A.toc"), "## Title: A"},
        {QStringLiteral("Interface\\AddOns\\B\\B.lua"), "B stays"},
        {QStringLiteral("Lumora.txt"), "release 1"},
    };
};

TEST_F(InstallTransactionTest, AStopAtAnyStepLeavesTheOldReleaseOrTheNewOneWhole) {
    for (const char* backups : {"1", "0"}) {
        SCOPED_TRACE(std::string("UsePreUpdate ") + backups);
        world.env.prefs->SetPref(QStringLiteral("UsePreUpdate"), QString::fromLatin1(backups));
        installOldRelease();
        const Tree before = tree();
        const QStringList foldersBefore = folders();
        update();
        const Tree after = tree();
        ASSERT_NE(withoutBackups(after), withoutBackups(before));
        ASSERT_FALSE(QFile::exists(InstallJournal::path(world.env.gamePath())));

        using L = FailingFileLayer;
        for (const L::Counted counted : {L::Counted::Writes, L::Counted::Renames}) {
            for (const L::How how : {L::How::Kill, L::How::Fail}) {
                bool reachedTheEnd = false;
                for (int allowed = 0; !reachedTheEnd; ++allowed) {
                    SCOPED_TRACE(std::string(counted == L::Counted::Writes ? "writes" : "renames") +
                                 (how == L::How::Kill ? ", killed" : ", failing") + " after " +
                                 std::to_string(allowed));
                    ASSERT_LT(allowed, 100);
                    installOldRelease();
                    FailingFileLayer layer(counted, how, allowed);
                    InstallFileLayer::setCurrent(&layer);
                    bool failed = false;
                    try {
                        update();
                    } catch (const Killed&) {
                        failed = true;
                    } catch (const LumoraError& error) {
                        failed = true;
                        EXPECT_TRUE(error.message().contains(QStringLiteral("Input/output error")))
                            << error.message().toStdString();
                    }
                    InstallFileLayer::setCurrent(nullptr);
                    reachedTheEnd = !layer.triggered();
                    // A failure once every file is in place (recording the last step) leaves the update done.
                    if (!layer.triggered()) {
                        EXPECT_FALSE(failed);
                    }

                    // The next start.
                    bool recoveryFailed = false;
                    RecoverStoppedInstallation(&recoveryFailed);
                    EXPECT_FALSE(recoveryFailed);
                    EXPECT_FALSE(QFile::exists(InstallJournal::path(world.env.gamePath())));
                    EXPECT_EQ(QDir(QFileInfo(InstallJournal::path(world.env.gamePath())).path())
                                  .entryList({QStringLiteral("*.new-*")}),
                              QStringList());
                    const Tree now = tree();
                    if (withoutBackups(now) == withoutBackups(after)) {
                        EXPECT_EQ(now, after);
                        EXPECT_EQ(storedSum(QStringLiteral("Interface\\AddOns\\A\\A.lua")),
                                  InstallWorld::md5(InstallWorld::contents(3000, 7)));
                    } else {
                        EXPECT_EQ(withoutBackups(now), withoutBackups(before));
                        // Backups, if any, are only the earlier update's, never a half update's.
                        for (auto it = now.cbegin(); it != now.cend(); ++it)
                            EXPECT_EQ(before.value(it.key()), it.value()) << it.key().toStdString();
                        EXPECT_EQ(folders(), foldersBefore);
                        EXPECT_EQ(storedSum(QStringLiteral("Interface\\AddOns\\A\\A.lua")),
                                  InstallWorld::md5("release 1 of A"));
                        EXPECT_EQ(storedSum(QStringLiteral("Interface\\AddOns\\New\\Sub\\New.lua")), QString());
                    }
                    if (::testing::Test::HasFailure())
                        return;
                }
            }
        }
    }
}

// The records on the disk, as the next start reads them.
struct StoredOnDisk {
    StoredOnDisk() {
        prefs.LoadPrefs();
        LumoraContext::current().installation.preferences = &prefs;
    }
    ~StoredOnDisk() { LumoraContext::current().installation.preferences = previous; }
    QString sum(const QString& name) {
        const qint32 index = prefs.GetFileIndex(name);
        return index < 0 ? QString() : prefs.GetFile(index)->md5Sum;
    }
    LumoraPreferences* previous = LumoraContext::current().installation.preferences;
    LumoraPreferences prefs;
};

// A stop at the very end of an update, around the save of the records: the next start must find the
// records of what is on the disk, so that no later update takes the new files for changed ones and
// replaces the old release's backups with copies of the new; the roll-back then still brings back release 1.
TEST_F(InstallTransactionTest, AStopAroundTheSaveOfTheRecordsLeavesRecordsOfWhatIsOnTheDisk) {
    FolderTrash trash(world.env.root() + QStringLiteral("/trash"));
    LumoraContext::current().platform.setTrash(&trash);
    struct TrashBack {
        ~TrashBack() { LumoraContext::current().platform.setTrash(nullptr); }
    } trashBack;
    world.env.prefs->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    using L = FailingFileLayer;
    struct Stop {
        const char* what;
        const char* status; // killed when the status is shown, or else at the layer's operation
        L::Counted counted;
        int allowed;
    };
    std::vector<Stop> stops{
        {"killed as the records are saved", "Saving preferences this may take a moment", L::Counted::Writes, 0},
        {"killed once the records are saved", "Preferences Saved", L::Counted::Writes, 0},
    };
    for (int allowed = 0; allowed < 12; ++allowed)
        stops.push_back({"killed at a rename", nullptr, L::Counted::Renames, allowed});
    for (const Stop& stop : stops) {
        SCOPED_TRACE(std::string(stop.what) + " " + std::to_string(stop.allowed));
        installOldRelease();
        QDir(InstallJournal::folderFor(world.env.gamePath())).removeRecursively();
        world.env.prefs->SavePrefs();
        const Tree before = withoutBackups(tree());
        FailingFileLayer layer(stop.counted, L::How::Kill, stop.status ? 1 << 30 : stop.allowed);
        InstallFileLayer::setCurrent(&layer);
        const QString status = stop.status ? QString::fromLatin1(stop.status) : QString();
        world.window.onStatus = [&status](const QString& text) {
            if (!status.isEmpty() && text == status)
                throw Killed{};
        };
        bool killed = false;
        try {
            update();
        } catch (const Killed&) {
            killed = true;
        }
        world.window.onStatus = nullptr;
        InstallFileLayer::setCurrent(nullptr);
        if (!stop.status && !layer.triggered())
            break;
        EXPECT_TRUE(killed);

        StoredOnDisk nextStart;
        bool failed = false;
        const QString message = RecoverStoppedInstallation(&failed);
        EXPECT_FALSE(failed) << message.toStdString();
        StoredOnDisk after;
        const QByteArray lua = world.env.readGameFile(QStringLiteral("Interface\\AddOns\\A\\A.lua"));
        EXPECT_EQ(after.sum(QStringLiteral("Interface\\AddOns\\A\\A.lua")), InstallWorld::md5(lua));
        EXPECT_EQ(after.sum(QStringLiteral("Lumora.txt")),
                  InstallWorld::md5(world.env.readGameFile(QStringLiteral("Lumora.txt"))));
        if (lua == InstallWorld::contents(3000, 7)) {
            // The new release is in place: it can be rolled back to the old one.
            ASSERT_TRUE(UpdateRollback::available());
            const UpdateRollback::Result result = UpdateRollback::run(after.prefs);
            EXPECT_TRUE(result.done) << result.message.toStdString();
        }
        EXPECT_EQ(withoutBackups(tree()), before);
        if (::testing::Test::HasFailure())
            return;
    }
}

// A full disk where the records are saved: the update says so, its journal stays, no later update runs
// over it, and the next start with room again records the files.
TEST_F(InstallTransactionTest, AFullDiskAtTheSaveOfTheRecordsKeepsTheJournalUntilTheyAreSaved) {
    const QString mountPoint = world.env.root() + QStringLiteral("/small prefs");
    QDir().mkpath(mountPoint);
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mountPoint}) !=
        0)
        GTEST_SKIP() << "cannot mount a small file system here";
    struct Unmount {
        QString at;
        ~Unmount() {
            LumoraContext::current().platform.setPreferencesFolder(QString());
            QProcess::execute(QStringLiteral("umount"), {at});
        }
    } unmount{mountPoint};
    LumoraContext::current().platform.setPreferencesFolder(mountPoint);
    world.env.prefs->theFile = LumoraPreferences::defaultFile();
    world.env.prefs->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    installOldRelease();
    world.env.prefs->SavePrefs();
    // Filled to the last page, as a disk is that has no room left.
    const QString filler = mountPoint + QStringLiteral("/filler");
    auto fill = [](const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(512, 'x');
        while (file.write(block) == block.size()) {
        }
    };
    fill(filler);
    fill(filler + QStringLiteral("-last"));
    {
        QFile probe(mountPoint + QStringLiteral("/probe"));
        ASSERT_TRUE(probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        if (probe.write("x", 1) == 1)
            GTEST_SKIP() << "the small file system does not fill up here";
        probe.remove();
    }
    try {
        update();
        FAIL() << "no error raised";
    } catch (const LumoraError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("No space left on device")))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(InstallJournal::path(world.env.gamePath())))
            << error.message().toStdString();
    }
    const Tree updated = tree();
    EXPECT_TRUE(QFile::exists(InstallJournal::path(world.env.gamePath())));
    {
        StoredOnDisk nextStart;
        bool failed = false;
        const QString message = RecoverStoppedInstallation(&failed);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))) << message.toStdString();
        EXPECT_TRUE(QFile::exists(InstallJournal::path(world.env.gamePath())));
    }
    // Another update meanwhile would take the new files for changed: it does not run.
    EXPECT_THROW(update(), LumoraError);
    EXPECT_EQ(tree(), updated);
    QFile::remove(filler);
    QFile::remove(filler + QStringLiteral("-last"));
    {
        StoredOnDisk nextStart;
        bool failed = false;
        const QString message = RecoverStoppedInstallation(&failed);
        EXPECT_FALSE(failed) << message.toStdString();
    }
    StoredOnDisk after;
    EXPECT_EQ(after.sum(QStringLiteral("Interface\\AddOns\\A\\A.lua")),
              InstallWorld::md5(InstallWorld::contents(3000, 7)));
    EXPECT_FALSE(QFile::exists(InstallJournal::path(world.env.gamePath())));
    EXPECT_TRUE(QFile::exists(InstallJournal::lastInstallPath(world.env.gamePath())));
    EXPECT_EQ(tree(), updated);
}

// A small file system of its own gives a real "No space left on device" half-way through the new files.
TEST_F(InstallTransactionTest, AFullDiskLeavesTheOldReleaseAndItsBackupsThroughRetries) {
    const QString mountPoint = world.env.gamePath();
    QDir().mkpath(mountPoint);
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=1m"), QStringLiteral("tmpfs"), mountPoint}) !=
        0)
        GTEST_SKIP() << "cannot mount a small file system here";
    struct Unmount {
        QString at;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {at}); }
    } unmount{mountPoint};
    world.env.prefs->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    installOldRelease();
    // Old files that fill most of the disk: their backups are all that would be left of them.
    QByteArray blocks;
    world.fetcher.ChangedFiles.clear();
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("Interface\\AddOns\\Big\\File%1.lua").arg(i);
        const QByteArray old = InstallWorld::contents(60 * 1024, i);
        world.env.writeGameFile(name, old);
        world.storeFile(name, old);
        world.env.writeGameFile(name + QStringLiteral(".PreUpdate"), "earlier " + QByteArray::number(i));
        LumoraFilePtr f = InstallWorld::record(name, InstallWorld::contents(60 * 1024, 100 + i));
        const QByteArray block = InstallWorld::compress(InstallWorld::contents(60 * 1024, 100 + i));
        f->CompressedSize = static_cast<qint32>(block.size());
        f->changeType = 1;
        f->install = true;
        f->download = true;
        blocks += block;
        world.fetcher.ChangedFiles.append(f);
    }
    const Tree before = tree();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt == 1 ? "first attempt" : "retry on the still full disk");
        for (const LumoraFilePtr& f : std::as_const(world.fetcher.ChangedFiles)) {
            f->install = true;
            f->changeType = 1;
        }
        ExtractFiles(LumoraContext::current(), DownloadResult(world.fetcher.ChangedFiles, blocks));
        QString log;
        try {
            SaveExtractedFiles(LumoraContext::current(), world.fetcher.ChangedFiles, log);
            FAIL() << "no error raised";
        } catch (const LumoraError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("No space left on device")))
                << error.message().toStdString();
        }
        SaveFiles(LumoraContext::current(), world.fetcher.ChangedFiles);
        EXPECT_EQ(tree(), before);
        EXPECT_FALSE(QFile::exists(InstallJournal::path(world.env.gamePath())));
        EXPECT_EQ(storedSum(QStringLiteral("Interface\\AddOns\\Big\\File0.lua")),
                  InstallWorld::md5(InstallWorld::contents(60 * 1024, 0)));
    }
}

/// The system's layer, refusing to make one folder.
class FolderRefusingLayer : public FailingFileLayer {
public:
    // With 1 << 30 writes allowed, the counting of the base class does not come into play and the
    // folder is the only thing refused.
    explicit FolderRefusingLayer(QString refused)
        : FailingFileLayer(Counted::Writes, How::Fail, 1 << 30)
        , m_refused(std::move(refused)) {}
    bool makeFolder(const QString& path, QString* error) override {
        // Compares the end of the path, so refusing /Interface/AddOns/New does not also refuse the
        // folder Sub inside it.
        if (path.endsWith(m_refused)) {
            if (error)
                *error = QStringLiteral("Permission denied");
            return false;
        }
        return FailingFileLayer::makeFolder(path, error);
    }

private:
    QString m_refused;
};

// The folders of new addons are made a depth at a time before any file is written: one that cannot be
// made is named, nothing is written, and the folders made before it are gone again.
TEST_F(InstallTransactionTest, AFolderThatCannotBeMadeIsNamedAndNothingIsLeft) {
    installOldRelease();
    const Tree before = tree();
    const QStringList foldersBefore = folders();
    for (const char* refused : {"/Interface/AddOns/New", "/Interface/AddOns/New/Sub"}) {
        SCOPED_TRACE(refused);
        FolderRefusingLayer layer{QString::fromLatin1(refused)};
        InstallFileLayer::setCurrent(&layer);
        try {
            update();
            FAIL() << "no error raised";
        } catch (const LumoraError& error) {
            EXPECT_TRUE(
                error.message().contains(QStringLiteral("The folder %1%2 could not be created: Permission denied")
                                             .arg(world.env.gamePath(), QString::fromLatin1(refused))))
                << error.message().toStdString();
        }
        InstallFileLayer::setCurrent(nullptr);
        EXPECT_EQ(tree(), before);
        EXPECT_EQ(folders(), foldersBefore);
        EXPECT_FALSE(QFile::exists(InstallJournal::path(world.env.gamePath())));
    }
}

/// The system's layer, whose file systems cannot be synchronised.
class UnsyncableLayer : public FailingFileLayer {
public:
    // The large allowance keeps the base class from refusing writes, so synchronising is the only
    // operation that fails.
    UnsyncableLayer()
        : FailingFileLayer(Counted::Writes, How::Fail, 1 << 30) {}
    bool syncFileSystem(const QString&, QString* error) override {
        if (error)
            *error = QStringLiteral("Input/output error");
        return false;
    }
    // The journal's folder is synchronised on its own and goes on working.
    bool syncFolder(const QString& path, QString* error) override { return system().syncFolder(path, error); }
};

// The copies are read back while they go to the disk: a disk that cannot take them stops the update with
// the disk's reason, before anything is renamed.
TEST_F(InstallTransactionTest, ADiskThatCannotBeSynchronisedStopsTheUpdateBeforeAnyRename) {
    installOldRelease();
    const Tree before = tree();
    const QStringList foldersBefore = folders();
    UnsyncableLayer layer;
    InstallFileLayer::setCurrent(&layer);
    try {
        update();
        FAIL() << "no error raised";
    } catch (const LumoraError& error) {
        EXPECT_TRUE(error.message().contains(
            QStringLiteral("The new files could not be put on the disk of %1: Input/output error")
                .arg(world.env.gamePath())))
            << error.message().toStdString();
    }
    InstallFileLayer::setCurrent(nullptr);
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(folders(), foldersBefore);
    EXPECT_FALSE(QFile::exists(InstallJournal::path(world.env.gamePath())));
}

// The last update, undone: after it completed, and after a later one failed (which left it the last).
TEST_F(InstallTransactionTest, RollBackPutsBackWhatTheLastUpdateReplacedAndTrashesWhatItAdded) {
    FolderTrash trash(world.env.root() + QStringLiteral("/trash"));
    LumoraContext::current().platform.setTrash(&trash);
    // Put back however the test ends, before the trash goes.
    struct TrashBack {
        ~TrashBack() { LumoraContext::current().platform.setTrash(nullptr); }
    } trashBack;
    struct Case {
        const char* what;
        const char* backups;
        bool laterUpdateFails;
        bool rolledBack;
    };
    const Case cases[] = {
        {"after a complete update", "1", false, true},
        {"after a later update failed", "1", true, true},
        {"after an update without backups", "0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.env.prefs->SetPref(QStringLiteral("UsePreUpdate"), QString::fromLatin1(c.backups));
        installOldRelease();
        QFile::remove(InstallJournal::lastInstallPath(world.env.gamePath()));
        const Tree before = withoutBackups(tree());
        update();
        if (c.laterUpdateFails) {
            FailingFileLayer layer(FailingFileLayer::Counted::Writes, FailingFileLayer::How::Fail, 3);
            InstallFileLayer::setCurrent(&layer);
            EXPECT_THROW(update(), LumoraError);
            InstallFileLayer::setCurrent(nullptr);
        }
        const Tree updated = tree();
        ASSERT_TRUE(UpdateRollback::available());

        const UpdateRollback::Result result = UpdateRollback::run(*world.env.prefs);
        EXPECT_EQ(result.done, c.rolledBack) << result.message.toStdString();
        if (!c.rolledBack) {
            EXPECT_TRUE(result.message.contains(QStringLiteral("UsePreUpdate"))) << result.message.toStdString();
            EXPECT_EQ(tree(), updated);
            continue;
        }
        EXPECT_EQ(result.message, QStringLiteral("The last update was rolled back: 4 files put back from their "
                                                 "backups, 1 file moved to the trash."));
        EXPECT_EQ(tree(), before);
        EXPECT_EQ(result.trashed, QStringList{QStringLiteral("Interface\\AddOns\\New\\Sub\\New.lua")});
        EXPECT_TRUE(QFile::exists(trash.filesPath() + QStringLiteral("/New.lua")));
        // The records follow the disk, so the next quick check finds the rolled-back files to update again.
        EXPECT_EQ(storedSum(QStringLiteral("Interface\\AddOns\\A\\A.lua")), InstallWorld::md5("release 1 of A"));
        EXPECT_EQ(storedSum(QStringLiteral("Lumora.txt")), InstallWorld::md5("release 1"));
        EXPECT_EQ(storedSum(QStringLiteral("Interface\\AddOns\\New\\Sub\\New.lua")), QString());
        EXPECT_FALSE(UpdateRollback::available());
        const UpdateRollback::Result again = UpdateRollback::run(*world.env.prefs);
        EXPECT_FALSE(again.done);
        EXPECT_TRUE(again.message.startsWith(QStringLiteral("There is no update to roll back")));
        QFile::remove(trash.filesPath() + QStringLiteral("/New.lua"));
    }
    LumoraContext::current().platform.setTrash(nullptr);
}

/// A trash for tests that stops the program at its move of that index (from 0).
class KillingTrash : public FolderTrash {
public:
    KillingTrash(const QString& folder, int killAt)
        : FolderTrash(folder)
        , m_killAt(killAt) {}
    bool moveToTrash(const FileItem& item) override {
        if (m_moves++ == m_killAt) {
            m_triggered = true;
            throw Killed{};
        }
        return FolderTrash::moveToTrash(item);
    }
    bool triggered() const { return m_triggered; }

private:
    int m_killAt;
    int m_moves = 0;
    bool m_triggered = false;
};

// A roll-back stopped anywhere (at a write or rename of its journal or files, at the trash, at the save
// of the records) is finished or undone whole at the next start: never a mix of the two releases, the
// records on the disk agree with the files, and an undone one can be asked again.
TEST_F(InstallTransactionTest, ARollBackStoppedAnywhereIsFinishedOrUndoneWholeAtTheNextStart) {
    world.env.prefs->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    using L = FailingFileLayer;
    struct Stop {
        const char* what;
        L::Counted counted;
        int trashMove; // the move to the trash to stop at, -1 for none
        const char* status;
        L::How how = L::How::Kill;
    };
    std::vector<Stop> stops;
    for (const L::Counted counted : {L::Counted::Writes, L::Counted::Renames})
        stops.push_back(
            {counted == L::Counted::Writes ? "killed at a write" : "killed at a rename", counted, -1, nullptr});
    stops.push_back({"killed at the trash", L::Counted::Writes, 0, nullptr});
    stops.push_back(
        {"killed as the records are saved", L::Counted::Writes, -1, "Saving preferences this may take a moment"});
    // A rename that fails (and every one after it) leaves the roll-back to be undone.
    stops.push_back({"failing at a rename", L::Counted::Renames, -1, nullptr, L::How::Fail});
    for (const Stop& stop : stops) {
        for (int allowed = 0;; ++allowed) {
            SCOPED_TRACE(std::string(stop.what) + " " + std::to_string(allowed));
            ASSERT_LT(allowed, 40);
            const bool layerStops = stop.trashMove < 0 && !stop.status;
            if (!layerStops && allowed > 0)
                break;
            installOldRelease();
            QDir(InstallJournal::folderFor(world.env.gamePath())).removeRecursively();
            QDir(world.env.root() + QStringLiteral("/trash")).removeRecursively();
            world.env.prefs->SavePrefs();
            const Tree before = withoutBackups(tree());
            update();
            const Tree updated = withoutBackups(tree());
            ASSERT_NE(updated, before);

            KillingTrash trash(world.env.root() + QStringLiteral("/trash"), stop.trashMove);
            LumoraContext::current().platform.setTrash(&trash);
            FailingFileLayer layer(stop.counted, stop.how, layerStops ? allowed : 1 << 30);
            InstallFileLayer::setCurrent(&layer);
            const QString status = stop.status ? QString::fromLatin1(stop.status) : QString();
            world.window.onStatus = [&status](const QString& text) {
                if (!status.isEmpty() && text == status)
                    throw Killed{};
            };
            bool killed = false;
            UpdateRollback::Result result;
            try {
                result = UpdateRollback::run(*world.env.prefs);
            } catch (const Killed&) {
                killed = true;
            }
            world.window.onStatus = nullptr;
            InstallFileLayer::setCurrent(nullptr);
            if (layerStops && !layer.triggered()) {
                LumoraContext::current().platform.setTrash(nullptr);
                break;
            }
            if (stop.how == L::How::Kill) {
                EXPECT_TRUE(killed);
            } else {
                EXPECT_FALSE(result.done);
                EXPECT_TRUE(result.message.contains(QStringLiteral("Input/output error")))
                    << result.message.toStdString();
            }
            // No update runs over a roll-back left half done.
            if (QFile::exists(InstallJournal::rollbackPath(world.env.gamePath()))) {
                const Tree stopped = tree();
                EXPECT_THROW(update(), LumoraError);
                EXPECT_EQ(tree(), stopped);
            }

            {
                StoredOnDisk nextStart;
                bool failed = false;
                const QString message = RecoverStoppedInstallation(&failed);
                EXPECT_FALSE(failed) << message.toStdString();
            }
            StoredOnDisk after;
            const Tree now = withoutBackups(tree());
            const QByteArray lua = world.env.readGameFile(QStringLiteral("Interface\\AddOns\\A\\A.lua"));
            EXPECT_EQ(after.sum(QStringLiteral("Interface\\AddOns\\A\\A.lua")), InstallWorld::md5(lua));
            EXPECT_EQ(after.sum(QStringLiteral("Lumora.txt")),
                      InstallWorld::md5(world.env.readGameFile(QStringLiteral("Lumora.txt"))));
            if (now == updated) {
                // Undone: the update is still there to roll back, and now it is.
                ASSERT_TRUE(UpdateRollback::available());
                const UpdateRollback::Result again = UpdateRollback::run(after.prefs);
                EXPECT_TRUE(again.done) << again.message.toStdString();
                EXPECT_EQ(withoutBackups(tree()), before);
            } else {
                EXPECT_EQ(now, before);
                EXPECT_FALSE(UpdateRollback::available());
                EXPECT_EQ(after.sum(QStringLiteral("Interface\\AddOns\\New\\Sub\\New.lua")), QString());
            }
            EXPECT_TRUE(InstallJournal::leftJournals().isEmpty());
            LumoraContext::current().platform.setTrash(nullptr);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// An addon moved since the update (disabled in the addon manager, or by the installer's ID column) is
// rolled back where it is now; a file the user changed since goes to the trash instead of being dropped.
TEST_F(InstallTransactionTest, RollBackFollowsAMovedAddonAndKeepsAChangedFileInTheTrash) {
    FolderTrash trash(world.env.root() + QStringLiteral("/trash"));
    LumoraContext::current().platform.setTrash(&trash);
    struct TrashBack {
        ~TrashBack() { LumoraContext::current().platform.setTrash(nullptr); }
    } trashBack;
    world.env.prefs->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    installOldRelease();
    update();
    const QString addOns = world.env.gamePath() + QStringLiteral("/Interface/AddOns/");
    const QString disabled = world.env.gamePath() + QStringLiteral("/Interface/DisabledAddOns/");
    for (const char* addOn : {"A", "New"})
        ASSERT_TRUE(QDir().rename(addOns + QLatin1String(addOn), disabled + QLatin1String(addOn)));
    world.env.writeGameFile(QStringLiteral("Interface\\DisabledAddOns\\A\\A.lua"), "my own change");

    const UpdateRollback::Result result = UpdateRollback::run(*world.env.prefs);
    ASSERT_TRUE(result.done) << result.message.toStdString();
    EXPECT_EQ(world.env.readGameFile(QStringLiteral("Interface\\DisabledAddOns\\A\\A.lua")), "release 1 of A");
    EXPECT_EQ(world.env.readGameFile(QStringLiteral("Interface\\DisabledAddOns\\A\\A.toc")), "## Title: A");
    EXPECT_FALSE(world.env.gameFileExists(QStringLiteral("Interface\\DisabledAddOns\\A\\A.lua.PreUpdate")));
    EXPECT_FALSE(world.env.gameFileExists(QStringLiteral("Interface\\DisabledAddOns\\New\\Sub\\New.lua")));
    EXPECT_FALSE(QDir(addOns + QStringLiteral("A")).exists());
    EXPECT_EQ(world.env.readGameFile(QStringLiteral("Lumora.txt")), "release 1");
    QFile changed(trash.filesPath() + QStringLiteral("/A.lua"));
    ASSERT_TRUE(changed.open(QIODevice::ReadOnly));
    EXPECT_EQ(changed.readAll(), "my own change");
    EXPECT_TRUE(QFile::exists(trash.filesPath() + QStringLiteral("/New.lua")));
    EXPECT_EQ(storedSum(QStringLiteral("Interface\\AddOns\\A\\A.lua")), InstallWorld::md5("release 1 of A"));
    EXPECT_EQ(storedSum(QStringLiteral("Interface\\AddOns\\New\\Sub\\New.lua")), QString());
    // The file that came back unchanged from the update is not in the trash.
    EXPECT_FALSE(QFile::exists(trash.filesPath() + QStringLiteral("/A.toc")));
}

// A trash that refuses (another disk it cannot serve) does not leave the roll-back hanging: the old files
// are back, what should have gone stays where it is (and stays recorded), the user hears what and why, and
// the next update is not held up.
TEST_F(InstallTransactionTest, WhatTheTrashRefusesStaysInPlaceAndTheRollBackStillEnds) {
    FolderTrash trash(world.env.root() + QStringLiteral("/trash"));
    LumoraContext::current().platform.setTrash(&trash);
    struct TrashBack {
        ~TrashBack() { LumoraContext::current().platform.setTrash(nullptr); }
    } trashBack;
    world.env.prefs->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    installOldRelease();
    update();
    world.env.writeGameFile(QStringLiteral("Interface\\AddOns\\A\\A.lua"), "my own change");
    trash.failMoves = true;

    const UpdateRollback::Result result = UpdateRollback::run(*world.env.prefs);
    EXPECT_FALSE(result.done);
    EXPECT_TRUE(result.message.contains(QStringLiteral("2 files could not be moved to the trash")))
        << result.message.toStdString();
    const QString added = world.env.gamePath() + QStringLiteral("/Interface/AddOns/New/Sub/New.lua");
    EXPECT_TRUE(result.message.contains(added)) << result.message.toStdString();
    EXPECT_EQ(world.env.readGameFile(QStringLiteral("Interface\\AddOns\\A\\A.lua")), "release 1 of A");
    EXPECT_EQ(world.env.readGameFile(QStringLiteral("Interface\\AddOns\\New\\Sub\\New.lua")), "new addon");
    EXPECT_EQ(storedSum(QStringLiteral("Interface\\AddOns\\New\\Sub\\New.lua")), InstallWorld::md5("new addon"));
    const QStringList kept = QDir(world.env.gamePath() + QStringLiteral("/Interface/AddOns/A"))
                                 .entryList({QStringLiteral("A.lua.rollback-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(result.message.contains(kept.first())) << result.message.toStdString();
    EXPECT_TRUE(InstallJournal::leftJournals().isEmpty());
    EXPECT_FALSE(UpdateRollback::available());
    trash.failMoves = false;
    update();
    EXPECT_EQ(world.env.readGameFile(QStringLiteral("Lumora.txt")), "release 2");
}

// Updates of two game folders at once each keep their own journal; a journal of the one journal earlier
// versions kept for all game folders is still finished at the next start.
TEST_F(InstallTransactionTest, AnUpdateGoesOnBesideAnotherGameFoldersAndOldLayoutJournalsAreRecovered) {
    installOldRelease();
    const QString otherGame = world.env.root() + QStringLiteral("/Other WoW");
    ASSERT_TRUE(QDir().mkpath(otherGame + QStringLiteral("/Interface/AddOns/X")));
    InstallJournal other;
    other.game = otherGame;
    InstallJournal::Entry entry;
    entry.target = otherGame + QStringLiteral("/Interface/AddOns/X/X.lua");
    entry.stagedMark = QStringLiteral(".new-3w5e11264sgsg");
    entry.name = QStringLiteral("Interface\\AddOns\\X\\X.lua");
    entry.recordName = entry.name;
    other.entries.append(entry);
    QString error;
    ASSERT_TRUE(other.begin(InstallFileLayer::system(), &error)) << error.toStdString();
    const QByteArray otherJournal = [&] {
        QFile file(InstallJournal::path(otherGame));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // The other folder's last update stays its to roll back.
    ASSERT_TRUE(QFile::copy(InstallJournal::path(otherGame), InstallJournal::lastInstallPath(otherGame)));

    update();
    EXPECT_EQ(world.env.readGameFile(QStringLiteral("Lumora.txt")), "release 2");
    QFile file(InstallJournal::path(otherGame));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), otherJournal);
    file.close();
    EXPECT_TRUE(QFile::exists(InstallJournal::lastInstallPath(otherGame)));
    EXPECT_TRUE(QFile::exists(InstallJournal::lastInstallPath(world.env.gamePath())));
    QFile::remove(InstallJournal::path(otherGame));

    // An update of the old layout stopped once its one new file was written.
    const QString target = world.env.gamePath() + QStringLiteral("/Interface/AddOns/B/Later.lua");
    world.env.writeGameFile(QStringLiteral("Interface\\AddOns\\B\\Later.lua.new-3w5e11264sgsg"), "later");
    InstallJournal legacy;
    legacy.game = world.env.gamePath();
    legacy.file = InstallJournal::legacyPath();
    entry.target = target;
    entry.name = QStringLiteral("Interface\\AddOns\\B\\Later.lua");
    entry.recordName = entry.name;
    entry.md5 = InstallWorld::md5("later");
    legacy.entries = {entry};
    ASSERT_TRUE(legacy.begin(InstallFileLayer::system(), &error)) << error.toStdString();
    ASSERT_TRUE(legacy.advance(InstallFileLayer::system(), InstallJournal::Step::Committing, &error));
    EXPECT_THROW(update(), LumoraError);
    bool failed = false;
    const QString message = RecoverStoppedInstallation(&failed);
    EXPECT_FALSE(failed) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("it was finished"))) << message.toStdString();
    EXPECT_EQ(world.env.readGameFile(QStringLiteral("Interface\\AddOns\\B\\Later.lua")), "later");
    EXPECT_EQ(storedSum(QStringLiteral("Interface\\AddOns\\B\\Later.lua")), InstallWorld::md5("later"));
    EXPECT_FALSE(QFile::exists(InstallJournal::legacyPath()));
    EXPECT_TRUE(QFile::exists(InstallJournal::lastInstallPath(world.env.gamePath())));
}

// A journal line naming a path outside its game folder is refused whole: nothing is touched, and the
// message names the journal, the line's path and why. The journal of a game folder and the one of
// earlier versions alike.
TEST_F(InstallTransactionTest, AJournalNamingAPathOutsideItsGameFolderIsRefusedAndNothingIsTouched) {
    installOldRelease();
    const QString game = world.env.gamePath();
    const QString outside = world.env.root() + QStringLiteral("/outside");
    const QString victim = outside + QStringLiteral("/victim.lua");
    const QString emptyFolder = outside + QStringLiteral("/empty");
    const QString lua = game + QStringLiteral("/Interface/AddOns/A/A.lua");
    auto field = [](const QString& text) {
        return QUrl::toPercentEncoding(text, "/ ()[]");
    };
    auto fileLine = [&](const QString& target, const QString& staged, const QString& aside, bool hadOld) {
        return "file\t" + field(target) + '\t' + field(staged) + '\t' + field(aside) + (hadOld ? "\t1" : "\t0") +
               "\t0\tInterface%5CAddOns%5CA%5CA.lua\tInterface%5CAddOns%5CA%5CA.lua\tx\n";
    };
    struct Case {
        const char* what;
        QString game;
        QByteArray line;
        QString named;
    };
    const QString climbing = game + QStringLiteral("/Interface/../../outside/victim.lua");
    const Case cases[] = {
        {"a file outside", game, fileLine(victim, victim + QStringLiteral(".new-x"), QString(), false), victim},
        {"a file reached through ..", game, fileLine(climbing, climbing + QStringLiteral(".new-x"), QString(), false),
         climbing},
        {"a replaced copy kept outside", game, fileLine(lua, lua + QStringLiteral(".new-x"), victim, true), victim},
        {"a folder outside", game, "folder\t" + field(emptyFolder) + '\n', emptyFolder},
        {"the root as game folder", QStringLiteral("/"),
         fileLine(victim, victim + QStringLiteral(".new-x"), QString(), false), QStringLiteral("/")},
    };
    for (const QString& at : {InstallJournal::path(game), InstallJournal::legacyPath()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in " + at.toStdString());
            ASSERT_TRUE(QDir().mkpath(emptyFolder));
            {
                QFile file(victim);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("not the game's");
            }
            QDir().mkpath(QFileInfo(at).path());
            {
                QFile journal(at);
                ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
                journal.write("Lumora install journal 1\ngame\t" + field(c.game) + '\n' + c.line +
                              "end\nstep\tputting back\n");
            }
            const Tree untouched = tree();
            bool failed = false;
            const QString message = RecoverStoppedInstallation(&failed);
            EXPECT_TRUE(failed);
            EXPECT_TRUE(message.contains(at)) << message.toStdString();
            EXPECT_TRUE(message.contains(c.named)) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("line"))) << message.toStdString();
            EXPECT_EQ(tree(), untouched);
            QFile victimFile(victim);
            ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
            EXPECT_EQ(victimFile.readAll(), "not the game's");
            EXPECT_TRUE(QDir(emptyFolder).exists());
            EXPECT_TRUE(QFile::exists(at));
            QFile::remove(at);
        }
    }
}

// Every name a file can have is written into the journal so that no line breaks, and read back as it was;
// the encoding is the percent-encoding that journals already written hold.
TEST_F(InstallTransactionTest, TheJournalHoldsAnyNameAndReadsItBack) {
    const QString names[] = {
        QStringLiteral("Interface\\AddOns\\A\\A.lua"),
        QStringLiteral("Interface\\AddOns\\Tab\tNew\nLine\rEnd.lua"),
        QStringLiteral("Interface\\AddOns\\100%\\a b (c) [d] {e} #f ?g &h.lua"),
        QStringLiteral("Interface\\AddOns\\~_-.\\x"),
        QString::fromUtf8("Interface\\AddOns\\Caf\xc3\xa9\\\xe6\xbc\xa2\xf0\x9f\x98\x80.lua"),
    };
    InstallJournal journal;
    journal.game = world.env.gamePath();
    journal.createdFolders.append(world.env.gamePath() + QStringLiteral("/Interface/AddOns/100%"));
    for (const QString& name : names) {
        InstallJournal::Entry e;
        e.target = world.env.gamePath() + u'/' + QString(name).replace(u'\\', u'/');
        e.stagedMark = QStringLiteral(".new-x");
        e.aside = e.target + QStringLiteral(".PreUpdate");
        e.hadOld = name.size() % 2 == 0;
        e.asideIsBackup = true;
        e.name = name;
        e.recordName = name;
        e.md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
        journal.entries.append(e);
    }
    QString error;
    ASSERT_TRUE(journal.begin(InstallFileLayer::system(), &error)) << error.toStdString();
    QFile written(InstallJournal::path(world.env.gamePath()));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_EQ(bytes.count('\n'), 3 + qsizetype(std::size(names)) + 2); // header, game, folder, files, end, step
    for (const QString& name : names)
        EXPECT_TRUE(bytes.contains('\t' + QUrl::toPercentEncoding(name, "/ ()[]") + '\t')) << name.toStdString();

    std::optional<InstallJournal> read =
        InstallJournal::load(InstallFileLayer::system(), &error, InstallJournal::path(world.env.gamePath()));
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->game, journal.game);
    EXPECT_EQ(read->createdFolders, journal.createdFolders);
    ASSERT_EQ(read->entries.size(), journal.entries.size());
    for (qsizetype i = 0; i < journal.entries.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const InstallJournal::Entry& a = journal.entries.at(i);
        const InstallJournal::Entry& b = read->entries.at(i);
        EXPECT_EQ(b.target, a.target);
        EXPECT_EQ(b.staged(), a.staged());
        EXPECT_EQ(b.aside, a.aside);
        EXPECT_EQ(b.hadOld, a.hadOld);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.recordName, a.recordName);
        EXPECT_EQ(b.md5, a.md5);
    }
    EXPECT_TRUE(read->finish(InstallFileLayer::system(), &error)) << error.toStdString();
}

// A journal the program cannot read is not guessed at: the update refuses to run until it is dealt with.
TEST_F(InstallTransactionTest, AnUnreadableJournalStopsTheNextUpdateAndSaysWhere) {
    installOldRelease();
    QDir().mkpath(QFileInfo(InstallJournal::path(world.env.gamePath())).path());
    const QString lua = world.env.gamePath() + QStringLiteral("/Interface/AddOns/A/A.lua");
    // Not a journal at all, and one whose temporary lies elsewhere than beside its file: acting on it
    // could remove or move anything.
    for (const QByteArray& text :
         {QByteArray("something else\n"),
          "Lumora install journal 1\ngame\t" + QUrl::toPercentEncoding(world.env.gamePath(), "/ ()[]") + "\nfile\t" +
              QUrl::toPercentEncoding(lua, "/ ()[]") + "\t" +
              QUrl::toPercentEncoding(world.env.gamePath() + QStringLiteral("/Lumora.txt"), "/ ()[]") +
              "\t\t0\t0\tInterface%5CAddOns%5CA%5CA.lua\tInterface%5CAddOns%5CA%5CA.lua\tx\nend\nstep\tstaging\n"}) {
        SCOPED_TRACE(text.left(40).toStdString());
        QFile journal(InstallJournal::path(world.env.gamePath()));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write(text);
        journal.close();
        const Tree untouched = tree();

        bool failed = false;
        const QString message = RecoverStoppedInstallation(&failed);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(message.contains(InstallJournal::path(world.env.gamePath()))) << message.toStdString();
        EXPECT_EQ(tree(), untouched);
    }
    const Tree before = tree();
    try {
        update();
        FAIL() << "no error raised";
    } catch (const LumoraError& error) {
        EXPECT_TRUE(error.message().contains(InstallJournal::path(world.env.gamePath())))
            << error.message().toStdString();
    }
    EXPECT_EQ(tree(), before);
}

} // namespace
