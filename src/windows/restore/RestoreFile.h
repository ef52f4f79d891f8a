#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "platform/FileItem.h"

class RestoreFile;
using RestoreFilePtr = std::shared_ptr<RestoreFile>;

/// One item of the cleaned folder as the restore window holds it: an addon, or a folder or file inside one.
/// The list's rows refer to these records by their item number.
class RestoreFile {
public:
    /// The item's display name (folder) or name (file).
    QString name;
    /// The item in the cleaned folder.
    FileItem File;
    /// To be protected from updates after the restore (column NU).
    bool nopatch = false;
    /// To be restored into Interface\DisabledAddOns (column RD); starts true for an item cleaned from there.
    bool disabled = false;
    /// The folder's contents, in the folder's order.
    QList<RestoreFilePtr> Children;
    /// Never filled; shown in the hidden column ExpandName.
    QString fullname;
    /// Chosen to be restored (column AddOn).
    bool Install = false;
    /// The relative name the item had before it was cleaned ("Interface\DisabledAddOns\X\a.lua"), taken
    /// from its place below the cleaned folder.
    QString originalName;
};
