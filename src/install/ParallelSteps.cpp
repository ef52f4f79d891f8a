#include "install/ParallelSteps.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <QThread>

int ParallelSteps::onEveryCore(int threads) {
    return threads < 2 ? threads : std::max(threads, QThread::idealThreadCount() - 1);
}

qsizetype ParallelSteps::run(qsizetype count, int threads, const std::function<bool(qsizetype)>& step,
                             const std::function<void(qsizetype)>& progress) {
    auto inOrder = [&]() -> qsizetype {
        for (qsizetype i = 0; i < count; ++i) {
            if (progress)
                progress(i);
            if (!step(i))
                return i;
        }
        return -1;
    };
    if (threads < 2 || count < 2)
        return inOrder();

    std::atomic<qsizetype> next{0};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable changed;
    // Counted without the lock: the caller's thread looks every few milliseconds, and is woken only when
    // a step fails or a worker ends, so that thousands of small steps do not queue for the lock.
    std::atomic<qsizetype> finished{0};
    qsizetype failed = -1;
    std::exception_ptr thrown;

    // Items are handed out in runs: neighbours (files of one folder) then go to one thread, so that threads
    // do not queue for the same folder; runs stay short enough to share the work evenly.
    const qsizetype run = std::clamp<qsizetype>(count / (qsizetype(threads) * 8), 1, 64);
    auto work = [&] {
        for (qsizetype i = 0, end = 0; !stopping;) {
            if (i == end) {
                i = next.fetch_add(run);
                end = std::min(i + run, count);
                if (i >= count)
                    break;
            }
            bool ok = false;
            std::exception_ptr caught;
            try {
                ok = step(i);
            } catch (...) {
                caught = std::current_exception();
            }
            if (!ok) {
                std::lock_guard lock(mutex);
                stopping = true;
                if (caught && !thrown)
                    thrown = caught;
                if (failed < 0 || i < failed)
                    failed = i;
                changed.notify_one();
            }
            finished.fetch_add(1, std::memory_order_release);
            ++i;
        }
        std::lock_guard lock(mutex);
        changed.notify_one();
    };
    std::vector<std::thread> workers;
    const qsizetype used = std::min<qsizetype>(threads, count);
    workers.reserve(size_t(used));
    // Where the system gives fewer threads than asked for, the ones it gave do the work.
    for (qsizetype i = 0; i < used; ++i) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (workers.empty())
        return inOrder();

    // The caller's thread only reports, waking at least every few milliseconds so that events keep running
    // when a single step takes long.
    qsizetype reported = 0;
    std::exception_ptr fromProgress;
    for (;;) {
        qsizetype done = 0;
        bool over = false;
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(5),
                             [&] { return finished.load(std::memory_order_acquire) > reported || stopping; });
            done = finished.load(std::memory_order_acquire);
            over = stopping || done == count;
        }
        try {
            for (; reported < done; ++reported) {
                if (progress)
                    progress(reported);
            }
        } catch (...) {
            fromProgress = std::current_exception();
            stopping = true;
            over = true;
        }
        if (over)
            break;
    }
    for (std::thread& worker : workers)
        worker.join();
    if (thrown)
        std::rethrow_exception(thrown);
    if (fromProgress)
        std::rethrow_exception(fromProgress);
    return failed;
}
