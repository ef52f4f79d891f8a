/*
 * Forks a child that lowers its own file size limit and then runs the write, so the parent's
 * limits stay as they were.
 */
#include "support/KilledWrite.h"

#include <cerrno>
#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int KilledWrite::signalOf(qint64 fileSizeLimit, const std::function<void()>& write) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // An ignored SIGXFSZ would carry over the fork and turn the kill into a plain write error.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit size{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &size);
        write();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}
