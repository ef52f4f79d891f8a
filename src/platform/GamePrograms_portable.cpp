#include "platform/GamePrograms.h"

namespace GamePrograms {

FileItem launcherIn(const FileItem& gameFolder) {
    return gameFolder.child(QStringLiteral("World of Warcraft Launcher.app"));
}

FileItem gameIn(const FileItem& gameFolder) {
    return gameFolder.child(QStringLiteral("World of Warcraft.app"));
}

// No place is recorded where a user would find the game here: the user chooses it.
QList<FileItem> knownGameFolders() {
    return {};
}

} // namespace GamePrograms
