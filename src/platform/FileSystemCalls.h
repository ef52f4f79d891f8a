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
/// The folder that holds the item at the path; empty for a root.
QString parentPath(const QString& path);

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
