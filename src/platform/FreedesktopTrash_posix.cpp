#include "platform/FreedesktopTrash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

#include "platform/FolderListingCache.h"

namespace {

const QString kFiles = QStringLiteral("files");
const QString kInfo = QStringLiteral("info");
const QString kInfoSuffix = QStringLiteral(".trashinfo");

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool lstatPath(const QString& path, struct stat* st) {
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

// The nearest item at or above the path that exists: the place whose file system an item there lies on.
QString existingPlace(const QString& path) {
    QString place = QDir::cleanPath(path);
    struct stat st {};
    while (!lstatPath(place, &st)) {
        const qsizetype slash = place.lastIndexOf(u'/');
        if (slash <= 0)
            return QStringLiteral("/");
        place.truncate(slash);
    }
    return place;
}

// Qt takes a trash folder that exists as a folder (following a link) or that it can create there.
bool usableTrashFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return true;
    struct stat st {};
    if (lstatPath(path, &st))
        return false; // something else has the name: creating the folder fails
    const QString parent = QFileInfo(path).path();
    return QFileInfo(parent).isDir() && ::access(QFile::encodeName(parent).constData(), W_OK | X_OK) == 0;
}

QString infoFileOf(const QString& trashFolder, const QString& name) {
    return joinPath(joinPath(trashFolder, kInfo), name + kInfoSuffix);
}

// Qt 6.4 writes Path= unescaped, so a "%" or a line end in a name makes the original place unreadable
// for every other trash reader: write it escaped as URLs are, keeping Qt's deletion date.
void rewriteInfoFile(const QString& trashFolder, const QString& trashedName, const QString& originalPath) {
    const FileItem infoFile = FileItem::fromPath(infoFileOf(trashFolder, trashedName));
    bool ok = false;
    const QByteArray old = infoFile.readAll(64 * 1024, &ok);
    if (!ok)
        return;
    QByteArray date;
    for (const QByteArray& line : old.split('\n')) {
        if (line.startsWith("DeletionDate="))
            date = line; // the last one is Qt's own; an unescaped name could have written others
    }
    if (date.isEmpty())
        date = "DeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8();
    infoFile.writeAtomically("[Trash Info]\nPath=" + QUrl::toPercentEncoding(originalPath, "/") + '\n' + date + '\n');
}

} // namespace

QString FreedesktopTrash::homeTrashFolder() {
    return joinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), QStringLiteral("Trash"));
}

QString FreedesktopTrash::trashFolderFor(const QString& path) {
    const QStorageInfo source(existingPlace(path));
    // As Qt does: anything but the home folder's file system (even an unknown one) looks for a trash at
    // the top of its mount first.
    if (source == QStorageInfo(QDir::home()))
        return homeTrashFolder();

    const QString top = source.rootPath();
    const QString uid = QString::number(::getuid());
    const QString sharedTrash = joinPath(top, QStringLiteral(".Trash"));
    struct stat st {};
    // A shared .Trash counts only as a real folder with the sticky bit; a link or a folder without the
    // bit is passed over (it could let other users plant or read trashed items).
    if (lstatPath(sharedTrash, &st) && !S_ISLNK(st.st_mode) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString own = joinPath(sharedTrash, uid);
        if (usableTrashFolder(own))
            return own;
    }
    const QString ownTrash = joinPath(top, QStringLiteral(".Trash-") + uid);
    if (usableTrashFolder(ownTrash))
        return ownTrash;
    return homeTrashFolder();
}

FileItem FreedesktopTrash::filesFolderFor(const FileItem& item) {
    const QString trash = item ? trashFolderFor(item.absolutePath()) : homeTrashFolder();
    return FileItem::fromPath(joinPath(trash, kFiles));
}

bool FreedesktopTrash::moveToTrash(const FileItem& item) {
    m_lastError.clear();
    if (!item.exists()) {
        m_lastError = QStringLiteral("it does not exist");
        return false;
    }
    const QString source = item.absolutePath();
    const QString expectedFiles = QDir::cleanPath(joinPath(trashFolderFor(source), kFiles));

    // Without the data folder, Qt reports success and writes files/ and info/ into the current folder.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty() || !QDir().mkpath(dataFolder)) {
        m_lastError = QStringLiteral("the per-user data folder that holds the trash cannot be made");
        return false;
    }

    QFile file(source);
    const bool moved = file.moveToTrash();
    const QString inTrash = file.fileName();
    FolderListingCache::invalidate(item.parent().absolutePath());
    if (!moved) {
        m_lastError = file.errorString();
        return false;
    }
    FolderListingCache::invalidate(expectedFiles);
    FolderListingCache::invalidate(QFileInfo(expectedFiles).path() + u'/' + kInfo);

    const QFileInfo landed(inTrash);
    if (QDir::isAbsolutePath(inTrash) && QDir::cleanPath(landed.path()) == expectedFiles) {
        rewriteInfoFile(QFileInfo(expectedFiles).path(), landed.fileName(), source);
        return true;
    }

    // It went somewhere other than the trash it belongs in: put it back and drop the information file
    // written beside it, so the move fails without leaving the item lost.
    m_lastError =
        QStringLiteral("the trash of its file system (%1) cannot take it").arg(QFileInfo(expectedFiles).path());
    const QString strayTrash = QFileInfo(landed.absolutePath()).path();
    struct stat st {};
    if (!lstatPath(source, &st) &&
        (QFile::rename(landed.absoluteFilePath(), source) || QDir().rename(landed.absoluteFilePath(), source))) {
        QFile::remove(infoFileOf(strayTrash, landed.fileName()));
        QDir().rmdir(joinPath(strayTrash, kFiles)); // only when empty: a trash that was there stays
        QDir().rmdir(joinPath(strayTrash, kInfo));
    }
    FolderListingCache::invalidate(item.parent().absolutePath());
    return false;
}

bool FreedesktopTrash::renameInTrash(const FileItem& trashedItem, const QString& newName) {
    if (!trashedItem.exists() || !FileItem::isSafeComponent(newName))
        return false;
    const FileItem files = trashedItem.parent();
    if (!(files == filesFolderFor(trashedItem)))
        return false;
    const FileItem info = files.parent().child(kInfo);
    const FileItem oldInfo = info.child(trashedItem.name() + kInfoSuffix);
    const FileItem newInfo = info.child(newName + kInfoSuffix);
    if (files.child(newName).exists() && !(files.child(newName) == trashedItem))
        return false;
    if (newInfo.exists() && !(newInfo == oldInfo))
        return false;

    // The information file moves first, so the new name is claimed in info/ before the item takes it.
    const QString newInfoName = newName + kInfoSuffix;
    const bool moveInfo = oldInfo.exists() && oldInfo.name() != newInfoName;
    if (moveInfo && !oldInfo.renameTo(newInfoName))
        return false;
    if (!trashedItem.renameTo(newName)) {
        if (moveInfo)
            info.child(newInfoName).renameTo(oldInfo.name());
        return false;
    }
    return true;
}
