#pragma once

class HeadlessApplication;
struct StartOptions;

/// The update check (--check): asks the server for the distribution's file list, compares the installed
/// files with it as the unattended update would, and tells whether an update is there. It writes
/// nothing: no file in the game folder, no preferences, no journal, no run log.
namespace UpdateCheck {

enum ExitStatus { UpToDate = 0, Failed = 1, UpdateAvailable = 10 };

int run(HeadlessApplication& app, const StartOptions& options);

} // namespace UpdateCheck
