#pragma once

#include <QString>

/// Putting on the disk what was written to a file system.
namespace FileSystemSync {

/// Synchronises the file system that holds the existing path (only that one where the system can tell
/// them apart, every one elsewhere); false when the path cannot be opened or the system reports a failure.
bool syncHolding(const QString& existingPath);

} // namespace FileSystemSync
