/*
 * Opens a path just long enough to wait for it: both sync functions share syncOpened, which uses
 * fdatasync for a file's data and fsync for a folder's entries, and failed turns the error number
 * into the system's words.
 */
#include "platform/DiskSync.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

namespace {

bool failed(int number, QString* error) {
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(number));
    return false;
}

bool syncOpened(const QString& path, int flags, bool dataOnly, QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return failed(errno, error);
    int result = 0;
    // A signal can interrupt the wait, which is then begun again.
    do {
        result = dataOnly ? ::fdatasync(fd) : ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    // Kept before close, which may overwrite errno.
    const int number = errno;
    ::close(fd);
    return result == 0 || failed(number, error);
}

} // namespace

void DiskSync::startWriteback(int fd) {
#if defined(__linux__)
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
#endif
}

bool DiskSync::syncFileData(const QString& path, QString* error) {
    // Read-only is enough: the data written through another descriptor are the file's, wherever they wait.
    return syncOpened(path, O_RDONLY | O_NOFOLLOW, true, error);
}

bool DiskSync::syncFolderEntries(const QString& path, QString* error) {
    return syncOpened(path, O_RDONLY | O_DIRECTORY, false, error);
}
