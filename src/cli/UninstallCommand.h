#pragma once

#include <QString>
#include <QStringList>

/// `lumora-patcher uninstall [--yes] [--wow-folder DIR]`: the uninstall of the main window's button,
/// without any window. It asks on the terminal first unless --yes is given, and refuses to go on without
/// --yes when standard input is not a terminal. Needs no display.
class UninstallCommand {
public:
    enum ExitStatus { Uninstalled = 0, NotWhollyUninstalled = 1, BadUsage = 2 };

    /// Runs the subcommand with the arguments after its name and answers the exit status: 0 when
    /// everything was moved to the trash, 1 when something stayed (each item and why on standard error)
    /// or nothing could be done, 2 on bad usage.
    static int run(const QStringList& arguments);
    static QString usage();
};
