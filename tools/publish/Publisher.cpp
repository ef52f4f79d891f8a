#include "Publisher.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

#include "common/BlockCompressor.h"
#include "common/Md5Digest.h"
#include "common/ToolSystem.h"

namespace {

void printLine(FILE* stream, const QString& text) {
    // Flushed line by line, so that progress shows at once even when the output goes to a pipe or
    // a file.
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Control characters shown as \xNN so that a message about a bad name stays on one line.
QString printable(const QString& text) {
    QString out;
    for (const QChar c : text) {
        // A tab comes out as \x09: two hexadecimal digits, padded with a zero.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Units of 1000 bytes, not 1024: 1536 bytes show as "1.5".
QString kilobytes(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / 1000.0, 'f', 1);
}

} // namespace

Publisher::Publisher(Options options)
    : m_options(std::move(options)) {}

// The result is always 1, so a method returning an exit code can end with it directly; the bool
// helpers ignore it and return false.
int Publisher::fail(const QString& message) {
    printLine(stderr, QStringLiteral("lumora-publish: ") + message);
    return 1;
}

bool Publisher::collectFolder(const QString& folder, const QString& relative, QList<SourceFile>* files) {
    // The folder is read with the system's own calls: Qt's listing leaves out names it cannot decode, and a
    // file left out silently would be a file missing from the distribution.
    QList<ToolSystem::FolderEntry> entries;
    QString reason;
    if (!ToolSystem::listFolder(folder, &entries, &reason)) {
        fail(QStringLiteral("cannot read the folder %1: %2").arg(printable(folder), reason));
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const ToolSystem::FolderEntry& a, const ToolSystem::FolderEntry& b) { return a.rawName < b.rawName; });
    for (const ToolSystem::FolderEntry& entry : std::as_const(entries)) {
        const QByteArray& raw = entry.rawName;
        const QString component = QString::fromUtf8(raw);
        const QString shown =
            relative.isEmpty() ? component : QString(relative).replace(u'\\', u'/') + u'/' + component;
        if (component.toUtf8() != raw || component.contains(QChar::ReplacementCharacter)) {
            fail(QStringLiteral("%1: the name is not valid UTF-8").arg(printable(shown)));
            return false;
        }
        if (component.contains(u'\\')) {
            fail(QStringLiteral("%1: a name holding \"\\\" cannot be published (it is the separator of relative names)")
                     .arg(printable(shown)));
            return false;
        }
        if (DistributionStore::hasControlCharacters(component)) {
            fail(QStringLiteral("%1: a name holding control characters cannot be published").arg(printable(shown)));
            return false;
        }
        const QString path = folder + u'/' + component;
        const QString name = relative.isEmpty() ? component : relative + u'\\' + component;
        if (entry.kind == ToolSystem::FolderEntry::Kind::Link) {
            fail(QStringLiteral("%1: symbolic links cannot be published").arg(printable(shown)));
            return false;
        }
        if (entry.kind == ToolSystem::FolderEntry::Kind::Folder) {
            if (!collectFolder(path, name, files))
                return false;
        } else if (entry.kind == ToolSystem::FolderEntry::Kind::File) {
            files->append({name, path});
        } else {
            fail(QStringLiteral("%1: not a regular file").arg(printable(shown)));
            return false;
        }
    }
    return true;
}

bool Publisher::collect(const QString& sourceDir, QList<SourceFile>* files) {
    const QFileInfo info(sourceDir);
    if (!info.exists()) {
        fail(QStringLiteral("the source folder %1 does not exist").arg(printable(sourceDir)));
        return false;
    }
    if (!info.isDir()) {
        fail(QStringLiteral("the source %1 is not a folder").arg(printable(sourceDir)));
        return false;
    }
    if (!collectFolder(info.absoluteFilePath(), QString(), files))
        return false;
    if (files->isEmpty()) {
        fail(QStringLiteral("the source folder %1 holds no files").arg(printable(sourceDir)));
        return false;
    }
    // The game folder ignores case, so two names that differ only in case would land on one file.
    QHash<QString, QString> seen;
    for (const SourceFile& file : *files) {
        const QStringList components = file.relativeName.split(u'\\');
        QString prefix;
        for (const QString& component : components) {
            // Each leading folder is checked as well as the full name. "Data\a" and "data\b"
            // differ as files, but the first stores "Data" under the key "data" and the second
            // then finds it with another spelling. The same folder met again in the same spelling
            // passes.
            prefix = prefix.isEmpty() ? component : prefix + u'\\' + component;
            const QString key = prefix.toCaseFolded();
            const auto it = seen.constFind(key);
            if (it != seen.constEnd() && *it != prefix) {
                fail(QStringLiteral("%1 and %2 differ only in case; the game folder cannot hold both")
                         .arg(printable(*it), printable(prefix)));
                return false;
            }
            seen.insert(key, prefix);
        }
    }
    // The manifest takes its entries in this order. Names that compare equal without case fall
    // back to an exact comparison, so the order does not depend on how the tree was walked.
    std::sort(files->begin(), files->end(), [](const SourceFile& a, const SourceFile& b) {
        const int c = a.relativeName.compare(b.relativeName, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.relativeName < b.relativeName;
    });
    return true;
}

bool Publisher::ensureStoreFolders(const DistributionStore& store) {
    for (const QString& dir : {store.dir(), store.blocksDir(), store.distsDir()}) {
        if (!QDir().mkpath(dir)) {
            fail(QStringLiteral("cannot create the store folder %1").arg(dir));
            return false;
        }
    }
    return true;
}

bool Publisher::readIndexOrEmpty(const DistributionStore& store, StoreIndex* index) {
    // Only a missing index counts as a new store. One that exists but cannot be read is an error;
    // taken as empty, it would be overwritten and its distributions lost.
    if (!QFileInfo::exists(store.indexPath())) {
        *index = StoreIndex();
        return true;
    }
    QString error;
    if (!store.readIndex(index, &error)) {
        fail(error);
        return false;
    }
    return true;
}

bool Publisher::storeBlock(const DistributionStore& store, const SourceFile& file, StoreEntry* entry) {
    QString error;
    qint64 size = 0;
    // The hash comes first because the block's path is made from MD5 and size. Files of equal
    // content therefore share one block, whatever their names.
    const QString md5 = Md5Digest::hexOfFile(file.path, &size, &error);
    if (md5.isEmpty()) {
        fail(QStringLiteral("cannot read %1: %2").arg(printable(file.path), error));
        return false;
    }
    if (size > DistributionStore::kMaxFileSize) {
        fail(QStringLiteral("%1 is too large (the limit is %2 bytes)")
                 .arg(printable(file.path), QString::number(DistributionStore::kMaxFileSize)));
        return false;
    }
    entry->name = file.relativeName;
    entry->md5 = md5;
    entry->size = size;
    const QString blockPath = store.blockPath(md5, size);
    const QFileInfo existing(blockPath);
    // Holds for a block from an earlier publish and for one written moments ago for a twin file in
    // the same tree. An empty file at that path does not count and is written again.
    if (existing.isFile() && existing.size() > 0) {
        entry->compressedSize = existing.size();
        ++m_summary.reused;
        return true;
    }
    QFile in(file.path);
    if (!in.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read %1: %2").arg(printable(file.path), in.errorString()));
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(), so each return before
    // that leaves no half-written block under the final name for a later publish to reuse.
    QSaveFile out(blockPath);
    if (!out.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("cannot write %1: %2").arg(blockPath, out.errorString()));
        return false;
    }
    BlockCompressor::Result result;
    if (!BlockCompressor::compress(in, out, m_options.level, &result, &error)) {
        fail(QStringLiteral("cannot compress %1: %2").arg(printable(file.path), error));
        return false;
    }
    // The file is read twice, once for the hash and once to compress. If it changed in between,
    // the block would be stored under the MD5 of other content.
    if (result.md5 != md5 || result.size != size) {
        fail(QStringLiteral("%1 changed while it was being published").arg(printable(file.path)));
        return false;
    }
    // Checked apart from the source size, since data that does not compress can come out slightly
    // larger than it went in.
    if (result.compressedSize > DistributionStore::kMaxFileSize) {
        fail(QStringLiteral("%1 is too large once compressed").arg(printable(file.path)));
        return false;
    }
    if (!out.commit()) {
        fail(QStringLiteral("cannot write %1: %2").arg(blockPath, out.errorString()));
        return false;
    }
    entry->compressedSize = result.compressedSize;
    ++m_summary.compressed;
    if (m_options.verbose)
        printLine(stdout, QStringLiteral("compressed %1").arg(printable(file.relativeName)));
    return true;
}

int Publisher::publish(qint32 number, const QString& name, const QString& sourceDir) {
    // Counts start from zero for each publish; one that fails leaves the counts it had reached.
    m_summary = Summary();
    // simplified() trims and joins runs of white space: "  My   Game " becomes "My Game". The
    // check below looks at the name as given, because here a line break has already turned into a
    // space. A null name means none was given, and an existing distribution then keeps its own.
    const QString displayName = name.simplified();
    if (!name.isNull() && !DistributionStore::isSafeDisplayName(name))
        return fail(QStringLiteral("the distribution name must be one line of printable text"));

    QList<SourceFile> files;
    if (!collect(sourceDir, &files))
        return 1;

    DistributionStore store(m_options.store);
    if (!ensureStoreFolders(store))
        return 1;
    // The lock file lies inside the store, so the folders must exist first. It is waited for up to
    // 30 seconds and released by the destructor on every return. The index is read only after
    // this; otherwise two publishes could start from the same version and the later one would undo
    // the earlier.
    QLockFile lock(store.dir() + QStringLiteral("/.publish.lock"));
    if (!lock.tryLock(30000))
        return fail(QStringLiteral("another publish holds the store %1").arg(store.dir()));

    StoreIndex index;
    if (!readIndexOrEmpty(store, &index))
        return 1;
    const auto existing = std::find_if(index.distributions.begin(), index.distributions.end(),
                                       [number](const StoreDistribution& d) { return d.number == number; });
    if (existing == index.distributions.end() && displayName.isEmpty())
        return fail(QStringLiteral("distribution %1 is new: give it a name with --name").arg(number));

    QList<StoreEntry> entries;
    entries.reserve(files.size());
    for (const SourceFile& file : files) {
        StoreEntry entry;
        if (!storeBlock(store, file, &entry))
            return 1;
        entries.append(entry);
        // Sums go by file, not by block: two files with the same 100 bytes add 200, though the
        // store holds that content once.
        m_summary.bytes += entry.size;
        m_summary.compressedBytes += entry.compressedSize;
    }
    m_summary.files = static_cast<int>(entries.size());
    // The client sums the compressed sizes of a download in a 32-bit integer.
    if (m_summary.compressedBytes > DistributionStore::kMaxFileSize)
        return fail(QStringLiteral("the distribution is too large: %1 compressed bytes, the limit is %2")
                        .arg(m_summary.compressedBytes)
                        .arg(DistributionStore::kMaxFileSize));

    // One version counter serves the whole store, so publishing one distribution raises it for
    // all: from 7, this publish writes version 8.
    const qint64 version = index.version + 1;
    const QString manifest = DistributionStore::manifestName(number, version);
    QString error;
    if (!store.writeManifest(manifest, entries, &error))
        return fail(error);

    QString oldManifest;
    if (existing != index.distributions.end()) {
        oldManifest = existing->manifest;
        existing->manifest = manifest;
        if (!displayName.isEmpty())
            existing->name = displayName;
    } else {
        index.distributions.append({number, displayName, manifest});
        // Keeps the index ordered by number, whatever order the distributions were added in.
        std::sort(index.distributions.begin(), index.distributions.end(),
                  [](const StoreDistribution& a, const StoreDistribution& b) { return a.number < b.number; });
    }
    index.version = version;
    if (!store.writeIndex(index, &error)) {
        // The publish has failed, so its manifest is taken away again. Blocks already written
        // stay, and another attempt finds and reuses them.
        QFile::remove(store.manifestPath(manifest));
        return fail(error);
    }
    // The old manifest goes only once the new index is written, since until then the index in
    // force still names it. The comparison keeps the manifest just written from being deleted if
    // both names are equal.
    if (!oldManifest.isEmpty() && oldManifest != manifest)
        QFile::remove(store.manifestPath(oldManifest));
    m_summary.version = version;

    // Looked up afresh because append and sort may have moved the entries, which makes the earlier
    // iterator unusable. Both branches leave an entry with this number, so the search finds one.
    const auto published = std::find_if(index.distributions.cbegin(), index.distributions.cend(),
                                        [number](const StoreDistribution& d) { return d.number == number; });
    printLine(stdout, QStringLiteral("published distribution %1 \"%2\": %3 files, %4 KB, %5 KB compressed; "
                                     "%6 compressed, %7 reused; version %8")
                          .arg(QString::number(number), published->name, QString::number(m_summary.files),
                               kilobytes(m_summary.bytes), kilobytes(m_summary.compressedBytes),
                               QString::number(m_summary.compressed), QString::number(m_summary.reused),
                               QString::number(version)));
    return 0;
}

int Publisher::remove(qint32 number) {
    DistributionStore store(m_options.store);
    // Tested before locking, and needed because readIndexOrEmpty would take a missing index for an
    // empty store.
    if (!QFileInfo::exists(store.indexPath()))
        return fail(QStringLiteral("%1 holds no published store").arg(store.dir()));
    QLockFile lock(store.dir() + QStringLiteral("/.publish.lock"));
    if (!lock.tryLock(30000))
        return fail(QStringLiteral("another publish holds the store %1").arg(store.dir()));
    StoreIndex index;
    if (!readIndexOrEmpty(store, &index))
        return 1;
    const auto it = std::find_if(index.distributions.begin(), index.distributions.end(),
                                 [number](const StoreDistribution& d) { return d.number == number; });
    if (it == index.distributions.end())
        return fail(QStringLiteral("the store has no distribution %1").arg(number));
    // A client waits for the "D" line after at least one entry, so an empty list would never end.
    if (index.distributions.size() == 1)
        return fail(QStringLiteral("distribution %1 is the store's last one and cannot be removed").arg(number));
    // Copied before erase(), which destroys the entry that holds it.
    const QString manifest = it->manifest;
    index.distributions.erase(it);
    // A removal is a new version too, so the changed distribution list never goes out under the
    // old number.
    ++index.version;
    QString error;
    if (!store.writeIndex(index, &error))
        return fail(error);
    // Only the manifest is deleted here. The blocks may be shared with other distributions, and
    // those no longer used stay until prune.
    QFile::remove(store.manifestPath(manifest));
    printLine(stdout, QStringLiteral("removed distribution %1; version %2").arg(number).arg(index.version));
    return 0;
}

int Publisher::list() {
    DistributionStore store(m_options.store);
    StoreIndex index;
    QString error;
    if (!store.readIndex(&index, &error))
        return fail(error);
    printLine(stdout, QStringLiteral("version %1").arg(index.version));
    for (const StoreDistribution& d : index.distributions) {
        QList<StoreEntry> entries;
        // One unreadable manifest ends the listing with code 1, after the lines already printed.
        if (!store.readManifest(d, &entries, &error))
            return fail(error);
        qint64 bytes = 0;
        qint64 compressed = 0;
        for (const StoreEntry& e : entries) {
            bytes += e.size;
            compressed += e.compressedSize;
        }
        printLine(stdout, QStringLiteral("%1 %2 (%3 files, %4 KB, %5 KB compressed)")
                              .arg(QString::number(d.number), d.name, QString::number(entries.size()), kilobytes(bytes),
                                   kilobytes(compressed)));
    }
    return 0;
}

int Publisher::prune() {
    DistributionStore store(m_options.store);
    // A running publish has blocks on disk that no manifest names yet; without the lock they would
    // be swept away as unused.
    QLockFile lock(store.dir() + QStringLiteral("/.publish.lock"));
    if (!lock.tryLock(30000))
        return fail(QStringLiteral("another publish holds the store %1").arg(store.dir()));
    StoreIndex index;
    QString error;
    // A missing index must be an error here. Read as empty it would name nothing to keep, and the
    // sweep would delete every block and manifest.
    if (!store.readIndex(&index, &error))
        return fail(error);
    // Both sets are complete before the first file is deleted. If any manifest cannot be read,
    // prune stops with nothing removed, because that manifest's blocks would look unused.
    QSet<QString> keepBlocks;
    QSet<QString> keepManifests;
    for (const StoreDistribution& d : index.distributions) {
        QList<StoreEntry> entries;
        if (!store.readManifest(d, &entries, &error))
            return fail(error);
        // Reduced to the bare file name, which is what the folder listing in the sweep is compared
        // with.
        keepManifests.insert(QFileInfo(store.manifestPath(d.manifest)).fileName());
        for (const StoreEntry& e : entries)
            keepBlocks.insert(QFileInfo(store.blockPath(e.md5, e.size)).fileName());
    }
    int removed = 0;
    const auto sweep = [&removed](const QString& folder, const QSet<QString>& keep) {
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            // Counts only files really deleted; one that cannot be removed is passed over and does
            // not change the exit code.
            if (!keep.contains(name) && QFile::remove(folder + u'/' + name))
                ++removed;
        }
    };
    sweep(store.blocksDir(), keepBlocks);
    sweep(store.distsDir(), keepManifests);
    printLine(stdout, QStringLiteral("pruned %1 files").arg(removed));
    return 0;
}
