#include "core/UsefulFunctions.h"

#include <filesystem>
#include <system_error>

#include <QFile>
#include <QFileInfo>

#include "platform/FolderListingCache.h"
#include "platform/Platform.h"

namespace UsefulFunctions {

quint32 gSelectedColor = defaultSelectedColor;

namespace {

std::filesystem::path fsPath(const FileItem& item) {
    return std::filesystem::path(QFile::encodeName(item.absolutePath()).toStdString());
}

/// Recreates the link in the folder with the same target text, replacing a file or link of that name.
void copyLinkInto(const FileItem& link, const FileItem& folder) {
    const FileItem target = folder.child(link.name());
    if (target.isNull() || (target.isFolder() && !target.isAlias()))
        return;
    std::error_code error;
    const std::filesystem::path linkText = std::filesystem::read_symlink(fsPath(link), error);
    if (error)
        return;
    if (target.exists())
        target.remove();
    std::filesystem::create_symlink(linkText, fsPath(folder) / fsPath(link).filename(), error);
    FolderListingCache::invalidate(folder.absolutePath());
}

/// The destination's folder for a source folder of that name, created when missing. Never a link: what
/// lies behind one may be outside the destination.
FileItem subfolderIn(const FileItem& destination, const QString& name) {
    const FileItem folder = destination.child(name);
    if (folder.isNull() || folder.isAlias())
        return {};
    folder.createAsFolder();
    return folder.isFolder() ? folder : FileItem();
}

bool isSameOrBelow(const FileItem& item, const FileItem& folder) {
    const QString itemPath = QFileInfo(item.absolutePath()).canonicalFilePath();
    const QString folderPath = QFileInfo(folder.absolutePath()).canonicalFilePath();
    if (itemPath.isEmpty() || folderPath.isEmpty())
        return false;
    return itemPath == folderPath || itemPath.startsWith(folderPath.endsWith(u'/') ? folderPath : folderPath + u'/');
}

} // namespace

void CopyDirectoryToDest(const FileItem& destination, const FileItem& source) {
    if (!destination.isFolder() || !source.isFolder())
        return;
    // A copy into the source itself would copy its own growing copy again and again.
    if (isSameOrBelow(destination, source))
        return;
    const FileItem folder = subfolderIn(destination, source.displayName());
    if (folder)
        ProcessCopyDirectory(folder, source);
}

void ProcessCopyDirectory(const FileItem& destination, const FileItem& source) {
    if (!destination.isFolder() || !source.isFolder())
        return;
    const QList<FileItem> entries = source.entries();
    for (const FileItem& entry : entries) {
        if (entry.isAlias()) {
            copyLinkInto(entry, destination);
        } else if (entry.isFolder()) {
            if (const FileItem folder = subfolderIn(destination, entry.displayName()))
                ProcessCopyDirectory(folder, entry);
        } else if (QFileInfo(entry.absolutePath()).isFile()) {
            // Only regular files: reading a pipe or a device could block or never end.
            entry.copyInto(destination);
        }
        Platform::yieldToEventLoop();
    }
}

} // namespace UsefulFunctions
