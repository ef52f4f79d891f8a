#include "install/InstallFileLayer.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install/Md5Digest.h"
#include "platform/FileItem.h"
#include "platform/FolderListingCache.h"
#include "platform/WriteBack.h"

namespace {

QString reason(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

bool failed(QString* error) {
    const int number = errno;
    if (error)
        *error = reason(number);
    return false;
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Whatever changed the disk, the listings cached for the running operation must not answer from before.
void changed(const QString& path) {
    FolderListingCache::invalidate(folderOf(path));
}

bool writeWhole(int fd, const QByteArray& data) {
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

bool writeAndClose(int fd, const QByteArray& data, bool durable, QString* error) {
    bool written = writeWhole(fd, data) && (!durable || ::fdatasync(fd) == 0);
    // Many files are written before one synchronisation of their file system.
    if (written && !durable && !data.isEmpty())
        WriteBack::start(fd);
    const int number = errno;
    if (::close(fd) != 0 && written)
        return failed(error);
    if (!written && error)
        *error = reason(number);
    return written;
}

class SystemInstallFileLayer final : public InstallFileLayer {
public:
    bool writeNew(const QString& path, const QByteArray& data, bool durable, QString* error) override {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return failed(error);
        changed(path);
        return writeAndClose(fd, data, durable, error);
    }

    bool appendDurably(const QString& path, const QByteArray& data, QString* error) override {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return failed(error);
        return writeAndClose(fd, data, true, error);
    }

    bool append(const QString& path, const QByteArray& data, QString* error) override {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return failed(error);
        return writeAndClose(fd, data, false, error);
    }

    bool rename(const QString& from, const QString& to, QString* error) override {
        const bool renamed = std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        const int number = errno;
        changed(from);
        changed(to);
        if (!renamed && error)
            *error = reason(number);
        return renamed;
    }

    bool remove(const QString& path, QString* error) override {
        const QByteArray name = QFile::encodeName(path);
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0)
            return failed(error);
        const bool removed = S_ISDIR(info.st_mode) ? ::rmdir(name.constData()) == 0 : ::unlink(name.constData()) == 0;
        const int number = errno;
        changed(path);
        if (!removed && error)
            *error = reason(number);
        return removed;
    }

    bool makeFolder(const QString& path, QString* error) override {
        const bool made = ::mkdir(QFile::encodeName(path).constData(), 0777) == 0;
        const int number = errno;
        changed(path);
        if (!made && error)
            *error = reason(number);
        return made;
    }

    bool syncFileSystem(const QString& path, QString* error) override {
        const FileItem item = FileItem::fromPath(path);
        if (!item.syncFileSystem()) {
            if (error)
                *error = QStringLiteral("the file system could not be synchronised");
            return false;
        }
        return true;
    }

    bool syncFolder(const QString& path, QString* error) override {
        // Only the folder's own entries: what else waits to be written on that disk is not waited for.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return failed(error);
        const bool synced = ::fsync(fd) == 0;
        const int number = errno;
        ::close(fd);
        if (!synced && error)
            *error = reason(number);
        return synced;
    }

    bool exists(const QString& path) const override {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    }

    qint64 fileLength(const QString& path) const override {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return -1;
        return qint64(info.st_size);
    }

    QString digest(const QString& path, bool* ok) const override {
        // A piece at a time: a file of any size is read back without being held.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            *ok = false;
            return {};
        }
        constexpr qint64 kPiece = qint64(256) << 10;
        thread_local QByteArray piece(kPiece, Qt::Uninitialized);
        Md5Digest md5;
        for (;;) {
            const ssize_t got = ::read(fd, piece.data(), size_t(kPiece));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ::close(fd);
                *ok = false;
                return {};
            }
            if (got == 0)
                break;
            md5.addData(piece.constData(), got);
        }
        ::close(fd);
        *ok = true;
        return md5.hexResult();
    }

    QByteArray read(const QString& path, bool* ok) const override {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (ok)
                *ok = false;
            return {};
        }
        // Into a buffer of the file's own length: readAll grows one past it by half or more, which for a
        // journal of a large installation is tens of megabytes never used.
        const qint64 length = std::max<qint64>(file.size(), 0);
        QByteArray data(length, Qt::Uninitialized);
        if (length > 0)
            data.truncate(std::max<qint64>(file.read(data.data(), length), 0));
        // Whatever the length did not tell (a file that grew, or one that has no length of its own).
        data += file.readAll();
        if (ok)
            *ok = file.error() == QFileDevice::NoError;
        return data;
    }
};

InstallFileLayer* s_current = nullptr;

} // namespace

QString InstallFileLayer::digest(const QString& path, bool* ok) const {
    const QByteArray contents = read(path, ok);
    return *ok ? Md5Digest::ofBytes(contents) : QString();
}

InstallFileLayer& InstallFileLayer::current() {
    return s_current ? *s_current : system();
}

void InstallFileLayer::setCurrent(InstallFileLayer* layer) {
    s_current = layer;
}

InstallFileLayer& InstallFileLayer::system() {
    static SystemInstallFileLayer layer;
    return layer;
}
