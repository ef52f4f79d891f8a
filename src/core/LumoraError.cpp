/*
 * Captures the call stack during construction, so the trace shows where the error was created, not
 * where it is caught.
 */
#include "core/LumoraError.h"

#include "platform/CallStack.h"

LumoraError::LumoraError(int number, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_number(number)
    , m_message(message)
    , m_stack(captureStack()) {}

QStringList LumoraError::captureStack() {
    // Leaves out this function itself.
    return CallStack::capture(1);
}
