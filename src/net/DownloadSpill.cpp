#include "net/DownloadSpill.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file of the folder's file system that no name leads to. Where the system can't make one, a named
// file loses its name at once, before anything is written to it.
int openNameless(const QString& folder, int* error) {
    const QByteArray path = QFile::encodeName(folder);
#if defined(O_TMPFILE)
    const int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // Only a file system without nameless files is worth a second try.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        *error = errno;
        return -1;
    }
#endif
    QByteArray pattern = path + "/.lumora-download-XXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named < 0) {
        *error = errno;
        return -1;
    }
    ::unlink(pattern.constData());
    return named;
}

} // namespace

DownloadSpill::DownloadSpill(int fd, QString folder)
    : m_fd(fd)
    , m_folder(std::move(folder)) {}

DownloadSpill::~DownloadSpill() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::shared_ptr<DownloadSpill> DownloadSpill::create(const QString& folder, qint64 bytes, QString* error) {
    int why = 0;
    const int fd = openNameless(folder, &why);
    if (fd < 0) {
        if (error)
            *error = systemReason(why);
        return nullptr;
    }
#if defined(__linux__)
    // Setting the room aside at once finds a full disk before the download instead of part-way; a file
    // system that can't do so finds it while writing.
    if (bytes > 0 && ::fallocate(fd, 0, 0, off_t(bytes)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        const int failed = errno;
        ::close(fd);
        if (error)
            *error = systemReason(failed);
        return nullptr;
    }
#else
    Q_UNUSED(bytes);
#endif
    return std::shared_ptr<DownloadSpill>(new DownloadSpill(fd, folder));
}

bool DownloadSpill::append(const char* data, qint64 length, QString* error) {
    while (length > 0) {
        const ssize_t written = ::pwrite(m_fd, data, size_t(length), off_t(m_size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (error)
                *error = systemReason(written < 0 ? errno : ENOSPC);
            return false;
        }
        data += written;
        length -= written;
        m_size += written;
    }
    return true;
}

std::optional<QByteArray> DownloadSpill::read(qint64 offset, qint64 length) const {
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
        return std::nullopt;
    QByteArray bytes;
    try {
        bytes = QByteArray(length, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ::pread(m_fd, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        done += got;
    }
    return bytes;
}

void DownloadSpill::discard() const {
    // Cutting the nameless file to nothing drops its pages, written to the disk or not.
    while (::ftruncate(m_fd, 0) != 0 && errno == EINTR) {
    }
}
