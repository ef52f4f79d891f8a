#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include "platform/FileItem.h"

/// The file system's own calls behind FileItem and FolderListingCache, one file per system
/// (FileSystemCalls_posix.cpp, FileSystemCalls_windows.cpp). Paths are absolute, cleaned and written with
/// "/"; every failure says why in the system's words.
namespace FileSystemCalls {

/// The system's words for "there is no such file or folder".
QString notFoundReason();
/// The system's words for the last call of this thread that failed.
QString lastFailure();

/// False for a name the system itself cannot keep as one component (beside FileItem's own rules).
bool isNameAllowed(QStringView component);
/// Whether the path names a place from a root of this system ("/..." here, "C:/..." or "//server/share/..."
/// on Windows), written with "/".
bool isRootedPath(const QString& path);
/// The folder that holds the item at the path; empty for a root.
QString parentPath(const QString& path);

/// The name of the existing entry at the path as the folder spells it; `name` (the path's last component)
/// itself where the file system tells names apart by case.
QString spelledOnDisk(const QString& path, const QString& name);
/// Renames an item to a name that differs only in case.
bool renameCase(const QString& from, const QString& to);
/// Renames within one file system, never over an existing item; a folder moves whole or not at all.
/// Across file systems only a regular file is moved (copied and removed).
bool renameNoReplace(const QString& from, const QString& to, QString* error);
/// Writes through a temporary beside the target and a rename over it, without waiting for the disk.
/// The rename replaces whatever has the name, a link itself included, never what a link points to.
bool writeReplacing(const QString& path, const QString& temporaryPath, const QByteArray& data, QString* error);
/// Copies a file's bytes under a temporary name beside the target, then renames it over the target.
bool copyFile(const QString& from, const QString& to, const QString& temporaryPath, QString* error);
/// Puts the new name of a file written in the folder on the disk too.
void syncFolderEntries(const QString& folderPath);
bool makeFolder(const QString& path, QString* error);
/// Deletes a file or a link (never what it points to), or an empty folder.
bool removeItem(const QString& path, QString* error);

/// What lies at the path, a link followed.
FileItem::Shape shapeOf(const QString& path);
/// The identity of the plain file at the path (a link is not followed); nothing for anything else.
std::optional<FileItem::Identity> identityOf(const QString& path);
/// The length of the file at the path (a link followed), -1 for anything else.
qint64 fileLengthOf(const QString& path);

/// Creates the file new (never through a link) and writes all of data. Durable: on the disk before this
/// answers; otherwise the system's write-back is started at once, for many files written before one
/// synchronisation of their file system.
bool writeNewFile(const QString& path, const QByteArray& data, bool durable, QString* error);
/// Appends data to an existing file (never through a link), on the disk before this answers when durable.
bool appendToFile(const QString& path, const QByteArray& data, bool durable, QString* error);
/// Renames over whatever has the target's name, the rename itself on the disk (write-through) where the
/// system can say so; a file another program holds open is waited for a moment, then named in the error.
bool renameReplacing(const QString& from, const QString& to, QString* error);
/// Puts what was written to the file on the disk.
bool syncFile(const QString& path, QString* error);
/// Puts the folder's own entries on the disk (not what else waits to be written there).
bool syncFolder(const QString& path, QString* error);
/// The bytes free to this user on the file system that holds the path; -1 when unknown.
qint64 freeSpace(const QString& path);
/// What tells the file systems apart (a device or volume number); 0 when unknown.
quint64 volumeOf(const QString& path);
/// Whether this user may create and remove entries in the folder; false with the system's reason.
bool mayWriteIn(const QString& folderPath, QString* error);

/// Renames within one volume over nothing; otherVolume tells a target on another volume (to copy instead).
bool renameOnVolume(const QString& from, const QString& to, bool* otherVolume, QString* error);
/// Copies a file, a link (as a link) or a folder with everything in it.
bool copyTree(const QString& from, const QString& to, QString* error);
/// Removes a file, a link or a folder with everything in it; true when nothing is left (or nothing was there).
bool removeTree(const QString& path);
/// Removes a folder only when it is empty.
bool removeEmptyFolder(const QString& path);

struct FolderEntry {
    QString name;
    FileItem::Shape shape;
    /// The length of a file, -1 when not known (without withLengths only links and file systems that do not
    /// tell the kind with the name cost a look that gives it).
    qint64 length = -1;
};
/// The folder's entries but "." and "..", in no particular order; opened false when it cannot be read.
QList<FolderEntry> readFolder(const QString& folderPath, bool* opened, bool withLengths);

} // namespace FileSystemCalls
