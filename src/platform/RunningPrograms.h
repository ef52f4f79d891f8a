#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// The other processes running on this machine and the program files each may be running, so that an
/// update can refuse to write under a running game. One file per system (RunningPrograms_linux.cpp reads
/// /proc and sees through Wine; _windows.cpp asks the system's process list).
namespace RunningPrograms {

struct Program {
    QString id;
    /// The program files it may be running, absolute and with "/": its executable, and under Wine the
    /// Windows program it was started with.
    QStringList paths;
    /// The executable's file name where its path cannot be read (a process of another user, or elevated).
    QString nameOnly;
};

/// Every process but this one. processRoot is where Linux lists its processes (/proc; tests give another);
/// other systems do not use it.
QList<Program> others(const QString& processRoot);

} // namespace RunningPrograms
