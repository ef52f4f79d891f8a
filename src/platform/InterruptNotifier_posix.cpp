/*
 * Carries a signal out of its handler and into the event loop: the handler writes the signal
 * number as one byte into a socket pair, and a notifier watching the other end has readSignal emit
 * it. The pair is file-wide because a signal handler is given no object.
 */
#include "platform/InterruptNotifier.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

int s_fds[2] = {-1, -1};

void onSignal(int signalNumber) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Only async-signal-safe calls here; a full pipe just drops the repeat.
    [[maybe_unused]] const ssize_t written = ::write(s_fds[0], &byte, 1);
}

void install(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

InterruptNotifier::InterruptNotifier(QObject* parent)
    : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_fds) != 0)
        return;
    ::fcntl(s_fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(s_fds[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(s_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterruptNotifier::readSignal);
    // Comes last, since the handler writes to the pair; without a pair the signals keep their
    // earlier handling.
    install(onSignal);
}

InterruptNotifier::~InterruptNotifier() {
    // Goes first, because the handler writes to a descriptor closed below.
    install(SIG_DFL);
    delete m_notifier;
    for (int& fd : s_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void InterruptNotifier::readSignal() {
    unsigned char byte = 0;
    // One byte is one signal; the non-blocking read fails once the socket is empty, which ends the
    // loop.
    while (::read(s_fds[1], &byte, 1) == 1)
        emit interrupted(byte);
}
