#include "platform/GamePrograms.h"

#include <windows.h>

#include <QDir>

namespace {

const QString kLauncher = QStringLiteral("World of Warcraft Launcher.exe");

// A string value of the registry, from the 32-bit view where the game's installer writes.
QString registryText(HKEY root, const wchar_t* key, const wchar_t* name) {
    wchar_t value[MAX_PATH * 2] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return QDir::fromNativeSeparators(QString::fromWCharArray(value));
}

} // namespace

namespace GamePrograms {

// The launcher lies in the game's top folder, one above the flavour's folder (_retail_, _classic_) that
// holds the addons.
FileItem launcherIn(const FileItem& gameFolder) {
    const FileItem here = gameFolder.child(kLauncher);
    if (here.exists() || !gameFolder.parent())
        return here;
    const FileItem above = gameFolder.parent().child(kLauncher);
    return above.exists() ? above : here;
}

FileItem gameIn(const FileItem& gameFolder) {
    return gameFolder.child(QStringLiteral("Wow.exe"));
}

QList<FileItem> knownGameFolders() {
    QStringList places;
    // What the game's installer records, the top folder or the retail one.
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const QString recorded =
            registryText(root, L"SOFTWARE\\Blizzard Entertainment\\World of Warcraft", L"InstallPath");
        if (!recorded.isEmpty())
            places.append(QDir::cleanPath(recorded));
    }
    places.append(QStringLiteral("C:/Program Files (x86)/World of Warcraft/_retail_"));
    places.append(QStringLiteral("C:/Program Files/World of Warcraft/_retail_"));
    QList<FileItem> found;
    for (const QString& place : std::as_const(places)) {
        FileItem folder = FileItem::fromPath(place);
        // A recorded top folder holds the flavours; the retail one is the game folder of the addons.
        if (folder && !folder.name().startsWith(u'_')) {
            const FileItem retail = folder.child(QStringLiteral("_retail_"));
            if (retail.isFolder())
                folder = retail;
        }
        if (folder.isFolder() && !found.contains(folder))
            found.append(folder);
    }
    return found;
}

} // namespace GamePrograms
