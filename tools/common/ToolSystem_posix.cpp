/*
 * Carries out the system calls of the tools with POSIX functions, plus glibc and Linux extras
 * where the build has them. The functions stand alone except for stopping: a signal handler writes
 * a byte into a socket pair, a notifier on the other end wakes the event loop, and the stop
 * callback runs there as ordinary code. Failures that carry a text take it from errno through
 * systemReason.
 */
#include "ToolSystem.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QFile>
#include <QObject>
#include <QSocketNotifier>

#include <iostream>
#include <string>

namespace {

// The notifier watches end 0 and the handler writes to end 1. They are global because a signal
// handler is passed no context.
int s_stopPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe functions such as write may be called; the
// real stop is left to the event loop.
void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_stopPipe[1], &byte, 1);
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

namespace ToolSystem {

void useOneHeap() {
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

void returnFreeMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

bool onStopRequest(QObject* context, std::function<void()> stop, QString* error) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_stopPipe) != 0) {
        *error = systemReason(errno);
        return false;
    }
    auto* notifier = new QSocketNotifier(s_stopPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [stop = std::move(stop)] { stop(); });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // The handlers go in last, so a signal they catch always finds the socket pair open and the
    // notifier connected.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // With SIGPIPE ignored, writing to a closed peer fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

QByteArray readPassword() {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only the echo is cleared, so line editing still works while typing.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter key was not echoed either, so the line break is written here.
        std::fputs("\n", stderr);
    }
    // Piped input with CRLF line ends leaves a "\r" that is not part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QByteArray::fromStdString(line);
}

qint64 unsentBytes(qintptr socket) {
#if defined(__linux__) && defined(SIOCOUTQ)
    int unsent = 0;
    if (::ioctl(static_cast<int>(socket), SIOCOUTQ, &unsent) == 0)
        return unsent;
#else
    Q_UNUSED(socket);
#endif
    return -1;
}

Accepted acceptConnection(qintptr listener, qintptr* connection, QString* error) {
#if defined(__linux__)
    // accept4 sets close-on-exec in the same step, leaving no moment in which a child started by
    // another thread could inherit the connection.
    const int descriptor = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
#else
    const int descriptor = ::accept(static_cast<int>(listener), nullptr, nullptr);
    if (descriptor >= 0)
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
#endif
    if (descriptor >= 0) {
        *connection = descriptor;
        return Accepted::Connection;
    }
    const int reason = errno;
    if (reason == EAGAIN || reason == EWOULDBLOCK)
        return Accepted::NoneWaiting;
    // These concern one attempt or one connection, not the listener, so the caller may simply try
    // again.
    if (reason == EINTR || reason == ECONNABORTED || reason == EPROTO)
        return Accepted::Lost;
    *error = systemReason(reason);
    return Accepted::Failed;
}

void closeSocket(qintptr socket) {
    ::close(static_cast<int>(socket));
}

void shutdownSending(qintptr socket) {
    ::shutdown(static_cast<int>(socket), SHUT_WR);
}

std::optional<QByteArray> readFileStart(const QString& path, qint64 length) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray data(static_cast<qsizetype>(length), Qt::Uninitialized);
    qint64 got = 0;
    // read may deliver less than asked, so it is repeated until the length is reached. With length
    // 10 and a file of 6 bytes, got stops at 6 when read returns 0, and the result is empty.
    while (got < length) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(length - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got < length)
        return std::nullopt;
    return data;
}

bool listFolder(const QString& folder, QList<FolderEntry>* entries, QString* error) {
    const QByteArray rawFolder = QFile::encodeName(folder);
    DIR* dir = ::opendir(rawFolder.constData());
    if (dir == nullptr) {
        *error = systemReason(errno);
        return false;
    }
    QList<QByteArray> names;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    // Saved before closedir, which may change errno.
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        *error = systemReason(readError);
        return false;
    }
    for (const QByteArray& name : std::as_const(names)) {
        struct stat info {};
        // lstat looks at the link itself, where stat would report its target. One entry that
        // cannot be examined, for instance because it has just been deleted, fails the whole
        // listing, with earlier entries already appended.
        if (::lstat((rawFolder + '/' + name).constData(), &info) != 0) {
            *error = QString::fromUtf8(name) + QStringLiteral(": ") + systemReason(errno);
            return false;
        }
        FolderEntry::Kind kind = FolderEntry::Kind::Other;
        if (S_ISLNK(info.st_mode))
            kind = FolderEntry::Kind::Link;
        else if (S_ISDIR(info.st_mode))
            kind = FolderEntry::Kind::Folder;
        else if (S_ISREG(info.st_mode))
            kind = FolderEntry::Kind::File;
        entries->append({name, kind});
    }
    return true;
}

} // namespace ToolSystem
