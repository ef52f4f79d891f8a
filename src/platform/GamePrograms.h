#pragma once

#include <QList>
#include <QString>

#include "platform/FileItem.h"

/// Where the game lies and what starts it on this system, one file per system (GamePrograms_portable.cpp:
/// the application bundles; GamePrograms_windows.cpp: the game's executables and where it is installed).
namespace GamePrograms {

/// The game's launcher for a game folder (it need not exist).
FileItem launcherIn(const FileItem& gameFolder);
/// The game's own program in a game folder (it need not exist).
FileItem gameIn(const FileItem& gameFolder);
/// Game folders found without asking, the likeliest first: where the game's installer recorded it, and
/// the usual places. Only existing folders.
QList<FileItem> knownGameFolders();

} // namespace GamePrograms
