// The uninstall on real temporary game folders, with the desktop trash in a temporary data folder: what
// goes, what stays, what the stored list and the protection keep, and what the user is told when a move
// fails.
#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "addons/UnifiedNoPatch.h"
#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "layout/LumraFunctions.h"
#include "platform/FreedesktopTrash.h"
#include "platform/GameFolderLock.h"
#include "platform/Platform.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "windows/FakeViews.h"
#include "windows/ProgramWindows.h"
#include "windows/uninstall/UninstallWindow.h"

using C = LumoraMainView::Control;

namespace {

// Name of the folder that gathers everything uninstalled. The tests look for it in two places:
// under Interface, where it is filled, and under the trash's files folder, where it should end up.
const QString kCollecting = QStringLiteral("Uninstalled Addons");

// True only when the program ended by itself within ten seconds with exit code 0. On failure the
// caller's error takes whatever the program wrote to its standard error, which is empty if it
// never started; on success error is left untouched.
bool runQuietly(const QString& program, const QStringList& arguments, QString* error = nullptr) {
    QProcess process;
    process.start(program, arguments);
    // The wait has to come first, since exit status and exit code mean nothing before the process
    // has ended. A program that cannot be started also makes the wait return false.
    const bool ok =
        process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromLocal8Bit(process.readAllStandardError());
    return ok;
}

// A small file system mounted on a folder for one test (needs the right to mount: root on the build
// machines), so that a move there crosses devices or a mount point refuses to move.
class TmpfsMount {
public:
    // Mounting hides whatever the folder held before, so files a test needs inside it must be
    // written after this object exists. A failed mount does not throw: the test has to ask
    // mounted() and skip itself.
    explicit TmpfsMount(const QString& path)
        : m_path(path) {
        // mount needs an existing folder as its target.
        QDir().mkpath(path);
        m_mounted = runQuietly(QStringLiteral("mount"),
                               {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                QStringLiteral("size=1m"), QStringLiteral("tmpfs"), path},
                               &m_error);
    }
    // The mount is a local of the test body, so it is gone before TearDown runs and before the
    // fixture's temporary folders are given up. A folder that is still a mount point could not be
    // removed.
    ~TmpfsMount() {
        // If the plain unmount is refused, for example because a file in it is still open, the
        // lazy one detaches the folder at once and lets the system finish when the last user is
        // gone.
        if (m_mounted && !runQuietly(QStringLiteral("umount"), {m_path}))
            runQuietly(QStringLiteral("umount"), {QStringLiteral("-l"), m_path});
    }
    // One object stands for one mount; a copy would unmount the same folder a second time.
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return m_mounted; }
    // As std::string, because the skip messages are streamed into gtest.
    std::string error() const { return m_error.toStdString(); }

private:
    QString m_path;
    bool m_mounted = false;
    QString m_error;
};

// Each test fills a temporary game folder and the stored list, runs uninstall() and then compares
// game folder, trash, list, log and dialogs. The shared context points at this fixture's trash and
// log while a test runs.
class UninstallTest : public ::testing::Test {
protected:
    // HOME has to be changed before the game folder is made and before anything asks for a trash.
    // The installed flag starts true, so a test can tell whether the uninstall cleared it or left
    // it alone.
    void SetUp() override {
        // The home folder inside the test's folders, so the game folder lies on the home file system and
        // its trash is the one in the temporary data folder, whatever the machine's layout.
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", env.root().toUtf8());
        LumoraContext::current().platform.setTrash(&trash);
        env.makeGameFolder();
        log.OpenLog(LumoraContext::current().platform, QStringLiteral("Lumora Run Log.txt"), false);
        LumoraContext::current().log = &log;
        LumoraContext::current().lumoraInstalled = true;
    }
    // The context outlives the fixture, so its pointers to the log and the trash are cleared here,
    // before those members are destroyed.
    void TearDown() override {
        LumoraContext::current().log = nullptr;
        LumoraContext::current().platform.setTrash(nullptr);
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. Testing for null keeps the two apart, so HOME comes back
        // exactly as it was.
        if (m_oldHome.isNull())
            qunsetenv("HOME");
        else
            qputenv("HOME", m_oldHome);
    }

    // Records the names in the stored list; install also writes them, each holding its own name.
    void record(const QStringList& names) {
        // Index -1 adds an entry instead of replacing one. Entries keep the order of the calls,
        // which the comparisons with BuildFileList rely on.
        for (const QString& name : names)
            env.prefs->SetFile(-1, makeLumoraFile(name, QStringLiteral("0123456789abcdef0123456789abcdef")));
    }
    void write(const QString& relativeName, const QByteArray& contents = {}) {
        // Empty contents mean the default, so this helper cannot write an empty file; it would
        // hold its own relative name instead.
        env.writeGameFile(relativeName, contents.isEmpty() ? relativeName.toUtf8() : contents);
    }
    void install(const QStringList& names) {
        record(names);
        for (const QString& name : names)
            write(name);
    }

    // The desktop trash keeps the items themselves in files and a matching .trashinfo for each in
    // info.
    QString trashFiles() const { return env.dataHome() + QStringLiteral("/Trash/files"); }
    QString interfacePath() const { return env.gamePath() + QStringLiteral("/Interface"); }
    // Top level only, sorted by name and with hidden entries. A trash that was never created gives
    // an empty list, so the tests of refused runs can use it as well.
    QStringList trashed() const {
        return QDir(trashFiles()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Every file below the folder, by its path inside it.
    static QStringList filesBelow(const QString& folder) {
        QStringList files;
        // Folders are not reported, so an emptied folder left behind does not show in the
        // comparisons. A folder that does not exist gives an empty list.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(folder).relativeFilePath(it.next()));
        // The iterator promises no order, and the tests compare whole lists.
        files.sort();
        return files;
    }
    // A log that cannot be opened reads as empty text, so a test looking for a reason in it fails
    // instead of crashing.
    QString logText() const {
        QFile file(env.appPath() + QStringLiteral("/Lumora Run Log.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Runs one whole uninstall through a fake view and checks what must hold after every run,
    // whether it succeeded, failed or was refused: window hidden, wait cursor gone, program state
    // back to 0 and the window no longer registered as open.
    UninstallWindow::Result uninstall() {
        FakeUninstallView view;
        // The view calls this at each text, in the middle of the run, which is the only point
        // where a test can observe or disturb the uninstall while it works.
        view.onText = [this, &view](FakeUninstallView&) {
            stateWhileRunning = LumoraContext::current().programState;
            if (whileRunning)
                whileRunning();
            // The view has already stored the current text when it calls, so a size of 1 means the
            // first one. The window is closed from outside through its program state.
            if (closeOnFirstText && view.texts.size() == 1)
                ProgramWindows::close(UninstallWindow::kProgramState);
        };
        UninstallWindow window(view);
        window.Show();
        window.Uninstall();
        // Kept in the fixture because the view is gone when this function returns.
        texts = view.texts;
        EXPECT_FALSE(view.shown);
        EXPECT_FALSE(view.waitCursor);
        EXPECT_EQ(LumoraContext::current().programState, 0);
        EXPECT_FALSE(ProgramWindows::isOpen(UninstallWindow::kProgramState));
        return window.result();
    }

    // After a run where exactly the item failed: it stays, the user and the log are told why, and the
    // program still counts the compilation as installed.
    void expectStayedWithReason(const UninstallWindow::Result& result, const QString& item, const QString& reason) {
        // The size is asserted before first() is used, which must not be called on an empty list.
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_EQ(result.failures.size(), 1);
        EXPECT_EQ(result.failures.first().item, item);
        EXPECT_TRUE(result.failures.first().reason.contains(reason)) << result.failures.first().reason.toStdString();
        ASSERT_EQ(env.prompter.dialogs.size(), 1);
        const QString shown = env.prompter.dialogs.first().message;
        EXPECT_TRUE(shown.contains(item) && shown.contains(reason)) << shown.toStdString();
        EXPECT_TRUE(logText().contains(item) && logText().contains(reason));
        EXPECT_TRUE(LumoraContext::current().lumoraInstalled);
        EXPECT_FALSE(result.complete());
    }

    // Declared first, so it is built before the trash and the log and destroyed after them, and
    // the folders they work in are still there when they close.
    TestEnvironment env;
    FreedesktopTrash trash;
    LoggingClass log;
    QStringList texts;
    // Stays -1 when a run shows no text at all, which no real program state checked here equals.
    qint32 stateWhileRunning = -1;
    /// Called at each text the window shows while the uninstall runs.
    std::function<void()> whileRunning;
    bool closeOnFirstText = false;

private:
    QByteArray m_oldHome;
};

// The broad case: enabled and disabled addons, loose files at three depths, a missing file and
// foreign files with confusingly similar names, all in one run.
TEST_F(UninstallTest, GathersTheCompilationIntoTheTrashAndLeavesEverythingElse) {
    install({QStringLiteral("Interface\\AddOns\\A\\A.toc"), QStringLiteral("Interface\\AddOns\\A\\Sub\\a.lua"),
             QStringLiteral("Interface\\AddOns\\Lumora.lua"), QStringLiteral("Interface\\FrameXML\\Skin\\Skin.xml"),
             QStringLiteral("Lumora.txt")});
    // B is disabled; one file of the list is missing already.
    record({QStringLiteral("Interface\\AddOns\\B\\B.toc"), QStringLiteral("Interface\\Gone\\missing.txt")});
    write(QStringLiteral("Interface\\DisabledAddOns\\B\\B.toc"));
    // Foreign: two addons (one named like a folder of the list), a file in the addon folder named like a
    // file of the list, the player's settings.
    write(QStringLiteral("Interface\\AddOns\\F\\F.toc"));
    // The list holds Interface\FrameXML\Skin\Skin.xml, so a match on the bare folder name Skin
    // would wrongly take this addon.
    write(QStringLiteral("Interface\\AddOns\\Skin\\Skin.toc"));
    // The list holds Lumora.txt at the top of the game folder; only the full path tells this one
    // apart from it.
    write(QStringLiteral("Interface\\AddOns\\Lumora.txt"));
    write(QStringLiteral("WTF\\Config.wtf"));
    env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    // With the preference at 1 the protection is one list file with an entry per line, each ended
    // by a semicolon; at 0 every protected item has a marker file of its own.
    write(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"), "F;\n");

    const UninstallWindow::Result result = uninstall();

    EXPECT_TRUE(result.complete());
    // An addon folder counts once, however many files it holds: A and B make two, and Lumora.lua,
    // Skin.xml and Lumora.txt make five. The missing file is not counted and is no failure either.
    EXPECT_EQ(result.moved, 5);
    // Texts are shown for addon folders, not for loose files.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Deleting AddOn A"), QStringLiteral("Deleting AddOn B")}));
    EXPECT_EQ(stateWhileRunning, UninstallWindow::kProgramState);
    EXPECT_EQ(trashed(), QStringList{kCollecting});
    EXPECT_TRUE(QFileInfo::exists(env.dataHome() + QStringLiteral("/Trash/info/Uninstalled Addons.trashinfo")));
    // Addon folders lie flat in it; other files keep their path from the game folder on.
    EXPECT_EQ(filesBelow(trashFiles() + u'/' + kCollecting),
              (QStringList{QStringLiteral("A/A.toc"), QStringLiteral("A/Sub/a.lua"), QStringLiteral("B/B.toc"),
                           QStringLiteral("Interface/AddOns/Lumora.lua"),
                           QStringLiteral("Interface/FrameXML/Skin/Skin.xml"), QStringLiteral("Lumora.txt")}));
    EXPECT_EQ(filesBelow(env.gamePath()),
              (QStringList{QStringLiteral("Interface/AddOns/F/F.toc"), QStringLiteral("Interface/AddOns/Lumora.txt"),
                           QStringLiteral("Interface/AddOns/NoPatch.nopatch"),
                           QStringLiteral("Interface/AddOns/Skin/Skin.toc"), QStringLiteral("WTF/Config.wtf")}));
    // The gathering folder itself was moved to the trash, not copied, so nothing of it is left
    // under Interface.
    EXPECT_FALSE(QFileInfo::exists(interfacePath() + u'/' + kCollecting));
    // Protection is kept unless asked otherwise.
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch")), QByteArray("F;\n"));

    // The count reads as the last index: -1 is an empty list, 0 is one entry, 1 is two. The later
    // tests use it the same way.
    EXPECT_EQ(env.prefs->GetFileCount(), -1);
    // Not dirty means the shortened list was already saved. The file is read back below, so the
    // test does not depend on the flag alone.
    EXPECT_FALSE(env.prefs->Dirty);
    QFile saved(env.prefsPath() + QStringLiteral("/Lumora Prefs"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(saved.readAll().contains("<File>"));
    EXPECT_FALSE(LumoraContext::current().lumoraInstalled);
    EXPECT_EQ(env.prompter.messages, QStringList{UninstallWindow::trashedMessage()});
    EXPECT_TRUE(env.prompter.dialogs.isEmpty());
}

// Runs once with the list file and once with markers, as both forms must lose the entries of what
// was moved and keep those of what stayed.
TEST_F(UninstallTest, RemovesTheProtectionOfWhatWentAndOnlyOfThat) {
    for (const bool unified : {true, false}) {
        SCOPED_TRACE(unified ? "list file" : "markers");
        // Both rounds share one fixture, so the game folder, the trash, the list and the dialogs
        // start afresh. With the first round's trash still there, its folder would be renamed to
        // make room for the second.
        QDir(env.gamePath()).removeRecursively();
        QDir(env.dataHome() + QStringLiteral("/Trash")).removeRecursively();
        env.makeGameFolder();
        env.prefs->ClearFiles();
        env.prompter.dialogs.clear();
        env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), unified ? QStringLiteral("1") : QStringLiteral("0"));
        LumoraContext::current().removeFileProtection = true;
        // A enabled, B disabled, C in both folders: the disabled C cannot follow the enabled one.
        install({QStringLiteral("Interface\\AddOns\\A\\A.toc"), QStringLiteral("Interface\\AddOns\\C\\C.toc")});
        record({QStringLiteral("Interface\\AddOns\\B\\B.toc")});
        write(QStringLiteral("Interface\\DisabledAddOns\\B\\B.toc"));
        write(QStringLiteral("Interface\\DisabledAddOns\\C\\C.toc"));
        {
            // The block ends this registry before the uninstall starts, so the uninstall reads the
            // protection from what was saved.
            UnifiedNoPatch registry(LumoraContext::current());
            registry.OpenFile();
            for (const char* place : {"AddOns\\A", "DisabledAddOns\\B", "AddOns\\C"}) {
                const QString name = QStringLiteral("Interface\\") + QString::fromLatin1(place);
                registry.AddAddOn(name, Layout::GetFileFolderItem(name, env.game(), false));
            }
            registry.AddAddOn(QStringLiteral("A"), FileItem()); // the addon manager's bare name
            // A file inside: its entry goes with the addon's.
            const QString inside = QStringLiteral("Interface\\AddOns\\A\\A.toc");
            registry.AddAddOn(inside, Layout::GetFileFolderItem(inside, env.game(), false));
            registry.SaveAddOns();
        }

        const UninstallWindow::Result result = uninstall();

        // The enabled C is moved first and takes the name C in the gathering folder, so the
        // disabled C is refused and becomes the single failure.
        ASSERT_EQ(result.failures.size(), 1);
        EXPECT_EQ(result.failures.first().item, QStringLiteral("Interface\\DisabledAddOns\\C"));
        if (unified) {
            // Five entries were added: A, B, C, the bare name A and the file inside A. Only C's is
            // left, because one copy of C stayed.
            EXPECT_EQ(env.readGameFile(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch")),
                      QByteArray("Interface\\AddOns\\C;\n"));
        } else {
            EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\A.nopatch")));
            // B lay in the disabled folder, yet its marker is looked for in AddOns: markers for
            // both addon folders are kept there.
            EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\B.nopatch")));
            EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\C.nopatch")));
        }
        UnifiedNoPatch after(LumoraContext::current());
        after.OpenFile();
        const FileItem stayed =
            Layout::GetFileFolderItem(QStringLiteral("Interface\\DisabledAddOns\\C"), env.game(), false);
        // The entry was made for the enabled C but has to cover the disabled one too, so moving
        // one copy must not drop the protection of the other.
        EXPECT_TRUE(after.IsProtected(QStringLiteral("Interface\\DisabledAddOns\\C"), stayed));
        LumoraContext::current().removeFileProtection = false;
    }
}

// Protection outranks the uninstall here, as removing it was not requested: protected items are
// skipped, reported and keep their records.
TEST_F(UninstallTest, ProtectedAddonsAndFilesStayInstalledAndRecordedAndTheUserIsTold) {
    for (const bool unified : {true, false}) {
        SCOPED_TRACE(unified ? "list file" : "markers");
        QDir(env.gamePath()).removeRecursively();
        QDir(env.dataHome() + QStringLiteral("/Trash")).removeRecursively();
        env.makeGameFolder();
        env.prefs->ClearFiles();
        env.prompter.messages.clear();
        env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), unified ? QStringLiteral("1") : QStringLiteral("0"));
        // A enabled and B disabled are protected (B by the addon manager's bare name), D is not; one file
        // outside the addon folders is protected too.
        const QStringList aFiles = {QStringLiteral("Interface\\AddOns\\A\\A.toc"),
                                    QStringLiteral("Interface\\AddOns\\A\\A.lua")};
        install(aFiles);
        install({QStringLiteral("Interface\\AddOns\\D\\D.toc"), QStringLiteral("Interface\\FrameXML\\Keep.xml"),
                 QStringLiteral("Lumora.txt")});
        record({QStringLiteral("Interface\\AddOns\\B\\B.toc")});
        write(QStringLiteral("Interface\\DisabledAddOns\\B\\B.toc"));
        {
            UnifiedNoPatch registry(LumoraContext::current());
            registry.OpenFile();
            for (const char* name :
                 {"Interface\\AddOns\\A", "Interface\\DisabledAddOns\\B", "Interface\\FrameXML\\Keep.xml"}) {
                const QString relative = QString::fromLatin1(name);
                // Only the path of B contains a capital B, as DisabledAddOns has a small one. So
                // in the list file round B is entered by its bare name, and everything else by its
                // path.
                registry.AddAddOn(unified && relative.contains(u'B') ? QStringLiteral("B") : relative,
                                  Layout::GetFileFolderItem(relative, env.game(), false));
            }
            registry.SaveAddOns();
        }
        // Compared byte for byte after the run; with markers there is no list file to compare.
        const QByteArray listBefore =
            unified ? env.readGameFile(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch")) : QByteArray();

        const UninstallWindow::Result result = uninstall();

        // Leaving protected items in place is what was meant to happen, so the run still counts as
        // complete.
        EXPECT_TRUE(result.complete());
        EXPECT_EQ(result.keptProtected,
                  (QStringList{QStringLiteral("Interface\\AddOns\\A"), QStringLiteral("Interface\\DisabledAddOns\\B"),
                               QStringLiteral("Interface\\FrameXML\\Keep.xml")}));
        EXPECT_EQ(filesBelow(trashFiles() + u'/' + kCollecting),
                  (QStringList{QStringLiteral("D/D.toc"), QStringLiteral("Lumora.txt")}));
        for (const char* name :
             {"Interface\\AddOns\\A\\A.lua", "Interface\\DisabledAddOns\\B\\B.toc", "Interface\\FrameXML\\Keep.xml"})
            EXPECT_TRUE(env.gameFileExists(QString::fromLatin1(name))) << name;
        // What stayed is still installed, recorded and protected.
        const QStringList stayed = aFiles + QStringList{QStringLiteral("Interface\\FrameXML\\Keep.xml"),
                                                        QStringLiteral("Interface\\AddOns\\B\\B.toc")};
        // The order of recording is kept with D.toc and Lumora.txt taken out. B stays recorded
        // under AddOns although its folder lies in DisabledAddOns, since the list names addon
        // files by their enabled place.
        EXPECT_EQ(env.prefs->BuildFileList(), stayed);
        if (unified) {
            EXPECT_EQ(env.readGameFile(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch")), listBefore);
        } else {
            // An addon's marker lies beside its folder and is named after it; a file's marker adds
            // .nopatch to the full file name, extension included.
            for (const char* marker : {"Interface\\AddOns\\A.nopatch", "Interface\\AddOns\\B.nopatch",
                                       "Interface\\FrameXML\\Keep.xml.nopatch"})
                EXPECT_TRUE(env.gameFileExists(QString::fromLatin1(marker))) << marker;
        }
        // One protected item is enough to keep the compilation counted as installed.
        EXPECT_TRUE(LumoraContext::current().lumoraInstalled);
        // The kept items are appended to the usual trash message, so the user sees one message and
        // not two.
        ASSERT_EQ(env.prompter.messages.size(), 1);
        EXPECT_EQ(env.prompter.messages.first(),
                  UninstallWindow::trashedMessage() +
                      QStringLiteral("\n\nProtected from updates, so left where they are (unprotect them in the "
                                     "addon manager to uninstall them):\nInterface\\AddOns\\A\n"
                                     "Interface\\DisabledAddOns\\B\nInterface\\FrameXML\\Keep.xml"));
    }
}

TEST_F(UninstallTest, AnAddonInBothFoldersLeavesTheSecondCopyInstalledAndRecorded) {
    install({QStringLiteral("Interface\\AddOns\\A\\A.toc"), QStringLiteral("Interface\\AddOns\\C\\C.toc"),
             QStringLiteral("Interface\\AddOns\\C\\C.lua")});
    // Different contents show afterwards which of the two copies stayed.
    write(QStringLiteral("Interface\\DisabledAddOns\\C\\C.toc"), "the disabled copy");

    const UninstallWindow::Result result = uninstall();

    expectStayedWithReason(result, QStringLiteral("Interface\\DisabledAddOns\\C"),
                           QStringLiteral("an item named C is already there"));
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface\\DisabledAddOns\\C\\C.toc")), QByteArray("the disabled copy"));
    // Both files of C stay recorded, even C.lua, which only the moved copy had: the records go by
    // addon, and an addon folder named C is still there. A's record is gone.
    EXPECT_EQ(env.prefs->BuildFileList(), (QStringList{QStringLiteral("Interface\\AddOns\\C\\C.toc"),
                                                       QStringLiteral("Interface\\AddOns\\C\\C.lua")}));
    // What did move went to the trash, and the user was told so as well.
    EXPECT_TRUE(result.trashed);
    EXPECT_EQ(filesBelow(trashFiles() + u'/' + kCollecting),
              (QStringList{QStringLiteral("A/A.toc"), QStringLiteral("C/C.lua"), QStringLiteral("C/C.toc")}));
    EXPECT_EQ(env.prompter.messages, QStringList{UninstallWindow::trashedMessage()});
}

TEST_F(UninstallTest, AnAddonFolderThatRefusesToMoveStaysWithTheSystemsReason) {
    install({QStringLiteral("Interface\\AddOns\\A\\A.toc")});
    // A folder that is a mount point of its own cannot be renamed away.
    const TmpfsMount mount(interfacePath() + QStringLiteral("/AddOns/M"));
    if (!mount.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    // M has to be written after the mount, or its file would lie hidden beneath it.
    install({QStringLiteral("Interface\\AddOns\\M\\M.toc")});

    const UninstallWindow::Result result = uninstall();

    expectStayedWithReason(result, QStringLiteral("Interface\\AddOns\\M"), QStringLiteral("Device or resource busy"));
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\M\\M.toc")));
    // One addon that cannot be moved does not stop the others.
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\A")));
    EXPECT_EQ(env.prefs->BuildFileList(), QStringList{QStringLiteral("Interface\\AddOns\\M\\M.toc")});
}

TEST_F(UninstallTest, WhenTheTrashCannotTakeTheFolderItStaysInTheInterfaceFolderAndTheUserIsTold) {
    // The trash on a file system of its own: the folder would have to cross devices to get there.
    const TmpfsMount mount(env.dataHome());
    if (!mount.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    install({QStringLiteral("Interface\\AddOns\\A\\A.toc")});

    const UninstallWindow::Result result = uninstall();

    // The moves into the gathering folder succeeded and only the last step failed, so the reason
    // is in trashError and the list of failed items stays empty.
    EXPECT_FALSE(result.trashed);
    EXPECT_FALSE(result.trashError.isEmpty());
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_EQ(filesBelow(interfacePath() + u'/' + kCollecting), QStringList{QStringLiteral("A/A.toc")});
    // Out of the addon folders it is uninstalled, so it is forgotten.
    EXPECT_EQ(env.prefs->GetFileCount(), -1);
    EXPECT_FALSE(LumoraContext::current().lumoraInstalled);
    EXPECT_TRUE(env.prompter.messages.isEmpty());
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    const QString shown = env.prompter.dialogs.first().message;
    // The dialog has to name the folder as well as the reason, because the user now has to find it
    // under Interface and deal with it by hand.
    EXPECT_TRUE(shown.contains(result.trashError) && shown.contains(interfacePath() + u'/' + kCollecting))
        << shown.toStdString();
    EXPECT_TRUE(logText().contains(result.trashError));
}

TEST_F(UninstallTest, AFileInTheWayOfTheCollectingFolderStopsEverythingBeforeAnyMove) {
    install({QStringLiteral("Interface\\AddOns\\A\\A.toc"), QStringLiteral("Lumora.txt")});
    // The gathering folder has to be made at exactly this path before the first addon is touched,
    // so an ordinary file there blocks the whole run.
    write(QStringLiteral("Interface\\Uninstalled Addons"), "not a folder");

    const UninstallWindow::Result result = uninstall();

    EXPECT_EQ(result.moved, 0);
    EXPECT_FALSE(result.trashed);
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\A\\A.toc")));
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Lumora.txt")));
    // The value 1 means both entries are still recorded.
    EXPECT_EQ(env.prefs->GetFileCount(), 1);
    EXPECT_TRUE(LumoraContext::current().lumoraInstalled);
    EXPECT_TRUE(trashed().isEmpty());
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_EQ(env.prompter.dialogs.first().message,
              QStringLiteral("Nothing was uninstalled: the folder %1/Uninstalled Addons could not be made: a file of "
                             "that name is in the way.")
                  .arg(interfacePath()));
}

TEST_F(UninstallTest, OnAReadOnlyGameFolderNothingMovesAndTheSystemsReasonIsShown) {
    const TmpfsMount mount(env.gamePath());
    if (!mount.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    // The new mount covers the game folder made in SetUp, so it is built again on the small file
    // system.
    env.makeGameFolder();
    install({QStringLiteral("Interface\\AddOns\\A\\A.toc")});
    // Remounted only after the files are written. Taking away write permission would not do, since
    // the tests that mount run as root, which file permissions do not hold back.
    ASSERT_TRUE(
        runQuietly(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), env.gamePath()}));

    const UninstallWindow::Result result = uninstall();

    EXPECT_EQ(result.moved, 0);
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\A\\A.toc")));
    EXPECT_EQ(env.prefs->GetFileCount(), 0);
    EXPECT_TRUE(LumoraContext::current().lumoraInstalled);
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_EQ(env.prompter.dialogs.first().message,
              QStringLiteral("Nothing was uninstalled: the folder %1/Uninstalled Addons could not be made: Read-only "
                             "file system.")
                  .arg(interfacePath()));
}

// Two runs must not overwrite or merge in the trash.
TEST_F(UninstallTest, ASecondUninstallRenamesTheFirstInTheTrash) {
    install({QStringLiteral("Interface\\AddOns\\A\\A.toc")});
    // Replaces the contents that install wrote, so the two runs can be told apart in the trash.
    write(QStringLiteral("Interface\\AddOns\\A\\A.toc"), "first");
    uninstall();
    install({QStringLiteral("Interface\\AddOns\\A\\A.toc")});
    write(QStringLiteral("Interface\\AddOns\\A\\A.toc"), "second");
    uninstall();

    // The latest uninstall has the plain name and the earlier one was moved aside to (1), as the
    // contents below confirm.
    EXPECT_EQ(trashed(), (QStringList{kCollecting, kCollecting + QStringLiteral(" (1)")}));
    QFile older(trashFiles() + QStringLiteral("/Uninstalled Addons (1)/A/A.toc"));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("first"));
    QFile newer(trashFiles() + QStringLiteral("/Uninstalled Addons/A/A.toc"));
    ASSERT_TRUE(newer.open(QIODevice::ReadOnly));
    EXPECT_EQ(newer.readAll(), QByteArray("second"));
}

TEST_F(UninstallTest, WithAnEmptyStoredListAnEmptyFolderGoesToTheTrash) {
    // A foreign addon, so that an empty list is seen not to mean that everything under AddOns
    // goes.
    write(QStringLiteral("Interface\\AddOns\\F\\F.toc"));

    const UninstallWindow::Result result = uninstall();

    EXPECT_TRUE(result.complete());
    EXPECT_EQ(result.moved, 0);
    EXPECT_EQ(trashed(), QStringList{kCollecting});
    EXPECT_TRUE(QDir(trashFiles() + u'/' + kCollecting).isEmpty());
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\F\\F.toc")));
    EXPECT_EQ(env.prompter.messages, QStringList{UninstallWindow::trashedMessage()});
}

TEST_F(UninstallTest, StoredNamesOfFoldersOrOutsideTheGameFolderMoveNothingOfThePlayers) {
    write(QStringLiteral("Interface\\AddOns\\F\\F.toc"));
    write(QStringLiteral("WTF\\Config.wtf"));
    QFile outside(env.root() + QStringLiteral("/outside.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // Two entries name folders holding the player's files. The other two lead to one place:
    // Interface\.. is the game folder again, and the second .. leaves it.
    record({QStringLiteral("Interface\\AddOns"), QStringLiteral("WTF"), QStringLiteral("..\\outside.txt"),
            QStringLiteral("Interface\\..\\..\\outside.txt")});

    const UninstallWindow::Result result = uninstall();

    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\F\\F.toc")));
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("WTF\\Config.wtf")));
    EXPECT_TRUE(QFileInfo::exists(outside.fileName()));
    QStringList failed;
    for (const UninstallWindow::Failure& failure : result.failures)
        failed.append(failure.item);
    // The folders are reported as failures, while the two names that leave the game folder are
    // dropped without one.
    EXPECT_EQ(failed, (QStringList{QStringLiteral("Interface\\AddOns"), QStringLiteral("WTF")}));
    // The folders are still there and stay recorded; names that reach nothing are forgotten.
    EXPECT_EQ(env.prefs->BuildFileList(), (QStringList{QStringLiteral("Interface\\AddOns"), QStringLiteral("WTF")}));
}

TEST_F(UninstallTest, TheErrorHandlerClosingTheWindowStopsTheMovesAndWhatStayedStaysRecorded) {
    install({QStringLiteral("Interface\\AddOns\\A\\A.toc"), QStringLiteral("Lumora.txt")});
    // The first text announces addon A and comes before its folder is moved, so closing the window
    // there must leave even A in place.
    closeOnFirstText = true;

    const UninstallWindow::Result result = uninstall();

    EXPECT_EQ(result.moved, 0);
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\A\\A.toc")));
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Lumora.txt")));
    // Both entries are still recorded, including Lumora.txt, which the run never reached.
    EXPECT_EQ(env.prefs->GetFileCount(), 1);
    EXPECT_TRUE(LumoraContext::current().lumoraInstalled);
}

TEST_F(UninstallTest, WhileAnotherInstanceHoldsTheGameFolderNothingMovesAndTheUserIsTold) {
    install({QStringLiteral("Interface\\AddOns\\A\\A.toc"), QStringLiteral("Lumora.txt")});
    const QStringList before = filesBelow(env.gamePath());
    {
        GameFolderLock other(LumoraContext::current().platform);
        // The lock is held by this same process, yet it shuts out the uninstall: another lock
        // object counts as another holder.
        ASSERT_EQ(other.tryLock(env.game(), QStringLiteral("updating")), GameFolderLock::Result::Locked);

        const UninstallWindow::Result result = uninstall();

        EXPECT_EQ(result.moved, 0);
        EXPECT_FALSE(result.complete());
        // A refusal is not a failed item; it is reported in its own field, and the failures stay
        // empty.
        EXPECT_TRUE(result.failures.isEmpty());
        // The holder lives in this process, so its own id is expected. The text between this start
        // and the end checked below holds the time of locking, which a test cannot know.
        EXPECT_TRUE(result.refused.startsWith(
            QStringLiteral("The game folder \"%1\" is in use by another Lumora Patcher (process %2, updating since ")
                .arg(env.gamePath())
                .arg(QCoreApplication::applicationPid())))
            << result.refused.toStdString();
        EXPECT_TRUE(result.refused.endsWith(QStringLiteral("Nothing was uninstalled.")))
            << result.refused.toStdString();
        ASSERT_EQ(env.prompter.dialogs.size(), 1);
        EXPECT_EQ(env.prompter.dialogs.first().message, result.refused);
        EXPECT_EQ(env.prompter.dialogs.first().icon, DialogIcon::Stop);
        EXPECT_TRUE(logText().contains(result.refused));
        // The same files as before the run, so not even a gathering folder with something in it
        // was left.
        EXPECT_EQ(filesBelow(env.gamePath()), before);
        EXPECT_TRUE(trashed().isEmpty());
        EXPECT_EQ(env.prefs->GetFileCount(), 1);
        EXPECT_TRUE(LumoraContext::current().lumoraInstalled);
    }
    // Free again: the uninstall runs, holding the lock while it moves, and gives it up at the end.
    QList<GameFolderLock::Result> seen;
    // Tries to take the lock at each text of the run, while the uninstall should be holding it.
    whileRunning = [&] {
        GameFolderLock probe(LumoraContext::current().platform);
        seen.append(probe.tryLock(env.game(), QStringLiteral("probing")));
    };
    const UninstallWindow::Result result = uninstall();
    EXPECT_TRUE(result.complete());
    EXPECT_TRUE(result.refused.isEmpty());
    // Without this, a run that showed no text would pass the next check with 0 equal to 0.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.count(GameFolderLock::Result::HeldElsewhere), seen.size());
    GameFolderLock after(LumoraContext::current().platform);
    // Getting the lock now proves that the uninstall released it.
    EXPECT_EQ(after.tryLock(env.game(), QStringLiteral("probing")), GameFolderLock::Result::Locked);
}

// ---- The main window's button --------------------------------------------------------------------------

TEST_F(UninstallTest, TheButtonRunsTheUninstallAndTheWindowFollowsWhatRemains) {
    // In the second round a disabled twin of A is refused, so the main window has to show a
    // compilation that is still partly installed.
    for (const bool twin : {false, true}) {
        SCOPED_TRACE(twin ? "one addon stays" : "everything goes");
        env.prefs->ClearFiles();
        QDir(env.gamePath()).removeRecursively();
        env.makeGameFolder();
        install({QStringLiteral("Interface\\AddOns\\A\\A.toc"), QStringLiteral("Lumora.txt")});
        if (twin)
            write(QStringLiteral("Interface\\DisabledAddOns\\A\\A.toc"));
        // The first round's complete uninstall cleared this flag, so it is set again for the
        // second.
        LumoraContext::current().lumoraInstalled = true;
        FakeLumoraMainView view;
        FakeViewFactory views;
        LumoraMain main(view, views);
        main.MainState = LumoraMain::State::Idle;
        main.SetButtonStates();
        view.controls[C::lumoraVersion].text = QStringLiteral("Lumora Version r12 ");
        // Forgets states recorded during the preparation, so that only those of the button's
        // action are compared.
        view.statesSeen.clear();

        main.uninstalllumora_Action();

        // The main window enters its uninstalling state before the work and returns to idle after
        // it, also when an addon stayed.
        EXPECT_EQ(view.statesSeen, (QList<qint32>{LumoraMain::State::Uninstalling, LumoraMain::State::Idle}));
        // The uninstall window is created by the main window through the view factory, so the
        // program state during the run is noted there.
        EXPECT_EQ(views.programStateWhileUninstalling, UninstallWindow::kProgramState);
        EXPECT_EQ(LumoraContext::current().programState, 0);
        // With something still installed the button offers to patch, otherwise to install.
        EXPECT_EQ(view.controls[C::patch].text,
                  twin ? QStringLiteral("Patch Lumora") : QStringLiteral("Install Lumora"));
        // The uninstall button stays usable as long as anything is left to uninstall.
        EXPECT_EQ(view.controls[C::uninstalllumora].enabled, twin);
        // The release tag went to the trash with the rest.
        EXPECT_EQ(view.controls[C::lumoraVersion].text, QString());
    }
}

} // namespace
