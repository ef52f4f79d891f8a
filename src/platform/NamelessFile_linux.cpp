#include "platform/NamelessFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

namespace NamelessFile {

int open(const QString& folder, qint64 bytes, int* error) {
    const QByteArray path = QFile::encodeName(folder);
    int fd = -1;
#if defined(O_TMPFILE)
    fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only a file system without nameless files is worth a second try.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        *error = errno;
        return -1;
    }
#endif
    if (fd < 0) {
        QByteArray pattern = path + "/.lumora-download-XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        ::unlink(pattern.constData());
    }
    // A file system that can't set the room aside finds a full disk while writing.
    if (bytes > 0 && ::fallocate(fd, 0, 0, off_t(bytes)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        *error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace NamelessFile
