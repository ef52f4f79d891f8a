#pragma once

#include <QString>

#include "platform/FileItem.h"

/// The moves of the addon manager between the two addon folders and into the trash. Each either happens
/// whole or leaves both places as they were, and a failure is told to the user (through the prompter) with
/// what failed, where, and the system's reason. Nothing is ever deleted: what has to make way goes to the
/// trash.
class AddOnFolderMoves {
public:
    /// Moves the item into the folder, keeping its name.
    static bool moveInto(const FileItem& item, const FileItem& folder);
    /// Makes the name free in the trash (Layout::PrepareTrashForMove) and moves the item there.
    static bool moveToTrash(const FileItem& item);
    /// Renames an entry that must make way to its name followed by a random fraction ("Foo0.394383"), then
    /// moves it to the trash; when the trash refuses it, the entry gets its name back.
    static bool trashWithRandomSuffix(const FileItem& entry);
    /// Moves the item into the folder although an entry of its name is in the way there: the entry is
    /// renamed with a random suffix, the item moved in, and only then the renamed entry goes to the trash.
    /// When the move fails, the entry gets its name back.
    static bool replaceInto(const FileItem& item, const FileItem& folder, const FileItem& inTheWay);

    /// The entry renamed to its name and a random suffix in its own folder; the null item (after the
    /// message) when the rename failed.
    static FileItem renameWithRandomSuffix(const FileItem& entry);
    /// How an item is named in messages: its relative name below the interface folders, or its path.
    static QString describe(const FileItem& item);
    /// Tells the user that something failed: "Could not " + what + ": " + reason + ".".
    static void report(const QString& what, const QString& reason);
};
