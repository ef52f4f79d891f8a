/*
 * Carries out file operations through Win32 calls, on paths that WindowsPaths::native has first
 * turned into wide strings. Replacing writes and copies build a temporary file and then move it
 * over the target, so the target keeps its old content until the new one is complete. Moves that
 * may meet a file in use go through WindowsPaths::retryWhileInUse. Kinds of items are worked out
 * from attributes, and a link is opened to learn what it leads to. Error texts come from the
 * thread's last Win32 error, so they have to be fetched before another call replaces it.
 */
#include "platform/FileSystemCalls.h"

#include <windows.h>

#include <string>

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include "platform/WindowsPaths.h"

namespace {

// A null error means the caller does not want the text, as when removeTree calls removeItem.
void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

FileItem::Kind kindOfAttributes(DWORD attributes) {
    // The folder bit is tested first, so an entry that carries both bits counts as a folder.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileItem::Kind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return FileItem::Kind::Other;
    return FileItem::Kind::File;
}

// What a link leads to: opening it follows it.
FileItem::Shape linkShape(const std::wstring& native, qint64* length) {
    // Access 0 is enough to query attributes and works even where reading is denied.
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder; without it every link to
    // a folder would look missing.
    const HANDLE handle = CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A link whose target cannot be opened is told as Missing but still as a link, which sets it
    // apart from a path with nothing there.
    if (handle == INVALID_HANDLE_VALUE)
        return {FileItem::Kind::Missing, true};
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known)
        return {FileItem::Kind::Missing, true};
    const FileItem::Kind kind = kindOfAttributes(info.dwFileAttributes);
    // The length is written for files only, so callers preset it to -1 and read that as "no
    // length". The two halves are joined as 64 bits: high 1 and low 5 give 4294967301.
    if (length && kind == FileItem::Kind::File)
        *length = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return {kind, true};
}

qint64 nanoseconds(LARGE_INTEGER time) {
    // 100 ns steps since 1601.
    return qint64(time.QuadPart) * 100;
}

} // namespace

namespace FileSystemCalls {

QString notFoundReason() {
    return WindowsPaths::reason(ERROR_FILE_NOT_FOUND);
}

// Reads the calling thread's last error, so it must come right after the failed call: a
// CloseHandle or DeleteFileW in between could change the reason.
QString lastFailure() {
    return WindowsPaths::reason(GetLastError());
}

bool isNameAllowed(QStringView component) {
    return WindowsPaths::isNameAllowed(component);
}

// Expects forward slashes: "C:/" and "//server" are rooted, while "C:", "C:\" and "///x" are not.
bool isRootedPath(const QString& path) {
    return (path.size() >= 3 && path.at(0).isLetter() && path.at(1) == u':' && path.at(2) == u'/') ||
           (path.startsWith(QLatin1String("//")) && path.size() > 2 && path.at(2) != u'/');
}

QString parentPath(const QString& path) {
    return WindowsPaths::parentPath(path);
}

// Through a name of its own: a file system that ignores case may take a rename to the same name in another
// case for no change at all.
bool renameCase(const QString& from, const QString& to) {
    // The process id keeps two running programs from choosing the same intermediate name.
    const QString step = from + QStringLiteral(".case-") + QString::number(GetCurrentProcessId());
    const std::wstring source = WindowsPaths::native(from);
    const std::wstring middle = WindowsPaths::native(step);
    // Without MOVEFILE_REPLACE_EXISTING the move fails if the intermediate name is taken, and
    // nothing has changed yet.
    if (!MoveFileExW(source.c_str(), middle.c_str(), MOVEFILE_WRITE_THROUGH))
        return false;
    if (MoveFileExW(middle.c_str(), WindowsPaths::native(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    // The second step failed, so the item is given its old name back; otherwise it would stay
    // under the intermediate one.
    MoveFileExW(middle.c_str(), source.c_str(), MOVEFILE_WRITE_THROUGH);
    return false;
}

// Asks the folder for the entry that matches the path and returns the name as stored: for
// "readme.txt" it may give "ReadMe.TXT". When nothing is found, the name comes back as it was
// passed.
QString spelledOnDisk(const QString& path, const QString& name) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(WindowsPaths::native(path).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return name;
    FindClose(search);
    const QString spelled = QString::fromWCharArray(found.cFileName);
    // A search can also match an entry by its short name: "PROGRA~1" may find "Program Files".
    // That is another name and not another spelling, so the caller's own is kept.
    return spelled.compare(name, Qt::CaseInsensitive) == 0 ? spelled : name;
}

bool renameNoReplace(const QString& from, const QString& to, QString* error) {
    // Never over an existing item; a file may be copied to another volume, a folder may not.
    const std::wstring source = WindowsPaths::native(from);
    const std::wstring target = WindowsPaths::native(to);
    // The lambda is a single attempt and may run several times, so the paths are converted once
    // outside it.
    const bool moved = WindowsPaths::retryWhileInUse(from, error, [&] {
        return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
    });
    return moved;
}

// The temporary must lie on the same volume as the path, because the final move does not allow
// copying.
bool writeReplacing(const QString& path, const QString& temporaryPath, const QByteArray& data, QString* error) {
    const std::wstring temporary = WindowsPaths::native(temporaryPath);
    const std::wstring target = WindowsPaths::native(path);
    // CREATE_NEW refuses a temporary that already exists, and share mode 0 keeps others from
    // opening it while it is being written. This failure returns before the cleanup below, so a
    // file that was already there is not deleted.
    const HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setError(error, lastFailure());
        return false;
    }
    // Flushed before the rename: the system-wide flush of a batch is not open to a user (FileSystemSync).
    bool written = WindowsPaths::writeAll(file, data) && FlushFileBuffers(file);
    // Taken before CloseHandle, which could replace the error of the write or flush.
    QString failure = written ? QString() : lastFailure();
    // A failed close counts as a failed write, but its reason is kept only when no earlier one
    // exists.
    if (!CloseHandle(file) && written) {
        failure = lastFailure();
        written = false;
    }
    // The handle is closed by now; with share mode 0 an open one would block the move.
    if (written) {
        written = WindowsPaths::retryWhileInUse(path, &failure, [&] {
            return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        });
    }
    if (!written) {
        // Whether the write or the move failed, the temporary goes and the target is left as it
        // was.
        DeleteFileW(temporary.c_str());
        setError(error, failure);
    }
    return written;
}

bool copyFile(const QString& from, const QString& to, const QString& temporaryPath, QString* error) {
    const std::wstring temporary = WindowsPaths::native(temporaryPath);
    // The copy goes to the temporary name first, so one that breaks off halfway never shows under
    // the final name. COPY_FILE_FAIL_IF_EXISTS keeps an existing temporary from being overwritten.
    if (!CopyFileExW(WindowsPaths::native(from).c_str(), temporary.c_str(), nullptr, nullptr, nullptr,
                     COPY_FILE_FAIL_IF_EXISTS)) {
        setError(error, lastFailure());
        return false;
    }
    const std::wstring target = WindowsPaths::native(to);
    QString failure;
    const bool moved = WindowsPaths::retryWhileInUse(to, &failure, [&] {
        return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
    if (!moved) {
        // The finished copy could not take its place, so it is removed; the reason was already
        // stored in failure.
        DeleteFileW(temporary.c_str());
        setError(error, failure);
    }
    return moved;
}

void syncFolderEntries(const QString&) {
    // NTFS journals its names: a rename made with MOVEFILE_WRITE_THROUGH or after FlushFileBuffers is kept.
}

bool makeFolder(const QString& path, QString* error) {
    // An existing folder counts as a failure here, and a missing parent is not created.
    if (CreateDirectoryW(WindowsPaths::native(path).c_str(), nullptr))
        return true;
    setError(error, lastFailure());
    return false;
}

bool removeItem(const QString& path, QString* error) {
    const std::wstring native = WindowsPaths::native(path);
    // These are the attributes of the entry itself, not of a link's target; they decide below
    // between removing a folder and deleting a file.
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        setError(error, lastFailure());
        return false;
    }
    // A link to a folder is removed as a folder entry; what it points to stays.
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    return WindowsPaths::retryWhileInUse(path, error, [&] {
        if (folder)
            return RemoveDirectoryW(native.c_str()) != 0;
        if (DeleteFileW(native.c_str()))
            return true;
        // A read-only file (as unpacked from some archives) is deleted as on other systems.
        if (GetLastError() == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) &&
            SetFileAttributesW(native.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)))
            return DeleteFileW(native.c_str()) != 0;
        return false;
    });
}

// Plain items are answered from one attribute query; only reparse points cost the opening of a
// handle in linkShape. A path that cannot be queried gives a default Shape.
FileItem::Shape shapeOf(const QString& path) {
    const std::wstring native = WindowsPaths::native(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &data))
        return {};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return linkShape(native, nullptr);
    return {kindOfAttributes(data.dwFileAttributes), false};
}

std::optional<FileItem::Identity> identityOf(const QString& path) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target, so the check below
    // can see the link and refuse it.
    const HANDLE handle =
        CreateFileW(WindowsPaths::native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    // The change time is not part of BY_HANDLE_FILE_INFORMATION, hence the second query.
    FILE_BASIC_INFO basic;
    const bool known = GetFileInformationByHandle(handle, &info) &&
                       GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic);
    CloseHandle(handle);
    // Only plain files have an identity: folders and links give nullopt, just as a failed query
    // does.
    if (!known || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return std::nullopt;
    FileItem::Identity id;
    id.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    id.modifiedNs = nanoseconds(basic.LastWriteTime);
    id.changedNs = nanoseconds(basic.ChangeTime);
    // A file index is unique only within its volume, so it has to be compared together with the
    // device.
    id.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.device = info.dwVolumeSerialNumber;
    return id;
}

// linkShape serves ordinary files as well, since opening one simply opens it. Folders, devices and
// dangling links give -1, while an empty file gives 0.
qint64 fileLengthOf(const QString& path) {
    qint64 length = -1;
    const FileItem::Shape shape = linkShape(WindowsPaths::native(path), &length);
    return shape.kind == FileItem::Kind::File ? length : -1;
}

// Writes the data, flushes it to the disk and closes the file; the first failure is the one told.
static bool writeFlushAndClose(HANDLE file, const QByteArray& data, QString* error) {
    // The flush runs only after all the data was accepted, and lastFailure then tells of whichever
    // of the two failed.
    bool written = WindowsPaths::writeAll(file, data) && FlushFileBuffers(file);
    QString failure = written ? QString() : lastFailure();
    if (!CloseHandle(file) && written) {
        failure = lastFailure();
        written = false;
    }
    if (!written)
        setError(error, failure);
    return written;
}

bool writeNewFile(const QString& path, const QByteArray& data, bool, QString* error) {
    // CREATE_NEW makes an existing file an error, so nothing is ever overwritten here.
    const HANDLE file = CreateFileW(WindowsPaths::native(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setError(error, lastFailure());
        return false;
    }
    // Durable or not: a batch cannot be flushed later by a user (FileSystemSync), so each file is now.
    return writeFlushAndClose(file, data, error);
}

bool appendToFile(const QString& path, const QByteArray& data, bool, QString* error) {
    // FILE_APPEND_DATA without the general write right puts each write at the end of the file.
    // OPEN_EXISTING makes a missing file an error, and a link is opened as itself, so its target
    // is not appended to.
    const HANDLE file = CreateFileW(WindowsPaths::native(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setError(error, lastFailure());
        return false;
    }
    // Flushed either way, as every write here (writeNewFile).
    return writeFlushAndClose(file, data, error);
}

// Without MOVEFILE_COPY_ALLOWED a target on another volume is an error, not a slow copy.
bool renameReplacing(const QString& from, const QString& to, QString* error) {
    const std::wstring source = WindowsPaths::native(from);
    const std::wstring target = WindowsPaths::native(to);
    return WindowsPaths::retryWhileInUse(to, error, [&] {
        return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
}

bool syncFile(const QString& path, QString* error) {
    // Flushing needs a handle that may write.
    const HANDLE file = CreateFileW(WindowsPaths::native(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setError(error, lastFailure());
        return false;
    }
    // The error is read before the handle is closed, for the reason given at lastFailure.
    const bool synced = FlushFileBuffers(file);
    if (!synced)
        setError(error, lastFailure());
    CloseHandle(file);
    return synced;
}

bool syncFolder(const QString&, QString*) {
    // The renames and creations were made write-through, or after FlushFileBuffers, and NTFS journals
    // its names: there is nothing more to wait for.
    return true;
}

qint64 freeSpace(const QString& path) {
    ULARGE_INTEGER available;
    // The first result is what the calling user may still use, which a quota can make smaller than
    // the free space of the disk. -1 stands for unknown, so a full disk can still answer 0.
    if (!GetDiskFreeSpaceExW(WindowsPaths::native(path).c_str(), &available, nullptr, nullptr))
        return -1;
    return qint64(available.QuadPart);
}

quint64 volumeOf(const QString& path) {
    // The volume's serial number as a handle of the item tells it, without opening the volume itself.
    const HANDLE handle =
        CreateFileW(WindowsPaths::native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    // One is added so that 0 can mean "unknown": serial number 0 becomes 1. The sum is made in 64
    // bits, so the largest serial, 0xFFFFFFFF, becomes 4294967296 and does not wrap to 0.
    return known ? quint64(info.dwVolumeSerialNumber) + 1 : 0;
}

bool mayWriteIn(const QString& folderPath, QString* error) {
    // Windows decides by the folder's access list, which is asked by trying: a file that goes when closed.
    const QString probe = folderPath + QStringLiteral("/.lumora-write-check-") + QString::number(GetCurrentProcessId());
    const HANDLE file =
        CreateFileW(WindowsPaths::native(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // A probe file already there under this name is not taken as a refusal.
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
        setError(error, lastFailure());
        return false;
    }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return true;
}

// Never replaces an item and never falls back to copying, so the caller learns through otherVolume
// that it has to copy instead. otherVolume must not be null: it is written before anything else.
bool renameOnVolume(const QString& from, const QString& to, bool* otherVolume, QString* error) {
    *otherVolume = false;
    const std::wstring source = WindowsPaths::native(from);
    const std::wstring target = WindowsPaths::native(to);
    if (WindowsPaths::retryWhileInUse(
            from, error, [&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0; }))
        return true;
    *otherVolume = GetLastError() == ERROR_NOT_SAME_DEVICE;
    return false;
}

// Copies depth first and stops at the first failure, leaving what was copied so far. The target
// must not exist yet, for files and folders alike.
bool copyTree(const QString& from, const QString& to, QString* error) {
    const std::wstring source = WindowsPaths::native(from);
    const DWORD attributes = GetFileAttributesW(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        setError(error, lastFailure());
        return false;
    }
    const std::wstring target = WindowsPaths::native(to);
    // Plain folders go on to the recursion below; files and links of either kind end in this
    // branch.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A link is copied as the link.
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            CopyFileExW(source.c_str(), target.c_str(), nullptr, nullptr, nullptr,
                        COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_COPY_SYMLINK))
            return true;
        // This case made no system call that failed, so lastFailure would have no fitting reason
        // and a fixed text is given.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            setError(error, QStringLiteral("a linked folder is not copied to another disk"));
        else
            setError(error, lastFailure());
        return false;
    }
    // The source serves as the template, so the new folder takes over its attributes. It must
    // exist before the children are copied into it.
    if (!CreateDirectoryExW(source.c_str(), target.c_str(), nullptr)) {
        setError(error, lastFailure());
        return false;
    }
    // An unreadable folder and an empty one both give an empty list; only opened tells them apart,
    // so it is checked after the loop.
    bool opened = false;
    for (const FolderEntry& entry : readFolder(from, &opened, false)) {
        if (!copyTree(from + u'/' + entry.name, to + u'/' + entry.name, error))
            return false;
    }
    if (!opened) {
        setError(error, lastFailure());
        return false;
    }
    return true;
}

bool removeTree(const QString& path) {
    const std::wstring native = WindowsPaths::native(path);
    const DWORD attributes = GetFileAttributesW(native.c_str());
    // Something already gone counts as removed; any other reason for having no attributes is a
    // failure.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    // A link to a folder is not entered, otherwise the files it leads to would be deleted;
    // removeItem takes away just the link.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        bool opened = false;
        // Results of the children are not collected: one that stays keeps its folder from being
        // empty, so the removal of the folder fails and false passes up to the top.
        for (const FolderEntry& entry : readFolder(path, &opened, false))
            removeTree(path + u'/' + entry.name);
    }
    return removeItem(path, nullptr);
}

// RemoveDirectoryW refuses a folder that still has entries, so no content can be lost here.
bool removeEmptyFolder(const QString& path) {
    return RemoveDirectoryW(WindowsPaths::native(path).c_str()) != 0;
}

QList<FolderEntry> readFolder(const QString& folderPath, bool* opened, bool) {
    QList<FolderEntry> entries;
    const std::wstring pattern = WindowsPaths::native(folderPath + QStringLiteral("/*"));
    WIN32_FIND_DATAW found;
    // The listing brings every file's length with its name, so withLengths costs nothing more here.
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    // Set before the early return, so the caller gets an answer in both cases.
    if (opened)
        *opened = search != INVALID_HANDLE_VALUE;
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    // A root such as "C:/" already ends with a slash; a second one is not added.
    const QString prefix = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
    do {
        // Every folder lists itself and its parent; following them would send copyTree and
        // removeTree round in circles. The continue jumps to the loop condition, so the search
        // still moves on.
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        FileItem::Shape shape;
        qint64 length = -1;
        // The listing describes the link and not its target, so the target is opened for its kind
        // and length. This is the only entry that costs an extra call.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            shape = linkShape(WindowsPaths::native(prefix + name), &length);
        } else {
            shape = {kindOfAttributes(found.dwFileAttributes), false};
            // Folders and devices keep the length -1.
            if (shape.kind == FileItem::Kind::File)
                length = qint64((quint64(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
        }
        entries.append({name, shape, length});
    } while (FindNextFileW(search, &found));
    // Search handles are closed with FindClose, not CloseHandle.
    FindClose(search);
    return entries;
}

} // namespace FileSystemCalls
