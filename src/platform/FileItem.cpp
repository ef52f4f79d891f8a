#include "platform/FileItem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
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

bool FileItem::createAsFolder() const {
    if (isNull())
        return false;
    if (isFolder())
        return true;
    const bool made = QDir().mkdir(m_path);
    if (made)
        FolderListingCache::added(parentPath(m_path), name());
    else
        FolderListingCache::invalidate(parentPath(m_path));
    return made;
}

bool FileItem::moveInto(const FileItem& folder, QString* error) const {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!exists())
        return fail(QStringLiteral("it does not exist"));
    if (!folder.isFolder())
        return fail(folder.absolutePath() + QStringLiteral(" is not a folder"));
    if (folder.child(name()).exists())
        return fail(QStringLiteral("an item named ") + name() + QStringLiteral(" is already there"));
    const QString target = joinPath(folder.m_path, name());
    QFile file(m_path);
    bool moved = file.rename(target);
    int reason = 0;
    if (!moved) {
        // QFile renames files only (copying one across file systems); a folder's rename leaves the
        // system's reason in errno.
        errno = 0;
        moved = QDir().rename(m_path, target);
        reason = errno;
    }
    FolderListingCache::invalidateTree(m_path);
    FolderListingCache::invalidate(parentPath(m_path));
    FolderListingCache::invalidate(folder.m_path);
    if (!moved)
        return fail(reason != 0 ? QString::fromLocal8Bit(std::strerror(reason)) : file.errorString());
    return true;
}

bool FileItem::renameTo(const QString& newName) const {
    if (!exists() || !isSafeComponent(newName))
        return false;
    const FileItem current = parent().child(newName);
    if (current.exists() && current.m_path != m_path)
        return false;
    const QString target = joinPath(parentPath(m_path), newName);
    const bool renamed = QDir().rename(m_path, target);
    FolderListingCache::invalidateTree(m_path);
    FolderListingCache::invalidate(parentPath(m_path));
    return renamed;
}

bool FileItem::copyInto(const FileItem& folder) const {
    if (!exists() || isFolder() || !folder.isFolder())
        return false;
    const FileItem target = folder.child(name());
    if (target.exists() && !target.isFolder())
        QFile::remove(target.m_path);
    const bool copied = QFile::copy(m_path, joinPath(folder.m_path, name()));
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
