#include "platform/FolderListingCache.h"

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QHash>

namespace {

struct Listing {
    QStringList names;
    QHash<QString, FileItem::Shape> shapes; // by on-disk name
    QHash<QString, QString> byFoldedName;   // first entry in folder order wins
    /// Folded names that more than one entry has: rare, so the common lookup stays one hash probe.
    QHash<QString, QStringList> sameIgnoringCase;
};

struct ThreadCache {
    int depth = 0;
    QHash<QString, Listing> listings;
    /// The listing asked for last: a file's lookups and those of the next file mostly ask for one folder.
    /// Any change to listings forgets it (a rehash moves the values).
    QString lastPath;
    Listing* last = nullptr;

    void forgetLast() {
        last = nullptr;
        lastPath.clear();
    }
};

thread_local ThreadCache t_cache;

bool folderOrder(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

FileItem::Kind kindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return FileItem::Kind::File;
    if (S_ISDIR(mode))
        return FileItem::Kind::Folder;
    return FileItem::Kind::Other;
}

// Where a link leads: only the target is looked at, the link itself is known from the folder.
FileItem::Shape linkShape(const QByteArray& path) {
    struct stat target {};
    if (::stat(path.constData(), &target) != 0)
        return {FileItem::Kind::Missing, true};
    return {kindOfMode(target.st_mode), true};
}

struct Entry {
    QString name;
    FileItem::Shape shape;
};

// The folder's entries with what each is. The kind comes with the name from the folder itself; only
// links, and file systems that do not tell, cost a look of their own.
QList<Entry> readEntries(const QString& folderPath) {
    QList<Entry> entries;
    const QByteArray native = QFile::encodeName(folderPath);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return entries;
    const QByteArray prefix = native.endsWith('/') ? native : native + '/';
    while (const dirent* entry = ::readdir(dir)) {
        const char* n = entry->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        FileItem::Shape shape;
        switch (entry->d_type) {
        case DT_REG:
            shape = {FileItem::Kind::File, false};
            break;
        case DT_DIR:
            shape = {FileItem::Kind::Folder, false};
            break;
        case DT_LNK:
            shape = linkShape(prefix + n);
            break;
        case DT_UNKNOWN: {
            struct stat own {};
            const QByteArray path = prefix + n;
            if (::lstat(path.constData(), &own) != 0)
                continue; // gone since the folder was read
            shape = S_ISLNK(own.st_mode) ? linkShape(path) : FileItem::Shape{kindOfMode(own.st_mode), false};
            break;
        }
        default:
            shape = {FileItem::Kind::Other, false};
            break;
        }
        entries.append({QFile::decodeName(n), shape});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return folderOrder(a.name, b.name); });
    return entries;
}

QStringList readNames(const QString& folderPath) {
    QStringList names;
    const QList<Entry> entries = readEntries(folderPath);
    names.reserve(entries.size());
    for (const Entry& e : entries)
        names.append(e.name);
    return names;
}

void noteSameIgnoringCase(Listing& listing, const QString& folded) {
    QStringList same;
    for (const QString& n : std::as_const(listing.names)) {
        if (n.toCaseFolded() == folded)
            same.append(n);
    }
    if (same.size() > 1)
        listing.sameIgnoringCase.insert(folded, same);
}

Listing buildListing(const QString& folderPath) {
    Listing listing;
    const QList<Entry> entries = readEntries(folderPath);
    listing.names.reserve(entries.size());
    listing.shapes.reserve(entries.size());
    listing.byFoldedName.reserve(entries.size());
    for (const Entry& e : entries) {
        listing.names.append(e.name);
        listing.shapes.insert(e.name, e.shape);
        const QString folded = e.name.toCaseFolded();
        const auto first = listing.byFoldedName.constFind(folded);
        if (first == listing.byFoldedName.cend()) {
            listing.byFoldedName.insert(folded, e.name);
        } else {
            QStringList& same = listing.sameIgnoringCase[folded];
            if (same.isEmpty())
                same.append(first.value());
            same.append(e.name);
        }
    }
    return listing;
}

const Listing& cachedListing(const QString& folderPath) {
    if (t_cache.last && t_cache.lastPath == folderPath)
        return *t_cache.last;
    auto it = t_cache.listings.find(folderPath);
    if (it == t_cache.listings.end())
        it = t_cache.listings.insert(folderPath, buildListing(folderPath));
    t_cache.last = &it.value();
    t_cache.lastPath = folderPath;
    return it.value();
}

} // namespace

FolderListingCache::Scope::Scope() {
    ++t_cache.depth;
}

FolderListingCache::Scope::~Scope() {
    if (--t_cache.depth == 0) {
        t_cache.forgetLast();
        t_cache.listings.clear();
    }
}

bool FolderListingCache::active() {
    return t_cache.depth > 0;
}

QStringList FolderListingCache::entryNames(const QString& folderPath) {
    if (!active())
        return readNames(folderPath);
    return cachedListing(folderPath).names;
}

QString FolderListingCache::findIgnoringCase(const QString& folderPath, const QString& name) {
    const QString folded = name.toCaseFolded();
    if (active())
        return cachedListing(folderPath).byFoldedName.value(folded);
    for (const QString& n : readNames(folderPath)) {
        if (n.toCaseFolded() == folded)
            return n;
    }
    return {};
}

QStringList FolderListingCache::namesDifferingOnlyInCase(const QString& folderPath, const QString& name) {
    if (active()) {
        const Listing& listing = cachedListing(folderPath);
        if (listing.sameIgnoringCase.isEmpty())
            return {};
        return listing.sameIgnoringCase.value(name.toCaseFolded());
    }
    const QString folded = name.toCaseFolded();
    QStringList same;
    for (const QString& n : readNames(folderPath)) {
        if (n.toCaseFolded() == folded)
            same.append(n);
    }
    return same.size() > 1 ? same : QStringList();
}

QString FolderListingCache::resolve(const QString& folderPath, const QString& name, FileItem::Shape* shape) {
    if (!active())
        return {};
    const Listing& listing = cachedListing(folderPath);
    // The exact spelling when listed, else the first in folder order: one probe unless several names
    // differ only in case.
    const QString folded = name.toCaseFolded();
    QString found = listing.byFoldedName.value(folded);
    if (!found.isEmpty() && found != name && !listing.sameIgnoringCase.isEmpty() &&
        listing.sameIgnoringCase.value(folded).contains(name))
        found = name;
    if (shape)
        *shape = found.isEmpty() ? FileItem::Shape{} : listing.shapes.value(found);
    return found;
}

FileItem::Shape FolderListingCache::shapeOf(const QString& folderPath, const QString& onDiskName) {
    if (!active())
        return {};
    return cachedListing(folderPath).shapes.value(onDiskName);
}

void FolderListingCache::invalidate(const QString& folderPath) {
    if (active()) {
        t_cache.forgetLast();
        t_cache.listings.remove(folderPath);
    }
}

void FolderListingCache::added(const QString& folderPath, const QString& name, FileItem::Shape shape) {
    if (!active())
        return;
    const auto found = t_cache.listings.find(folderPath);
    if (found == t_cache.listings.end())
        return;
    Listing& listing = found.value();
    listing.shapes.insert(name, shape);
    const auto at = std::lower_bound(listing.names.begin(), listing.names.end(), name, folderOrder);
    if (at != listing.names.end() && *at == name)
        return;
    listing.names.insert(at, name);
    // The first name in folder order answers for all names that are equal ignoring case.
    const QString folded = name.toCaseFolded();
    const auto first = listing.byFoldedName.constFind(folded);
    if (first == listing.byFoldedName.cend()) {
        listing.byFoldedName.insert(folded, name);
        return;
    }
    if (folderOrder(name, first.value()))
        listing.byFoldedName.insert(folded, name);
    listing.sameIgnoringCase.remove(folded);
    noteSameIgnoringCase(listing, folded);
}

void FolderListingCache::invalidateTree(const QString& folderPath) {
    if (!active())
        return;
    t_cache.forgetLast();
    const QString below = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
    for (auto it = t_cache.listings.begin(); it != t_cache.listings.end();) {
        if (it.key() == folderPath || it.key().startsWith(below))
            it = t_cache.listings.erase(it);
        else
            ++it;
    }
}
