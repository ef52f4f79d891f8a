// The configuration window's logic through a scripted view: every setting through the window and the
// preferences file and back, the enabling rules, the update server's checks, the protection-form
// conversion, the game folder, the immediate actions and the way the main window opens it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "install/InstallationFinder.h"
#include "layout/LumraFunctions.h"
#include "platform/Base64.h"
#include "platform/GameFolderLock.h"
#include "platform/Platform.h"
#include "support/FolderTrash.h"
#include "support/MemoryCredentialStore.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "windows/FakeViews.h"
#include "windows/ProgramWindows.h"
#include "windows/config/ConfigWindow.h"

using C = ConfigWindowView::Control;

namespace {

// Every check box and radio button, with the key it is stored under.
const C kBoxes[] = {C::keepclean,     C::cleanblizzard,    C::deletecleaned,    C::deletemanual,   C::alwayscomplete,
                    C::skipmissing,   C::autopatch,        C::nopatchfile,      C::usepre,         C::showinstaller,
                    C::showchange,    C::supresschange,    C::dontupdate,       C::clearaddonsel,  C::removefileprotect,
                    C::installsetsnu, C::wowLauncher,      C::windowed,         C::opengl,         C::muted,
                    C::wowtestserver, C::autorun,          C::uploadopen,       C::uploadupdate,   C::noupload,
                    C::anon,          C::advancedfeatures, C::hideprogresstext, C::updatenumcheck, C::snapshots};
// Together with kBoxes and kMenus this decides what Shown::of captures. A setting missing from all
// three lists would not be compared when the window is opened again.
const C kFields[] = {C::user,       C::pass,          C::updateserver,   C::updatenum,
                     C::WoWAppPath, C::snapshotcount, C::snapshotmaxsize};
const C kMenus[] = {C::LumoraDists, C::tocflavor};

// What the user sees of the settings: the boxes, the fields and the chosen entries.
struct Shown {
    // Keyed by control, so two captures can be compared as whole maps. Fields and pop-up menus
    // share the second map, which works because no control is in both lists.
    std::map<C, bool> boxes;
    std::map<C, QString> texts;

    // Menus are captured by the text of the chosen entry, not by its position, so a comparison
    // does not depend on the order of the entries.
    static Shown of(const FakeConfigView& view) {
        Shown shown;
        for (const C box : kBoxes)
            shown.boxes[box] = view.isChecked(box);
        for (const C field : kFields)
            shown.texts[field] = view.text(field);
        for (const C menu : kMenus)
            shown.texts[menu] = view.chosenText(menu);
        return shown;
    }
};

// Most tests set preferences, call show with a script that plays the user, and then look at the
// store, the file or the prompter. env.prefs is the store in use: it starts as the environment's
// own and points to the one in reloaded after reloadFromFile, so tests go through env.prefs and
// keep no pointer of their own.
class ConfigWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.makeGameFolder();
        // The platform keeps a pointer to this fixture's member, which is why TearDown has to take
        // it back.
        LumoraContext::current().platform.setCredentials(&credentials);
        addDistribution(QStringLiteral("Lumora Full"), 1);
        addDistribution(QStringLiteral("Lumora Lite"), 2);
        // As after the first start: the game folder chosen and stored, the file written.
        Layout::StoreWowFolder(LumoraContext::current(), env.game());
    }
    // Runs before the fixture's members are destroyed, so the platform is not left pointing to a
    // credential store that is gone.
    void TearDown() override { LumoraContext::current().platform.setCredentials(nullptr); }

    // The index -1 appends. The value is what the preference UseDistribution holds, so "Lumora
    // Lite" is stored as "2" although it is entry 1 of the menu.
    void addDistribution(const QString& name, qint32 value) {
        auto dist = std::make_shared<LumoraDistribution>();
        dist->DistName = name;
        dist->DistValue = value;
        env.prefs->SetDist(-1, dist);
    }

    // Opens the window on the store and runs the script while it is shown; the view stays for a look.
    void show(const std::function<void(FakeConfigView&)>& script) {
        // Each call makes a new view, so counts such as closes start at zero, and a reference to
        // the view of an earlier call is no longer valid.
        view = std::make_unique<FakeConfigView>();
        view->duringModal = script;
        // The window lives only for this call, on the store env.prefs points to at the moment. The
        // callback counts requests for a complete check, so a test can tell a save by Ok from one
        // that also asks for the check.
        ConfigWindow window(*view, views, *env.prefs, [this] { ++completeChecks; });
        window.ShowModal();
    }

    // A new start of the program: the store read again from the file.
    void reloadFromFile() {
        // The new store is loaded completely before the old one goes. Assigning to reloaded
        // destroys the store of an earlier reload, which env.prefs may still point to, so both
        // pointers must be moved right afterwards.
        auto fresh = std::make_unique<LumoraPreferences>(LumoraContext::current());
        fresh->LoadPrefs();
        reloaded = std::move(fresh);
        env.prefs = reloaded.get();
        LumoraContext::current().installation.preferences = env.prefs;
    }

    // Relies on GetPref leaving the value alone when the key is absent. "(missing)" therefore
    // means that no such preference is stored, which the tests keep apart from a stored "0" or an
    // empty text.
    QString stored(const char* key) const {
        QString value = QStringLiteral("(missing)");
        env.prefs->GetPref(QString::fromLatin1(key), value);
        return value;
    }
    // An unreadable or absent file gives an empty array. Tests that compare the file before and
    // after save the preferences first, so that they do not compare two empty results.
    QByteArray fileText() const {
        QFile file(env.prefsPath() + QStringLiteral("/Lumora Prefs"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Returns -1 for an entry the menu does not have, which is also the index of no selection.
    qint32 index(const FakeConfigView& shown, C menu, const char* entry) const {
        return static_cast<qint32>(shown.items(menu).indexOf(QString::fromLatin1(entry)));
    }

    TestEnvironment env;
    MemoryCredentialStore credentials;
    FakeViewFactory views;
    std::unique_ptr<FakeConfigView> view;
    std::unique_ptr<LumoraPreferences> reloaded;
    // Raised only through the callback given to the window in show. Tests in which a save is
    // refused expect it to stay 0.
    int completeChecks = 0;
};

// ---- Every setting through the window and the file -------------------------------------------------------

TEST_F(ConfigWindowTest, EverySettingGoesThroughTheWindowAndTheFileAndComesBackAsTheUserLeftIt) {
    // Without this folder the box for the test server is disabled, as the enabling rules below
    // show, and its setting could not be turned on.
    QDir().mkpath(env.gamePath() + QStringLiteral("/WoWTest"));
    // The path contains "interface" inside a longer name. Locate has to go up to the folder above
    // the real Interface component and must not be misled by this one.
    const QString otherGame = env.root() + QStringLiteral("/Games/interface-lovers/WoW");
    QDir().mkpath(otherGame + QStringLiteral("/Interface/AddOns/Bagnon"));
    // Starts from the full distribution, so choosing the lite one later is a real change.
    env.prefs->SetPref(QStringLiteral("UseDistribution"), QStringLiteral("1"));
    env.prefs->SavePrefs();

    // First round: every box turned from what a new file shows, the texts filled, other entries chosen.
    Shown leftBefore;
    show([&](FakeConfigView& v) {
        // With no account stored the window opens as anonymous, so the click on this box in the
        // loop turns it off and opens the name and password fields for the typing below.
        EXPECT_TRUE(v.isChecked(C::anon));
        for (const C box :
             {C::keepclean,        C::cleanblizzard,  C::alwayscomplete,    C::skipmissing,   C::autopatch,
              C::nopatchfile,      C::usepre,         C::showinstaller,     C::showchange,    C::supresschange,
              C::dontupdate,       C::clearaddonsel,  C::removefileprotect, C::installsetsnu, C::windowed,
              C::opengl,           C::muted,          C::wowtestserver,     C::autorun,       C::anon,
              C::advancedfeatures, C::updatenumcheck, C::snapshots})
            v.click(box);
        // Ends as DeleteCleaned "1" in the file. The two buttons are alternatives, so this click
        // is also what takes the mark from deletecleaned.
        v.click(C::deletemanual);
        // One of three buttons behind the single preference UploadData; this one is stored as "2",
        // uploadupdate as "1" and noupload as "0".
        v.click(C::uploadopen);
        v.type(C::user, QStringLiteral("Ayla"));
        // The blank and the characters that mean something in markup show that the password comes
        // back exactly as typed.
        v.type(C::pass, QStringLiteral("s3cret & <more>"));
        v.type(C::updatenum, QStringLiteral("25"));
        v.type(C::updateserver, QStringLiteral("updates.example.org:9001"));
        v.choose(C::LumoraDists, index(v, C::LumoraDists, "Lumora Lite"));
        v.choose(C::tocflavor, index(v, C::tocflavor, "Classic"));
        // The folder picked lies three levels inside the game folder. The field must then show
        // otherGame itself.
        env.prompter.setNextFolder(otherGame + QStringLiteral("/Interface/AddOns/Bagnon"));
        v.logic->PushButton1_Action();
        // Captured before Ok, so it holds what the user saw, which the reopened window is compared
        // with later.
        leftBefore = Shown::of(v);
        v.logic->ok_Action();
    });
    // One close means that the save was accepted and the window ended itself; a refused save would
    // leave this at 0.
    ASSERT_EQ(view->closes, 1);
    EXPECT_EQ(completeChecks, 0);
    EXPECT_EQ(leftBefore.texts[C::WoWAppPath], otherGame);

    // The mirrored flags took effect at once.
    EXPECT_TRUE(LumoraContext::current().cleanBlizzard);
    EXPECT_TRUE(LumoraContext::current().skipMissingCheck);
    // Each flag is read from the running program's context, not from the store, so a save that
    // only wrote the file would fail here.
    EXPECT_FALSE(LumoraContext::current().dontAutoUpdate);
    EXPECT_TRUE(LumoraContext::current().clearAddOnSelections);
    EXPECT_TRUE(LumoraContext::current().removeFileProtection);
    EXPECT_TRUE(LumoraContext::current().runTestServer);
    // The step typed as "25" reaches the context as a number, without a new start.
    EXPECT_EQ(LumoraContext::current().fileProgressMod, 25);
    EXPECT_EQ(LumoraContext::current().installation.wowPath, otherGame);

    // The file, read by a new start.
    const QByteArray file = fileText();
    EXPECT_FALSE(file.contains("Password")) << file.toStdString();
    // Looks only for the first part of the password. In the file the "&" and "<" after it could be
    // escaped, and a search for the whole text would then miss it.
    EXPECT_FALSE(file.contains("s3cret"));
    EXPECT_EQ(credentials.secret, QStringLiteral("s3cret & <more>"));
    reloadFromFile();
    // The row for the password does not contradict the checks above: the file lacks it, and
    // reading the preference gives what the credential store holds. The row for UseDistribution
    // has the distribution's value, not its place in the menu.
    const std::pair<const char*, const char*> expected[] = {
        {"KeepClean", "1"},
        {"CleanBlizzard", "1"},
        {"DeleteCleaned", "1"},
        {"AlwaysCompleteCheck", "1"},
        {"SkipMissing", "1"},
        {"AutoPatch", "1"},
        {"UnifiedNoPatch", "0"},
        {"UsePreUpdate", "0"},
        {"ShowInstaller", "0"},
        {"ShowOnlyChanged", "0"},
        {"DontShowChangeLog", "1"},
        {"DontAutoUpdate", "0"},
        {"ClearAddOnSelections", "1"},
        {"RemoveFileProtection", "1"},
        {"InstallSetsProtected", "1"},
        {"UseLauncher", "0"},
        {"Windowed", "1"},
        {"OpenGL", "1"},
        {"Muted", "1"},
        {"UseTestServer", "1"},
        {"AutoRun", "1"},
        {"UploadData", "2"},
        {"UserName", "Ayla"},
        {"Password", "s3cret & <more>"},
        {"UseAdvanceFeatures", "1"},
        {"HideProgressText", "0"},
        {"FileUpdateNum", "25"},
        {"UpdateServer", "updates.example.org:9001"},
        {"TocFlavor", "Classic"},
        {"UseDistribution", "2"},
        {"Snapshots", "0"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(stored(key), QString::fromLatin1(value)) << key;
    // The path is stored as Base64 of its UTF-8 bytes, so it has to be decoded before it can be
    // compared.
    EXPECT_EQ(QString::fromUtf8(Base64::decode(stored("WoWPath").toLatin1())), otherGame);
    // The comment beside the path has to survive the writing and the reading as well, not only the
    // value.
    EXPECT_EQ(env.prefs->GetPrefMessage(QStringLiteral("WoWPath")), Layout::WowPathComment());

    // Opened again, the window shows what the user left.
    Shown reopened;
    // The script does nothing but look, and the window ends without Ok, so this round changes no
    // setting.
    show([&](FakeConfigView& v) { reopened = Shown::of(v); });
    EXPECT_EQ(reopened.boxes, leftBefore.boxes);
    EXPECT_EQ(reopened.texts, leftBefore.texts);

    // Second round: back the other way, with the settings that depend on others set first.
    show([&](FakeConfigView& v) {
        // These two depend on keepclean, which the loop turns off first. After that their group is
        // disabled, so they have to be clicked now.
        v.click(C::cleanblizzard);
        v.click(C::deletecleaned);
        // The order matters in places: windowed, opengl and muted come before wowLauncher, which
        // disables them, and updatenumcheck comes before hideprogresstext for the same reason. The
        // box for the advanced features is not touched, so HideProgressText is still stored.
        for (const C box : {C::keepclean,        C::alwayscomplete, C::skipmissing,   C::autopatch,
                            C::nopatchfile,      C::usepre,         C::showinstaller, C::showchange,
                            C::supresschange,    C::dontupdate,     C::clearaddonsel, C::removefileprotect,
                            C::installsetsnu,    C::windowed,       C::opengl,        C::muted,
                            C::wowtestserver,    C::autorun,        C::wowLauncher,   C::updatenumcheck,
                            C::hideprogresstext, C::anon,           C::snapshots})
            v.click(box);
        v.type(C::updatenum, QString());
        v.type(C::user, QString());
        v.type(C::pass, QString());
        v.click(C::noupload);
        // An empty server field is a valid entry and removes the preference, as the table below
        // expects, instead of storing an empty text.
        v.type(C::updateserver, QString());
        v.choose(C::LumoraDists, index(v, C::LumoraDists, "Lumora Full"));
        v.choose(C::tocflavor, index(v, C::tocflavor, "Mainline"));
        env.prompter.setNextFolder(env.gamePath());
        v.logic->PushButton1_Action();
        leftBefore = Shown::of(v);
        v.logic->ok_Action();
    });
    EXPECT_FALSE(LumoraContext::current().cleanBlizzard);
    // Without a step the context falls back to 1, the smallest value it takes in these tests.
    EXPECT_EQ(LumoraContext::current().fileProgressMod, 1);
    // The password is removed from the credential store altogether; an empty secret left behind
    // would not equal nullopt.
    EXPECT_EQ(credentials.secret, std::nullopt);
    reloadFromFile();
    // Not every setting turned off is stored as "0". With keepclean off the two settings under it
    // are removed, and so are the step and the server without a value, while KeepClean itself and
    // UploadData keep an explicit "0".
    const std::pair<const char*, const char*> back[] = {
        {"KeepClean", "0"},
        {"CleanBlizzard", "(missing)"},
        {"DeleteCleaned", "(missing)"},
        {"UseLauncher", "1"},
        {"UnifiedNoPatch", "1"},
        {"UserName", "anonymous"},
        {"Password", "(missing)"},
        {"UploadData", "0"},
        {"HideProgressText", "1"},
        {"FileUpdateNum", "(missing)"},
        {"UpdateServer", "(missing)"},
        {"TocFlavor", "Mainline"},
        {"UseDistribution", "1"},
        {"Snapshots", "1"},
    };
    for (const auto& [key, value] : back)
        EXPECT_EQ(stored(key), QString::fromLatin1(value)) << key;
    show([&](FakeConfigView& v) { reopened = Shown::of(v); });
    EXPECT_EQ(reopened.boxes, leftBefore.boxes);
    EXPECT_EQ(reopened.texts, leftBefore.texts);
}

TEST_F(ConfigWindowTest, CancelAndTheCloseBoxDiscardEveryChange) {
    // Writes the file from the current store, so that any difference found later comes from the
    // window.
    env.prefs->SavePrefs();
    const QByteArray before = fileText();
    // Both ways out go through the same changes. For the close box the script simply ends without
    // an action, and the window must then behave as after Cancel.
    for (const bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "Cancel" : "close box");
        show([&](FakeConfigView& v) {
            v.click(C::keepclean);
            v.click(C::anon);
            v.type(C::user, QStringLiteral("Ayla"));
            v.type(C::updateserver, QStringLiteral("elsewhere.example.org"));
            // Even the folder picked with Locate is only held by the window; the context must
            // still have the old game folder afterwards.
            env.prompter.setNextFolder(env.root());
            v.logic->PushButton1_Action();
            if (byCancel)
                v.logic->Cancel_Action();
        });
        EXPECT_EQ(fileText(), before);
        EXPECT_EQ(stored("KeepClean"), QStringLiteral("(missing)"));
        EXPECT_EQ(stored("UserName"), QStringLiteral("(missing)"));
        // Checked besides the file, since a folder could have been taken over in memory without
        // being written.
        EXPECT_EQ(LumoraContext::current().installation.wowPath, env.gamePath());
        EXPECT_EQ(LumoraContext::current().programState, 0);
    }
}

TEST_F(ConfigWindowTest, APreferencesFileThatCannotBeWrittenIsToldAndTheWindowStaysOpen) {
    // The file's place is taken by a folder, so it cannot be replaced.
    const QString file = env.prefsPath() + QStringLiteral("/Lumora Prefs");
    // The file has to go first, as a folder cannot be made under a name that is in use.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    show([&](FakeConfigView& v) {
        v.click(C::autopatch);
        // Both buttons that save are tried while the file cannot be written. Each shows the
        // message once, which gives the two dialogs counted below, and neither closes the window.
        v.logic->ok_Action();
        EXPECT_TRUE(v.open);
        v.logic->filecheck_Action();
        EXPECT_TRUE(v.open);
        // Mended, the next Ok saves and closes.
        ASSERT_TRUE(QDir().rmdir(file));
        // The box was clicked once, before the first attempt. That this save still writes
        // AutoPatch as 1 shows that the failed attempts did not lose the change.
        v.logic->ok_Action();
        EXPECT_FALSE(v.open);
    });
    ASSERT_EQ(env.prompter.dialogs.size(), 2);
    for (const MessageDialogRequest& dialog : env.prompter.dialogs) {
        EXPECT_EQ(dialog.message, QStringLiteral("The settings could not be saved."));
        // The explanation has to name the path, so that the user can find what is in the way.
        EXPECT_TRUE(dialog.explanation.contains(file)) << dialog.explanation.toStdString();
    }
    // The button for the file check was pressed too, but its check must not start when the
    // settings could not be saved.
    EXPECT_EQ(completeChecks, 0);
    EXPECT_TRUE(fileText().contains("<AutoPatch>1</AutoPatch>"));
}

TEST_F(ConfigWindowTest, OkWithoutAChangeRewritesNoSettingThatAlreadySaysTheSame) {
    // Stored texts as the window would write them, each with a comment that a rewrite would drop.
    const char* const keys[] = {"KeepClean",
                                "AlwaysCompleteCheck",
                                "SkipMissing",
                                "AutoPatch",
                                "UnifiedNoPatch",
                                "UsePreUpdate",
                                "ShowInstaller",
                                "ShowOnlyChanged",
                                "DontShowChangeLog",
                                "DontAutoUpdate",
                                "ClearAddOnSelections",
                                "RemoveFileProtection",
                                "InstallSetsProtected",
                                "UseLauncher",
                                "Windowed",
                                "OpenGL",
                                "Muted",
                                "UseTestServer",
                                "AutoRun",
                                "UseAdvanceFeatures",
                                "UploadData",
                                "UseDistribution",
                                "Snapshots",
                                "SnapshotCount",
                                "SnapshotMaxSize"};
    // Seeds each key with a value the window would store itself: "2" is the value of the second
    // distribution, and "1" is a valid value for the others, including the two snapshot limits.
    for (const char* key : keys) {
        const QString value =
            QString::fromLatin1(key) == QStringLiteral("UseDistribution") ? QStringLiteral("2") : QStringLiteral("1");
        env.prefs->SetPref(QString::fromLatin1(key), value, QStringLiteral("kept"));
    }
    // These two are set back to "0", so that a box that opens unchecked is covered as well as one
    // that opens checked.
    env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("0"), QStringLiteral("kept"));
    env.prefs->SetPref(QStringLiteral("Windowed"), QStringLiteral("0"), QStringLiteral("kept"));
    // Adds one entry to the list of files. The count is the highest index: 0 means one entry, and
    // -1 means an empty list.
    env.prefs->SetFile(-1, std::make_shared<LumoraFile>());
    // Nothing is touched between opening and Ok, so each comment must still be there. A rewrite
    // with the same value would show only by the lost comment, not by the value.
    show([](FakeConfigView& v) { v.logic->ok_Action(); });
    for (const char* key : keys)
        EXPECT_EQ(env.prefs->GetPrefMessage(QString::fromLatin1(key)), QStringLiteral("kept")) << key;
    EXPECT_EQ(env.prefs->GetFileCount(), 0) << "the unchanged distribution emptied the stored file list";
}

// ---- Enabling rules and messages -------------------------------------------------------------------------

TEST_F(ConfigWindowTest, TheEnablingRulesHoldAfterLoadingAndAfterEveryClick) {
    // A step with C::ok clicks nothing and only checks the state after loading. The others name
    // the control to click and just the controls that should follow it.
    struct Step {
        C click;
        std::vector<std::pair<C, bool>> enabled;
    };
    // The steps build on each other in one window, so their order is part of the test. For
    // example, updatenumcheck is turned on before hideprogresstext; hiding then disables the box
    // and the field, and showing the text again enables both, because the box kept its mark.
    const Step steps[] = {
        {C::ok,
         {{C::cleanoptions, false},
          {C::windowed, true},
          {C::opengl, true},
          {C::muted, true},
          {C::user, false},
          {C::pass, false},
          {C::advancedgroup, false},
          {C::updatenumcheck, true},
          {C::updatenum, false},
          {C::loggroup, false},
          {C::wowtestserver, false},
          {C::WoWAppPath, false},
          {C::snapshotcount, true},
          {C::snapshotmaxsize, true}}},
        {C::keepclean, {{C::cleanoptions, true}}},
        {C::wowLauncher, {{C::windowed, false}, {C::opengl, false}, {C::muted, false}}},
        {C::anon, {{C::user, true}, {C::pass, true}}},
        {C::advancedfeatures, {{C::advancedgroup, true}}},
        {C::updatenumcheck, {{C::updatenum, true}}},
        {C::hideprogresstext, {{C::updatenumcheck, false}, {C::updatenum, false}}},
        {C::logging, {{C::loggroup, true}}},
        {C::hideprogresstext, {{C::updatenumcheck, true}, {C::updatenum, true}}},
        {C::keepclean, {{C::cleanoptions, false}}},
        {C::wowLauncher, {{C::windowed, true}, {C::opengl, true}, {C::muted, true}}},
        {C::anon, {{C::user, false}, {C::pass, false}}},
        {C::advancedfeatures, {{C::advancedgroup, false}}},
        {C::snapshots, {{C::snapshotcount, false}, {C::snapshotmaxsize, false}}},
        {C::snapshots, {{C::snapshotcount, true}, {C::snapshotmaxsize, true}}},
    };
    show([&](FakeConfigView& v) {
        for (const Step& step : steps) {
            if (step.click != C::ok)
                v.click(step.click);
            // Checks the listed controls after each step. The numbers in the message are positions
            // in the enumeration, the only name a control has here.
            for (const auto& [control, enabled] : step.enabled)
                EXPECT_EQ(v.isEnabled(control), enabled)
                    << "after clicking " << static_cast<int>(step.click) << ", control " << static_cast<int>(control);
        }
    });

    // The steps click keepclean twice, first on and then off. One message means that only checking
    // the box warns.
    EXPECT_EQ(env.prompter.messages, QStringList{ConfigWindow::keepCleanWarning()});
    env.prompter.messages.clear();

    // Loaded values bring their rules with them, and the test client's folder enables its box.
    QDir().mkpath(env.gamePath() + QStringLiteral("/WoWTest"));
    // The stored values are now the opposite of the first state, so the same rules have to be
    // applied from loading alone, without a click.
    for (const char* key : {"KeepClean", "UseLauncher", "UseAdvanceFeatures", "HideProgressText"})
        env.prefs->SetPref(QString::fromLatin1(key), QStringLiteral("1"));
    // A stored name other than "anonymous" opens the account fields.
    env.prefs->SetPref(QStringLiteral("UserName"), QStringLiteral("Ayla"));
    show([&](FakeConfigView& v) {
        EXPECT_TRUE(v.isEnabled(C::cleanoptions));
        EXPECT_FALSE(v.isEnabled(C::windowed));
        EXPECT_TRUE(v.isEnabled(C::user));
        EXPECT_TRUE(v.isEnabled(C::advancedgroup));
        EXPECT_FALSE(v.isEnabled(C::updatenumcheck));
        EXPECT_TRUE(v.isEnabled(C::wowtestserver));
    });
    // Loading a checked keepclean warns nobody; the user checking it is warned once.
    EXPECT_TRUE(env.prompter.messages.isEmpty());
    env.prefs->SetPref(QStringLiteral("KeepClean"), QStringLiteral("0"));
    // The first click checks the box and warns; the second unchecks it and must not add a second
    // message.
    show([&](FakeConfigView& v) {
        v.click(C::keepclean);
        v.click(C::keepclean);
    });
    EXPECT_EQ(env.prompter.messages, QStringList{ConfigWindow::keepCleanWarning()});
}

TEST_F(ConfigWindowTest, ThePopUpsShowTheStoredDistributionTheFlavourAndTheLogChoices) {
    // "2" is the value of "Lumora Lite". The menu has to find the entry by that value, since 2 is
    // not an index of this list of two.
    env.prefs->SetPref(QStringLiteral("UseDistribution"), QStringLiteral("2"));
    env.prefs->SetPref(QStringLiteral("TocFlavor"), QStringLiteral("Gnomish"));
    show([&](FakeConfigView& v) {
        EXPECT_EQ(v.items(C::LumoraDists), (QStringList{QStringLiteral("Lumora Full"), QStringLiteral("Lumora Lite")}));
        EXPECT_EQ(v.chosenText(C::LumoraDists), QStringLiteral("Lumora Lite"));
        // A flavour written by hand is kept as an entry of its own.
        EXPECT_EQ(v.chosenText(C::tocflavor), QStringLiteral("Gnomish"));
        EXPECT_EQ(v.items(C::PopupMenu1).size(), 6);
        EXPECT_EQ(v.items(C::PopupMenu2).size(), 9);
        EXPECT_EQ(v.chosenText(C::PopupMenu2), QStringLiteral("None"));
    });
    // Such a flavour is refused on Ok, naming the valid ones; a flavour of the game is then stored.
    show([&](FakeConfigView& v) {
        // Ok is refused here, and the window turns to the tab and the control that need mending.
        // The loaded value is checked as well, although the user did not touch it.
        v.logic->ok_Action();
        EXPECT_EQ(v.closes, 0);
        EXPECT_EQ(v.shownTab, ConfigWindowView::Tab::WoW);
        EXPECT_EQ(v.focused, C::tocflavor);
        // dialogs.last() needs an entry. The assertion leaves only the script, so the window would
        // still end in order.
        ASSERT_FALSE(env.prompter.dialogs.isEmpty());
        EXPECT_EQ(
            env.prompter.dialogs.last().message,
            QStringLiteral("The game flavour 'Gnomish' of the setting TocFlavor is not one the game knows; the "
                           "valid ones are Mainline, Vanilla, Classic, TBC, BCC, Wrath, WOTLKC, Cata and Mists."));
        // Goes on in the same window after the refusal, which shows that a refused Ok does not
        // block the next one.
        v.choose(C::tocflavor, index(v, C::tocflavor, "Cata"));
        v.logic->ok_Action();
        EXPECT_EQ(v.closes, 1);
    });
    EXPECT_EQ(stored("TocFlavor"), QStringLiteral("Cata"));
    // No stored distribution, or one the list does not hold: none is chosen, and a save stores none.
    env.prefs->RemovePref(QStringLiteral("UseDistribution"));
    // Gives the file list one entry, so that the check at the end can tell whether the save
    // emptied it.
    env.prefs->SetFile(-1, std::make_shared<LumoraFile>());
    show([&](FakeConfigView& v) {
        // With no stored choice the menu has no selection, and Ok must not read that as the first
        // distribution.
        EXPECT_EQ(v.selectedIndex(C::LumoraDists), -1);
        v.logic->ok_Action();
    });
    EXPECT_EQ(stored("UseDistribution"), QStringLiteral("(missing)"));
    // Still one entry: going from no distribution to no distribution counts as no change.
    EXPECT_EQ(env.prefs->GetFileCount(), 0);
}

// ---- What a save stores besides the boxes ------------------------------------------------------------------

TEST_F(ConfigWindowTest, ChoosingAnotherDistributionEmptiesTheStoredFileListOnce) {
    env.prefs->SetPref(QStringLiteral("UseDistribution"), QStringLiteral("1"));
    // Sets the list to exactly one entry each time, so both rounds start with a count of 0
    // whatever the round before left.
    const auto files = [this] {
        env.prefs->ClearFiles();
        auto file = std::make_shared<LumoraFile>();
        file->fileName = QStringLiteral("Interface\\AddOns\\X\\X.toc");
        env.prefs->SetFile(-1, file);
    };
    files();
    show([&](FakeConfigView& v) {
        // Entry 1 is the second distribution, whose value is 2. The store must get the value and
        // not the index.
        v.choose(C::LumoraDists, 1);
        v.logic->ok_Action();
    });
    EXPECT_EQ(stored("UseDistribution"), QStringLiteral("2"));
    // -1 means that the list is empty. The entries belonged to the distribution that was left.
    EXPECT_EQ(env.prefs->GetFileCount(), -1);
    files();
    // The second save finds the choice already stored and has to leave the list alone, so its one
    // entry is still counted below.
    show([&](FakeConfigView& v) { v.logic->ok_Action(); });
    EXPECT_EQ(env.prefs->GetFileCount(), 0);
}

TEST_F(ConfigWindowTest, TheProgressStepIsStoredOnlyWithTheAdvancedFeaturesAndNeverBelowOne) {
    // The first four members are what the user does, the last three what must be in the store and
    // the context afterwards.
    struct Case {
        bool advanced;
        bool hide;
        bool step;
        const char* text;
        const char* storedStep;
        const char* storedHide;
        qint32 mod;
    };
    // Anything that is not a positive number is stored as "0" and gives a step of 1, be it "-5",
    // "abc" or nothing. Hiding the text or unchecking the step removes the stored step, and
    // without the advanced features both preferences go.
    const Case cases[] = {
        {true, false, true, "25", "25", "0", 25},      {true, false, true, "0", "0", "0", 1},
        {true, false, true, "-5", "0", "0", 1},        {true, false, true, "", "0", "0", 1},
        {true, false, true, "abc", "0", "0", 1},       {true, false, false, "25", "(missing)", "0", 1},
        {true, true, true, "25", "(missing)", "1", 1}, {false, true, true, "25", "(missing)", "(missing)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("advanced %1 hide %2 step %3 '%4'")
                         .arg(c.advanced)
                         .arg(c.hide)
                         .arg(c.step)
                         .arg(QString::fromLatin1(c.text))
                         .toStdString());
        // Each case starts from a step of 7 in the store and in the context. No case expects 7
        // afterwards, so a value that was not updated is noticed.
        env.prefs->SetPref(QStringLiteral("FileUpdateNum"), QStringLiteral("7"));
        env.prefs->SetPref(QStringLiteral("HideProgressText"), QStringLiteral("0"));
        env.prefs->SetPref(QStringLiteral("UseAdvanceFeatures"), QStringLiteral("1"));
        LumoraContext::current().fileProgressMod = 7;
        show([&](FakeConfigView& v) {
            EXPECT_TRUE(v.isChecked(C::updatenumcheck));
            EXPECT_EQ(v.text(C::updatenum), QStringLiteral("7"));
            // setBox brings a box to a given state, where click would only turn it over. The box
            // for the advanced features comes last, so that the controls in its group have been
            // changed before it can disable them.
            v.setBox(C::hideprogresstext, c.hide);
            v.setBox(C::updatenumcheck, c.step);
            v.type(C::updatenum, QString::fromLatin1(c.text));
            v.setBox(C::advancedfeatures, c.advanced);
            v.logic->ok_Action();
        });
        EXPECT_EQ(stored("FileUpdateNum"), QString::fromLatin1(c.storedStep));
        EXPECT_EQ(stored("HideProgressText"), QString::fromLatin1(c.storedHide));
        // The context must follow the store in each case: 25 where a valid step applies, otherwise
        // 1.
        EXPECT_EQ(LumoraContext::current().fileProgressMod, c.mod);
        // A step stored as "0" opens as no step at all.
        if (QByteArray(c.storedStep) == "0") {
            // This window ends without Ok, so looking at the "0" does not change it.
            show([&](FakeConfigView& v) {
                EXPECT_FALSE(v.isChecked(C::updatenumcheck));
                EXPECT_EQ(v.text(C::updatenum), QString());
            });
        }
    }
}

TEST_F(ConfigWindowTest, TheAccountAndTheUploadScheduleFollowTheirRules) {
    // An anonymous account opens with the box checked and the fields empty.
    env.prefs->SetPref(QStringLiteral("UserName"), QStringLiteral("anonymous"));
    // The secret of an earlier account must not appear while the account is anonymous. It is also
    // needed in the next step, which works because this window closes without a save.
    credentials.secret = QStringLiteral("left over");
    show([&](FakeConfigView& v) {
        EXPECT_TRUE(v.isChecked(C::anon));
        EXPECT_EQ(v.text(C::user), QString());
        EXPECT_EQ(v.text(C::pass), QString());
    });
    // A named one shows its name and the password from the credential store.
    env.prefs->SetPref(QStringLiteral("UserName"), QStringLiteral("Ayla"));
    // Saves the change to anonymous at the end. That both renames the account and clears the
    // secret.
    show([&](FakeConfigView& v) {
        EXPECT_FALSE(v.isChecked(C::anon));
        EXPECT_EQ(v.text(C::user), QStringLiteral("Ayla"));
        EXPECT_EQ(v.text(C::pass), QStringLiteral("left over"));
        v.click(C::anon);
        v.logic->ok_Action();
    });
    EXPECT_EQ(stored("UserName"), QStringLiteral("anonymous"));
    EXPECT_EQ(credentials.secret, std::nullopt);

    // The schedule: a value outside the three selects nothing and is kept; a change is written.
    const std::tuple<const char*, C, const char*> schedules[] = {
        {"7", C::ok, "7"},
        {"1", C::noupload, "0"},
        {"0", C::uploadupdate, "1"},
        {"2", C::ok, "2"},
    };
    // Rows with no click show that a save by itself does not alter the schedule. That matters for
    // "7", where no button is selected that could be written.
    for (const auto& [before, click, after] : schedules) {
        SCOPED_TRACE(before);
        env.prefs->SetPref(QStringLiteral("UploadData"), QString::fromLatin1(before));
        show([&](FakeConfigView& v) {
            // Again a QByteArray, to compare the text and not the pointers.
            const bool known = QByteArray(before) != "7";
            EXPECT_EQ(v.isChecked(C::noupload) || v.isChecked(C::uploadupdate) || v.isChecked(C::uploadopen), known);
            if (click != C::ok)
                v.click(click);
            v.logic->ok_Action();
        });
        EXPECT_EQ(stored("UploadData"), QString::fromLatin1(after));
    }
}

TEST_F(ConfigWindowTest, TheUpdateServerIsCheckedBeforeAnythingIsStored) {
    // The ports 1 and 65535 are the two ends of the accepted range. An IPv6 address needs its
    // brackets, so that its own colons are not taken for the one before the port.
    const std::pair<const char*, const char*> accepted[] = {
        {"", "(missing)"},
        {"  updates.example.org  ", "updates.example.org"},
        {"updates.example.org:9001", "updates.example.org:9001"},
        {"10.0.0.7:1", "10.0.0.7:1"},
        {"[::1]:65535", "[::1]:65535"},
    };
    // Each round starts with an old server stored. For the empty text "(missing)" therefore means
    // that the save removed it, and for the others that it was replaced.
    for (const auto& [text, value] : accepted) {
        SCOPED_TRACE(text);
        env.prefs->SetPref(QStringLiteral("UpdateServer"), QStringLiteral("old.example.org"));
        show([&](FakeConfigView& v) {
            EXPECT_EQ(v.text(C::updateserver), QStringLiteral("old.example.org"));
            v.type(C::updateserver, QString::fromLatin1(text));
            v.logic->ok_Action();
        });
        EXPECT_EQ(view->closes, 1);
        EXPECT_EQ(stored("UpdateServer"), QString::fromLatin1(value));
    }

    // 0 and 65536 lie just outside the range of ports, and a colon with nothing after it counts as
    // an empty port, not as no port.
    const std::pair<const char*, const char*> refused[] = {
        {":8087", "the host name is empty"},
        {"updates.example.org:0", "the port \"0\" is not a number from 1 to 65535"},
        {"updates.example.org:65536", "the port \"65536\" is not a number from 1 to 65535"},
        {"updates.example.org:", "the port \"\" is not a number from 1 to 65535"},
        {"updates.example.org:80a", "the port \"80a\" is not a number from 1 to 65535"},
        {"my updates.example.org", "the host name \"my updates.example.org\" contains a blank"},
        {"my host:8087", "the host name \"my host\" contains a blank"},
        {"updates.example.org/lumora", "holds a character a host name cannot have"},
        {"[::1", "has no \"]\""},
    };
    // A valid server is stored and written before the refused texts, so the file must stay equal
    // to this state in each round.
    env.prefs->SetPref(QStringLiteral("UpdateServer"), QStringLiteral("old.example.org"));
    env.prefs->SavePrefs();
    const QByteArray before = fileText();
    for (const auto& [text, reason] : refused) {
        SCOPED_TRACE(text);
        env.prompter.dialogs.clear();
        show([&](FakeConfigView& v) {
            // A second, harmless change. It would reach the store if the settings were saved one
            // by one before the server is checked.
            v.click(C::keepclean);
            v.type(C::updateserver, QString::fromLatin1(text));
            v.logic->ok_Action();
            // The window stays open on the field that needs mending; so does the file check.
            EXPECT_TRUE(v.open);
            EXPECT_EQ(v.shownTab, ConfigWindowView::Tab::Lumora);
            EXPECT_EQ(v.focused, C::updateserver);
            // The button for the file check has to run the same check before it saves, which gives
            // the second dialog counted below.
            v.logic->filecheck_Action();
            EXPECT_TRUE(v.open);
        });
        ASSERT_EQ(env.prompter.dialogs.size(), 2);
        const QString message = env.prompter.dialogs.first().message;
        EXPECT_TRUE(message.contains(QString::fromLatin1(text).trimmed())) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(reason))) << message.toStdString();
        EXPECT_EQ(completeChecks, 0);
        EXPECT_EQ(fileText(), before);
        // The saves of the accepted rounds stored the unchecked box as "0". A "1" here would be
        // the click of a refused round.
        EXPECT_EQ(stored("KeepClean"), QStringLiteral("0"));
    }
}

TEST_F(ConfigWindowTest, TheSnapshotLimitsAreStoredOnlyAsWholeNumbersAndOnlyWhileSnapshotsAreOn) {
    struct Accepted {
        const char* stored; // SnapshotCount before the window opens
        const char* shown;
        const char* typed; // nullptr: left as shown
        bool snapshotsOn;
        const char* after;
    };
    // In the third row "-4" cannot be used, so the field shows 10, yet the stored text stays
    // because the user left the field alone. A text with blanks around it is trimmed, so " 25 " is
    // stored as "25".
    const Accepted accepted[] = {
        // What the next update would use is shown; an unchanged field writes nothing, not even the default.
        {"(missing)", "10", nullptr, true, "(missing)"},
        {"7", "7", nullptr, true, "7"},
        {"-4", "10", nullptr, true, "-4"},
        {"(missing)", "10", " 25 ", true, "25"},
        {"7", "7", "1000", true, "1000"},
        {"7", "7", "1", true, "1"},
        // Stored by hand beyond the range: left as shown, it is no reason to refuse the other settings.
        {"5000", "5000", nullptr, true, "5000"},
        // Turned off, the disabled field is not looked at and the stored limit stays.
        {"7", "7", "nonsense", false, "7"},
    };
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(std::string(c.stored) + " / " + (c.typed ? c.typed : "(as shown)"));
        // Without this preference the snapshots are on. It is removed in each round because the
        // round that turns them off would otherwise leave "0" for the next.
        env.prefs->RemovePref(QStringLiteral("Snapshots"));
        if (QByteArray(c.stored) == "(missing)")
            env.prefs->RemovePref(QStringLiteral("SnapshotCount"));
        else
            env.prefs->SetPref(QStringLiteral("SnapshotCount"), QString::fromLatin1(c.stored));
        show([&](FakeConfigView& v) {
            EXPECT_TRUE(v.isChecked(C::snapshots));
            EXPECT_EQ(v.text(C::snapshotcount), QString::fromLatin1(c.shown));
            EXPECT_EQ(v.text(C::snapshotmaxsize), QStringLiteral("500"));
            if (c.typed)
                v.type(C::snapshotcount, QString::fromLatin1(c.typed));
            // Set after the typing, so the field already has its text when the box disables it.
            // This is how "nonsense" can stand there without Ok being refused.
            v.setBox(C::snapshots, c.snapshotsOn);
            v.logic->ok_Action();
        });
        EXPECT_EQ(view->closes, 1);
        EXPECT_EQ(stored("SnapshotCount"), QString::fromLatin1(c.after));
        // The field for the size shows 500 and is not touched in any row, so this default must not
        // be written either.
        EXPECT_EQ(stored("SnapshotMaxSize"), QStringLiteral("(missing)"));
        EXPECT_EQ(stored("Snapshots"), c.snapshotsOn ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // The two upper limits are tried with one more than allowed, 1001 and 1000001. Both rows look
    // for the part of the message that names the range, the others for the part that names the
    // field and quotes the text.
    const std::tuple<C, const char*, const char*> refused[] = {
        {C::snapshotcount, "0", "The number of snapshots to keep, \"0\""},
        {C::snapshotcount, "-3", "The number of snapshots to keep, \"-3\""},
        {C::snapshotcount, "", "The number of snapshots to keep, \"\""},
        {C::snapshotcount, "2.5", "The number of snapshots to keep, \"2.5\""},
        {C::snapshotcount, "1001", "not a whole number from 1 to 1000"},
        {C::snapshotmaxsize, "ten", "The megabytes all snapshots may take, \"ten\""},
        {C::snapshotmaxsize, "1000001", "not a whole number from 1 to 1000000"},
    };
    // Snapshots must be on for the limits to be checked at all.
    env.prefs->SetPref(QStringLiteral("Snapshots"), QStringLiteral("1"));
    env.prefs->SetPref(QStringLiteral("SnapshotCount"), QStringLiteral("7"));
    env.prefs->SavePrefs();
    const QByteArray before = fileText();
    for (const auto& [field, text, said] : refused) {
        SCOPED_TRACE(text);
        env.prompter.dialogs.clear();
        show([&](FakeConfigView& v) {
            // One more change beside the wrong limit, to show that a refused limit keeps the other
            // settings from being written too.
            v.click(C::autopatch);
            v.type(field, QString::fromLatin1(text));
            v.logic->ok_Action();
            // The window stays open on the field to mend.
            EXPECT_TRUE(v.open);
            EXPECT_EQ(v.shownTab, ConfigWindowView::Tab::Lumora2);
            EXPECT_EQ(v.focused, field);
        });
        // Only one dialog per round, even though Ok meets two changed controls.
        ASSERT_EQ(env.prompter.dialogs.size(), 1);
        const QString message = env.prompter.dialogs.first().message;
        EXPECT_TRUE(message.contains(QString::fromLatin1(said))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("on the Lumora 2 tab"))) << message.toStdString();
        EXPECT_EQ(fileText(), before);
    }
}

TEST_F(ConfigWindowTest, ConvertingTheProtectionFormFromTheWindowGoesBothWays) {
    const QString addOns = env.gamePath() + QStringLiteral("/Interface/AddOns");
    // Two forms of marker are set up: X.nopatch beside the item it protects, and a file named
    // nopatch inside the folder it protects.
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\X\\X.toc"), "## Title: X\n");
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\X.nopatch"), "");
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\Y\\Sounds\\nopatch"), "");
    env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("0"));

    // Cancel converts nothing.
    show([](FakeConfigView& v) {
        v.click(C::nopatchfile);
        v.logic->Cancel_Action();
    });
    // The click alone must not convert; the folder is changed only by the save.
    EXPECT_FALSE(QFile::exists(addOns + QStringLiteral("/NoPatch.nopatch")));

    show([](FakeConfigView& v) {
        EXPECT_FALSE(v.isChecked(C::nopatchfile));
        v.click(C::nopatchfile);
        v.logic->ok_Action();
    });
    EXPECT_EQ(stored("UnifiedNoPatch"), QStringLiteral("1"));
    {
        UnifiedNoPatch registry(LumoraContext::current());
        // Read through the program's own class, so the list has to be one that the program can
        // load, not merely a file of the right name.
        registry.OpenFile();
        ASSERT_TRUE(registry.files);
        QStringList keys = registry.files->keys();
        // Sorted so that the comparison does not depend on the order in which the keys come.
        keys.sort();
        // Both forms end as the path of the protected item: X.nopatch becomes X, and the marker in
        // Sounds becomes the folder Sounds.
        EXPECT_EQ(keys, (QStringList{QStringLiteral("Interface\\AddOns\\X"),
                                     QStringLiteral("Interface\\AddOns\\Y\\Sounds")}));
    }

    // And back: markers where the list named existing items, the list gone.
    QFile::remove(addOns + QStringLiteral("/X.nopatch"));
    // With the old markers out of the way, those found after the conversion back can only have
    // been made from the list.
    QFile::remove(addOns + QStringLiteral("/Y/Sounds/nopatch"));
    show([](FakeConfigView& v) {
        EXPECT_TRUE(v.isChecked(C::nopatchfile));
        v.click(C::nopatchfile);
        v.logic->ok_Action();
    });
    EXPECT_EQ(stored("UnifiedNoPatch"), QStringLiteral("0"));
    // The way back does not restore the first form. X was marked by a file beside its folder and
    // now has the marker inside.
    EXPECT_TRUE(QFile::exists(addOns + QStringLiteral("/X/nopatch")));
    EXPECT_TRUE(QFile::exists(addOns + QStringLiteral("/Y/Sounds/nopatch")));
    EXPECT_FALSE(QFile::exists(addOns + QStringLiteral("/NoPatch.nopatch")));
}

TEST_F(ConfigWindowTest, WhileAnotherInstanceHoldsTheGameFolderTheProtectionFormStaysAsItWas) {
    const QString addOns = env.gamePath() + QStringLiteral("/Interface/AddOns");
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\X\\X.toc"), "## Title: X\n");
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\X.nopatch"), "");
    env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("0"));
    // A second lock object plays the other instance. It has to be held before the window saves.
    GameFolderLock other(LumoraContext::current().platform);
    ASSERT_EQ(other.tryLock(env.game(), QStringLiteral("updating")), GameFolderLock::Result::Locked);

    // A save that keeps the form touches nothing in the game folder and so says nothing.
    show([](FakeConfigView& v) { v.logic->ok_Action(); });
    // Also shows that the lock is looked for only when the form changes.
    EXPECT_TRUE(env.prompter.dialogs.isEmpty());

    show([](FakeConfigView& v) {
        v.click(C::nopatchfile);
        v.logic->ok_Action();
    });
    // The preference must stay at "0" together with the markers. If it were stored while the
    // folder kept the old form, the setting and the disk would disagree.
    EXPECT_EQ(stored("UnifiedNoPatch"), QStringLiteral("0"));
    EXPECT_TRUE(QFile::exists(addOns + QStringLiteral("/X.nopatch")));
    EXPECT_FALSE(QFile::exists(addOns + QStringLiteral("/NoPatch.nopatch")));
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    const QString told = env.prompter.dialogs.first().message;
    // The process number differs from run to run, so only the text before it and the end of the
    // message are compared.
    EXPECT_TRUE(told.startsWith(
        QStringLiteral("The game folder \"%1\" is in use by another Lumora Patcher (process ").arg(env.gamePath())))
        << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral("The form of the update protection was not changed.")))
        << told.toStdString();

    // Once the folder is free, the same change converts.
    other.unlock();
    // The box is clicked again because the refused change was not stored and the window opens with
    // the old form.
    show([](FakeConfigView& v) {
        v.click(C::nopatchfile);
        v.logic->ok_Action();
    });
    EXPECT_EQ(stored("UnifiedNoPatch"), QStringLiteral("1"));
    EXPECT_TRUE(QFile::exists(addOns + QStringLiteral("/NoPatch.nopatch")));
}

// ---- The game folder -------------------------------------------------------------------------------------

// The top World of Warcraft folder of several flavours: each flavour folder is offered in turn, the one
// taken brings its flavour, and giving up changes nothing.
TEST_F(ConfigWindowTest, LocateOffersTheFlavourFoldersOfTheTopFolder) {
    // This folder holds no game itself, only the two flavour folders, which is what makes Locate
    // ask.
    const QString top = env.root() + QStringLiteral("/drive_c/World of Warcraft");
    for (const char* flavour : {"_retail_", "_classic_era_"})
        QDir().mkpath(top + u'/' + QLatin1String(flavour) + QStringLiteral("/Interface/AddOns"));
    // In the finder's order.
    const QList<InstallationFinder::Installation> offered = InstallationFinder::flavorFoldersOf(top);
    // The cases below use the entries 0 and 1, so the test must not go on with fewer.
    ASSERT_EQ(offered.size(), 2);
    struct Case {
        const char* why;
        QList<DialogButton> answers;
        QString game;
        QString flavor; // empty: as it was
    };
    // Action takes the folder offered, Alternate goes on to the next, and both Cancel and Closed
    // give up. In the last two cases the old game folder must still stand, even after one folder
    // was passed over.
    const Case cases[] = {
        {"the first", {DialogButton::Action}, offered.at(0).folder, offered.at(0).flavor},
        {"the next", {DialogButton::Alternate, DialogButton::Action}, offered.at(1).folder, offered.at(1).flavor},
        {"given up", {DialogButton::Cancel}, env.gamePath(), QString()},
        {"closed", {DialogButton::Alternate, DialogButton::Closed}, env.gamePath(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        env.prompter.setNextFolder(top);
        // One answer is queued for each question, in the order in which the folders are offered.
        for (const DialogButton answer : c.answers)
            env.prompter.setNextAnswer(answer);
        // Emptied so that the number of dialogs can be compared with the answers of this case
        // alone.
        env.prompter.dialogs.clear();
        show([&](FakeConfigView& v) {
            const qint32 before = v.selectedIndex(C::tocflavor);
            v.logic->PushButton1_Action();
            // The window's own value and the field the user sees are set separately from the
            // stored folder and must agree.
            EXPECT_EQ(v.logic->WoWSavePath(), c.game);
            EXPECT_EQ(v.text(C::WoWAppPath), c.game);
            if (!c.flavor.isEmpty())
                EXPECT_EQ(v.items(C::tocflavor).value(v.selectedIndex(C::tocflavor)), c.flavor);
            else
                EXPECT_EQ(v.selectedIndex(C::tocflavor), before);
            // Nothing is saved, so each case starts with the same game folder and flavour.
            v.logic->Cancel_Action();
        });
        // One question per answer: taking a folder or giving up ends the asking at once. With two
        // answers the last question must name entry 1, the second folder.
        ASSERT_EQ(env.prompter.dialogs.size(), c.answers.size());
        EXPECT_TRUE(env.prompter.dialogs.first().message.contains(QStringLiteral("holds 2 installations")))
            << env.prompter.dialogs.first().message.toStdString();
        EXPECT_TRUE(env.prompter.dialogs.last().message.contains(
            QFileInfo(offered.at(c.answers.size() - 1).folder).fileName()));
    }
}

TEST_F(ConfigWindowTest, LocateClimbsOnlyOutOfAComponentNamedInterface) {
    // Neither this name nor "Interface Art" further down is exactly "Interface", so climbing must
    // not stop at either of them.
    const QString games = env.root() + QStringLiteral("/home/u/interface-games");
    const QString other = games + QStringLiteral("/WoW");
    QDir().mkpath(other + QStringLiteral("/Interface/AddOns/Atlas/Interface Art"));
    // In the fourth case the climb passes "Interface Art", Atlas and AddOns and ends above the
    // real Interface. In the last one there is no such component, so the folder is taken as it was
    // picked.
    const std::pair<QString, QString> cases[] = {
        {other, other},
        {other + QStringLiteral("/Interface"), other},
        {other + QStringLiteral("/Interface/AddOns/Atlas"), other},
        {other + QStringLiteral("/Interface/AddOns/Atlas/Interface Art"), other},
        {games, games},
    };
    for (const auto& [chosen, game] : cases) {
        SCOPED_TRACE(chosen.toStdString());
        env.prompter.setNextFolder(chosen);
        show([&](FakeConfigView& v) {
            EXPECT_EQ(v.text(C::WoWAppPath), env.gamePath());
            v.logic->PushButton1_Action();
            EXPECT_EQ(v.logic->WoWSavePath(), game);
            EXPECT_EQ(v.text(C::WoWAppPath), game);
            // Nothing is stored before the save.
            EXPECT_EQ(LumoraContext::current().installation.wowPath, env.gamePath());
            v.logic->Cancel_Action();
        });
    }
    // The prompt asks once; giving up changes nothing.
    env.prompter.folderPrompts.clear();
    // No folder is queued this time, so the prompt returns without a choice. Ok then saves the
    // game folder the window opened with.
    show([&](FakeConfigView& v) {
        v.logic->PushButton1_Action();
        EXPECT_EQ(v.logic->WoWSavePath(), env.gamePath());
        v.logic->ok_Action();
    });
    EXPECT_EQ(env.prompter.folderPrompts, QStringList{QStringLiteral("Please Select the World of Warcraft folder.")});
    EXPECT_EQ(LumoraContext::current().installation.wowPath, env.gamePath());
}

// ---- The immediate actions -------------------------------------------------------------------------------

TEST_F(ConfigWindowTest, TheRestoreButtonIsUsableExactlyWhenThereIsSomethingToRestore) {
    const QString cleaned = env.gamePath() + QStringLiteral("/Interface/Cleaned Addons");
    // Two results are expected per case: whether the restore button is enabled, and whether the
    // one for deleting is.
    struct Case {
        const char* what;
        QStringList folders;
        QStringList files;
        bool restore;
        bool deleteNow;
    };
    // The button for deleting goes by the cleaned folder being there, even if it is empty, while
    // restoring needs a visible entry in AddOns or DisabledAddOns. The empty name in the second
    // case makes just the cleaned folder itself.
    const Case cases[] = {
        {"no cleaned folder", {}, {}, false, false},
        {"an empty cleaned folder", {QStringLiteral("")}, {}, false, true},
        {"an empty AddOns folder", {QStringLiteral("AddOns")}, {}, false, true},
        {"only hidden entries", {}, {QStringLiteral("AddOns/.DS_Store")}, false, true},
        {"a cleaned addon", {}, {QStringLiteral("AddOns/Foo/Foo.toc")}, true, true},
        {"an empty AddOns folder beside a cleaned disabled addon",
         {QStringLiteral("AddOns")},
         {QStringLiteral("DisabledAddOns/Bar/Bar.toc")},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its folder from nothing; what the case before left would otherwise
        // count.
        QDir(cleaned).removeRecursively();
        for (const QString& folder : c.folders)
            QDir().mkpath(cleaned + u'/' + folder);
        for (const QString& file : c.files)
            env.writeGameFile(QStringLiteral("Interface/Cleaned Addons/") + file, "x");
        // The script presses nothing, so this is the state the window sets when it opens.
        show([&](FakeConfigView& v) {
            EXPECT_EQ(v.isEnabled(C::RestoreClean), c.restore);
            EXPECT_EQ(v.isEnabled(C::deletecleannow), c.deleteNow);
        });
    }
}

TEST_F(ConfigWindowTest, DeletingTheCleanedAddonsNowSendsTheFolderToTheTrashOrSaysWhyNot) {
    FolderTrash trash(env.root() + QStringLiteral("/trash"));
    // A folder of the same name is already in the trash, so the move has to cope with the clash.
    QDir().mkpath(trash.filesPath() + QStringLiteral("/Cleaned Addons"));
    env.writeGameFile(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foo\\Foo.toc"), "x");

    // Starts with the failing move: the folder must still be there for the second round to delete.
    trash.failMoves = true;
    show([&](FakeConfigView& v) {
        v.logic->deletecleannow_Action();
        EXPECT_TRUE(v.isEnabled(C::deletecleannow));
        EXPECT_TRUE(v.isEnabled(C::RestoreClean));
    });
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_TRUE(env.prompter.dialogs.first().explanation.contains(env.gamePath() +
                                                                  QStringLiteral("/Interface/Cleaned Addons")));
    // After a failed move the addon has to be where it was, since it must not be deleted in place
    // of being moved.
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foo\\Foo.toc")));

    trash.failMoves = false;
    show([&](FakeConfigView& v) {
        v.logic->deletecleannow_Action();
        // Both buttons go off, as neither has anything left to work on.
        EXPECT_FALSE(v.isEnabled(C::deletecleannow));
        EXPECT_FALSE(v.isEnabled(C::RestoreClean));
    });
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\Cleaned Addons")));
    // Two entries show that the older folder was not overwritten. The check below finds the addon
    // under the plain name.
    EXPECT_EQ(trash.trashedNames(),
              (QStringList{QStringLiteral("Cleaned Addons"), QStringLiteral("Cleaned Addons (1)")}));
    EXPECT_TRUE(QFile::exists(trash.filesPath() + QStringLiteral("/Cleaned Addons/AddOns/Foo/Foo.toc")));

    // Gone meanwhile: the button only turns itself off.
    QDir().mkpath(env.gamePath() + QStringLiteral("/Interface/Cleaned Addons"));
    show([&](FakeConfigView& v) {
        // Removed while the window is open, so the button was enabled at the start and the action
        // finds the folder gone.
        QDir(env.gamePath() + QStringLiteral("/Interface/Cleaned Addons")).removeRecursively();
        v.logic->deletecleannow_Action();
        EXPECT_FALSE(v.isEnabled(C::deletecleannow));
    });
    // The count is unchanged: nothing more went to the trash.
    EXPECT_EQ(trash.trashedNames().size(), 2);
}

TEST_F(ConfigWindowTest, RestoreDefaultsAsksFirstAndLeavesTheControlsAsTheyWere) {
    env.prefs->SetPref(QStringLiteral("KeepClean"), QStringLiteral("1"));
    env.prefs->SetPref(QStringLiteral("UserName"), QStringLiteral("Ayla"));
    // Anything but the confirming button declines, so both other answers are tried.
    for (const DialogButton answer : {DialogButton::Cancel, DialogButton::Alternate}) {
        env.prompter.setNextAnswer(answer);
        show([](FakeConfigView& v) { v.logic->PushButton2_Action(); });
        EXPECT_EQ(stored("UserName"), QStringLiteral("Ayla"));
        // The count is the highest index, so 1 means that both distributions are still there.
        EXPECT_EQ(env.prefs->GetDistCount(), 1);
    }
    ASSERT_EQ(env.prompter.dialogs.size(), 2);
    // The two questions are the same, so the first stands for both.
    const MessageDialogRequest& asked = env.prompter.dialogs.first();
    EXPECT_EQ(asked.icon, DialogIcon::Caution);
    EXPECT_EQ(asked.message, QStringLiteral("Are you sure you want to restore the default settings?"));
    EXPECT_EQ(asked.explanation,
              QStringLiteral("If you restore to defaults, you'll have to reconfigure the updater. "));
    EXPECT_EQ(asked.actionCaption, QStringLiteral("Restore"));
    EXPECT_FALSE(asked.cancelCaption.isEmpty());

    // Restored and then Cancel: the defaults stay.
    show([&](FakeConfigView& v) {
        // No answer is queued here, and the restore goes ahead. It works on the store at once,
        // without waiting for Ok, so the Cancel that follows does not bring the settings back.
        v.logic->PushButton2_Action();
        EXPECT_TRUE(v.isChecked(C::keepclean));
        // The waiting cursor is turned on once and off again, so it does not stay on after the
        // action.
        EXPECT_EQ(v.cursorChanges, (QList<bool>{true, false}));
        v.logic->Cancel_Action();
    });
    EXPECT_EQ(env.prompter.messages.last(),
              QStringLiteral("You should now go to the WoW options and relocate the WoW folder."));
    // KeepClean is back with its default "0", while the name and the game folder are gone
    // altogether and RunSetup asks for the setup again.
    EXPECT_EQ(stored("KeepClean"), QStringLiteral("0"));
    EXPECT_EQ(stored("UserName"), QStringLiteral("(missing)"));
    EXPECT_EQ(stored("WoWPath"), QStringLiteral("(missing)"));
    EXPECT_EQ(stored("RunSetup"), QStringLiteral("1"));
    EXPECT_EQ(env.prefs->GetDistCount(), -1);

    // Restored and then Ok: what the window still shows is stored again.
    env.prefs->SetPref(QStringLiteral("KeepClean"), QStringLiteral("1"));
    env.prefs->SetPref(QStringLiteral("UserName"), QStringLiteral("Ayla"));
    // The restore removed the game folder as well, so it is stored again for the window to have
    // one to show.
    Layout::StoreWowFolder(LumoraContext::current(), env.game());
    show([](FakeConfigView& v) {
        v.logic->PushButton2_Action();
        // The controls still have the old values, which now differ from the store. Ok therefore
        // writes them back, and the restore is undone for these settings.
        v.logic->ok_Action();
    });
    EXPECT_EQ(stored("KeepClean"), QStringLiteral("1"));
    EXPECT_EQ(stored("UserName"), QStringLiteral("Ayla"));
    EXPECT_EQ(QString::fromUtf8(Base64::decode(stored("WoWPath").toLatin1())), env.gamePath());
}

TEST_F(ConfigWindowTest, TheRestoreButtonOpensTheRestoreWindowAndLooksAgainAfterwards) {
    env.writeGameFile(QStringLiteral("Interface\\Cleaned Addons\\AddOns\\Foo\\Foo.toc"), "x");
    qint32 stateInRestore = -1;
    // The factory is called when the button opens the second window. The script for that window
    // has to be set here, because the view does not exist before.
    views.restoreClean = [&] {
        auto restore = std::make_unique<FakeRestoreCleanView>();
        restore->duringModal = [&](FakeRestoreCleanView& r) {
            // Read inside the second window. The -1 it starts with would remain if that window
            // were never shown.
            stateInRestore = LumoraContext::current().programState;
            // Only a ticked row is restored, so the addon has to be marked before the action.
            r.tick(r.rowOf(QStringLiteral("Foo")), 0, true);
            r.logic->restore_Action();
        };
        return restore;
    };
    show([&](FakeConfigView& v) {
        EXPECT_EQ(LumoraContext::current().programState, 2);
        ASSERT_TRUE(v.isEnabled(C::RestoreClean));
        // Returns after the second window has closed. The state is then 2 again, and the button
        // goes off because the only cleaned addon has been moved back.
        v.logic->RestoreClean_Action();
        EXPECT_EQ(LumoraContext::current().programState, 2);
        EXPECT_FALSE(v.isEnabled(C::RestoreClean));
    });
    EXPECT_EQ(stateInRestore, 3);
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\Foo\\Foo.toc")));
}

TEST_F(ConfigWindowTest, TheProgramStateNamesTheWindowAndTheErrorHandlerCanCloseIt) {
    show([&](FakeConfigView& v) {
        EXPECT_EQ(LumoraContext::current().programState, 2);
        EXPECT_TRUE(ProgramWindows::isOpen(ConfigWindow::kProgramState));
        // A change that must be lost: closing from outside counts as leaving without a save, and
        // KeepClean is still missing at the end.
        v.click(C::keepclean);
        EXPECT_TRUE(ProgramWindows::close(ConfigWindow::kProgramState));
    });
    // The view must be closed exactly once, although the close did not come from one of the
    // window's own buttons.
    EXPECT_EQ(view->closes, 1);
    // State and registration are both cleared, so nothing takes the closed window for an open one.
    EXPECT_EQ(LumoraContext::current().programState, 0);
    EXPECT_FALSE(ProgramWindows::isOpen(ConfigWindow::kProgramState));
    EXPECT_EQ(stored("KeepClean"), QStringLiteral("(missing)"));
}

// ---- Opened by the main window ---------------------------------------------------------------------------

TEST_F(ConfigWindowTest, TheMainWindowsConfigureOpensItAndAsksForTheCompleteCheckOnlyFromItsButton) {
    FakeLumoraMainView mainView;
    LumoraMain main(mainView, views);
    // The rounds share one store. The box is clicked in each, so it is stored as "1" after the
    // first and as "0" after the second.
    for (const bool fileCheck : {false, true}) {
        SCOPED_TRACE(fileCheck ? "file check" : "Ok");
        qint32 mainStateInside = -1;
        // Set anew in each round and used within it, so the references to the round's variables
        // are valid when the main window calls it.
        views.config = [&] {
            auto config = std::make_unique<FakeConfigView>();
            config->duringModal = [&](FakeConfigView& v) {
                mainStateInside = main.MainState;
                v.click(C::alwayscomplete);
                // Both actions save the settings; only the first also asks for the complete check.
                if (fileCheck)
                    v.logic->filecheck_Action();
                else
                    v.logic->ok_Action();
            };
            return config;
        };
        main.MainState = 1;
        // Returns when the configuration window has closed. While that is open the main state is
        // 12; afterwards it is back at 1 after Ok, or at 6 when the check was asked for.
        main.Configure_Action();
        EXPECT_EQ(mainStateInside, 12);
        EXPECT_EQ(stored("AlwaysCompleteCheck"), fileCheck ? QStringLiteral("0") : QStringLiteral("1"));
        // The check itself starts once the window has closed (no session client here, so it stays asked).
        EXPECT_EQ(main.MainState, fileCheck ? 6 : 1);
    }
}

} // namespace
