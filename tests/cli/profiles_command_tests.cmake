# lumora-patcher profiles run as a process, on a fake home folder.
lumora_add_test(NAME profiles_command_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProfilesCommandTest.cpp
    LIBS lumora_install)
add_dependencies(profiles_command_tests lumora-patcher)
