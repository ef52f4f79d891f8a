lumora_add_test(NAME main_window_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LumoraMainTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SecondaryWindowsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/FakeViews.h
    LIBS lumora_windows)
