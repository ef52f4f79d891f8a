// An update against the reference server with the installer shown: what the user chooses there is what
// ends up installed, and where.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "net/ServerAddress.h"
#include "support/FilePermissionsEnforced.h"
#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "windows/FakeViews.h"
#include "windows/installer/InstallerFixture.h"
#include "windows/main/LumoraMain.h"

namespace {

/// The views of the main window's windows, showing the installer through a scripted view that acts as the
/// user.
class InstallerShowingViews : public FakeViewFactory {
public:
    // The hook runs on behalf of the scripted view and captures both this factory and the view's
    // raw pointer. The raw pointer stays good because the hook is stored in the view it points to,
    // and moving the unique_ptr out does not move the view. The factory has to outlive the views
    // it hands out.
    std::unique_ptr<InstallerView> createInstallerView() override {
        auto view = std::make_unique<ScriptedInstallerView>();
        ScriptedInstallerView* raw = view.get();
        view->whileShown = [this, raw] {
            // Counted before the script is looked at, so a showing without a script still counts.
            // Calling an empty std::function would throw, hence the test below.
            ++installersShown;
            if (userActs)
                userActs(*raw);
        };
        return view;
    }

    // Looked up at the moment of showing, not when the view is created, so a test can swap the
    // script between two updates of the same window.
    std::function<void(ScriptedInstallerView&)> userActs;
    // Adds up over all updates of one test and is not reset, so later checks compare either the
    // running total or a difference.
    int installersShown = 0;
};

// Gives the first row whose text matches exactly, or -1 when the list has none.
qint32 rowNamed(const Installer& installer, const QString& text) {
    for (qint32 i = 0; i < installer.rows().rowCount(); ++i) {
        if (installer.rows().row(i).text == text)
            return i;
    }
    return -1;
}

// Flips the box instead of setting it: the current state is read from the row and its opposite is
// sent, so a second call undoes the first. Columns other than 0 and 2 read check3, so pass only 0,
// 2 or 3. A missing row fails the test but returns only from this helper; the calling script
// carries on.
void toggle(Installer& installer, const QString& text, qint32 column) {
    const qint32 row = rowNamed(installer, text);
    ASSERT_GE(row, 0) << qPrintable(text);
    const InstallerList::Row& data = installer.rows().row(row);
    const bool now = column == 0 ? data.check0 : column == 2 ? data.check2 : data.check3;
    installer.installList_CellAction(row, column, !now);
}

// Paths are relative to the root, use forward slashes and include hidden files. Folders are not
// listed, so an empty folder left behind goes unnoticed here. QDirIterator promises no order, so
// the list is sorted to be comparable with a literal one.
QStringList filesBelow(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

class InstallerUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Published names use backslashes, and so do the names looked up in the preferences; the
        // tests reach the same files on disk with forward slashes.
        const QMap<QString, QByteArray> files = {
            {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Interface: 11200\n## Title: Alpha\n"},
            {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"), "print('alpha')\n"},
            {QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc"), "## Interface: 11200\n## Title: Beta\n"},
            {QStringLiteral("Interface\\AddOns\\Beta\\Beta.lua"), "print('beta')\n"},
            {QStringLiteral("Interface\\AddOns\\Gamma\\Gamma.toc"), "## Interface: 11200\n## Title: Gamma\n"},
            {QStringLiteral("Interface\\AddOns\\Gamma\\Gamma.lua"), "print('gamma')\n"},
            {QStringLiteral("Lumora.txt"), "Lumora-r42 | test\n"},
        };
        // The release is published first, then the server is started, and only then is its address
        // read. The tests that publish again go through stop, start and setOverride once more, so
        // the window does not keep an address from before the restart.
        ASSERT_TRUE(server.publish(1, QStringLiteral("Full"), files));
        ASSERT_TRUE(server.start());
        ServerAddress::setOverride(server.address());
        env.makeGameFolder();
        WindowContext context;
        context.loadPreferences = [](LumoraPreferences& prefs) {
            // With this at 1 the installer is shown during an update; the last test sets it to 0
            // and expects no showing.
            prefs.SetPref(QStringLiteral("ShowInstaller"), QStringLiteral("1"));
            prefs.SetPref(QStringLiteral("ShowOnlyChanged"), QStringLiteral("1"));
            prefs.SetPref(QStringLiteral("UseDistribution"), QStringLiteral("1"));
        };
        main = std::make_unique<LumoraMain>(view, views, context);
        main->setGameFolderOverride(env.gamePath());
        main->setStartupCheck(LumoraMain::StartupCheck::Quick);
    }
    void TearDown() override {
        // The window goes first, while the address override and the fake views it was built with
        // still exist. Clearing the override keeps it from reaching the next test.
        main.reset();
        ServerAddress::clearOverride();
    }

    /// Opens the window, which starts the update, and waits until the window is idle again.
    void runUpdate() {
        main->Open();
        // State 1 is the idle state, reached after a canceled update as well as a finished one, so
        // callers check the status text to tell them apart. A timeout fails the test but returns
        // only from this function.
        ASSERT_TRUE(waitUntil([this] { return main->MainState == 1; })) << "the update did not end";
    }

    ReferenceServer server;
    TestEnvironment env;
    FakeLumoraMainView view;
    InstallerShowingViews views;
    // Declared last so that it is destroyed before the view and the factory it was built with,
    // even without TearDown.
    std::unique_ptr<LumoraMain> main;
};

// One addon is left out, one is disabled and one is left as offered, so a single run covers three
// outcomes: of seven published files five arrive, two of them under DisabledAddOns.
TEST_F(InstallerUpdateTest, TheUsersChoicesDecideWhatIsInstalledAndWhere) {
    views.userActs = [](ScriptedInstallerView& shown) {
        ASSERT_TRUE(shown.logic);
        Installer& installer = *shown.logic;
        toggle(installer, QStringLiteral("Alpha"), 0); // not installed
        toggle(installer, QStringLiteral("Beta"), 2);  // installed into the disabled folder
        // Comes after the toggles, since it confirms the choices as they stand.
        installer.install_Action();
    };
    runUpdate();

    EXPECT_EQ(views.installersShown, 1);
    EXPECT_EQ(view.controls[LumoraMainView::Control::status].text, QStringLiteral("Done"));
    // The whole tree is compared, so this also proves that nothing of Alpha was written and that
    // Beta has no second copy under AddOns. The expected list must be in sorted order.
    EXPECT_EQ(filesBelow(env.gamePath()),
              (QStringList{QStringLiteral("Interface/AddOns/Gamma/Gamma.lua"),
                           QStringLiteral("Interface/AddOns/Gamma/Gamma.toc"),
                           QStringLiteral("Interface/DisabledAddOns/Beta/Beta.lua"),
                           QStringLiteral("Interface/DisabledAddOns/Beta/Beta.toc"), QStringLiteral("Lumora.txt")}));
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface/DisabledAddOns/Beta/Beta.lua")),
              QByteArray("print('beta')\n"));

    // The disabled addon is recorded at its enabled name; the one left out carries the marker that matches
    // no digest, so it never looks installed and stays a file of the compilation.
    LumoraPreferences& prefs = *LumoraContext::current().installation.preferences;
    const qint32 beta = prefs.GetFileIndex(QStringLiteral("Interface\\AddOns\\Beta\\Beta.lua"));
    ASSERT_GE(beta, 0);
    EXPECT_FALSE(prefs.GetFile(beta)->md5Sum.isEmpty());
    const qint32 alpha = prefs.GetFileIndex(QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"));
    ASSERT_GE(alpha, 0);
    EXPECT_EQ(prefs.GetFile(alpha)->md5Sum, changedOnDiskMd5());
}

TEST_F(InstallerUpdateTest, AbortingTheInstallerInstallsNothing) {
    views.userActs = [](ScriptedInstallerView& shown) {
        shown.logic->abort_Action();
    };
    runUpdate();

    EXPECT_EQ(views.installersShown, 1);
    // On an empty game folder a canceled run reports an install; the next test shows the different
    // text once something is installed.
    EXPECT_EQ(view.controls[LumoraMainView::Control::status].text, QStringLiteral("Install Canceled"));
    EXPECT_TRUE(filesBelow(env.gamePath()).isEmpty());
}

// Three showings in one window: closed on an empty folder, confirmed, then closed again over an
// existing installation.
TEST_F(InstallerUpdateTest, LeavingTheInstallerWithoutAButtonInstallsNothing) {
    // Escape or the close box: the view closes with neither button pressed.
    const auto leave = [](ScriptedInstallerView& shown) {
        shown.closeWindow();
    };
    views.userActs = leave;
    runUpdate();
    EXPECT_EQ(views.installersShown, 1);
    EXPECT_EQ(view.controls[LumoraMainView::Control::status].text, QStringLiteral("Install Canceled"));
    EXPECT_TRUE(filesBelow(env.gamePath()).isEmpty());

    // Installed by continue; then the user edits a file and protects it, with backups off, and the server
    // publishes a new release of every file.
    views.userActs = [](ScriptedInstallerView& shown) {
        shown.logic->install_Action();
    };
    // The window is already open, so the next update is started directly. The wait below relies on
    // the state having left 1 when this call returns; otherwise it would be satisfied at once by
    // the previous run.
    main->patch_Action();
    ASSERT_TRUE(waitUntil([this] { return main->MainState == 1; }));
    ASSERT_EQ(view.controls[LumoraMainView::Control::status].text, QStringLiteral("Done"));
    env.writeGameFile(QStringLiteral("Interface/AddOns/Alpha/Alpha.lua"), "-- edited by the user\n");
    env.writeGameFile(QStringLiteral("Interface/AddOns/NoPatch.nopatch"), "Interface\\AddOns\\Alpha\\Alpha.lua;\n");
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("0"));
    QMap<QString, QByteArray> next;
    for (const QString& name :
         {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"), QStringLiteral("Interface\\AddOns\\Beta\\Beta.lua"),
          QStringLiteral("Interface\\AddOns\\Gamma\\Gamma.lua")})
        next.insert(name, "print('release two')\n");
    // Rebuilds the toc files with the text of the first release, so the Lua files and Lumora.txt
    // are what differs. Both places in the pattern take the same name: Alpha gives
    // Interface\AddOns\Alpha\Alpha.toc.
    for (const char* addOn : {"Alpha", "Beta", "Gamma"}) {
        const QString name = QString::fromLatin1(addOn);
        next.insert(QStringLiteral("Interface\\AddOns\\%1\\%1.toc").arg(name),
                    "## Interface: 11200\n## Title: " + name.toLatin1() + "\n");
    }
    next.insert(QStringLiteral("Lumora.txt"), "Lumora-r43 | test\n");
    ASSERT_TRUE(server.publish(1, QStringLiteral("Full"), next));
    server.stop();
    ASSERT_TRUE(server.start());
    ServerAddress::setOverride(server.address());
    // Taken after the edit and the protection list are written, so both belong to the state that
    // must survive.
    const QStringList before = filesBelow(env.gamePath());
    const QByteArray edited = env.readGameFile(QStringLiteral("Interface/AddOns/Alpha/Alpha.lua"));

    views.userActs = leave;
    main->patch_Action();
    ASSERT_TRUE(waitUntil([this] { return main->MainState == 1; }));
    EXPECT_EQ(views.installersShown, 3);
    EXPECT_EQ(view.controls[LumoraMainView::Control::status].text, QStringLiteral("Update Canceled"));
    // A replaced file keeps its name and would not change this list, so the contents of an edited
    // and an untouched file are compared as well.
    EXPECT_EQ(filesBelow(env.gamePath()), before);
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface/AddOns/Alpha/Alpha.lua")), edited);
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface/AddOns/Beta/Beta.lua")), QByteArray("print('beta')\n"));
}

TEST_F(InstallerUpdateTest, AProtectionListThatCannotBeReadIsNotSavedOverByContinue) {
    views.userActs = [](ScriptedInstallerView& shown) {
        shown.logic->install_Action();
    };
    runUpdate();
    ASSERT_EQ(view.controls[LumoraMainView::Control::status].text, QStringLiteral("Done"));

    // The user's list protects Beta; this run cannot read it. The server has a new Alpha.
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    const QString list = env.gamePath() + QStringLiteral("/Interface/AddOns/NoPatch.nopatch");
    const QByteArray records = "Interface\\AddOns\\Beta;\n";
    env.writeGameFile(QStringLiteral("Interface/AddOns/NoPatch.nopatch"), records);
    // Reading is denied but writing is still permitted, so a save over the list would succeed and
    // show up in the comparison at the end.
    ASSERT_TRUE(QFile::setPermissions(list, QFileDevice::WriteOwner));
    ASSERT_TRUE(server.publish(1, QStringLiteral("Full"),
                               {{QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Interface: 11200\n"},
                                {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"), "print('alpha 2')\n"}}));
    server.stop();
    ASSERT_TRUE(server.start());
    ServerAddress::setOverride(server.address());
    views.userActs = [](ScriptedInstallerView& shown) {
        // A protection the list would have to keep.
        toggle(*shown.logic, QStringLiteral("Alpha"), 3);
        shown.logic->install_Action();
    };
    // Drops messages of the first run, so that the count of one below belongs to this update
    // alone.
    env.prompter.messages.clear();
    {
        // Held over both the probe and the update, so the probe meets the same conditions as the
        // run it stands for.
        const FilePermissionsEnforced enforced;
        QFile probe(list);
        // Some accounts can read a file whatever its permission bits say; the situation cannot be
        // set up there, so the test is skipped instead of failing.
        if (probe.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "this process reads the list all the same";
        main->patch_Action();
        ASSERT_TRUE(waitUntil([this] { return main->MainState == 1; }));
    }
    // The list must be readable again before its bytes can be compared.
    ASSERT_TRUE(QFile::setPermissions(list, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(views.installersShown, 2);
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface/AddOns/NoPatch.nopatch")), records);
    // Fatal on purpose: first() must not be called on an empty list.
    ASSERT_EQ(env.prompter.messages.size(), 1);
    EXPECT_TRUE(env.prompter.messages.first().contains(list));
    EXPECT_TRUE(env.prompter.messages.first().contains(QStringLiteral("Permission denied")));
}

TEST_F(InstallerUpdateTest, AnAddonMovedByTheIdColumnKeepsBackupsOfWhatItsUpdateReplaces) {
    views.userActs = [](ScriptedInstallerView& shown) {
        shown.logic->install_Action();
    };
    runUpdate();
    ASSERT_EQ(view.controls[LumoraMainView::Control::status].text, QStringLiteral("Done"));
    LumoraContext::current().installation.preferences->SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    // Puts the revision number into the Lua and the sound file so that each release changes both;
    // revision 2 gives "print('beta 2')" and "sound 2". The toc stays the same.
    const auto republish = [this](int revision) {
        const QByteArray lua = "print('beta " + QByteArray::number(revision) + "')\n";
        const QByteArray sound = "sound " + QByteArray::number(revision) + "\n";
        ASSERT_TRUE(server.publish(
            1, QStringLiteral("Full"),
            {{QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc"), "## Interface: 11200\n## Title: Beta\n"},
             {QStringLiteral("Interface\\AddOns\\Beta\\Beta.lua"), lua},
             {QStringLiteral("Interface\\AddOns\\Beta\\Media\\Sound.ogg"), sound}}));
        server.stop();
        ASSERT_TRUE(server.start());
        ServerAddress::setOverride(server.address());
    };
    // Beta gets a file in a sub-folder, so that the next update replaces files at two levels.
    republish(2);
    main->patch_Action();
    ASSERT_TRUE(waitUntil([this] { return main->MainState == 1; }));

    // Moved into the disabled folder by its ID box and updated there in the same run; then updated again
    // where it now lies, with the installer and with the installer no longer shown.
    struct Step {
        const char* name;
        // Also tells where Beta lies before the step: under AddOns when true, under DisabledAddOns
        // when false.
        bool tickId;
        bool installerShown;
    };
    // The order matters, as the second and third steps start from the folder that the first one
    // moved Beta to.
    const Step steps[] = {
        {"moved and updated", true, true},
        {"updated where it was moved to", false, true},
        {"updated there without the installer", false, false},
    };
    // Revision 2 is already installed, so the steps publish 3, 4 and 5, and their backups must
    // hold 2, 3 and 4.
    int revision = 2;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ++revision;
        // Read before the update replaces it, from the folder Beta is still in.
        const QByteArray luaBefore =
            env.readGameFile(QStringLiteral("Interface/%1/Beta/Beta.lua")
                                 .arg(step.tickId ? QStringLiteral("AddOns") : QStringLiteral("DisabledAddOns")));
        republish(revision);
        LumoraContext::current().installation.preferences->SetPref(
            QStringLiteral("ShowInstaller"), step.installerShown ? QStringLiteral("1") : QStringLiteral("0"));
        const int shownBefore = views.installersShown;
        views.userActs = [tick = step.tickId](ScriptedInstallerView& shown) {
            // Ticked in one step only, because toggle flips the box and a second call would send
            // Beta back to AddOns.
            if (tick)
                toggle(*shown.logic, QStringLiteral("Beta"), 2);
            shown.logic->install_Action();
        };
        main->patch_Action();
        ASSERT_TRUE(waitUntil([this] { return main->MainState == 1; }));
        EXPECT_EQ(view.controls[LumoraMainView::Control::status].text, QStringLiteral("Done"));
        EXPECT_EQ(env.readGameFile(QStringLiteral("Interface/DisabledAddOns/Beta/Beta.lua")),
                  "print('beta " + QByteArray::number(revision) + "')\n");
        // The backup is expected beside the file's new place, even in the first step, where the
        // old text was read from AddOns.
        EXPECT_EQ(env.readGameFile(QStringLiteral("Interface/DisabledAddOns/Beta/Beta.lua.PreUpdate")), luaBefore);
        EXPECT_EQ(env.readGameFile(QStringLiteral("Interface/DisabledAddOns/Beta/Media/Sound.ogg.PreUpdate")),
                  "sound " + QByteArray::number(revision - 1) + "\n");
        // Beta was moved and not copied: its old folder must be gone, which filesBelow could not
        // show for an empty one.
        EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface/AddOns/Beta")));
        EXPECT_EQ(views.installersShown - shownBefore, step.installerShown ? 1 : 0);
    }
}

} // namespace
