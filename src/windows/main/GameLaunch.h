#pragma once

#include <QString>

#include "platform/FileItem.h"

class LumoraPreferences;

/// What starts the game of an installation: the live game lies in the game folder, the test client in
/// its WoWTest folder with the launcher of the game folder above it. With UseLauncher on (or missing) the
/// launcher app starts it; otherwise the game app itself, with the options the preferences turn on.
class GameLaunch {
public:
    struct Plan {
        FileItem app;      ///< the app to open; it need not exist
        QString arguments; ///< " -windowed -nosound -opengl", those turned on
    };

    /// The plan for the folder the game lies in (the game folder, or its test folder for the test client).
    static Plan plan(const FileItem& base, bool testClient, LumoraPreferences* prefs);
};
