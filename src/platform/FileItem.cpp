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

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

QString systemReason(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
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
bool writeReplacing(const QString& path, const QByteArray& data, QString* error) {
    const QString temporaryPath =
        path + QStringLiteral(".new-") + QString::number(QRandomGenerator::global()->generate64(), 36);
    QFile temporary(temporaryPath);
    // Created new (never through a link an attacker could have put there), with the usual permissions.
    bool written = temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    if (written) {
        const QFileInfo old(path);
        if (old.exists() && !old.isSymLink())
            temporary.setPermissions(old.permissions());
        written = temporary.write(data) == data.size() && temporary.flush();
        temporary.close();
        written = written && temporary.error() == QFileDevice::NoError;
    }
    QString failure = written ? QString() : temporary.errorString();
    if (written &&
        std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(path).constData()) != 0) {
        failure = QString::fromLocal8Bit(std::strerror(errno));
        written = false;
    }
    if (!written) {
        QFile::remove(temporaryPath);
        if (error)
            *error = failure;
        FolderListingCache::invalidate(parentPath(path));
    } else {
        FolderListingCache::added(parentPath(path), path.mid(path.lastIndexOf(u'/') + 1));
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

bool FileItem::isSafeComponent(const QString& component) {
    return !component.isEmpty() && component != QStringLiteral(".") && component != QStringLiteral("..") &&
           !component.contains(u'/') && !component.contains(QChar(0));
}

FileItem FileItem::child(const QString& childName, bool* exists) const {
    if (exists)
        *exists = false;
    if (isNull() || !isSafeComponent(childName))
        return {};
    if (FolderListingCache::active()) {
        const QString listed = FolderListingCache::resolve(m_path, childName);
        if (exists)
            *exists = !listed.isEmpty();
        return FileItem(joinPath(m_path, listed.isEmpty() ? childName : listed));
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
        setError(error, QStringLiteral("no folder name"));
        return false;
    }
    if (isFolder())
        return true;
    const bool made = ::mkdir(QFile::encodeName(m_path).constData(), 0777) == 0;
    if (!made)
        setError(error, systemReason(errno));
    if (made)
        FolderListingCache::added(parentPath(m_path), name());
    else
        FolderListingCache::invalidate(parentPath(m_path));
    return made;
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
    if (!exists()) {
        setError(error, QStringLiteral("it does not exist"));
        return false;
    }
    if (!isSafeComponent(newName)) {
        setError(error, QStringLiteral("the name cannot be used"));
        return false;
    }
    const FileItem current = parent().child(newName);
    if (current.exists() && current.m_path != m_path) {
        setError(error, QStringLiteral("the name is taken"));
        return false;
    }
    const QString target = joinPath(parentPath(m_path), newName);
    if (target == m_path)
        return true;
    // The new name resolves to this very item when only its case differs; a file system that ignores case
    // would see that rename as one over an existing name.
    const bool caseOnly = current.exists();
    const bool renamed = caseOnly ? QDir().rename(m_path, target) : renamePath(m_path, target, error);
    if (!renamed && caseOnly)
        setError(error, QStringLiteral("the file system refused the new case of the name"));
    FolderListingCache::invalidateTree(m_path);
    FolderListingCache::invalidate(parentPath(m_path));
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

bool FileItem::remove() const {
    if (!exists())
        return false;
    const QFileInfo info(m_path);
    const bool removed = (info.isDir() && !info.isSymLink()) ? QDir().rmdir(m_path) : QFile::remove(m_path);
    FolderListingCache::invalidateTree(m_path);
    FolderListingCache::invalidate(parentPath(m_path));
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
    const bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    if (!written) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
    }
    FolderListingCache::invalidate(parentPath(m_path));
    return written;
}

bool FileItem::syncFileSystem() const {
    if (isNull())
        return false;
#if defined(Q_OS_LINUX)
    QString path = m_path;
    while (!path.isEmpty() && !pathExists(path))
        path = parentPath(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
#else
    ::sync();
    return true;
#endif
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
