#pragma once

#include <functional>

class CredentialStore;
class LumoraContext;
class Launcher;
class LumoraPreferences;
class Prompter;
class Trash;

/// The services of one run that the windows' logic works with, given by whoever runs the program: the
/// windowed program, the unattended run or a test. The main window's logic makes the prompter, trash and
/// credential store it is given the context's platform services (PlatformServices) for as long as it
/// lives, so that the logic below the windows meets the same ones; a service left empty keeps whatever
/// the platform has.
struct WindowContext {
    /// The context the window's updates run in; the program's (LumoraContext::current()) when empty.
    LumoraContext* app = nullptr;
    Prompter* prompter = nullptr;
    Trash* trash = nullptr;
    CredentialStore* credentials = nullptr;
    /// What starts the game; the system's launcher when empty.
    Launcher* launcher = nullptr;
    /// How the new preferences store is filled at start-up; LoadPrefs when empty.
    std::function<void(LumoraPreferences&)> loadPreferences;
};
