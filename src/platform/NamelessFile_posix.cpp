#include "platform/NamelessFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

namespace NamelessFile {

// Without nameless files or a way to set room aside: a named file that loses its name at once.
int open(const QString& folder, qint64 bytes, int* error) {
    Q_UNUSED(bytes);
    QByteArray pattern = QFile::encodeName(folder) + "/.lumora-download-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    ::unlink(pattern.constData());
    return fd;
}

} // namespace NamelessFile
