#pragma once

#include <QString>

#include "core/LumoraFile.h"
#include "platform/FileItem.h"

/// Where the files of an addon lie in the two addon folders, Interface\AddOns and Interface\DisabledAddOns:
/// the text side of relative names below them, and moving a download's names to the folder its addon is
/// kept in. Markers are found without regard to case.
namespace Layout {

/// A relative name split behind its leading interface folder: the prefix "Interface\AddOns\",
/// "Interface\DisabledAddOns\" or "Interface\" (the first of them the name contains, looked for in that
/// order) and what follows its first occurrence. A name without any of them has no prefix and stays whole.
struct InterfacePlace {
    QString prefix;
    QString rest;
};
InterfacePlace SplitInterfacePrefix(const QString& relativeName);

/// True for a name in one of the two addon folders: it contains "Interface\AddOns\" or
/// "Interface\DisabledAddOns\".
bool IsInAddOnFolders(const QString& name);
/// True for a file inside an addon's folder (Interface\AddOns\X\...), not loose in Interface\AddOns.
bool IsInsideAddOnFolder(const QString& fileName);

/// A relative name with the first "\AddOns\" turned into "\DisabledAddOns\"; EnabledName undoes it.
QString DisabledName(const QString& relativeName);
/// A file's name for the folder its addon is to be in: the disabled location when disabled, the enabled
/// name otherwise. A name already in that folder is kept as it is, so an addon folder that happens to be
/// called AddOns is never renamed.
QString PlacedName(const QString& name, bool disabled);
/// The relative name of a file inside an addon's folder in Interface\DisabledAddOns.
QString DisabledAddOnFileName(const QString& addOn, const QString& nameInAddOn);

/// The addon folder of a file in Interface\AddOns ("Interface\AddOns\X" for "Interface\AddOns\X\Y.lua",
/// the first two components compared without regard to case); empty for a name with fewer than four
/// components or elsewhere.
QString AddOnFolderOfFile(const QString& fileName);

/// Renames every file of an addon that is kept disabled (its folder exists in Interface\DisabledAddOns and
/// not in Interface\AddOns below the game folder) to its disabled location, so that its changed files are
/// written where the addon is instead of starting a second, partial copy among the enabled ones. Each
/// addon's folders are looked up once.
void KeepDisabledAddOnsInPlace(const LumoraFileList& files, const FileItem& game);

} // namespace Layout
