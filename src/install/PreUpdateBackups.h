#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "platform/FileItem.h"

class LumoraContext;

/// The ".PreUpdate" backups an installation leaves beside the files it replaced: finding them, and
/// deleting those of the previous update before the next one makes its own.
namespace Install {

/// Appends every item below the folder whose name contains ".PreUpdate", depth first, a folder after its
/// contents. Unless quiet, reports each folder to the context's window before and after searching it. Linked folders
/// are not entered: their contents may lie outside the game folder, and a link can lead back into its own tree. Folders
/// whose absolute paths are in skip are not entered (an update's own new folders hold no backups).
void RollBackFind(LumoraContext& context, const FileItem& folder, QList<FileItem>& list, bool quiet,
                  const QSet<QString>* skip = nullptr);
/// Deletes the backups of the game folder ("Lumora.txt.PreUpdate" and every backup below "Interface")
/// unless lastIndex is -1 (nothing is about to be installed). Deletes that fail are not reported.
/// Folders in skip (absolute paths) are not searched.
void CleanPreUpdateFiles(LumoraContext& context, qint32 lastIndex, const QSet<QString>* skip = nullptr);
/// Deletes the backups of the given game folder and its Interface folder, as CleanPreUpdateFiles does
/// for the current one. Folders the update leaves alone because their names differ only in case from the
/// ones it uses (UpdateFindings) are not searched either.
void CleanPreUpdateFilesIn(LumoraContext& context, const FileItem& game, const FileItem& interface,
                           const QSet<QString>* skip = nullptr);

} // namespace Install
