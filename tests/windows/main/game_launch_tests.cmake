lumora_add_test(NAME game_launch_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameLaunchTest.cpp
    LIBS lumora_windows)
