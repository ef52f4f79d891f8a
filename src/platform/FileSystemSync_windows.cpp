#include "platform/FileSystemSync.h"

// Flushing a whole volume needs an administrator on Windows, so every file the program writes is flushed
// (FlushFileBuffers) before it is renamed into place: there is nothing left to wait for here.
namespace FileSystemSync {

bool syncHolding(const QString&) {
    return true;
}

} // namespace FileSystemSync
