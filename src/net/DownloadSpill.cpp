/*
 * Keeps a download in a nameless file through one descriptor, which the object owns and closes;
 * append moves the end forward and read takes any range before it.
 */
#include "net/DownloadSpill.h"

#include <new>

#include "platform/NamelessFile.h"

DownloadSpill::DownloadSpill(int fd, QString folder)
    : m_fd(fd)
    , m_folder(std::move(folder)) {}

DownloadSpill::~DownloadSpill() {
    if (m_fd >= 0)
        NamelessFile::close(m_fd);
}

std::shared_ptr<DownloadSpill> DownloadSpill::create(const QString& folder, qint64 bytes, QString* error) {
    int why = 0;
    const int fd = NamelessFile::open(folder, bytes, &why);
    if (fd < 0) {
        if (error)
            *error = NamelessFile::reason(why);
        return nullptr;
    }
    // The constructor is private, so make_shared could not reach it.
    return std::shared_ptr<DownloadSpill>(new DownloadSpill(fd, folder));
}

bool DownloadSpill::append(const char* data, qint64 length, QString* error) {
    if (!NamelessFile::writeAt(m_fd, data, length, m_size, error))
        return false;
    // Counted only after a complete write, so a failed append leaves the readable range as it was.
    m_size += length;
    return true;
}

std::optional<QByteArray> DownloadSpill::read(qint64 offset, qint64 length) const {
    // Subtracting avoids an overflow of offset + length. With 100 bytes written, offset 90 and
    // length 20 fail because 20 > 10.
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
        return std::nullopt;
    QByteArray bytes;
    try {
        bytes = QByteArray(length, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!NamelessFile::readAt(m_fd, bytes.data(), length, offset))
        return std::nullopt;
    return bytes;
}

void DownloadSpill::discard() const {
    // Cutting the nameless file to nothing drops its pages, written to the disk or not.
    NamelessFile::truncate(m_fd);
}
