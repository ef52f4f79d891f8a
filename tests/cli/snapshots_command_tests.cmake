# lumora-patcher snapshots run as a process.
lumora_add_test(NAME snapshots_command_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SnapshotsCommandTest.cpp
    LIBS lumora_install)
add_dependencies(snapshots_command_tests lumora-patcher)
