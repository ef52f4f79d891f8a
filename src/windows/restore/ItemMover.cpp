/*
 * Moves a file, link or folder into another folder under a new name, and makes or removes the
 * folders around it. A move is a plain rename where the file system allows it; across file systems
 * it becomes a copy under a temporary name, a rename into place and the removal of the original.
 * Refusals and failures of a move or of folder making come back as a reason text. Changes on disk
 * are passed on to FolderListingCache, so that its listings do not go stale.
 */
#include "windows/restore/ItemMover.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "platform/FolderListingCache.h"

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString parentPath(const QString& path) {
    return path.left(path.lastIndexOf(u'/'));
}

// A path that is already gone counts as removed. Because lstat does not follow links, a link to a
// folder is unlinked itself and the folder it points to stays.
bool removeTree(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode))
        return QDir(path).removeRecursively();
    return ::unlink(native(path).constData()) == 0;
}

// On failure a partly written target can remain; move clears it away with the whole temporary
// tree.
bool copyFile(const QString& from, const QString& to, mode_t mode, QString* reason) {
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *reason = systemReason(errno);
        return false;
    }
    // O_EXCL makes the open fail rather than write into a file that already exists.
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        *reason = systemReason(errno);
        ::close(in);
        return false;
    }
    bool copied = true;
    char block[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and leaves the copy good; only a negative result is an
        // error.
        if (got <= 0) {
            if (got < 0) {
                *reason = systemReason(errno);
                copied = false;
            }
            break;
        }
        // A write may take less than it was given: if 40000 of 65536 bytes go out, the next round
        // writes the other 25536 from offset 40000.
        for (ssize_t done = 0; copied && done < got;) {
            const ssize_t put = ::write(out, block + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            // A write of zero bytes sets no errno, so a full disk is reported in its place.
            if (put <= 0) {
                *reason = systemReason(put < 0 ? errno : ENOSPC);
                copied = false;
            }
            done += put > 0 ? put : 0;
        }
        if (!copied)
            break;
    }
    ::close(in);
    // A file system may report a full disk only when the file is closed.
    if (::close(out) != 0 && copied) {
        *reason = systemReason(errno);
        copied = false;
    }
    return copied;
}

// Copies a file, a link (as a link) or a folder with everything in it.
bool copyTree(const QString& from, const QString& to, QString* reason) {
    struct stat st {};
    if (::lstat(native(from).constData(), &st) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        // readlink adds no terminating null; left(length) cuts the buffer to the target's real
        // length.
        QByteArray target(4096, '\0');
        const ssize_t length = ::readlink(native(from).constData(), target.data(), static_cast<size_t>(target.size()));
        if (length < 0 || ::symlink(target.left(length).constData(), native(to).constData()) != 0) {
            *reason = systemReason(errno);
            return false;
        }
        return true;
    }
    if (S_ISREG(st.st_mode))
        return copyFile(from, to, st.st_mode, reason);
    if (!S_ISDIR(st.st_mode)) {
        *reason = QStringLiteral("it is neither a file, a folder nor a link");
        return false;
    }
    // The owner's rights are added so that entries can be created inside a read-only folder: 0555
    // is requested as 0755. The chmod after the loop sets the real mode.
    if (::mkdir(native(to).constData(), (st.st_mode & 07777) | S_IRWXU) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    // Hidden and system entries must be listed too, since the original is deleted after the copy
    // and whatever was skipped would be lost.
    const QStringList names =
        QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!copyTree(from + u'/' + name, to + u'/' + name, reason))
            return false;
    }
    ::chmod(native(to).constData(), st.st_mode & 07777);
    return true;
}

void changed(const QString& itemPath, const QString& folderPath) {
    FolderListingCache::invalidateTree(itemPath);
    FolderListingCache::invalidate(parentPath(itemPath));
    FolderListingCache::invalidate(folderPath);
}

} // namespace

// Nothing is overwritten knowingly: a taken name is refused. The original is removed only once the
// complete copy stands under its final name. The reason may be null.
bool ItemMover::move(const FileItem& item, const FileItem& folder, const QString& newName, QString* reason) {
    QString ignored;
    QString& why = reason ? *reason : ignored;
    if (!item.exists() && !item.isAlias()) {
        why = QStringLiteral("it is no longer there");
        return false;
    }
    if (!folder.isFolder()) {
        why = QStringLiteral("the folder %1 is not there").arg(folder.absolutePath());
        return false;
    }
    // The check comes before the rename because rename would silently replace an existing file.
    bool taken = false;
    const FileItem target = folder.child(newName, &taken);
    if (!target) {
        why = QStringLiteral("\"%1\" cannot be a name in a folder").arg(newName);
        return false;
    }
    if (taken) {
        why = QStringLiteral("%1 is already there").arg(target.absolutePath());
        return false;
    }
    const QString from = item.absolutePath();
    const QString to = target.absolutePath();
    if (std::rename(native(from).constData(), native(to).constData()) == 0) {
        changed(from, folder.absolutePath());
        return true;
    }
    // errno is kept at once, before another call can change it. Only EXDEV, a target on another
    // file system, leads to the copy.
    const int error = errno;
    if (error != EXDEV) {
        why = systemReason(error);
        return false;
    }
    // The temporary name lies in the target folder, so the last rename stays within one file
    // system and the final name never shows a half-finished copy.
    const QString temporary = folder.absolutePath() + QStringLiteral("/.") + newName + QStringLiteral(".restoring-") +
                              QString::number(QRandomGenerator::global()->generate(), 36);
    bool copied = copyTree(from, temporary, &why);
    if (copied && std::rename(native(temporary).constData(), native(to).constData()) != 0) {
        why = systemReason(errno);
        copied = false;
    }
    // Also reached when the copy succeeded but its rename failed; the original is still untouched.
    if (!copied) {
        removeTree(temporary);
        FolderListingCache::invalidate(folder.absolutePath());
        return false;
    }
    // The copy stands in its place; an original that cannot be removed whole stays behind in the cleaned
    // folder, which is no loss.
    removeTree(from);
    changed(from, folder.absolutePath());
    return true;
}

// Walks down from root, making what is missing, and returns the last folder, or root itself for an
// empty list. Only new folders go into made, parents first: for B/C with B present, just C. After
// a failure, those made earlier stay on disk and in the list.
FileItem ItemMover::makeFolders(const FileItem& root, const QStringList& components, QList<FileItem>* made,
                                QString* reason) {
    QString ignored;
    QString& why = reason ? *reason : ignored;
    FileItem current = root;
    for (const QString& component : components) {
        bool exists = false;
        const FileItem next = current.child(component, &exists);
        if (!next) {
            why = QStringLiteral("\"%1\" cannot be a name in a folder").arg(component);
            return {};
        }
        if (!exists) {
            if (::mkdir(native(next.absolutePath()).constData(), 0777) != 0) {
                why = QStringLiteral("the folder %1 cannot be made: %2").arg(next.absolutePath(), systemReason(errno));
                FolderListingCache::invalidate(current.absolutePath());
                return {};
            }
            FolderListingCache::added(current.absolutePath(), next.name(), {FileItem::Kind::Folder, false});
            if (made)
                made->append(next);
        } else if (!next.isFolder()) {
            why = QStringLiteral("%1 is a file, not a folder").arg(next.absolutePath());
            return {};
        }
        current = next;
    }
    return current;
}

// Goes backwards so that children listed after their parents go first. rmdir refuses a folder that
// still has content, which therefore stays.
void ItemMover::removeEmptyFolders(const QList<FileItem>& folders) {
    for (qsizetype i = folders.size() - 1; i >= 0; --i) {
        const QString path = folders.at(i).absolutePath();
        if (::rmdir(native(path).constData()) == 0)
            FolderListingCache::invalidate(parentPath(path));
    }
}
