// winsock2.h must come before anything that includes windows.h.
#include <winsock2.h>

#include <windows.h>

#include "ToolSystem.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The QPointer turns null when the context is destroyed, so a later console event posts nothing.
QPointer<QObject> s_stopContext;
std::function<void()> s_stop;

BOOL WINAPI onConsoleEvent(DWORD) {
    // Called on a thread of its own: the stop runs on the context's thread.
    if (QObject* context = s_stopContext.data())
        QMetaObject::invokeMethod(
            context, [] { s_stop(); }, Qt::QueuedConnection);
    // For Ctrl+C, TRUE marks the event as handled, which keeps the default handler from ending the
    // process before the queued stop has run.
    return TRUE;
}

QString systemReason(DWORD error) {
    wchar_t* text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, hence the cast of the
    // pointer's address and the LocalFree below.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // System messages end with a line break, which trimmed removes. A code without a message gives
    // length 0 and becomes "error N".
    QString reason =
        length ? QString::fromWCharArray(text, int(length)).trimmed() : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return reason;
}

} // namespace

namespace ToolSystem {

void useOneHeap() {}

void returnFreeMemory() {}

bool onStopRequest(QObject* context, std::function<void()> stop, QString* error) {
    // Both are stored before the handler is registered, since an event may arrive on another
    // thread straight away. Windows has no SIGPIPE, so nothing has to be ignored here.
    s_stopContext = context;
    s_stop = std::move(stop);
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        *error = systemReason(GetLastError());
        return false;
    }
    return true;
}

QByteArray readPassword() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    // GetConsoleMode fails for a pipe or a file, so it doubles as the test for a console and
    // fetches the mode to restore afterwards.
    const bool console = input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &saved);
    if (console) {
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        SetConsoleMode(input, saved & ~DWORD(ENABLE_ECHO_INPUT));
    }
    std::string line;
    std::getline(std::cin, line);
    if (console) {
        SetConsoleMode(input, saved);
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QByteArray::fromStdString(line);
}

qint64 unsentBytes(qintptr) {
    return -1;
}

Accepted acceptConnection(qintptr listener, qintptr* connection, QString* error) {
    const SOCKET accepted = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (accepted != INVALID_SOCKET) {
        // A child process must not keep the connection open.
        SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
        *connection = static_cast<qintptr>(accepted);
        return Accepted::Connection;
    }
    const int reason = WSAGetLastError();
    if (reason == WSAEWOULDBLOCK)
        return Accepted::NoneWaiting;
    // The peer reset or dropped the connection while it was queued, or the call was interrupted;
    // the listener itself can go on.
    if (reason == WSAEINTR || reason == WSAECONNRESET || reason == WSAECONNABORTED)
        return Accepted::Lost;
    *error = systemReason(DWORD(reason));
    return Accepted::Failed;
}

void closeSocket(qintptr socket) {
    ::closesocket(static_cast<SOCKET>(socket));
}

void shutdownSending(qintptr socket) {
    ::shutdown(static_cast<SOCKET>(socket), SD_SEND);
}

std::optional<QByteArray> readFileStart(const QString& path, qint64 length) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    QByteArray data = file.read(length);
    // A failed read gives an empty array, so this one comparison covers both an error and a file
    // that is too short.
    if (data.size() < length)
        return std::nullopt;
    return data;
}

bool listFolder(const QString& folder, QList<FolderEntry>* entries, QString* error) {
    // The search takes a wildcard, not a folder: "C:/data" becomes "C:\data\*".
    const QString pattern = QDir::toNativeSeparators(QDir(folder).absolutePath()) + QStringLiteral("\\*");
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(reinterpret_cast<const wchar_t*>(pattern.utf16()), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        *error = systemReason(GetLastError());
        return false;
    }
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on to
        // the next entry.
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        FolderEntry::Kind kind = FolderEntry::Kind::File;
        // Tested first because a junction or a symbolic link to a folder also carries the
        // directory attribute, and would otherwise be listed as a plain folder.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            kind = FolderEntry::Kind::Link;
        else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            kind = FolderEntry::Kind::Folder;
        else if (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
            kind = FolderEntry::Kind::Other;
        entries->append({name.toUtf8(), kind});
    } while (FindNextFileW(search, &found));
    // Read before FindClose can replace it. The loop ends on any failure of FindNextFileW, and
    // only ERROR_NO_MORE_FILES means that the listing is complete; otherwise the entries found so
    // far stay in the list.
    const DWORD reason = GetLastError();
    FindClose(search);
    if (reason != ERROR_NO_MORE_FILES) {
        *error = systemReason(reason);
        return false;
    }
    return true;
}

} // namespace ToolSystem
