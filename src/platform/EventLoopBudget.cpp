/*
 * Measures the time between whole turns with one running clock.
 */
#include "platform/EventLoopBudget.h"

#include "platform/Platform.h"

EventLoopBudget::EventLoopBudget(qint64 intervalNs)
    : m_intervalNs(intervalNs) {
    m_clock.start();
}

bool EventLoopBudget::yieldIfDue() {
    if (m_clock.nsecsElapsed() < m_dueNs) {
        Platform::deliverPostedEvents();
        return false;
    }
    yieldNow();
    return true;
}

void EventLoopBudget::yieldNow() {
    Platform::yieldToEventLoop();
    // Read after the turn, so time spent handling events does not use up the interval.
    m_dueNs = m_clock.nsecsElapsed() + m_intervalNs;
}
