#pragma once

#include <QString>
#include <QStringList>

/// `lumora-patcher snapshots list [--all] [--wow-folder DIR]` and `lumora-patcher snapshots restore ID
/// [--addon NAME] [--wow-folder DIR] [--yes]`: the saved-variables snapshots taken before updates, each of
/// one game folder, listed newest first or put back into the WTF folder of the game folder they were taken
/// of (whole, or one addon's saved variables), what they replace going to the trash, after a question on a
/// terminal. Needs no display.
class SnapshotsCommand {
public:
    enum ExitStatus { Succeeded = 0, Failed = 1, BadUsage = 2 };

    /// Runs the subcommand with the arguments after its name and answers the exit status: 0 on success, 1
    /// when the snapshots could not be listed or the restore failed (what, where and why on standard
    /// error), 2 on bad usage.
    static int run(const QStringList& arguments);
    static QString usage();
    /// One line of the list: the id, the time taken (UTC), the size and the game folder.
    static QString listLine(const QString& id, const QString& takenUtc, qint64 bytes, const QString& gameFolder);
};
