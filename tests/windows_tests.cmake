# What of the tests is built for Windows and run under Wine (scripts/windows-test.sh). The others need a POSIX
# system in their fixtures: tmpfs mounts, signals, pseudo-terminals, a session bus, the load client.
set(LUMORA_WINDOWS_TEST_LISTS
    platform/windows_platform_tests platform/event_loop_budget_tests platform/launcher_tests
    core/logging_tests core/relative_names_tests 
    layout/game_place_tests layout/layout_tests
    
    install/addon_archive_tests install/dropped_files_tests install/extraction_tests install/file_verification_tests
    install/install_preflight_tests install/install_transaction_tests install/parallel_digester_tests
    install/parallel_steps_tests install/preupdate_backup_tests 
    addons/addon_tree_tests addons/cleaning_tests
    windows/config_tests windows/dependents_tests 
    windows/game_launch_tests windows/installer_tests windows/main_window_tests
    windows/upload_wiring_tests
    ui/window_look_tests)
set(LUMORA_POSIX_TEST_SUPPORT
    FilePermissionsEnforced.cpp KilledWrite.cpp NotificationService.cpp NotificationService.h SessionBus.cpp
    SessionBus.h SmallFileSystem.cpp TerminalRun.cpp)
# Cases of those programs whose premise is the Linux system's, each with why; windows-test.sh leaves them out
# (ctest -E) and says how many.
set(LUMORA_WINDOWS_TESTS_ELSEWHERE
    # Bundles (".app") and the executable bit: Windows starts ".exe" files, found by GamePrograms.
    "LauncherTest\\."
    "GameLaunchTest\\."
    # Two entries whose names differ only in case cannot both exist on a file system that ignores case.
    "GamePlaceTest\\.ARememberedWalkNotesFoldersWhoseNamesDifferOnlyInCase"
    "PreUpdateBackupsTest\\.ATwinTheUpdateLeavesAloneKeepsItsBackups"
    # Symbolic links, named pipes, tmpfs mounts and /proc.
    "DroppedFilesTest\\.ADroppedFileInALinkedAddon"
    "CompleteCheckTest\\.AnEntryOfAnotherKindIsMissingAndNotRead"
    "RefusingDiskTest\\."
    "InstallPreflightTest\\.TheGameRunningFromThisFolderNativelyOrUnderWine"
    "InstallPreflightTest\\.ARealProcessRunningFromTheGameFolderIsFound"
    # The system's words for an error (strerror) and names Windows refuses (":" and the like).
    "CompleteCheckErrorTest\\.AFileThatCannotBeReadRaisesAnErrorNamingIt"
    "InstallTransactionTest\\.TheJournalHoldsAnyNameAndReadsItBack"
    # A server host that does not resolve fails at once under Wine, not after the first event-loop turn.
    "MainWindowTest\\.PatchStartsAQuickOrACompleteFetch"
    "MainWindowTest\\.KeysHeldAtStartAndTheirSwitches"
    "MainWindowTest\\.WithoutTheInstallerProtectedAndUnchangedFilesAreDroppedFromTheDownload"
    "UploadWiringTest\\.AnUploadAfterAnUpdateHoldsBackTheAutomaticStartOfTheGame"
    # The looks are checked on Linux; under Wine the window look test only draws the windows for the
    # pictures of scripts/windows-shots.sh.
    "WindowLookTest\\."
    # Timer precision under Wine.
    "EventLoopBudgetTest\\.PostedCallsArriveAtEveryStepAndAWholeTurnComesOnlyWhenDue")
