#pragma once

#include <QString>

/// Puts on the disk what one program wrote, and only that: the data of given files and the entries of given
/// folders, so that the wait does not grow with what other programs left unwritten on the same disk. Each
/// call answers false on failure and, with error given, says why in the system's words; all may be called
/// from several threads at once (concurrent waits of one file system are mostly served by one commit).
class DiskSync {
public:
    /// Starts the data written so far to the open file on their way to the disk, without waiting; nothing
    /// where the system offers no such call.
    static void startWriteback(int fd);
    /// Waits until the file's data, and what is needed to read them back, are on the disk.
    static bool syncFileData(const QString& path, QString* error = nullptr);
    /// Waits until the folder's entries (names just made, removed or renamed in it) are on the disk.
    static bool syncFolderEntries(const QString& path, QString* error = nullptr);
};
