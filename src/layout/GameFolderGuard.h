#pragma once

#include <QString>

#include "core/LumoraContext.h"
#include "platform/GameFolderLock.h"

/// The game folder's lock for one activity that writes into the game folder, taken when the guard is made
/// and given up when it goes. Every such activity (the uninstall, the addon manager's moves and deletions,
/// the restore of cleaned addons) takes one around its disk actions:
///
///     const GameFolderGuard guard(QStringLiteral("uninstalling"), QStringLiteral("Nothing was uninstalled."));
///     if (!guard.mayWrite())
///         return; // the user has been told who holds the folder
///     ... move and delete in the game folder ...
///
/// While another instance holds the lock, the user is told so with a stop message (stderr in a headless
/// run): who holds it, doing what since when, then what this means for the activity. Where no lock can be
/// made at all (no data folder), the run log says why and the activity goes on unguarded, as it always
/// could. An update holds its lock longer than one call and keeps a GameFolderLock of its own.
class GameFolderGuard {
public:
    /// Locks the current game folder (the installation's) for the activity ("uninstalling").
    /// consequence follows the holder in the message ("Nothing was uninstalled.").
    GameFolderGuard(const QString& activity, const QString& consequence);
    GameFolderGuard(const GameFolderGuard&) = delete;
    GameFolderGuard& operator=(const GameFolderGuard&) = delete;

    /// False only while another holder has the game folder's lock.
    bool mayWrite() const { return m_mayWrite; }
    /// The message the user was told when mayWrite() is false; empty otherwise.
    QString refusal() const { return m_refusal; }

private:
    /// The context this object was made in.
    LumoraContext& m_app = LumoraContext::current();
    GameFolderLock m_lock;
    bool m_mayWrite = true;
    QString m_refusal;
};
