/*
 * Makes a hidden temporary file through the Win32 API and hands it out as a C runtime descriptor,
 * which reading, writing and truncating turn back into its handle. Transfers carry their offset in
 * an OVERLAPPED and loop until the whole length is done. The error numbers of open() are Windows
 * ones, so reason() has to word them.
 */
#include "platform/NamelessFile.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <QRandomGenerator>

#include "platform/WindowsPaths.h"

namespace {

// The descriptor goes on owning this handle; it must not be closed on its own.
HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

} // namespace

namespace NamelessFile {

// Windows keeps a name for every file: this one is deleted by the system when its last handle goes, however
// the program ends, and no other program may open it meanwhile.
int open(const QString& folder, qint64 bytes, int* error) {
    // 64 random bits make a clash of names unlikely, and CREATE_NEW turns one into an error
    // instead of opening the file that is there.
    const QString path =
        folder + QStringLiteral("/.lumora-download-") + QString::number(QRandomGenerator::global()->generate64(), 36);
    const HANDLE file =
        CreateFileW(WindowsPaths::native(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = int(GetLastError());
        return -1;
    }
    // The room is set aside by giving the file its length, then taken back to nothing written.
    if (bytes > 0) {
        LARGE_INTEGER size;
        size.QuadPart = bytes;
        LARGE_INTEGER start = {};
        if (!SetFilePointerEx(file, size, nullptr, FILE_BEGIN) || !SetEndOfFile(file) ||
            !SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
            *error = int(GetLastError());
            CloseHandle(file);
            return -1;
        }
    }
    // From here the descriptor owns the handle, and _close() closes both. Until this call
    // succeeds, each failure has to close the handle itself, which also deletes the file.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        *error = int(ERROR_TOO_MANY_OPEN_FILES);
        CloseHandle(file);
        return -1;
    }
    return fd;
}

QString reason(int error) {
    return WindowsPaths::reason(static_cast<unsigned long>(error));
}

bool writeAt(int fd, const char* data, qint64 length, qint64 offset, QString* error) {
    while (length > 0) {
        OVERLAPPED at = {};
        // The 64-bit offset is handed over in halves: 5 GiB (0x140000000) gives OffsetHigh 1 and
        // Offset 0x40000000.
        at.Offset = DWORD(quint64(offset) & 0xffffffffu);
        at.OffsetHigh = DWORD(quint64(offset) >> 32);
        DWORD written = 0;
        // The count is 32 bits wide, so one call takes at most 1 GiB; 2.5 GiB needs at least three
        // rounds.
        if (!WriteFile(handleOf(fd), data, DWORD(qMin<qint64>(length, 1 << 30)), &written, &at) || written == 0) {
            if (error)
                *error = WindowsPaths::reason(written == 0 && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError());
            return false;
        }
        data += written;
        length -= written;
        offset += written;
    }
    return true;
}

bool readAt(int fd, char* data, qint64 length, qint64 offset) {
    qint64 done = 0;
    while (done < length) {
        OVERLAPPED at = {};
        const quint64 from = quint64(offset + done);
        at.Offset = DWORD(from & 0xffffffffu);
        at.OffsetHigh = DWORD(from >> 32);
        DWORD got = 0;
        // Reading at the end of the file either fails or gives 0 bytes; both mean that fewer than
        // length bytes were there.
        if (!ReadFile(handleOf(fd), data + done, DWORD(qMin<qint64>(length - done, 1 << 30)), &got, &at) || got == 0)
            return false;
        done += got;
    }
    return true;
}

void truncate(int fd) {
    LARGE_INTEGER start = {};
    // SetEndOfFile cuts at the current position, so that must be 0 first; if it cannot be moved,
    // the file keeps its length.
    if (SetFilePointerEx(handleOf(fd), start, nullptr, FILE_BEGIN))
        SetEndOfFile(handleOf(fd));
}

void close(int fd) {
    _close(fd);
}

} // namespace NamelessFile
