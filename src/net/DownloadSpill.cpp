#include "net/DownloadSpill.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>

#include "platform/NamelessFile.h"

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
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
    const int fd = NamelessFile::open(folder, bytes, &why);
    if (fd < 0) {
        if (error)
            *error = systemReason(why);
        return nullptr;
    }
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
