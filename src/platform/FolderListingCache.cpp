#include "platform/FolderListingCache.h"

#include <algorithm>

#include <QDir>
#include <QHash>

namespace {

struct Listing {
    QStringList names;
    QHash<QString, QString> byFoldedName; // first entry in folder order wins
};

struct ThreadCache {
    int depth = 0;
    QHash<QString, Listing> listings;
};

thread_local ThreadCache t_cache;

bool folderOrder(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

QStringList readNames(const QString& folderPath) {
    QDir dir(folderPath);
    QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(names.begin(), names.end(), folderOrder);
    return names;
}

Listing buildListing(const QString& folderPath) {
    Listing listing;
    listing.names = readNames(folderPath);
    listing.byFoldedName.reserve(listing.names.size());
    for (const QString& n : std::as_const(listing.names)) {
        const QString folded = n.toCaseFolded();
        if (!listing.byFoldedName.contains(folded))
            listing.byFoldedName.insert(folded, n);
    }
    return listing;
}

const Listing& cachedListing(const QString& folderPath) {
    auto it = t_cache.listings.find(folderPath);
    if (it == t_cache.listings.end())
        it = t_cache.listings.insert(folderPath, buildListing(folderPath));
    return it.value();
}

} // namespace

FolderListingCache::Scope::Scope() {
    ++t_cache.depth;
}

FolderListingCache::Scope::~Scope() {
    if (--t_cache.depth == 0)
        t_cache.listings.clear();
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

QString FolderListingCache::resolve(const QString& folderPath, const QString& name) {
    if (!active())
        return {};
    const Listing& listing = cachedListing(folderPath);
    const auto it = std::lower_bound(listing.names.cbegin(), listing.names.cend(), name, folderOrder);
    if (it != listing.names.cend() && *it == name)
        return name;
    return listing.byFoldedName.value(name.toCaseFolded());
}

void FolderListingCache::invalidate(const QString& folderPath) {
    if (active())
        t_cache.listings.remove(folderPath);
}

void FolderListingCache::added(const QString& folderPath, const QString& name) {
    if (!active())
        return;
    const auto found = t_cache.listings.find(folderPath);
    if (found == t_cache.listings.end())
        return;
    Listing& listing = found.value();
    const auto at = std::lower_bound(listing.names.begin(), listing.names.end(), name, folderOrder);
    if (at != listing.names.end() && *at == name)
        return;
    listing.names.insert(at, name);
    // The first name in folder order answers for all names that are equal ignoring case.
    const QString folded = name.toCaseFolded();
    const auto first = listing.byFoldedName.constFind(folded);
    if (first == listing.byFoldedName.cend() || folderOrder(name, first.value()))
        listing.byFoldedName.insert(folded, name);
}

void FolderListingCache::invalidateTree(const QString& folderPath) {
    if (!active())
        return;
    const QString below = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
    for (auto it = t_cache.listings.begin(); it != t_cache.listings.end();) {
        if (it.key() == folderPath || it.key().startsWith(below))
            it = t_cache.listings.erase(it);
        else
            ++it;
    }
}
