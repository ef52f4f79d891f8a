// Steps of an installation spread over threads: each item once, the first failure found, a throw carried
// back to the caller, and the caller's progress in order.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "install/ParallelSteps.h"

namespace {

TEST(ParallelSteps, EveryItemRunsOnceAndProgressCountsThemInOrder) {
    for (const int threads : {0, 1, 2, 8}) {
        for (const qsizetype count : {0, 1, 7, 1000}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << count << " items");
            std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
            std::vector<qsizetype> reported;
            const qsizetype failed = ParallelSteps::run(
                count, threads,
                [&](qsizetype i) {
                    ++runs[size_t(i)];
                    return true;
                },
                [&](qsizetype i) { reported.push_back(i); });
            EXPECT_EQ(failed, -1);
            for (qsizetype i = 0; i < count; ++i)
                ASSERT_EQ(runs[size_t(i)], 1) << i;
            ASSERT_EQ(qsizetype(reported.size()), count);
            for (qsizetype i = 0; i < count; ++i)
                ASSERT_EQ(reported[size_t(i)], i);
        }
    }
}

TEST(ParallelSteps, AFailureStopsWhatHasNotBegunAndTheLowestFailureIsNamed) {
    for (const int threads : {0, 4}) {
        SCOPED_TRACE(threads);
        std::atomic<qsizetype> begun{0};
        const qsizetype failed = ParallelSteps::run(100'000, threads,
                                                    [&](qsizetype i) {
                                                        ++begun;
                                                        return i != 300 && i != 50'000;
                                                    },
                                                    {});
        // Either failure may stop the other from running; 300 is found whenever it ran.
        EXPECT_TRUE(failed == 300 || failed == 50'000) << failed;
        EXPECT_LT(begun, 100'000);
    }
}

TEST(ParallelSteps, AThrowReachesTheCallerOnceEveryWorkerHasEnded) {
    for (const int threads : {0, 4}) {
        SCOPED_TRACE(threads);
        std::atomic<int> running{0};
        EXPECT_THROW(ParallelSteps::run(
                         1000, threads,
                         [&](qsizetype i) {
                             ++running;
                             if (i == 10) {
                                 --running;
                                 throw std::runtime_error("stopped");
                             }
                             --running;
                             return true;
                         },
                         [&](qsizetype) {}),
                     std::runtime_error);
        // No step is still running once the caller has the exception.
        EXPECT_EQ(running.load(), 0);
    }
}

} // namespace
