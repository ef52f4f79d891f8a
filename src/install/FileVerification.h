#pragma once

#include "core/LumoraContext.h"
#include "core/LumoraFile.h"
#include "layout/UpdateRun.h"
#include "platform/FileItem.h"

/// Deciding which files of the server's list need installing: by the contents of the installed files
/// (complete check) or by the sums recorded at the last installation (quick check). Both walk
/// the context's dataFetcher's CurrentFiles, rewrite each record's marks and append the files to install to its
/// ChangedFiles in list order.
namespace FileCheckingAndInstallFunctions {

void PerformCompleteCheck();
void PerformQuickCheck();
/// True when the file must be installed; sets changeType 2 (missing) or 1 (other length or contents).
/// A file that cannot be read raises a LumoraError naming it.
bool CheckFile(const FileItem& item, LumoraFile& file);

/// Worker threads that digest files ahead of the complete check (and inflate downloaded blocks): -1 (the
/// default) chooses by the machine, 0 digests on the checking thread itself.
void setDigestThreads(int count);
int digestThreads();

} // namespace FileCheckingAndInstallFunctions
