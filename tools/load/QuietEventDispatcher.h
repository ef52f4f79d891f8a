#pragma once

#include <QAbstractEventDispatcher>

/// The event dispatcher of a session's thread. A session only blocks in its socket's waitFor calls, which
/// poll the socket themselves, and never runs an event loop; Qt's own dispatchers hold a descriptor or two
/// per thread, which at ten thousand sessions is past the limit on open files. This one holds none.
class QuietEventDispatcher : public QAbstractEventDispatcher {
public:
    bool processEvents(QEventLoop::ProcessEventsFlags) override { return false; }
    void registerSocketNotifier(QSocketNotifier*) override {}
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int, qint64, Qt::TimerType, QObject*) override {}
    bool unregisterTimer(int) override { return true; }
    bool unregisterTimers(QObject*) override { return true; }
    QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void wakeUp() override {}
    void interrupt() override {}
};
