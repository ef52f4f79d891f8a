#pragma once

#include <QtGlobal>

/// The process's limit on open files. Every session holds a socket and, while it streams, a block
/// file, so a thousand sessions need more than the usual soft limit of 1024.
class OpenFileLimit {
public:
    /// Raises the soft limit to the hard limit; answers the limit now in force (-1 when unknown).
    static qint64 raiseToMaximum();
    /// Raises the soft limit to at least `wanted`, and the hard limit too where the process may (as root);
    /// answers the limit now in force (-1 when unknown).
    static qint64 raiseTo(qint64 wanted);
};
