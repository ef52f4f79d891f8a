/*
 * Opens the path only for a descriptor, through which syncfs flushes the whole file system that
 * holds it.
 */
#include "platform/FileSystemSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

namespace FileSystemSync {

bool syncHolding(const QString& existingPath) {
    const int fd = ::open(QFile::encodeName(existingPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace FileSystemSync
