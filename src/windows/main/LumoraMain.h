#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QRecursiveMutex>
#include <QString>
#include <QTimer>

#include "core/LumoraDistribution.h"
#include "core/MainWindowHooks.h"
#include "core/UpdateRecord.h"
#include "install/UpdateRollback.h"
#include "layout/UpdateRun.h"
#include "net/LumoraDownloaderSupport.h"
#include "platform/GameFolderLock.h"
#include "windows/WindowContext.h"
#include "windows/main/LumoraMainView.h"

class DataUpload;
class GameInstallation;
class LumoraContext;
class LoggingClass;
class LumoraPreferences;
class LumoraRetrieveData;
struct PreferenceKey;
class InstallerView;
class TOCManager;
class ViewFactory;

/// The main window's logic and the controller of the update. It knows no widgets: it drives its window
/// through LumoraMainView and gets the views of the windows it opens from the ViewFactory. It creates the
/// program-wide objects at start-up and keeps them for the run.
class LumoraMain : public LumoraDownloaderSupport, public MainWindowHooks {
public:
    using Control = LumoraMainView::Control;

    /// The values of MainState, the window's activity; each has its row in the control-state table.
    struct State {
        static constexpr qint32 Opening = 0;                  ///< before the preferences are read
        static constexpr qint32 Idle = 1;                     ///< the end of every activity
        static constexpr qint32 StartupUpload = 3;            ///< game-data upload instead of a patch at start
        static constexpr qint32 FetchingForQuickCheck = 4;    ///< file list, then the quick check
        static constexpr qint32 FetchingForCompleteCheck = 6; ///< file list, then the complete check
        static constexpr qint32 InstallerOpen = 7;
        static constexpr qint32 Checking = 8;    ///< checking the installed files
        static constexpr qint32 Downloading = 9; ///< the changed .toc files, then the changed files
        static constexpr qint32 Installing = 10; ///< extracting and installing
        static constexpr qint32 AddonManagerOpen = 11;
        static constexpr qint32 ConfigurationOpen = 12;
        static constexpr qint32 LaunchingGame = 13;
        static constexpr qint32 Uninstalling = 14;
    };

    LumoraMain(LumoraMainView& view, ViewFactory& views, WindowContext context = {});
    ~LumoraMain() override;
    LumoraMain(const LumoraMain&) = delete;
    LumoraMain& operator=(const LumoraMain&) = delete;

    LumoraMainView& view() { return m_view; }
    /// Where the windows this window opens get their views.
    ViewFactory& views() { return m_views; }
    const WindowContext& context() const { return m_context; }
    /// The context this window's updates run in.
    LumoraContext& app() const { return m_app; }
    /// What the last update did (or the running one so far); emptied when a new file list arrives.
    const UpdateRecord& updateRecord() const { return m_update->record; }
    /// The status an update ends with when some of its chosen files could not be installed.
    static QString DoneWithFailures(qsizetype failed);
    /// Where things stand after a check that found nothing to install, at the time of the check.
    static QString UpToDateText(const QTime& checked);
    /// Where things stand after an update that installed files.
    static QString LastUpdateText(const QDateTime& when, qsizetype files);
    /// Where things stand at start: the record the last installation left, if any.
    static QString StandingAtStart(const GameInstallation& installation);

    // Fields of the window.
    bool cancelAR = false;
    bool cancelAP = false;
    qint32 MainState = State::Opening;
    bool InstallAborted = false;
    MouseCursor OldMouse = MouseCursor::Standard;
    bool RunStartup = true;
    bool AppQuitting = false;

    // Set before Open.
    /// Command-line switches with the effect of holding K (cancel autorun) or P (cancel autopatch).
    void setStartSwitches(bool cancelAutorun, bool cancelAutopatch);
    /// A game folder to use as if the user had chosen it in the folder prompt.
    void setGameFolderOverride(const QString& absolutePath) { m_gameFolderOverride = absolutePath; }
    /// For a run in which no folder can be chosen (the unattended one): when the game folder is not known,
    /// or the known one is not there, the user is told so and how to give one (hint, such as "give it
    /// with --wow-folder DIR") instead of being asked, and the program quits.
    void setUnknownGameFolderHint(const QString& hint) { m_unknownGameFolderHint = hint; }
    /// Which check the patch at start-up runs. AsPreferences follows AutoPatch and AlwaysCompleteCheck; the
    /// other two patch at start-up whatever AutoPatch says (unless P was held), with that check.
    enum class StartupCheck { AsPreferences, Quick, Complete };
    void setStartupCheck(StartupCheck check) { m_startupCheck = check; }
    /// For a run without a cancel button (the unattended one): a server that sends nothing for the
    /// preference IdleTimeout's seconds, or for overrideSeconds when that is not negative, ends the session
    /// with an error. Without this call sessions wait as long as the user does.
    void setServerIdleTimeout(qint32 overrideSeconds);
    /// For the unattended run: a server that answers that it is busy is asked again after growing waits,
    /// until the waits add up to the server time-out (the idle time-out; without one, for ever); only then
    /// does the update end with the busy message. Without this call the message is shown at once.
    void setRetryWhenBusy(bool retry) { m_retryWhenBusy = retry; }
    /// The first wait before asking a busy server again, in milliseconds (it doubles up to a minute).
    void setBusyRetryFirstWait(qint32 ms) { m_busyFirstWaitMs = ms > 0 ? ms : 1; }

    /// The distribution to update, by number or name, instead of the stored one (an unattended run's
    /// --distribution): looked up among those the server listed; one it does not list is an error.
    void setDistributionChoice(const QString& choice) { m_distributionChoice = choice; }

    /// What the last check found to install, once it has ended: nothing (up to date), or the files to
    /// download and their bytes.
    struct Findings {
        std::optional<bool> upToDate;
        qint64 files = 0;
        qint64 bytes = 0;
    };
    const Findings& findings() const { return m_findings; }

    // Window events.
    void Open();
    void Activate();
    /// Answers true when the key was handled.
    bool KeyDown(const QString& key);
    void Moved(qint32 left, qint32 top);
    void CancelClose(bool appQuitting);
    void Close();

    // Control actions.
    void quitButton_Action();
    void patch_Action();
    void Configure_Action();
    void addonmanager_Action();
    void uninstalllumora_Action();
    /// The menu's "Roll Back Last Update": asks, then puts the files the last update replaced back from
    /// their backups and trashes the ones it added (UpdateRollback). Only while the window is idle.
    void RollBackLastUpdate();
    void runwow_Action();
    void runtest_Action();
    void quitButton_MouseEnter();
    void quitButton_MouseExit();
    void patch_MouseEnter();
    void patch_MouseExit();
    void patch_MouseMove();

    // Start-up.
    void SetupGlobalState();
    /// The flag is on unless the key's text is "0" (a missing key reads as the table's missing value).
    void SetGlobalBoolPref(const PreferenceKey& key, bool& flag);
    void CheckKeys();
    void Startup();
    void SetWindowPosFromPrefs();
    static QString GetLumoraVersion(const QString& text);

    // The control-state table.
    void SetButtonStates();
    /// The settings text for the current MainState and situation, fragments included.
    QString ButtonStatesText();
    /// Applies a settings text item by item.
    void ApplyControlSettings(const QString& settings);
    static QString BaseFragment(qint32 mainState);
    QString SetPatchButtonText() const;
    QString SetRunWowState(const QString& fragment) const;
    QString SetTestRunWowState(const QString& fragment) const;
    QString SetProgressVisible(const QString& fragment) const;
    QString SetCancelARFields() const;

    // Activities.
    void CancelState();
    void DoCompleteCheck();
    void SaveDists();
    void FirstFetchFileSave();
    void RunPostUpdate(QString& report);
    void UploadDone() override;
    /// Puts the report into the update report window and shows it modally.
    void ShowChangeLog(const QString& report);

    // LumoraDownloaderSupport; the three progress operations also serve MainWindowHooks.
    void LumoraDownloadDistroDone() override;
    void LumoraDownloadFileListDone() override;
    void LumoraDownloadChangedDone() override;
    void LumoraUpdateProgressBar(qint32 value, qint32 maximum) override;
    void LumoraUpdateProgressText(const QString& text, qint32 count) override;
    void LumoraUpdateStatus(const QString& text) override;
    void LumoraDownloadError(const QString& message) override;
    void LumoraDownloadTOCsDone() override;

    // MainWindowHooks.
    void SetQuitAllowed(bool allowed) override;
    void ShowProgressBar() override;
    void SetWaitCursor(bool wait) override;

private:
    QString readLumoraTxt();
    void showVersion(const QString& version);
    void startUpload(qint32 mode, bool* started);
    QString preference(const PreferenceKey& key) const;
    void startFileListFetch(bool clearChangedFiles);
    /// Takes the game folder's lock for the update that starts; false (reported, window idle) when
    /// another instance holds it.
    bool lockGameFolderForUpdate();
    void forgetRecordsTheCheckContradicts(bool firstFetch);
    /// True when the stored file list was made in the current game folder: only then does the quick
    /// check's trust in it hold.
    bool recordsAreTheGameFolders() const;
    /// Takes the saved-variables snapshot of an update about to write files; false when it failed and the
    /// update was stopped.
    bool snapshotSavedVariables();
    /// After an update (or when it found nothing to install): what the release dropped leaves the game
    /// folder and the stored list, its lines going to the report.
    void removeDroppedFiles(QString& report);
    void writeChangeLog(const QString& report);
    void showInstaller(InstallerView& view);
    void launchGame(bool testClient);
    /// The window after a roll-back of the last update: the status, the run log and the release shown.
    void showRolledBack(const UpdateRollback::Result& result);

    void showDistroChooser();
    /// Stores the distribution asked for with setDistributionChoice; false (reported, window idle) when the
    /// server does not list it.
    bool applyDistributionChoice(const LumoraDistributionList& listed);
    void noteSkippedFiles(const QStringList& changedBefore);

    LumoraMainView& m_view;
    ViewFactory& m_views;
    const WindowContext m_context;
    LumoraContext& m_app;
    bool m_switchCancelAutorun = false;
    bool m_switchCancelAutopatch = false;
    QString m_gameFolderOverride;
    QString m_unknownGameFolderHint;
    StartupCheck m_startupCheck = StartupCheck::AsPreferences;
    /// The update this window runs: its file list, findings and record, kept until the next one begins.
    std::shared_ptr<UpdateRun> m_update = std::make_shared<UpdateRun>();
    bool m_serverIdleTimeout = false;
    qint32 m_serverIdleTimeoutOverride = -1;
    /// Asks a busy server again later; answers false when the waits are used up.
    bool retryBusyServer();
    bool m_retryWhenBusy = false;
    qint32 m_busyFirstWaitMs = 2000;
    qint64 m_busyWaitedMs = 0;
    qint32 m_busyRetries = 0;
    QTimer m_busyRetry;

    QString m_distributionChoice;
    /// The distribution list is being fetched to look the choice up in.
    bool m_choosingDistribution = false;
    Findings m_findings;

    // While the preferences are being written, quitButton stays disabled; an enable that arrives meanwhile
    // is kept for the end of the save.
    int m_quitBlocks = 0;
    bool m_quitEnabledAfterSave = true;

    // The program-wide objects this window created; the globals point at them.
    std::unique_ptr<LoggingClass> m_log;
    std::unique_ptr<QRecursiveMutex> m_rollBackCritical;
    std::unique_ptr<LumoraRetrieveData> m_dataFetcher;
    std::unique_ptr<LumoraPreferences> m_preferences;
    std::unique_ptr<TOCManager> m_addOnTocs;
    std::unique_ptr<DataUpload> m_dataUploader;
    /// Held from the start of an update until the window is idle again.
    GameFolderLock m_updateLock;
};
