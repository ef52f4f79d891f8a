#pragma once

#include "core/LumoraFile.h"

/// The program-wide file list of the chosen distribution and the cancel request of the check and the
/// extraction. The check and installation operations of the same module live in the installation store.
namespace FileCheckingAndInstallFunctions {

extern LumoraFileList CurrentFiles;
extern bool gFCCancel;

} // namespace FileCheckingAndInstallFunctions
