# The uninstall on temporary game folders and the desktop trash of a temporary data folder.
lumora_add_test(NAME uninstall_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UninstallTest.cpp ${CMAKE_SOURCE_DIR}/tests/windows/FakeViews.h
    LIBS lumora_windows)
