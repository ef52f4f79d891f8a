// An update against the reference server with the installer shown: what the user chooses there is what
// ends up installed, and where.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

#include "FakeViews.h"
#include "InstallerFixture.h"
#include "core/LumoraConstants.h"
#include "core/LumoraPreferences.h"
#include "net/ServerAddress.h"
#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "windows/main/LumoraMain.h"

namespace {

/// The views of the main window's windows, showing the installer through a scripted view that acts as the
/// user.
class InstallerShowingViews : public FakeViewFactory {
public:
    std::unique_ptr<InstallerView> createInstallerView() override {
        auto view = std::make_unique<ScriptedInstallerView>();
        // The view is moved out to the caller, so the script keeps a plain pointer to it. The
        // script is stored in that same view, so the pointer is good whenever the script runs.
        ScriptedInstallerView* raw = view.get();
        view->whileShown = [this, raw] {
            ++installersShown;
            if (userActs)
                userActs(*raw);
        };
        return view;
    }

    // Plays the user while the installer is shown. It may be left empty, in which case the showing
    // is still counted.
    std::function<void(ScriptedInstallerView&)> userActs;
    int installersShown = 0;
};

// Finds the first row whose text equals the given one exactly, and gives -1 when there is none.
qint32 rowNamed(const Installer& installer, const QString& text) {
    for (qint32 i = 0; i < installer.rows().rowCount(); ++i) {
        if (installer.rows().row(i).text == text)
            return i;
    }
    return -1;
}

// Flips one check box by sending the cell action the opposite of the row's present value, as a
// click would. Columns 0 and 2 read check0 and check2, and any other column reads check3, so pass
// just 0, 2 or 3. A missing row ends this function alone; the calling test goes on and fails at
// its end.
void toggle(Installer& installer, const QString& text, qint32 column) {
    const qint32 row = rowNamed(installer, text);
    ASSERT_GE(row, 0) << qPrintable(text);
    const InstallerList::Row& data = installer.rows().row(row);
    const bool now = column == 0 ? data.check0 : column == 2 ? data.check2 : data.check3;
    installer.installList_CellAction(row, column, !now);
}

QStringList filesBelow(const QString& root) {
    QStringList files;
    // Hidden files are listed too, so leftovers with a leading dot would be noticed. Folders are
    // not, so an empty folder leaves no trace in the result.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, and the tests compare whole lists.
    files.sort();
    return files;
}

class InstallerUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three addons of two files each and one file outside the addon folders make seven files,
        // enough for one addon to be left out, one disabled and one installed normally.
        const QMap<QString, QByteArray> files = {
            {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Interface: 11200\n## Title: Alpha\n"},
            {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"), "print('alpha')\n"},
            {QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc"), "## Interface: 11200\n## Title: Beta\n"},
            {QStringLiteral("Interface\\AddOns\\Beta\\Beta.lua"), "print('beta')\n"},
            {QStringLiteral("Interface\\AddOns\\Gamma\\Gamma.toc"), "## Interface: 11200\n## Title: Gamma\n"},
            {QStringLiteral("Interface\\AddOns\\Gamma\\Gamma.lua"), "print('gamma')\n"},
            {QStringLiteral("Lumora.txt"), "Lumora-r42 | test\n"},
        };
        ASSERT_TRUE(server.publish(1, QStringLiteral("Full"), files));
        ASSERT_TRUE(server.start());
        // The override is global rather than part of the window, so TearDown has to clear it or
        // the next test would still be sent to this server.
        ServerAddress::setOverride(server.address());
        env.makeGameFolder();
        WindowContext context;
        // Asks for the installer to be shown and selects distribution 1, the number the files were
        // published under above. The two numbers have to agree.
        context.loadPreferences = [](LumoraPreferences& prefs) {
            prefs.SetPref(QStringLiteral("ShowInstaller"), QStringLiteral("1"));
            prefs.SetPref(QStringLiteral("ShowOnlyChanged"), QStringLiteral("1"));
            prefs.SetPref(QStringLiteral("UseDistribution"), QStringLiteral("1"));
        };
        main = std::make_unique<LumoraMain>(view, views, context);
        main->setGameFolderOverride(env.gamePath());
        main->setStartupCheck(LumoraMain::StartupCheck::Quick);
    }
    void TearDown() override {
        // The window goes first, while the views it was built on and the server address it uses
        // are still in place.
        main.reset();
        ServerAddress::clearOverride();
    }

    /// Opens the window, which starts the update, and waits until the window is idle again.
    void runUpdate() {
        // Open returns before the update has ended, hence the wait for MainState 1, the idle
        // state. A timeout fails the test but ends just this helper, so the checks after the call
        // still run.
        main->Open();
        ASSERT_TRUE(waitUntil([this] { return main->MainState == 1; })) << "the update did not end";
    }

    ReferenceServer server;
    TestEnvironment env;
    FakeLumoraMainView view;
    InstallerShowingViews views;
    // Declared last and so destroyed first, before the views passed to its constructor.
    std::unique_ptr<LumoraMain> main;
};

TEST_F(InstallerUpdateTest, TheUsersChoicesDecideWhatIsInstalledAndWhere) {
    // Runs inside the update, while the installer is on screen. The choices must be made before
    // install_Action, which ends the user's part.
    views.userActs = [](ScriptedInstallerView& shown) {
        ASSERT_TRUE(shown.logic);
        Installer& installer = *shown.logic;
        toggle(installer, QStringLiteral("Alpha"), 0); // not installed
        toggle(installer, QStringLiteral("Beta"), 2);  // installed into the disabled folder
        installer.install_Action();
    };
    runUpdate();

    EXPECT_EQ(views.installersShown, 1);
    EXPECT_EQ(view.controls[LumoraMainView::Control::status].text, QStringLiteral("Done"));
    // Seven published files less Alpha's two leave five. Beta's pair has moved to DisabledAddOns,
    // and the names are listed in the sorted order that filesBelow returns.
    EXPECT_EQ(filesBelow(env.gamePath()),
              (QStringList{QStringLiteral("Interface/AddOns/Gamma/Gamma.lua"),
                           QStringLiteral("Interface/AddOns/Gamma/Gamma.toc"),
                           QStringLiteral("Interface/DisabledAddOns/Beta/Beta.lua"),
                           QStringLiteral("Interface/DisabledAddOns/Beta/Beta.toc"), QStringLiteral("Lumora.txt")}));
    // The content is compared as well, so a file of the right name but with wrong or empty data
    // would not pass.
    EXPECT_EQ(env.readGameFile(QStringLiteral("Interface/DisabledAddOns/Beta/Beta.lua")),
              QByteArray("print('beta')\n"));

    // The disabled addon is recorded at its enabled name; the one left out carries the marker that matches
    // no digest, so it never looks installed and stays a file of the compilation.
    LumoraPreferences& prefs = *LumoraConstants::gPreferences;
    const qint32 beta = prefs.GetFileIndex(QStringLiteral("Interface\\AddOns\\Beta\\Beta.lua"));
    ASSERT_GE(beta, 0);
    EXPECT_FALSE(prefs.GetFile(beta)->md5Sum.isEmpty());
    const qint32 alpha = prefs.GetFileIndex(QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"));
    ASSERT_GE(alpha, 0);
    EXPECT_EQ(prefs.GetFile(alpha)->md5Sum, changedOnDiskMd5());
}

TEST_F(InstallerUpdateTest, AbortingTheInstallerInstallsNothing) {
    views.userActs = [](ScriptedInstallerView& shown) {
        // Aborts without touching any row, so whatever is installed afterwards could not be the
        // user's choice.
        shown.logic->abort_Action();
    };
    runUpdate();

    EXPECT_EQ(views.installersShown, 1);
    EXPECT_EQ(view.controls[LumoraMainView::Control::status].text, QStringLiteral("Install Canceled"));
    // Lumora.txt must be absent too: aborting stops the whole update, not just the addons. The
    // folders made by the fixture do not count, because filesBelow lists files.
    EXPECT_TRUE(filesBelow(env.gamePath()).isEmpty());
}

} // namespace
