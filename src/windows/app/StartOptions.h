#pragma once

#include <QString>
#include <QStringList>

/// The program's command-line switches: those that begin with "--", and -h and -V. The toolkit's options
/// (one dash, such as -platform) are left to the toolkit.
struct StartOptions {
    bool showHelp = false;
    bool showVersion = false;
    /// The same as holding K at start: no automatic launch of the game in this run.
    bool cancelAutorun = false;
    /// The same as holding P at start: no automatic patch in this run.
    bool cancelAutopatch = false;
    /// Run one update without any window and end (the unattended run).
    bool headless = false;
    /// What the unattended run writes to standard output (at most one of the three): every progress text
    /// as well, only the last line, or JSON lines with a summary at the end.
    bool verbose = false;
    bool quiet = false;
    bool json = false;
    /// Ask the server whether an update is there and end, writing nothing (the update check).
    bool check = false;
    /// With headless: a desktop notification after a run that changed something or failed (the
    /// background run the schedule starts).
    bool notify = false;
    /// The distribution to update, by number or name; empty for the stored one.
    QString distribution;
    /// Update at start whatever the AutoPatch preference says.
    bool patchAtStart = false;
    /// That update runs the complete check (implies patchAtStart).
    bool completeCheck = false;
    /// The update server as HOST or HOST:PORT; empty for the configured one.
    QString server;
    /// Seconds the unattended run waits for a server that sends nothing; -1 for the preference IdleTimeout.
    qint32 idleTimeout = -1;
    /// An absolute game folder to use as if it had been chosen in the folder prompt; empty for none.
    QString wowFolder;
    /// The profile the run works on (--profile); empty for the first one.
    QString profile;
    /// With headless: update every profile that is ready, one after the other.
    bool allProfiles = false;
    /// Set when the arguments are not acceptable; the program prints it and exits with status 2.
    QString error;

    /// Parses the arguments after the program name, before any window system is touched. Without strict
    /// (before the toolkit has taken its own options out), the toolkit's one-dash options and their values
    /// are passed over; with strict (after), they are errors too. Any other argument that is not one of
    /// the program's is an error.
    static StartOptions parse(const QStringList& arguments, bool strict);
    static QString usage();
    static QString versionText();
    /// HOST or HOST:PORT (PORT 1 to 65535); an IPv6 host is written in brackets.
    static bool isValidServer(const QString& text);
};
