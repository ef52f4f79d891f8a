#pragma once

#include <QStringList>

#include "core/LumoraFile.h"
#include "platform/FileItem.h"

class UpdateFindings;

/// The temporary files a replacing write leaves beside its file when the program is killed in between
/// (FileItem::replacedNameOfTemporary): the next update removes them.
namespace Install {

/// Removes, from the folders the files of the list are installed in, every plain file whose name is a
/// temporary of one of those files' names. Nothing is removed in a folder the update would not write
/// in: not through a linked addon, not beside a file of another list. Each removal is noted in
/// the update's findings and the run log.
void RemoveLeftoverTemporaries(const LumoraFileList& files, const FileItem& game, const FileItem& program,
                               UpdateFindings& findings);

/// Starts reading, in the background, the listings of the folders that the names lie in (as spelled),
/// which RemoveLeftoverTemporaries and the checks read first: given the list stored at the last update
/// while the server sends the new one, which nearly always names the same folders.
void PrefetchFolderListings(const QStringList& names, const FileItem& game);

} // namespace Install
