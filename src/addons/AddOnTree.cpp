/*
 * Keeps one tree of addon nodes that can be filled from the two addon folders on disk or from file
 * names in a list. A rebuild from disk first marks the top-level items as not found, lets the
 * caller set addfolder again on those it meets, drops the rest, and then brings kept children up
 * to date. Placing a listed file walks its name downwards and makes the nodes that are missing.
 * Lookups below the game folder share two caches, which hold only for the current game folder and
 * the current state of the disk.
 */
#include "addons/AddOnTree.h"

#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/RelativeNames.h"
#include "layout/AddOnPlaces.h"
#include "layout/LumraFunctions.h"
#include "platform/Platform.h"

void AddOnTree::setGame(const FileItem& game) {
    // Setting the same folder again keeps the caches; their keys are relative names, so under
    // another game folder their answers would be wrong.
    if (!(game == m_game))
        forgetLookups();
    m_game = game;
}

void AddOnTree::clear() {
    m_addOns.clear();
    forgetLookups();
}

// Only the name is set on a new item. Its fullname stays empty, which is how insertFile later
// recognises a node it still has to name.
AddOnItemPtr AddOnTree::addOn(const QString& name, bool* made) {
    AddOnItemPtr item = m_addOns.value(name);
    if (made)
        *made = !item;
    if (!item) {
        item = std::make_shared<AddOnItem>();
        item->name = name;
        m_addOns.insert(name, item);
    }
    return item;
}

// ---------------------------------------------------------------------------------------------------------
// Building from disk

void AddOnTree::forEachAddOnFolderEntry(const std::function<void(Folder, const FileItem&)>& visit) {
    for (const Folder folder : {Folder::AddOns, Folder::DisabledAddOns}) {
        // Each folder is looked up when its turn comes, after the first one's entries were visited.
        const FileItem item = folder == Folder::AddOns
                                  ? LumraFunctions::GetWowAddOnFolder(LumoraContext::current().installation)
                                  : LumraFunctions::GetWowDisabledAddonFolder(LumoraContext::current().installation);
        if (!item)
            continue;
        // The list is taken before the first visit, so an entry that appears in the folder while
        // the event loop runs is not visited in this pass.
        const QList<FileItem> entries = item.entries();
        for (const FileItem& entry : entries) {
            visit(folder, entry);
            Platform::yieldToEventLoop();
        }
    }
}

void AddOnTree::markAllNotFound() {
    for (const Dictionary::Entry& entry : m_addOns.entries()) {
        if (AddOnItem* item = entry.value.get()) {
            // An empty addfolder is the mark that dropNotFound looks for. Children are left alone
            // here, so they still point at their old places until refreshChildren has run.
            item->addfolder = FileItem();
            item->InAddon = false;
            item->InDisabled = false;
            item->disabled = false;
        }
    }
}

void AddOnTree::dropNotFound(Dictionary& dictionary) {
    // The keys are copied first, so removing entries does not disturb the loop.
    const QList<QString> keys = dictionary.keys();
    for (const QString& key : keys) {
        const AddOnItemPtr item = dictionary.value(key);
        if (!item || !item->addfolder)
            dictionary.remove(key);
    }
}

void AddOnTree::readChildren(AddOnItem& parent, UnifiedNoPatch& registry) {
    // Empty children stand for "not read yet", so a folder without usable entries is listed again
    // on each call. The event loop runs during the reading, so the caller has to keep the parent
    // alive until the return.
    if (!parent.children.isEmpty() || !parent.addfolder.isFolder() || parent.addfolder.isAlias())
        return;
    const QList<FileItem> entries = parent.addfolder.entries();
    for (const FileItem& entry : entries) {
        const QString name = entry.isFolder() ? entry.displayName() : entry.name();
        if (name.startsWith(u'.') || name.contains(QStringLiteral("nopatch"), Qt::CaseInsensitive) ||
            name.contains(QStringLiteral(".PreUpdate"), Qt::CaseInsensitive)) {
            Platform::yieldToEventLoop();
            continue;
        }
        auto child = std::make_shared<AddOnItem>();
        child->addfolder = entry;
        child->name = name;
        // These flags are copies taken at this moment; a later change on the parent reaches the
        // children only through refreshChildren.
        child->blizzard = parent.blizzard;
        child->lumora = parent.lumora;
        child->disabled = parent.disabled;
        child->InAddon = parent.InAddon;
        child->InDisabled = parent.InDisabled;
        child->depth = parent.depth + 1;
        child->fullname = LumraFunctions::BuildAddOnFileNameFromAbs(entry.absolutePath());
        // Protection is asked for each entry rather than inherited, and needs the fullname set
        // just before.
        child->protect = registry.IsProtected(child->fullname, entry);
        // The key here is the whole relative name, whereas insertFile keys children by their
        // single name part. Children from both ways in one item would not find each other.
        parent.children.insert(child->fullname, child);
        Platform::yieldToEventLoop();
    }
}

// An item without children needs nothing, as readChildren will read its folder when it is wanted.
// Entries that are new on disk are not added to children already read.
void AddOnTree::refreshChildren(AddOnItem& parent, UnifiedNoPatch& registry) {
    if (parent.children.isEmpty())
        return;
    if (!parent.addfolder.isFolder() || parent.addfolder.isAlias()) {
        parent.children.clear();
        return;
    }
    // The fullname is the key and can change when the addon moves, so the children go into a new
    // dictionary instead of staying under their old keys.
    Dictionary kept;
    for (const Dictionary::Entry& entry : parent.children.entries()) {
        const AddOnItemPtr& child = entry.value;
        if (!child || !child->addfolder)
            continue;
        bool exists = false;
        const FileItem now = parent.addfolder.child(child->addfolder.name(), &exists);
        if (!exists)
            continue;
        child->addfolder = now;
        child->blizzard = parent.blizzard;
        child->lumora = parent.lumora;
        child->disabled = parent.disabled;
        child->InAddon = parent.InAddon;
        child->InDisabled = parent.InDisabled;
        child->depth = parent.depth + 1;
        child->fullname = LumraFunctions::BuildAddOnFileNameFromAbs(now.absolutePath());
        child->protect = registry.IsProtected(child->fullname, now);
        // The child's own addfolder, flags and depth must be set before this call, because the
        // next level takes them from it.
        refreshChildren(*child, registry);
        kept.insert(child->fullname, child);
    }
    parent.children = std::move(kept);
}

// ---------------------------------------------------------------------------------------------------------
// Building from the file list

AddOnTree::Placement AddOnTree::insertFile(const LumoraFilePtr& file) {
    Placement placement;
    if (!m_game || !file)
        return placement;
    const LumraFunctions::InterfacePlace place = LumraFunctions::SplitInterfacePrefix(file->fileName);
    QString path = place.rest;
    QString prefix = place.prefix;
    Dictionary* dictionary = &m_addOns;
    AddOnItemPtr parent;
    qint32 depth = 0;
    // Each pass takes one folder off the front of path. For a rest of "X\Libs\a.lua", X gets depth
    // 0 and nameInAddOn becomes "Libs\a.lua", Libs gets depth 1, and "a.lua" is left for the file
    // node at depth 2.
    for (qsizetype p = path.indexOf(u'\\'); p >= 0; p = path.indexOf(u'\\')) {
        const QString first = path.left(p);
        const QString rest = path.mid(p + 1);
        const QString folderName = prefix + first + u'\\';
        AddOnItemPtr node = dictionary->value(first);
        bool named = false;
        if (!node) {
            node = std::make_shared<AddOnItem>();
            node->name = first;
            node->fullname = folderName;
            node->depth = depth;
            // A new top-level node has no parent to copy from, so both flags stay false until the
            // caller sets them; the named mark in placement.folders shows which nodes are new.
            if (parent) {
                node->InDisabled = parent->InDisabled;
                node->InAddon = parent->InAddon;
            }
            dictionary->insert(first, node);
            named = true;
        } else if (node->fullname.isEmpty()) {
            // The node was made earlier without a place, as addOn does, and counts as named by
            // this insertion.
            node->fullname = folderName;
            named = true;
        }
        if (depth == 0)
            placement.nameInAddOn = rest;
        placement.folders.append({node, named});
        dictionary = &node->children;
        prefix = folderName;
        path = rest;
        parent = node;
        ++depth;
    }
    // A node already under this name is kept with the cfile it has. The caller still gets the
    // folders and nameInAddOn, but no file.
    if (dictionary->value(path))
        return placement;
    auto node = std::make_shared<AddOnItem>();
    node->cfile = file;
    node->name = path;
    node->fullname = prefix + path;
    node->depth = depth;
    if (parent) {
        node->InDisabled = parent->InDisabled;
        node->InAddon = parent->InAddon;
    }
    dictionary->insert(path, node);
    placement.file = node;
    return placement;
}

// ---------------------------------------------------------------------------------------------------------
// Lookups

FileItem AddOnTree::itemOf(const QString& relativeName) {
    // A file found in its folder's item (itself looked up once) is the same item the lookup from the game
    // folder gives, at the cost of one step.
    QString name = relativeName;
    // Without its trailing "\", a folder name splits like a file name: "A\B\" becomes folder "A"
    // and child "B".
    if (name.endsWith(u'\\'))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf(u'\\');
    if (slash > 0) {
        const QString key = name.left(slash).toCaseFolded();
        auto known = m_folderItems.constFind(key);
        // A folder that was not found is stored too, so its files do not repeat the search for it.
        // The case-folded key lets different spellings share one entry.
        if (known == m_folderItems.constEnd())
            known = m_folderItems.insert(key, lookUpItem(name.left(slash)));
        if (known.value().isFolder()) {
            const FileItem child = known.value().child(name.mid(slash + 1));
            if (child.exists())
                return child;
        }
    }
    // Reached when the name has no folder part, or the cached folder is missing or lacks the
    // child. The folder may exist in its own place while this one item lies only in the disabled
    // folder, so the full name is tried in both.
    return lookUpItem(relativeName);
}

FileItem AddOnTree::lookUpItem(const QString& relativeName) const {
    const FileItem item = LumraFunctions::GetFileFolderItem(relativeName, m_game, false);
    if (item.exists())
        return item;
    const QString disabled = LumraFunctions::DisabledLocation(relativeName);
    // An unchanged name has no other place to try. When neither place has the item, the one for
    // the original place is returned, so the caller must still check exists().
    if (disabled != relativeName) {
        const FileItem moved = LumraFunctions::GetFileFolderItem(disabled, m_game, false);
        if (moved.exists())
            return moved;
    }
    return item;
}

// Unlike itemOf, this does not try the disabled folder, which is why it has a cache of its own. A
// trailing "\" is not removed either, so "A\B\" asks about "A\B" itself.
bool AddOnTree::parentFolderExists(const QString& relativeName) {
    const qsizetype slash = relativeName.lastIndexOf(u'\\');
    if (slash <= 0)
        return false;
    const QString folder = relativeName.left(slash);
    const QString key = folder.toCaseFolded();
    const auto known = m_folderExists.constFind(key);
    if (known != m_folderExists.constEnd())
        return known.value();
    const bool exists = LumraFunctions::GetFileFolderItem(folder, m_game, false).isFolder();
    m_folderExists.insert(key, exists);
    return exists;
}

// Both caches also remember what was missing, so a folder created after a lookup stays unseen
// until this runs.
void AddOnTree::forgetLookups() {
    m_folderExists.clear();
    m_folderItems.clear();
}
