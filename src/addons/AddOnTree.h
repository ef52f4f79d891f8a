#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QString>

#include "addons/AddOnItem.h"
#include "core/CaseInsensitiveDictionary.h"
#include "core/LumoraFile.h"
#include "platform/FileItem.h"

class GameInstallation;
class UnifiedNoPatch;

/// The addons of the game's two addon folders, Interface\AddOns and Interface\DisabledAddOns, as a tree of
/// AddOnItem nodes: one top-level item per addon folder name (case ignored), and below each the folders and
/// files inside it. The windows that show addons (the installer, the addon manager, the restore and the
/// uninstall) build their trees here and set the items' flags by their own rules.
///
/// A tree is built from disk (the entries of the two folders; the inside of an addon read the first time it
/// is wanted) or from the server's file list (each relative name placed below its addon). A rebuild from
/// disk keeps the items of addons still found, so what hangs on them (selected, expanded, children) carries
/// over. Names from the list and from the disk only become nodes; they reach the disk only through
/// Layout::GetFileFolderItem and FileItem::child, so none names anything outside the game folder.
class AddOnTree {
public:
    using Dictionary = CaseInsensitiveDictionary<AddOnItemPtr>;
    enum class Folder { AddOns, DisabledAddOns };

    /// The game folder that relative names are looked up in; a new one forgets what the lookups learned.
    void setGame(const FileItem& game);
    const FileItem& game() const { return m_game; }

    /// The top level: addon folder name to its item. A key may hold no item yet (a name known before its
    /// item is made).
    Dictionary& addOns() { return m_addOns; }
    const Dictionary& addOns() const { return m_addOns; }
    /// Empties the top level and forgets the lookups.
    void clear();

    /// The item of the addon folder name, made and stored (depth 0, named so) when the tree has none or
    /// holds no item under the name; made, when given, tells which. The same item comes back for as long
    /// as the tree keeps the name.
    AddOnItemPtr addOn(const QString& name, bool* made = nullptr);

    // ---- Building from disk

    /// Calls visit for every entry of Interface\AddOns and then of Interface\DisabledAddOns, in each
    /// folder's order, letting the event loop run after each entry. A folder that is not there is skipped.
    static void forEachAddOnFolderEntry(const GameInstallation& installation,
                                        const std::function<void(Folder folder, const FileItem& entry)>& visit);
    /// Before a rebuild from disk: every top-level item counts as not found (no addfolder, and InAddon,
    /// InDisabled and disabled cleared).
    void markAllNotFound();
    /// After the rebuild: drops the entries that hold no item or whose item was not found again.
    static void dropNotFound(Dictionary& dictionary);
    void dropNotFound() { dropNotFound(m_addOns); }
    /// Fills the children of an item whose addfolder is a folder from its entries, the first time only
    /// (children already read are kept, with what hangs on them). Entries whose names begin with ".", or
    /// hold "nopatch" or ".PreUpdate", are left out. A child takes blizzard, lumora, disabled, InAddon and
    /// InDisabled from the parent, one more depth, its entry as addfolder, the converted relative name as
    /// fullname (also its key) and its protection from the registry. Lets the event loop run per entry.
    /// A symbolic link is never read through: what lies behind it may be outside the game folder.
    static void readChildren(AddOnItem& parent, UnifiedNoPatch& registry);
    /// After a rebuild from disk, when the item's addfolder may have moved to the other addon folder: its
    /// kept children (at every depth) are looked up again by name in its folder, take its flags again, and
    /// get their fullname (and key) and protection anew; those no longer found are dropped. What hangs on
    /// them (selected, expanded, their own children) is kept.
    static void refreshChildren(AddOnItem& parent, UnifiedNoPatch& registry);

    // ---- Building from the server's file list

    /// Where insertFile put a file.
    struct Placement {
        /// The folder nodes on the file's way, its addon first, each with whether this insertion named it
        /// (made it, or gave a node made before its fullname).
        QList<std::pair<AddOnItemPtr, bool>> folders;
        /// The file's own node; nullptr when the tree already had one there (or nothing was placed).
        AddOnItemPtr file;
        /// The file's name below its addon's folder ("X.toc" for Interface\AddOns\X\X.toc).
        QString nameInAddOn;
    };
    /// Places a file of the list below its addon: its name is split behind its interface folder
    /// (Layout::SplitInterfacePrefix) and at every "\"; each folder on the way gets a node (name,
    /// fullname ending in "\", depth, and at its making InAddon and InDisabled from its parent), and the
    /// file a node of its own (cfile, name, fullname, depth, InAddon and InDisabled). Nothing is placed
    /// without a game folder.
    Placement insertFile(const LumoraFilePtr& file);

    // ---- Lookups below the game folder, cached until forgetLookups

    /// The item of a relative name below the game folder; a name that does not exist in its own place is
    /// looked for in the disabled folder, so a disabled addon's items are found where they are. Thousands
    /// of files share a few hundred folders, so each folder is looked up once.
    FileItem itemOf(const QString& relativeName);
    /// Whether the folder that holds the relative name exists below the game folder.
    bool parentFolderExists(const QString& relativeName);
    /// Forgets what the lookups learned (after the folders were changed on disk).
    void forgetLookups();

private:
    FileItem lookUpItem(const QString& relativeName) const;

    FileItem m_game;
    Dictionary m_addOns;
    QHash<QString, bool> m_folderExists;
    QHash<QString, FileItem> m_folderItems;
};
