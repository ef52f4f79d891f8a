#pragma once

#include <functional>

#include "install/UpdateRollback.h"

class LumoraContext;

/// The roll-back of the last update as the File menu offers it: only while the window is idle and there
/// is an update to roll back, after the user agreed, under the game folder's lock and once a stopped
/// installation is settled; then UpdateRollback does the work, and the user is told how it went.
class RollBackLastUpdate {
public:
    /// Asks and rolls back; a roll-back not done (not now, nothing to roll back, declined, the folder
    /// held elsewhere) is told to the user and goes no further. Once UpdateRollback has run, rolledBack
    /// shows the outcome in the window and the user is told how it went, the lock still held.
    static void run(LumoraContext& context, bool windowIdle,
                    const std::function<void(const UpdateRollback::Result&)>& rolledBack);
};
