/*
 * Raises SIGINT and SIGTERM in this process and checks that the notifier reports both, in order,
 * by number.
 */
#include <csignal>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/InterruptNotifier.h"

namespace {

TEST(InterruptNotifier, DeliversSignalsThroughTheEventLoop) {
    InterruptNotifier notifier;
    QSignalSpy spy(&notifier, &InterruptNotifier::interrupted);
    // The notifier must already exist: by default either signal ends the process.
    std::raise(SIGINT);
    std::raise(SIGTERM);
    while (spy.size() < 2 && spy.wait(2000)) {
    }
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), SIGINT);
    EXPECT_EQ(spy.at(1).at(0).toInt(), SIGTERM);
}

} // namespace
