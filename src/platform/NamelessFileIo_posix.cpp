/*
 * Reads and writes at explicit offsets, so the descriptor's own position is neither used nor
 * moved. Both transfers loop until the whole length is done, since the system may move fewer bytes
 * per call than asked.
 */
#include "platform/NamelessFile.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace NamelessFile {

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAt(int fd, const char* data, qint64 length, qint64 offset, QString* error) {
    while (length > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(length), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk.
        if (written <= 0) {
            if (error)
                *error = reason(written < 0 ? errno : ENOSPC);
            return false;
        }
        data += written;
        length -= written;
        offset += written;
    }
    return true;
}

bool readAt(int fd, char* data, qint64 length, qint64 offset) {
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, data + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means the file ended before length bytes; the buffer may be partly filled by then.
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

void truncate(int fd) {
    while (::ftruncate(fd, 0) != 0 && errno == EINTR) {
    }
}

void close(int fd) {
    ::close(fd);
}

} // namespace NamelessFile
