#pragma once

#include <QString>
#include <QStringList>

/// `lumora-patcher addons ...`: the addon manager's list and actions without any window, for players who
/// script their set-up. It runs the addon manager's own logic on the game folder of the preferences (or
/// of --wow-folder): `list [--json]`, `enable|disable|protect|unprotect NAME...` and `install FOLDER`.
/// Questions are answered with their default button, and the question and the answer are printed.
/// Needs no display; it makes its own application object.
class AddonsCommand {
public:
    /// Runs the subcommand on the arguments after "addons"; answers the exit status: 0 on success, 1 on
    /// an error (what failed, where and why on standard error), 2 on bad usage.
    static int run(const QStringList& arguments);
    static QString usage();
};
