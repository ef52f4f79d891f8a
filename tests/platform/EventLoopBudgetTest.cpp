#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "platform/EventLoopBudget.h"

namespace {

// A timer with no interval fires only in a whole turn of the event loop, a posted call in either kind.
TEST(EventLoopBudgetTest, PostedCallsArriveAtEveryStepAndAWholeTurnComesOnlyWhenDue) {
    int timeouts = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&timeouts] { ++timeouts; });
    timer.start(0);
    int posted = 0;
    auto post = [&posted] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&posted] { ++posted; }, Qt::QueuedConnection);
    };

    EventLoopBudget budget(60'000'000'000LL); // a minute: only the first step is due
    post();
    EXPECT_TRUE(budget.yieldIfDue()) << "the first step makes a whole turn";
    EXPECT_EQ(posted, 1);
    const int afterFirst = timeouts;
    EXPECT_GE(afterFirst, 1);
    for (int i = 0; i < 5; ++i) {
        post();
        EXPECT_FALSE(budget.yieldIfDue());
        EXPECT_EQ(posted, i + 2);
    }
    EXPECT_EQ(timeouts, afterFirst) << "no whole turn before the interval has passed";

    EventLoopBudget quick(1'000'000); // a millisecond
    quick.yieldIfDue();
    const int before = timeouts;
    QThread::msleep(3);
    EXPECT_TRUE(quick.yieldIfDue());
    EXPECT_GT(timeouts, before);
}

} // namespace
