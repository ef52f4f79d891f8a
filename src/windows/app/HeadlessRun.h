#pragma once

class HeadlessApplication;
struct StartOptions;
struct WindowContext;

/// The unattended run: one update as the automatic patch at start-up would run it, through the same
/// main-window logic as the windowed program, without any window.
namespace HeadlessRun {

/// 0: every chosen file is installed; 4: the update ran to its end, but some files could not be installed.
enum ExitStatus { Done = 0, Failed = 1, Cancelled = 3, NotAllInstalled = 4 };

/// Runs the update to its end with the run's services and answers the exit status; once all is written,
/// it ends the process with that status itself instead of returning, except in builds that look for leaks.
int run(HeadlessApplication& app, const StartOptions& options, const WindowContext& services);

} // namespace HeadlessRun
