/*
 * Judges by the environment and the command line without trying to connect: one display variable
 * that is not empty, or one platform or display option, is enough.
 */
#include "platform/Platform.h"

namespace Platform {

bool mayHaveDisplay(const QStringList& arguments) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    for (const QString& argument : arguments) {
        // The option's value is not looked at, so "-platform offscreen" counts too.
        if (argument == QLatin1String("-platform") || argument.startsWith(QLatin1String("-platform=")) ||
            argument == QLatin1String("-display") || argument.startsWith(QLatin1String("-display=")))
            return true;
    }
    return false;
}

} // namespace Platform
