# lumora-patcher uninstall run as a process, on a pseudo-terminal or with --yes.
lumora_add_test(NAME uninstall_command_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UninstallCommandTest.cpp
    LIBS lumora_platform)
add_dependencies(uninstall_command_tests lumora-patcher)
