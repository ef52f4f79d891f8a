#pragma once

#include <memory>

#include <QFile>
#include <QString>

class LumoraPreferences;
class PlatformServices;

/// The run log: a text file beside the application, started afresh at every start, with the system
/// log as the fallback while no file is open. Every entry is flushed at once.
class LoggingClass {
public:
    /// Opens the log `name` in the application folder of `platform`.
    void OpenLog(const PlatformServices& platform, const QString& name, bool append);
    void LogString(const QString& text);
    void ErrorString(const QString& text);
    void WarnString(const QString& text);
    void LogStringLvl(qint32 zone, qint32 level, const QString& text);
    void ResetLogFile();
    void SetLogLevelFromPrefs(LumoraPreferences* prefs);
    void EnableLoggingFromPref(LumoraPreferences* prefs);

    std::unique_ptr<QFile> logFile;
    bool disableLogging = false;
    QString logName;
    /// The folder the log was opened in; ResetLogFile starts it afresh there.
    QString logFolder;
    qint32 LogLevel = 0;
    qint32 LogZone = 0;

private:
    enum class Severity { Informational, Warning, Error };
    void write(Severity severity, const QString& text);
    void reopen(bool append);
};
