#include "layout/GamePlace.h"

#include <QStringList>

#include "layout/UpdateFindings.h"
#include "platform/FolderListingCache.h"

namespace {

bool is(const QString& component, const char* name) {
    return component.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// How many leading components of the name are the game's own folders: Interface, and AddOns or
// DisabledAddOns below it. Only folders count, so the last component never does.
qsizetype layoutDepth(const QStringList& parts) {
    const qsizetype last = parts.size() - 1;
    if (last < 1 || !is(parts.at(0), "Interface"))
        return 0;
    if (last >= 2 && (is(parts.at(1), "AddOns") || is(parts.at(1), "DisabledAddOns")))
        return 2;
    return 1;
}

// The item's name relative to the game folder, with "\" (empty for the game folder itself).
QString belowGame(const FileItem& game, const FileItem& item) {
    const QString root = game.absolutePath();
    QString relative = item.absolutePath().mid(root.endsWith(u'/') ? root.size() : root.size() + 1);
    relative.replace(u'/', u'\\');
    return relative;
}

void noteNamesThatDifferInCase(const FileItem& game, const FileItem& folder, const QString& asked,
                               const QString& used) {
    const QStringList same = FolderListingCache::namesDifferingOnlyInCase(folder.absolutePath(), asked);
    if (!same.isEmpty())
        UpdateFindings::current().noteSameNames(belowGame(game, folder), same, used);
}

} // namespace

GamePlace GamePlace::inspect(const QString& relativeName, const FileItem& game, bool createFolders) {
    GamePlace place;
    if (!game) {
        place.way = Way::MissingFolder;
        return place;
    }
    QString name = relativeName;
    if (name.endsWith(u'\\'))
        name.chop(1);
    const QStringList parts = name.split(u'\\');
    const qsizetype last = parts.size() - 1;
    const qsizetype ownFolders = layoutDepth(parts);
    // The name lies inside an addon's folder: Interface\AddOns\X\... with X a folder.
    const bool inAddOn = ownFolders == 2 && last >= 3;

    FileItem current = game;
    bool linked = false;
    // The addon folder's relative name is worked out only for a Linked place, the one that names it.
    FileItem addOn;
    const auto leftAlone = [&place, &game, &addOn] {
        place.way = Way::Linked;
        place.addOnFolder = belowGame(game, addOn);
    };
    for (qsizetype i = 0; i <= last; ++i) {
        bool found = false;
        FileItem::Shape shape;
        const FileItem next = current.child(parts.at(i), &found, &shape);
        if (!next) {
            place.way = Way::Unsafe;
            place.item = {};
            return place;
        }
        if (found)
            noteNamesThatDifferInCase(game, current, parts.at(i), next.name());
        if (inAddOn && i == 2)
            addOn = next;

        if (i == last) {
            place.item = next;
            place.shape = shape;
            if (linked) {
                leftAlone();
            } else if (inAddOn && shape.link && !shape.dangling()) {
                leftAlone();
                place.obstacle = next;
            } else if (shape.kind == FileItem::Kind::Folder || shape.kind == FileItem::Kind::Other) {
                place.way = Way::WrongKind;
                place.obstacle = next;
                place.needed = QStringLiteral("the file");
            } else {
                place.way = Way::Clear;
            }
            return place;
        }

        // A folder on the way.
        if (i < ownFolders && shape.present() && shape.kind != FileItem::Kind::Folder) {
            place.way = Way::LayoutBroken;
            place.obstacle = next;
            place.needed = QStringLiteral("the game's folder ") + belowGame(game, next);
            return place;
        }
        if (inAddOn && i >= 2 && shape.link && !linked) {
            // Looked through for reading, never written: the rest of the way is only mapped.
            linked = true;
            place.obstacle = next;
            createFolders = false;
        }
        if (!shape.present()) {
            if (!createFolders) {
                if (linked)
                    leftAlone();
                else
                    place.way = Way::MissingFolder;
                return place;
            }
            if (!next.createAsFolder(&place.reason)) {
                place.way = Way::CannotCreate;
                place.obstacle = next;
                return place;
            }
        } else if (shape.kind != FileItem::Kind::Folder) {
            if (linked) {
                leftAlone();
            } else {
                place.way = Way::WrongKind;
                place.obstacle = next;
                place.needed = QStringLiteral("a folder");
            }
            return place;
        }
        current = next;
    }
    return place;
}
