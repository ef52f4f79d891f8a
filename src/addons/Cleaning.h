#pragma once

#include <QList>
#include <QString>

#include "core/RelativeNames.h"
#include "platform/FileItem.h"

class LumoraContext;
class UnifiedNoPatch;

/// Cleaning of foreign addons: the part of the game-folder module that moves addons and stray files that
/// are not part of the installed distribution out of the two addon folders into "Interface\Cleaned Addons"
/// (and from there, when so set, into the trash). Nothing is ever deleted: an item that cannot be moved
/// stays where it was.
namespace LumraFunctions {

/// Runs one cleaning of the context's installation when the preference KeepClean is on, appending a "Cleaned: " line
/// per item to the report and, when the cleaned folder really went to the trash, the line that says so. The files of
/// alsoKeep (relative names) are kept as if they were part of the compilation.
void PerformCleaning(LumoraContext& context, QString& report, const QStringList& alsoKeep = {});

/// Whether cleaning passes over an item of this name wherever it lies: hidden items, earlier cleanings,
/// protection markers, backups and, unless the context's cleanBlizzard is set, the game maker's own addons.
bool LeftAloneByCleaning(const QString& name);

/// Appends the foreign items of the folder to the list. At top level the folder is one of the two addon
/// folders; below it, the folder of a compilation addon (only its direct entries are looked at).
void CheckDirectoryForCleaning(QList<FileItem>& list, LumoraItemDictionary& items, const FileItem& folder,
                               UnifiedNoPatch& registry, bool topLevel);

/// The names of the compilation's addons (value 0): the addon folder of every stored file name of
/// exactly four components that begins with "Interface".
LumoraItemDictionary BuildLumoraAddOns();

} // namespace LumraFunctions
