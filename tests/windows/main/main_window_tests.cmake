lumora_add_test(NAME main_window_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LumoraMainTest.cpp ${CMAKE_SOURCE_DIR}/tests/windows/SecondaryWindowsTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/windows/FakeViews.h
    LIBS lumora_windows)
