#pragma once

#include "core/GameInstallation.h"
#include "core/LumoraContext.h"
#include "core/RelativeNames.h"
#include "platform/FileItem.h"

/// The game folder and its layout: choosing the folder (asking the user when it is unknown), the interface
/// folders, and mapping relative file names onto file-system items. Relative names are outside input:
/// a component that is empty, ".", "..", or holds "/" or NUL never resolves, so nothing outside the root
/// is reached through them.
namespace LumraFunctions {

/// The context's game folder, asking the user to choose it when none is known or it is gone (up to
/// three times; giving up makes the program quit and answers a null item). Called only where the folder
/// is chosen: at start-up, when an update or the game begins; everything else takes the installation's
/// folder as it stands (GameInstallation::GetWoWFolder), which never asks. A chosen folder inside an
/// Interface folder stands for the game folder above it, unless climbOutOfInterface is false.
FileItem ChooseWoWFolder(LumoraContext& context, bool climbOutOfInterface = true);
/// Asks for the game folder up to the given number of times; a null item when the user gave up.
FileItem SelectWowFolder(LumoraContext& context, qint32 tries);
/// The installation's interface folders, created (and the user told) when missing; null without a game folder.
FileItem GetWowInterfaceFolder(const GameInstallation& installation);
FileItem GetWowAddOnFolder(const GameInstallation& installation);
FileItem GetWowDisabledAddonFolder(const GameInstallation& installation);
void CheckAndBuildWowFolders(const GameInstallation& installation);
FileItem GetWoWTestFolder(const GameInstallation& installation);
/// The item for the relative name below the root, or nothing when a folder on the way is missing (and may
/// not be created). With exists given, also whether the item exists, as the lookup found it.
FileItem GetFileFolderItem(const QString& relativeName, const FileItem& root, bool createFolders,
                           bool* exists = nullptr);
/// Moves the item into the same folder path below the destination root (the part of its path after the
/// base). Answers whether it was moved; with error given, a failure says why.
bool MoveFileWithDirPath(const FileItem& destinationRoot, const FileItem& item, const QString& base,
                         QString* error = nullptr);
void PrepareTrashForMove(const QString& folderName);
void DetermineInstallationStatus();

/// Stores the folder as the game folder: the installation's wowPath, the preference WoWPath (Base64, 76-character
/// lines) with its comment, and an immediate save.
void StoreWowFolder(LumoraContext& context, const FileItem& folder);
/// The game folder above a chosen folder: the parent of its first component named "Interface", if any.
FileItem ClimbOutOfInterface(const FileItem& chosen);
/// The comment stored with the preference WoWPath.
QString WowPathComment();

} // namespace LumraFunctions
