#pragma once

#include <condition_variable>
#include <mutex>

#include <QDeadlineTimer>

/// Holds sessions at one step until the run lets them all go on together: sessions arrive (also when
/// they failed before it, so nobody waits for them), the run waits for the arrivals it expects and opens.
class SessionGate {
public:
    void arrive();
    /// True when `count` sessions have arrived before the deadline.
    bool waitForArrivals(int count, QDeadlineTimer deadline);
    int arrivals();
    void open();
    /// True when the gate opened before the deadline.
    bool waitOpen(QDeadlineTimer deadline);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrivals = 0;
    bool m_open = false;
};
