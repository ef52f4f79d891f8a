#pragma once

#include <QString>

#include "core/FileCheckingAndInstallFunctions.h"
#include "core/LumoraFile.h"

class DownloadResult;

/// The end of an update: cutting a download's blocks into the files' contents, writing them into the game
/// folder beside ".PreUpdate" backups of what they replace, and recording what was installed in the
/// stored file list.
namespace FileCheckingAndInstallFunctions {

/// Decompresses the block of every downloaded file of the download into its record. A block that does not
/// inflate to the file's length, lies beyond the download or does not have the file's MD5 leaves the
/// record empty, unchanged and not to be installed.
void ExtractFiles(const DownloadResult& download);
/// Writes every file to install, each through a temporary file and a rename, and appends one line per
/// written file to the change log. A file that cannot be written stops the installation with a
/// LumoraError after its old copy is put back; it and the files after it are then no longer marked to
/// install, so the stored file list never claims them.
void SaveExtractedFiles(const LumoraFileList& files, QString& changeLog);
/// Finishes or puts back an installation that a stopped run left half done (its journal names it), and
/// records the files of a finished one. The message says what was found and done; empty when nothing was.
/// Nothing is installed while a journal that could not be resolved is left.
QString RecoverStoppedInstallation(bool* failed = nullptr);
/// Records the name (at its enabled location) and MD5 of every installed file and saves the preferences.
void SaveFiles(const LumoraFileList& files);

} // namespace FileCheckingAndInstallFunctions
