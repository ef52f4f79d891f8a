#pragma once

#include <QHash>
#include <QString>

#include "platform/FileItem.h"

/// Maps relative names below one root as LumraFunctions::GetFileFolderItem does (never creating folders),
/// for a loop that changes nothing below the root meanwhile: the folder part of a name is resolved once
/// and remembered, so the thousands of files of a check cost one lookup each in their folder instead of
/// one per component. Use it within a FolderListingCache scope, which answers those lookups.
class RelativeNameLookup {
public:
    explicit RelativeNameLookup(FileItem root);

    /// The same answer as GetFileFolderItem(relativeName, root, false, exists).
    FileItem item(const QString& relativeName, bool* exists = nullptr);

private:
    FileItem m_root;
    // The folder part of a name, exactly as written, to the folder it resolves to (null when a folder on
    // the way is missing or the part cannot name one).
    QHash<QString, FileItem> m_folders;
};
