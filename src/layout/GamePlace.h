#pragma once

#include <QString>

#include "platform/FileItem.h"

class UpdateFindings;

/// What lies on the way from the game folder to the relative name of a file, as an update must know it
/// before it reads or writes there. The rules:
///
/// - The game's own folders, Interface and Interface\AddOns or Interface\DisabledAddOns, are followed when
///   they are symbolic links (players move them to another disk). One that is a file, anything else but
///   a folder, or a link to nothing breaks the layout: nothing can be installed until the user moves it.
/// - Below those, an addon whose folder is a symbolic link, or that holds one on the way to the file
///   (a folder or the file itself), is Linked: nothing is ever written, renamed or removed through it. A
///   link to nothing in the place of the file itself is not: the link (never its target) is replaced.
/// - An entry of another kind on the way (a file where a folder belongs, a folder where the file belongs,
///   anything that is neither) is WrongKind: that file cannot be installed until the user moves it.
/// - Names are looked up ignoring case (FileItem::child: the exact spelling, else the first in folder
///   order). A folder on the way holding several names that differ only in case is noted in
///   UpdateFindings; the one used is the one the lookup gives.
class GamePlace {
public:
    enum class Way {
        Clear,         ///< the file may be written at item (its folders exist or were created)
        MissingFolder, ///< a folder on the way is missing (and was not to be created)
        WrongKind,     ///< obstacle is of another kind than the place needs
        Linked,        ///< the name lies in an addon that is or holds a symbolic link: obstacle
        LayoutBroken,  ///< obstacle, one of the game's own folders, is not a folder
        CannotCreate,  ///< a missing folder on the way, obstacle, could not be created: reason says why
        Unsafe,        ///< a component is empty, ".", "..", or holds "/" or NUL
    };

    /// Inspects the name below the game folder; with createFolders, missing folders on a way that is
    /// otherwise clear are created (never inside a Linked addon). Folders holding names that differ only in
    /// case are noted in `findings`.
    static GamePlace inspect(const QString& relativeName, const FileItem& game, bool createFolders,
                             UpdateFindings& findings);

    Way way = Way::Unsafe;
    /// The item for the name, existing or not, for reading: also for a Linked name (through the link).
    /// Null when a folder on the way is missing or is not a folder.
    FileItem item;
    /// What the item is.
    FileItem::Shape shape;
    FileItem obstacle;
    /// For a Linked place, the relative name of the addon folder the name lies in ("Interface\AddOns\X", as
    /// on disk).
    QString addOnFolder;
    /// What the obstacle's place needs: "the file", "a folder" or "the game's folder NAME".
    QString needed;
    /// Why a folder could not be created, in the system's words.
    QString reason;

    /// True for an item that is there to be read or replaced: a file, or a link to one.
    bool holdsFile() const { return shape.kind == FileItem::Kind::File; }
};
