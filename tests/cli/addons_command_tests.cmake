# lumora-patcher addons run as a process, without a display.
lumora_add_test(NAME addons_command_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AddonsCommandTest.cpp
    LIBS lumora_core)
add_dependencies(addons_command_tests lumora-patcher)
