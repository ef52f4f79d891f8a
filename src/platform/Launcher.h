#pragma once

#include <QString>
#include <QStringList>

#include "platform/FileItem.h"
#include "platform/LaunchCommand.h"

/// Starts an application with command-line arguments, never through a shell.
///
/// An application is a bundle, a folder named "X.app", or a plain executable file. A bundle's
/// executable is "X.app/Contents/MacOS/X" (the classic bundle layout) or else "X.app/X" (a file
/// or launcher script placed in the folder); each counts only as an executable file. The program runs
/// detached, with the folder that holds the application as its working folder.
///
/// Launching is virtual so that the logic that starts the game can be handed a recording stand-in.
class Launcher {
public:
    virtual ~Launcher() = default;

    /// Starts the application with the argument text split at blanks; false when there is nothing
    /// executable to start or the system refused to start it.
    virtual bool launch(const FileItem& application, const QString& argumentText);
    /// Starts a profile's command: its program (looked up in PATH when it has no folder) with its
    /// arguments as they stand, its environment entries on top of the program's own, in its working folder
    /// (the caller's when it has none); detached, never through a shell. False when it could not be started.
    virtual bool launch(const LaunchCommand& command);

    /// The file to execute for an application; empty when there is none.
    static QString executableFor(const FileItem& application);
    /// The separate arguments of an argument text: the runs of characters between blanks. Nothing in
    /// the text is interpreted (no quotes, no variables, no globbing).
    static QStringList splitArguments(const QString& argumentText);
};
