#include "core/LoggingClass.h"

#include <QDir>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/TextUtil.h"
#include "platform/Platform.h"
#include "platform/SystemLog.h"

void LoggingClass::OpenLog(const QString& name, bool append) {
    if (disableLogging || name.isEmpty())
        return;
    logName = name;
    auto file = std::make_unique<QFile>(QDir(LumoraContext::current().platform.applicationFolder()).filePath(name));
    // Not in text mode: the run log ends its lines the same on every system, so one reading of it holds.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    if (file->open(mode))
        logFile = std::move(file);
    else
        logFile.reset();
}

void LoggingClass::write(Severity severity, const QString& text) {
    if (disableLogging)
        return;
    if (logFile && logFile->isOpen()) {
        logFile->write(text.toUtf8());
        logFile->write("\n");
        logFile->flush();
        return;
    }
    switch (severity) {
    case Severity::Informational:
        SystemLog::write(SystemLog::Severity::Informational, text);
        break;
    case Severity::Warning:
        SystemLog::write(SystemLog::Severity::Warning, text);
        break;
    case Severity::Error:
        SystemLog::write(SystemLog::Severity::Error, text);
        break;
    }
}

void LoggingClass::LogString(const QString& text) {
    write(Severity::Informational, text);
}

void LoggingClass::ErrorString(const QString& text) {
    write(Severity::Error, text);
}

void LoggingClass::WarnString(const QString& text) {
    write(Severity::Warning, text);
}

void LoggingClass::LogStringLvl(qint32 zone, qint32 level, const QString& text) {
    if (disableLogging)
        return;
    if ((zone == LogZone || LogZone == 0) && LogLevel >= level)
        LogString(text);
}

void LoggingClass::ResetLogFile() {
    if (disableLogging)
        return;
    if (logFile && logFile->isOpen() && !logName.isEmpty()) {
        logFile->close();
        logFile.reset();
        OpenLog(logName, false);
    }
}

void LoggingClass::SetLogLevelFromPrefs() {
    if (disableLogging || !LumoraContext::current().installation.preferences)
        return;
    LogLevel =
        TextUtil::leadingNumber32(PreferenceKeys::LogLevel.read(LumoraContext::current().installation.preferences));
}

void LoggingClass::EnableLoggingFromPref() {
    if (disableLogging || !LumoraContext::current().installation.preferences)
        return;
    disableLogging =
        PreferenceKeys::EnableLogging.read(LumoraContext::current().installation.preferences) != QStringLiteral("1");
}
