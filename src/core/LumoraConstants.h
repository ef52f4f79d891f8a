#pragma once

#include <QRecursiveMutex>
#include <QString>

class DataUpload;
class LoggingClass;
class LumoraPreferences;
class LumoraRetrieveData;
class MainWindowHooks;
class TOCManager;

/// The program-wide state. The object globals are created once at start-up and live for the whole run.
namespace LumoraConstants {

extern bool gLumoraInstalled;
extern qint32 gFileProgressMod;
extern bool gDisableLogging;
extern LumoraRetrieveData* gDataFetcher;
extern DataUpload* gDataUploader;
extern LumoraPreferences* gPreferences;
extern TOCManager* gAddOnTocs;
extern bool gDontAutoUpdate;
extern bool gSkipMissingCheck;
extern bool gClearAddOnSelections;
extern bool gRemoveFileProtection;
extern bool gRunTestServer;
extern bool gCleanBlizzard;
extern bool gInstallSetsProtected;
extern LoggingClass* gLog;
extern qint32 gProgramState;
/// The saved reference of the game folder: on this platform its absolute path. Empty while unknown.
extern QString gWowPath;
extern QRecursiveMutex* gRollBackCritical;

/// The main window as the logic below the windows sees it; nullptr while there is none.
extern MainWindowHooks* gMainWindow;
/// Set when the program has been asked to quit (for example after the game-folder prompt was given up).
extern bool gQuitting;
/// Set for a run that only looks (the update check): the check creates, changes and removes nothing in
/// the game folder.
extern bool gLookOnly;

/// Sets every global above to its start-up default (objects become nullptr; they are not deleted).
void resetToDefaults();

} // namespace LumoraConstants
