/*
 * Defines the program-wide globals with their start-up values and can put them back to those
 * values. Each default stands twice, in the definition and in resetToDefaults, so a change to one
 * must be made in the other too. No lock is taken here, so a reset is not atomic for other
 * threads.
 */
#include "core/LumoraConstants.h"

namespace LumoraConstants {

bool gLumoraInstalled = false;
qint32 gFileProgressMod = 1;
bool gDisableLogging = false;
LumoraRetrieveData* gDataFetcher = nullptr;
DataUpload* gDataUploader = nullptr;
LumoraPreferences* gPreferences = nullptr;
TOCManager* gAddOnTocs = nullptr;
bool gDontAutoUpdate = true;
bool gSkipMissingCheck = false;
bool gClearAddOnSelections = false;
bool gRemoveFileProtection = false;
bool gRunTestServer = false;
bool gCleanBlizzard = false;
bool gInstallSetsProtected = false;
LoggingClass* gLog = nullptr;
qint32 gProgramState = 0;
QString gWowPath;
QRecursiveMutex* gRollBackCritical = nullptr;
MainWindowHooks* gMainWindow = nullptr;
bool gQuitting = false;
bool gLookOnly = false;

void resetToDefaults() {
    gLumoraInstalled = false;
    gFileProgressMod = 1;
    gDisableLogging = false;
    // Only the pointer is dropped, so whoever must delete the object needs a pointer of its own.
    gDataFetcher = nullptr;
    gDataUploader = nullptr;
    gPreferences = nullptr;
    gAddOnTocs = nullptr;
    gDontAutoUpdate = true;
    gSkipMissingCheck = false;
    gClearAddOnSelections = false;
    gRemoveFileProtection = false;
    gRunTestServer = false;
    gCleanBlizzard = false;
    gInstallSetsProtected = false;
    gLog = nullptr;
    gProgramState = 0;
    gWowPath.clear();
    gRollBackCritical = nullptr;
    gMainWindow = nullptr;
    gQuitting = false;
    gLookOnly = false;
}

} // namespace LumoraConstants
