#include "platform/GameFolderLock.h"

#include <windows.h>

#include "platform/WindowsPaths.h"

namespace {

// The lock is one byte far past the holder's text, so that a second instance can still read who holds it.
constexpr DWORD kLockOffsetHigh = 1;

} // namespace

GameFolderLock::Attempt GameFolderLock::openLocked(const QString& path) {
    Attempt attempt;
    // Not handed on to the game or any other program started from here; readable by a second instance.
    const HANDLE handle = CreateFileW(WindowsPaths::native(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        attempt.openFailure = WindowsPaths::reason(GetLastError());
        return attempt;
    }
    OVERLAPPED at = {};
    at.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            attempt.heldElsewhere = true;
        else
            attempt.lockFailure = WindowsPaths::reason(error);
        return attempt;
    }
    attempt.handle = reinterpret_cast<qintptr>(handle);
    return attempt;
}

void GameFolderLock::writeHolder(qintptr handle, const QByteArray& text) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    DWORD wrote = 0;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0 || !SetEndOfFile(file) ||
        !WriteFile(file, text.constData(), DWORD(text.size()), &wrote, nullptr)) {
        // The lock holds all the same; a second instance then cannot say who has it.
    }
}

void GameFolderLock::close(qintptr handle) {
    // Closing the handle gives the lock up, as the system does when the process ends however it ends.
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}
