#include "platform/Platform.h"

namespace Platform {

// Where a window system is part of the system, there is always one to connect to.
bool mayHaveDisplay(const QStringList& arguments) {
    Q_UNUSED(arguments);
    return true;
}

} // namespace Platform
