#pragma once

#include <QString>
#include <QStringList>

/// `lumora-patcher profiles list | add NAME --wow-folder DIR [--flavor F] | remove NAME | rename OLD NEW |
/// relocate NAME --wow-folder DIR | detect`: the game installations kept as profiles, each with its own
/// preferences, and the installations found on this system. Needs no display.
class ProfilesCommand {
public:
    enum ExitStatus { Succeeded = 0, Failed = 1, BadUsage = 2 };

    /// Runs the subcommand with the arguments after its name and answers the exit status: 0 on success, 1
    /// when the profiles could not be read or changed (what, where and why on standard error), 2 on bad
    /// usage.
    static int run(const QStringList& arguments);
    static QString usage();
};
