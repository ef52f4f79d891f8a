#pragma once

#include <QString>

#include "platform/Trash.h"

/// The freedesktop.org trash, filled through QFile::moveToTrash (each trashed item in files/, its
/// information file in info/<name>.trashinfo).
///
/// The trash an item goes to is chosen by Qt's rules, which filesFolderFor repeats exactly: the home
/// trash ($XDG_DATA_HOME/Trash) for an item on the same file system as the home folder; otherwise
/// $topdir/.Trash/UID when $topdir/.Trash is a real folder (no symbolic link) with the sticky bit set,
/// else $topdir/.Trash-UID, at the top of the item's mount, each only where it exists as a folder or
/// could be made; failing both, the home trash again. An item that cannot be moved to the trash Qt
/// picks (another file system) stays where it is, and the move answers false.
class FreedesktopTrash : public Trash {
public:
    FileItem filesFolderFor(const FileItem& item) override;
    bool moveToTrash(const FileItem& item) override;
    QString lastError() const override { return m_lastError; }
    /// Renames a trashed item and its information file together; the information file keeps naming
    /// the original place. Refuses unsafe names, names already taken in files/ or info/ (ignoring
    /// case, as every lookup does), and items that do not lie directly in the trash of their own place.
    bool renameInTrash(const FileItem& trashedItem, const QString& newName) override;

private:
    /// The trash folder (holding files/ and info/) that Qt's moveToTrash uses for an item at this path.
    static QString trashFolderFor(const QString& path);
    static QString homeTrashFolder();

    QString m_lastError;
};
