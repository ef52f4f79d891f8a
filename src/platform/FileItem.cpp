#include "platform/FileItem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include "platform/FileSystemSync.h"
#include "platform/FolderListingCache.h"

namespace {

bool pathExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString parentPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0)
        return path == QStringLiteral("/") ? QString() : QStringLiteral("/");
    return path.left(slash);
}

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

const QString kTemporaryMarker = QStringLiteral(".new-");

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Answers false and says why, with the system's words for errno.
bool failedWithErrno(QString* error) {
    const int number = errno;
    if (error)
        *error = systemReason(number);
    return false;
}

// Writes the whole buffer to the descriptor; false with errno set when the system refuses.
bool writeAll(int fd, const QByteArray& data) {
    const char* at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t wrote = ::write(fd, at, size_t(left));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += wrote;
        left -= wrote;
    }
    return true;
}

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Renames within one file system, never over an existing item; a folder moves whole or not at all. Across
// file systems only a regular file is moved (copied and removed), as QFile does it.
bool renamePath(const QString& from, const QString& to, QString* error) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace flag: the callers have made sure the name is free.
        result = std::rename(source.constData(), target.constData());
    }
    if (result == 0)
        return true;
    const int number = errno;
    const QFileInfo info(from);
    if (number == EXDEV && info.isFile() && !info.isSymLink()) {
        QFile file(from);
        if (file.rename(to))
            return true;
        setError(error, file.errorString());
        return false;
    }
    setError(error, systemReason(number));
    return false;
}

// A write through a temporary file beside the target and a rename over it, without waiting for the disk.
// The rename replaces whatever has the name, a symbolic link itself included, never what a link points to.
// Plain system calls, so that a full disk is reported in the system's own words.
bool writeReplacing(const QString& path, const QByteArray& data, QString* error) {
    const QString temporaryPath =
        path + kTemporaryMarker + QString::number(QRandomGenerator::global()->generate64(), 36);
    const QByteArray temporary = QFile::encodeName(temporaryPath);
    const QByteArray target = QFile::encodeName(path);
    QString failure;
    // Created new (never through a link an attacker could have put there), with the usual permissions.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool written = fd >= 0;
    if (!written) {
        failure = systemReason(errno);
    } else {
        struct stat old {};
        if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(fd, old.st_mode & 07777);
        written = writeAll(fd, data);
        if (!written)
            failure = systemReason(errno);
        if (::close(fd) != 0 && written) {
            failure = systemReason(errno);
            written = false;
        }
    }
    if (written && std::rename(temporary.constData(), target.constData()) != 0) {
        failure = systemReason(errno);
        written = false;
    }
    if (!written) {
        if (fd >= 0)
            ::unlink(temporary.constData());
        if (error)
            *error = failure;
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
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        setError(error, systemReason(errno));
        return false;
    }
    struct stat status {};
    const mode_t mode = ::fstat(in, &status) == 0 ? (status.st_mode & 07777) : 0644;
    const QByteArray temporaryPath = QFile::encodeName(to + QStringLiteral(".copy-") +
                                                       QString::number(QRandomGenerator::global()->generate64(), 36));
    const int out = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        setError(error, systemReason(errno));
        ::close(in);
        return false;
    }
    int failure = 0;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failure = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && failure == 0;) {
            const ssize_t put = ::write(out, buffer.constData() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno != EINTR)
                failure = errno;
            else if (put > 0)
                done += put;
        }
        if (failure != 0)
            break;
    }
    ::close(in);
    if (::fchmod(out, mode) != 0 && failure == 0)
        failure = errno;
    if (::close(out) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && std::rename(temporaryPath.constData(), QFile::encodeName(to).constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temporaryPath.constData());
        setError(error, systemReason(failure));
        return false;
    }
    return true;
}

FileItem::Kind kindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return FileItem::Kind::File;
    if (S_ISDIR(mode))
        return FileItem::Kind::Folder;
    return FileItem::Kind::Other;
}

} // namespace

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
    return p.isEmpty() ? FileItem() : FileItem(p);
}

bool FileItem::isSafeComponent(QStringView component) {
    return !component.isEmpty() && component != u"." && component != u".." && !component.contains(u'/') &&
           !component.contains(QChar(0));
}

FileItem FileItem::child(const QString& childName, bool* exists) const {
    return child(childName, exists, nullptr);
}

FileItem FileItem::child(const QString& childName, bool* exists, Shape* shape) const {
    if (exists)
        *exists = false;
    if (shape)
        *shape = {};
    if (isNull() || !isSafeComponent(childName))
        return {};
    if (FolderListingCache::active()) {
        const QString listed = FolderListingCache::resolve(m_path, childName, shape);
        if (exists)
            *exists = !listed.isEmpty();
        return FileItem(joinPath(m_path, listed.isEmpty() ? childName : listed));
    }
    if (shape) {
        bool found = false;
        const FileItem item = child(childName, &found, nullptr);
        if (found)
            *shape = item.shape();
        if (exists)
            *exists = found;
        return item;
    }
    const QString exact = joinPath(m_path, childName);
    if (pathExists(exact)) {
        if (exists)
            *exists = true;
        return FileItem(exact);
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
    const QByteArray native = QFile::encodeName(m_path);
    struct stat own {};
    if (::lstat(native.constData(), &own) != 0)
        return {};
    if (!S_ISLNK(own.st_mode))
        return {kindOfMode(own.st_mode), false};
    struct stat target {};
    if (::stat(native.constData(), &target) != 0)
        return {Kind::Missing, true};
    return {kindOfMode(target.st_mode), true};
}

QString FileItem::linkTarget() const {
    return isNull() ? QString() : QFileInfo(m_path).symLinkTarget();
}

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
    if (isFolder())
        return true;
    if (::mkdir(QFile::encodeName(m_path).constData(), 0777) != 0) {
        FolderListingCache::invalidate(parentPath(m_path));
        return failedWithErrno(error);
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
    if (folder.child(name()).exists()) {
        setError(error, QStringLiteral("an item named ") + name() + QStringLiteral(" is already there"));
        return false;
    }
    const QString target = joinPath(folder.m_path, name());
    const bool moved = renamePath(m_path, target, error);
    FolderListingCache::invalidateTree(m_path);
    FolderListingCache::invalidate(parentPath(m_path));
    FolderListingCache::invalidate(folder.m_path);
    return moved;
}

bool FileItem::renameTo(const QString& newName, QString* error) const {
    if (!exists() || !isSafeComponent(newName)) {
        setError(error, exists() ? QStringLiteral("the new name is not a name") : systemReason(ENOENT));
        return false;
    }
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
    QString reason;
    const bool renamed = caseOnly ? QDir().rename(m_path, target) : renamePath(m_path, target, &reason);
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
    if (target.exists() && target.isFolder()) {
        setError(error, QStringLiteral("a folder of that name is in the way"));
        return false;
    }
    const bool copied = copyFile(m_path, target.exists() ? target.m_path : joinPath(folder.m_path, name()), error);
    FolderListingCache::invalidate(folder.m_path);
    return copied;
}

bool FileItem::remove(QString* error) const {
    if (!exists()) {
        if (error)
            *error = systemReason(ENOENT);
        return false;
    }
    const QFileInfo info(m_path);
    const QByteArray native = QFile::encodeName(m_path);
    const bool removed =
        ((info.isDir() && !info.isSymLink()) ? ::rmdir(native.constData()) : ::unlink(native.constData())) == 0;
    const int number = errno;
    FolderListingCache::invalidateTree(m_path);
    FolderListingCache::invalidate(parentPath(m_path));
    if (!removed && error)
        *error = systemReason(number);
    return removed;
}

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
    if (durability == Durability::Deferred)
        return writeReplacing(m_path, data, error);
    QSaveFile file(m_path);
    // Unbuffered: a buffered write that fails for lack of room is committed all the same, and replaces the
    // file with an empty one.
    QString failure;
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (written && file.write(data) != data.size()) {
        failure = systemReason(errno);
        written = false;
    }
    written = written && file.commit();
    if (!written) {
        if (error)
            *error = failure.isEmpty() ? file.errorString() : failure;
        file.cancelWriting();
    } else {
        // The new name, too, is on the disk before the caller goes on (what it does next may count on it).
        const int folder =
            ::open(QFile::encodeName(parentPath(m_path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    FolderListingCache::invalidate(parentPath(m_path));
    return written;
}

QString FileItem::replacedNameOfTemporary(const QString& temporaryName) {
    // NAME.new- and the 64-bit random number in base 36: at most 13 digits, and fewer than 10 about once
    // in 180,000 names. Such a rare one is left alone rather than taking a user's "notes.new-v2" for ours.
    const qsizetype at = temporaryName.lastIndexOf(kTemporaryMarker);
    if (at <= 0)
        return {};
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
    QString path = m_path;
    while (!path.isEmpty() && !pathExists(path))
        path = parentPath(path);
    return FileSystemSync::syncHolding(path);
}

std::optional<FileItem::Identity> FileItem::identity() const {
    struct stat info {};
    if (isNull() || ::lstat(QFile::encodeName(m_path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    Identity id;
    id.size = qint64(info.st_size);
    id.modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + qint64(info.st_mtim.tv_nsec);
    id.changedNs = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + qint64(info.st_ctim.tv_nsec);
    id.inode = quint64(info.st_ino);
    id.device = quint64(info.st_dev);
    return id;
}

bool FileItem::createEmptyFile() const {
    if (isNull())
        return false;
    if (exists())
        return !isFolder();
    QFile file(m_path);
    const bool made = file.open(QIODevice::WriteOnly);
    FolderListingCache::invalidate(parentPath(m_path));
    return made;
}
