# Which test programs (by the name of their NAME_tests.cmake) are built for Windows and run under Wine
# (scripts/windows-test.sh). The others need a POSIX system in their fixtures: tmpfs mounts, signals,
# pseudo-terminals, a session bus, the load client.
set(LUMORA_WINDOWS_TEST_LISTS
    windows_platform_tests event_loop_budget_tests launcher_tests logging_tests relative_names_tests game_place_tests
    layout_tests addon_archive_tests dropped_files_tests extraction_tests file_verification_tests install_preflight_tests
    install_transaction_tests parallel_digester_tests parallel_steps_tests preupdate_backup_tests addon_tree_tests cleaning_tests
    config_tests dependents_tests game_launch_tests installer_tests main_window_tests upload_wiring_tests
    window_look_tests)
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
