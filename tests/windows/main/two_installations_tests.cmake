# Two game installations updated in one process, one after the other and side by side, against the
# reference server on loopback.
lumora_add_test(NAME two_installations_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TwoInstallationsTest.cpp ${CMAKE_SOURCE_DIR}/tests/windows/FakeViews.h
    LIBS lumora_windows)
