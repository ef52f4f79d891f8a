#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

/// Lets the event loop run during a long loop on a time budget instead of at every element. A whole turn
/// of the event loop polls every event source of the thread, a system call that costs more than the work
/// on one small file or one stored entry; once every few milliseconds the window still redraws and a
/// click on cancel still arrives well within a frame, at a small fraction of the cost. Between those
/// turns, the events posted within the program are still delivered at every element.
class EventLoopBudget {
public:
    /// How long the loop may run between whole turns of the event loop.
    static constexpr qint64 DefaultIntervalNs = 4'000'000;

    /// The first call of yieldIfDue makes a whole turn, so that what was pending when the loop began is seen.
    explicit EventLoopBudget(qint64 intervalNs = DefaultIntervalNs);

    /// A whole turn of the event loop when the interval has passed since the last one, else only the
    /// posted events; answers whether it was a whole turn.
    bool yieldIfDue();
    /// A whole turn now, starting a new interval.
    void yieldNow();

private:
    QElapsedTimer m_clock;
    qint64 m_intervalNs;
    qint64 m_dueNs = 0;
};
