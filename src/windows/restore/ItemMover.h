#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/FileItem.h"

/// Moves the items of a restore and tells, in the system's words, why a step failed. Within one file
/// system a move is a rename. Across file systems the item is copied under a hidden name beside its
/// target, the copy renamed into place and only then the original removed, so a failure at any point
/// (a full disk, a read-only folder) leaves the original whole and no half-made copy behind.
class ItemMover {
public:
    /// Moves the item into the folder under the new name, which must not be taken there (names compare
    /// without regard to case). Answers false, with the reason, and changes nothing when it cannot.
    static bool move(const FileItem& item, const FileItem& folder, const QString& newName, QString* reason);
    /// Walks the components down from the root, creating each folder that is missing. Answers the last
    /// folder, or the null item (with the reason) when a component cannot be a folder or cannot be made;
    /// made receives the folders this call created, outermost first.
    static FileItem makeFolders(const FileItem& root, const QStringList& components, QList<FileItem>* made,
                                QString* reason);
    /// Removes the folders that are still empty, innermost first (undoes makeFolders after a failure).
    static void removeEmptyFolders(const QList<FileItem>& folders);
};
