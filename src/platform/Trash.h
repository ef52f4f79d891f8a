#pragma once

#include "platform/FileItem.h"

/// The user's trash. An item goes to the trash of its own file system: the home trash, or the
/// ".Trash-UID" folder of the mount it lies on.
class Trash {
public:
    virtual ~Trash() = default;
    /// The folder of trashed items that a move of the given item would use (it may not exist yet).
    virtual FileItem filesFolderFor(const FileItem& item) = 0;
    virtual bool moveToTrash(const FileItem& item) = 0;
    /// Why the last move to the trash failed, as far as the trash can tell; empty when it cannot.
    virtual QString lastError() const { return {}; }
    /// Renames an item inside the trash together with its info file.
    virtual bool renameInTrash(const FileItem& trashedItem, const QString& newName) = 0;
};
