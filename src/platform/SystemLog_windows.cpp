#include "platform/SystemLog.h"

#include <windows.h>

namespace SystemLog {

// The Windows event log ("Application"), under the program's name as its source.
void write(Severity severity, const QString& text) {
    static const HANDLE source = RegisterEventSourceW(nullptr, L"Lumora Patcher");
    if (!source)
        return;
    WORD type = EVENTLOG_INFORMATION_TYPE;
    if (severity == Severity::Warning)
        type = EVENTLOG_WARNING_TYPE;
    else if (severity == Severity::Error)
        type = EVENTLOG_ERROR_TYPE;
    const std::wstring message = text.toStdWString();
    const wchar_t* strings[] = {message.c_str()};
    ReportEventW(source, type, 0, 0, nullptr, 1, 0, strings, nullptr);
}

} // namespace SystemLog
