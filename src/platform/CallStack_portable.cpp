#include "platform/CallStack.h"

// A system whose calls cannot be listed here gives no lines; the report says the rest.
namespace CallStack {

QStringList capture(int) {
    return {};
}

} // namespace CallStack
