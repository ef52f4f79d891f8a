/*
 * Opens a file and takes its kind and size from the open descriptor, so they describe the file
 * being read even if its name goes to another one meanwhile. The descriptor is closed by the
 * destructor alone, so an object serves one open().
 */
#include "platform/PlainFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

PlainFile::~PlainFile() {
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
}

bool PlainFile::open(const QString& path, bool noFollow) {
    // Not blocking: a pipe or device under a file's name must not stall the reader.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : O_NONBLOCK));
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    m_handle = fd;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        // The descriptor is already in m_handle, so the destructor closes it after this failure
        // too.
        m_error = errno;
        return false;
    }
    m_kind = S_ISREG(info.st_mode) ? Kind::File : S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
    // The st_size of a folder or device is no count of bytes to read, so it is given as 0.
    m_size = m_kind == Kind::File ? qint64(info.st_size) : 0;
    return true;
}

void PlainFile::expectSequential() {
    ::posix_fadvise(static_cast<int>(m_handle), 0, 0, POSIX_FADV_SEQUENTIAL);
}

qint64 PlainFile::read(char* data, qint64 length) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(m_handle), data, size_t(length));
        if (got >= 0)
            return got;
        // An interrupted read has moved nothing and is repeated.
        if (errno != EINTR) {
            m_error = errno;
            return -1;
        }
    }
}

QString PlainFile::reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

int PlainFile::isFolderError() {
    return EISDIR;
}

int PlainFile::notPlainError() {
    return EINVAL;
}
