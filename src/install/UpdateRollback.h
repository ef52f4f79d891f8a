#pragma once

#include <QString>
#include <QStringList>

#include "install/InstallTransaction.h"

class LumoraPreferences;

/// Undoes the last update of the game folder (the installation's wowPath) from the record its installation left ("Last
/// Install.txt"): every file it replaced comes back from its ".PreUpdate" backup, every file it added goes
/// to the trash, every file it removed comes back from the copy kept of it (DroppedFiles), and the stored
/// file list follows, so that the next quick check agrees with the disk. A
/// file moved since with its addon (into Interface\DisabledAddOns or back) is followed there, and one the
/// user changed since the update goes to the trash rather than being dropped. Nothing is touched when a
/// replaced file has no backup to come back from (the update ran with UsePreUpdate off, or the backups
/// were removed since).
///
/// Its steps are journalled like an installation's ("Rollback Journal.txt" beside the record): each file
/// the update wrote is first moved aside and its backup renamed into place; only once all are is anything
/// trashed or removed, the records saved and the record of the update let go. A roll-back stopped on the
/// way is finished at the next start (recover), or undone when it cannot be finished.
class UpdateRollback {
public:
    struct Result {
        bool done = false;
        /// What was done, or what is wrong and what to do.
        QString message;
        QStringList restored; ///< relative names put back from their backups
        QStringList trashed;  ///< relative names moved to the trash (added, or changed since the update)
        /// What the trash did not take and stayed where it is, each with the reason.
        QStringList leftInPlace;
        /// Relative names the update had removed (the release dropped them), back from their copies.
        QStringList broughtBack;
    };

    /// Whether there is an update of the game folder to roll back.
    static bool available();
    static Result run(LumoraPreferences& prefs);
    /// Finishes, or undoes, the roll-back whose journal a stopped run left at the path; it records into
    /// the installation's preferences.
    static InstallTransaction::Outcome recover(const QString& journal);
};
