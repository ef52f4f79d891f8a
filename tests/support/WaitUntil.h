#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

/// Runs the event loop until the condition holds or the time is up; answers the condition. Unlike
/// QTest::qWaitFor it never sleeps between turns, so a reply sent in many tiny pieces is not slowed down.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
    if (condition())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    return condition();
}

/// Runs the event loop for the given time.
inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
