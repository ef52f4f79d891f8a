/*
 * Carries out file and folder work through POSIX calls and a few Qt helpers: renaming, copying,
 * writing, syncing, inspecting and listing. The functions keep no state between calls; what they
 * share is errno, which has to be saved or turned into text before a later call overwrites it.
 * Failures come back as false, -1, 0 or an empty value, often with a reason in an optional string.
 * Replacing writes and single-file copies fill a newly created temporary and rename it over the
 * target, so a reader sees the old contents or the new, not a mixture. Tree copies instead recurse
 * and create each target directly.
 */
#include "platform/FileSystemCalls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/WriteBack.h"

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Writes the whole buffer to the descriptor; false with errno set when the system refuses.
bool writeAll(int fd, const QByteArray& data) {
    // write may take only part of the buffer, so the loop moves on by what was accepted: of 10
    // bytes with 4 taken, it goes on at offset 4 with 6 left. Empty data succeeds without any
    // call.
    const char* at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t wrote = ::write(fd, at, size_t(left));
        if (wrote < 0) {
            // A signal interrupted the call before anything was written; the same bytes are tried
            // again.
            if (errno == EINTR)
                continue;
            return false;
        }
        at += wrote;
        left -= wrote;
    }
    return true;
}

// Expects a mode that is not a link's own: a link would come out as Other, so callers follow it or
// sort it out first.
FileItem::Kind kindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return FileItem::Kind::File;
    if (S_ISDIR(mode))
        return FileItem::Kind::Folder;
    return FileItem::Kind::Other;
}

// Sizes of folders and devices mean nothing as a file length, so they give -1; an empty regular
// file gives 0.
qint64 fileLength(const struct stat& info) {
    return S_ISREG(info.st_mode) ? qint64(info.st_size) : -1;
}

// Where a link leads: only the target is looked at, the link itself is known from the folder.
FileItem::Shape linkShape(const QByteArray& path, qint64* length) {
    // When stat fails, the link counts as dangling and length keeps the caller's value, which
    // readFolder has set to -1.
    struct stat target {};
    if (::stat(path.constData(), &target) != 0)
        return {FileItem::Kind::Missing, true};
    *length = fileLength(target);
    return {kindOfMode(target.st_mode), true};
}

// Takes over the descriptor and closes it on every path. Success needs the write, the sync when
// durable, and the close, since some errors only show up there.
bool writeAndClose(int fd, const QByteArray& data, bool durable, QString* error) {
    bool written = writeAll(fd, data) && (!durable || ::fdatasync(fd) == 0);
    // Many files are written before one synchronisation of their file system.
    if (written && !durable && !data.isEmpty())
        WriteBack::start(fd);
    // Saved before close, which may overwrite errno; it is used only when the write or the sync
    // failed.
    const int number = errno;
    if (::close(fd) != 0 && written) {
        setError(error, systemReason(errno));
        return false;
    }
    if (!written)
        setError(error, systemReason(number));
    return written;
}

QByteArray nativeName(const QString& path) {
    return QFile::encodeName(path);
}

// lstat looks at the item itself, so a link to a folder goes to unlink and the folder behind it
// stays untouched. Only ENOENT counts as already removed; another lstat failure, such as a denied
// permission, answers false.
bool removeTreeAt(const QString& path) {
    struct stat st {};
    if (::lstat(nativeName(path).constData(), &st) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode))
        return QDir(path).removeRecursively();
    return ::unlink(nativeName(path).constData()) == 0;
}

// Copies the bytes in blocks of 64 KiB. The reason is written without a null check, so callers
// must pass a real string.
bool copyFileWithMode(const QString& from, const QString& to, mode_t mode, QString* reason) {
    const int in = ::open(nativeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *reason = systemReason(errno);
        return false;
    }
    // O_EXCL makes an existing target an error instead of overwriting it. The mask keeps the
    // permission bits and drops the file type that st_mode also holds.
    const int out = ::open(nativeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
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
        // Zero means the end of the file, a negative count a read error; both leave the loop, but
        // only the error clears copied.
        if (got <= 0) {
            if (got < 0) {
                *reason = systemReason(errno);
                copied = false;
            }
            break;
        }
        for (ssize_t done = 0; copied && done < got;) {
            const ssize_t put = ::write(out, block + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            // A write of zero bytes sets no errno, so it is reported as a full disk; going on
            // would risk looping forever.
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
bool copyTreeAt(const QString& from, const QString& to, QString* reason) {
    // The item's own type decides, without following links, so a link back to a folder above it
    // cannot make the recursion endless.
    struct stat st {};
    if (::lstat(nativeName(from).constData(), &st) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        // readlink adds no terminating NUL; left(length) cuts the buffer to the bytes received and
        // gives a terminated string for symlink. The text is copied as it stands, so a relative
        // link stays relative.
        QByteArray target(4096, '\0');
        const ssize_t length =
            ::readlink(nativeName(from).constData(), target.data(), static_cast<size_t>(target.size()));
        if (length < 0 || ::symlink(target.left(length).constData(), nativeName(to).constData()) != 0) {
            *reason = systemReason(errno);
            return false;
        }
        return true;
    }
    if (S_ISREG(st.st_mode))
        return copyFileWithMode(from, to, st.st_mode, reason);
    if (!S_ISDIR(st.st_mode)) {
        *reason = QStringLiteral("it is neither a file, a folder nor a link");
        return false;
    }
    // The owner's rights are added for now so that the new folder can be filled: a source of 0555
    // is created with 0755. The chmod after the loop puts the source's own bits back.
    if (::mkdir(nativeName(to).constData(), (st.st_mode & 07777) | S_IRWXU) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    // Hidden brings in dot files, and System brings in dangling links and special files. Without
    // them the copy would silently lack those entries; as it is, a special file makes the copy
    // fail with a reason.
    const QStringList names =
        QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // The first failure ends the whole copy, and what was copied until then stays at the
        // target.
        if (!copyTreeAt(from + u'/' + name, to + u'/' + name, reason))
            return false;
    }
    ::chmod(nativeName(to).constData(), st.st_mode & 07777);
    return true;
}

} // namespace

namespace FileSystemCalls {

// otherVolume must not be null. It becomes true only for EXDEV, the system's answer that the two
// paths lie on different file systems; the error text is set in that case too.
bool renameOnVolume(const QString& from, const QString& to, bool* otherVolume, QString* error) {
    *otherVolume = false;
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *otherVolume = errno == EXDEV;
    setError(error, systemReason(errno));
    return false;
}

bool copyTree(const QString& from, const QString& to, QString* error) {
    // The recursion needs a real string to write to, while the caller's error may be null, so the
    // reason is gathered here first.
    QString reason;
    const bool copied = copyTreeAt(from, to, &reason);
    if (!copied)
        setError(error, reason);
    return copied;
}

bool removeTree(const QString& path) {
    return removeTreeAt(path);
}

bool removeEmptyFolder(const QString& path) {
    return ::rmdir(QFile::encodeName(path).constData()) == 0;
}

QString notFoundReason() {
    return systemReason(ENOENT);
}

// Reads errno as it is now, so it must be called right after the failed call, before anything else
// can change it.
QString lastFailure() {
    return systemReason(errno);
}

bool isNameAllowed(QStringView) {
    return true;
}

bool isRootedPath(const QString& path) {
    return path.startsWith(u'/');
}

QString parentPath(const QString& path) {
    // "/a/b" gives "/a"; "/a" has its only slash at 0 and gives "/"; "/" itself gives the empty
    // string.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0)
        return path == QStringLiteral("/") ? QString() : QStringLiteral("/");
    return path.left(slash);
}

bool renameCase(const QString& from, const QString& to) {
    return QDir().rename(from, to);
}

QString spelledOnDisk(const QString&, const QString& name) {
    return name;
}

bool renameNoReplace(const QString& from, const QString& to, QString* error) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // The kernel checks for an existing target and renames in one step, so nothing can appear at
    // the name in between; a taken name fails with EEXIST.
    int result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace flag: the callers have made sure the name is free.
        result = std::rename(source.constData(), target.constData());
    }
    if (result == 0)
        return true;
    // Saved because the QFileInfo queries below make system calls of their own that may change
    // errno.
    const int number = errno;
    const QFileInfo info(from);
    // isFile follows links, so links have to be excluded separately. QFile::rename then copies the
    // file and removes the source, and it refuses a target that exists.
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

// Plain system calls, so that a full disk is reported in the system's own words.
bool writeReplacing(const QString& path, const QString& temporaryPath, const QByteArray& data, QString* error) {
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
        // The old file's permissions are set explicitly because open applied the umask to 0666.
        // Only a regular file passes them on; for a link lstat sees the link itself, so its
        // target's mode is not taken over.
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
    // Renaming only after a successful write and close keeps the old file in place on any earlier
    // failure.
    if (written && std::rename(temporary.constData(), target.constData()) != 0) {
        failure = systemReason(errno);
        written = false;
    }
    if (!written) {
        // Without a descriptor this call created no temporary; a file that already had the name
        // belongs to someone else and must stay.
        if (fd >= 0)
            ::unlink(temporary.constData());
        setError(error, failure);
    }
    return written;
}

bool copyFile(const QString& from, const QString& to, const QString& temporary, QString* error) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        setError(error, systemReason(errno));
        return false;
    }
    struct stat status {};
    // Falls back to 0644 when the source's mode cannot be read.
    const mode_t mode = ::fstat(in, &status) == 0 ? (status.st_mode & 07777) : 0644;
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    // Only the owner can open the temporary while it fills; the final mode is set once the bytes
    // are written.
    const int out = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        setError(error, systemReason(errno));
        ::close(in);
        return false;
    }
    // Holds the first error number, 0 while all is well. The later steps store theirs only when it
    // is still 0, so a following close cannot hide the original cause.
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
        // An interrupted write matches neither branch, so the same bytes are simply tried again.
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

// Making a rename durable needs an fsync of the folder, since the name is stored there and not in
// the file. Failures are not reported; syncFolder does the same with an answer.
void syncFolderEntries(const QString& folderPath) {
    const int folder = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

bool makeFolder(const QString& path, QString* error) {
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return true;
    setError(error, systemReason(errno));
    return false;
}

bool removeItem(const QString& path, QString* error) {
    // isDir follows links, so a link to a folder must be told apart and unlinked. rmdir refuses a
    // folder that still has entries, which keeps its contents from being deleted.
    const QFileInfo info(path);
    const QByteArray native = QFile::encodeName(path);
    const bool removed =
        ((info.isDir() && !info.isSymLink()) ? ::rmdir(native.constData()) : ::unlink(native.constData())) == 0;
    if (!removed)
        setError(error, systemReason(errno));
    return removed;
}

FileItem::Shape shapeOf(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // lstat tells whether the name itself is a link; only then does a second look follow it. A
    // failed first look gives Missing without a link, a failed second one a dangling link.
    struct stat own {};
    if (::lstat(native.constData(), &own) != 0)
        return {};
    if (!S_ISLNK(own.st_mode))
        return {kindOfMode(own.st_mode), false};
    struct stat target {};
    if (::stat(native.constData(), &target) != 0)
        return {FileItem::Kind::Missing, true};
    return {kindOfMode(target.st_mode), true};
}

std::optional<FileItem::Identity> identityOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    FileItem::Identity id;
    id.size = qint64(info.st_size);
    // Seconds and nanoseconds are joined into one number: 5 s and 20 ns become 5,000,000,020.
    id.modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + qint64(info.st_mtim.tv_nsec);
    // The change time also moves when permissions change or the modification time is set back by
    // hand, so it reveals edits that the modification time alone would miss.
    id.changedNs = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + qint64(info.st_ctim.tv_nsec);
    id.inode = quint64(info.st_ino);
    id.device = quint64(info.st_dev);
    return id;
}

qint64 fileLengthOf(const QString& path) {
    struct stat target {};
    return ::stat(QFile::encodeName(path).constData(), &target) == 0 ? fileLength(target) : qint64(-1);
}

bool writeNewFile(const QString& path, const QByteArray& data, bool durable, QString* error) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        setError(error, systemReason(errno));
        return false;
    }
    return writeAndClose(fd, data, durable, error);
}

bool appendToFile(const QString& path, const QByteArray& data, bool durable, QString* error) {
    // Without O_CREAT a missing file is an error. O_APPEND puts each write at the current end of
    // the file, even if another program has made it longer meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemReason(errno));
        return false;
    }
    return writeAndClose(fd, data, durable, error);
}

bool renameReplacing(const QString& from, const QString& to, QString* error) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    setError(error, systemReason(errno));
    return false;
}

bool syncFile(const QString& path, QString* error) {
    // Reading rights are enough here: fsync flushes the file's pending data whichever descriptor
    // wrote it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemReason(errno));
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    const int number = errno;
    ::close(fd);
    if (!synced)
        setError(error, systemReason(number));
    return synced;
}

bool syncFolder(const QString& path, QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemReason(errno));
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    const int number = errno;
    ::close(fd);
    if (!synced)
        setError(error, systemReason(number));
    return synced;
}

qint64 freeSpace(const QString& path) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // f_bavail leaves out the blocks reserved for the superuser and counts in units of f_frsize:
    // 1,000 blocks of 4,096 bytes give 4,096,000.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

quint64 volumeOf(const QString& path) {
    struct stat info {};
    // stat follows links, so a link answers with the volume of its target.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_dev) : 0;
}

bool mayWriteIn(const QString& folderPath, QString* error) {
    // Creating or removing an entry needs both write and search permission on the folder; write
    // alone is not enough.
    if (::access(QFile::encodeName(folderPath).constData(), W_OK | X_OK) == 0)
        return true;
    setError(error, systemReason(errno));
    return false;
}

// The kind comes with the name from the folder itself; only links, and file systems that do not tell, cost
// a look of their own, which also gives their lengths. With withLengths every file is looked at too.
QList<FolderEntry> readFolder(const QString& folderPath, bool* opened, bool withLengths) {
    QList<FolderEntry> entries;
    const QByteArray native = QFile::encodeName(folderPath);
    DIR* dir = ::opendir(native.constData());
    if (opened)
        *opened = dir != nullptr;
    if (!dir)
        return entries;
    // The root already ends in "/", so nothing is added there and paths do not start with "//".
    const QByteArray prefix = native.endsWith('/') ? native : native + '/';
    while (const dirent* entry = ::readdir(dir)) {
        const char* n = entry->d_name;
        // Skips exactly "." and ".."; names such as ".a" or "..." go on to be listed.
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        FileItem::Shape shape;
        qint64 length = -1;
        switch (entry->d_type) {
        case DT_REG: {
            shape = {FileItem::Kind::File, false};
            struct stat own {};
            // Looks the name up relative to the open folder, without following a link. If the look
            // fails, the entry stays in the list with length -1.
            if (withLengths && ::fstatat(::dirfd(dir), n, &own, AT_SYMLINK_NOFOLLOW) == 0)
                length = fileLength(own);
            break;
        }
        case DT_DIR:
            shape = {FileItem::Kind::Folder, false};
            break;
        case DT_LNK:
            shape = linkShape(prefix + n, &length);
            break;
        case DT_UNKNOWN: {
            struct stat own {};
            const QByteArray path = prefix + n;
            // This continue belongs to the while loop, so the entry is left out of the list
            // altogether.
            if (::lstat(path.constData(), &own) != 0)
                continue; // gone since the folder was read
            if (S_ISLNK(own.st_mode)) {
                shape = linkShape(path, &length);
            } else {
                shape = {kindOfMode(own.st_mode), false};
                length = fileLength(own);
            }
            break;
        }
        default:
            shape = {FileItem::Kind::Other, false};
            break;
        }
        // decodeName makes a copy of the name, which is needed because the next readdir may
        // overwrite the entry.
        entries.append({QFile::decodeName(n), shape, length});
    }
    ::closedir(dir);
    return entries;
}

} // namespace FileSystemCalls
