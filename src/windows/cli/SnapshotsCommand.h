#pragma once

#include <QString>
#include <QStringList>

/// `lumora-patcher snapshots list` and `lumora-patcher snapshots restore ID [--addon NAME] [--wow-folder DIR]`:
/// the saved-variables snapshots taken before updates, listed newest first or put back into the game's WTF
/// folder (whole, or one addon's saved variables), what they replace going to the trash. Needs no display.
class SnapshotsCommand {
public:
    enum ExitStatus { Succeeded = 0, Failed = 1, BadUsage = 2 };

    /// Runs the subcommand with the arguments after its name and answers the exit status: 0 on success, 1
    /// when the snapshots could not be listed or the restore failed (what, where and why on standard
    /// error), 2 on bad usage.
    static int run(const QStringList& arguments);
    static QString usage();
    /// One line of the list: the id, the time taken (UTC) and the size.
    static QString listLine(const QString& id, const QString& takenUtc, qint64 bytes);
};
