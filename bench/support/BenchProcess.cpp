/*
 * Starts a child program, times it from just before the spawn until it has been waited for, and
 * helps turn such runs into figures. run sets up the child's streams and folder first, drains its
 * pipe to the end, and only then collects its exit status and resource usage. The other functions
 * prepare an environment for a run, condense several timings into one, and pick single values out
 * of /proc or a summary line.
 */
#include "BenchProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

extern char** environ;

namespace BenchProcess {

Result run(const std::vector<std::string>& args, const std::vector<std::string>& environment, bool readOutput,
           const QString& errorFile, const QString& workingFolder) {
    Result result;
    // The pointers refer to the strings in args, which must stay unchanged until the spawn; the
    // null pointer at the end is how posix_spawn finds the end of the list.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int out[2] = {-1, -1};
    // O_CLOEXEC closes both pipe ends in the child, while the copy that dup2 makes at standard
    // output stays open.
    if (readOutput && ::pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (readOutput)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray errorPath = QFile::encodeName(errorFile);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order they were added, so a relative errorFile is opened from this
    // process's folder, before the child changes its own.
    const QByteArray folder = QFile::encodeName(workingFolder);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own write end by now; if this one stayed open, the read loop would never
    // see the end of the output.
    if (readOutput)
        ::close(out[1]);
    if (spawned != 0) {
        if (readOutput)
            ::close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return result;
    }
    if (readOutput) {
        std::string pending;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            const double at = double(clock.nsecsElapsed()) / 1e9;
            pending.append(buffer, size_t(got));
            // Lines that arrive in one read share one time. With pending at "ab\ncd\nef", "ab" and
            // "cd" are stored, six characters are erased, and "ef" waits for its newline.
            size_t start = 0;
            for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
                result.lines.emplace_back(at, pending.substr(start, end - start));
            pending.erase(0, start);
        }
        ::close(out[0]);
    }
    int status = 0;
    rusage usage{};
    // Waiting has to follow the draining, since a child that fills the pipe blocks until it is
    // read. A signal that interrupts the wait only repeats it.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    result.maxRssKb = usage.ru_maxrss;
    // A child ended by a signal has no exit status, so it reports -1 and is not ok.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

std::vector<std::string> environmentWithHome(const QString& home) {
    // The "=" belongs to each prefix, so only the variable of exactly that name is dropped. The
    // two XDG folders are dropped here so that the entries added below are the only ones of their
    // name.
    static const char* const dropped[] = {"DISPLAY=",         "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=",
                                          "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",   "QT_QPA_PLATFORM="};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (std::none_of(std::begin(dropped), std::end(dropped),
                         [&](const char* prefix) { return entry.rfind(prefix, 0) == 0; }))
            env.push_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + (home + QStringLiteral("/config")).toStdString());
    env.push_back("XDG_DATA_HOME=" + (home + QStringLiteral("/data")).toStdString());
    return env;
}

// Sorts its own copy, so the caller's order stays. 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5; 5, 1, 3
// gives 3; no values give 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double statusMb(qint64 pid, const char* key) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a key from matching a longer one that begins with it. A line "VmRSS: 2048
    // kB" is cut to "2048" and gives 2.0.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

QString summaryField(const QByteArray& summary, const char* key) {
    // The key must stand at the start or behind a space, so "ms" does not match inside
    // "totalms=5"; in "files=10 ms=25" it gives "25". It enters the pattern unescaped and has to
    // be plain text.
    const QRegularExpression field(QStringLiteral("(?:^| )%1=(\\S+)").arg(QString::fromLatin1(key)));
    return field.match(QString::fromUtf8(summary)).captured(1);
}

} // namespace BenchProcess
