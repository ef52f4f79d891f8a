#include "platform/GameFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

GameFolderLock::Attempt GameFolderLock::openLocked(const QString& path) {
    Attempt attempt;
    // Not handed on to the game or any other program started from here.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        attempt.openFailure = systemReason(errno);
        return attempt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            attempt.heldElsewhere = true;
        else
            attempt.lockFailure = systemReason(error);
        return attempt;
    }
    attempt.handle = fd;
    return attempt;
}

void GameFolderLock::writeHolder(qintptr handle, const QByteArray& text) {
    const int fd = static_cast<int>(handle);
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.constData(), static_cast<size_t>(text.size()), 0) < 0) {
        // The lock holds all the same; a second instance then cannot say who has it.
    }
}

void GameFolderLock::close(qintptr handle) {
    // Closing the only descriptor of this open file gives the flock up.
    ::close(static_cast<int>(handle));
}
