#include "install/LeftoverTemporaries.h"

#include <algorithm>

#include <QHash>
#include <QSet>

#include "core/RelativeNames.h"
#include "core/TextUtil.h"
#include "layout/GamePlace.h"
#include "layout/UpdateFindings.h"
#include "platform/FolderListingCache.h"

namespace Install {

namespace {

bool isUpdaterProgram(const QString& name) {
    return name.compare(QStringLiteral("Lumora.app"), Qt::CaseInsensitive) == 0;
}

// The folder the file lies in, or would be written to; null when the update would not write there.
FileItem folderOf(const QString& name, const FileItem& game, UpdateFindings& findings) {
    GamePlace place = GamePlace::inspect(name, game, false, findings);
    if (place.way == GamePlace::Way::MissingFolder && TextUtil::containsIgnoringCase(name, u"Interface\\AddOns\\"))
        place = GamePlace::inspect(Core::DisabledLocation(name), game, false, findings);
    if (place.way != GamePlace::Way::Clear)
        return {};
    return place.item.parent();
}

// Removes the plain files of the folder that are temporaries of the given names (any case). Most folders
// hold no temporary at all, so the names are folded only once one is met.
void removeIn(const FileItem& folder, const QList<QStringView>& names, UpdateFindings& findings) {
    if (!folder)
        return;
    QSet<QString> folded;
    for (const QString& entry : FolderListingCache::entryNames(folder.absolutePath())) {
        const QString replaced = FileItem::replacedNameOfTemporary(entry);
        if (replaced.isEmpty())
            continue;
        if (folded.isEmpty()) {
            for (const QStringView name : names)
                folded.insert(name.toString().toCaseFolded());
        }
        if (!folded.contains(replaced.toCaseFolded()))
            continue;
        const FileItem leftover = folder.child(entry);
        if (leftover.shape() != FileItem::Shape{FileItem::Kind::File, false})
            continue;
        if (leftover.remove())
            findings.noteRemovedLeftover(leftover);
    }
}

bool isSafeFolder(QStringView folder) {
    for (const QStringView component : folder.tokenize(u'\\')) {
        if (!FileItem::isSafeComponent(component))
            return false;
    }
    return true;
}

// Reads the listings of the folders the files lie in, and of the folders on the way, several at once,
// where they are spelled as in the list: that is nearly always how they are on the disk, and a folder
// spelled otherwise is read when its lookup needs it.
// The folder as the list spells it, below the game folder.
QString spelledPath(const QString& root, QStringView folder) {
    QString path = root;
    path += folder;
    path.replace(u'\\', u'/');
    return path;
}

// True unless the folder as spelled was read ahead and holds no temporary of any name: most folders,
// which then need no look of their own.
bool mayHoldTemporaries(const FileItem& game, const QString& root, QStringView folder) {
    const QString path = folder.isEmpty() ? game.absolutePath() : spelledPath(root, folder);
    return !isSafeFolder(folder) || FolderListingCache::mayHoldTemporaries(path);
}

QString rootOf(const FileItem& game) {
    return game.absolutePath().endsWith(u'/') ? game.absolutePath() : game.absolutePath() + u'/';
}

// The folders as the list spells them, each with those on its way up, each once, below the game folder.
QStringList spelledFolderPaths(const QList<QStringView>& folders, const FileItem& game) {
    QSet<QStringView> all;
    for (const QStringView folder : folders) {
        if (all.contains(folder) || !isSafeFolder(folder))
            continue;
        for (QStringView up = folder; !up.isEmpty() && !all.contains(up);) {
            all.insert(up);
            const qsizetype slash = up.lastIndexOf(u'\\');
            up = up.left(slash < 0 ? 0 : slash);
        }
    }
    const QString root = rootOf(game);
    QStringList paths;
    paths.reserve(all.size() + 1);
    paths.append(game.absolutePath());
    for (const QStringView folder : std::as_const(all))
        paths.append(spelledPath(root, folder));
    return paths;
}

QStringView folderOfName(QStringView name) {
    const qsizetype slash = name.lastIndexOf(u'\\');
    return name.left(slash < 0 ? 0 : slash);
}

} // namespace

void RemoveLeftoverTemporaries(const LumoraFileList& files, const FileItem& game, const FileItem& program,
                               UpdateFindings& findings) {
    // Within a caller's scope the listings are shared with it.
    FolderListingCache::Scope listings;
    // By folder as the list spells it (views into the list's names, which outlive this function): one of
    // its files to find it by, and the names of all. Spellings of one folder in another case find the
    // same folder; each looks for its own names there.
    struct Folder {
        QStringView someFile;
        QList<QStringView> names;
    };
    QHash<QStringView, Folder> folders;
    QList<QStringView> programNames;
    for (const LumoraFilePtr& file : files) {
        if (!file)
            continue;
        const QStringView name = file->fileName;
        if (isUpdaterProgram(file->fileName)) {
            programNames.append(name);
            continue;
        }
        const QStringView folderName = folderOfName(name);
        Folder& folder = folders[folderName];
        if (folder.someFile.isEmpty())
            folder.someFile = name;
        folder.names.append(name.mid(folderName.isEmpty() ? 0 : folderName.size() + 1));
    }
    FolderListingCache::readAhead(spelledFolderPaths(folders.keys(), game));
    const QString root = rootOf(game);
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        if (mayHoldTemporaries(game, root, it.key()))
            removeIn(folderOf(it->someFile.toString(), game, findings), it->names, findings);
    }
    if (!programNames.isEmpty())
        removeIn(program, programNames, findings);
}

void PrefetchFolderListings(const QStringList& names, const FileItem& game) {
    if (!game || names.isEmpty())
        return;
    FolderListingCache::prefetch([names, game] {
        QList<QStringView> folders;
        folders.reserve(names.size());
        for (const QString& name : names)
            folders.append(folderOfName(name));
        return spelledFolderPaths(folders, game);
    });
}

} // namespace Install
