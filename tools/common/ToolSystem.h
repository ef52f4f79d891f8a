#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class QObject;

/// What the tools ask of the system they run on, one file per system (ToolSystem_posix.cpp,
/// ToolSystem_windows.cpp, chosen by tools/CMakeLists.txt).
namespace ToolSystem {

/// Keeps the allocator to one heap for every thread, where the system's allocator has several.
void useOneHeap();
/// Hands what the allocator keeps free back to the system, where it can.
void returnFreeMemory();

/// Calls `stop` on `context`'s thread when the process is asked to end (SIGTERM and SIGINT; Ctrl+C, a
/// closed console or a log-off on Windows). Writes to a peer that has gone never end the process.
bool onStopRequest(QObject* context, std::function<void()> stop, QString* error);

/// One line of standard input; when it is a terminal, after a "Password: " prompt and without echo.
QByteArray readPassword();

/// Bytes the system still holds unsent for this socket, or -1 when it cannot say.
qint64 unsentBytes(qintptr socket);

enum class Accepted { Connection, NoneWaiting, Lost, Failed };
/// Takes one waiting connection off a listening socket without blocking. `Lost`: that connection went
/// before it was taken, the next may be fine; `Failed`: the system refuses for now (`error` says why).
Accepted acceptConnection(qintptr listener, qintptr* connection, QString* error);
void closeSocket(qintptr socket);
/// Ends the sending side of a connection (the peer reads the end of the stream), keeping it open to read.
void shutdownSending(qintptr socket);

/// The first `length` bytes of a file, or nothing when it cannot be read or is shorter.
std::optional<QByteArray> readFileStart(const QString& path, qint64 length);

struct FolderEntry {
    enum class Kind { File, Folder, Link, Other };
    /// The name as the system keeps it (UTF-8 where the system keeps UTF-16).
    QByteArray rawName;
    Kind kind = Kind::Other;
};
/// Every entry of a folder but "." and "..", names the toolkit could not decode included.
bool listFolder(const QString& folder, QList<FolderEntry>* entries, QString* error);

} // namespace ToolSystem
