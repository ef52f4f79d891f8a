/*
 * Runs a program on a pseudo-terminal so that it behaves as if a person were typing. The parent
 * prepares the argument and environment arrays, forks, then collects output and sends the answer
 * once when the prompt appears. Afterwards it reaps the child and turns its status into an
 * outcome.
 */
#include "support/TerminalRun.h"

#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>

TerminalOutcome runOnTerminal(const QString& program, const QStringList& arguments,
                              const QProcessEnvironment& environment, const QByteArray& answer,
                              const QByteArray& prompt) {
    // Everything the child needs is made before the fork: after it only async-signal-safe calls are made.
    std::vector<QByteArray> argumentBytes{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> environmentBytes;
    for (const QString& entry : environment.toStringList())
        environmentBytes.push_back(entry.toLocal8Bit());
    // These pointers lead into argumentBytes, which must stay alive and unchanged until execve;
    // envp depends on environmentBytes in the same way.
    std::vector<char*> argv;
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    // execve finds the end of each array by its null pointer.
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);

    TerminalOutcome outcome;
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    // A failed fork gives the default outcome: exit code -1 and nothing shown.
    if (child < 0)
        return outcome;
    // execve does not search PATH, so program must be a path. It returns only on failure, and the
    // child then exits with 127.
    if (child == 0) {
        ::execve(argv.front(), argv.data(), envp.data());
        ::_exit(127);
    }
    QByteArray shown;
    bool answered = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        pollfd ready{terminal, POLLIN, 0};
        // The short wait brings a silent program back to the clock check.
        if (::poll(&ready, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break; // the program has closed the terminal (EIO)
        shown.append(buffer, got);
        // Searches everything shown so far, so a prompt split over two reads is still found.
        if (!answered && shown.contains(prompt)) {
            answered = true;
            const QByteArray line = answer + '\n';
            if (::write(terminal, line.constData(), static_cast<size_t>(line.size())) != line.size())
                break;
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.shown = QString::fromLocal8Bit(shown);
    return outcome;
}
