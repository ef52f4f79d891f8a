#pragma once

#include "core/LumoraContext.h"
#include "core/LumoraFile.h"
#include "layout/UpdateRun.h"
#include "platform/FileItem.h"

/// Deciding which files of the server's list need installing: by the contents of the installed files
/// (complete check) or by the sums recorded at the last installation (quick check). Both walk the
/// update's file list, rewrite each record's marks and answer the change set: the files to install, in
/// list order (what a cancelled check found so far). They work on the context's installation and note
/// what they find in its update (UpdateRun::of).
namespace FileCheckingAndInstallFunctions {

LumoraFileList PerformCompleteCheck(LumoraContext& context, const LumoraFileList& fileList);
LumoraFileList PerformQuickCheck(LumoraContext& context, const LumoraFileList& fileList);
/// True when the file must be installed; sets changeType 2 (missing) or 1 (other length or contents).
/// A file that cannot be read raises a LumoraError naming it.
bool CheckFile(const FileItem& item, LumoraFile& file);

/// Worker threads that digest files ahead of the complete check (and inflate downloaded blocks): -1 (the
/// default) chooses by the machine, 0 digests on the checking thread itself.
void setDigestThreads(int count);
int digestThreads();

} // namespace FileCheckingAndInstallFunctions
