/*
 * Lists at most 64 calls as the C library describes them; if the descriptions cannot be made, the
 * list is empty.
 */
#include "platform/CallStack.h"

#include <cstdlib>
#include <execinfo.h>

namespace CallStack {

QStringList capture(int skip) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    QStringList lines;
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return lines;
    // Frame 0 is this function itself.
    for (int i = 1 + skip; i < count; ++i)
        lines.append(QString::fromLocal8Bit(symbols[i]));
    // The strings share one block, so this single free releases them all.
    std::free(symbols);
    return lines;
}

} // namespace CallStack
