/*
 * Sends each message to syslog, opening the log on the first write.
 */
#include "platform/SystemLog.h"

#include <syslog.h>

namespace SystemLog {

void write(Severity severity, const QString& text) {
    static const bool opened = [] {
        openlog("lumora-patcher", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    int priority = LOG_INFO;
    if (severity == Severity::Warning)
        priority = LOG_WARNING;
    else if (severity == Severity::Error)
        priority = LOG_ERR;
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    syslog(priority, "%s", text.toUtf8().constData());
}

} // namespace SystemLog
