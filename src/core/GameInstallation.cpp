/*
 * Looks the stored path up on disk afresh at every call, caching nothing.
 */
#include "core/GameInstallation.h"

FileItem GameInstallation::GetWoWFolder() const {
    if (wowPath.isEmpty())
        return {};
    const FileItem folder = FileItem::fromPath(wowPath);
    return folder.exists() ? folder : FileItem();
}
