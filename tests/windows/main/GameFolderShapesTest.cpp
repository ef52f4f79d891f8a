// Updates through the main window's logic against the reference server on loopback, into real temporary
// game folders that hold what players' folders hold: links, entries of the wrong kind, names that differ
// only in case, leftovers of a killed run, a full or read-only disk. Each test starts the program as often
// as its story needs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "layout/UpdateRun.h"
#include "net/LumoraRetrieveData.h"
#include "net/ServerAddress.h"
#include "support/FolderChecksum.h"
#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/SmallFileSystem.h"
#include "support/TestEnvironment.h"
#include "support/UpdateFlowSupport.h"
#include "windows/FakeViews.h"
#include "windows/app/HeadlessApplication.h"
#include "windows/installer/InstallerFixture.h"
#include "windows/main/LumoraMain.h"

// Every event goes through the application's handler of unhandled errors, as in the program itself.
std::unique_ptr<QCoreApplication> lumoraCreateTestApplication(int& argc, char** argv) {
    return std::make_unique<HeadlessApplication>(argc, argv);
}

using C = LumoraMainView::Control;
using namespace UpdateFlowSupport;

namespace {

const QString kAlphaToc = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc");
const QString kAlphaLua = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua");
const QString kAlphaLocale = QStringLiteral("Interface\\AddOns\\Alpha\\Locales\\deDE.lua");
const QString kBetaToc = QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc");
const QString kBetaLua = QStringLiteral("Interface\\AddOns\\Beta\\Beta.lua");
const QString kRelease = QStringLiteral("Lumora.txt");
const QString kAttention = QStringLiteral("Some entries of the game folder need your attention.");
const QString kUnhandled = QStringLiteral("There was an unhandled exception.");

FileTree release(int revision) {
    const QByteArray r = QByteArray::number(revision);
    return {
        {kAlphaToc, "## Interface: 100200\n## Title: Alpha\nAlpha.lua\nLocales\\deDE.lua\n"},
        {kAlphaLua, "-- Alpha revision " + r + "\n"},
        {kAlphaLocale, "L = { Hello = \"Hallo\" } -- " + r + "\n"},
        {kBetaToc, "## Interface: 100200\n## Title: Beta\nBeta.lua\n"},
        {kBetaLua, "-- Beta revision " + r + "\n"},
        {kRelease, "Lumora-r" + r + " | 2026-12-20\n"},
    };
}

QString slashed(QString relativeName) {
    return relativeName.replace(u'\\', u'/');
}

// The main window's views, with an installer that acts as the user when a test sets how.
class Views : public FakeViewFactory {
public:
    std::unique_ptr<InstallerView> createInstallerView() override {
        if (!userActs)
            return nullptr;
        auto view = std::make_unique<ScriptedInstallerView>();
        ScriptedInstallerView* raw = view.get();
        view->whileShown = [this, raw] {
            userActs(*raw->logic);
        };
        return view;
    }
    std::function<void(Installer&)> userActs;
};

// The main window, telling a test of every text it shows.
class RecordingView : public FakeLumoraMainView {
public:
    void setControlText(Control control, const QString& text) override {
        FakeLumoraMainView::setControlText(control, text);
        if (onText)
            onText(control, text);
    }
    std::function<void(Control, const QString&)> onText;
};

void untick(Installer& installer, const QString& addOn) {
    for (qint32 i = 0; i < installer.rows().rowCount(); ++i) {
        const InstallerList::Row& row = installer.rows().row(i);
        if (row.text == addOn) {
            installer.installList_CellAction(i, 0, false);
            return;
        }
    }
    ADD_FAILURE() << "no row " << addOn.toStdString();
}

class GameFolderShapesTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.makeGameFolder();
        outside = env.root() + QStringLiteral("/outside");
        QDir().mkpath(outside);
    }
    void TearDown() override {
        closeWindow();
        ServerAddress::clearOverride();
    }

public:
    void publish(const FileTree& tree, const QStringList& switches = {}) {
        ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"), tree)) << server.lastOutput().toStdString();
        published = tree;
        if (server.isRunning())
            server.stop();
        ASSERT_TRUE(server.start(switches)) << server.lastOutput().toStdString();
        ASSERT_TRUE(ServerAddress::setOverride(server.address()));
    }

    // A start of the program on the preferences on disk, the game folder given as on the command line.
    void openWindow() {
        closeWindow();
        LumoraContext::current().resetToDefaults();
        view = std::make_unique<RecordingView>();
        main = std::make_unique<LumoraMain>(*view, views);
        main->setGameFolderOverride(env.gamePath());
        app().setMainWindow(main.get());
        main->Open();
        ASSERT_EQ(main->MainState, 1);
    }
    void closeWindow() {
        if (!main)
            return;
        main->Close();
        app().setMainWindow(nullptr);
        main.reset();
        view.reset();
    }
    void setPref(const char* key, const char* value) {
        LumoraContext::current().installation.preferences->SetPref(QString::fromLatin1(key),
                                                                   QString::fromLatin1(value));
    }

    // Presses the patch button and lets the event loop run until the window is idle again.
    void runUpdate() {
        env.prompter.dialogs.clear();
        views.changeLogsShown.clear();
        main->patch_Action();
        ASSERT_TRUE(waitUntil([this] {
            return main->MainState == 1 && LumoraContext::current().dataFetcher &&
                   LumoraContext::current().dataFetcher->CurrentFetchState == 0;
        })) << "the update did not end; status "
            << status().toStdString();
        runFor(30);
    }
    void installRelease(int revision) {
        publish(release(revision));
        openWindow();
        setPref("UsePreUpdate", "1");
        runUpdate();
        ASSERT_EQ(status(), QStringLiteral("Done")) << explanations().toStdString();
    }

    static App& app() { return static_cast<HeadlessApplication*>(QCoreApplication::instance())->logic(); }
    QString status() const { return view->controlText(C::status); }
    QString game(const QString& relativeName) const { return env.gamePath() + u'/' + slashed(relativeName); }
    QByteArray read(const QString& relativeName) const { return env.readGameFile(relativeName); }
    QStringList messages() const {
        QStringList all;
        for (const MessageDialogRequest& d : env.prompter.dialogs)
            all.append(d.message);
        return all;
    }
    QString explanations() const {
        QStringList all;
        for (const MessageDialogRequest& d : env.prompter.dialogs)
            all.append(d.explanation);
        return all.join(u'\n');
    }
    QString report() const { return views.changeLogsShown.join(u'\n'); }
    QString runLog() const {
        QFile log(env.appPath() + QStringLiteral("/Lumora Run Log.txt"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    // The mark the check gave the server's record of the file.
    qint32 checkedChangeType(const QString& name) const {
        for (const LumoraFilePtr& f : std::as_const(UpdateRun::of(LumoraContext::current()).fileList)) {
            if (f->fileName == name)
                return f->changeType;
        }
        return -1;
    }
    QStringList changedNames() const {
        QStringList names;
        for (const LumoraFilePtr& f : std::as_const(LumoraContext::current().dataFetcher->ChangedFiles))
            names.append(f->fileName);
        return names;
    }
    QString storedMd5(const QString& name) const {
        const qint32 index = LumoraContext::current().installation.preferences->GetFileIndex(name);
        return index < 0 ? QStringLiteral("(none)")
                         : LumoraContext::current().installation.preferences->GetFile(index)->md5Sum;
    }
    void link(const QString& target, const QString& relativeName) {
        QDir().mkpath(QFileInfo(game(relativeName)).path());
        ASSERT_TRUE(QFile::link(target, game(relativeName))) << relativeName.toStdString();
    }

    TestEnvironment env;
    ReferenceServer server;
    FileTree published;
    Views views;
    std::unique_ptr<RecordingView> view;
    std::unique_ptr<LumoraMain> main;
    QString outside;
};

// ---- What the complete check found changed --------------------------------------------------------------

// The user edited a file of the compilation and, asked by the installer, kept the edit. Its record says
// so until the file is replaced: the next start still knows it as a file of the compilation (cleaning
// leaves it), and every quick check offers it again.
TEST_F(GameFolderShapesTest, AFileTheCompleteCheckFoundChangedStaysACompilationFileUntilReplaced) {
    installRelease(1);
    env.writeGameFile(kAlphaLua, "-- edited by the user\n");
    setPref("AlwaysCompleteCheck", "1");
    views.userActs = [](Installer& installer) {
        untick(installer, QStringLiteral("Alpha"));
        installer.install_Action();
    };
    runUpdate();
    ASSERT_EQ(status(), QStringLiteral("Done"));
    EXPECT_EQ(checkedChangeType(kAlphaLua), 1);
    EXPECT_EQ(storedMd5(kAlphaLua), changedOnDiskMd5());

    openWindow();
    EXPECT_EQ(storedMd5(kAlphaLua), changedOnDiskMd5());
    setPref("AlwaysCompleteCheck", "0");
    setPref("KeepClean", "1");
    setPref("DeleteCleaned", "1");
    runUpdate();
    EXPECT_EQ(status(), QStringLiteral("Done"));
    EXPECT_EQ(checkedChangeType(kAlphaLua), 1);
    EXPECT_EQ(read(kAlphaLua), QByteArray("-- edited by the user\n"));
    EXPECT_FALSE(QFileInfo::exists(env.gamePath() + QStringLiteral("/Interface/Cleaned Addons/AddOns/Alpha")));

    // Installed at last, the file gets its real record back.
    views.userActs = nullptr;
    runUpdate();
    EXPECT_EQ(read(kAlphaLua), published.value(kAlphaLua));
    EXPECT_EQ(storedMd5(kAlphaLua), md5Of(published.value(kAlphaLua)));
}

// ---- The game's own folders ------------------------------------------------------------------------------

// Nothing can be installed while the game's own folders are not folders: the update says which entry to
// move instead of "Saving" every file into nowhere and ending with "Done".
TEST_F(GameFolderShapesTest, TheGamesOwnFolderBeingAFileEndsTheUpdateWithAnErrorNamingIt) {
    struct Case {
        const char* why;
        QString entry;
        bool danglingLink;
        const char* says;
    };
    const Case cases[] = {
        {"AddOns is a file", QStringLiteral("Interface/AddOns"), false, "is a file"},
        {"Interface is a file", QStringLiteral("Interface"), false, "is a file"},
        {"AddOns is a link to nothing", QStringLiteral("Interface/AddOns"), true, "is a symbolic link to "},
    };
    publish(release(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        closeWindow();
        QDir(env.gamePath()).removeRecursively();
        QDir().mkpath(env.gamePath() + QStringLiteral("/Interface"));
        const QString path = env.gamePath() + u'/' + c.entry;
        QDir(path).removeRecursively();
        if (c.danglingLink)
            ASSERT_TRUE(QFile::link(outside + QStringLiteral("/gone"), path));
        else
            env.writeGameFile(c.entry, "not a folder");
        openWindow();
        const QByteArray before = folderChecksum(env.gamePath());
        const FileTree beforeFiles = filesBelow(env.gamePath());
        QStringList progress;
        view->onText = [&progress](C control, const QString& text) {
            if (control == C::ProgressText)
                progress.append(text);
        };
        runUpdate();

        EXPECT_EQ(status(), QStringLiteral("Error"));
        ASSERT_EQ(messages(), QStringList{kUnhandled});
        EXPECT_TRUE(explanations().contains(path + u' ' + QLatin1String(c.says))) << explanations().toStdString();
        if (c.danglingLink) {
            EXPECT_TRUE(explanations().contains(outside + QStringLiteral("/gone, which does not exist")));
        }
        EXPECT_TRUE(explanations().contains(QStringLiteral("Move it out of the way")));
        EXPECT_TRUE(runLog().contains(path)) << runLog().toStdString();
        EXPECT_TRUE(progress.filter(QStringLiteral("Saving ")).isEmpty());
        EXPECT_EQ(folderChecksum(env.gamePath()), before)
            << treeDifference(beforeFiles, filesBelow(env.gamePath())).toStdString();
    }
}

// ---- Errors of the disk ----------------------------------------------------------------------------------

TEST_F(GameFolderShapesTest, AFullOrReadOnlyDiskIsNamedWithWhatToDoBeforeTheDownload) {
    installRelease(1);
    closeWindow();
    // Alpha on a disk of its own: one that fills up, then one that is read-only.
    const QString alpha = env.gamePath() + QStringLiteral("/Interface/AddOns/Alpha");
    ASSERT_TRUE(QDir(alpha).removeRecursively());
    struct Case {
        const char* why;
        bool readOnly;
        const char* problem; ///< how the check before the download begins its explanation
    };
    // Both are found before anything is downloaded or written, on the disk the addon lies on.
    const Case cases[] = {
        {"a full disk", false, "There is not enough free space for the update in %1: it needs "},
        {"a read-only disk", true, "The update cannot write in the folder %1 (Read-only file system), where "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SmallFileSystem disk(alpha, QStringLiteral("64k"));
        if (!disk.mounted())
            GTEST_SKIP() << disk.whyNot().toStdString();
        for (const QString& name : {kAlphaToc, kAlphaLua, kAlphaLocale})
            env.writeGameFile(name, release(1).value(name));
        FileTree next = release(2);
        if (!c.readOnly)
            next.insert(kAlphaLua, noise(200'000, 3));
        publish(next);
        if (c.readOnly) {
            ASSERT_TRUE(disk.remountReadOnly());
        }
        openWindow();
        setPref("UsePreUpdate", "1");
        runUpdate();

        EXPECT_EQ(status(), QStringLiteral("Error"));
        ASSERT_EQ(messages(), QStringList{QStringLiteral("The update cannot be installed.")});
        const QString expected = QString::fromLatin1(c.problem).arg(alpha);
        EXPECT_TRUE(explanations().startsWith(expected)) << explanations().toStdString();
        EXPECT_TRUE(runLog().contains(explanations())) << runLog().toStdString();
        EXPECT_EQ(read(kAlphaLua), release(1).value(kAlphaLua));
        closeWindow();
    }
}

// ---- Entries of the wrong kind -----------------------------------------------------------------------------

// Something of another kind where a file of the compilation belongs is never renamed or deleted: that file
// is left out and named, with what to move, update after update, and the rest is installed. Once the user
// has moved it, the next update installs the file.
TEST_F(GameFolderShapesTest, AnEntryOfTheWrongKindIsLeftInPlaceAndNamedUntilTheUserMovesIt) {
    struct Case {
        const char* why;
        QString entry;  // what is in the way, below the game folder
        QString inside; // a file of the user's inside it, or the entry itself when empty
        QString blocked;
        const char* says;
    };
    const Case cases[] = {
        {"a folder where a file belongs", QStringLiteral("Interface/AddOns/Alpha/Alpha.lua"),
         QStringLiteral("notes.txt"), kAlphaLua, "is a folder where the file belongs"},
        {"a file where a folder belongs", QStringLiteral("Interface/AddOns/Alpha/Locales"), QString(), kAlphaLocale,
         "is a file where a folder belongs"},
        {"a folder where the backup belongs", QStringLiteral("Interface/AddOns/Alpha/Alpha.lua.PreUpdate"),
         QStringLiteral("notes.txt"), kAlphaLua, "is a folder where the file's backup belongs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        closeWindow();
        QDir(env.gamePath()).removeRecursively();
        QDir(env.prefsPath()).removeRecursively();
        QDir().mkpath(env.prefsPath());
        env.makeGameFolder();
        installRelease(1);
        const QString entry = env.gamePath() + u'/' + c.entry;
        QDir(entry).removeRecursively();
        QFile::remove(entry);
        if (c.inside.isEmpty())
            env.writeGameFile(c.entry, "the user's");
        else
            env.writeGameFile(c.entry + u'/' + c.inside, "the user's");
        const QByteArray theirs = folderChecksum(entry);

        for (int revision : {2, 3}) {
            SCOPED_TRACE(revision);
            publish(release(revision));
            runUpdate();
            EXPECT_EQ(messages(), QStringList{kAttention});
            EXPECT_TRUE(explanations().startsWith(QStringLiteral("Not installed: ") + c.blocked +
                                                  QStringLiteral(", because ") + entry))
                << explanations().toStdString();
            EXPECT_TRUE(explanations().contains(QLatin1String(c.says))) << explanations().toStdString();
            // Named once in the report, and the update does not end as if every file were in place.
            EXPECT_EQ(report().count(QStringLiteral("Not installed: ") + c.blocked), 1) << report().toStdString();
            EXPECT_TRUE(runLog().contains(QStringLiteral("Not installed: ") + c.blocked));
            EXPECT_EQ(status(), QStringLiteral("Done, but 1 file could not be installed"));
            EXPECT_EQ(folderChecksum(entry), theirs);
            // Everything else is installed.
            EXPECT_EQ(read(kBetaLua), published.value(kBetaLua));
            EXPECT_EQ(read(kRelease), published.value(kRelease));
        }

        ASSERT_TRUE(QDir().rename(entry, outside + QStringLiteral("/moved-away")) ||
                    QFile::rename(entry, outside + QStringLiteral("/moved-away")));
        runUpdate();
        EXPECT_EQ(status(), QStringLiteral("Done"));
        EXPECT_TRUE(messages().isEmpty()) << explanations().toStdString();
        EXPECT_EQ(read(c.blocked), published.value(c.blocked));
        QDir(outside + QStringLiteral("/moved-away")).removeRecursively();
        QFile::remove(outside + QStringLiteral("/moved-away"));
    }
}

// A link to nothing where a file of the compilation belongs counts as missing: the quick check repairs it,
// and the file takes the place of the link itself, never of what the link names.
TEST_F(GameFolderShapesTest, ALinkToNothingInPlaceOfAFileIsReplacedByTheFile) {
    for (const char* backups : {"1", "0"}) {
        SCOPED_TRACE(*backups == '1' ? "with backups" : "without backups");
        closeWindow();
        QDir(env.gamePath()).removeRecursively();
        QDir(env.prefsPath()).removeRecursively();
        QDir().mkpath(env.prefsPath());
        env.makeGameFolder();
        installRelease(1);
        setPref("UsePreUpdate", backups);
        QFile::remove(game(kAlphaLua));
        link(outside + QStringLiteral("/nothing.lua"), kAlphaLua);
        runUpdate();

        EXPECT_EQ(status(), QStringLiteral("Done"));
        EXPECT_EQ(changedNames(), QStringList{kAlphaLua});
        EXPECT_FALSE(QFileInfo(game(kAlphaLua)).isSymLink());
        EXPECT_EQ(read(kAlphaLua), published.value(kAlphaLua));
        EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/nothing.lua")));
        EXPECT_EQ(QFileInfo(game(kAlphaLua) + QStringLiteral(".PreUpdate")).isSymLink(), *backups == '1');
    }
}

// ---- Links -------------------------------------------------------------------------------------------------

// Players move the game's Interface or AddOns folder to another disk and leave a link: it is followed for
// installing, for backups and their cleaning.
TEST_F(GameFolderShapesTest, TheGamesOwnFoldersAreFollowedWhenTheyAreLinks) {
    for (const QString& moved : {QStringLiteral("Interface"), QStringLiteral("Interface/AddOns")}) {
        SCOPED_TRACE(moved.toStdString());
        closeWindow();
        QDir(env.gamePath()).removeRecursively();
        QDir(env.prefsPath()).removeRecursively();
        QDir(outside).removeRecursively();
        QDir().mkpath(env.prefsPath());
        QDir().mkpath(outside + QStringLiteral("/disk/AddOns"));
        QDir().mkpath(env.gamePath() + QStringLiteral("/Interface"));
        const QString target = moved == QStringLiteral("Interface") ? outside + QStringLiteral("/disk")
                                                                    : outside + QStringLiteral("/disk/AddOns");
        QDir(env.gamePath() + u'/' + moved).removeRecursively();
        ASSERT_TRUE(QFile::link(target, env.gamePath() + u'/' + moved));
        installRelease(1);
        EXPECT_EQ(read(kAlphaLua), published.value(kAlphaLua));
        EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/disk/AddOns/Alpha/Alpha.lua")));

        publish(release(2));
        runUpdate();
        EXPECT_EQ(status(), QStringLiteral("Done"));
        EXPECT_EQ(read(kAlphaLua), published.value(kAlphaLua));
        EXPECT_EQ(read(kAlphaLua + QStringLiteral(".PreUpdate")), release(1).value(kAlphaLua));
        // The next update changes Beta only: the backups of the one before are gone, wherever they lie.
        FileTree three = release(2);
        three.insert(kBetaLua, "-- Beta revision 3\n");
        publish(three);
        runUpdate();
        EXPECT_EQ(status(), QStringLiteral("Done"));
        EXPECT_TRUE(messages().isEmpty()) << explanations().toStdString();
        EXPECT_EQ(read(kBetaLua), three.value(kBetaLua));
        EXPECT_EQ(read(kBetaLua + QStringLiteral(".PreUpdate")), release(2).value(kBetaLua));
        EXPECT_FALSE(env.gameFileExists(kAlphaLua + QStringLiteral(".PreUpdate")));
        EXPECT_TRUE(QFileInfo(env.gamePath() + u'/' + moved).isSymLink());
    }
}

// A developer's checkout linked into the addon folder, a file linked in from elsewhere, a link to nothing:
// such an addon is left alone as if protected, whatever the check finds, with cleaning and backups on, and
// the report and the run log name it. Nothing outside the game folder changes, and the rest is updated.
TEST_F(GameFolderShapesTest, AnAddonThatIsOrHoldsALinkIsLeftAloneAndNothingOutsideChanges) {
    struct Case {
        const char* why;
        std::function<void(GameFolderShapesTest&)> make;
        const char* line;
    };
    const Case cases[] = {
        {"the addon folder is a link to a checkout",
         [](GameFolderShapesTest& t) {
             QDir(t.game(QStringLiteral("Interface/AddOns/Alpha"))).removeRecursively();
             const QString checkout = t.outside + QStringLiteral("/checkout/Alpha");
             QDir().mkpath(checkout + QStringLiteral("/Locales"));
             for (const char* name :
                  {"/Alpha.toc", "/Alpha.lua", "/Alpha.lua.PreUpdate", "/README.md", "/Alpha.lua.new-3w5e11264sgsg"}) {
                 QFile file(checkout + QLatin1String(name));
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                 file.write("-- the developer's uncommitted work\n");
             }
             t.link(checkout, QStringLiteral("Interface/AddOns/Alpha"));
         },
         "Left alone: Interface\\AddOns\\Alpha is a symbolic link to "},
        {"a file of the addon is a link",
         [](GameFolderShapesTest& t) {
             QDir().mkpath(t.outside + QStringLiteral("/checkout"));
             QFile file(t.outside + QStringLiteral("/checkout/Alpha.lua"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("-- the developer's uncommitted work\n");
             file.close();
             QFile::remove(t.game(kAlphaLua));
             t.link(t.outside + QStringLiteral("/checkout/Alpha.lua"), kAlphaLua);
         },
         "Left alone: Interface\\AddOns\\Alpha holds a symbolic link"},
        {"the addon folder is a link to nothing",
         [](GameFolderShapesTest& t) {
             QDir(t.game(QStringLiteral("Interface/AddOns/Alpha"))).removeRecursively();
             t.link(t.outside + QStringLiteral("/checkout/gone"), QStringLiteral("Interface/AddOns/Alpha"));
         },
         "which does not exist; remove the link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        closeWindow();
        QDir(env.gamePath()).removeRecursively();
        QDir(env.prefsPath()).removeRecursively();
        QDir(outside).removeRecursively();
        QDir().mkpath(env.prefsPath());
        QDir().mkpath(outside);
        env.makeGameFolder();
        installRelease(1);
        c.make(*this);
        const QByteArray before = folderChecksum(outside);
        setPref("KeepClean", "1");
        setPref("DeleteCleaned", "1");
        for (const char* complete : {"0", "1"}) {
            SCOPED_TRACE(*complete == '1' ? "complete check" : "quick check");
            setPref("AlwaysCompleteCheck", complete);
            publish(release(*complete == '1' ? 3 : 2));
            runUpdate();

            EXPECT_EQ(status(), QStringLiteral("Done"));
            EXPECT_TRUE(messages().isEmpty()) << explanations().toStdString();
            EXPECT_EQ(folderChecksum(outside), before);
            EXPECT_EQ(read(kBetaLua), published.value(kBetaLua));
            EXPECT_FALSE(changedNames().contains(kAlphaLua));
            EXPECT_TRUE(report().contains(QLatin1String(c.line))) << report().toStdString();
            EXPECT_TRUE(runLog().contains(QLatin1String(c.line))) << runLog().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(env.gamePath() + QStringLiteral("/Interface/Cleaned Addons/AddOns/Alpha")));
    }
}

// ---- Names that differ only in case ----------------------------------------------------------------------

// The rule: the entry spelled as the compilation names it, else the first in code-point order. The others
// are named, never merged, cleaned or deleted.
TEST_F(GameFolderShapesTest, FoldersWhoseNamesDifferOnlyInCaseAreNamedAndOneRuleChoosesBetweenThem) {
    struct Case {
        const char* why;
        QString used;  // the folder that gets the files
        QString other; // the one left as it is
        QString folder;
    };
    const Case cases[] = {
        {"AddOns and Addons", QStringLiteral("Interface/AddOns"), QStringLiteral("Interface/Addons"),
         QStringLiteral("Interface")},
        {"Alpha and alpha", QStringLiteral("Interface/AddOns/Alpha"), QStringLiteral("Interface/AddOns/alpha"),
         QStringLiteral("Interface\\AddOns")},
        {"ALPHA and alpha, neither as the compilation spells it", QStringLiteral("Interface/AddOns/ALPHA"),
         QStringLiteral("Interface/AddOns/alpha"), QStringLiteral("Interface\\AddOns")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        closeWindow();
        QDir(env.gamePath()).removeRecursively();
        QDir(env.prefsPath()).removeRecursively();
        QDir().mkpath(env.prefsPath());
        QDir().mkpath(env.gamePath() + u'/' + c.used);
        env.writeGameFile(c.other + QStringLiteral("/Alpha.lua"), "-- the user's other copy\n");
        env.writeGameFile(c.other + QStringLiteral("/Notes.txt"), "the user's\n");
        const QByteArray before = folderChecksum(env.gamePath() + u'/' + c.other);
        publish(release(1));
        openWindow();
        setPref("KeepClean", "1");
        setPref("DeleteCleaned", "1");
        runUpdate();
        runUpdate();

        EXPECT_EQ(status(), QStringLiteral("Done"));
        const QString usedName = c.used.section(u'/', -1);
        const QString otherName = c.other.section(u'/', -1);
        const QString line = QStringLiteral("Names that differ only in case: %1 holds ").arg(c.folder);
        EXPECT_EQ(messages(), QStringList{kAttention});
        EXPECT_TRUE(explanations().contains(line)) << explanations().toStdString();
        EXPECT_TRUE(explanations().contains(
            QStringLiteral("; the update uses %1 and leaves %2 alone.").arg(usedName, otherName)))
            << explanations().toStdString();
        EXPECT_TRUE(runLog().contains(line));
        EXPECT_EQ(folderChecksum(env.gamePath() + u'/' + c.other), before);
        EXPECT_TRUE(QFileInfo::exists(env.gamePath() + u'/' + c.used +
                                      (c.used.endsWith(QStringLiteral("AddOns")) ? QStringLiteral("/Alpha/Alpha.lua")
                                                                                 : QStringLiteral("/Alpha.lua"))));
    }
}

// ---- Leftovers of a killed run -------------------------------------------------------------------------------

// A run killed while writing leaves NAME.new-XXXX beside the file it was writing. The next run removes
// those of its own files only: not a user's file that happens to look alike, not beside a file of
// another list, not in an addon that is a link.
TEST_F(GameFolderShapesTest, TheNextRunRemovesTheLeftoverTemporariesOfItsOwnFilesOnly) {
    installRelease(1);
    const QStringList ours = {kAlphaLua + QStringLiteral(".new-3w5e11264sgsg"),
                              kAlphaLocale + QStringLiteral(".new-1y2p0ij32e8e7"),
                              kRelease + QStringLiteral(".new-0aq3pfr8b1k2m")};
    const QStringList theirs = {QStringLiteral("Interface\\AddOns\\Alpha\\notes.new-v2"),
                                QStringLiteral("Interface\\AddOns\\Alpha\\Foreign.lua.new-3w5e11264sgsg"),
                                QStringLiteral("Interface\\AddOns\\Beta\\Beta.lua.new-3W5E11264SGSG")};
    for (const QString& name : ours + theirs)
        env.writeGameFile(name, "half written");
    runUpdate();

    EXPECT_EQ(status(), QStringLiteral("Done"));
    for (const QString& name : ours) {
        EXPECT_FALSE(env.gameFileExists(name)) << name.toStdString();
        EXPECT_TRUE(runLog().contains(QStringLiteral("Removed the leftover temporary file ") + game(name)));
    }
    for (const QString& name : theirs)
        EXPECT_TRUE(env.gameFileExists(name)) << name.toStdString();
}

// ---- The server -------------------------------------------------------------------------------------------------

TEST_F(GameFolderShapesTest, AServerErrorNamesTheServerTheCauseAndWhereItIsSet) {
    installRelease(1);
    const QString address = server.address();
    server.stop();
    runUpdate();
    EXPECT_EQ(status(), QStringLiteral("Error"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("There was an error communicating with the server.")});
    const QString detail =
        QStringLiteral("The update server %1 refused the connection (nothing listens on that port), while connecting. "
                       "This run uses the server given with --server; without it the preference UpdateServer (HOST "
                       "or HOST:PORT) names the server.")
            .arg(address);
    EXPECT_EQ(explanations(), detail);
    EXPECT_TRUE(runLog().contains(detail)) << runLog().toStdString();
}

// Two names of the list that differ only in case are one file in the game folder: the download asked for
// it twice and waited for ever. The update now ends at the list with an error that names both.
TEST_F(GameFolderShapesTest, AFileListNamingOneFileTwiceInDifferentCaseEndsWithAClearError) {
    FileTree tree = release(1);
    tree.insert(QStringLiteral("Interface\\AddOns\\A\\x.lua"), "-- x\n");
    publish(tree, {QStringLiteral("--evil-name"), QStringLiteral("Interface\\AddOns\\a\\X.lua")});
    const QByteArray before = folderChecksum(env.gamePath());
    openWindow();
    runUpdate();
    EXPECT_EQ(status(), QStringLiteral("Error"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("There was a format ComError in the file list.")});
    EXPECT_TRUE(
        explanations().contains(QStringLiteral("it holds Interface\\AddOns\\A\\x.lua and Interface\\AddOns\\a\\X.lua, "
                                               "whose names differ only in case")))
        << explanations().toStdString();
    EXPECT_EQ(folderChecksum(env.gamePath()), before);
}

} // namespace
