#pragma once

#include <QString>

#include "platform/FileItem.h"

class LumoraPreferences;

/// One game installation the program works on: its folder, known once it has been chosen (an empty path
/// while none is), and the preferences store that holds its settings, stored file list and protection.
/// The per-user places kept for the folder (its lock, install journals) are named from the folder
/// (GameFolderLock::folderKey), so two installations never share them.
class GameInstallation {
public:
    /// The game folder's absolute path; empty while no folder is known.
    QString wowPath;
    /// The preferences store of this installation; nullptr while there is none (a tool, a test).
    LumoraPreferences* preferences = nullptr;

    /// The game folder; a null item while none is known or it is gone. It never asks: the folder is
    /// chosen before any step runs (see GameFolderChoice).
    FileItem GetWoWFolder() const;
    bool hasFolder() const { return !wowPath.isEmpty(); }
};
