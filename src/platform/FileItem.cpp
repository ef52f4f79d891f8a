/*
 * Represents a file or folder by its cleaned absolute path and carries out the disk work on it.
 * Lookups go through child, which falls back to a match ignoring case and asks FolderListingCache
 * instead of the disk while that is active. For this reason the methods that change a folder also
 * tell the cache, mostly by dropping the listings concerned, even after a failure. A null item is
 * what refused paths and names give; operations on it answer false, zero or empty.
 */
#include "platform/FileItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include "platform/FileSystemCalls.h"
#include "platform/FileSystemSync.h"
#include "platform/FolderListingCache.h"

namespace {

// QFileInfo::exists follows links and is false for one whose target is gone; the second test makes
// such a link count as an occupied name that can still be removed.
bool pathExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString parentPath(const QString& path) {
    return FileSystemCalls::parentPath(path);
}

// The root already ends in a slash: "/" and "a" give "/a", not "//a".
QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Used both to make temporary names and, in replacedNameOfTemporary, to recognise ones left
// behind, so the two must stay in step.
const QString kTemporaryMarker = QStringLiteral(".new-");

// Base 36 here means digits and lower-case letters, the very set replacedNameOfTemporary accepts.
QString randomSuffix() {
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// A write through a temporary file beside the target and a rename over it, without waiting for the disk.
bool writeReplacing(const QString& path, const QByteArray& data, QString* error) {
    const bool written = FileSystemCalls::writeReplacing(path, path + kTemporaryMarker + randomSuffix(), data, error);
    if (!written) {
        // After a failure it is not certain what the folder holds, so its listing is dropped; a
        // success only adds the one name to it.
        FolderListingCache::invalidate(parentPath(path));
    } else {
        FolderListingCache::added(parentPath(path), path.mid(path.lastIndexOf(u'/') + 1),
                                  {FileItem::Kind::File, false});
    }
    return written;
}

// Copies a file's bytes under a temporary name beside the target and renames it over the target, so a
// copy that fails (a full disk) leaves no partial file, and says why in the system's words.
bool copyFile(const QString& from, const QString& to, QString* error) {
    return FileSystemCalls::copyFile(from, to, to + QStringLiteral(".copy-") + randomSuffix(), error);
}

} // namespace

// Refuses relative paths and embedded null characters with a null item. Cleaning works on the text
// alone: "/a//b/../c/" becomes "/a/c", without a trailing slash that would leave name empty.
FileItem FileItem::fromPath(const QString& absolutePath) {
    if (absolutePath.isEmpty() || !QDir::isAbsolutePath(absolutePath) || absolutePath.contains(QChar(0)))
        return {};
    return FileItem(QDir::cleanPath(absolutePath));
}

QString FileItem::name() const {
    const qsizetype slash = m_path.lastIndexOf(u'/');
    return slash < 0 ? m_path : m_path.mid(slash + 1);
}

QString FileItem::convertedPath() const {
    QString converted = m_path;
    converted.replace(u'/', u'\\');
    return converted;
}

FileItem FileItem::parent() const {
    if (isNull())
        return {};
    const QString p = parentPath(m_path);
    // Where there is nothing above, the result is a null item, which ends a walk upwards.
    return p.isEmpty() ? FileItem() : FileItem(p);
}

// Keeps a child inside its folder: ".." or "a/b" would name something elsewhere, and a null
// character would end the path early in a system call.
bool FileItem::isSafeComponent(QStringView component) {
    return !component.isEmpty() && component != u"." && component != u".." && !component.contains(u'/') &&
           !component.contains(QChar(0)) && FileSystemCalls::isNameAllowed(component);
}

FileItem FileItem::child(const QString& childName, bool* exists) const {
    return child(childName, exists, nullptr);
}

// An unacceptable name gives a null item. Otherwise the item is usable whether or not it was
// found: spelled as on the disk if it was, as asked if it was not, so that the caller can create
// it. Only `exists` tells the two apart.
FileItem FileItem::child(const QString& childName, bool* exists, Shape* shape) const {
    // Both results are reset first, so each early return leaves them defined.
    if (exists)
        *exists = false;
    if (shape)
        *shape = {};
    if (isNull() || !isSafeComponent(childName))
        return {};
    // While the cache is active its answer stands without a look at the disk here, so a change it
    // was not told of could go unnoticed.
    if (FolderListingCache::active()) {
        const QString listed = FolderListingCache::resolve(m_path, childName, shape);
        if (exists)
            *exists = !listed.isEmpty();
        return FileItem(joinPath(m_path, listed.isEmpty() ? childName : listed));
    }
    // The inner call passes no shape and so cannot come back to this branch; the shape is asked
    // only for an item that was found.
    if (shape) {
        bool found = false;
        const FileItem item = child(childName, &found, nullptr);
        if (found)
            *shape = item.shape();
        if (exists)
            *exists = found;
        return item;
    }
    // The exact spelling goes first: where "Foo" and "foo" both exist, each is found by its own
    // name, and the search through the folder is needed only when this fails.
    const QString exact = joinPath(m_path, childName);
    if (pathExists(exact)) {
        if (exists)
            *exists = true;
        // A file system that ignores case finds the entry by any spelling: the item is named as on the disk.
        return FileItem(joinPath(m_path, FileSystemCalls::spelledOnDisk(exact, childName)));
    }
    const QString onDisk = FolderListingCache::findIgnoringCase(m_path, childName);
    if (!onDisk.isEmpty()) {
        if (exists)
            *exists = true;
        return FileItem(joinPath(m_path, onDisk));
    }
    return FileItem(exact);
}

bool FileItem::exists() const {
    return !isNull() && pathExists(m_path);
}

// Follows links, so a link to a folder counts as a folder.
bool FileItem::isFolder() const {
    return !isNull() && QFileInfo(m_path).isDir();
}

bool FileItem::isAlias() const {
    return !isNull() && QFileInfo(m_path).isSymLink();
}

FileItem::Shape FileItem::shape() const {
    if (isNull())
        return {};
    if (FolderListingCache::active())
        return FolderListingCache::shapeOf(parentPath(m_path), name());
    return FileSystemCalls::shapeOf(m_path);
}

QString FileItem::linkTarget() const {
    return isNull() ? QString() : QFileInfo(m_path).symLinkTarget();
}

// A folder or a missing item also gives 0, which callers cannot tell from an empty file.
qint64 FileItem::length() const {
    if (isNull())
        return 0;
    const QFileInfo info(m_path);
    return info.isFile() ? info.size() : 0;
}

QList<FileItem> FileItem::entries() const {
    QList<FileItem> items;
    if (!isFolder())
        return items;
    const QStringList names = FolderListingCache::entryNames(m_path);
    items.reserve(names.size());
    for (const QString& n : names)
        items.append(FileItem(joinPath(m_path, n)));
    return items;
}

bool FileItem::createAsFolder(QString* error) const {
    if (isNull()) {
        if (error)
            *error = QStringLiteral("no folder");
        return false;
    }
    // A folder that is already there is a success, so the call can be repeated.
    if (isFolder())
        return true;
    if (!FileSystemCalls::makeFolder(m_path, error)) {
        FolderListingCache::invalidate(parentPath(m_path));
        return false;
    }
    FolderListingCache::added(parentPath(m_path), name(), {Kind::Folder, false});
    return true;
}

bool FileItem::moveInto(const FileItem& folder, QString* error) const {
    if (!exists()) {
        setError(error, QStringLiteral("it does not exist"));
        return false;
    }
    if (!folder.isFolder()) {
        setError(error, folder.m_path + QStringLiteral(" is not a folder"));
        return false;
    }
    // The lookup ignores case, so "Foo" is not moved in beside an existing "foo", even where the
    // file system could hold both.
    if (folder.child(name()).exists()) {
        setError(error, QStringLiteral("an item named ") + name() + QStringLiteral(" is already there"));
        return false;
    }
    const QString target = joinPath(folder.m_path, name());
    const bool moved = FileSystemCalls::renameNoReplace(m_path, target, error);
    // The item may be a folder, so listings cached beneath its old path go as well as those of the
    // folders it left and entered.
    FolderListingCache::invalidateTree(m_path);
    FolderListingCache::invalidate(parentPath(m_path));
    FolderListingCache::invalidate(folder.m_path);
    return moved;
}

bool FileItem::renameTo(const QString& newName, QString* error) const {
    if (!exists() || !isSafeComponent(newName)) {
        // Two failures share this branch; asking exists again picks the message for the one that
        // happened.
        setError(error, exists() ? QStringLiteral("the new name is not a name") : FileSystemCalls::notFoundReason());
        return false;
    }
    // Renaming "/d/foo" to "Foo" finds "/d/foo" itself when no separate "Foo" exists, and that is
    // allowed. If "/d/Foo" is an item of its own, the exact match returns it, the paths differ and
    // the rename is refused.
    const FileItem current = parent().child(newName);
    if (current.exists() && current.m_path != m_path) {
        setError(error, QStringLiteral("%1 already exists").arg(current.absolutePath()));
        return false;
    }
    const QString target = joinPath(parentPath(m_path), newName);
    if (target == m_path)
        return true;
    // The new name resolves to this very item when only its case differs; a file system that ignores case
    // would see that rename as one over an existing name. Otherwise never over an existing item.
    const bool caseOnly = current.exists();
    // Filled only by renameNoReplace; renameCase is given no place for a reason, so a fixed text
    // stands in for it below.
    QString reason;
    const bool renamed = caseOnly ? FileSystemCalls::renameCase(m_path, target)
                                  : FileSystemCalls::renameNoReplace(m_path, target, &reason);
    FolderListingCache::invalidateTree(m_path);
    FolderListingCache::invalidate(parentPath(m_path));
    if (!renamed)
        setError(error, caseOnly ? QStringLiteral("the file system refused the new case of the name") : reason);
    return renamed;
}

bool FileItem::copyInto(const FileItem& folder, QString* error) const {
    if (!exists() || isFolder()) {
        setError(error, QStringLiteral("it is not a file"));
        return false;
    }
    if (!folder.isFolder()) {
        setError(error, QStringLiteral("the folder ") + folder.m_path + QStringLiteral(" does not exist"));
        return false;
    }
    const FileItem target = folder.child(name());
    // A file can be renamed over a file but not over a folder, so this case is refused before any
    // bytes are copied.
    if (target.exists() && target.isFolder()) {
        setError(error, QStringLiteral("a folder of that name is in the way"));
        return false;
    }
    // An existing file is replaced under its own spelling: "Readme.txt" copied to a folder holding
    // "README.TXT" overwrites that one instead of adding a second.
    const bool copied = copyFile(m_path, target.exists() ? target.m_path : joinPath(folder.m_path, name()), error);
    FolderListingCache::invalidate(folder.m_path);
    return copied;
}

bool FileItem::remove(QString* error) const {
    if (!exists()) {
        setError(error, FileSystemCalls::notFoundReason());
        return false;
    }
    const bool removed = FileSystemCalls::removeItem(m_path, error);
    // Whatever the cache knew beneath a removed folder must go with it; after a failed removal the
    // listings are read afresh too.
    FolderListingCache::invalidateTree(m_path);
    FolderListingCache::invalidate(parentPath(m_path));
    return removed;
}

// A negative limit reads the whole file. Otherwise at most that many bytes are returned, and a
// longer file is cut with ok still true. After a read error the bytes read so far are returned
// with ok false.
QByteArray FileItem::readAll(qint64 limit, bool* ok) const {
    QFile file(m_path);
    if (isNull() || !file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    QByteArray data = limit < 0 ? file.readAll() : file.read(limit);
    if (ok)
        *ok = file.error() == QFileDevice::NoError;
    return data;
}

bool FileItem::writeAtomically(const QByteArray& data, QString* error, Durability durability) const {
    if (isNull()) {
        if (error)
            *error = QStringLiteral("no file");
        return false;
    }
    // Deferred still replaces the file by a rename, but returns without waiting for the disk; a
    // caller that needs the data there has to wait separately.
    if (durability == Durability::Deferred)
        return writeReplacing(m_path, data, error);
    QSaveFile file(m_path);
    // Unbuffered: a buffered write that fails for lack of room is committed all the same, and replaces the
    // file with an empty one.
    QString failure;
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // A short write counts as a failure. Its reason is fetched at once, before another call can
    // replace it.
    if (written && file.write(data) != data.size()) {
        failure = FileSystemCalls::lastFailure();
        written = false;
    }
    // commit runs only after a complete write, since it is what renames the temporary file over
    // the target.
    written = written && file.commit();
    if (!written) {
        if (error)
            *error = failure.isEmpty() ? file.errorString() : failure;
        // Discards the temporary file, leaving the target with its earlier content.
        file.cancelWriting();
    } else {
        // The new name, too, is on the disk before the caller goes on (what it does next may count on it).
        FileSystemCalls::syncFolderEntries(parentPath(m_path));
    }
    FolderListingCache::invalidate(parentPath(m_path));
    return written;
}

QString FileItem::replacedNameOfTemporary(const QString& temporaryName) {
    // NAME.new- and the 64-bit random number in base 36: at most 13 digits, and fewer than 10 about once
    // in 180,000 names. Such a rare one is left alone rather than taking a user's "notes.new-v2" for ours.
    const qsizetype at = temporaryName.lastIndexOf(kTemporaryMarker);
    // The last marker counts, so a target whose own name contains ".new-" is recovered whole.
    // Position 0 is refused because no name would be left before the marker.
    if (at <= 0)
        return {};
    // For "x.lua.new-3w5e11264sgsf" this is 23 - 5 - 5 = 13, and the answer is "x.lua";
    // "notes.new-v2" gives 2 and is refused.
    const qsizetype digits = temporaryName.size() - at - kTemporaryMarker.size();
    if (digits < 10 || digits > 13)
        return {};
    for (qsizetype i = at + kTemporaryMarker.size(); i < temporaryName.size(); ++i) {
        const QChar c = temporaryName.at(i);
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')))
            return {};
    }
    return temporaryName.left(at);
}

bool FileItem::syncFileSystem() const {
    if (isNull())
        return false;
    // The item may not exist, for example after its removal, so the nearest existing folder above
    // it stands for its file system.
    QString path = m_path;
    while (!path.isEmpty() && !pathExists(path))
        path = parentPath(path);
    return FileSystemSync::syncHolding(path);
}

std::optional<FileItem::Identity> FileItem::identity() const {
    if (isNull())
        return std::nullopt;
    return FileSystemCalls::identityOf(m_path);
}

bool FileItem::createEmptyFile() const {
    if (isNull())
        return false;
    // Has to come before the open, which would empty an existing file. A file already there is a
    // success and keeps its content; a folder of that name is a failure.
    if (exists())
        return !isFolder();
    QFile file(m_path);
    const bool made = file.open(QIODevice::WriteOnly);
    FolderListingCache::invalidate(parentPath(m_path));
    return made;
}
