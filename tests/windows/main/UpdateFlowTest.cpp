// The whole update through the main window's logic, against the reference server on loopback: the real
// session client, a real temporary game folder and preferences file, and the event loop run until the
// window is idle again. Each test starts the program (a new window on the preferences on disk) as often
// as the story needs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/UpdateRecord.h"
#include "install/SavedVariablesSnapshots.h"
#include "layout/UpdateRun.h"
#include "net/LumoraRetrieveData.h"
#include "net/ServerAddress.h"
#include "platform/GameFolderLock.h"
#include "platform/Platform.h"
#include "support/FolderTrash.h"
#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/TestEnvironment.h"
#include "support/UpdateFlowSupport.h"
#include "windows/FakeViews.h"
#include "windows/main/LumoraMain.h"

using C = LumoraMainView::Control;
using namespace UpdateFlowSupport;

namespace {

const QString kCommunicationError = QStringLiteral("There was an error communicating with the server.");
const QString kFormatError = QStringLiteral("There was a format ComError in the file list.");

const QString kAlphaToc = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc");
const QString kAlphaLua = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua");
const QString kAlphaLocale = QStringLiteral("Interface\\AddOns\\Alpha\\Locales\\deDE.lua");
const QString kBetaToc = QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc");
const QString kBetaLua = QStringLiteral("Interface\\AddOns\\Beta\\Beta.lua");
const QString kBetaSound = QStringLiteral("Interface\\AddOns\\Beta\\Media\\alert.ogg");
const QString kGammaToc = QStringLiteral("Interface\\AddOns\\Gamma\\Gamma.toc");
const QString kGammaLua = QStringLiteral("Interface\\AddOns\\Gamma\\Gamma.lua");
const QString kGammaEmpty = QStringLiteral("Interface\\AddOns\\Gamma\\Empty.lua");
const QString kRelease = QStringLiteral("Lumora.txt");

QByteArray lua(const char* addon, int revision) {
    QByteArray text = "-- " + QByteArray(addon) + " revision " + QByteArray::number(revision) + "\n";
    for (int i = 0; i < 200; ++i)
        text += "local value" + QByteArray::number(i) + " = " + QByteArray::number(i * revision) + "\n";
    return text;
}

// Three addons, with files in subfolders, an empty file and incompressible media large enough that a
// download in small pieces takes a while.
FileTree releaseOne() {
    return {
        {kAlphaToc, "## Interface: 100200\n## Title: Alpha\nAlpha.lua\nLocales\\deDE.lua\n"},
        {kAlphaLua, lua("Alpha", 1)},
        {kAlphaLocale, "local L = {}\nL[\"Hello\"] = \"Hallo\"\n"},
        {kBetaToc, "## Interface: 100200\n## Title: Beta\nBeta.lua\n"},
        {kBetaLua, lua("Beta", 1)},
        {kBetaSound, noise(150'000, 7)},
        {kGammaToc, "## Interface: 100200\n## Title: Gamma\n## Dependencies: Alpha\nGamma.lua\n"},
        {kGammaLua, noise(60'000, 11)},
        {kGammaEmpty, QByteArray()},
        {kRelease, "Lumora release notes\nLumora-r100 | 2026-12-20\n"},
    };
}

FileTree changed(FileTree tree, const QString& name, const QByteArray& contents) {
    tree.insert(name, contents);
    return tree;
}

// The window that records every status line and lets a test act on every text that is set.
class RecordingView : public FakeLumoraMainView {
public:
    void setControlText(Control control, const QString& text) override {
        FakeLumoraMainView::setControlText(control, text);
        if (control == Control::status)
            statuses.append(text);
        if (onText)
            onText(control, text);
    }

    QStringList statuses;
    std::function<void(Control, const QString&)> onText;
};

// What identifies one version of a file on disk: a file replaced through a new file has a new inode.
struct DiskStamp {
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    bool operator==(const DiskStamp&) const = default;
};

QMap<QString, DiskStamp> stampsBelow(const QString& folder) {
    QMap<QString, DiskStamp> stamps;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            stamps.insert(path, {static_cast<quint64>(info.st_ino),
                                 static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec});
    }
    return stamps;
}

class UpdateFlowTest : public ::testing::Test {
protected:
    void SetUp() override { env.makeGameFolder(); }

    void TearDown() override {
        closeWindow();
        ServerAddress::clearOverride();
    }

    void publish(const FileTree& tree) {
        ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"), tree)) << server.lastOutput().toStdString();
        published = tree;
    }

    // (Re)starts the server with the given fault switches; the program is pointed at it.
    void startServer(const QStringList& switches = {}) {
        if (server.isRunning())
            server.stop();
        ASSERT_TRUE(server.start(switches)) << server.lastOutput().toStdString();
        ASSERT_TRUE(ServerAddress::setOverride(server.address()));
    }

    // A start of the program: fresh globals, a new window on the preferences file on disk, the game
    // folder given as on the command line. With the automatic patch off the start-up ends idle.
    void openWindow() {
        closeWindow();
        LumoraContext::current().resetToDefaults();
        env.prompter.dialogs.clear();
        view = std::make_unique<RecordingView>();
        views = std::make_unique<FakeViewFactory>();
        main = std::make_unique<LumoraMain>(*view, *views);
        main->setGameFolderOverride(env.gamePath());
        main->Open();
        ASSERT_EQ(main->MainState, 1);
        ASSERT_NE(LumoraContext::current().installation.preferences, nullptr);
    }

    // The program ends: the window closes (which saves the preferences) and goes away.
    void closeWindow() {
        if (!main)
            return;
        main->Close();
        main.reset();
        views.reset();
        view.reset();
    }

    bool idle() const {
        return main->MainState == 1 && LumoraContext::current().dataFetcher &&
               LumoraContext::current().dataFetcher->CurrentFetchState == 0;
    }

    // Presses the patch button and lets the event loop run until the window is idle again.
    void runUpdate() {
        ASSERT_FALSE(view->controlText(C::patch).contains(QStringLiteral("Cancel")));
        view->statuses.clear();
        views->changeLogsShown.clear();
        env.prompter.dialogs.clear();
        main->patch_Action();
        ASSERT_TRUE(waitUntil([this] { return idle(); }))
            << "the update did not end; status " << view->controlText(C::status).toStdString();
        // Whatever a late socket event would still do, it has done by now.
        runFor(50);
        ASSERT_TRUE(idle());
    }

    // Cancels the update from inside the event loop, as a click on the patch button would arrive, the
    // first time a progress text passes the test. Records the button's caption at that moment.
    // With more passes the click arrives that many turns of the event loop later.
    void cancelWhen(std::function<bool(const QString&)> progressText, int passes = 1) {
        view->onText = [this, progressText, passes](C control, const QString& text) {
            if (control != C::ProgressText || cancelQueued || !progressText(text))
                return;
            cancelQueued = true;
            captionWhenCancelled = view->controlText(C::patch);
            clickPatchAfter(passes);
        };
    }

    void clickPatchAfter(int passes) {
        QTimer::singleShot(0, QCoreApplication::instance(), [this, passes] {
            if (passes > 1) {
                clickPatchAfter(passes - 1);
                return;
            }
            // A click reaches a button only while it is enabled.
            clickedState = main->MainState;
            if (view->isControlEnabled(C::patch))
                main->patch_Action();
        });
    }

    // The game folder's files, without the protection list that the check creates when it is missing.
    FileTree gameTree() const {
        FileTree tree = filesBelow(env.gamePath());
        tree.remove(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"));
        return tree;
    }
    QString changeLogPath() const { return env.appPath() + QStringLiteral("/Lumora Changelog.txt"); }
    QString changeLog() const {
        QFile file(changeLogPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString lastDialog() const {
        return env.prompter.dialogs.isEmpty() ? QString() : env.prompter.dialogs.last().message;
    }
    QString storedMd5(const QString& name) const {
        const qint32 index = LumoraContext::current().installation.preferences->GetFileIndex(name);
        return index < 0 ? QString() : LumoraContext::current().installation.preferences->GetFile(index)->md5Sum;
    }
    QStringList changedNames() const {
        QStringList names;
        for (const LumoraFilePtr& file : std::as_const(LumoraContext::current().dataFetcher->ChangedFiles))
            names.append(file->fileName);
        return names;
    }

    // The first install of the published tree, ending well.
    void installFirstRelease() {
        publish(releaseOne());
        startServer();
        openWindow();
        runUpdate();
        ASSERT_EQ(view->controlText(C::status), QStringLiteral("Done"));
        ASSERT_EQ(treeDifference(published, gameTree()), QString());
    }

    TestEnvironment env;
    ReferenceServer server;
    FileTree published;
    std::unique_ptr<RecordingView> view;
    std::unique_ptr<FakeViewFactory> views;
    std::unique_ptr<LumoraMain> main;
    bool cancelQueued = false;
    QString captionWhenCancelled;
    qint32 clickedState = -1;
};

// ---- Updates that end well -----------------------------------------------------------------------------

TEST_F(UpdateFlowTest, AFirstInstallIntoAnEmptyGameFolderInstallsAndRecordsEveryFile) {
    publish(releaseOne());
    startServer();
    openWindow();
    EXPECT_EQ(LumoraContext::current().installation.preferences->GetFileCount(), -1);
    EXPECT_EQ(view->controlText(C::patch), QStringLiteral("Install Lumora"));
    qint32 storedWhenChecking = -2;
    view->onText = [&](C control, const QString& text) {
        if (control == C::ProgressText && text.startsWith(QStringLiteral("Checking file ")) && storedWhenChecking == -2)
            storedWhenChecking = LumoraContext::current().installation.preferences->GetFileCount();
    };
    runUpdate();

    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    EXPECT_TRUE(env.prompter.dialogs.isEmpty()) << lastDialog().toStdString();
    EXPECT_TRUE(view->statuses.contains(QStringLiteral("Checking Lumora Files")));
    // No stored list: the check is the complete one, after the server's list was recorded.
    EXPECT_TRUE(view->statesSeen.contains(8));
    EXPECT_EQ(storedWhenChecking, published.size() - 1);
    EXPECT_EQ(treeDifference(published, gameTree()), QString());

    // Recorded in memory and in the preferences file: every name with the server's MD5.
    ASSERT_EQ(LumoraContext::current().installation.preferences->GetFileCount(), published.size() - 1);
    for (auto it = published.cbegin(); it != published.cend(); ++it)
        EXPECT_EQ(storedMd5(it.key()), md5Of(it.value())) << it.key().toStdString();
    closeWindow();
    LumoraPreferences onDisk;
    onDisk.LoadPrefs();
    ASSERT_EQ(onDisk.GetFileCount(), published.size() - 1);
    for (auto it = published.cbegin(); it != published.cend(); ++it) {
        const qint32 index = onDisk.GetFileIndex(it.key());
        ASSERT_GE(index, 0) << it.key().toStdString();
        EXPECT_EQ(onDisk.GetFile(index)->md5Sum, md5Of(it.value()));
    }

    // The report beside the application: one "New: " line per file, in the order of the server's list.
    QStringList expectedLines;
    for (auto it = published.cbegin(); it != published.cend(); ++it)
        expectedLines.append(QStringLiteral("New: ") + it.key());
    QStringList lines = changeLog().split(u'\n');
    ASSERT_EQ(lines.takeLast(), QString());
    lines.sort(Qt::CaseInsensitive);
    expectedLines.sort(Qt::CaseInsensitive);
    EXPECT_EQ(lines, expectedLines);
}

TEST_F(UpdateFlowTest, ASecondRunWithNothingChangedIsUpToDateAndWritesNothing) {
    installFirstRelease();
    ASSERT_TRUE(QFile::remove(changeLogPath()));
    const QMap<QString, DiskStamp> before = stampsBelow(env.gamePath());
    openWindow();
    EXPECT_EQ(view->controlText(C::patch), QStringLiteral("Patch Lumora"));
    runUpdate();

    const qsizetype upToDate = view->statuses.indexOf(QStringLiteral("Lumora is up to date"));
    ASSERT_GE(upToDate, 0) << view->statuses.join(u'|').toStdString();
    EXPECT_GT(view->statuses.lastIndexOf(QStringLiteral("Done")), upToDate);
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    // Where things stand: the time of the check.
    ASSERT_FALSE(view->standings.isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Up to date \\(checked \\d\\d:\\d\\d\\)$"))
                    .match(view->standings.last())
                    .hasMatch())
        << view->standings.last().toStdString();
    EXPECT_EQ(stampsBelow(env.gamePath()), before);
    EXPECT_FALSE(QFileInfo::exists(changeLogPath()));
    EXPECT_TRUE(LumoraContext::current().dataFetcher->ChangedFiles.isEmpty());
    // Only the release notes are shown, there being no report.
    ASSERT_EQ(views->changeLogsShown.size(), 1);
    EXPECT_EQ(views->changeLogsShown.first(), u'\n' + QString::fromUtf8(published.value(kRelease)));
}

TEST_F(UpdateFlowTest, AChangedFileIsInstalledWithItsBackupAndTheNextUpdateReplacesTheBackups) {
    installFirstRelease();
    const FileTree one = published;
    openWindow();
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));

    const FileTree two = changed(one, kAlphaLua, lua("Alpha", 2));
    publish(two);
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    ASSERT_FALSE(view->standings.isEmpty());
    EXPECT_TRUE(view->standings.last().startsWith(QStringLiteral("Last update ") + today))
        << view->standings.last().toStdString();
    EXPECT_TRUE(view->standings.last().endsWith(QStringLiteral(": 1 file"))) << view->standings.last().toStdString();
    // The next start says the same, from the record the installation left.
    openWindow();
    ASSERT_FALSE(view->standings.isEmpty());
    EXPECT_TRUE(view->standings.first().startsWith(QStringLiteral("Last update ") + today));
    EXPECT_TRUE(view->standings.first().endsWith(QStringLiteral(": 1 file"))) << view->standings.first().toStdString();
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    EXPECT_EQ(changeLog(), QStringLiteral("Changed: ") + kAlphaLua + u'\n');
    FileTree expected = two;
    expected.insert(kAlphaLua + QStringLiteral(".PreUpdate"), one.value(kAlphaLua));
    EXPECT_EQ(treeDifference(expected, gameTree()), QString());
    EXPECT_EQ(storedMd5(kAlphaLua), md5Of(two.value(kAlphaLua)));

    // The third update deletes the backups of the second before it makes its own.
    const FileTree three = changed(changed(two, kBetaLua, lua("Beta", 3)), kRelease, "Lumora-r300 | 2027-01-01\n");
    publish(three);
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    expected = three;
    expected.insert(kBetaLua + QStringLiteral(".PreUpdate"), two.value(kBetaLua));
    expected.insert(kRelease + QStringLiteral(".PreUpdate"), two.value(kRelease));
    EXPECT_EQ(treeDifference(expected, gameTree()), QString());
    QStringList lines = changeLog().split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Changed: ") + kBetaLua, QStringLiteral("Changed: ") + kRelease}));
    EXPECT_EQ(view->controlText(C::lumoraVersion), QStringLiteral("Lumora Version r300 "));
}

// The menu's roll-back, after an update that changed a file and added one: the release before it comes
// back, the records follow, and the next update finds the changes again.
TEST_F(UpdateFlowTest, RollingBackTheLastUpdateBringsBackTheReleaseBeforeItAndTheNextUpdateRedoesIt) {
    FolderTrash trash(env.root() + QStringLiteral("/trash"));
    LumoraContext::current().platform.setTrash(&trash);
    // Put back however the test ends, before the trash goes.
    struct TrashBack {
        ~TrashBack() { LumoraContext::current().platform.setTrash(nullptr); }
    } trashBack;
    installFirstRelease();
    const FileTree one = published;
    openWindow();
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    const QString added = QStringLiteral("Interface\\AddOns\\Alpha\\Added.lua");
    FileTree two = changed(changed(one, kAlphaLua, lua("Alpha", 2)), kRelease, "Lumora-r200 | 2027-01-01\n");
    two.insert(added, lua("Added", 2));
    publish(two);
    runUpdate();
    ASSERT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    ASSERT_EQ(view->controlText(C::lumoraVersion), QStringLiteral("Lumora Version r200 "));

    env.prompter.dialogs.clear();
    main->RollBackLastUpdate();
    ASSERT_EQ(env.prompter.dialogs.size(), 2);
    EXPECT_EQ(env.prompter.dialogs.at(0).message, QStringLiteral("Roll back the last update?"));
    EXPECT_EQ(env.prompter.dialogs.at(1).message, QStringLiteral("The last update was rolled back."));
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Update rolled back"));
    EXPECT_EQ(treeDifference(one, gameTree()), QString());
    EXPECT_TRUE(QFile::exists(trash.filesPath() + QStringLiteral("/Added.lua")));
    EXPECT_EQ(storedMd5(kAlphaLua), md5Of(one.value(kAlphaLua)));
    EXPECT_NE(view->controlText(C::lumoraVersion), QStringLiteral("Lumora Version r200 "));

    // Nothing is left to roll back; the next update installs the release again.
    env.prompter.dialogs.clear();
    main->RollBackLastUpdate();
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_EQ(env.prompter.dialogs.at(0).message, QStringLiteral("There is no update to roll back."));
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    FileTree expected = two;
    expected.insert(kAlphaLua + QStringLiteral(".PreUpdate"), one.value(kAlphaLua));
    expected.insert(kRelease + QStringLiteral(".PreUpdate"), one.value(kRelease));
    EXPECT_EQ(treeDifference(expected, gameTree()), QString());
    LumoraContext::current().platform.setTrash(nullptr);
}

// A release that no longer has some files: the stored list follows it, a file still as installed goes to
// the trash (with the folder it leaves empty), one the player changed or protected stays and is named, with
// the cleaning on or off, whether the update installs something or only removes.
TEST_F(UpdateFlowTest, FilesTheReleaseDroppedLeaveTheStoredListAndThoseStillAsInstalledGoToTheTrash) {
    struct Case {
        const char* keepClean;
        bool alsoChanges;
    };
    for (const Case& c : {Case{"0", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.keepClean);
        closeWindow();
        QDir(env.gamePath()).removeRecursively();
        env.makeGameFolder();
        QDir(env.prefsPath()).removeRecursively();
        QDir().mkpath(env.prefsPath());
        FolderTrash trash(env.root() + QStringLiteral("/trash-") + QString::fromLatin1(c.keepClean));
        installFirstRelease();
        const FileTree one = published;
        openWindow();
        LumoraContext::current().installation.preferences->SetPref(QStringLiteral("KeepClean"),
                                                                   QString::fromLatin1(c.keepClean));
        LumoraContext::current().installation.preferences->SetPref(QStringLiteral("DeleteCleaned"),
                                                                   QStringLiteral("1"));
        env.writeGameFile(QStringLiteral("Interface/AddOns/NoPatch.nopatch"), kGammaLua.toUtf8() + ";\n");
        env.writeGameFile(kAlphaLocale, "-- the player's own greeting\n");
        FileTree two = one;
        for (const QString& dropped : {kBetaSound, kAlphaLocale, kGammaLua})
            two.remove(dropped);
        if (c.alsoChanges)
            two.insert(kAlphaLua, lua("Alpha", 2));
        publish(two);
        runUpdate();

        EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
        QStringList stored = LumoraContext::current().installation.preferences->BuildFileList();
        stored.sort(Qt::CaseInsensitive);
        QStringList names = two.keys();
        names.sort(Qt::CaseInsensitive);
        EXPECT_EQ(stored, names);
        FileTree expected = two;
        expected.insert(kAlphaLocale, "-- the player's own greeting\n");
        expected.insert(kGammaLua, one.value(kGammaLua));
        if (c.alsoChanges)
            expected.insert(kAlphaLua + QStringLiteral(".PreUpdate"), one.value(kAlphaLua));
        EXPECT_EQ(treeDifference(expected, gameTree()), QString());
        EXPECT_FALSE(QFileInfo::exists(env.gamePath() + QStringLiteral("/Interface/AddOns/Beta/Media")));
        EXPECT_EQ(trash.trashedNames(), QStringList{QStringLiteral("alert.ogg")});
        EXPECT_EQ(main->updateRecord().removed, QStringList{kBetaSound});
        ASSERT_EQ(main->updateRecord().leftInPlace.size(), 2);
        const QString report = changeLog();
        EXPECT_TRUE(report.contains(QStringLiteral("Removed: ") + kBetaSound + u'\n')) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("No longer part of the release: ") + kAlphaLocale +
                                    QStringLiteral(" (left in place: it was changed since it was installed)\n")))
            << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("No longer part of the release: ") + kGammaLua +
                                    QStringLiteral(" (left in place: it is protected from updates)\n")))
            << report.toStdString();
        EXPECT_EQ(report.contains(QStringLiteral("Changed: ") + kAlphaLua), c.alsoChanges);

        // Nothing is left to remove: the next run finds the release in place. Kept clean, the changed file
        // is now foreign to the compilation like any other, and its cleaning sets it aside.
        runUpdate();
        EXPECT_TRUE(view->statuses.contains(QStringLiteral("Lumora is up to date")));
        EXPECT_TRUE(main->updateRecord().removed.isEmpty());
        if (c.alsoChanges) {
            expected.insert(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Alpha\\Locales\\deDE.lua"),
                            expected.take(kAlphaLocale));
        }
        EXPECT_EQ(treeDifference(expected, gameTree()), QString());
    }
}

// A file the trash will not take stays recorded, so that the next update tries again.
TEST_F(UpdateFlowTest, ADroppedFileTheTrashRefusesKeepsItsRecordAndGoesWithTheNextUpdate) {
    FolderTrash trash(env.root() + QStringLiteral("/trash"));
    installFirstRelease();
    FileTree two = published;
    two.remove(kBetaSound);
    publish(two);
    openWindow();
    trash.failMoves = true;
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    EXPECT_TRUE(env.gameFileExists(kBetaSound));
    EXPECT_GE(LumoraContext::current().installation.preferences->GetFileIndex(kBetaSound), 0);
    EXPECT_TRUE(changeLog().contains(QStringLiteral("No longer part of the release: ") + kBetaSound +
                                     QStringLiteral(" (left in place: it could not be moved to the trash: the test "
                                                    "trash refuses every move)")))
        << changeLog().toStdString();

    trash.failMoves = false;
    runUpdate();
    EXPECT_FALSE(env.gameFileExists(kBetaSound));
    EXPECT_EQ(LumoraContext::current().installation.preferences->GetFileIndex(kBetaSound), -1);
    EXPECT_EQ(main->updateRecord().removed, QStringList{kBetaSound});
}

// The roll-back of an update that removed files brings them back from the copies it kept, records and
// all: after an update that only removed, and after one that also changed a file.
TEST_F(UpdateFlowTest, RollingBackAnUpdateThatRemovedFilesBringsThemBackWithTheirRecords) {
    FolderTrash trash(env.root() + QStringLiteral("/trash"));
    LumoraContext::current().platform.setTrash(&trash);
    struct TrashBack {
        ~TrashBack() { LumoraContext::current().platform.setTrash(nullptr); }
    } trashBack;
    installFirstRelease();
    const FileTree one = published;
    openWindow();
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    for (const bool alsoChanges : {false, true}) {
        SCOPED_TRACE(alsoChanges);
        FileTree two = one;
        two.remove(kBetaSound);
        two.remove(kGammaEmpty);
        if (alsoChanges)
            two.insert(kAlphaLua, lua("Alpha", 2));
        publish(two);
        runUpdate();
        ASSERT_EQ(view->controlText(C::status), QStringLiteral("Done"));
        FileTree expected = two;
        if (alsoChanges)
            expected.insert(kAlphaLua + QStringLiteral(".PreUpdate"), one.value(kAlphaLua));
        ASSERT_EQ(treeDifference(expected, gameTree()), QString());

        env.prompter.dialogs.clear();
        main->RollBackLastUpdate();
        ASSERT_EQ(env.prompter.dialogs.size(), 2);
        EXPECT_EQ(env.prompter.dialogs.at(1).message, QStringLiteral("The last update was rolled back."))
            << env.prompter.dialogs.at(1).explanation.toStdString();
        EXPECT_TRUE(
            env.prompter.dialogs.at(1).explanation.contains(QStringLiteral("2 files it had removed brought back")))
            << env.prompter.dialogs.at(1).explanation.toStdString();
        EXPECT_EQ(treeDifference(one, gameTree()), QString());
        EXPECT_EQ(LumoraContext::current().installation.preferences->GetFileCount(), one.size() - 1);
        EXPECT_EQ(storedMd5(kBetaSound), md5Of(one.value(kBetaSound)));
        EXPECT_EQ(storedMd5(kGammaEmpty), md5Of(QByteArray()));
        EXPECT_EQ(storedMd5(kAlphaLua), md5Of(one.value(kAlphaLua)));
    }
}

TEST_F(UpdateFlowTest, AnAddonKeptDisabledIsUpdatedInPlaceAndRecordedAtItsEnabledName) {
    installFirstRelease();
    const FileTree one = published;
    ASSERT_TRUE(QDir().rename(env.gamePath() + QStringLiteral("/Interface/AddOns/Beta"),
                              env.gamePath() + QStringLiteral("/Interface/DisabledAddOns/Beta")));
    const QString newFile = QStringLiteral("Interface\\AddOns\\Beta\\Locales\\frFR.lua");
    const FileTree two = changed(changed(one, kBetaLua, lua("Beta", 2)), newFile, "L[\"Hello\"] = \"Salut\"\n");
    publish(two);
    openWindow();
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    runUpdate();

    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    // Every file of Beta is where the addon is kept; nothing of it appears among the enabled addons.
    FileTree expected;
    for (auto it = two.cbegin(); it != two.cend(); ++it) {
        QString name = it.key();
        name.replace(QStringLiteral("\\AddOns\\Beta\\"), QStringLiteral("\\DisabledAddOns\\Beta\\"));
        expected.insert(name, it.value());
    }
    expected.insert(QStringLiteral("Interface\\DisabledAddOns\\Beta\\Beta.lua.PreUpdate"), one.value(kBetaLua));
    EXPECT_EQ(treeDifference(expected, gameTree()), QString());
    EXPECT_FALSE(QFileInfo::exists(env.gamePath() + QStringLiteral("/Interface/AddOns/Beta")));
    EXPECT_EQ(storedMd5(kBetaLua), md5Of(two.value(kBetaLua)));
    EXPECT_EQ(storedMd5(newFile), md5Of(two.value(newFile)));
    EXPECT_EQ(LumoraContext::current().installation.preferences->GetFileIndex(
                  QStringLiteral("Interface\\DisabledAddOns\\Beta\\Beta.lua")),
              -1);

    // The next run finds the disabled addon up to date.
    runUpdate();
    EXPECT_TRUE(view->statuses.contains(QStringLiteral("Lumora is up to date")));
}

TEST_F(UpdateFlowTest, KeepingTheFolderCleanCleansAForeignAddonAfterTheUpdate) {
    struct Case {
        const char* deleteCleaned;
        bool toTrash;
    };
    for (const Case& c : {Case{"0", true}, Case{"1", false}}) {
        SCOPED_TRACE(c.deleteCleaned);
        QDir(env.gamePath()).removeRecursively();
        env.makeGameFolder();
        QDir(env.prefsPath()).removeRecursively();
        QDir().mkpath(env.prefsPath());
        FolderTrash trash(env.root() + QStringLiteral("/trash-") + QString::fromLatin1(c.deleteCleaned));
        env.writeGameFile(QStringLiteral("Interface/AddOns/Foreign/Foreign.toc"), "## Title: Foreign\n");
        publish(releaseOne());
        startServer();
        openWindow();
        LumoraContext::current().installation.preferences->SetPref(QStringLiteral("KeepClean"), QStringLiteral("1"));
        LumoraContext::current().installation.preferences->SetPref(QStringLiteral("DeleteCleaned"),
                                                                   QString::fromLatin1(c.deleteCleaned));
        runUpdate();

        EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
        EXPECT_FALSE(QFileInfo::exists(env.gamePath() + QStringLiteral("/Interface/AddOns/Foreign")));
        const QString report = changeLog();
        EXPECT_TRUE(report.contains(QStringLiteral("New: ") + kAlphaToc));
        EXPECT_TRUE(report.contains(QStringLiteral("Cleaned: Interface\\AddOns\\Foreign\n")));
        const QString kept = QStringLiteral("/Cleaned Addons/AddOns/Foreign/Foreign.toc");
        if (c.toTrash) {
            EXPECT_TRUE(QFileInfo::exists(trash.filesPath() + kept));
            EXPECT_TRUE(
                report.endsWith(QStringLiteral("Cleaned items have been moved to the trash under 'Cleaned Addons'")));
        } else {
            EXPECT_TRUE(QFileInfo::exists(env.gamePath() + QStringLiteral("/Interface") + kept));
            EXPECT_TRUE(trash.trashedNames().isEmpty());
        }
        // The compilation itself is untouched by the cleaning.
        FileTree installed = gameTree();
        installed.remove(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foreign\\Foreign.toc"));
        EXPECT_EQ(treeDifference(published, installed), QString());
        closeWindow();
    }
}

TEST_F(UpdateFlowTest, TheReportNamesAForeignAddonTheCleaningCouldNotMoveAsNotCleaned) {
    env.writeGameFile(QStringLiteral("Interface/AddOns/Foreign/Foreign.toc"), "## Title: Foreign\n");
    // What an earlier cleaning left holds the place.
    env.writeGameFile(QStringLiteral("Interface/Cleaned Addons/AddOns/Foreign/Foreign.toc"), "## Title: Older\n");
    publish(releaseOne());
    startServer();
    openWindow();
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("KeepClean"), QStringLiteral("1"));
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("DeleteCleaned"), QStringLiteral("0"));
    runUpdate();

    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    const QString report = changeLog();
    EXPECT_FALSE(report.contains(QStringLiteral("Cleaned: Interface\\AddOns\\Foreign"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Not cleaned: Interface\\AddOns\\Foreign (not moved into ") +
                                env.gamePath() +
                                QStringLiteral("/Interface/Cleaned Addons: an item of that name is already in ") +
                                env.gamePath() + QStringLiteral("/Interface/Cleaned Addons/AddOns)\n")))
        << report.toStdString();
    // Nothing was cleaned, so nothing went to the trash and nothing says so.
    EXPECT_FALSE(report.contains(QStringLiteral("moved to the trash")));
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface/AddOns/Foreign/Foreign.toc")), "## Title: Foreign\n");
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface/Cleaned Addons/AddOns/Foreign/Foreign.toc")),
              "## Title: Older\n");
}

TEST_F(UpdateFlowTest, AnUpdateHoldsTheGameFoldersLockAndASecondOneFindsIt) {
    publish(releaseOne());
    startServer();
    openWindow();
    // Another instance is updating the same folder: this one says so and writes nothing.
    {
        GameFolderLock other(LumoraContext::current().platform);
        ASSERT_EQ(other.tryLock(env.game(), QStringLiteral("updating")), GameFolderLock::Result::Locked);
        runUpdate();
        EXPECT_EQ(view->controlText(C::status), QStringLiteral("Error"));
        EXPECT_TRUE(lastDialog().startsWith(
            QStringLiteral("The game folder \"%1\" is in use by another Lumora Patcher (process %2, updating since ")
                .arg(env.gamePath())
                .arg(QCoreApplication::applicationPid())))
            << lastDialog().toStdString();
        EXPECT_EQ(gameTree(), FileTree());
        EXPECT_EQ(LumoraContext::current().installation.preferences->GetFileCount(), -1);
    }
    // Free again: the update runs, holding the lock from its start until the window is idle again.
    QList<GameFolderLock::Result> seen;
    view->onText = [&](C control, const QString&) {
        if (control != C::status)
            return;
        GameFolderLock probe(LumoraContext::current().platform);
        seen.append(probe.tryLock(env.game(), QStringLiteral("probing")));
    };
    runUpdate();
    view->onText = nullptr;
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    EXPECT_EQ(treeDifference(published, gameTree()), QString());
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.count(GameFolderLock::Result::HeldElsewhere), seen.size()) << "held at every status line";
    GameFolderLock after(LumoraContext::current().platform);
    EXPECT_EQ(after.tryLock(env.game(), QStringLiteral("probing")), GameFolderLock::Result::Locked)
        << "given up once the window is idle";
}

// ---- Cancelling ----------------------------------------------------------------------------------------

TEST_F(UpdateFlowTest, CancellingDuringTheCheckOrTheDownloadStopsTheUpdateAndTheNextRunStartsCleanly) {
    struct Case {
        const char* name;
        bool installedBefore;
        bool duringDownload;
        const char* status;
        const char* caption;
    };
    const Case cases[] = {
        {"first install, during the check", false, false, "Install Canceled", "Cancel Install"},
        {"first install, during the download", false, true, "Install Canceled", "Cancel Install"},
        {"update, during the check", true, false, "Update Canceled", "Cancel Patch"},
        {"update, during the download", true, true, "Update Canceled", "Cancel Patch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(env.gamePath()).removeRecursively();
        env.makeGameFolder();
        QDir(env.prefsPath()).removeRecursively();
        QDir().mkpath(env.prefsPath());
        cancelQueued = false;
        FileTree before;
        FileTree next = releaseOne();
        if (c.installedBefore) {
            installFirstRelease();
            before = published;
            next = changed(changed(published, kBetaSound, noise(150'000, 8)), kGammaLua, noise(60'000, 12));
        }
        publish(next);
        // Small pieces with pauses: the blocks take a good while to arrive.
        startServer(
            {QStringLiteral("--chunk"), QStringLiteral("2048"), QStringLiteral("--chunk-pause"), QStringLiteral("10")});
        openWindow();
        LumoraContext::current().installation.preferences->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
        if (c.duringDownload)
            cancelWhen([](const QString& text) {
                return text.startsWith(QStringLiteral("Downloading changed files (")) &&
                       !text.startsWith(QStringLiteral("Downloading changed files (0 of"));
            });
        else
            cancelWhen([](const QString& text) { return text.startsWith(QStringLiteral("Checking file ")); });
        runUpdate();

        EXPECT_TRUE(cancelQueued);
        EXPECT_EQ(captionWhenCancelled, QString::fromLatin1(c.caption));
        EXPECT_EQ(view->controlText(C::status), QString::fromLatin1(c.status));
        EXPECT_TRUE(env.prompter.dialogs.isEmpty()) << lastDialog().toStdString();
        EXPECT_EQ(view->controlText(C::patch),
                  c.installedBefore ? QStringLiteral("Patch Lumora") : QStringLiteral("Install Lumora"));
        // Nothing of the cancelled update reached the game folder, and nothing comes late.
        runFor(300);
        EXPECT_EQ(view->controlText(C::status), QString::fromLatin1(c.status));
        EXPECT_EQ(treeDifference(before, gameTree()), QString());

        // The next run, on a server that answers at once, installs everything.
        view->onText = nullptr;
        startServer();
        runUpdate();
        EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
        FileTree expected = next;
        if (c.installedBefore) {
            expected.insert(kBetaSound + QStringLiteral(".PreUpdate"), before.value(kBetaSound));
            expected.insert(kGammaLua + QStringLiteral(".PreUpdate"), before.value(kGammaLua));
        }
        EXPECT_EQ(treeDifference(expected, gameTree()), QString());
        closeWindow();
    }
}

// The flow lets events run between its steps too (after the check, while it extracts the .toc files): a
// cancel that arrives there ends the update as well.
TEST_F(UpdateFlowTest, ACancelThatArrivesBetweenTheStepsEndsTheUpdate) {
    struct Case {
        const char* name;
        std::function<bool(const QString&)> when;
        int passes;
    };
    int checked = 0;
    const qsizetype files = releaseOne().size();
    const Case cases[] = {
        {"right after the check",
         [&](const QString& text) { return text.startsWith(QStringLiteral("Checking file ")) && ++checked == files; },
         2},
        {"while the .toc files are extracted",
         [](const QString& text) { return text.startsWith(QStringLiteral("Extracting ")); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(env.gamePath()).removeRecursively();
        env.makeGameFolder();
        QDir(env.prefsPath()).removeRecursively();
        QDir().mkpath(env.prefsPath());
        cancelQueued = false;
        checked = 0;
        publish(releaseOne());
        startServer();
        openWindow();
        cancelWhen(c.when, c.passes);
        runUpdate();

        EXPECT_TRUE(cancelQueued);
        EXPECT_TRUE(clickedState == 8 || clickedState == 9) << clickedState;
        EXPECT_EQ(view->controlText(C::status), QStringLiteral("Install Canceled"));
        EXPECT_FALSE(view->statesSeen.contains(10));
        EXPECT_EQ(gameTree(), FileTree());

        view->onText = nullptr;
        runUpdate();
        EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
        EXPECT_EQ(treeDifference(published, gameTree()), QString());
        closeWindow();
    }
}

// ---- Faults of the server ------------------------------------------------------------------------------

TEST_F(UpdateFlowTest, TheServerClosingDuringTheDownloadShowsTheErrorAndWritesNothing) {
    installFirstRelease();
    const FileTree one = published;
    const FileTree two = changed(changed(one, kBetaSound, noise(150'000, 9)), kAlphaLua, lua("Alpha", 2));
    publish(two);
    // The reply with the .toc blocks is short enough to pass; the one with the changed files is cut.
    startServer({QStringLiteral("--close-after"), QStringLiteral("4000"), QStringLiteral("--close-after-request"),
                 QStringLiteral("C")});
    openWindow();
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    runUpdate();

    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Error"));
    EXPECT_EQ(lastDialog(), kCommunicationError);
    EXPECT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_EQ(treeDifference(one, gameTree()), QString());
    EXPECT_EQ(storedMd5(kBetaSound), md5Of(one.value(kBetaSound)));

    // Once the server answers again, the update goes through.
    startServer();
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    QStringList lines = changeLog().split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Changed: ") + kAlphaLua, QStringLiteral("Changed: ") + kBetaSound}));
}

// Without anyone to wait (the window), a busy server is not asked again: the window shows its message
// and is ready for the user to try again.
TEST_F(UpdateFlowTest, ABusyServerIsShownInTheWindowWhichStaysReadyForTheNextTry) {
    publish(releaseOne());
    startServer({QStringLiteral("--max-per-address"), QStringLiteral("1")});
    QTcpSocket holder;
    holder.connectToHost(server.host(), server.port());
    ASSERT_TRUE(holder.waitForConnected(5000));
    holder.write("D\n");
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    openWindow();
    runUpdate();

    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Error"));
    EXPECT_EQ(lastDialog(), QStringLiteral("The server is busy, try again in a minute."));
    EXPECT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_TRUE(view->isControlEnabled(C::patch));
    EXPECT_FALSE(view->controlText(C::patch).contains(QStringLiteral("Cancel")));
    EXPECT_EQ(gameTree(), FileTree());

    holder.abort();
    ASSERT_TRUE(server.waitForLog(QStringLiteral("requests=D in="), 5000));
    runFor(100);
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    EXPECT_EQ(treeDifference(published, gameTree()), QString());
}

// A damaged block leaves its file as it was; the update says so instead of ending "Done": its status counts
// the files, the report names them with the reason. A .toc whose block fails in the .toc download (before
// the rest is fetched) counts the same.
TEST_F(UpdateFlowTest, ACorruptedBlockKeepsTheOldCopyIsReportedAndARunWithoutTheFaultRepairsIt) {
    const QStringList corrupted = {kGammaToc, kBetaLua};
    for (const bool installedBefore : {false, true}) {
        SCOPED_TRACE(installedBefore ? "update" : "first install");
        QDir(env.gamePath()).removeRecursively();
        env.makeGameFolder();
        QDir(env.prefsPath()).removeRecursively();
        QDir().mkpath(env.prefsPath());
        FileTree before;
        FileTree next = releaseOne();
        if (installedBefore) {
            installFirstRelease();
            before = published;
            next = changed(changed(published, kBetaLua, lua("Beta", 2)), kAlphaLua, lua("Alpha", 2));
            next = changed(next, kGammaToc, "## Interface: 100200\n## Title: Gamma 2\nGamma.lua\n");
        }
        publish(next);
        startServer({QStringLiteral("--corrupt"), QStringLiteral("interface\\addons\\beta\\beta.lua"),
                     QStringLiteral("--corrupt"), kGammaToc});
        openWindow();
        LumoraContext::current().installation.preferences->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
        runUpdate();

        // The other files are installed; the two keep what they had, without a backup.
        EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done, but 2 files could not be installed"));
        EXPECT_TRUE(env.prompter.dialogs.isEmpty()) << lastDialog().toStdString();
        FileTree expected = next;
        for (const QString& name : corrupted)
            expected.remove(name);
        if (installedBefore) {
            for (const QString& name : corrupted)
                expected.insert(name, before.value(name));
            expected.insert(kAlphaLua + QStringLiteral(".PreUpdate"), before.value(kAlphaLua));
        }
        EXPECT_EQ(treeDifference(expected, gameTree()), QString());
        for (const QString& name : corrupted)
            EXPECT_NE(storedMd5(name), md5Of(next.value(name))) << name.toStdString();

        const UpdateRecord& record = main->updateRecord();
        QStringList failed;
        for (const UpdateRecord::Failure& failure : record.failed) {
            failed.append(failure.name);
            EXPECT_TRUE(failure.reason.startsWith(QStringLiteral("its block could not be decompressed (zlib: ")))
                << failure.reason.toStdString();
        }
        // The .toc first: its block failed in the .toc download, before the rest was fetched.
        EXPECT_EQ(failed, corrupted);
        EXPECT_TRUE(record.skipped.isEmpty()) << record.skipped.join(u',').toStdString();
        EXPECT_EQ(record.installed.size(), installedBefore ? 1 : published.size() - 2);
        EXPECT_EQ(record.backedUp, installedBefore ? QStringList{kAlphaLua} : QStringList());
        // The report names each with the reason, and no other line names them.
        const QStringList reportLines = changeLog().split(u'\n', Qt::SkipEmptyParts);
        for (const QString& name : corrupted) {
            const QStringList naming = reportLines.filter(name);
            ASSERT_EQ(naming.size(), 1) << changeLog().toStdString();
            EXPECT_TRUE(naming.first().startsWith(QStringLiteral("Not installed: ") + name +
                                                  QStringLiteral(" (its block could not be decompressed")))
                << naming.first().toStdString();
        }

        // A later start finds them changed again (the blocks are still bad there).
        openWindow();
        runUpdate();
        EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done, but 2 files could not be installed"));
        EXPECT_EQ(main->updateRecord().failed.size(), 2);
        EXPECT_TRUE(main->updateRecord().installed.isEmpty());

        // Without the fault the next run repairs them, and only them.
        startServer();
        runUpdate();
        EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
        for (const QString& name : corrupted)
            EXPECT_EQ(gameTree().value(name), next.value(name)) << name.toStdString();
        QStringList installed = main->updateRecord().installed;
        installed.sort();
        EXPECT_EQ(installed, QStringList({kBetaLua, kGammaToc}));
        EXPECT_TRUE(main->updateRecord().failed.isEmpty());
        EXPECT_EQ(changeLog().count(u'\n'), 2) << changeLog().toStdString();
        closeWindow();
    }
}

TEST_F(UpdateFlowTest, AFileListNameThatLeavesTheGameFolderEndsTheSessionWithTheFormatError) {
    const char* const names[] = {
        "Interface\\AddOns\\..\\..\\..\\evil.txt",      "..\\evil.txt",
        "Interface\\AddOns\\Evil/../../../../evil.txt", "\\evil.txt",
        "Interface\\AddOns\\Evil\\\\evil.txt",
    };
    for (const char* evil : names) {
        SCOPED_TRACE(evil);
        QDir(env.prefsPath()).removeRecursively();
        QDir().mkpath(env.prefsPath());
        publish(releaseOne());
        startServer({QStringLiteral("--evil-name"), QString::fromLatin1(evil)});
        openWindow();
        runUpdate();

        EXPECT_EQ(view->controlText(C::status), QStringLiteral("Error"));
        EXPECT_EQ(lastDialog(), kFormatError);
        EXPECT_EQ(gameTree(), FileTree());
        EXPECT_EQ(LumoraContext::current().installation.preferences->GetFileCount(), -1);
        QDirIterator everything(env.root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDirIterator::Subdirectories);
        while (everything.hasNext())
            EXPECT_NE(everything.nextFileInfo().fileName(), QStringLiteral("evil.txt"))
                << everything.filePath().toStdString();
        EXPECT_FALSE(QFileInfo::exists(server.scratchPath() + QStringLiteral("/evil.txt")));
        closeWindow();
    }
}

// ---- The first run ------------------------------------------------------------------------------------

// The first run records the server's list before it checks, so that the files the complete check finds up
// to date count as installed. A file it found changed or new must not count as installed until it is:
// whatever stops the first update short, the next start (a quick check) installs it.
TEST_F(UpdateFlowTest, AFileTheFirstRunDidNotInstallIsInstalledByTheNextRun) {
    enum class Stop { ServerCloses, CancelDuringDownload, CancelDuringTocDownload, CorruptBlock };
    struct Case {
        const char* name;
        Stop stop;
    };
    const Case cases[] = {
        {"the server closes during the download", Stop::ServerCloses},
        {"cancelled during the download", Stop::CancelDuringDownload},
        {"cancelled during the .toc download", Stop::CancelDuringTocDownload},
        {"the changed file's block is corrupted", Stop::CorruptBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(env.gamePath()).removeRecursively();
        env.makeGameFolder();
        QDir(env.prefsPath()).removeRecursively();
        QDir().mkpath(env.prefsPath());
        cancelQueued = false;
        // Found in the game folder before the first run: one file as the server has it, one of the right
        // length with other bytes, one .toc with other text.
        const FileTree release = releaseOne();
        QByteArray damaged = release.value(kBetaLua);
        damaged[10] = 'X';
        env.writeGameFile(kAlphaLua, release.value(kAlphaLua));
        env.writeGameFile(kBetaLua, damaged);
        env.writeGameFile(kGammaToc, "## Title: Gamma (old)\n");
        publish(release);

        QStringList switches;
        if (c.stop == Stop::ServerCloses)
            switches = {QStringLiteral("--close-after"), QStringLiteral("4000"),
                        QStringLiteral("--close-after-request"), QStringLiteral("C")};
        else if (c.stop == Stop::CorruptBlock)
            switches = {QStringLiteral("--corrupt"), kBetaLua};
        else
            switches = {QStringLiteral("--chunk"), QStringLiteral("512"), QStringLiteral("--chunk-pause"),
                        QStringLiteral("10")};
        startServer(switches);
        openWindow();
        if (c.stop == Stop::CancelDuringDownload)
            cancelWhen([](const QString& text) {
                return text.startsWith(QStringLiteral("Downloading changed files (")) &&
                       !text.startsWith(QStringLiteral("Downloading changed files (0 of"));
            });
        else if (c.stop == Stop::CancelDuringTocDownload)
            cancelWhen(
                [](const QString& text) { return text.startsWith(QStringLiteral("Downloading changed TOC files (")); });
        runUpdate();
        ASSERT_NE(view->controlText(C::status), QString());
        EXPECT_EQ(gameTree().value(kBetaLua), damaged);
        EXPECT_EQ(storedMd5(kAlphaLua), md5Of(release.value(kAlphaLua)));
        EXPECT_NE(storedMd5(kBetaLua), md5Of(release.value(kBetaLua)));
        // Only the corrupted block keeps the other files from being installed.
        const bool gammaInstalled = c.stop == Stop::CorruptBlock;
        EXPECT_EQ(storedMd5(kGammaToc) == md5Of(release.value(kGammaToc)), gammaInstalled);
        EXPECT_EQ(gameTree().value(kGammaToc) == release.value(kGammaToc), gammaInstalled);

        // The next start: the stored list is there, so the quick check runs; it must not trust the first
        // recording for the files that were not installed.
        view->onText = nullptr;
        startServer();
        openWindow();
        runUpdate();
        EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
        // The replaced copies stay as backups (UsePreUpdate is on in a new preferences file).
        FileTree expected = release;
        expected.insert(kBetaLua + QStringLiteral(".PreUpdate"), damaged);
        // A Gamma.toc the first run replaced lost its backup when the second run made its own.
        if (!gammaInstalled)
            expected.insert(kGammaToc + QStringLiteral(".PreUpdate"), "## Title: Gamma (old)\n");
        EXPECT_EQ(treeDifference(expected, gameTree()), QString());
        const QString report = changeLog();
        EXPECT_TRUE(report.contains(kBetaLua + u'\n')) << report.toStdString();
        EXPECT_EQ(report.contains(kGammaToc + u'\n'), !gammaInstalled) << report.toStdString();
        // The copy that was right from the start was never downloaded again.
        EXPECT_FALSE(changedNames().contains(kAlphaLua));
        closeWindow();
    }
}

// A complete check asked for later finds a file that differs from what the stored list records. Until a
// copy with the server's contents is installed, the record must not vouch for it.
TEST_F(UpdateFlowTest, AFileALaterCompleteCheckFoundChangedIsNotTrustedByTheNextQuickCheck) {
    installFirstRelease();
    const FileTree release = published;
    QByteArray damaged = release.value(kBetaLua);
    damaged[10] = 'X';
    env.writeGameFile(kBetaLua, damaged);
    startServer({QStringLiteral("--close-after"), QStringLiteral("100"), QStringLiteral("--close-after-request"),
                 QStringLiteral("C")});
    openWindow();
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("AlwaysCompleteCheck"),
                                                               QStringLiteral("1"));
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Error"));
    EXPECT_EQ(changedNames(), QStringList{kBetaLua});
    // The other records stay: they still describe what is installed.
    EXPECT_EQ(storedMd5(kAlphaLua), md5Of(release.value(kAlphaLua)));
    EXPECT_NE(storedMd5(kBetaLua), md5Of(release.value(kBetaLua)));

    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("AlwaysCompleteCheck"),
                                                               QStringLiteral("0"));
    closeWindow();
    startServer();
    openWindow();
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    EXPECT_EQ(changedNames(), QStringList{kBetaLua});
    EXPECT_EQ(gameTree().value(kBetaLua), release.value(kBetaLua));
}

TEST_F(UpdateFlowTest, AFirstRunCancelledDuringTheCheckLeavesNoRecordSoTheNextRunChecksCompletely) {
    const FileTree release = releaseOne();
    QByteArray damaged = release.value(kBetaLua);
    damaged[10] = 'X';
    env.writeGameFile(kAlphaLua, release.value(kAlphaLua));
    env.writeGameFile(kBetaLua, damaged);
    publish(release);
    startServer();
    openWindow();
    cancelWhen([](const QString& text) { return text == QStringLiteral("Checking file ") + kBetaToc; });
    runUpdate();
    EXPECT_TRUE(cancelQueued);
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Install Canceled"));
    EXPECT_EQ(LumoraContext::current().installation.preferences->GetFileCount(), -1);
    EXPECT_EQ(gameTree().value(kBetaLua), damaged);

    view->onText = nullptr;
    closeWindow();
    openWindow();
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    FileTree expected = release;
    expected.insert(kBetaLua + QStringLiteral(".PreUpdate"), damaged);
    EXPECT_EQ(treeDifference(expected, gameTree()), QString());
    EXPECT_FALSE(changedNames().contains(kAlphaLua));
    EXPECT_TRUE(changedNames().contains(kBetaLua));
}

// ---- Saved-variables snapshots ------------------------------------------------------------------------

TEST_F(UpdateFlowTest, AnUpdateThatWritesFilesSnapshotsWtfFirstAndAFailingSnapshotStopsItUnlessTurnedOff) {
    // The first install finds no WTF folder, so there is nothing to keep.
    installFirstRelease();
    SavedVariablesSnapshots snapshots;
    EXPECT_TRUE(snapshots.list().isEmpty());
    env.writeGameFile(QStringLiteral("WTF/Account/ALICE/SavedVariables/Alpha.lua"), "AlphaDB = {1}\n");

    // An up-to-date run writes nothing and takes none.
    openWindow();
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    EXPECT_TRUE(snapshots.list().isEmpty());

    const FileTree two = changed(published, kAlphaLua, lua("Alpha", 2));
    publish(two);
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    EXPECT_TRUE(view->statuses.contains(SavedVariablesSnapshots::statusText()));
    ASSERT_EQ(snapshots.list().size(), 1);

    // The snapshots' folder cannot be made where a file stands: the update stops before writing a file.
    QDir(snapshots.folder()).removeRecursively();
    QFile(snapshots.folder()).open(QIODevice::WriteOnly);
    const FileTree beforeThree = gameTree();
    const FileTree three = changed(two, kBetaLua, lua("Beta", 3));
    publish(three);
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Error"));
    EXPECT_TRUE(lastDialog().contains(QStringLiteral("snapshot"))) << lastDialog().toStdString();
    EXPECT_TRUE(lastDialog().contains(snapshots.folder())) << lastDialog().toStdString();
    EXPECT_EQ(treeDifference(beforeThree, gameTree()), QString());
    EXPECT_EQ(storedMd5(kBetaLua), md5Of(two.value(kBetaLua)));

    // With snapshots turned off the same update goes through.
    LumoraContext::current().installation.preferences->SetPref(PreferenceKeys::Snapshots.key(), QStringLiteral("0"));
    runUpdate();
    EXPECT_EQ(view->controlText(C::status), QStringLiteral("Done"));
    EXPECT_FALSE(view->statuses.contains(SavedVariablesSnapshots::statusText()));
    EXPECT_EQ(storedMd5(kBetaLua), md5Of(three.value(kBetaLua)));
    QFile::remove(snapshots.folder());
}

} // namespace
