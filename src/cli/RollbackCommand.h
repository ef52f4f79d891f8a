#pragma once

#include <QString>
#include <QStringList>

/// `lumora-patcher rollback [--yes]`: undoes the last update (UpdateRollback) without any window. It asks
/// on the terminal first unless --yes is given, and refuses to go on without --yes when standard input is
/// not a terminal. Needs no display.
class RollbackCommand {
public:
    enum ExitStatus { RolledBack = 0, NotRolledBack = 1, BadUsage = 2 };

    static int run(const QStringList& arguments);
    static QString usage();
};
