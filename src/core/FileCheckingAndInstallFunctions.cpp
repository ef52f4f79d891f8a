/*
 * Defines the shared list and the cancel flag, which starts false.
 */
#include "core/FileCheckingAndInstallFunctions.h"

namespace FileCheckingAndInstallFunctions {

LumoraFileList CurrentFiles;
bool gFCCancel = false;

} // namespace FileCheckingAndInstallFunctions
