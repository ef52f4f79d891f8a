#include "OpenFileLimit.h"

// Sockets and files on Windows are handles, of which a process may hold far more than any session count
// here needs: there is no limit to raise or to report.
qint64 OpenFileLimit::raiseToMaximum() {
    return -1;
}

qint64 OpenFileLimit::raiseTo(qint64) {
    return -1;
}
