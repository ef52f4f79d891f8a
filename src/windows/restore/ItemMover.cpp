/*
 * Moves files and folders for a restore and keeps the cached folder listings in step with the
 * disk. A move tries a rename first and copies only when the rename reports another volume.
 * makeFolders prepares the way to a target and lists what it created, which removeEmptyFolders
 * takes back when the move then fails.
 */
#include "windows/restore/ItemMover.h"

#include <QRandomGenerator>

#include "platform/FileSystemCalls.h"
#include "platform/FolderListingCache.h"

namespace {

QString parentPath(const QString& path) {
    return FileSystemCalls::parentPath(path);
}

// A move changes three things the cache may hold: the listings inside the moved item, the folder
// it left and the folder it entered.
void changed(const QString& itemPath, const QString& folderPath) {
    FolderListingCache::invalidateTree(itemPath);
    FolderListingCache::invalidate(parentPath(itemPath));
    FolderListingCache::invalidate(folderPath);
}

} // namespace

bool ItemMover::move(const FileItem& item, const FileItem& folder, const QString& newName, QString* reason) {
    QString ignored;
    QString& why = reason ? *reason : ignored;
    // An alias passes even when exists() is false, so a link can be moved as a link.
    if (!item.exists() && !item.isAlias()) {
        why = QStringLiteral("it is no longer there");
        return false;
    }
    if (!folder.isFolder()) {
        why = QStringLiteral("the folder %1 is not there").arg(folder.absolutePath());
        return false;
    }
    bool taken = false;
    const FileItem target = folder.child(newName, &taken);
    if (!target) {
        why = QStringLiteral("\"%1\" cannot be a name in a folder").arg(newName);
        return false;
    }
    if (taken) {
        why = QStringLiteral("%1 is already there").arg(target.absolutePath());
        return false;
    }
    const QString from = item.absolutePath();
    const QString to = target.absolutePath();
    bool otherVolume = false;
    if (FileSystemCalls::renameOnVolume(from, to, &otherVolume, &why)) {
        changed(from, folder.absolutePath());
        return true;
    }
    // On the same volume a copy would not help; the rename has already filled in the reason.
    if (!otherVolume)
        return false;
    // The copy is made in the target folder itself, so that the last step is a rename on one
    // volume. "Foo" becomes ".Foo.restoring-" and a random number in base 36, which keeps it apart
    // from remains of an earlier try.
    const QString temporary = folder.absolutePath() + QStringLiteral("/.") + newName + QStringLiteral(".restoring-") +
                              QString::number(QRandomGenerator::global()->generate(), 36);
    bool copied = FileSystemCalls::copyTree(from, temporary, &why);
    if (copied && !FileSystemCalls::renameOnVolume(temporary, to, &otherVolume, &why))
        copied = false;
    if (!copied) {
        // Reached after a broken copy as well as after a failed rename; in both cases the original
        // is untouched and the temporary tree goes.
        FileSystemCalls::removeTree(temporary);
        FolderListingCache::invalidate(folder.absolutePath());
        return false;
    }
    // The copy stands in its place; an original that cannot be removed whole stays behind in the cleaned
    // folder, which is no loss.
    FileSystemCalls::removeTree(from);
    changed(from, folder.absolutePath());
    return true;
}

FileItem ItemMover::makeFolders(const FileItem& root, const QStringList& components, QList<FileItem>* made,
                                QString* reason) {
    QString ignored;
    QString& why = reason ? *reason : ignored;
    FileItem current = root;
    for (const QString& component : components) {
        bool exists = false;
        const FileItem next = current.child(component, &exists);
        if (!next) {
            why = QStringLiteral("\"%1\" cannot be a name in a folder").arg(component);
            return {};
        }
        if (!exists) {
            QString failure;
            if (!FileSystemCalls::makeFolder(next.absolutePath(), &failure)) {
                why = QStringLiteral("the folder %1 cannot be made: %2").arg(next.absolutePath(), failure);
                FolderListingCache::invalidate(current.absolutePath());
                return {};
            }
            // The cache learns of the new folder at once, so that later lookups in this folder
            // find it.
            FolderListingCache::added(current.absolutePath(), next.name(), {FileItem::Kind::Folder, false});
            if (made)
                made->append(next);
        } else if (!next.isFolder()) {
            why = QStringLiteral("%1 is a file, not a folder").arg(next.absolutePath());
            return {};
        }
        current = next;
    }
    return current;
}

void ItemMover::removeEmptyFolders(const QList<FileItem>& folders) {
    // The list runs from the outermost folder inwards, so it is walked backwards: a folder can be
    // empty only after the one inside it has gone.
    for (qsizetype i = folders.size() - 1; i >= 0; --i) {
        const QString path = folders.at(i).absolutePath();
        if (FileSystemCalls::removeEmptyFolder(path))
            FolderListingCache::invalidate(parentPath(path));
    }
}
