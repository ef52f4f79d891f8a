#pragma once

#include <QString>

#include "core/LumoraContext.h"
#include "core/LumoraFile.h"
#include "layout/UpdateRun.h"

class DownloadResult;

/// The end of an update: cutting a download's blocks into the files' contents, writing them into the game
/// folder beside ".PreUpdate" backups of what they replace, and recording what was installed in the
/// stored file list. Each step works on the context's installation and notes what it did and found in
/// the context's update (UpdateRun::of).
namespace FileCheckingAndInstallFunctions {

/// Whether the extraction keeps the files' contents in their records: always (the installer reads the
/// .toc files), or only while they fit the memory a download may take (the preference
/// MaxDownloadInMemory); past it each file is inflated again from the download as it is written.
enum class KeepContents { Always, WhenSmall };

/// Decompresses and checks the block of every downloaded file of the download, keeping the contents in
/// its record as keep says. A block that does not inflate to the file's length, lies beyond the download
/// or does not have the file's MD5 leaves the record empty, unchanged and not to be installed.
void ExtractFiles(LumoraContext& context, const DownloadResult& download, KeepContents keep = KeepContents::WhenSmall);
/// Writes every file to install, each through a temporary file and a rename, and appends one line per
/// written file to the change log; a file whose contents its record does not hold is inflated from the
/// download. A file that cannot be written stops the installation with a LumoraError after the old
/// copies are put back; the files are then no longer marked to install, so the stored file list never
/// claims them.
void SaveExtractedFiles(LumoraContext& context, const LumoraFileList& files, QString& changeLog,
                        const DownloadResult* download = nullptr);
/// Finishes or puts back an installation (or a roll-back) that a stopped run left half done, from its
/// journal at the path, and records the files of a finished one before the journal goes. The message says
/// what was found and done; empty when nothing was. Nothing is installed into the game folder while a
/// journal of it that could not be resolved is left.
QString RecoverStoppedInstallation(const QString& journal, bool* failed);
/// The same for every journal left (InstallJournal::leftJournals), whatever holds their game folders.
QString RecoverStoppedInstallation(bool* failed = nullptr);
/// Records the name (at its enabled location) and MD5 of every installed file and saves the preferences.
void SaveFiles(LumoraContext& context, const LumoraFileList& files);

} // namespace FileCheckingAndInstallFunctions
