/*
 * Builds an exception that captures its call stack while being constructed, before unwinding
 * discards the frames.
 */
#include "core/LumoraError.h"

#include <cstdlib>
#include <execinfo.h>

LumoraError::LumoraError(int number, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_number(number)
    , m_message(message)
    , m_stack(captureStack()) {}

QStringList LumoraError::captureStack() {
    void* frames[64];
    const int count = backtrace(frames, 64);
    QStringList lines;
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return lines;
    // Frame 0 is this function itself.
    for (int i = 1; i < count; ++i)
        lines.append(QString::fromLocal8Bit(symbols[i]));
    // The pointer array and its strings are one malloc block, so this single call releases both.
    std::free(symbols);
    return lines;
}
