#pragma once

#include <QString>
#include <QStringList>

class LumoraPreferences;

/// Undoes the last update from the record its installation left ("Last Install.txt"): every file it
/// replaced comes back from its ".PreUpdate" backup, every file it added goes to the trash, every file it
/// removed comes back from the copy kept of it (DroppedFiles), and the stored file list follows, so that
/// the next quick check agrees with the disk. Nothing is touched when a
/// replaced file has no backup to come back from (the update ran with UsePreUpdate off, or the backups
/// were removed since).
class UpdateRollback {
public:
    struct Result {
        bool done = false;
        /// What was done, or what is wrong and what to do.
        QString message;
        QStringList restored; ///< relative names put back from their backups
        QStringList trashed;  ///< relative names moved to the trash
        /// Relative names the update had removed (the release dropped them), back from their copies.
        QStringList broughtBack;
    };

    /// Whether there is an update to roll back.
    static bool available();
    static Result run(LumoraPreferences& prefs);
};
