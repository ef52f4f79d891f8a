#include "platform/GameFolderLock.h"

#include <windows.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "platform/Platform.h"
#include "platform/PlatformServices.h"
#include "platform/WindowsPaths.h"

namespace {

// The lock is one byte far past the holder's text, so that a second instance can still read who holds it.
constexpr DWORD kLockOffsetHigh = 1;

// Two names of one folder (a link, "..") share its lock.
QString canonicalPath(const FileItem& folder) {
    const QString canonical = QFileInfo(folder.absolutePath()).canonicalFilePath();
    return canonical.isEmpty() ? folder.absolutePath() : canonical;
}

// The last holder as it wrote itself into the file: its process, its activity and since when, a line each.
QString holderOf(const QString& lockFile) {
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.read(4096)).split(u'\n');
    if (lines.size() < 3 || lines.at(0).isEmpty())
        return {};
    return QStringLiteral("process %1, %2 since %3").arg(lines.at(0), lines.at(1), lines.at(2));
}

} // namespace

GameFolderLock::~GameFolderLock() {
    unlock();
}

QString GameFolderLock::folderKey(const FileItem& gameFolder) {
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalPath(gameFolder).toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString GameFolderLock::lockFilePath(const QString& dataFolder, const FileItem& gameFolder) {
    return dataFolder + QStringLiteral("/Locks/") + folderKey(gameFolder) + QStringLiteral(".lock");
}

GameFolderLock::Result GameFolderLock::tryLock(const FileItem& gameFolder, const QString& activity) {
    m_why.clear();
    const QString path = gameFolder ? lockFilePath(m_platform->dataFolder(), gameFolder) : QString();
    // Letting go to take it again would leave a moment in which a second instance could take it.
    if (isLocked() && path == m_path) {
        describeHolder(gameFolder, activity);
        return Result::Locked;
    }
    unlock();
    if (!gameFolder) {
        m_why = QStringLiteral("There is no game folder to lock.");
        return Result::Unavailable;
    }
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        m_why = QStringLiteral("The folder \"%1\" for the lock of the game folder \"%2\" could not be created.")
                    .arg(folder, gameFolder.absolutePath());
        return Result::Unavailable;
    }
    // Not handed on to the game or any other program started from here; readable by a second instance.
    const HANDLE handle = CreateFileW(WindowsPaths::native(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_why = QStringLiteral("The lock file \"%1\" of the game folder \"%2\" could not be opened: %3.")
                    .arg(path, gameFolder.absolutePath(), WindowsPaths::reason(GetLastError()));
        return Result::Unavailable;
    }
    OVERLAPPED at = {};
    at.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            const QString holder = holderOf(path);
            m_why = QStringLiteral("The game folder \"%1\" is in use by another Lumora Patcher%2. Wait until it has "
                                   "finished, then try again.")
                        .arg(gameFolder.absolutePath(),
                             holder.isEmpty() ? QString() : QStringLiteral(" (") + holder + u')');
            return Result::HeldElsewhere;
        }
        m_why = QStringLiteral("The lock file \"%1\" of the game folder \"%2\" could not be locked: %3.")
                    .arg(path, gameFolder.absolutePath(), WindowsPaths::reason(error));
        return Result::Unavailable;
    }
    const qintptr fd = reinterpret_cast<qintptr>(handle);
    m_fd = fd;
    m_path = path;
    describeHolder(gameFolder, activity);
    return Result::Locked;
}

void GameFolderLock::describeHolder(const FileItem& gameFolder, const QString& activity) const {
    // Who holds it, for a second instance to tell its user; the lock itself is the locked byte, not this text.
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n' + activity.toUtf8() + '\n' +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() +
                              '\n' + canonicalPath(gameFolder).toUtf8() + '\n';
    const HANDLE handle = reinterpret_cast<HANDLE>(m_fd);
    DWORD wrote = 0;
    if (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) != 0 || !SetEndOfFile(handle) ||
        !WriteFile(handle, holder.constData(), DWORD(holder.size()), &wrote, nullptr)) {
        // The lock holds all the same; a second instance then cannot say who has it.
    }
}

void GameFolderLock::unlock() {
    if (m_fd < 0)
        return;
    // Closing the handle gives the lock up, as the system does when the process ends however it ends.
    CloseHandle(reinterpret_cast<HANDLE>(m_fd));
    m_fd = -1;
    m_path.clear();
}
