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

// Removes the plain files of the folder that are temporaries of the given (folded) names.
void removeIn(const FileItem& folder, const QSet<QString>& names) {
    if (!folder)
        return;
    for (const QString& entry : FolderListingCache::entryNames(folder.absolutePath())) {
        const QString replaced = FileItem::replacedNameOfTemporary(entry);
        if (replaced.isEmpty() || !names.contains(replaced.toCaseFolded()))
            continue;
        const FileItem leftover = folder.child(entry);
        if (leftover.shape() != FileItem::Shape{FileItem::Kind::File, false})
            continue;
        if (leftover.remove())
            UpdateFindings::current().noteRemovedLeftover(leftover);
    }
}

} // namespace

void RemoveLeftoverTemporaries(const LumoraFileList& files, const FileItem& game, const FileItem& program) {
    // Within a caller's scope the listings are shared with it.
    FolderListingCache::Scope listings;
    // By folder (the relative name, folded): one of its files to find it by, and the folded names of all.
    struct Folder {
        QString someFile;
        QSet<QString> names;
    };
    QHash<QString, Folder> folders;
    QSet<QString> programNames;
    for (const LumoraFilePtr& file : files) {
        if (!file)
            continue;
        const QString& name = file->fileName;
        if (isUpdaterProgram(name)) {
            programNames.insert(name.toCaseFolded());
            continue;
        }
        const qsizetype slash = name.lastIndexOf(u'\\');
        Folder& folder = folders[(slash < 0 ? QString() : name.left(slash)).toCaseFolded()];
        if (folder.someFile.isEmpty())
            folder.someFile = name;
        folder.names.insert(name.mid(slash + 1).toCaseFolded());
    }
    for (const Folder& folder : std::as_const(folders))
        removeIn(folderOf(folder.someFile, game), folder.names);
    if (!programNames.isEmpty())
        removeIn(program, programNames);
}

} // namespace LumraFunctions
