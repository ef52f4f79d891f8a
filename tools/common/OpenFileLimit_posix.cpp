/*
 * Raises the soft limit on open descriptors up to the hard limit with getrlimit and setrlimit;
 * raiseTo first tries to lift both, then leaves the reporting to raiseToMaximum.
 */
#include "OpenFileLimit.h"

#include <sys/resource.h>

qint64 OpenFileLimit::raiseToMaximum() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // An unlimited soft limit has no count to give, so it is answered as -1, like a failed query.
    return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<qint64>(limit.rlim_cur);
}

qint64 OpenFileLimit::raiseTo(qint64 wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_max != RLIM_INFINITY &&
        static_cast<qint64>(limit.rlim_max) < wanted) {
        const rlimit raised{static_cast<rlim_t>(wanted), static_cast<rlim_t>(wanted)};
        ::setrlimit(RLIMIT_NOFILE, &raised); // allowed to a privileged process only; else the hard limit stays
    }
    return raiseToMaximum();
}
