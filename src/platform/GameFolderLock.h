#pragma once

#include <QByteArray>
#include <QString>

#include "platform/FileItem.h"

class PlatformServices;

/// The one lock of a game folder, held while an activity of this program writes into it, so that a second
/// instance finds it and leaves the folder alone. Every update holds one for its whole length; the other
/// activities that write into the game folder (the uninstall, the addon manager's moves and deletions, the
/// restore of cleaned addons) take it through GameFolderGuard (layout), which also tells the user:
///
///     GameFolderLock lock(platform);
///     if (lock.tryLock(gameFolder, QStringLiteral("updating")) == GameFolderLock::Result::HeldElsewhere)
///         ... tell the user lock.why() and leave the folder alone ...
///     ... write into the game folder; the lock goes with `lock`, or with unlock() ...
///
/// The lock is a file in the per-user data folder, Locks/<digest of the folder's canonical path>.lock,
/// held with flock(2): the system frees it when its holder ends, however it ends, so a lock is never left
/// behind by a crash. The file stays and names its last holder (process, activity, since when), which is
/// what a second instance is told. Within one process two locks of the same folder exclude each other too.
class GameFolderLock {
public:
    enum class Result {
        Locked,        ///< this object holds the lock now
        HeldElsewhere, ///< another holder has it; why() says who
        Unavailable,   ///< the lock file could not be made or opened; why() says what failed, where, why
    };

    /// Locks kept in the per-user data folder of the platform's services.
    explicit GameFolderLock(const PlatformServices& platform)
        : m_platform(&platform) {}
    ~GameFolderLock();
    GameFolderLock(const GameFolderLock&) = delete;
    GameFolderLock& operator=(const GameFolderLock&) = delete;

    /// Takes the lock of the game folder for the activity ("updating", "managing addons", ...) without
    /// waiting. A lock this object already holds on the same folder is kept, with the new activity, never
    /// given up in between; one on another folder is given up first.
    Result tryLock(const FileItem& gameFolder, const QString& activity);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    /// Why the last tryLock did not lock: who holds the lock, or what failed.
    QString why() const { return m_why; }

    /// The lock file of a game folder, in the per-user data folder.
    static QString lockFilePath(const QString& dataFolder, const FileItem& gameFolder);
    /// What names a game folder among the per-user files kept for each one (its lock, its install
    /// journal): a digest of its canonical path.
    static QString folderKey(const FileItem& gameFolder);

private:
    /// What opening and locking the lock file came to. The system's part (GameFolderLock_posix.cpp,
    /// GameFolderLock_windows.cpp); the rest is the same everywhere.
    struct Attempt {
        qintptr handle = -1; ///< the open, locked file; -1 when it failed
        bool heldElsewhere = false;
        QString openFailure; ///< the system's reason when the file could not be opened
        QString lockFailure; ///< the system's reason when it could not be locked for another cause
    };
    static Attempt openLocked(const QString& path);
    static void writeHolder(qintptr handle, const QByteArray& text);
    static void close(qintptr handle);

    /// Writes who holds the lock into the lock file.
    void describeHolder(const FileItem& gameFolder, const QString& activity) const;

    const PlatformServices* m_platform;
    /// The open lock file: a descriptor, or a handle on Windows.
    qintptr m_fd = -1;
    /// The lock file held, while m_fd is.
    QString m_path;
    QString m_why;
};
