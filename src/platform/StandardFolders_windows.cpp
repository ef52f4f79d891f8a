/*
 * Asks the Windows shell for the roaming and the local application data folder, falls back to
 * QStandardPaths when the shell gives none, and appends "/Lumora".
 */
#include "platform/StandardFolders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <QDir>
#include <QStandardPaths>

namespace {

QString knownFolder(REFKNOWNFOLDERID id, QStandardPaths::StandardLocation fallback) {
    wchar_t* path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    // The shell allocated the buffer, so it is freed here on success and failure alike; a null
    // pointer is accepted.
    CoTaskMemFree(path);
    return folder.isEmpty() ? QStandardPaths::writableLocation(fallback) : folder;
}

} // namespace

namespace StandardFolders {

QString preferences() {
    return knownFolder(FOLDERID_RoamingAppData, QStandardPaths::GenericConfigLocation) + QStringLiteral("/Lumora");
}

QString data() {
    return knownFolder(FOLDERID_LocalAppData, QStandardPaths::GenericDataLocation) + QStringLiteral("/Lumora");
}

} // namespace StandardFolders
