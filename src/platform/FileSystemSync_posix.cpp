/*
 * Flushes every file system, whatever the path; sync reports no failure.
 */
#include "platform/FileSystemSync.h"

#include <unistd.h>

namespace FileSystemSync {

bool syncHolding(const QString& existingPath) {
    Q_UNUSED(existingPath);
    ::sync();
    return true;
}

} // namespace FileSystemSync
