#include "platform/RecycleBinTrash.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

#include <QDir>

#include "platform/FolderListingCache.h"

FileItem RecycleBinTrash::filesFolderFor(const FileItem&) {
    return {};
}

bool RecycleBinTrash::moveToTrash(const FileItem& item) {
    m_lastError.clear();
    if (!item.exists()) {
        m_lastError = QStringLiteral("%1 does not exist").arg(item.convertedPath());
        return false;
    }
    // The shell takes a list of names ended by an empty one, without the long-path prefix.
    std::wstring from = QDir::toNativeSeparators(item.absolutePath()).toStdWString();
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING;
    const int result = SHFileOperationW(&operation);
    FolderListingCache::invalidateTree(item.absolutePath());
    FolderListingCache::invalidate(item.parent().absolutePath());
    if (result != 0 || operation.fAnyOperationsAborted) {
        m_lastError = QStringLiteral("the Recycle Bin refused %1 (shell error 0x%2)")
                          .arg(item.convertedPath(), QString::number(result, 16));
        return false;
    }
    // A bin that is full or turned off would delete instead of keeping: the nuke warning asks the user
    // first, and an item that is gone is never reported as still there.
    if (item.exists()) {
        m_lastError = QStringLiteral("%1 is still there after the move to the Recycle Bin").arg(item.convertedPath());
        return false;
    }
    return true;
}

bool RecycleBinTrash::renameInTrash(const FileItem&, const QString&) {
    return false;
}
