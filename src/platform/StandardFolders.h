#pragma once

#include <QString>

/// The per-user folders the program keeps its files in, one file per system: the XDG folders
/// (StandardFolders_portable.cpp), or on Windows %APPDATA% for the preferences (they roam with the user)
/// and %LOCALAPPDATA% for the data.
namespace StandardFolders {

/// The folder that holds "Lumora Prefs" (the program's own folder in the user's configuration place).
QString preferences();
/// The program's own data folder (journals, locks, snapshots).
QString data();

} // namespace StandardFolders
