#include "layout/GamePlace.h"

#include <QHash>
#include <QStringList>

#include "core/LumoraContext.h"
#include "layout/UpdateFindings.h"
#include "layout/UpdateRun.h"
#include "platform/FolderListingCache.h"

namespace {

bool is(const QString& component, const char* name) {
    return component.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The item's name relative to the game folder, with "\" (empty for the game folder itself).
QString belowGame(const FileItem& game, const FileItem& item) {
    const QString root = game.absolutePath();
    QString relative = item.absolutePath().mid(root.endsWith(u'/') ? root.size() : root.size() + 1);
    relative.replace(u'/', u'\\');
    return relative;
}

// A folder on the way that holds names differing only in case, as UpdateFindings notes it.
struct SameNamesNote {
    QString folder;
    QStringList names;
    QString used;
};

// The walk from the game folder through the folders of a name to the folder that holds its last
// component: where it got and what it met on the way.
struct FolderWalk {
    /// The whole answer when the walk ended in a folder; otherwise what the folders said of the place (a
    /// link met on the way is its obstacle).
    GamePlace place;
    bool ended = false;
    FileItem current;
    /// The folders walked, and how many of the first ones are the game's own: Interface, and AddOns or
    /// DisabledAddOns below it.
    qsizetype count = 0;
    qsizetype ownFolders = 0;
    /// The name lies inside an addon's folder: Interface\AddOns\X\... with X a folder.
    bool inAddOn = false;
    bool linked = false;
    FileItem addOn;
    QList<SameNamesNote> notes;
};

void noteNamesThatDifferInCase(const FileItem& game, const FileItem& folder, const QString& asked, const QString& used,
                               FolderWalk* walk) {
    const QStringList same = FolderListingCache::namesDifferingOnlyInCase(folder.absolutePath(), asked);
    if (same.isEmpty())
        return;
    SameNamesNote note{belowGame(game, folder), same, used};
    UpdateRun::of(LumoraContext::current()).findings.noteSameNames(note.folder, note.names, note.used);
    if (walk)
        walk->notes.append(std::move(note));
}

// Walks on into the next folder of the name, unless the walk has ended.
void walkInto(FolderWalk& walk, const QString& folder, const FileItem& game, bool& createFolders) {
    if (walk.ended)
        return;
    GamePlace& place = walk.place;
    const qsizetype i = walk.count++;
    if (i == 0)
        walk.ownFolders = is(folder, "Interface") ? 1 : 0;
    else if (i == 1 && walk.ownFolders == 1 && (is(folder, "AddOns") || is(folder, "DisabledAddOns")))
        walk.ownFolders = 2;
    walk.inAddOn = walk.ownFolders == 2 && walk.count >= 3;
    // The addon folder's relative name is worked out only for a Linked place, the one that names it.
    const auto leftAlone = [&walk, &game] {
        walk.place.way = GamePlace::Way::Linked;
        walk.place.addOnFolder = belowGame(game, walk.addOn);
    };
    bool found = false;
    FileItem::Shape shape;
    const FileItem next = walk.current.child(folder, &found, &shape);
    walk.ended = true;
    if (!next) {
        place.way = GamePlace::Way::Unsafe;
        place.item = {};
        return;
    }
    if (found)
        noteNamesThatDifferInCase(game, walk.current, folder, next.name(), &walk);
    if (walk.inAddOn && i == 2)
        walk.addOn = next;
    if (i < walk.ownFolders && shape.present() && shape.kind != FileItem::Kind::Folder) {
        place.way = GamePlace::Way::LayoutBroken;
        place.obstacle = next;
        place.needed = QStringLiteral("the game's folder ") + belowGame(game, next);
        return;
    }
    if (walk.inAddOn && i >= 2 && shape.link && !walk.linked) {
        // Looked through for reading, never written: the rest of the way is only mapped.
        walk.linked = true;
        place.obstacle = next;
        createFolders = false;
    }
    if (!shape.present()) {
        if (!createFolders) {
            if (walk.linked)
                leftAlone();
            else
                place.way = GamePlace::Way::MissingFolder;
            return;
        }
        if (!next.createAsFolder(&place.reason)) {
            place.way = GamePlace::Way::CannotCreate;
            place.obstacle = next;
            return;
        }
    } else if (shape.kind != FileItem::Kind::Folder) {
        if (walk.linked) {
            leftAlone();
        } else {
            place.way = GamePlace::Way::WrongKind;
            place.obstacle = next;
            place.needed = QStringLiteral("a folder");
        }
        return;
    }
    walk.ended = false;
    walk.current = next;
}

GamePlace placeOfLast(const FolderWalk& walk, const QString& last, const FileItem& game) {
    GamePlace place = walk.place;
    bool found = false;
    FileItem::Shape shape;
    const FileItem next = walk.current.child(last, &found, &shape);
    if (!next) {
        place.way = GamePlace::Way::Unsafe;
        place.item = {};
        return place;
    }
    if (found)
        noteNamesThatDifferInCase(game, walk.current, last, next.name(), nullptr);
    place.item = next;
    place.shape = shape;
    if (walk.linked || (walk.inAddOn && shape.link && !shape.dangling())) {
        place.way = GamePlace::Way::Linked;
        place.addOnFolder = belowGame(game, walk.addOn);
        if (!walk.linked)
            place.obstacle = next;
    } else if (shape.kind == FileItem::Kind::Folder || shape.kind == FileItem::Kind::Other) {
        place.way = GamePlace::Way::WrongKind;
        place.obstacle = next;
        place.needed = QStringLiteral("the file");
    } else {
        place.way = GamePlace::Way::Clear;
    }
    return place;
}

// The walks of the folders looked up while the listings stay the same: a check looks up every file of a
// list, most of them beside others, so each folder's walk is made once, one step on from its parent's.
struct WalkMemo {
    quint64 generation = 0;
    QString gamePath;
    QHash<QString, FolderWalk> walks;
    /// Counts the walks remembered: a rehash moves them, so a pointer to one holds while this stays.
    quint64 remembered = 0;
    /// The walks used last, which the next file mostly shares: a check looks at a file where it is and,
    /// when a folder is missing there, at its disabled place, one after the other.
    struct Recent {
        QString folders;
        const FolderWalk* walk = nullptr;
        quint64 remembered = 0;
    };
    Recent recent[2];
};

thread_local WalkMemo t_walks;

const FolderWalk& rememberedWalk(const QString& folders, const FileItem& game) {
    if (const auto it = t_walks.walks.constFind(folders); it != t_walks.walks.cend())
        return it.value();
    const qsizetype slash = folders.lastIndexOf(u'\\');
    FolderWalk walk;
    if (slash < 0) {
        walk.current = game;
    } else {
        const FolderWalk& parent = rememberedWalk(folders.left(slash), game);
        // Below a walk that ended (a missing folder, mostly) every walk is that one: it is not copied for
        // each of the thousands of folders a new compilation brings.
        if (parent.ended)
            return parent;
        walk = parent;
    }
    // Only listings are read on the way, never changed: the generation stays.
    bool createFolders = false;
    walkInto(walk, slash < 0 ? folders : folders.mid(slash + 1), game, createFolders);
    ++t_walks.remembered;
    // The key asked with may only borrow the text of the name looked up.
    return t_walks.walks.emplace(QString(folders.constData(), folders.size()), std::move(walk)).value();
}

const FolderWalk& recentWalk(const QString& name, qsizetype slash, const FileItem& game) {
    const QStringView folders(name.constData(), slash);
    for (WalkMemo::Recent& recent : t_walks.recent) {
        if (recent.walk && recent.remembered == t_walks.remembered && recent.folders == folders)
            return *recent.walk;
    }
    const FolderWalk& walk = rememberedWalk(QString::fromRawData(name.constData(), slash), game);
    // The older of the two gives way.
    t_walks.recent[1] = std::move(t_walks.recent[0]);
    t_walks.recent[0] = {folders.toString(), &walk, t_walks.remembered};
    return walk;
}

} // namespace

GamePlace GamePlace::inspect(const QString& relativeName, const FileItem& game, bool createFolders) {
    if (!game) {
        GamePlace place;
        place.way = Way::MissingFolder;
        return place;
    }
    QString name = relativeName;
    if (name.endsWith(u'\\'))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf(u'\\');
    // Both parts borrow the name's text for the lookups: nothing keeps them.
    const QString last = slash < 0 ? name : QString::fromRawData(name.constData() + slash + 1, name.size() - slash - 1);
    // Walks that create folders change the listings as they go; the others are remembered while the
    // listings they were read from stay the same. What a remembered walk noted is noted again at each use,
    // as the findings may have been cleared in between.
    if (slash >= 0 && !createFolders && FolderListingCache::active()) {
        if (t_walks.generation != FolderListingCache::generation() || t_walks.gamePath != game.absolutePath()) {
            t_walks.walks.clear();
            t_walks.recent[0] = t_walks.recent[1] = {};
            t_walks.generation = FolderListingCache::generation();
            t_walks.gamePath = game.absolutePath();
        }
        const FolderWalk& walk = recentWalk(name, slash, game);
        for (const SameNamesNote& note : walk.notes)
            UpdateRun::of(LumoraContext::current()).findings.noteSameNames(note.folder, note.names, note.used);
        return walk.ended ? walk.place : placeOfLast(walk, last, game);
    }
    FolderWalk walk;
    walk.current = game;
    if (slash >= 0) {
        for (const QString& folder : name.left(slash).split(u'\\'))
            walkInto(walk, folder, game, createFolders);
    }
    return walk.ended ? walk.place : placeOfLast(walk, last, game);
}
