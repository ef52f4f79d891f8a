#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "platform/FileItem.h"

/// Caches folder listings for the length of one operation, so case-insensitive lookups of thousands of
/// names do not rescan a folder for every file. Listings are cached only while a Scope is alive on the
/// calling thread; FileItem drops a folder's listing whenever it changes that folder itself.
///
/// A listing also keeps what each entry is (file, folder, link and where it leads), read with the names
/// from the folder itself: only links cost a look at their target.
class FolderListingCache {
public:
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    /// Reads the listings of those folders that are not cached yet, several at a time, so that the
    /// lookups of a long list of names find them ready (only while a Scope is alive). Paths are absolute,
    /// as FileItem spells them; a folder that cannot be read is skipped.
    static void readAhead(const QStringList& folderPaths);
    /// Starts reading the listings of the folders the function names, on threads of their own, and
    /// returns at once: the next readAhead, on any thread, takes what they read (waiting for them if they
    /// are still reading) instead of reading those folders again, unless anything was changed through
    /// FileItem meanwhile or a few seconds have passed. The function runs on the reading thread.
    static void prefetch(std::function<QStringList()> folderPaths);
    static constexpr int kReadAheadThreads = 8;

    /// True when the folder's listing is cached (only while a Scope is alive).
    static bool isCached(const QString& folderPath);
    /// False when the folder's listing is cached and none of its entries is named as the temporary of a
    /// replacing write (FileItem::replacedNameOfTemporary): worked out as the listing is read.
    static bool mayHoldTemporaries(const QString& folderPath);

    /// The entry names of the folder, sorted by name ignoring case.
    static QStringList entryNames(const QString& folderPath);
    /// The on-disk name of the first entry whose name equals the given one ignoring case; empty when none.
    static QString findIgnoringCase(const QString& folderPath, const QString& name);
    /// The on-disk names of the folder that equal the given one ignoring case, in folder order, when there
    /// are several; empty when there is at most one (the common case costs one look while cached).
    static QStringList namesDifferingOnlyInCase(const QString& folderPath, const QString& name);
    /// The on-disk name of the entry: the name itself when listed, else the first entry that equals it
    /// ignoring case; empty when none. Answers from the cached listing (only while a Scope is alive).
    static QString resolve(const QString& folderPath, const QString& name, FileItem::Shape* shape = nullptr);
    /// What the entry of that on-disk name is, from the cached listing (only while a Scope is alive; an
    /// unlisted name is Missing).
    static FileItem::Shape shapeOf(const QString& folderPath, const QString& onDiskName);
    /// The length in bytes of the file at that absolute path, spelled as on disk (through a link); -1 when
    /// it is no file. While a Scope is alive it is what the listing read (listings read ahead read every
    /// file's length), else it is looked up once and kept with the listing; without a Scope the file
    /// system is asked.
    static qint64 lengthOf(const QString& filePath);
    static void invalidate(const QString& folderPath);
    /// An entry of that name and shape was just created in the folder: a cached listing takes it in, in
    /// folder order, instead of being read again for the next lookup.
    static void added(const QString& folderPath, const QString& name, FileItem::Shape shape);
    /// Drops the listings of the folder and of every folder below it (it was moved, renamed or removed).
    static void invalidateTree(const QString& folderPath);
    static bool active();
    /// Changes whenever a cached listing of this thread changes or the listings are dropped: what was
    /// worked out from them stays true while it is the same.
    static quint64 generation();
};
