#pragma once

#include <optional>

#include <QString>
#include <QStringList>

/// The options of a command that changes the game folder only after asking on the terminal (rollback,
/// uninstall): --yes, --wow-folder DIR, --profile NAME, --help and --version.
struct AskingCommandOptions {
    bool yes = false;
    QString wowFolder;
    QString profile;

    /// Reads the arguments of the command `command`. Answers the exit status when the run ends here: help or
    /// the version printed, bad usage told (also without --yes when standard input is not a terminal, so
    /// that no one could be asked before `doing`, e.g. "rolling back"; `doWhat`, e.g. "roll back", names it
    /// in the advice).
    static std::optional<int> parse(const QStringList& arguments, const QString& command, const QString& usage,
                                    const QString& doing, const QString& doWhat, AskingCommandOptions* options);
};
