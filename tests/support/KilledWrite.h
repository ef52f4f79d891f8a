#pragma once

#include <functional>

#include <QtGlobal>

/// Runs a write in a child process that the system kills in the middle of it, as a run killed while saving
/// would be: the child may write files of at most the given size, and the first write beyond it ends the
/// child with SIGXFSZ there and then (no handler, no clean-up, no core file).
class KilledWrite {
public:
    /// The signal that ended the child, or 0 when the write finished within the size.
    static int signalOf(qint64 fileSizeLimit, const std::function<void()>& write);
};
