#include "install/FileDigester.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace {

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

FileDigester::Result failure(int error) {
    FileDigester::Result result;
    result.errorNumber = error;
    result.error = QString::fromLocal8Bit(std::strerror(error));
    return result;
}

} // namespace

FileDigester::FileDigester()
    : m_buffer(BufferSize, Qt::Uninitialized) {}

FileDigester::Result FileDigester::digest(const QString& path, qint64 expectedLength) {
    // Plain descriptors: a check opens thousands of small files, and every system call per file shows.
    const QByteArray native = QFile::encodeName(path);
    // Not blocking: a pipe or device under a file's name must not stall the check.
    const Descriptor file(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        return failure(errno);
    struct stat info;
    if (::fstat(file.get(), &info) != 0)
        return failure(errno);
    // Anything but a plain file has the length 0, as for the file items.
    const bool plain = S_ISREG(info.st_mode);
    Result result;
    if ((plain ? qint64(info.st_size) : 0) != expectedLength) {
        result.status = Status::LengthDiffers;
        return result;
    }
    if (!plain)
        return failure(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (expectedLength > BufferSize)
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    m_md5.reset();
    qint64 total = 0;
    for (;;) {
        // One byte more than is left, so that a file read whole ends with a short read instead of an
        // extra empty one, and one that grew shows it.
        const qint64 wanted = std::min(BufferSize, expectedLength - total + 1);
        const ssize_t got = ::read(file.get(), m_buffer.data(), size_t(wanted));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno);
        }
        if (got == 0)
            break;
        total += got;
        // A file that grew while being read cannot match; no need to read the rest.
        if (total > expectedLength)
            break;
        m_md5.addData(m_buffer.constData(), got);
        if (total == expectedLength && got < wanted)
            break;
    }
    if (total != expectedLength) {
        result.status = Status::LengthDiffers;
        return result;
    }
    result.status = Status::Digested;
    result.md5 = m_md5.hexResult();
    return result;
}
