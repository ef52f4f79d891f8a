# lumora-patcher rollback run as a process.
lumora_add_test(NAME rollback_command_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RollbackCommandTest.cpp
    LIBS lumora_platform)
add_dependencies(rollback_command_tests lumora-patcher)
