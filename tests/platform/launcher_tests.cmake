lumora_add_test(NAME launcher_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LauncherTest.cpp
    LIBS lumora_platform)
