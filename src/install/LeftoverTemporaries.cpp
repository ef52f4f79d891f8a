#include "install/LeftoverTemporaries.h"

#include <QHash>
#include <QSet>

#include "core/RelativeNames.h"
#include "layout/GamePlace.h"
#include "layout/UpdateFindings.h"
#include "platform/FolderListingCache.h"

namespace LumraFunctions {

namespace {

bool isUpdaterProgram(const QString& name) {
    return name.compare(QStringLiteral("Lumora.app"), Qt::CaseInsensitive) == 0;
}

// The folder the file lies in, or would be written to; null when the update would not write there.
FileItem folderOf(const QString& name, const FileItem& game) {
    GamePlace place = GamePlace::inspect(name, game, false);
    if (place.way == GamePlace::Way::MissingFolder &&
        name.contains(QStringLiteral("Interface\\AddOns\\"), Qt::CaseInsensitive))
        place = GamePlace::inspect(DisabledLocation(name), game, false);
    if (place.way != GamePlace::Way::Clear)
        return {};
    return place.item.parent();
}

} // namespace

void RemoveLeftoverTemporaries(const LumoraFileList& files, const FileItem& game, const FileItem& program) {
    FolderListingCache::Scope listings;
    // By folder: the folded names of the files written there.
    QHash<QString, QSet<QString>> written;
    QHash<QString, FileItem> folders;
    for (const LumoraFilePtr& file : files) {
        if (!file)
            continue;
        const FileItem folder = isUpdaterProgram(file->fileName) ? program : folderOf(file->fileName, game);
        if (!folder)
            continue;
        const QString base = file->fileName.mid(file->fileName.lastIndexOf(u'\\') + 1);
        written[folder.absolutePath()].insert(base.toCaseFolded());
        folders.insert(folder.absolutePath(), folder);
    }
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        const FileItem folder = folders.value(it.key());
        for (const QString& entry : FolderListingCache::entryNames(it.key())) {
            const QString replaced = FileItem::replacedNameOfTemporary(entry);
            if (replaced.isEmpty() || !it.value().contains(replaced.toCaseFolded()))
                continue;
            const FileItem leftover = folder.child(entry);
            if (leftover.shape() != FileItem::Shape{FileItem::Kind::File, false})
                continue;
            if (leftover.remove())
                UpdateFindings::current().noteRemovedLeftover(leftover);
        }
    }
}

} // namespace LumraFunctions
