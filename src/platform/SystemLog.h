#pragma once

#include <QString>

/// The system log (syslog), used when the run log has no open file.
namespace SystemLog {

enum class Severity { Informational, Warning, Error };

void write(Severity severity, const QString& text);

} // namespace SystemLog
