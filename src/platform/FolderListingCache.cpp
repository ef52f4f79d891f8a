#include "platform/FolderListingCache.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include "platform/FileSystemCalls.h"
#include "platform/NameFolding.h"

namespace {

// A name as a hash key that ignores case; it shares the listed name's text.
struct FoldedName {
    QString name;
    bool operator==(const FoldedName& other) const { return NameFolding::same(name, other.name); }
};

size_t qHash(const FoldedName& key, size_t seed = 0) {
    return NameFolding::hash(key.name, seed);
}

// Folders of up to this many entries are searched name by name: most folders of a game are that small,
// and a scan of a few names costs less than building and probing a hash.
constexpr qsizetype kScanLimit = 24;

struct Listing {
    QStringList names; // folder order
    QList<FileItem::Shape> shapes;
    /// The length of each file (through a link), -1 while not known: listings read ahead know them.
    QList<qint64> lengths;
    /// For a folder larger than kScanLimit: the index of the first name in folder order of each folding.
    QHash<FoldedName, qsizetype> firstByFold;
    /// Some names differ only in case: rare, so the common lookup never looks for them.
    bool sameIgnoringCase = false;
    /// Some entry is named as the temporary of a replacing write (FileItem::replacedNameOfTemporary).
    bool holdsTemporaries = false;

    /// The index of the first name in folder order that equals the name ignoring case; -1 when none.
    qsizetype firstEqual(const QString& name) const {
        if (names.size() > kScanLimit)
            return firstByFold.value(FoldedName{name}, -1);
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (NameFolding::same(names.at(i), name))
                return i;
        }
        return -1;
    }

    /// The exact spelling when listed, else the first in folder order.
    qsizetype find(const QString& name) const {
        const qsizetype first = firstEqual(name);
        if (first < 0 || !sameIgnoringCase || names.at(first) == name)
            return first;
        for (qsizetype i = first + 1; i < names.size() && NameFolding::same(names.at(i), name); ++i) {
            if (names.at(i) == name)
                return i;
        }
        return first;
    }

    /// All names equal to the name ignoring case, in folder order (they stand together in it).
    QStringList sameAs(const QString& name) const {
        QStringList same;
        for (qsizetype i = std::max<qsizetype>(firstEqual(name), 0); i < names.size(); ++i) {
            if (!NameFolding::same(names.at(i), name))
                break;
            same.append(names.at(i));
        }
        return same;
    }

    void index() {
        firstByFold.clear();
        sameIgnoringCase = false;
        holdsTemporaries = std::any_of(names.cbegin(), names.cend(), [](const QString& name) {
            return !FileItem::replacedNameOfTemporary(name).isEmpty();
        });
        if (names.size() > kScanLimit)
            firstByFold.reserve(names.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (i > 0 && NameFolding::same(names.at(i - 1), names.at(i)))
                sameIgnoringCase = true;
            else if (names.size() > kScanLimit)
                firstByFold.insert(FoldedName{names.at(i)}, i);
        }
    }
};

struct ThreadCache {
    int depth = 0;
    quint64 generation = 0;
    QHash<QString, Listing> listings;
    /// The listing asked for last: a file's lookups and those of the next file mostly ask for one folder.
    /// Any change to listings forgets it (a rehash moves the values).
    QString lastPath;
    Listing* last = nullptr;

    void forgetLast() {
        last = nullptr;
        lastPath.clear();
    }
    void changed() {
        ++generation;
        forgetLast();
    }
};

thread_local ThreadCache t_cache;

// Equal names ignoring case stand together, in the order of their exact spelling.
bool folderOrder(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

using Entry = FileSystemCalls::FolderEntry;

// The folder's entries with what each is, in the folder's order. With withLengths every file's length too.
QList<Entry> readEntries(const QString& folderPath, bool* opened = nullptr, bool withLengths = false) {
    QList<Entry> entries = FileSystemCalls::readFolder(folderPath, opened, withLengths);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& x, const Entry& y) { return folderOrder(x.name, y.name); });
    return entries;
}

Listing buildListing(const QString& folderPath, bool* opened = nullptr, bool withLengths = false) {
    Listing listing;
    const QList<Entry> entries = readEntries(folderPath, opened, withLengths);
    listing.names.reserve(entries.size());
    listing.shapes.reserve(entries.size());
    listing.lengths.reserve(entries.size());
    for (const Entry& e : entries) {
        listing.names.append(e.name);
        listing.shapes.append(e.shape);
        listing.lengths.append(e.length);
    }
    listing.index();
    return listing;
}

QStringList readNames(const QString& folderPath) {
    return buildListing(folderPath).names;
}

const Listing& cachedListing(const QString& folderPath) {
    if (t_cache.last && t_cache.lastPath == folderPath)
        return *t_cache.last;
    auto it = t_cache.listings.find(folderPath);
    if (it == t_cache.listings.end())
        it = t_cache.listings.emplace(folderPath, buildListing(folderPath));
    t_cache.last = &it.value();
    t_cache.lastPath = folderPath;
    return it.value();
}

// Reads the listings of the folders several at a time, with the lengths of their files (the checks that
// read ahead compare every file's length); a folder that cannot be read has none. Folders are
// read parents first, and one whose parent is among them and could not be read is not tried: in a game
// folder without the compilation, thousands of its folders are asked for and none is there.
std::vector<std::optional<Listing>> readListings(const QStringList& wanted) {
    // Reading a folder is mostly the system's work, which spreads over cores; a few threads are enough.
    constexpr qsizetype kFoldersPerThread = 64;
    const int threads = static_cast<int>(
        std::clamp<qsizetype>(wanted.size() / kFoldersPerThread, 1, FolderListingCache::kReadAheadThreads));
    std::vector<qsizetype> order(size_t(wanted.size()));
    std::vector<qsizetype> parent(size_t(wanted.size()), -1);
    {
        QHash<QStringView, qsizetype> at;
        at.reserve(wanted.size());
        std::vector<qsizetype> depth(size_t(wanted.size()));
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            at.insert(wanted.at(i), i);
            depth[size_t(i)] = wanted.at(i).count(u'/');
            order[size_t(i)] = i;
        }
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            const QStringView path = wanted.at(i);
            const qsizetype slash = path.lastIndexOf(u'/');
            if (slash > 0)
                parent[size_t(i)] = at.value(path.left(slash), -1);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&depth](qsizetype a, qsizetype b) { return depth[size_t(a)] < depth[size_t(b)]; });
    }
    enum : int { Unknown, Opened, Missing };
    std::vector<std::atomic<int>> state(size_t(wanted.size()));
    std::vector<std::optional<Listing>> read(size_t(wanted.size()));
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype k = next++; k < wanted.size(); k = next++) {
            const qsizetype i = order[size_t(k)];
            const qsizetype up = parent[size_t(i)];
            if (up >= 0 && state[size_t(up)].load(std::memory_order_acquire) == Missing) {
                state[size_t(i)].store(Missing, std::memory_order_release);
                continue;
            }
            try {
                bool opened = false;
                Listing listing = buildListing(wanted.at(i), &opened, true);
                // A folder that cannot be read is left to the lookup that needs it.
                if (opened)
                    read[size_t(i)] = std::move(listing);
                state[size_t(i)].store(opened ? Opened : Missing, std::memory_order_release);
            } catch (const std::bad_alloc&) {
                return;
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return read;
}

// Every change made through FileItem, on any thread, counts here: listings read before one may be out of
// date.
std::atomic<quint64> s_changes{0};

void noteChange() {
    s_changes.fetch_add(1, std::memory_order_relaxed);
}

// Listings read ahead of the operation that needs them, on a thread of their own (see prefetch).
struct Prefetched {
    std::mutex mutex;
    std::thread reader;
    QHash<QString, Listing> listings;
    QElapsedTimer started;
    quint64 changesAtStart = 0;

    ~Prefetched() {
        if (reader.joinable())
            reader.join();
    }
};

Prefetched& prefetched() {
    static Prefetched store;
    return store;
}

// Prefetched listings older than this are not taken: the user may have changed the folders meanwhile.
constexpr qint64 kPrefetchFreshMs = 3000;

// Takes what a prefetch read into this thread's cache, waiting for it when it is still reading, unless
// a change was made since it began or it has grown old. Either way the prefetch is over.
void adoptPrefetched() {
    Prefetched& store = prefetched();
    std::unique_lock<std::mutex> lock(store.mutex);
    if (!store.reader.joinable() && store.listings.isEmpty())
        return;
    std::thread reader = std::move(store.reader);
    lock.unlock();
    if (reader.joinable())
        reader.join();
    lock.lock();
    QHash<QString, Listing> listings = std::move(store.listings);
    store.listings.clear();
    const bool fresh = s_changes.load() == store.changesAtStart && store.started.isValid() &&
                       store.started.elapsed() < kPrefetchFreshMs;
    lock.unlock();
    if (!fresh)
        return;
    t_cache.forgetLast();
    // Mostly nothing is cached yet: the whole table is taken as it is, not tens of thousands of entries
    // moved one by one.
    if (t_cache.listings.isEmpty()) {
        t_cache.listings = std::move(listings);
        return;
    }
    for (auto it = listings.begin(); it != listings.end(); ++it) {
        if (!t_cache.listings.contains(it.key()))
            t_cache.listings.emplace(it.key(), std::move(it.value()));
    }
}

} // namespace

FolderListingCache::Scope::Scope() {
    ++t_cache.depth;
}

FolderListingCache::Scope::~Scope() {
    if (--t_cache.depth == 0) {
        t_cache.changed();
        t_cache.listings.clear();
    }
}

bool FolderListingCache::active() {
    return t_cache.depth > 0;
}

quint64 FolderListingCache::generation() {
    return t_cache.generation;
}

void FolderListingCache::readAhead(const QStringList& folderPaths) {
    if (!active())
        return;
    adoptPrefetched();
    QStringList wanted;
    for (const QString& path : folderPaths) {
        if (!t_cache.listings.contains(path))
            wanted.append(path);
    }
    std::vector<std::optional<Listing>> read = readListings(wanted);
    t_cache.forgetLast();
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (read[size_t(i)])
            t_cache.listings.emplace(wanted.at(i), std::move(*read[size_t(i)]));
    }
}

void FolderListingCache::prefetch(std::function<QStringList()> folderPaths) {
    Prefetched& store = prefetched();
    std::unique_lock<std::mutex> lock(store.mutex);
    // What an earlier prefetch read and no one took is of no use now.
    std::thread earlier = std::move(store.reader);
    lock.unlock();
    if (earlier.joinable())
        earlier.join();
    lock.lock();
    store.listings.clear();
    store.changesAtStart = s_changes.load();
    store.started.start();
    try {
        store.reader = std::thread([paths = std::move(folderPaths)] {
            QHash<QString, Listing> listings;
            try {
                const QStringList wanted = paths();
                std::vector<std::optional<Listing>> read = readListings(wanted);
                for (qsizetype i = 0; i < wanted.size(); ++i) {
                    if (read[size_t(i)])
                        listings.emplace(wanted.at(i), std::move(*read[size_t(i)]));
                }
            } catch (const std::bad_alloc&) {
                listings.clear(); // the lookups read what they need themselves
            }
            Prefetched& done = prefetched();
            const std::lock_guard<std::mutex> doneLock(done.mutex);
            done.listings = std::move(listings);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the listings are read when they are needed, as without a prefetch.
    }
}

bool FolderListingCache::isCached(const QString& folderPath) {
    return active() && t_cache.listings.contains(folderPath);
}

bool FolderListingCache::mayHoldTemporaries(const QString& folderPath) {
    if (!active())
        return true;
    const auto found = t_cache.listings.constFind(folderPath);
    return found == t_cache.listings.cend() || found->holdsTemporaries;
}

QStringList FolderListingCache::entryNames(const QString& folderPath) {
    if (!active())
        return readNames(folderPath);
    return cachedListing(folderPath).names;
}

QString FolderListingCache::findIgnoringCase(const QString& folderPath, const QString& name) {
    const Listing listing = active() ? cachedListing(folderPath) : buildListing(folderPath);
    const qsizetype first = listing.firstEqual(name);
    return first < 0 ? QString() : listing.names.at(first);
}

QStringList FolderListingCache::namesDifferingOnlyInCase(const QString& folderPath, const QString& name) {
    if (active()) {
        const Listing& listing = cachedListing(folderPath);
        if (!listing.sameIgnoringCase)
            return {};
        const QStringList same = listing.sameAs(name);
        return same.size() > 1 ? same : QStringList();
    }
    const QStringList same = buildListing(folderPath).sameAs(name);
    return same.size() > 1 ? same : QStringList();
}

QString FolderListingCache::resolve(const QString& folderPath, const QString& name, FileItem::Shape* shape) {
    if (!active())
        return {};
    const Listing& listing = cachedListing(folderPath);
    const qsizetype found = listing.find(name);
    if (shape)
        *shape = found < 0 ? FileItem::Shape{} : listing.shapes.at(found);
    return found < 0 ? QString() : listing.names.at(found);
}

FileItem::Shape FolderListingCache::shapeOf(const QString& folderPath, const QString& onDiskName) {
    if (!active())
        return {};
    const Listing& listing = cachedListing(folderPath);
    const auto at = std::lower_bound(listing.names.begin(), listing.names.end(), onDiskName, folderOrder);
    if (at == listing.names.end() || *at != onDiskName)
        return {};
    return listing.shapes.at(at - listing.names.begin());
}

qint64 FolderListingCache::lengthOf(const QString& filePath) {
    const auto look = [&filePath] {
        return FileSystemCalls::fileLengthOf(filePath);
    };
    const qsizetype slash = filePath.lastIndexOf(u'/');
    if (!active() || slash < 0)
        return look();
    const QStringView folder = QStringView(filePath).left(slash == 0 ? 1 : slash);
    const QStringView name = QStringView(filePath).mid(slash + 1);
    // A check asks for the files of one folder one after another: the path is not copied then.
    if (!t_cache.last || QStringView(t_cache.lastPath) != folder)
        cachedListing(folder.toString());
    Listing& listing = *t_cache.last;
    const auto at = std::lower_bound(listing.names.begin(), listing.names.end(), name,
                                     [](const QString& entry, QStringView wanted) {
                                         const int c = QStringView(entry).compare(wanted, Qt::CaseInsensitive);
                                         return c != 0 ? c < 0 : QStringView(entry) < wanted;
                                     });
    if (at == listing.names.end() || *at != name)
        return -1;
    const qsizetype i = at - listing.names.begin();
    if (listing.shapes.at(i).kind != FileItem::Kind::File)
        return -1;
    if (listing.lengths.at(i) < 0)
        listing.lengths[i] = look();
    return listing.lengths.at(i);
}

void FolderListingCache::invalidate(const QString& folderPath) {
    noteChange();
    if (active()) {
        t_cache.changed();
        t_cache.listings.remove(folderPath);
    }
}

void FolderListingCache::added(const QString& folderPath, const QString& name, FileItem::Shape shape) {
    noteChange();
    if (!active())
        return;
    const auto found = t_cache.listings.find(folderPath);
    if (found == t_cache.listings.end())
        return;
    t_cache.changed();
    Listing& listing = found.value();
    const auto at = std::lower_bound(listing.names.begin(), listing.names.end(), name, folderOrder);
    const qsizetype position = at - listing.names.begin();
    if (at != listing.names.end() && *at == name) {
        listing.shapes[position] = shape;
        listing.lengths[position] = -1;
        return;
    }
    listing.names.insert(position, name);
    listing.shapes.insert(position, shape);
    listing.lengths.insert(position, -1);
    listing.holdsTemporaries = listing.holdsTemporaries || !FileItem::replacedNameOfTemporary(name).isEmpty();
    // The first name in folder order answers for all names that are equal ignoring case.
    const bool sameAsBefore = position > 0 && NameFolding::same(listing.names.at(position - 1), name);
    const bool sameAsAfter =
        position + 1 < listing.names.size() && NameFolding::same(listing.names.at(position + 1), name);
    listing.sameIgnoringCase = listing.sameIgnoringCase || sameAsBefore || sameAsAfter;
    if (listing.names.size() == kScanLimit + 1) {
        listing.index();
        return;
    }
    if (listing.names.size() <= kScanLimit)
        return;
    for (auto it = listing.firstByFold.begin(); it != listing.firstByFold.end(); ++it) {
        if (it.value() >= position)
            ++it.value();
    }
    if (!sameAsBefore)
        listing.firstByFold.insert(FoldedName{name}, position);
}

void FolderListingCache::invalidateTree(const QString& folderPath) {
    noteChange();
    if (!active())
        return;
    t_cache.changed();
    const QString below = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
    for (auto it = t_cache.listings.begin(); it != t_cache.listings.end();) {
        if (it.key() == folderPath || it.key().startsWith(below))
            it = t_cache.listings.erase(it);
        else
            ++it;
    }
}
