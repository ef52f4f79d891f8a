#include "platform/InterruptNotifier.h"

#include <windows.h>

#include <csignal>

#include <QMetaObject>
#include <QPointer>

namespace {

QPointer<InterruptNotifier> s_instance;

// Ctrl+C, Ctrl+Break, a closed console, a log-off or a shutdown: handled on a thread of the system's, so
// the signal is emitted on the notifier's own thread.
BOOL WINAPI onConsoleEvent(DWORD event) {
    InterruptNotifier* notifier = s_instance.data();
    if (!notifier)
        return FALSE;
    const int number = (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ? SIGINT : SIGTERM;
    QMetaObject::invokeMethod(
        notifier, [notifier, number] { emit notifier->interrupted(number); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

InterruptNotifier::InterruptNotifier(QObject* parent)
    : QObject(parent) {
    s_instance = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptNotifier::~InterruptNotifier() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    s_instance = nullptr;
}

void InterruptNotifier::readSignal() {}
