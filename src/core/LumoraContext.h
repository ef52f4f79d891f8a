#pragma once

#include <functional>
#include <memory>

#include <QRecursiveMutex>
#include <QSet>
#include <QString>

#include "core/GameInstallation.h"
#include "platform/PlatformServices.h"

class DataUpload;
class LoggingClass;
class LumoraRetrieveData;
class MainWindowHooks;
class TOCManager;
class UpdateRun;

/// The context one update runs in: the game installation it works on and the services and options of the
/// run. The objects are owned by whoever runs the program (the main window's logic, a command, a test) and
/// set here for as long as they live. The main window's logic holds its context and hands it down; the
/// session client and the upload enter it again when the network calls them back, so two windows'
/// updates in one process each see their own.
class LumoraContext {
public:
    /// The context entered last (see Scope); the program's own while none is.
    static LumoraContext& current();

    /// Enters a context for as long as it lives; the one entered before is current again after.
    class Scope {
    public:
        explicit Scope(LumoraContext& context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        LumoraContext* m_previous;
    };

    /// Where the steps report their status and progress: the main window, or nothing while there is none.
    MainWindowHooks& progress() const;

    /// Sets everything but the platform services to its start-up default (objects become nullptr; they are
    /// not deleted).
    void resetToDefaults();

    GameInstallation installation;
    /// The prompter, trash, credential store and folders of the run; kept by resetToDefaults.
    PlatformServices platform;
    /// The update that runs in this context, or the last one (see UpdateRun::of).
    std::shared_ptr<UpdateRun> update;

    bool lumoraInstalled = false;
    qint32 fileProgressMod = 1;
    bool disableLogging = false;
    LumoraRetrieveData* dataFetcher = nullptr;
    DataUpload* dataUploader = nullptr;
    /// The parsed .toc files and their dependency graph.
    TOCManager* addOnTocs = nullptr;
    bool dontAutoUpdate = true;
    bool skipMissingCheck = false;
    bool clearAddOnSelections = false;
    bool removeFileProtection = false;
    bool runTestServer = false;
    bool cleanBlizzard = false;
    bool installSetsProtected = false;
    LoggingClass* log = nullptr;
    /// Which window is in front.
    qint32 programState = 0;
    QRecursiveMutex* rollBackCritical = nullptr;
    /// The main window as the logic below the windows sees it; nullptr while there is none.
    MainWindowHooks* mainWindow = nullptr;
    /// Set when the program has been asked to quit (for example after the game-folder prompt was given up).
    bool quitting = false;
    /// The background colour of selected list rows as 0xAARRGGBB; opaque black until start-up sets it.
    quint32 selectedColor = 0xFF000000u;
    /// Shows the distribution chooser modally; installed by the window layer. Without it (unattended
    /// runs, tests) no chooser is shown.
    std::function<void()> showDistroChooser;
    /// The faults of protection lists the user has heard of: each once per run, whichever step meets it.
    QSet<QString> protectionFaultsTold;
    /// Set for a run that only looks (the update check): the check creates, changes and removes nothing in
    /// the game folder.
    bool lookOnly = false;
};
