#pragma once

#include <QString>
#include <QStringList>

/// How to start one installation of the game: a program and its separate arguments (never a text for a
/// shell to take apart), the environment entries it needs on top of the program's own, and the folder to
/// start it in. Null when nothing is known to start it with.
class LaunchCommand {
public:
    QString program;
    QStringList arguments;
    /// "NAME=VALUE" entries, for example the Wine prefix.
    QStringList environment;
    /// Empty: the caller's own.
    QString workingFolder;

    bool isNull() const { return program.isEmpty(); }
    bool operator==(const LaunchCommand&) const = default;

    /// `wine EXE` in the prefix (WINEPREFIX=PREFIX; none given: Wine's default prefix), started in the
    /// executable's folder, where the game looks for its data.
    static LaunchCommand wine(const QString& prefix, const QString& executable);
    /// `lutris lutris:rungameid/ID`: the game as Lutris starts it, with its runner and settings.
    static LaunchCommand lutris(const QString& gameId);
    /// `lutris lutris:rungame/SLUG`, for a Lutris game whose id is not known.
    static LaunchCommand lutrisBySlug(const QString& slug);
    /// `steam steam://rungameid/ID` for the id a Proton prefix (compatdata/ID) is named by. A game added
    /// to Steam by hand (the only way the game gets there) has a 32-bit shortcut id with its top bit set,
    /// which Steam starts only by its 64-bit game id.
    static LaunchCommand steam(const QString& appId);

    /// The command as one line to show (environment first), each word quoted for a POSIX shell where it
    /// needs it; only for display, never run.
    QString displayText() const;
    /// A word quoted for a POSIX shell when it holds anything but letters, digits and -_./=:+,@%.
    static QString quoted(const QString& word);
};
