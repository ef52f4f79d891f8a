/*
 * Runs the main window as a state machine: each activity sets MainState and calls SetButtonStates,
 * which turns the state into a text of control settings and applies it to the view. Open reads
 * switches and keys, builds the services, publishes them in the shared LumoraContext and then lets
 * Startup begin an update or an upload. An update passes through callbacks of the session client:
 * the file list arrives and is checked, the changed .toc files are fetched, the user or a rule
 * chooses, the files are downloaded and installed, and RunPostUpdate reports. Idle ends an
 * activity and gives up the game folder's lock, so a path that stops early has to set it and call
 * SetButtonStates.
 */
#include "windows/main/LumoraMain.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTime>

#include "addons/Cleaning.h"
#include "addons/TOCManager.h"
#include "core/CaseFoldedKey.h"
#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/TextUtil.h"
#include "core/UsefulFunctions.h"
#include "install/InstallFileLayer.h"
#include "install/InstallJournal.h"
#include "install/InstallPreflight.h"
#include "install/LeftoverTemporaries.h"
#include "install/UpdateRollback.h"
#include "layout/AddOnPlaces.h"
#include "layout/GameFolderGuard.h"
#include "layout/LumraFunctions.h"
#include "layout/UpdateFindings.h"
#include "layout/UpdateRun.h"
#include "net/DataUpload.h"
#include "net/LumoraRetrieveData.h"
#include "net/RetrieveDistro.h"
#include "platform/Base64.h"
#include "platform/FileItem.h"
#include "platform/GamePrograms.h"
#include "platform/Launcher.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "windows/ProgramWindows.h"
#include "windows/StoppedInstallation.h"
#include "windows/ViewFactory.h"
#include "windows/addonmanager/AddonManagerWin.h"
#include "windows/addonmanager/AddonManagerWinView.h"
#include "windows/changelog/ChangeLogWin.h"
#include "windows/changelog/ChangeLogWinView.h"
#include "windows/config/ConfigWindow.h"
#include "windows/config/ConfigWindowView.h"
#include "windows/distroselect/LumoraDistroSelect.h"
#include "windows/distroselect/LumoraDistroSelectView.h"
#include "windows/installer/Installer.h"
#include "windows/installer/InstallerView.h"
#include "windows/main/DistributionChoice.h"
#include "windows/main/GameLaunch.h"
#include "windows/main/LumoraVersion.h"
#include "windows/main/RollBackLastUpdate.h"
#include "windows/uninstall/UninstallWindow.h"
#include "windows/uninstall/UninstallWindowView.h"
#include "windows/update/UpdateSequencer.h"

namespace {

const QString kLogName = QStringLiteral("Lumora Run Log.txt");
// Looked for directly in the game folder. Its text yields the version shown in the window, and
// finding it after an update also sets lumoraInstalled.
const QString kReleaseFile = QStringLiteral("Lumora.txt");
const QString kChangeLogFile = QStringLiteral("Lumora Changelog.txt");

// The control numbers of the settings text.
std::optional<LumoraMainView::Control> controlForNumber(int number) {
    using C = LumoraMainView::Control;
    // The numbers are part of the settings text that BaseFragment and the Set... methods write, so
    // a change here has to be made there too. 13 to 17 name no control and give nullopt, as any
    // other unlisted number does; ApplyControlSettings then passes over the item.
    switch (number) {
    case 1:
        return C::status;
    case 2:
        return C::ProgressText;
    case 3:
        return C::LumoraProgress;
    case 4:
        return C::patch;
    case 5:
        return C::quitButton;
    case 6:
        return C::uninstalllumora;
    case 7:
        return C::addonmanager;
    case 8:
        return C::Configure;
    case 9:
        return C::uploaddata;
    case 10:
        return C::runwow;
    case 11:
        return C::autoruncancel;
    case 12:
        return C::autorunkey;
    case 18:
        return C::runtest;
    default:
        return std::nullopt;
    }
}

// Has three outcomes, so that a value other than T or F (in either case) leaves the control as it
// is instead of counting as false.
std::optional<bool> flagValue(const QString& value) {
    if (value.compare(QStringLiteral("T"), Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(QStringLiteral("F"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

} // namespace

// m_app is bound through m_context, and m_updateLock is built from m_app, so the members have to
// be declared in that order: C++ initialises them as declared, not as listed here. The moved-from
// parameter must not be read in the body; m_context has its contents.
LumoraMain::LumoraMain(LumoraMainView& view, ViewFactory& views, WindowContext context)
    : m_view(view)
    , m_views(views)
    , m_context(std::move(context))
    , m_app(m_context.app ? *m_context.app : LumoraContext::current())
    , m_updateLock(m_app.platform) {
    // Only the services handed in replace the platform's own. The destructor takes each of them
    // out again under the same condition.
    if (m_context.prompter)
        m_app.platform.setPrompter(m_context.prompter);
    if (m_context.trash)
        m_app.platform.setTrash(m_context.trash);
    if (m_context.credentials)
        m_app.platform.setCredentials(m_context.credentials);
    // The distribution list fetched for new preferences lets the user choose in this run's chooser.
    m_app.showDistroChooser = [this] {
        showDistroChooser();
    };
    m_view.attach(this);
    m_app.mainWindow = this;
    m_app.update = m_update;
}

// Everything this window put into the context is withdrawn before the members that own it are
// destroyed, or the context would keep dangling pointers. Each pointer is cleared only while it
// still is this window's, so what another owner has put in its place meanwhile stays.
LumoraMain::~LumoraMain() {
    m_app.showDistroChooser = nullptr;
    if (m_app.update == m_update)
        m_app.update.reset();
    if (m_app.mainWindow == this)
        m_app.mainWindow = nullptr;
    // The fetcher reports to its window; it is cut off here because it is destroyed only after
    // this body has ended.
    if (m_dataFetcher && m_dataFetcher->window() == this)
        m_dataFetcher->setWindow(nullptr);
    if (m_app.log == m_log.get())
        m_app.log = nullptr;
    if (m_app.rollBackCritical == m_rollBackCritical.get())
        m_app.rollBackCritical = nullptr;
    if (m_app.dataFetcher == m_dataFetcher.get())
        m_app.dataFetcher = nullptr;
    if (m_app.installation.preferences == m_preferences.get())
        m_app.installation.preferences = nullptr;
    if (m_app.addOnTocs == m_addOnTocs.get())
        m_app.addOnTocs = nullptr;
    if (m_app.dataUploader == m_dataUploader.get())
        m_app.dataUploader = nullptr;
    m_view.attach(nullptr);
    // Compared by address: a service that somebody else has set since then is left in place.
    if (m_context.credentials && &m_app.platform.credentials() == m_context.credentials)
        m_app.platform.setCredentials(nullptr);
    if (m_context.trash && &m_app.platform.trash() == m_context.trash)
        m_app.platform.setTrash(nullptr);
    if (m_context.prompter && &m_app.platform.prompter() == m_context.prompter)
        m_app.platform.setPrompter(nullptr);
}

// Runs the chooser modally and returns when it closes. Without loaded preferences, or when the
// factory supplies no view, nothing is asked and the stored choice stands.
void LumoraMain::showDistroChooser() {
    if (!m_app.installation.preferences)
        return;
    const std::unique_ptr<LumoraDistroSelectView> view = m_views.createDistroSelectView();
    if (!view)
        return;
    LumoraDistroSelect chooser(*view, *m_app.installation.preferences);
    chooser.ShowModal();
}

// Only notes the wish; SetupGlobalState applies it, so this has to be called before Open. A
// negative override means that the stored preference decides, while 0 or more replaces it.
void LumoraMain::setServerIdleTimeout(qint32 overrideSeconds) {
    m_serverIdleTimeout = true;
    m_serverIdleTimeoutOverride = overrideSeconds;
}

// CheckKeys reads both during Open, so they take effect only when set before it.
void LumoraMain::setStartSwitches(bool cancelAutorun, bool cancelAutopatch) {
    m_switchCancelAutorun = cancelAutorun;
    m_switchCancelAutopatch = cancelAutopatch;
}

QString LumoraMain::preference(const PreferenceKey& key) const {
    return key.read(m_app.installation.preferences);
}

// ---- Window events -------------------------------------------------------------------------------------

void LumoraMain::Open() {
    const LumoraContext::Scope scope(m_app);
    MainState = State::Opening;
    RunStartup = false;
    // A window opened a second time goes on writing to the log it already has.
    if (!m_log) {
        m_log = std::make_unique<LoggingClass>();
        m_app.log = m_log.get();
        m_app.log->disableLogging = m_app.disableLogging;
        m_app.log->LogLevel = 0;
        m_app.log->OpenLog(m_app.platform, m_app.installation.reportPath(kLogName), false);
    }
    const QLocale locale = QLocale::system();
    m_app.log->LogString(QStringLiteral("Lumora Starting up at ") +
                         locale.toString(QTime::currentTime(), QLocale::ShortFormat) + QStringLiteral(" on ") +
                         locale.toString(QDate::currentDate(), QLocale::ShortFormat));
    m_app.programState = 0;
    // Comes first because SetupGlobalState already applies the button states, and those depend on
    // cancelAR for the autorun hint.
    CheckKeys();
    SetupGlobalState();
    // SetupGlobalState sets quitting when there is no game folder to work on. The flag is looked
    // at again after the installation status is determined; once it is set, the window is not
    // shown and MainState stays at Opening.
    if (!m_app.quitting) {
        SetWindowPosFromPrefs();
        Layout::DetermineInstallationStatus(m_app);
    }
    if (!m_app.quitting) {
        MainState = State::Idle;
        SetButtonStates();
        m_view.setStandingText(StandingAtStart(m_app.installation));
        m_view.showWindow();
        // Set only after the window is shown: an Activate that arrives during showWindow finds it
        // still false and starts nothing, and the call below then does the start-up once.
        RunStartup = true;
        Startup();
    }
}

void LumoraMain::Activate() {
    const LumoraContext::Scope scope(m_app);
    Startup();
}

// Returns true when the key was used. K cancels the automatic game start for this run and swaps
// the hint about the key for the notice that it is cancelled, the same pair that SetCancelARFields
// writes for cancelAR.
bool LumoraMain::KeyDown(const QString& key) {
    const LumoraContext::Scope scope(m_app);
    if (key != QStringLiteral("k") && key != QStringLiteral("K"))
        return false;
    cancelAR = true;
    m_view.setControlVisible(Control::autorunkey, false);
    m_view.setControlVisible(Control::autoruncancel, true);
    return true;
}

// Stores the position as "left,top", for example "120,80", the form SetWindowPosFromPrefs splits
// again. An unchanged position is not set anew, and nothing is written to disk here: Close and the
// quit button save.
void LumoraMain::Moved(qint32 left, qint32 top) {
    const LumoraContext::Scope scope(m_app);
    if (!m_app.installation.preferences)
        return;
    const QString position = QStringLiteral("%1,%2").arg(left).arg(top);
    if (preference(PreferenceKeys::ScreenPosition) != position)
        m_app.installation.preferences->SetPref(PreferenceKeys::ScreenPosition.key(), position);
}

// While the flag is true, SetButtonStates still releases the lock in the idle state but no longer
// touches the view.
void LumoraMain::CancelClose(bool appQuitting) {
    const LumoraContext::Scope scope(m_app);
    AppQuitting = appQuitting;
}

void LumoraMain::Close() {
    const LumoraContext::Scope scope(m_app);
    m_app.programState = 0;
    if (m_app.installation.preferences)
        m_app.installation.preferences->SavePrefs();
}

// ---- Control actions -----------------------------------------------------------------------------------

void LumoraMain::quitButton_Action() {
    const LumoraContext::Scope scope(m_app);
    if (m_app.installation.preferences)
        m_app.installation.preferences->SavePrefs();
    m_view.quitProgram();
}

// One button both starts and cancels, and its caption decides which: SetPatchButtonText writes
// "Cancel Patch" or "Cancel Install" while an update runs. Rewording those captions without the
// word "Cancel" would make a second press start another update.
void LumoraMain::patch_Action() {
    const LumoraContext::Scope scope(m_app);
    if (m_view.controlText(Control::patch).contains(QStringLiteral("Cancel"), Qt::CaseInsensitive)) {
        // A retry waiting for a busy server would otherwise fetch again after the cancel.
        m_busyRetry.stop();
        if (m_app.dataFetcher)
            m_app.dataFetcher->CancelUpdate();
        // The fetcher's cancel stops a transfer; this flag stops the steps that run between
        // transfers, which look at it after each place where events may have run.
        // LumoraDownloadFileListDone clears it for the next update.
        m_update->cancelRequested = true;
        m_choosingDistribution = false;
        m_view.setControlText(Control::status, m_app.lumoraInstalled ? QStringLiteral("Update Canceled")
                                                                     : QStringLiteral("Install Canceled"));
        MainState = State::Idle;
        SetButtonStates();
        return;
    }
    // Only the exact text "0" gives the quick check; every other value leads to the complete one.
    // The state carries that choice until the file list has arrived.
    MainState = preference(PreferenceKeys::AlwaysCompleteCheck) == QStringLiteral("0")
                    ? State::FetchingForQuickCheck
                    : State::FetchingForCompleteCheck;
    SetButtonStates();
    m_view.setWindowCursor(MouseCursor::Standard);
    startFileListFetch(true);
}

void LumoraMain::Configure_Action() {
    const LumoraContext::Scope scope(m_app);
    MainState = State::ConfigurationOpen;
    SetButtonStates();
    if (m_app.installation.preferences) {
        if (const std::unique_ptr<ConfigWindowView> view = m_views.createConfigView()) {
            // The callback merely changes MainState while the dialog is open. That is why the
            // state is examined after ShowModal instead of being set to Idle at once.
            ConfigWindow window(*view, m_views, *m_app.installation.preferences, [this] { DoCompleteCheck(); });
            window.ShowModal();
        }
    }
    // Its file-check button asked for a complete check, which starts once the window has closed.
    if (MainState == State::FetchingForCompleteCheck)
        startFileListFetch(false);
    else
        MainState = State::Idle;
    // Needed for both branches. A fetch that was refused because another instance holds the folder
    // has already set Idle, and applying that state again does no harm.
    SetButtonStates();
}

void LumoraMain::addonmanager_Action() {
    const LumoraContext::Scope scope(m_app);
    MainState = State::AddonManagerOpen;
    SetButtonStates();
    if (const std::unique_ptr<AddonManagerWinView> view = m_views.createAddonManagerView()) {
        AddonManagerWin manager(*view, m_views);
        manager.showModal();
    }
    MainState = State::Idle;
    SetButtonStates();
}

void LumoraMain::uninstalllumora_Action() {
    const LumoraContext::Scope scope(m_app);
    MainState = State::Uninstalling;
    SetButtonStates();
    if (const std::unique_ptr<UninstallWindowView> view = m_views.createUninstallView()) {
        UninstallWindow window(*view);
        window.Show();
        window.Uninstall();
        // The release tag went with the compilation's other files, unless it stayed.
        const FileItem game =
            m_app.installation.wowPath.isEmpty() ? FileItem() : FileItem::fromPath(m_app.installation.wowPath);
        // An unknown game folder counts like one without the release tag, so the version label is
        // emptied. If the tag is still there, the label stays.
        if (!game || !game.child(kReleaseFile).exists())
            m_view.setControlText(Control::lumoraVersion, QString());
    }
    MainState = State::Idle;
    SetButtonStates();
}

// The leading :: reaches the namesake outside the class, which this method's own name would hide.
// It is told whether the window is idle, and its result comes back through showRolledBack.
void LumoraMain::RollBackLastUpdate() {
    const LumoraContext::Scope scope(m_app);
    ::RollBackLastUpdate::run(m_app, MainState == State::Idle,
                              [this](const UpdateRollback::Result& result) { showRolledBack(result); });
}

// Reads the release tag again, because a rollback may have put back another one. Unlike
// showVersion, it empties the label when no version is found: after a rollback the old text could
// name a version that is no longer there.
void LumoraMain::showRolledBack(const UpdateRollback::Result& result) {
    if (m_app.log)
        m_app.log->LogString(result.message);
    m_view.setControlText(Control::status,
                          result.done ? QStringLiteral("Update rolled back") : QStringLiteral("Error"));
    QString text;
    if (const FileItem game =
            m_app.installation.wowPath.isEmpty() ? FileItem() : FileItem::fromPath(m_app.installation.wowPath)) {
        const FileItem release = game.child(kReleaseFile);
        if (release.exists() && !release.isFolder())
            text = QString::fromUtf8(release.readAll());
    }
    const QString version = GetLumoraVersion(text);
    m_view.setControlText(Control::lumoraVersion,
                          version.isEmpty() ? QString() : QStringLiteral("Lumora Version ") + version);
}

void LumoraMain::runwow_Action() {
    const LumoraContext::Scope scope(m_app);
    launchGame(false);
}

void LumoraMain::runtest_Action() {
    const LumoraContext::Scope scope(m_app);
    launchGame(true);
}

// Starts the game and then quits this program. The preferences are therefore saved before each
// launch. A folder that is not found ends the call before the state changes; a failure after that
// shows a message and returns to Idle so that the buttons work again.
void LumoraMain::launchGame(bool testClient) {
    // The live game lies in the game folder; the test client in its WoWTest folder, with the launcher of
    // the game folder above it.
    const FileItem game = Layout::ChooseWoWFolder(m_app, !testClient);
    const FileItem base = testClient ? Layout::GetWoWTestFolder(m_app.installation) : game;
    if (!base)
        return;
    MainState = State::LaunchingGame;
    SetButtonStates();
    // One launcher for the whole process, used when the window was given none of its own.
    static Launcher systemLauncher;
    Launcher& launcher = m_context.launcher ? *m_context.launcher : systemLauncher;
    // The profile's own way to start its game (Wine, Lutris, Steam); the test client keeps the app's.
    const LaunchCommand command = LaunchCommand::fromText(preference(PreferenceKeys::GameCommand));
    if (!testClient && !command.isNull()) {
        if (m_app.installation.preferences)
            m_app.installation.preferences->SavePrefs();
        // With a command of the profile the program quits only after a successful start; otherwise
        // the user keeps the window and is told which program could not be run.
        if (launcher.launch(command)) {
            m_view.quitProgram();
            return;
        }
        m_app.platform.prompter().showMessage(
            QStringLiteral("The game could not be started with %1: the program %2 was not found or could not be run.")
                .arg(command.displayText(), command.program));
        MainState = State::Idle;
        SetButtonStates();
        return;
    }
    // The plan settles both which program of the folder to start and its arguments; the program's
    // existence is tested before anything is launched.
    const GameLaunch::Plan launch = GameLaunch::plan(base, testClient, m_app.installation.preferences);
    const FileItem& app = launch.app;
    if (!app.exists()) {
        m_app.platform.prompter().showMessage(QStringLiteral("The WoW app ") + app.absolutePath() +
                                              QStringLiteral(" doesn't seem to exist"));
        MainState = State::Idle;
        SetButtonStates();
        return;
    }
    if (m_app.installation.preferences)
        m_app.installation.preferences->SavePrefs();
    launcher.launch(app, launch.arguments);
    m_view.quitProgram();
}

// Shows the normal pointer over a button that can be pressed although the window is waiting. The
// previous cursor is kept in OldMouse for the exit. For example, Wait is remembered, Standard is
// shown, and leaving brings Wait back. SetButtonStates updates OldMouse too, so a state change
// under the pointer leads to the new state's cursor on leaving.
void LumoraMain::quitButton_MouseEnter() {
    if (!m_view.isControlEnabled(Control::quitButton))
        return;
    OldMouse = m_view.windowCursor();
    m_view.setWindowCursor(MouseCursor::Standard);
}

void LumoraMain::quitButton_MouseExit() {
    if (m_view.isControlEnabled(Control::quitButton))
        m_view.setWindowCursor(OldMouse);
}

void LumoraMain::patch_MouseEnter() {
    if (!m_view.isControlEnabled(Control::patch))
        return;
    OldMouse = m_view.windowCursor();
    m_view.setWindowCursor(MouseCursor::Standard);
}

void LumoraMain::patch_MouseExit() {
    if (m_view.isControlEnabled(Control::patch))
        m_view.setWindowCursor(OldMouse);
}

// SetButtonStates may set the wait cursor while the pointer already rests on this button, where no
// new enter event comes. The next movement puts the normal pointer back.
void LumoraMain::patch_MouseMove() {
    m_view.setWindowCursor(MouseCursor::Standard);
}

// ---- Start-up ------------------------------------------------------------------------------------------

void LumoraMain::CheckKeys() {
    // A command-line switch and a held key have the same effect. The flags are only raised here,
    // not lowered, so a cancel from an earlier moment of the run is kept.
    if (m_switchCancelAutorun || m_view.isKeyHeld(u'k'))
        cancelAR = true;
    if (m_switchCancelAutopatch || m_view.isKeyHeld(u'p')) {
        cancelAP = true;
        m_app.platform.prompter().showMessage(QStringLiteral("AutoPatching has been canceled."));
    }
}

// Everything except the exact text "0" counts as true, an empty text included.
void LumoraMain::SetGlobalBoolPref(const PreferenceKey& key, bool& flag) {
    flag = preference(key) != QStringLiteral("0");
}

// Builds the services in the order in which they need each other: the fetcher before the sequencer
// that refers to it, the preferences before everything configured from them, and the game folder
// last. It may return early with quitting set, in which case the folder-dependent rest is left
// undone and Open must not go on.
void LumoraMain::SetupGlobalState() {
    const LumoraContext::Scope scope(m_app);
    // A mutex that the context already has is shared, not replaced; the destructor withdraws only
    // one that was made here.
    if (!m_app.rollBackCritical) {
        m_rollBackCritical = std::make_unique<QRecursiveMutex>();
        m_app.rollBackCritical = m_rollBackCritical.get();
    }
    m_dataFetcher = std::make_unique<LumoraRetrieveData>(m_app);
    m_app.dataFetcher = m_dataFetcher.get();
    m_sequencer = std::make_unique<UpdateSequencer>(m_app, *m_update, *m_dataFetcher);
    m_sequencer->reportTo(*this);
    m_preferences = std::make_unique<LumoraPreferences>(m_app);
    // Published before loading: a new preferences file fetches the distributions and opens the
    // chooser during the load, and showDistroChooser does nothing while the context has no
    // preferences. The hook and the profile's file below have to be in place before the load for
    // the same reason.
    m_app.installation.preferences = m_preferences.get();
    // A new preferences file fetches the server's distribution list and lets the user choose one.
    m_app.installation.preferences->FetchDistributions = [this] {
        RetrieveDistro::FetchAndWait(m_app);
    };
    // A further profile's own file; the per-user one otherwise.
    m_app.installation.preferences->profileFile = m_app.installation.preferencesFile;
    // A loader handed in replaces LoadPrefs altogether, so the file is named for it first: the
    // profile's own, or else the per-user default.
    if (m_context.loadPreferences) {
        m_app.installation.preferences->theFile = m_app.installation.preferencesFile
                                                      ? m_app.installation.preferencesFile
                                                      : LumoraPreferences::defaultFile(m_app.platform);
        m_context.loadPreferences(*m_app.installation.preferences);
    } else
        m_app.installation.preferences->LoadPrefs();
    // Before anything reads the game folder: an installation a stopped run left half done is finished or
    // put back as a whole (not one another instance is running).
    StoppedInstallation::settleAtStart();
    m_addOnTocs = std::make_unique<TOCManager>();
    m_app.addOnTocs = m_addOnTocs.get();
    m_dataUploader = std::make_unique<DataUpload>(m_app);
    m_app.dataUploader = m_dataUploader.get();
    if (const std::optional<quint32> color = m_view.selectedRowColor())
        m_app.selectedColor = *color;
    m_view.setControlText(Control::status, QString());

    SetGlobalBoolPref(PreferenceKeys::DontAutoUpdate, m_app.dontAutoUpdate);
    SetGlobalBoolPref(PreferenceKeys::SkipMissing, m_app.skipMissingCheck);
    SetGlobalBoolPref(PreferenceKeys::RemoveFileProtection, m_app.removeFileProtection);
    SetGlobalBoolPref(PreferenceKeys::ClearAddOnSelections, m_app.clearAddOnSelections);
    SetGlobalBoolPref(PreferenceKeys::CleanBlizzard, m_app.cleanBlizzard);

    // The path is stored as the Base64 form of its UTF-8 bytes, so letters outside ASCII survive.
    // The conversion to Latin-1 loses nothing, as Base64 text is plain ASCII.
    m_app.installation.wowPath = QString::fromUtf8(Base64::decode(preference(PreferenceKeys::WoWPath).toLatin1()));
    m_app.fileProgressMod = TextUtil::leadingNumber32(preference(PreferenceKeys::FileUpdateNum));
    // The other way round from the flags above: here it is the text "0" that sets the flag.
    m_app.installSetsProtected = preference(PreferenceKeys::InstallSetsProtected) == QStringLiteral("0");
    // Unless setServerIdleTimeout was called, the fetcher keeps the timeout it was created with
    // and the preference is not consulted.
    if (m_serverIdleTimeout) {
        // A stored text that is not a number of seconds keeps the default; "0" waits for ever.
        bool isNumber = false;
        qint64 seconds = preference(PreferenceKeys::IdleTimeout).trimmed().toLongLong(&isNumber);
        if (!isNumber || seconds < 0)
            seconds = PreferenceKeys::IdleTimeout.missingNumber();
        if (m_serverIdleTimeoutOverride >= 0)
            seconds = m_serverIdleTimeoutOverride;
        // At most a day is passed on, also for an override: 100000 seconds become 86400. The limit
        // is applied in 64 bits, so a huge stored number cannot overflow in the conversion to 32
        // bits.
        m_app.dataFetcher->setIdleTimeout(static_cast<qint32>(std::min<qint64>(seconds, 24 * 3600)));
    }

    // A path that does not exist or is no folder is passed over without a word, and the folder of
    // the preferences stands.
    if (!m_gameFolderOverride.isEmpty()) {
        const FileItem chosen = FileItem::fromPath(m_gameFolderOverride);
        if (chosen.exists() && chosen.isFolder()) {
            // For this run only: the preferences keep the folder they name.
            const FileItem game = Layout::ClimbOutOfInterface(chosen);
            if (game != FileItem::fromPath(m_app.installation.wowPath))
                m_app.installation.wowPath = game.absolutePath();
        }
    }
    // With a hint set, a missing game folder is not asked for: the message, which ends in the
    // hint, is logged and shown, and the run ends. This comes after the override, so a valid
    // folder given for this run prevents it.
    if (!m_unknownGameFolderHint.isEmpty()) {
        const FileItem saved =
            m_app.installation.wowPath.isEmpty() ? FileItem() : FileItem::fromPath(m_app.installation.wowPath);
        if (!saved.exists()) {
            const QString message =
                saved ? QStringLiteral("The World of Warcraft folder %1 is not there; %2.")
                            .arg(saved.absolutePath(), m_unknownGameFolderHint)
                      : QStringLiteral("The World of Warcraft folder is not known; %1.").arg(m_unknownGameFolderHint);
            if (m_app.log)
                m_app.log->ErrorString(message);
            m_app.platform.prompter().showMessage(message);
            m_app.quitting = true;
            return;
        }
    }
    // The game folder is chosen here, once; the steps of an update take it as it stands.
    const FileItem game = Layout::ChooseWoWFolder(m_app);
    // The choice of the folder can itself end in quitting; the window is then not to be filled in
    // any more.
    if (m_app.quitting)
        return;

    QString text;
    if (game) {
        const FileItem release = game.child(kReleaseFile);
        if (release.exists() && !release.isFolder())
            text = QString::fromUtf8(release.readAll());
    }
    const QString version = GetLumoraVersion(text);
    SetButtonStates();
    showVersion(version);
    Layout::CheckAndBuildWowFolders(m_app.installation);
}

// An empty version leaves the label as it is; callers that have to clear it do so themselves, as
// showRolledBack does.
void LumoraMain::showVersion(const QString& version) {
    if (!version.isEmpty())
        m_view.setControlText(Control::lumoraVersion, QStringLiteral("Lumora Version ") + version);
}

// Both Open and Activate come here, and RunStartup lets the body run once for each Open: it is
// lowered before any work begins, so an Activate caused by that work returns at once.
void LumoraMain::Startup() {
    const LumoraContext::Scope scope(m_app);
    if (!RunStartup)
        return;
    RunStartup = false;
    // The order of these steps is their precedence: a cancelled autopatch beats a requested
    // start-up check, which beats the preference. With "0" stored and a complete check requested,
    // value becomes "1" and the check runs; with the P key held as well, it stays "0" and only the
    // upload is started.
    QString value = preference(PreferenceKeys::AutoPatch);
    if (cancelAP)
        value = QStringLiteral("0");
    if (m_startupCheck != StartupCheck::AsPreferences && !cancelAP)
        value = QStringLiteral("1");
    if (value == QStringLiteral("0")) {
        MainState = State::StartupUpload;
        SetButtonStates();
        // Whether an upload really started does not matter here. UploadDone brings the window from
        // StartupUpload to Idle in either case.
        startUpload(2, nullptr);
        return;
    }
    const bool complete = m_startupCheck == StartupCheck::Complete ||
                          preference(PreferenceKeys::AlwaysCompleteCheck) != QStringLiteral("0");
    MainState = complete ? State::FetchingForCompleteCheck : State::FetchingForQuickCheck;
    SetButtonStates();
    // The start-up continues in LumoraDownloadDistroDone, which tells this request from an
    // ordinary distribution fetch by m_choosingDistribution. The flag is therefore set before the
    // fetch begins. The folder's lock is taken later, when the file list is fetched.
    if (!m_distributionChoice.isEmpty() && m_app.dataFetcher && m_app.installation.preferences) {
        // The distribution asked for is looked up among those the server lists now; the file list follows.
        m_choosingDistribution = true;
        m_sequencer->reportTo(*this);
        m_sequencer->fetchDistributions();
        return;
    }
    startFileListFetch(false);
}

// Needs loaded preferences, which Startup has checked. False means that the error was shown and
// the window is idle again, so the caller must not fetch.
bool LumoraMain::applyDistributionChoice(const LumoraDistributionList& listed) {
    QString why;
    const LumoraDistributionPtr chosen = DistributionChoice::find(m_distributionChoice, listed, &why);
    if (!chosen) {
        m_view.setControlText(Control::status, QStringLiteral("Error"));
        if (m_app.log)
            m_app.log->ErrorString(why);
        MessageDialogRequest request;
        request.icon = DialogIcon::Stop;
        request.message = QStringLiteral("The distribution %1 cannot be chosen.").arg(m_distributionChoice);
        request.explanation = why;
        m_app.platform.prompter().showMessageDialog(request);
        MainState = State::Idle;
        SetButtonStates();
        return false;
    }
    QString stored;
    // Only a stored choice equal to the one asked for keeps the file records. A missing one counts
    // as different, since nothing then says to which distribution the records belong.
    const bool known = m_app.installation.preferences->GetPref(PreferenceKeys::UseDistribution.key(), stored);
    if (known && TextUtil::leadingNumber(stored) == chosen->DistValue)
        return true;
    m_app.installation.preferences->SetPref(PreferenceKeys::UseDistribution.key(), QString::number(chosen->DistValue));
    // The stored list of installed files belongs to the other distribution, as in the chooser.
    m_app.installation.preferences->ClearFiles();
    return true;
}

// The common entry to an update from the button, the configuration window and the start-up. The
// caller has set one of the two fetching states before, because LumoraDownloadFileListDone reads
// from it which check to run. When the lock is refused, lockGameFolderForUpdate has already set
// Idle.
void LumoraMain::startFileListFetch(bool clearChangedFiles) {
    if (!m_sequencer || !lockGameFolderForUpdate())
        return;
    m_sequencer->reportTo(*this);
    // Each update has the full waiting time for a busy server; waits of an earlier one must not
    // count against it.
    m_busyWaitedMs = 0;
    m_busyRetries = 0;
    // The check begins by reading the listing of every folder of the compilation: they are read while the
    // server answers.
    if (m_app.installation.preferences)
        Install::PrefetchFolderListings(m_app.installation.preferences->BuildFileList(),
                                        m_app.installation.GetWoWFolder());
    m_sequencer->fetchFileList(clearChangedFiles);
}

// True means that the update may go on, not that the lock is held: it is also the answer when no
// folder is known or no lock can be made. The lock is released by SetButtonStates in the idle
// state, not by the steps that finish the update.
bool LumoraMain::lockGameFolderForUpdate() {
    // Two updates at once in one game folder would both write every file and back up each other's work.
    // The update's folder is settled here (asking when it has gone since start-up), not by its steps.
    const FileItem game = Layout::ChooseWoWFolder(m_app);
    if (!game)
        return true;
    switch (m_updateLock.tryLock(game, QStringLiteral("updating"))) {
    case GameFolderLock::Result::Locked:
        return true;
    case GameFolderLock::Result::Unavailable:
        // Without a place for the lock the update runs as it always could, unguarded.
        if (m_app.log)
            m_app.log->WarnString(m_updateLock.why() + QStringLiteral(" The update goes on without the lock."));
        return true;
    case GameFolderLock::Result::HeldElsewhere:
        break;
    }
    m_view.setControlText(Control::status, QStringLiteral("Error"));
    if (m_app.log)
        m_app.log->ErrorString(m_updateLock.why());
    MessageDialogRequest request;
    request.icon = DialogIcon::Stop;
    request.message = m_updateLock.why();
    m_app.platform.prompter().showMessageDialog(request);
    MainState = State::Idle;
    SetButtonStates();
    return false;
}

// *started is only ever raised, so the caller has to initialise it to false. Without an uploader
// UploadDone is called directly, because the window would otherwise stay in the state set for the
// upload.
void LumoraMain::startUpload(qint32 mode, bool* started) {
    // The uploader calls UploadDone when its work is over or was not wanted.
    if (!m_app.dataUploader) {
        UploadDone();
        return;
    }
    bool uploadStarted = false;
    m_app.dataUploader->StartUpload(mode, uploadStarted);
    if (started && uploadStarted)
        *started = true;
}

void LumoraMain::SetWindowPosFromPrefs() {
    if (!m_app.installation.preferences)
        return;
    QString value = PreferenceKeys::ScreenPosition.missingValue();
    if (!m_app.installation.preferences->GetPref(PreferenceKeys::ScreenPosition.key(), value))
        return;
    const QStringList parts = value.split(u',');
    // A text with fewer than two parts is ignored and the window stays where it is; parts after
    // the second are not looked at.
    if (parts.size() < 2)
        return;
    const qint32 left = TextUtil::leadingNumber32(parts.at(0));
    const qint32 top = TextUtil::leadingNumber32(parts.at(1));
    const QList<QRect> screens = m_view.screenGeometries();
    if (screens.size() == 1) {
        const QRect screen = screens.first();
        const QSize window = m_view.windowSize();
        // The whole window has to fit. On a screen of 1920 by 1080 at 0,0, a window 600 wide may
        // have its left edge at 1320 at most; 1400 would end at 2000 and is refused. The far edge
        // is computed from the width because QRect::right() is one less than that sum.
        const bool bad = left < screen.left() || screen.left() + screen.width() < window.width() + left ||
                         top < screen.top() || screen.top() + screen.height() < window.height() + top;
        if (bad) {
            // A position that does not fit is forgotten for good, so that the next start does not
            // try it again. With several screens no such test is made and the window is moved as
            // stored.
            m_app.installation.preferences->RemovePref(PreferenceKeys::ScreenPosition.key());
            m_app.installation.preferences->SavePrefs();
            return;
        }
    }
    m_view.moveWindow(left, top);
}

QString LumoraMain::GetLumoraVersion(const QString& text) {
    return LumoraVersion::GetLumoraVersion(text);
}

// ---- The control-state table ---------------------------------------------------------------------------

QString LumoraMain::BaseFragment(qint32 mainState) {
    // Each item reads number:kind:value. V shows or hides, E enables or disables, and C or T sets
    // a text; "3:V:F" hides the progress bar. These are the state's basic settings, and
    // ButtonStatesText appends items that may override them.
    switch (mainState) {
    case State::Opening:
        return QStringLiteral("1:V:F,2:V:F,3:V:F,4:E:F,5:E:T,6:E:F,7:E:F,8:E:F,9:V:F");
    case State::Idle:
        // Number 6 is left out on purpose: SetPatchButtonText adds it, as it depends on whether
        // the compilation is installed.
        return QStringLiteral("1:V:T,2:V:F,3:V:F,4:E:T,5:E:T,7:E:T,8:E:T,9:V:F");
    case State::StartupUpload:
    case State::InstallerOpen:
    case State::Installing:
        // Buttons 4 and 5 are both off: during these states the main window offers neither
        // cancelling nor quitting.
        return QStringLiteral("1:V:T,3:V:T,4:E:F,5:E:F,6:E:F,7:E:F,8:E:F,9:V:F");
    case State::FetchingForQuickCheck:
    case State::FetchingForCompleteCheck:
    case State::Checking:
    case State::Downloading:
        // Button 4 stays enabled here because it serves as the cancel button.
        return QStringLiteral("1:V:T,3:V:T,4:E:T,5:E:T,6:E:F,7:E:F,8:E:F,9:V:F");
    case State::AddonManagerOpen:
    case State::ConfigurationOpen:
    case State::Uninstalling:
        return QStringLiteral("1:V:F,2:V:F,3:V:F,4:E:F,5:E:F,6:E:F,7:E:F,8:E:F,9:V:F");
    default:
        return QStringLiteral("1:V:T,2:V:F,3:V:F,4:E:T,5:E:T,7:E:T,8:E:T,9:V:F,10:E:T");
    }
}

// States other than the idle and fetching ones get no caption, so the "Cancel" caption of the
// fetch remains through checking and downloading and the button goes on cancelling. A caption must
// contain no comma or colon, since ApplyControlSettings splits the text at them.
QString LumoraMain::SetPatchButtonText() const {
    switch (MainState) {
    case State::Idle:
        return m_app.lumoraInstalled ? QStringLiteral(",4:C:Patch Lumora,6:E:T")
                                     : QStringLiteral(",4:C:Install Lumora,6:E:F");
    case State::FetchingForQuickCheck:
    case State::FetchingForCompleteCheck:
        return m_app.lumoraInstalled ? QStringLiteral(",4:C:Cancel Patch") : QStringLiteral(",4:C:Cancel Install");
    default:
        return {};
    }
}

// Without a game folder the button is off whatever the state asked for.
QString LumoraMain::SetRunWowState(const QString& fragment) const {
    return m_app.installation.wowPath.isEmpty() ? QStringLiteral(",10:E:F") : fragment;
}

QString LumoraMain::SetTestRunWowState(const QString& fragment) const {
    if (m_app.installation.wowPath.isEmpty())
        return QStringLiteral(",18:E:F");
    // Looks the game folder up again, so a folder that has gone away leads to the folder prompt.
    if (!Layout::ChooseWoWFolder(m_app, false))
        return QStringLiteral(",18:E:F");
    const FileItem test = Layout::GetWoWTestFolder(m_app.installation);
    if (!test || !test.exists())
        return QStringLiteral(",18:E:F");
    return fragment;
}

// The preference wins over the state: unless it is "0", the progress text stays hidden, and
// LumoraUpdateProgressText then skips its work too.
QString LumoraMain::SetProgressVisible(const QString& fragment) const {
    return preference(PreferenceKeys::HideProgressText) != QStringLiteral("0") ? QStringLiteral(",2:V:F") : fragment;
}

// Of the cancelled notice (11) and the key hint (12) at most one is shown. Both are written every
// time, so that the one shown before disappears.
QString LumoraMain::SetCancelARFields() const {
    if (cancelAR)
        return QStringLiteral(",11:V:T,12:V:F");
    // The hint is for a game that starts by itself after the update; without that there is nothing to cancel.
    return preference(PreferenceKeys::AutoRun) == QStringLiteral("1") ? QStringLiteral(",11:V:F,12:V:T")
                                                                      : QStringLiteral(",11:V:F,12:V:F");
}

QString LumoraMain::ButtonStatesText() {
    // The fragments are built one after the other: the test-folder lookup may ask the user.
    QString text = BaseFragment(MainState);
    // For an installed compilation at rest, with both game folders there and autorun on, the
    // result is the Idle fragment followed by ",4:C:Patch Lumora,6:E:T", ",10:E:T", ",18:E:T" and
    // ",11:V:F,12:V:T". Fragments after the first start with a comma, so they can simply be
    // joined.
    switch (MainState) {
    case State::Opening:
    case State::AddonManagerOpen:
    case State::ConfigurationOpen:
    case State::Uninstalling:
        text += SetRunWowState(QStringLiteral(",10:E:F"));
        text += SetTestRunWowState(QStringLiteral(",18:E:F"));
        break;
    case State::Idle:
        text += SetPatchButtonText();
        text += SetRunWowState(QStringLiteral(",10:E:T"));
        text += SetTestRunWowState(QStringLiteral(",18:E:T"));
        break;
    case State::StartupUpload:
    case State::Installing:
    case State::Checking:
    case State::Downloading:
        text += SetRunWowState(QStringLiteral(",10:E:F"));
        text += SetTestRunWowState(QStringLiteral(",18:E:F"));
        text += SetProgressVisible(QStringLiteral(",2:V:T"));
        break;
    case State::FetchingForQuickCheck:
    case State::FetchingForCompleteCheck:
        text += SetPatchButtonText();
        text += SetRunWowState(QStringLiteral(",10:E:F"));
        text += SetTestRunWowState(QStringLiteral(",18:E:F"));
        text += SetProgressVisible(QStringLiteral(",2:V:T"));
        break;
    case State::InstallerOpen:
        // No item for 18 is added: the installer opens out of the downloading state, which has
        // already switched that button off.
        text += SetRunWowState(QStringLiteral(",10:E:F"));
        text += SetProgressVisible(QStringLiteral(",2:V:T"));
        break;
    default:
        text += SetPatchButtonText();
        text += SetRunWowState(QStringLiteral(",10:E:T"));
        text += SetTestRunWowState(QStringLiteral(",18:E:T"));
        break;
    }
    text += SetCancelARFields();
    return text;
}

// Applies the items from left to right, so a later one for the same control wins. Items without
// exactly three fields, with an unknown number or with an unknown kind or flag are skipped and the
// rest still applies.
void LumoraMain::ApplyControlSettings(const QString& settings) {
    const QStringList items = settings.split(u',');
    for (const QString& item : items) {
        const QStringList fields = item.split(u':');
        if (fields.size() != 3)
            continue;
        bool isNumber = false;
        const int number = fields.at(0).toInt(&isNumber);
        const std::optional<Control> control = isNumber ? controlForNumber(number) : std::nullopt;
        if (!control)
            continue;
        const QString kind = fields.at(1).toUpper();
        const QString& value = fields.at(2);
        if (kind == QStringLiteral("V")) {
            if (const std::optional<bool> flag = flagValue(value))
                m_view.setControlVisible(*control, *flag);
        } else if (kind == QStringLiteral("E")) {
            const std::optional<bool> flag = flagValue(value);
            if (!flag)
                continue;
            // While quitting is blocked, the state meant for the quit button is only remembered;
            // SetQuitAllowed applies it when the last block is lifted. Setting it at once would
            // enable the button in the middle of the protected work.
            if (*control == Control::quitButton && m_quitBlocks > 0)
                m_quitEnabledAfterSave = *flag;
            else
                m_view.setControlEnabled(*control, *flag);
        } else if (kind == QStringLiteral("C") || kind == QStringLiteral("T")) {
            // Only the status, the progress text and the patch button take a text from here. An
            // empty value does not clear them.
            const bool textControl = number == 1 || number == 2 || number == 4;
            if (textControl && !value.isEmpty())
                m_view.setControlText(*control, value);
        }
    }
}

void LumoraMain::SetButtonStates() {
    const LumoraContext::Scope scope(m_app);
    // Every activity ends idle: an update gives the game folder's lock up here, however it ended.
    if (MainState == State::Idle)
        m_updateLock.unlock();
    // Placed after the unlock, so that a program about to quit still gives the folder free.
    if (AppQuitting)
        return;
    const MouseCursor cursor = MainState == State::Idle ? MouseCursor::Standard : MouseCursor::Wait;
    m_view.setWindowCursor(cursor);
    // Without this, leaving a button would bring back the cursor of the state before.
    OldMouse = cursor;
    ApplyControlSettings(ButtonStatesText());
    m_view.controlStatesApplied(MainState);
}

// ---- Activities ----------------------------------------------------------------------------------------

void LumoraMain::CancelState() {
    m_choosingDistribution = false;
    // What is running decides how it is stopped: a transfer through the fetcher, a check through
    // the flag it looks at. The Idle set afterwards also counts as a cancel, because the update's
    // steps go on only while MainState is still their own.
    switch (MainState) {
    case State::FetchingForQuickCheck:
    case State::FetchingForCompleteCheck:
    case State::Downloading:
        if (m_app.dataFetcher)
            m_app.dataFetcher->CancelUpdate();
        break;
    case State::Checking:
        m_update->cancelRequested = true;
        break;
    default:
        break;
    }
    MainState = State::Idle;
    SetButtonStates();
}

// Only marks the wish while the configuration window is open. Configure_Action sees the state
// after the window has closed and starts the fetch then.
void LumoraMain::DoCompleteCheck() {
    const LumoraContext::Scope scope(m_app);
    MainState = State::FetchingForCompleteCheck;
    SetButtonStates();
}

void LumoraMain::SaveDists() {
    if (!m_app.installation.preferences || !m_app.dataFetcher)
        return;
    m_app.installation.preferences->ClearDists();
    // as_const keeps the loop from detaching, and so copying, the shared Qt list. Each
    // distribution is copied for the preferences, so later changes to the fetcher's objects do not
    // reach the stored ones.
    for (const LumoraDistributionPtr& dist : std::as_const(m_app.dataFetcher->currentDists())) {
        if (dist)
            m_app.installation.preferences->SetDist(-1, std::make_shared<LumoraDistribution>(*dist));
    }
}

// Records the server's names and sums before anything was compared with the disk. That is sound
// only because a complete check follows, after which forgetRecordsTheCheckContradicts corrects the
// entries that do not match.
void LumoraMain::FirstFetchFileSave() {
    if (!m_app.installation.preferences || !m_sequencer)
        return;
    for (const LumoraFilePtr& file : std::as_const(m_sequencer->fileList())) {
        if (!file)
            continue;
        m_app.installation.preferences->SetFile(m_app.installation.preferences->GetFileIndex(file->fileName),
                                                makeLumoraFile(file->fileName, file->md5Sum));
    }
    // Ties the records to the folder they are made for; recordsAreTheGameFolders compares this
    // path at the next update.
    m_app.installation.preferences->setRecordsFolder(m_app.installation.wowPath);
}

bool LumoraMain::recordsAreTheGameFolders() const {
    const QString records =
        m_app.installation.preferences ? m_app.installation.preferences->recordsFolder() : QString();
    // If either folder is unknown, the records are not relied on, which costs a complete check but
    // cannot hide a changed file.
    if (records.isEmpty() || m_app.installation.wowPath.isEmpty())
        return false;
    // cleanPath takes out differences of spelling: "/games/wow/" and "/games/./wow" both become
    // "/games/wow".
    if (QDir::cleanPath(records) == QDir::cleanPath(m_app.installation.wowPath))
        return true;
    // One folder reached by another way (through a link): the same files.
    const QString canonical = QFileInfo(records).canonicalFilePath();
    // Qt returns an empty canonical path for a folder that does not exist. The test for empty
    // keeps two missing folders from being taken for the same one.
    return !canonical.isEmpty() && canonical == QFileInfo(m_app.installation.wowPath).canonicalFilePath();
}

void LumoraMain::ShowChangeLog(const QString& report) {
    std::unique_ptr<ChangeLogWinView> view = m_views.createChangeLogView();
    if (!view)
        return;
    ChangeLogWin window(*view);
    m_view.setControlText(Control::status, QStringLiteral("Loading update report"));
    // Lets the view paint the status before the modal window takes over.
    Platform::yieldToEventLoop();
    window.ShowModal(report);
}

QString LumoraMain::DoneWithFailures(qsizetype failed) {
    return failed == 1 ? QStringLiteral("Done, but 1 file could not be installed")
                       : QStringLiteral("Done, but %1 files could not be installed").arg(failed);
}

// Ends an update whether or not files were installed. The report is passed by reference and grows
// here. The order matters: the change log sets a status of its own, so the final one comes after
// it, and the window has to be idle before the upload and the game's start.
void LumoraMain::RunPostUpdate(QString& report) {
    const QString attention = UpdateSequencer::postUpdate(m_app, *m_update, report);
    if (!attention.isEmpty()) {
        MessageDialogRequest request;
        request.icon = DialogIcon::Caution;
        request.message = QStringLiteral("Some entries of the game folder need your attention.");
        request.explanation = attention;
        m_app.platform.prompter().showMessageDialog(request);
    }
    QString text;
    if (!m_app.installation.wowPath.isEmpty()) {
        if (const FileItem game = m_app.installation.GetWoWFolder()) {
            const FileItem release = game.child(kReleaseFile);
            if (release.exists() && !release.isFolder()) {
                text = QString::fromUtf8(release.readAll());
                m_app.lumoraInstalled = true;
            }
            showVersion(GetLumoraVersion(text));
        }
    }
    // Written before the release text is appended, so the file holds the report alone while the
    // window shows both.
    if (!report.isEmpty())
        writeChangeLog(report);
    if (preference(PreferenceKeys::DontShowChangeLog) == QStringLiteral("0")) {
        if (!text.isEmpty())
            report += u'\n' + text;
        if (!report.isEmpty())
            ShowChangeLog(report);
    }
    // When nothing was installed the standing text is left alone, so the "Up to date" line set
    // just before by LumoraDownloadTOCsDone remains.
    if (!m_update->record.installed.isEmpty())
        m_view.setStandingText(LastUpdateText(QDateTime::currentDateTime(), m_update->record.installed.size()));
    // A file that could not be installed keeps the update from being done: the status says how many.
    m_view.setControlText(Control::status, m_update->record.failed.isEmpty()
                                               ? QStringLiteral("Done")
                                               : DoneWithFailures(m_update->record.failed.size()));
    // Set before the button states, which choose between "Patch Lumora" and "Install Lumora" by
    // it.
    m_app.lumoraInstalled = true;
    QString value = preference(PreferenceKeys::AutoRun);
    MainState = State::Idle;
    SetButtonStates();
    bool uploadStarted = false;
    startUpload(1, &uploadStarted);
    // Starting the game quits this program, so a running upload takes precedence over the autorun.
    if (uploadStarted)
        value = QStringLiteral("0");
    // cancelAR is read only now, so K pressed at any time during the update still prevents the
    // start.
    if (!cancelAR && value == QStringLiteral("1")) {
        // Pressing a button that is disabled does nothing.
        if (m_app.runTestServer) {
            if (m_view.isControlEnabled(Control::runtest))
                runtest_Action();
        } else if (m_view.isControlEnabled(Control::runwow)) {
            runwow_Action();
        }
    }
}

QString LumoraMain::UpToDateText(const QTime& checked) {
    return QStringLiteral("Up to date (checked ") + checked.toString(QStringLiteral("HH:mm")) + u')';
}

// The count decides the noun: the text ends in ": 1 file" or in ": 3 files", and 0 also takes the
// plural.
QString LumoraMain::LastUpdateText(const QDateTime& when, qsizetype files) {
    return QStringLiteral("Last update ") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
           QStringLiteral(": %1 %2").arg(files).arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

QString LumoraMain::StandingAtStart(const GameInstallation& installation) {
    // The record of the last installation lives until the next one cleans its backups; without it, nothing
    // is known for sure, and nothing is said.
    if (installation.wowPath.isEmpty())
        return {};
    InstallFileLayer& files = InstallFileLayer::current(LumoraContext::current());
    const QString record = InstallJournal::lastInstallPath(installation.wowPath);
    if (!files.exists(record))
        return {};
    QString unreadable;
    const std::optional<InstallJournal> journal = InstallJournal::load(files, &unreadable, record);
    // The record's modification time stands for the time of the installation and its entries for
    // the number of files. A record that cannot be read gives an empty text instead of an error.
    const QDateTime when = QFileInfo(record).lastModified();
    if (!journal || !when.isValid())
        return {};
    return LastUpdateText(when, journal->entries.size());
}

void LumoraMain::writeChangeLog(const QString& report) {
    // Beside the application; where that folder cannot be written (an installed program), in the
    // per-user data folder.
    const QByteArray bytes = report.toUtf8();
    QString error;
    // A further profile's report goes into its own folder, which is the user's to write.
    if (!m_app.installation.reportsFolder.isEmpty()) {
        if (!FileItem::fromPath(m_app.installation.reportPath(kChangeLogFile)).writeAtomically(bytes, &error) &&
            m_app.log)
            m_app.log->WarnString(
                QStringLiteral("Could not write %1: %2").arg(m_app.installation.reportPath(kChangeLogFile), error));
        return;
    }
    if (FileItem::fromPath(m_app.platform.applicationFolder()).child(kChangeLogFile).writeAtomically(bytes, &error))
        return;
    QString fallbackError;
    if (FileItem::fromPath(m_app.platform.dataFolder()).child(kChangeLogFile).writeAtomically(bytes, &fallbackError))
        return;
    // Both reasons are logged, the application folder's first. Failing to write the report does
    // not make the update fail.
    if (m_app.log)
        m_app.log->WarnString(QStringLiteral("Could not write %1: %2; %3").arg(kChangeLogFile, error, fallbackError));
}

void LumoraMain::showInstaller(InstallerView& view) {
    // It clears InstallAborted when it opens, sets it on abort, and on continue rebuilds ChangedFiles from
    // the user's choice.
    Installer installer(view, m_views, &InstallAborted);
    // Makes the window known while it is open, so that it can be closed from outside. The function
    // refers to the local installer, so it has to be removed again before this method returns.
    ProgramWindows::add(Installer::programState, &installer, [&installer] { installer.closeWindow(); });
    installer.showModal();
    ProgramWindows::remove(Installer::programState, &installer);
}

void LumoraMain::UploadDone() {
    const LumoraContext::Scope scope(m_app);
    MainState = State::Idle;
    SetButtonStates();
}

// ---- The session client's reports ----------------------------------------------------------------------

void LumoraMain::LumoraDownloadDistroDone() {
    const LumoraContext::Scope scope(m_app);
    // The flag is used up before anything else, so a later distribution fetch does not start an
    // update. If the choice cannot be applied, applyDistributionChoice has already shown the error
    // and set Idle.
    if (m_choosingDistribution) {
        m_choosingDistribution = false;
        if (m_app.dataFetcher && applyDistributionChoice(m_app.dataFetcher->currentDists()))
            startFileListFetch(false);
        return;
    }
    MainState = State::Idle;
    SetButtonStates();
}

void LumoraMain::LumoraDownloadFileListDone() {
    const LumoraContext::Scope scope(m_app);
    // Clears what the previous run left behind: an old cancel would stop this update at its first
    // test, and old records would appear in its report.
    m_update->cancelRequested = false;
    m_update->record.clear();
    m_findings = Findings{};
    SaveDists();
    if (m_app.installation.preferences && m_app.dataFetcher)
        m_app.installation.preferences->SetPref(PreferenceKeys::DBVersion.key(),
                                                QString::number(m_app.dataFetcher->dbVersion()));
    // A count of -1 stands for no stored file list at all, which makes this the first fetch.
    bool firstFetch = m_app.installation.preferences && m_app.installation.preferences->GetFileCount() == -1;
    if (m_app.installation.preferences && !firstFetch && !recordsAreTheGameFolders()) {
        // The stored sums say what was installed in another folder, not what lies in this one: its files
        // are looked at themselves, and the list is made afresh for it as on a first update.
        if (m_app.log)
            m_app.log->LogString(
                QStringLiteral("The stored file list was made in the game folder \"%1\", not in \"%2\": "
                               "running the complete check.")
                    .arg(m_app.installation.preferences->recordsFolder(), m_app.installation.wowPath));
        m_app.installation.preferences->ClearFiles();
        firstFetch = true;
    }
    // The complete check is forced here. The stored sums have just been taken from the server's
    // list, so the quick check, which trusts them, would find nothing to install.
    if (firstFetch) {
        FirstFetchFileSave();
        MainState = State::FetchingForCompleteCheck;
    }
    if (m_sequencer)
        m_sequencer->setChangeSet({});
    // Has to be read before the next line, since Checking replaces the fetching state that tells
    // the two checks apart.
    const bool completeCheck = MainState == State::FetchingForCompleteCheck;
    MainState = State::Checking;
    SetButtonStates();
    if (!m_sequencer)
        throw LumoraError(0, QStringLiteral("The file check has no session client."));
    // The check's change set is what the download fetches.
    m_sequencer->setChangeSet(m_sequencer->check(completeCheck));
    // Done before the test for a cancel, so that a check broken off does not leave records that
    // claim too much.
    if (completeCheck)
        forgetRecordsTheCheckContradicts(firstFetch);
    // Events may run during the check. A cancel by the button raises the flag, while CancelState
    // or an error also changes MainState; whoever did it has already set the controls, so nothing
    // is left to do here.
    if (m_update->cancelRequested || MainState != State::Checking || !m_sequencer)
        return;
    Platform::yieldToEventLoop();
    // A cancel that arrived in that yield ends the update here.
    if (m_update->cancelRequested || MainState != State::Checking)
        return;
    MainState = State::Downloading;
    SetButtonStates();
    m_sequencer->fetchChangedTocs();
}

void LumoraMain::forgetRecordsTheCheckContradicts(bool firstFetch) {
    // The quick check trusts the stored MD5s, and the complete check has just looked at the files
    // themselves: a file it found changed or new is recorded with the marker that matches no digest until
    // a copy with the server's contents is installed, so that the next quick check cannot take it for
    // installed, while the record keeps it a file of the compilation. On the first fetch the whole list
    // was recorded from the server before the check, so after a cancelled first check nothing of that
    // recording stays.
    if (!m_app.installation.preferences || !m_sequencer)
        return;
    if (m_update->cancelRequested && firstFetch) {
        m_app.installation.preferences->ClearFiles();
        return;
    }
    for (const LumoraFilePtr& file : std::as_const(m_sequencer->changeSet())) {
        const qint32 index = m_app.installation.preferences->GetFileIndex(file->fileName);
        // A file without a record needs no correction. The recorded spelling of the name is kept,
        // not the one from the change set, and only the sum is replaced.
        if (index >= 0)
            m_app.installation.preferences->SetFile(
                index, makeLumoraFile(m_app.installation.preferences->GetFile(index)->fileName, changedOnDiskMd5()));
    }
}

void LumoraMain::LumoraDownloadTOCsDone() {
    const LumoraContext::Scope scope(m_app);
    if (!m_sequencer)
        return;
    // Nothing has to be fetched, but files dropped from the compilation are still removed and the
    // usual end of an update follows.
    if (m_sequencer->changeSet().isEmpty()) {
        m_findings = Findings{true, 0, 0};
        m_view.setControlText(Control::status, QStringLiteral("Lumora is up to date"));
        m_view.setStandingText(UpToDateText(QTime::currentTime()));
        QString report;
        m_sequencer->removeDroppedFiles(report);
        RunPostUpdate(report);
        m_app.lumoraInstalled = true;
        return;
    }
    // The installer reads the new .toc files from their records.
    m_sequencer->readChangedTocs();
    // The extraction lets events run, so the user's cancel may have arrived; it ends the update here.
    if (m_update->cancelRequested || MainState != State::Downloading)
        return;
    // Noted before the choice, because the change set is replaced by what was chosen.
    // noteSkippedFiles compares the two.
    QStringList changedBefore;
    for (const LumoraFilePtr& file : std::as_const(m_sequencer->changeSet())) {
        if (file)
            changedBefore.append(file->fileName);
    }
    std::unique_ptr<InstallerView> installerView;
    // The installer appears only if the preference is "1" and the factory supplies a view; in
    // every other case the choice is made without asking.
    if (preference(PreferenceKeys::ShowInstaller) == QStringLiteral("1"))
        installerView = m_views.createInstallerView();
    if (installerView) {
        MainState = State::InstallerOpen;
        SetButtonStates();
        LumoraUpdateStatus(QStringLiteral("Launching installer"));
        LumoraUpdateProgressText(QString(), 1);
        showInstaller(*installerView);
        // If the state changed while the installer was open, the update was ended elsewhere and
        // its controls are set, so even the abort message below would be wrong.
        if (MainState != State::InstallerOpen)
            return;
        if (InstallAborted) {
            m_view.setControlText(Control::status, m_app.lumoraInstalled ? QStringLiteral("Update Canceled")
                                                                         : QStringLiteral("Install Canceled"));
            MainState = State::Idle;
            SetButtonStates();
            return;
        }
    } else {
        m_sequencer->setChangeSet(
            UpdateSequencer::chooseWithoutInstaller(m_sequencer->changeSet(), m_app.installation.GetWoWFolder()));
    }
    noteSkippedFiles(changedBefore);
    m_findings = Findings{m_sequencer->changeSet().isEmpty(), 0, 0};
    for (const LumoraFilePtr& file : std::as_const(m_sequencer->changeSet())) {
        if (!file)
            continue;
        ++m_findings.files;
        m_findings.bytes += file->CompressedSize;
    }
    // Nothing is downloaded for an update that could not be installed.
    if (const FileItem game = m_app.installation.GetWoWFolder()) {
        // Tests the chosen files, not all that were found changed, so leaving files out can make
        // an update possible. An empty text means that nothing stands in the way.
        const InstallPreflight preflight(m_app.installation.preferences, game,
                                         FileItem::fromPath(m_app.platform.applicationFolder()));
        const QString problem = preflight.check(m_sequencer->changeSet());
        if (!problem.isEmpty()) {
            m_view.setControlText(Control::status, QStringLiteral("Error"));
            if (m_app.log)
                m_app.log->ErrorString(problem);
            MessageDialogRequest request;
            request.icon = DialogIcon::Stop;
            request.message = QStringLiteral("The update cannot be installed.");
            request.explanation = problem;
            m_app.platform.prompter().showMessageDialog(request);
            MainState = State::Idle;
            SetButtonStates();
            return;
        }
    }
    // Also reached with an empty choice. The installer may have left its own state behind, so
    // Downloading is set anew; the files' arrival is then reported to LumoraDownloadChangedDone.
    MainState = State::Downloading;
    SetButtonStates();
    m_sequencer->download();
}

void LumoraMain::noteSkippedFiles(const QStringList& changedBefore) {
    // What the check found changed and the choice (the installer's, or the protection list's) left out;
    // a file whose block already failed is a failure, not a choice. Wherever a file is to go, it is
    // compared at its enabled location.
    // The names are looked at in place, ignoring case: an update may name tens of thousands of files.
    // Those at their disabled place are turned to their enabled one in `turned`, which the keys view.
    QStringList turned;
    // Keys may view strings in `turned`, so it is declared before the set and outlives it. The
    // list may grow meanwhile: that moves the QString objects, not the characters the keys look
    // at.
    const auto enabled = [&turned](const QString& name) {
        return CaseFoldedKey{Core::EnabledNameView(name, turned)};
    };
    // The choice keeps the check's order: a name it kept as it was is met in step, and only the others
    // are looked for among all chosen.
    const LumoraFileList& changed = m_sequencer->changeSet();
    // With A, B, C found and A, C chosen, A is met in step. B is not, so the set {A, C} is built
    // and B is noted as skipped. `next` still stands at C, which is then met in step again.
    qsizetype next = 0;
    std::optional<QSet<CaseFoldedKey>> chosen;
    for (const QString& name : changedBefore) {
        while (next < changed.size() && !changed.at(next))
            ++next;
        if (next < changed.size() && changed.at(next)->fileName == name) {
            ++next;
            continue;
        }
        // Built at the first name out of step, so a choice that left nothing out does not pay for
        // it.
        if (!chosen) {
            chosen.emplace();
            chosen->reserve(changed.size());
            for (const LumoraFilePtr& file : changed) {
                if (file)
                    chosen->insert(enabled(file->fileName));
            }
        }
        if (!chosen->contains(enabled(name)) && !m_update->record.hasFailed(name))
            m_update->record.skipped.append(name);
    }
}

void LumoraMain::LumoraDownloadChangedDone() {
    const LumoraContext::Scope scope(m_app);
    // Switches the patch and quit buttons off before any file is touched.
    MainState = State::Installing;
    SetButtonStates();
    if (!m_sequencer)
        return;
    QString report;
    const UpdateSequencer::Outcome outcome = m_sequencer->install(m_sequencer->downloadResult(), report);
    // An installation error takes the same way as a failed download, which shows it and sets Idle.
    // Dropped files are then not removed, and no final report is made.
    if (!outcome.error.isEmpty()) {
        LumoraDownloadError(outcome.error);
        return;
    }
    m_sequencer->removeDroppedFiles(report);
    RunPostUpdate(report);
}

void LumoraMain::LumoraUpdateProgressBar(qint32 value, qint32 maximum) {
    // Both are taken as absolute values (without overflowing at the lowest integer).
    maximum = maximum == std::numeric_limits<qint32>::min() ? std::numeric_limits<qint32>::max() : std::abs(maximum);
    value = value == std::numeric_limits<qint32>::min() ? std::numeric_limits<qint32>::max() : std::abs(value);
    m_view.progressReported(value, maximum);
    qint32 shownMaximum = maximum;
    qint32 shown = value;
    // The bar runs to 100 at most: 250 of 1000 is shown as 25 of 100, while 30 of 40 stays as it
    // is. A maximum of 0 gives an empty bar and avoids the division. The view has been told the
    // unscaled numbers before.
    if (maximum <= 0) {
        shownMaximum = 0;
        shown = 0;
    } else if (maximum > 100) {
        shownMaximum = 100;
        // Multiplied in 64 bits: 30,000,000 times 100 would not fit into 32. As maximum is above
        // 100 here, the quotient is not larger than value and fits again.
        shown = static_cast<qint32>(static_cast<qint64>(value) * 100 / maximum);
    }
    if (m_view.progressMaximum() != shownMaximum)
        m_view.setProgressMaximum(shownMaximum);
    // A value beyond its maximum, such as 120 of 100, fills the bar and goes no further.
    m_view.setProgressValue(std::clamp(shown, 0, shownMaximum));
    m_view.redraw(Control::LumoraProgress);
}

void LumoraMain::LumoraUpdateProgressText(const QString& text, qint32 count) {
    // Shows only every n'th text to save redrawing: with 10, counts 10 and 20 are shown and 11 is
    // not. A setting below 1 counts as 1, which also keeps the remainder from dividing by zero.
    const qint32 every = m_app.fileProgressMod < 1 ? 1 : m_app.fileProgressMod;
    if (!m_view.isControlVisible(Control::ProgressText) || count % every > 0)
        return;
    m_view.setControlText(Control::ProgressText, text);
    m_view.redraw(Control::ProgressText);
}

void LumoraMain::LumoraUpdateStatus(const QString& text) {
    m_view.setControlText(Control::status, text);
    m_view.redraw(Control::status);
}

// Schedules another attempt and returns true, or returns false once the waits add up to the idle
// timeout. A timeout of 0 sets no limit. Only the planned waits are counted, not the time the
// requests take.
bool LumoraMain::retryBusyServer() {
    const qint64 limitMs = qint64(m_app.dataFetcher->idleTimeout()) * 1000;
    if (limitMs > 0 && m_busyWaitedMs >= limitMs)
        return false;
    constexpr qint64 kLongestWaitMs = 60 * 1000;
    // The wait doubles each time up to a minute. With a first wait of 1 s and a limit of 10 s, the
    // waits are 1, 2 and 4 s and then the remaining 3 s; the next call gives up. The shift stops
    // at 20 so that many retries cannot overflow it.
    qint64 waitMs = std::min<qint64>(qint64(m_busyFirstWaitMs) << std::min(m_busyRetries, 20), kLongestWaitMs);
    if (limitMs > 0)
        waitMs = std::min(waitMs, limitMs - m_busyWaitedMs);
    m_busyWaitedMs += waitMs;
    ++m_busyRetries;
    const QString note = QStringLiteral("The server is busy; trying again in %1 s").arg(double(waitMs) / 1000.0);
    if (m_app.log)
        m_app.log->ErrorString(note + QStringLiteral(" (") + m_app.dataFetcher->errorDetail() + u')');
    m_view.setControlText(Control::status, note);
    m_view.redraw(Control::status);
    m_busyRetry.setSingleShot(true);
    // Removes the connection of the previous wait; otherwise one timeout would start several
    // fetches.
    m_busyRetry.disconnect();
    QObject::connect(&m_busyRetry, &QTimer::timeout, &m_busyRetry, [this] {
        // The timer fires from the event loop, outside the scope of the method that started it, so
        // the context is entered again.
        const LumoraContext::Scope scope(m_app);
        if (m_app.dataFetcher)
            m_app.dataFetcher->RetryFetch();
    });
    m_busyRetry.start(static_cast<int>(waitMs));
    return true;
}

void LumoraMain::LumoraDownloadError(const QString& message) {
    const LumoraContext::Scope scope(m_app);
    // No one is there to try again later: the unattended run does it itself, while the waits last.
    if (m_retryWhenBusy && m_app.dataFetcher && m_app.dataFetcher->serverBusy() && retryBusyServer())
        return;
    // From here on the update has failed for good. The waits are reset, and a pending retry or
    // distribution choice is dropped so that neither can revive it after the message. The return
    // above leaves the state and the lock as they are, since the update is still under way.
    m_busyRetry.stop();
    m_busyWaitedMs = 0;
    m_busyRetries = 0;
    m_choosingDistribution = false;
    m_view.setControlText(Control::status, QStringLiteral("Error"));
    // The session's message is followed by what it knows of the cause: the server, what went wrong and
    // where the server is set.
    const QString detail = m_app.dataFetcher ? m_app.dataFetcher->errorDetail() : QString();
    if (m_app.log)
        m_app.log->ErrorString(detail.isEmpty() ? message : message + u' ' + detail);
    MessageDialogRequest request;
    request.icon = DialogIcon::Stop;
    request.message = message;
    request.explanation = detail;
    m_app.platform.prompter().showMessageDialog(request);
    MainState = State::Idle;
    SetButtonStates();
}

void LumoraMain::ShowProgressBar() {
    m_view.setControlVisible(Control::LumoraProgress, true);
}

void LumoraMain::SetWaitCursor(bool wait) {
    m_view.setWindowCursor(wait ? MouseCursor::Wait : MouseCursor::Standard);
}

// Calls may be nested: after two blocks the first permission changes nothing and the second
// restores the button. The first block notes whether the button was enabled, and
// ApplyControlSettings keeps that note current while the block lasts.
void LumoraMain::SetQuitAllowed(bool allowed) {
    if (!allowed) {
        if (m_quitBlocks++ == 0)
            m_quitEnabledAfterSave = m_view.isControlEnabled(Control::quitButton);
        m_view.setControlEnabled(Control::quitButton, false);
        m_view.redraw(Control::quitButton);
        m_view.setQuitMenuEnabled(false);
        return;
    }
    // A permission without a block before it is ignored, so the count cannot fall below zero.
    if (m_quitBlocks == 0 || --m_quitBlocks > 0)
        return;
    m_view.setControlEnabled(Control::quitButton, m_quitEnabledAfterSave);
    m_view.redraw(Control::quitButton);
    m_view.setQuitMenuEnabled(true);
}
