/*
 * Every entry passes through write, which sends it either to the open log file or to the system
 * log, never to both. OpenLog remembers the name and folder, so that ResetLogFile can later empty
 * the same file. While disableLogging is set the methods return at once, EnableLoggingFromPref
 * included, so a preference can turn logging off but not on again.
 */
#include "core/LoggingClass.h"

#include <QDir>

#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/TextUtil.h"
#include "platform/Platform.h"
#include "platform/PlatformServices.h"
#include "platform/SystemLog.h"

void LoggingClass::OpenLog(const PlatformServices& platform, const QString& name, bool append) {
    if (disableLogging || name.isEmpty())
        return;
    logName = name;
    logFolder = platform.applicationFolder();
    reopen(append);
}

void LoggingClass::reopen(bool append) {
    auto file = std::make_unique<QFile>(QDir(logFolder).filePath(logName));
    // Not in text mode: the run log ends its lines the same on every system, so one reading of it holds.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    // A failed open drops an earlier file too, so later entries go to the system log.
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
    // A LogZone of 0 lets every zone through. With LogZone 2 and LogLevel 3, an entry of zone 2
    // and level 3 is logged, one of level 4 is not.
    if ((zone == LogZone || LogZone == 0) && LogLevel >= level)
        LogString(text);
}

void LoggingClass::ResetLogFile() {
    if (disableLogging)
        return;
    // With no file open nothing happens, so an opening that failed is not tried again here.
    if (logFile && logFile->isOpen() && !logName.isEmpty()) {
        logFile->close();
        logFile.reset();
        reopen(false);
    }
}

void LoggingClass::SetLogLevelFromPrefs(LumoraPreferences* prefs) {
    if (disableLogging || !prefs)
        return;
    LogLevel = TextUtil::leadingNumber32(PreferenceKeys::LogLevel.read(prefs));
}

void LoggingClass::EnableLoggingFromPref(LumoraPreferences* prefs) {
    if (disableLogging || !prefs)
        return;
    // Only the exact text "1" leaves logging on; "true" turns it off.
    disableLogging = PreferenceKeys::EnableLogging.read(prefs) != QStringLiteral("1");
}
