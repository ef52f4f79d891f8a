#include "core/GameInstallation.h"

#include "platform/GameFolderLock.h"
#include "platform/Platform.h"

FileItem GameInstallation::GetWoWFolder() const {
    if (wowPath.isEmpty())
        return {};
    const FileItem folder = FileItem::fromPath(wowPath);
    return folder.exists() ? folder : FileItem();
}

QString GameInstallation::lockPath() const {
    return GameFolderLock::lockFilePath(FileItem::fromPath(wowPath));
}

QString GameInstallation::journalFolder() const {
    return Platform::dataFolder() + QStringLiteral("/Install Journals/") +
           GameFolderLock::folderKey(FileItem::fromPath(wowPath));
}

QString GameInstallation::reportPath(const QString& name) const {
    return reportsFolder.isEmpty() ? name : reportsFolder + u'/' + name;
}

QString GameInstallation::snapshotsFolder() {
    return Platform::dataFolder() + QStringLiteral("/snapshots");
}
