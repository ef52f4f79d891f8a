/*
 * Opens a file or folder through the Win32 API, takes its kind and size from the open handle and
 * then reads on from the handle's own position. Failures keep Windows error numbers, which
 * reason() words. The handle is closed by the destructor alone, so an object serves one open().
 */
#include "platform/PlainFile.h"

#include <windows.h>

#include "platform/WindowsPaths.h"

namespace {

HANDLE handleOf(qintptr handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

PlainFile::~PlainFile() {
    // INVALID_HANDLE_VALUE is -1 as a number, the value m_handle starts with, so an object that
    // opened nothing closes nothing.
    if (m_handle != -1)
        CloseHandle(handleOf(m_handle));
}

// Windows opens a folder only with FILE_FLAG_BACKUP_SEMANTICS; without it a folder would fail here
// instead of being reported as Kind::Folder.
bool PlainFile::open(const QString& path, bool noFollow) {
    // Others may go on reading and writing the file, and even rename or delete it, while it is read here.
    const HANDLE file = CreateFileW(
        WindowsPaths::native(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        m_error = int(GetLastError());
        return false;
    }
    m_handle = reinterpret_cast<qintptr>(file);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) {
        m_error = int(GetLastError());
        return false;
    }
    const bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool other = (info.dwFileAttributes & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) ||
                       GetFileType(file) != FILE_TYPE_DISK;
    // Folder is tested first, so a junction opened with noFollow counts as a folder although it is
    // a reparse point.
    m_kind = folder ? Kind::Folder : other ? Kind::Other : Kind::File;
    m_size = m_kind == Kind::File ? qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow) : 0;
    return true;
}

void PlainFile::expectSequential() {
    // The cache manager reads ahead on its own for a file read from start to end.
}

qint64 PlainFile::read(char* data, qint64 length) {
    DWORD got = 0;
    // The count is 32 bits wide, hence at most 1 GiB per call. At the end of the file the call
    // succeeds with 0 bytes.
    if (!ReadFile(handleOf(m_handle), data, DWORD(qMin<qint64>(length, 1 << 30)), &got, nullptr)) {
        m_error = int(GetLastError());
        return -1;
    }
    return qint64(got);
}

QString PlainFile::reason(int error) {
    return WindowsPaths::reason(static_cast<unsigned long>(error));
}

int PlainFile::isFolderError() {
    return int(ERROR_DIRECTORY);
}

int PlainFile::notPlainError() {
    return int(ERROR_INVALID_FUNCTION);
}
