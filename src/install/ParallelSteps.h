#pragma once

#include <functional>

#include <QtGlobal>

/// Runs one step for each of a number of items on worker threads, while the calling thread reports how
/// far they are and lets events run. A step that fails (answers false) or throws keeps the items not yet
/// begun from beginning; an exception is thrown again on the calling thread once every worker has ended.
class ParallelSteps {
public:
    /// With fewer than two threads (or items) the steps run in order on the calling thread, progress
    /// called before each. Otherwise progress is called, in order, once for each item finished. Answers
    /// the lowest index whose step failed, or -1 when none did.
    static qsizetype run(qsizetype count, int threads, const std::function<bool(qsizetype)>& step,
                         const std::function<void(qsizetype)>& progress);

    /// The threads for steps that write no contents (reading, computing, renaming), given the `threads`
    /// the writes use: every core but the calling thread's, and no fewer than `threads`; `threads` itself
    /// when below two (the steps then run on the calling thread).
    static int onEveryCore(int threads);
};
